#pragma once
// The quick selections of the found-files list: the group selections of a duplicates list (keep
// the newest or the oldest file of each group) and the folder selections (the files in the current
// row's folder, or those in every other folder). They walk the list by index and say which rows to
// select; the grid and ferrant-cli decide what selecting means. No Qt here.

#include <cstdint>
#include <functional>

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

} // namespace ferrant
