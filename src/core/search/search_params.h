#pragma once
// The parameter records of a search (simple page, extended page, duplicates by folder sets, and
// the text-search block inside the first two), the folder lists prepared from them for the
// scanners, and the checks that run before a search starts.
//
// The records are stored byte for byte as blocks of the settings store, so each is a packed
// little-endian byte image whose layout is fixed by the static_asserts below. A value-initialised
// record (EasyPar{}, std::make_unique<ExtPar>()) is all zero: every text empty, every flag off.
// The records are large (up to 93 KB): keep them on the heap, not on a thread's stack.
//
// Texts are NUL-terminated UTF-8 in fixed arrays: an array of n bytes holds at most n - 1 bytes
// of text, and a field whose first byte is 0 is empty. Read and write them with fixedText and
// setFixedText. Flags are bytes, 0 false and 1 true. Pattern and folder tables keep their used
// slots contiguous from slot 0: the first empty slot ends the table.

#include "core/host/modes.h"
#include "core/search/conversions.h"
#include "core/search/mask.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ferrant {

static_assert(std::endian::native == std::endian::little, "stored records are little-endian images");

inline constexpr int kParSlots = 101;     // slots of every pattern and folder table
inline constexpr int kMaxFolders = 100;   // the pages never fill the last slot
inline constexpr int kPatternBytes = 201; // at most 200 bytes of text and the NUL
inline constexpr int kPathBytes = 256;    // at most 255 bytes of text and the NUL
inline constexpr int kSearchTextBytes = 61;

using TPatternTable = char[kParSlots][kPatternBytes];
using TPathTable = char[kParSlots][kPathBytes];
using TFlagTable = std::uint8_t[kParSlots];

// The coded fields. The records keep them as plain bytes, since a stored block may hold any
// value; these name the known ones.
enum class FilterKind : std::uint8_t { Ignore = 0, Specific = 1, Range = 2 };
enum class SizeCompare : std::uint8_t { Equal = 0, Larger = 1, Smaller = 2 };
enum class DateCompare : std::uint8_t { Same = 0, Later = 1, Earlier = 2 };
enum class Measure : std::uint8_t { Bytes = 0, KB = 1, MB = 2, GB = 3 };

#pragma pack(push, 1)

// The text-search block, filled by the text-search options dialog.
struct TextPar {
    char searchText[kSearchTextBytes]; // at most 60 bytes; in hexadecimal mode the decoded bytes
    char hexText[kSearchTextBytes];    // hexadecimal mode: the digits, upper-cased and trimmed
    std::uint8_t textLength;           // bytes of the search text (decoded bytes in hex mode)
    std::uint8_t hexMode;
    std::uint8_t wholeWords;
    std::uint8_t showLinesBefore;
    std::uint8_t showLinesAfter;
    std::uint8_t linesBefore;
    std::uint8_t linesAfter;
    std::uint8_t firstOnly; // first occurrence in a file only
    std::uint8_t showFoundLine;
    std::uint8_t showLineNumber;
    std::uint8_t caseSensitive;
    std::uint8_t fastSearch;
};

// The simple page. Stored as "EasyPar" followed by the mode name ("Find", "Same", "Text").
struct EasyPar {
    char filePattern[kPatternBytes]; // never empty in a saved record, see easyFilePattern
    TPatternTable patternHistory;    // the page's drop-down list, at most 100 used
    std::uint16_t historyPos;        // the history slot the next new pattern replaces when full
    TPathTable dirs;                 // folder grid: paths with a trailing "/"
    TFlagTable dirSearch;            // the row's "Search" box
    TFlagTable dirSubdirs;           // the row's "Subdir." box
    std::uint8_t sameContent;        // duplicates: compare content
    std::uint8_t sameName;           // duplicates: compare names
    std::uint8_t ignoreExt;          // duplicates: compare names without extension
    TextPar textPar;
};

