#pragma once
// The quick selections of the found-files list: the group selections of a duplicates list (keep
// the newest or the oldest file of each group), the folder selections (the files in the current
// row's folder, or those in every other folder), and the selection by a name and a folder pattern. They walk
// the list by index and say which rows to select; the grid and ferrant-cli decide what selecting means. No Qt
// here.

#include <cstdint>
#include <functional>
#include <string>

namespace ferrant {

class TVLM;

// Called once for each row to select, with its list index (0-based, row r of the grid is index
// r - 1), in list order.
using TSelectRowFn = std::function<void(std::int64_t index)>;
// Called every 500 rows with the number of rows walked so far and the number selected so far;
// the place to show progress and let events through. Returning false stops the walk: everything
// selected up to then stays selected.
using TSelectProgressFn = std::function<bool(std::int64_t rowsWalked, std::int64_t selected)>;

// How often the walks report progress.
inline constexpr std::int64_t kSelectProgressInterval = 500;

struct TSelectResult {
    std::int64_t selected = 0; // rows handed to the select callback
    bool stopped = false;      // the progress callback asked to stop
    bool readFailed = false;   // a record could not be read; the walk ended there
};

enum class TGroupKeep { newest, oldest };

// In each group of a duplicates list, selects every file row except the one with the latest date
// (newest) or the earliest date (oldest); of several rows with that date the first in list order
// stays unselected. The row that stays is a plain file (kind 1) whenever the group has one: an
// archive member is no copy that a deleted file could be given up for. A group is a run of consecutive rows
// with the same group number, beginning at its first row of kind 1 (file) or 6 (archive member); rows of
// other kinds inside the run are neither selected nor compared. Rows without a group (group number below 1)
// are never selected, so a file that has no copy is never offered for deletion.
TSelectResult selectGroups(TVLM& list, TGroupKeep keep, const TSelectRowFn& onSelect,
                           const TSelectProgressFn& onProgress = {});

enum class TFolderMatch { sameFolder, otherFolders };

// Selects the file rows (kinds 1 and 6) whose folder equals (sameFolder) or differs from
// (otherFolders) the folder of the row at index current. Folders compare byte for byte, each with
// a trailing "/". Nothing is selected when current is outside the list, when its folder field is
// empty or only blanks, or, for otherFolders, when the list has fewer than two rows.
TSelectResult selectFolder(TVLM& list, std::int64_t current, TFolderMatch match, const TSelectRowFn& onSelect,
                           const TSelectProgressFn& onProgress = {});

// The selection by patterns: a file-name pattern, a folder pattern, or both ("*" and "?").
struct TPatternSelection {
    std::string namePattern;   // against the record's name (an archive member's: its archive's)
    std::string folderPattern; // against the record's folder with its trailing "/"
    // Progress every progressInterval rows (500 for lists below 10,001 rows, 1,000 above: see
    // patternProgressInterval), and a call of onEvents every eventsInterval rows, where a stop
    // can be asked for (false stops the walk).
    std::int64_t progressInterval = kSelectProgressInterval;
    std::int64_t eventsInterval = 100;
    std::function<bool()> onEvents;
};

// The progress interval of the selection by patterns for a list of count rows.
std::int64_t patternProgressInterval(std::int64_t count);

// Selects the rows of kind 1 (file) and 6 (archive member) that pass the tests of the patterns
// given (a pattern empty or only blanks is not given): with both, both tests must hold; with one,
// its test. The name test ignores case as every name pattern does; the folder test compares
// character by character (Linux folders are case-sensitive), so "/data/" selects the files of
// /data but not those of /data/sub/, "/data/*" both, and "/data" nothing. Nothing is selected
// when neither pattern is given. A stop keeps every row selected before it.
TSelectResult selectByPattern(TVLM& list, const TPatternSelection& patterns, const TSelectRowFn& onSelect,
                              const TSelectProgressFn& onProgress = {});

} // namespace ferrant
