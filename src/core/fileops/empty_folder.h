#pragma once
// Emptying a folder tree: every file below the root is deleted (files modified after a time limit
// spared when asked), and each folder below the root is removed when it is empty right after its
// own files were deleted (before its subfolders are visited). The root is never removed. No dialog,
// no progress, no stop; a file that cannot be deleted is counted and named, and the run goes on.
//
// What it never touches, because a shared temporary or cache folder holds more than the user's
// litter:
// - anything not owned by this process's user (also when that user is root), and no folder of
//   another user is entered;
// - anything but regular files: sockets, FIFOs, device nodes and symbolic links stay (links are
//   never followed either);
// - other file systems: the walk stays on the root's own mount, so a folder on which another file
//   system (or another mount of the same one) is mounted is left alone with everything in it, and
//   a root on a pseudo file system (proc, sysfs ...) is not emptied at all;
// - Ferrant's own working folders: every "FRNTmp" or "FRNTmp-..." folder, the program's temporary
//   folder, and every "FRNRun-"/"FRNNew-" folder whose lock a running program holds.
// A dry run goes through the same walk and answers what a real run would delete.

#include "core/platform/dirlist.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ferrant {

// What happened to one file: deleted, would be deleted (dry run), or could not be deleted.
enum class TEmptyEvent { Deleted, WouldDelete, NotDeleted };
// Told of every file the run deletes, would delete or fails to delete: its folder (with a
// trailing "/"), its name and its size. The views are valid during the call only.
using TEmptyListener =
    std::function<void(TEmptyEvent, std::string_view folder, std::string_view name, std::int64_t size)>;

class TmyDelDirectory {
public:
    // The most paths of files not deleted that a run keeps (all of them are counted).
    static constexpr std::size_t kMaxNamed = 1000;

    // root: the folder to empty (a trailing "/" is allowed); timeLimit: a date value (local day
    // count); with keepRecentFiles, files whose date is later than timeLimit stay.
    TmyDelDirectory(const std::string& root, double timeLimit, bool keepRecentFiles);

    // With dryRun nothing is deleted or removed: the counters tell what a real run would delete.
    void setDryRun(bool dryRun) { dryRun_ = dryRun; }
    void setListener(TEmptyListener listener) { listener_ = std::move(listener); }

    // Zeroes the counters and visits the root folder. Answers true.
    bool Run();

    std::int64_t deletedCount = 0;
    std::int64_t deletedSize = 0;
    std::int64_t notDeletedCount = 0;
    std::vector<std::string> notDeleted; // the first kMaxNamed of them, full paths

private:
    void visit(platform::TDirReader& folder, const std::string& path, platform::TDirReader* parent,
               const std::string& name);
    void deleteFiles(platform::TDirReader& folder, const std::string& path);
    bool deleteOne(platform::TDirReader& folder);
    // True when the subfolder open in child, named name, must be left alone with all it holds.
    bool leftAlone(const platform::TDirReader& child, const std::string& name, const std::string& path) const;
    void tell(TEmptyEvent event, std::string_view folder, std::string_view name, std::int64_t size) const;

    std::string root_;
    bool keepRecentFiles_;
    double timeLimit_;
    bool dryRun_ = false;
    TEmptyListener listener_;
    std::string currentParent_;
    platform::TDirReader::TMountId rootMount_;
    std::uint32_t user_ = 0;
};

struct TEmptyFolderResult {
    std::int64_t deletedCount = 0;
    std::int64_t deletedSize = 0;
    std::int64_t notDeletedCount = 0;
    std::vector<std::string> notDeleted; // the first TmyDelDirectory::kMaxNamed paths
};

struct TEmptyRequest {
    bool keepRecentFiles = false;
    double timeLimit = 0; // a date value; files later than it stay when keepRecentFiles
    bool dryRun = false;
    TEmptyListener listener; // may be empty
};

// Empties folder as TmyDelDirectory does and answers its counters.
TEmptyFolderResult emptyFolder(const std::string& folder, bool keepRecentFiles, double timeLimit);
TEmptyFolderResult emptyFolder(const std::string& folder, const TEmptyRequest& request);

// True when name is one of Ferrant's working folders by its name alone ("FRNTmp", "FRNTmp-...").
bool isFerrantTempFolderName(std::string_view name);

} // namespace ferrant