// The extended page. Stored as "ExtPar" followed by the mode name.
struct ExtPar {
    TPatternTable filePatterns; // compacted; slot 0 is "*" when the page's list was empty
    TPatternTable exclPatterns; // names to leave out; compacted
    TPathTable dirs;
    TFlagTable dirSearch;
    TFlagTable dirSubdirs;
    TPathTable exclDirs;       // folders to leave out
    TFlagTable exclDirSearch;  // the row's "Excl." box: the exclusion is in force
    TFlagTable exclDirSubdirs; // the exclusion covers the folder's subfolders too
    std::uint8_t attrReadOnly; // attribute filter: with none of the four set everything passes,
    std::uint8_t attrSystem;   // else a file passes with at least one of the checked attributes
    std::uint8_t attrHidden;
    std::uint8_t attrArchive;
    std::uint8_t sameContent;
    std::uint8_t sameName;
    std::uint8_t ignoreExt;
    std::uint8_t sizeKind;    // FilterKind
    std::int64_t sizeValue;   // kind Specific
    std::uint8_t sizeCompare; // SizeCompare, kind Specific
    std::uint8_t sizeMeasure; // Measure of sizeValue
    std::int64_t sizeFrom;    // kind Range
    std::int64_t sizeTo;
    std::uint8_t fromMeasure;
    std::uint8_t toMeasure;
    std::uint8_t dateKind;    // FilterKind of the modification date
    std::uint8_t dateCompare; // DateCompare, kind Specific
    double date;              // date values (days since 30 December 1899, local time)
    double time;              // time of day for date; hours and minutes only
    double dateFrom;
    double dateTo;
    double timeFrom;
    double timeTo;
    TextPar textPar;
};

// The duplicates-by-folder-sets page. Stored as "DupSet".
struct DupSetPar {
    TPatternTable fileFilters;  // "Source File Filters"; slot 0 is "*" when the list was empty
    TPatternTable exclPatterns; // "Exclude Files", applied to both folder sets
    TPathTable srcDirs;
    TPathTable searchDirs;
    TFlagTable srcDirSearch;
    TFlagTable srcDirSubdirs;
    TFlagTable searchDirSearch;
    TFlagTable searchDirSubdirs;
    std::uint8_t sameContent; // at least one of sameContent and sameName is set
    std::uint8_t sameName;
    std::uint8_t ignoreExt;
};

// A prepared folder list: the folders a scan visits or skips, used slots contiguous from 0.
struct TDirList {
    TPathTable paths;
    TFlagTable subdirs;
};

#pragma pack(pop)

static_assert(sizeof(TextPar) == 134);
static_assert(offsetof(TextPar, searchText) == 0);
static_assert(offsetof(TextPar, hexText) == 61);
static_assert(offsetof(TextPar, textLength) == 122);
static_assert(offsetof(TextPar, hexMode) == 123);
static_assert(offsetof(TextPar, wholeWords) == 124);
static_assert(offsetof(TextPar, showLinesBefore) == 125);
static_assert(offsetof(TextPar, showLinesAfter) == 126);
static_assert(offsetof(TextPar, linesBefore) == 127);
static_assert(offsetof(TextPar, linesAfter) == 128);
static_assert(offsetof(TextPar, firstOnly) == 129);
static_assert(offsetof(TextPar, showFoundLine) == 130);
static_assert(offsetof(TextPar, showLineNumber) == 131);
static_assert(offsetof(TextPar, caseSensitive) == 132);
static_assert(offsetof(TextPar, fastSearch) == 133);

