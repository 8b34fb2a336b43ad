#pragma once
// Emptying a folder tree: every file below the root is deleted (files modified after a time limit
// spared when asked), and each folder below the root is removed when it is empty right after its
// own files were deleted (before its subfolders are visited). The root and the program's temporary
// folder are never removed. Symbolic links are never followed (nor deleted: the listing does not
// report them), and the walk stays on the root's own mount: a folder on which another file system
// (or another mount of the same one) is mounted is left alone with everything in it, and a root on
// a pseudo file system (proc, sysfs ...) is not emptied at all. No dialog, no progress, no stop,
// no message for a single failure.

#include "core/platform/dirlist.h"

#include <cstdint>
#include <string>

namespace ferrant {

class TmyDelDirectory {
public:
    // root: the folder to empty (a trailing "/" is allowed); timeLimit: a date value (local day
    // count); with keepRecentFiles, files whose date is later than timeLimit stay.
    TmyDelDirectory(const std::string& root, double timeLimit, bool keepRecentFiles);

    // Zeroes both counters and visits the root folder. Answers true.
    bool Run();

    std::int64_t deletedCount = 0;
    std::int64_t deletedSize = 0;

private:
    void visit(platform::TDirReader& folder, const std::string& path, platform::TDirReader* parent,
               const std::string& name);
    void deleteFiles(platform::TDirReader& folder);

    std::string root_;
    bool keepRecentFiles_;
    double timeLimit_;
    std::string currentParent_;
    platform::TDirReader::TMountId rootMount_;
};

struct TEmptyFolderResult {
    std::int64_t deletedCount = 0;
    std::int64_t deletedSize = 0;
};

// Empties folder as TmyDelDirectory does and answers its two counters.
TEmptyFolderResult emptyFolder(const std::string& folder, bool keepRecentFiles, double timeLimit);

} // namespace ferrant
