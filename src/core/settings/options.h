#pragma once
// The options record (what the Options page shows) and the list options record (font and colours
// of the found-files grid). Both are stored byte for byte as blocks of the settings store, so each
// is a packed little-endian byte image whose layout is fixed by the static_asserts below.

#include "core/search/search_params.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ferrant {

static_assert(std::endian::native == std::endian::little, "stored records are little-endian images");

// Functions and archive types of the archive choice grid, numbered as in the grid (from 1).
enum class TArchiveFunction : int { SearchFiles = 1, DuplicateFiles = 2, SearchText = 3 };
enum class TArchiveType : int { ZIP = 1, CAB = 2, ARJ = 3, LZH = 4, RAR = 5, TAR = 6, SevenZip = 7 };

inline constexpr int kArchiveFunctions = 3;
inline constexpr int kArchiveTypes = 7;
inline constexpr int kExcludedFolderSlots = 101;
inline constexpr int kExcludedFolderBytes = 256; // at most 255 bytes of text and the NUL
inline constexpr int kTextExclusionSlots = 101;
inline constexpr int kTextExclusionBytes = 201; // at most 200 bytes of text and the NUL

#pragma pack(push, 1)
// Block "frnOptions". Flags are bytes, 0 off and 1 on; texts are NUL-terminated UTF-8.
struct TOptions {
    std::uint8_t searchArchives;    // search inside archives
    std::uint8_t archiveChoice[21]; // index archiveChoiceIndex(f, t)
    std::uint8_t showProgress;      // show search progress
    std::uint8_t excludeHidden;     // exclude hidden files and folders
    std::uint8_t excludeSystem;     // exclude system files and folders
    std::uint8_t ignoreZeroLength;  // ignore zero-length files
    std::uint8_t searchFolderNames; // match folder names as well (file search)
    std::uint8_t minimizeToTray;    // minimise to the tray
    std::uint8_t multiThreaded;     // multi-threaded file search
    std::uint8_t showDupNotice;     // show the notice about duplicates and deleting at start
    std::uint8_t reservedFlags[5];  // kept as stored; nothing reads them
    // Excluded folders, used slots contiguous from slot 0, each path with a trailing "/".
    char excludedFolders[kExcludedFolderSlots][kExcludedFolderBytes];
    std::uint8_t excludedFolderInForce[kExcludedFolderSlots];    // "Excl." column
    std::uint8_t excludedFolderSubfolders[kExcludedFolderSlots]; // "Subdir." column
    // Name patterns left out of text searches, used slots contiguous from slot 0.
    char textExclusions[kTextExclusionSlots][kTextExclusionBytes];
    std::uint8_t reserved[1025];
};

// Block "ListOptions".
struct TListOptions {
    std::int32_t fontSize;     // font size of the found-files grid
    std::uint8_t fontStyle;    // bit 0 bold, bit 1 italic, bit 2 underline, bit 3 struck out
    std::uint8_t shortSizes;   // sizes as "100K" rather than "102,400"
    char fontName[201];        // NUL-terminated, at most 200 bytes
    std::uint32_t groupColor1; // colour values 0x00BBGGRR
    std::uint32_t groupColor2;
    std::uint32_t selectionColor; // colour of selected lines
};
#pragma pack(pop)

static_assert(sizeof(TOptions) == 47419);
static_assert(offsetof(TOptions, searchArchives) == 0);
static_assert(offsetof(TOptions, archiveChoice) == 1);
static_assert(offsetof(TOptions, showProgress) == 22);
static_assert(offsetof(TOptions, excludeHidden) == 23);
static_assert(offsetof(TOptions, excludeSystem) == 24);
static_assert(offsetof(TOptions, ignoreZeroLength) == 25);
static_assert(offsetof(TOptions, searchFolderNames) == 26);
static_assert(offsetof(TOptions, minimizeToTray) == 27);
static_assert(offsetof(TOptions, multiThreaded) == 28);
static_assert(offsetof(TOptions, showDupNotice) == 29);
static_assert(offsetof(TOptions, reservedFlags) == 30);
static_assert(offsetof(TOptions, excludedFolders) == 35);
static_assert(offsetof(TOptions, excludedFolderInForce) == 25891);
static_assert(offsetof(TOptions, excludedFolderSubfolders) == 25992);
static_assert(offsetof(TOptions, textExclusions) == 26093);
static_assert(offsetof(TOptions, reserved) == 46394);