static_assert(sizeof(EasyPar) == 46699);
static_assert(offsetof(EasyPar, filePattern) == 0);
static_assert(offsetof(EasyPar, patternHistory) == 201);
static_assert(offsetof(EasyPar, historyPos) == 20502);
static_assert(offsetof(EasyPar, dirs) == 20504);
static_assert(offsetof(EasyPar, dirSearch) == 46360);
static_assert(offsetof(EasyPar, dirSubdirs) == 46461);
static_assert(offsetof(EasyPar, sameContent) == 46562);
static_assert(offsetof(EasyPar, sameName) == 46563);
static_assert(offsetof(EasyPar, ignoreExt) == 46564);
static_assert(offsetof(EasyPar, textPar) == 46565);

static_assert(sizeof(ExtPar) == 92938);
static_assert(offsetof(ExtPar, filePatterns) == 0);
static_assert(offsetof(ExtPar, exclPatterns) == 20301);
static_assert(offsetof(ExtPar, dirs) == 40602);
static_assert(offsetof(ExtPar, dirSearch) == 66458);
static_assert(offsetof(ExtPar, dirSubdirs) == 66559);
static_assert(offsetof(ExtPar, exclDirs) == 66660);
static_assert(offsetof(ExtPar, exclDirSearch) == 92516);
static_assert(offsetof(ExtPar, exclDirSubdirs) == 92617);
static_assert(offsetof(ExtPar, attrReadOnly) == 92718);
static_assert(offsetof(ExtPar, attrSystem) == 92719);
static_assert(offsetof(ExtPar, attrHidden) == 92720);
static_assert(offsetof(ExtPar, attrArchive) == 92721);
static_assert(offsetof(ExtPar, sameContent) == 92722);
static_assert(offsetof(ExtPar, sameName) == 92723);
static_assert(offsetof(ExtPar, ignoreExt) == 92724);
static_assert(offsetof(ExtPar, sizeKind) == 92725);
static_assert(offsetof(ExtPar, sizeValue) == 92726);
static_assert(offsetof(ExtPar, sizeCompare) == 92734);
static_assert(offsetof(ExtPar, sizeMeasure) == 92735);
static_assert(offsetof(ExtPar, sizeFrom) == 92736);
static_assert(offsetof(ExtPar, sizeTo) == 92744);
static_assert(offsetof(ExtPar, fromMeasure) == 92752);
static_assert(offsetof(ExtPar, toMeasure) == 92753);
static_assert(offsetof(ExtPar, dateKind) == 92754);
static_assert(offsetof(ExtPar, dateCompare) == 92755);
static_assert(offsetof(ExtPar, date) == 92756);
static_assert(offsetof(ExtPar, time) == 92764);
static_assert(offsetof(ExtPar, dateFrom) == 92772);
static_assert(offsetof(ExtPar, dateTo) == 92780);
static_assert(offsetof(ExtPar, timeFrom) == 92788);
static_assert(offsetof(ExtPar, timeTo) == 92796);
static_assert(offsetof(ExtPar, textPar) == 92804);

static_assert(sizeof(DupSetPar) == 92721);
static_assert(offsetof(DupSetPar, fileFilters) == 0);
static_assert(offsetof(DupSetPar, exclPatterns) == 20301);
static_assert(offsetof(DupSetPar, srcDirs) == 40602);
static_assert(offsetof(DupSetPar, searchDirs) == 66458);
static_assert(offsetof(DupSetPar, srcDirSearch) == 92314);
static_assert(offsetof(DupSetPar, srcDirSubdirs) == 92415);
static_assert(offsetof(DupSetPar, searchDirSearch) == 92516);
static_assert(offsetof(DupSetPar, searchDirSubdirs) == 92617);
static_assert(offsetof(DupSetPar, sameContent) == 92718);
static_assert(offsetof(DupSetPar, sameName) == 92719);
static_assert(offsetof(DupSetPar, ignoreExt) == 92720);

static_assert(sizeof(TDirList) == 101 * 256 + 101);
static_assert(offsetof(TDirList, subdirs) == 25856);

// --- Fixed text fields ---

