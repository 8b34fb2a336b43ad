#pragma once
// What the delete and the copy/move runs share: the selection they act on, what became of each
// entry, and the callbacks through which a dialog (or ferrant-cli) follows a run.

#include "core/lists/found_record.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ferrant {

class TVLM;

// List indices (row r of the grid is index r - 1) in the order of the grid's selection.
using TSelection = std::vector<std::int64_t>;

// What a run did with one selected entry.
enum class TEntryOutcome : std::uint8_t {
    Done,       // deleted, copied or moved
    Vanished,   // delete: the file was gone already (marked deleted, not counted)
    Declined,   // an answer (No, No to all) or a setting kept the entry
    Failed,     // the operation was tried and did not succeed
    Truncated,  // the name or folder was cut to fit the record: never acted on
    PassedOver, // a kind of row the run does not act on (text lines, deleted rows ...)
    SameFile,   // copy/move: source and target are the same file
    Changed,    // the file is not the one the search listed any more: "changed since the search"
    NoKeptCopy, // delete of a duplicate: no unselected copy of its group is left unchanged
    Collision,  // copy/move: the target name holds a file this run placed from another source
    SourceKept, // move: copied to the target, but the source could not be deleted
};

// The callbacks of a run; every one may be left empty.
struct TRunView {
    // Status panel 0: the name of the entry being handled; empty at the end.
    std::function<void(const std::string& name)> status;
    // The progress bar: done count * 100 / selected count; 0 at the end.
    std::function<void(int percent)> progress;
    // The done count of the run (deleted, copied or moved) after each entry that raised it.
    std::function<void(std::int64_t done)> doneCount;
    // After each selected entry: its index, the outcome and the path it concerned (empty for
    // entries passed over before a path was known).
    std::function<void(std::int64_t index, TEntryOutcome outcome, const std::string& path)> entryDone;
    // Right before entryDone, for an entry whose outcome has a reason worth telling (why a file
    // was not deleted, why a collision kept a file): the reason as a short text.
    std::function<void(std::int64_t index, const std::string& why)> entryWhy;
};

// The record at index, copied whole (a file-held record lives in the list's read buffer only
// until the next read): the found-file record, and in a text search list its found line after it,
// so that the copy can be Put back. False when there is none.
bool copyRecord(TVLM& list, std::int64_t index, TTextRecord& out);

// The progress value of done out of selected (0 when nothing was selected).
int progressPercent(std::int64_t done, std::int64_t selected);

} // namespace ferrant