static_assert(sizeof(TListOptions) == 219);
static_assert(offsetof(TListOptions, fontSize) == 0);
static_assert(offsetof(TListOptions, fontStyle) == 4);
static_assert(offsetof(TListOptions, shortSizes) == 5);
static_assert(offsetof(TListOptions, fontName) == 6);
static_assert(offsetof(TListOptions, groupColor1) == 207);
static_assert(offsetof(TListOptions, groupColor2) == 211);
static_assert(offsetof(TListOptions, selectionColor) == 215);

// Index into TOptions::archiveChoice of function f (1 to 3) and archive type t (1 to 7).
constexpr int archiveChoiceIndex(int f, int t) {
    return 7 * (f - 1) + (t - 1);
}
inline std::uint8_t& archiveChoice(TOptions& o, TArchiveFunction f, TArchiveType t) {
    return o.archiveChoice[archiveChoiceIndex(static_cast<int>(f), static_cast<int>(t))];
}
inline std::uint8_t archiveChoice(const TOptions& o, TArchiveFunction f, TArchiveType t) {
    return o.archiveChoice[archiveChoiceIndex(static_cast<int>(f), static_cast<int>(t))];
}

// Number of used slots (contiguous from slot 0: the first empty slot ends them).
int excludedFolderCount(const TOptions& o);
int textExclusionCount(const TOptions& o);

// The process-wide records. They start zeroed; defaultOptions, loadOptions and loadListOptions
// fill them. Read by worker threads during a job, changed only on the user-interface thread.
TOptions& options();
TListOptions& listOptions();

class TIni;

// The sizes the list font may have: the "+" and "-" buttons, the font dialog and the loading of
// the block keep it in this range.
inline constexpr int kListFontSizeMin = 6;
inline constexpr int kListFontSizeMax = 16;

// The found-files grid as designed: what the list options fall back to when the store holds no
// "ListOptions" block (and the font name a blank stored name stands for). The desktop program
// passes the desktop's font and selection colour; "Arial" is the stored format's own default.
struct TGridDesign {
    std::string fontName = "Arial";
    int fontSize = 8;
    std::uint8_t fontStyle = 0;
    std::uint32_t selectionColor = 0x00D77800; // 0x00BBGGRR of #0078D7
};
inline constexpr std::uint32_t kDefaultGroupColor1 = 0xC0DCC0;
inline constexpr std::uint32_t kDefaultGroupColor2 = 0xF0FBFF;

// Reads block "frnOptions" of store (may be null) into o; when there is none, defaultOptions(o).
// True when the block was read.
bool loadOptions(TIni* store, TOptions& o);
inline bool loadOptions();
// Writes o as "frnOptions" ("Error in saveOptions" as an error box on failure), then, with a list
// font size of 0 made 8, l as "ListOptions" ("Error in saveOptions (listOpt)" on failure).
// True when both blocks were written.
bool saveOptions(TIni* store, const TOptions& o, TListOptions& l);
inline bool saveOptions();
// Reads block "ListOptions" into l and mends it (an empty font name becomes the design's, a size
// below 6 becomes 8, above 16 becomes 10); without the block, builds l from the grid's design.
// True when the block was read.
bool loadListOptions(TIni* store, const TGridDesign& design, TListOptions& l);
// Writes l as "ListOptions" (a font size of 0 made 8 first); on failure shows the error box
// "Error in saveOptions (listOpt)" and answers false, l staying as it is.
bool saveListOptions(TIni* store, TListOptions& l);
inline bool loadListOptions();

// Sets every byte of o to its default: the flags of the table, the excluded folders /usr/,
// /usr/lib/ and the program's folder (both flags set), and the twelve text-search exclusions.
void defaultOptions(TOptions& o);
inline void defaultOptions() {
    defaultOptions(options());
}

// The same on the process-wide records and store.
TIni* settingsStore();
inline bool loadOptions() {
    return loadOptions(settingsStore(), options());
}
inline bool saveOptions() {
    return saveOptions(settingsStore(), options(), listOptions());
}
inline bool loadListOptions() {
    return loadListOptions(settingsStore(), TGridDesign{}, listOptions());
}

} // namespace ferrant