// The text of a fixed field: up to its first NUL, or the whole field when it has none.
std::string_view fixedText(const char* field, std::size_t size);
template <std::size_t N> std::string_view fixedText(const char (&field)[N]) {
    return fixedText(field, N);
}
// Stores text into a fixed field: cut to size - 1 bytes at a UTF-8 boundary, NUL-terminated,
// the rest of the field cleared.
void setFixedText(char* field, std::size_t size, std::string_view text);
template <std::size_t N> void setFixedText(char (&field)[N], std::string_view text) {
    setFixedText(field, N, text);
}

// Number of used slots of a table: the slots before the first empty one.
int tableCount(const TPatternTable& table);
int tableCount(const TPathTable& table);

// The form in which the simple page stores its pattern: "*" for an empty text, and a text with
// neither "*" nor "?" gets a "*" at both ends, so that a plain word finds names containing it.
std::string easyFilePattern(std::string_view pageText);

// --- Prepared folder lists ---

// The process-wide lists the scanners read: the folders to scan and the folders to skip.
// Rebuilt on the user-interface thread before a job starts, only read while it runs.
TDirList& searchDirList();
TDirList& exclDirList();
int dirListCount(const TDirList& list);

// Rebuilds list from a folder table: every path whose search flag is set, in table order,
// with its subfolder flag, stopping at the first empty path. With optimize (the setting
// optimizeSearchList), a kept folder with its subfolder flag set then removes every later
// folder that isSubFolder places below it; nothing is reordered, so a folder that lies inside a
// later one stays, and so do identical paths.
void prepDirList(TDirList& list, const TPathTable& paths, const TFlagTable& search, const TFlagTable& subdirs,
                 bool optimize);

// Rebuilds searchDirList from the folder table of easy (isEasy) or of ext, and exclDirList from
// the excluded folders of ext (left empty when isEasy). optimizeSearchList is the tuning
// setting of that name (on by default), passed in by the caller.
void prepSearchDirs(bool isEasy, const EasyPar& easy, const ExtPar& ext, bool optimizeSearchList);

// --- Checks before a search starts ---
//
// They run after the page's record was saved and prepSearchDirs ran, on the user-interface
// thread. true lets the search start; false means a message box was shown and nothing starts.
// They never change the records or the lists. mode is the current mode (1 file search,
// 2 duplicates, 3 text search); the text-search block is checked in mode 3 only.
// anySearchChecked says whether any row of the page's folder grid has its "Search" box
// checked (the grid lives in the window, not in the record).

// Message 7 when no folder is checked; in mode 3 message 26 when easy's search text (its
// hexadecimal digits in hexadecimal mode) is empty. Each shown alone with ShowErrorByNumber.
bool checkEasyPar(TMode mode, const EasyPar& easy, bool anySearchChecked);

// Collects every problem into one message (lines joined with a carriage return, shown once
// with ShowError): message 7 when no folder is checked; message 66 for each search folder of
// searchDirList that an exclusion of exclDirList equals or covers (until the message exceeds
// 700 bytes); message 67 for each file pattern that an excluded pattern equals or swallows
// (until 800); in mode 3 message 68 for each file pattern that an entry of textExclusions (the
// options' text-search exclusion table) equals or swallows (until 800), and message 26 when the
// search text of ext's block is empty. A catch-all file pattern (one matching the name "*")
// contradicts nothing.
bool checkExtPar(TMode mode, const ExtPar& ext, bool anySearchChecked, const TPatternTable& textExclusions);

// The same collection for the folder-sets page: message 64 when no source folder is checked,
// 65 when no search folder is checked, and 69 for each file filter that an excluded pattern
// equals or swallows (until 800). It has no text block, so it needs no mode.
bool checkDupSetPar(const DupSetPar& dup, bool anySourceChecked, bool anySearchFolderChecked);

// True when the text block has something to search for: in hexadecimal mode its digits,
// otherwise its search text, are not empty.
bool hasSearchText(const TextPar& text);

} // namespace ferrant
