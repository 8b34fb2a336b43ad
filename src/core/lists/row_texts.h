#pragma once
// What the found-files grid shows of a record: the cell texts of its columns, the row's
// background colour and whether the row can be selected; and how a header click maps to a sort.
// Shared by the grid's model, the exporters and ferrant-cli, so it never includes Qt.

#include "core/host/modes.h"
#include "core/lists/found_record.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ferrant {

struct TextPar;

// The grid's columns. The first two have width 0 (the second is a check box column that is never
// shown); they stay so that the column numbers, and the exported files that list every column,
// keep their layout.
inline constexpr int kColHidden = 0;
inline constexpr int kColCheck = 1;
inline constexpr int kColName = 2;   // " File"
inline constexpr int kColFolder = 3; // " Folder"
inline constexpr int kColSize = 4;   // "Size"
inline constexpr int kColDate = 5;   // "Modified"
inline constexpr int kColAttrib = 6; // "Attrib."
inline constexpr int kGridColumns = 7;
inline constexpr int kFirstShownColumn = kColName;
inline constexpr int kLastShownColumn = kColAttrib;

// The header text of a grid column; empty for the hidden columns and any other number.
std::string columnHeaderText(int column);

// The attribute letters: "----" with "a" in place 1 for the archive bit, "s" in place 2 for
// system, "r" in place 3 for read-only, "h" in place 4 for hidden.
std::string attributeText(std::uint32_t attributes);

// The text of one cell of a record (the shown columns; empty for any other column). shortSizes
// chooses getSizeText over getCountText for the size column. A folder row shows "*Folder*" as
// its name; an archive member shows the last component of its member path, "*(", the archive's
// name and ")". The date is platform::shownDateTimeText (the year in four digits).
std::string cellText(const TFoundRecord& rec, int column, bool shortSizes);

// A text line of a text search list: the found line (offset 804 of a text record).
std::string lineText(const TTextRecord& rec);

// The background colour of a row as 0x00BBGGRR, or none when the row keeps the grid's colour:
// deleted rows are silver (0xC0C0C0); in a duplicates list rows with a group take groupColor1 for an even
// and groupColor2 for an odd group number.
std::optional<std::uint32_t> rowBackground(const TFoundRecord& rec, TMode mode, std::uint32_t groupColor1,
                                           std::uint32_t groupColor2);

// Only files, folders and archive members can be selected; text lines and deleted rows cannot.
bool isSelectableKind(std::uint8_t kind);

// Whether a header click sorts in this list mode: always in file search and largest files lists,
// in text search lists only when
// none of lines before, lines after, show found line and line numbers is on, never otherwise.
bool sortOffered(TMode mode, const TextPar& text);

// The sort kind of a header click on a shown column, from kColName to kColAttrib: ascending 2, 4,
// 0, 6, 8, descending one more. -1 for any other column.
int sortKindForColumn(int column, bool ascending);

// The index of the sort direction flag of a column (0 to 4 for the shown columns), -1 otherwise.
int sortFlagIndex(int column);

} // namespace ferrant
