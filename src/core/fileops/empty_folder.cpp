#include "core/fileops/empty_folder.h"

#include "core/platform/dirlist.h"
#include "core/platform/files.h"
#include "core/platform/mounts.h"
#include "core/platform/oledate.h"
#include "core/settings/frn_ini.h"

#include <string_view>

namespace ferrant {

TmyDelDirectory::TmyDelDirectory(const std::string& root, double timeLimit, bool keepRecentFiles)
    : root_(platform::withTrailingSlash(root)), keepRecentFiles_(keepRecentFiles), timeLimit_(timeLimit) {}

bool TmyDelDirectory::Run() {
    deletedCount = 0;
    deletedSize = 0;
    currentParent_.clear();
    platform::TDirReader reader;
    if (root_.empty() || !reader.open(root_) || !reader.mountOf(rootMount_)) return true;
    // A pseudo file system's "files" are the kernel's: nothing there is the user's to delete.
    const std::vector<platform::TMount> mounts = platform::readMounts();
    const std::string top = platform::drivePart(platform::resolvedPath(root_), mounts);
    // Of mounts stacked on one point the last one listed is the one seen.
    bool pseudo = false;
    for (const platform::TMount& m : mounts)
        if (m.mountPoint == top) pseudo = platform::isPseudoFsType(m.fsType);
    if (pseudo) return true;
    visit(reader, root_, nullptr, {});
    return true;
}

void TmyDelDirectory::deleteFiles(platform::TDirReader& folder) {
    while (folder.next()) {
        if (folder.isFolder()) continue;
        platform::TDirEntryStat st;
        if (!folder.stat(st)) continue; // vanished, or no longer a regular file
        if (keepRecentFiles_ &&
            platform::oleDateFromFileTime(st.mtimeSeconds, st.mtimeNanoseconds) > timeLimit_)
            continue;
        // A file's own permissions do not govern its removal from its folder, so the attributes
        // need no change first; three tries as for every plain delete.
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (folder.removeEntry(folder.name(), false)) {
                ++deletedCount;
                deletedSize += st.size;
                break;
            }
        }
    }
}

void TmyDelDirectory::visit(platform::TDirReader& folder, const std::string& path,
                            platform::TDirReader* parent, const std::string& name) {
    deleteFiles(folder);
    // Folder paths compare byte for byte: Linux file systems tell /tmp/a from /tmp/A.
    if (parent != nullptr && path != root_ && path != platform::withTrailingSlash(frnSettings().tempFolder))
        (void)parent->removeEntry(name, true); // succeeds only when it is empty now
    if (!folder.rewind()) return;
    while (folder.next()) {
        if (!folder.isFolder()) continue;
        const std::string sub(folder.name());
        platform::TDirReader child;
        platform::TDirReader::TMountId mount;
        if (!child.openAt(folder, sub) || !child.mountOf(mount) || !(mount == rootMount_)) continue;
        currentParent_ = path;
        visit(child, path + sub + "/", &folder, sub);
    }
}

TEmptyFolderResult emptyFolder(const std::string& folder, bool keepRecentFiles, double timeLimit) {
    TmyDelDirectory run(folder, timeLimit, keepRecentFiles);
    TEmptyFolderResult result;
    try {
        run.Run();
    } catch (const std::exception&) {
        // What was deleted up to the failure is still counted below.
    }
    result.deletedCount = run.deletedCount;
    result.deletedSize = run.deletedSize;
    return result;
}

} // namespace ferrant
