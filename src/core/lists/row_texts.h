#pragma once
// What the found-files grid shows of a record: the cell texts of its columns, the row's
// background colour and whether the row can be selected; and how a header click maps to a sort.
// Shared by the grid's model, the exporters and ferrant-cli, so it never includes Qt.
//
// Grid columns: 0 and 1 are hidden; 2 " File", 3 " Folder", 4 "Size", 5 "Modified", 6 "Attrib.".

#include "core/lists/found_record.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ferrant {

struct TextPar;

inline constexpr int kGridColumns = 7;
inline constexpr int kFirstShownColumn = 2;

// The header text of a grid column; empty for columns 0 and 1 and any other number.
std::string columnHeaderText(int column);

// The attribute letters: "----" with "a" in place 1 for the archive bit, "s" in place 2 for
// system, "r" in place 3 for read-only, "h" in place 4 for hidden.
std::string attributeText(std::uint32_t attributes);

// A date value in the locale's short date, followed by a blank and the locale's time when the
// time of day is not midnight. Empty when the value cannot be formatted.
std::string gridDateText(double date);

// The text of one cell of a record (columns 2 to 6; empty for any other column). shortSizes
// chooses getSizeText over getCountText for the size column. A folder row shows "*Folder*" as
// its name; an archive member shows the last component of its member path, "*(", the archive's
// name and ")".
std::string cellText(const TFoundRecord& rec, int column, bool shortSizes);

// A text line of a text search list: the found line (offset 804 of a text record).
std::string lineText(const TTextRecord& rec);

// The background colour of a row as 0x00BBGGRR, or none when the row keeps the grid's colour:
// deleted rows are silver (0xC0C0C0); in mode 2 rows with a group take groupColor1 for an even
// and groupColor2 for an odd group number.
std::optional<std::uint32_t> rowBackground(const TFoundRecord& rec, int mode, std::uint32_t groupColor1,
                                           std::uint32_t groupColor2);

// Only files, folders and archive members can be selected; text lines and deleted rows cannot.
bool isSelectableKind(std::uint8_t kind);

// Whether a header click sorts in this list mode: always in modes 1 and 6, in mode 3 only when
// none of lines before, lines after, show found line and line numbers is on, never otherwise.
bool sortOffered(int mode, const TextPar& text);

// The sort kind of a header click on column 2 to 6: ascending 2, 4, 0, 6, 8, descending one
// more. -1 for any other column.
int sortKindForColumn(int column, bool ascending);

// The index of the sort direction flag of a column (0 to 4 for columns 2 to 6), -1 otherwise.
int sortFlagIndex(int column);

} // namespace ferrant
