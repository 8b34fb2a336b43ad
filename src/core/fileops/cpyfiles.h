#pragma once
// TCopyFiles: the copy and move run over the selected entries of a found-files list, into one
// target folder, optionally below it in each entry's own folder path. Archive members are
// extracted and copied (also when moving). An existing target is replaced only after a Yes to the
// overwrite question. Moved file entries get their new folder in the list. Questions and boxes go
// through uiHost(); the dialog's labels follow the run through view. Runs on the user-interface
// thread.

#include "core/fileops/copy_target.h"
#include "core/fileops/listed_file.h"
#include "core/fileops/run_common.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace ferrant {

class TVLM;

inline constexpr const char* kTargetInsideSourcesText =
    "The target folder lies inside the folders the files were found in. Choose a folder outside them.";
// The second line of the summary of a move in which some sources could not be deleted.
inline constexpr const char* kSourceKeptText = "Copied, the source is kept:";
// The line of the summary that counts the files kept because this run had placed a file of their
// name in the target already.
inline constexpr const char* kCollisionsText = "Not placed, the name was taken in this run:";

class TCopyFiles {
public:
    TCopyFiles(TVLM& list, TSelection selection);

    bool copyMode = true;    // false: move
    bool keepFolders = true; // "Keep directory structure"
    std::string targetText;  // the target folder as typed
    // The folders the listed files were searched in: a target at or below one of them (or below
    // the folder of a selected row) is refused before anything is copied, since the run could
    // replace the very files it copies. Filled from the last prepared search when the run is made.
    std::vector<std::string> sourceFolders;
    TRunView view;

    // How the target checks before the first entry ended.
    enum class TStart : std::uint8_t {
        Started,
        NoTarget,      // message 35
        NotCreated,    // message 63 answered No
        CannotCreate,  // message 37
        CannotWrite,   // message 36
        InsideSources, // kTargetInsideSourcesText
    };
    // How the run over the entries ended.
    enum class TEnd : std::uint8_t { Completed, Cancelled, DiskFull, FolderNotCreated };

    // One click on Copy or Move: the target checks, then every selected entry, then the summary
    // box ("Files copied:" or "Files moved:", a blank and the count). Returns the copied count.
    std::int64_t Run();
    void requestCancel() { cancel_.store(true, std::memory_order_relaxed); }

    TStart start() const { return start_; }
    TEnd end() const { return end_; }
    bool busy() const { return busy_; }
    std::int64_t selectedCount() const { return static_cast<std::int64_t>(selection_.size()); }
    std::int64_t copiedCount() const { return copied_; }
    std::int64_t notCopiedCount() const { return selectedCount() - copied_; }
    // Moves that copied the file but could not delete the source (not counted as moved).
    std::int64_t sourceKeptCount() const { return sourceKept_; }
    // Entries kept because a file of this run had taken their target's name.
    std::int64_t collisionCount() const { return collisions_; }
    bool allCopied() const { return start_ == TStart::Started && copied_ == selectedCount(); }
    // The captions that depend on the mode.
    std::string doneWord() const { return copyMode ? "Files copied:" : "Files moved:"; }
    std::string notDoneWord() const { return copyMode ? "Files not copied:" : "Files not moved:"; }
    // The target folder with a trailing "/", once the checks passed.
    const std::string& target() const { return target_; }

private:
    enum class TStep { Next, Stop };
    enum class TOverwrite { None, YesAll, NoAll };
    struct TEntry; // the paths of one entry on its way

    TStart checkTarget();
    TStep handle(std::int64_t index);
    TStep placeTarget(TEntry& e);
    enum class TMemberStep { Ready, Failed, Unsafe, Changed };
    TMemberStep prepareMember(TEntry& e);
    TStep askOverwrite(TEntry& e, bool& go);
    TStep transfer(TEntry& e);
    void report(std::int64_t index, TEntryOutcome outcome, const std::string& path);

    TVLM& list_;
    TSelection selection_;
    TListedFiles listed_; // the entries of the run, reached as they were listed
    std::atomic<bool> cancel_{false};
    bool busy_ = false;
    TStart start_ = TStart::Started;
    TEnd end_ = TEnd::Completed;
    TOverwrite overwrite_ = TOverwrite::None;
    std::string target_;
    std::int64_t copied_ = 0;
    std::int64_t sourceKept_ = 0;
    std::int64_t collisions_ = 0;
    TPlacedFiles placed_; // what this run put in place, never replaced by a later entry
};

// The target folder of an entry with "Keep directory structure": the entry's folder, without its
// leading "/", below target ("/t/" and "/data/x/" give "/t/data/x/").
std::string keptStructureFolder(const std::string& target, const std::string& entryFolder);

} // namespace ferrant
