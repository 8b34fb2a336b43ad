#pragma once
// TDeleteFiles: the delete run over the selected entries of a found-files list. For each entry it
// deletes the file (into the recycle bin, after overwriting it, or plainly), asks before deleting
// files with the system, read-only or hidden attribute, optionally removes folders that have become
// empty, marks deleted entries in the list (kind 4, written back with Put) and reports the number
// deleted. Questions and the summary box go through uiHost(); the dialog's own labels follow the
// run through view. Runs on the user-interface thread.

#include "core/fileops/listed_file.h"
#include "core/fileops/run_common.h"

#include <atomic>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace ferrant {

class TVLM;

// The questions of the run (the Yes/No/All dialog's first line).
inline constexpr const char* kAskSystemText =
    "This file has the system attribute set, do you want to delete it?";
inline constexpr const char* kAskReadOnlyText =
    "This file has the read-only attribute set, do you want to delete it?";
inline constexpr const char* kAskHiddenText =
    "This file has the hidden attribute set, do you want to delete it?";

class TDeleteFiles {
public:
    // The list and the selection stay the caller's; the list must outlive the object.
    TDeleteFiles(TVLM& list, TSelection selection);

    // The dialog's options ("Move deleted files to recycle bin", "Overwrite deleted files",
    // "Remove empty folders"). With recycle set, overwrite is not used.
    bool recycle = true;
    bool overwrite = false;
    bool removeEmptyFolders = false;
    TRunView view;

    // One click on Delete: runs over the whole selection and ends with the summary box (message
    // 61, a blank and the count). Returns the deleted count of this run.
    std::int64_t Delete();
    // The Cancel button during a run (any thread): the run stops before its next entry.
    void requestCancel() { cancel_.store(true, std::memory_order_relaxed); }

    bool busy() const { return busy_; }
    std::int64_t selectedCount() const { return static_cast<std::int64_t>(selection_.size()); }
    std::int64_t deletedCount() const { return deleted_; }
    // Summed over all runs of this object: what the list view adds to the job's deleted counters.
    std::int64_t totalDeleted() const { return totalDeleted_; }
    std::int64_t totalDeletedSize() const { return totalDeletedSize_; }
    // Something was deleted: the grid's selection is to be cleared when the dialog closes.
    bool refresh() const { return refresh_; }
    // Every selected entry was deleted by the last run: the dialog closes by itself.
    bool allDeleted() const { return deleted_ == selectedCount(); }

private:
    struct TDecisions {
        bool yesAll[3] = {false, false, false}; // system, read-only, hidden
        bool noAll[3] = {false, false, false};
    };
    enum class TStep { Next, Stop };

    TStep handle(std::int64_t index);
    TStep handleFolder(std::int64_t index, TFoundRecord& rec);
    TStep handleFile(std::int64_t index, TFoundRecord& rec);
    // The attribute questions: Next with go set to true when the file is to be deleted.
    TStep checkAttributes(const TFoundRecord& rec, const std::string& path, bool& go);
    // The unselected plain file rows of every group that has a selected row, before the run.
    void collectKeptCopies();
    // Whether some unselected plain file of group is still there unchanged, and is another file
    // than the one about to be deleted: a duplicate goes only while a copy of it stays.
    bool keptCopyLeft(std::int32_t group, const TListedId& deleting);
    void count(const TFoundRecord& rec);
    void markDeleted(std::int64_t index, TFoundRecord& rec);
    void report(std::int64_t index, TEntryOutcome outcome, const std::string& path);

    TVLM& list_;
    TSelection selection_;
    std::atomic<bool> cancel_{false};
    bool busy_ = false;
    bool refresh_ = false;
    TDecisions decisions_;
    TListedFiles listed_;    // the entries of the run, reached as they were listed
    TListedFiles keptFiles_; // the kept copies of the duplicate groups
    std::unordered_map<std::int32_t, std::vector<std::int64_t>> keptCopies_;
    std::int64_t deleted_ = 0;
    std::int64_t totalDeleted_ = 0;
    std::int64_t totalDeletedSize_ = 0;
};

} // namespace ferrant
