#include "core/fileops/empty_folder.h"

#include "core/platform/dirlist.h"
#include "core/platform/files.h"
#include "core/platform/mounts.h"
#include "core/platform/oledate.h"
#include "core/platform/run_folder.h"
#include "core/settings/frn_ini.h"

#include <string_view>

namespace ferrant {

bool isFerrantTempFolderName(std::string_view name) {
    return name == "FRNTmp" || name.starts_with("FRNTmp-");
}

TmyDelDirectory::TmyDelDirectory(const std::string& root, double timeLimit, bool keepRecentFiles)
    : root_(platform::withTrailingSlash(root)), keepRecentFiles_(keepRecentFiles), timeLimit_(timeLimit) {}

bool TmyDelDirectory::Run() {
    deletedCount = 0;
    deletedSize = 0;
    notDeletedCount = 0;
    notDeleted.clear();
    currentParent_.clear();
    user_ = platform::effectiveUserId();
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

void TmyDelDirectory::tell(TEmptyEvent event, std::string_view folder, std::string_view name,
                           std::int64_t size) const {
    if (listener_) listener_(event, folder, name, size);
}

bool TmyDelDirectory::deleteOne(platform::TDirReader& folder) {
    // A file's own permissions do not govern its removal from its folder, so the attributes need
    // no change first; three tries as for every plain delete.
    for (int attempt = 0; attempt < 3; ++attempt)
        if (folder.removeEntry(folder.name(), false)) return true;
    return false;
}

void TmyDelDirectory::deleteFiles(platform::TDirReader& folder, const std::string& path) {
    while (folder.next()) {
        if (folder.isFolder()) continue;
        platform::TDirEntryStat st;
        if (!folder.stat(st) || !st.isRegularFile()) continue; // vanished, or no longer a file
        if (st.uid != user_) continue;
        if (keepRecentFiles_ &&
            platform::oleDateFromFileTime(st.mtimeSeconds, st.mtimeNanoseconds) > timeLimit_)
            continue;
        if (dryRun_ || deleteOne(folder)) {
            ++deletedCount;
            deletedSize += st.size;
            tell(dryRun_ ? TEmptyEvent::WouldDelete : TEmptyEvent::Deleted, path, folder.name(), st.size);
            continue;
        }
        ++notDeletedCount;
        if (notDeleted.size() < kMaxNamed) notDeleted.push_back(path + std::string(folder.name()));
        tell(TEmptyEvent::NotDeleted, path, folder.name(), st.size);
    }
}

bool TmyDelDirectory::leftAlone(const platform::TDirReader& child, const std::string& name,
                                const std::string& path) const {
    if (isFerrantTempFolderName(name)) return true;
    // Folder paths compare byte for byte: Linux file systems tell /tmp/a from /tmp/A.
    const std::string& ownTemp = frnSettings().tempFolder;
    if (!ownTemp.empty() && path == platform::withTrailingSlash(ownTemp)) return true;
    if ((name.starts_with("FRNRun-") || name.starts_with("FRNNew-")) &&
        platform::isRunFolderHeld(child.descriptor()))
        return true;
    return false;
}

void TmyDelDirectory::visit(platform::TDirReader& folder, const std::string& path,
                            platform::TDirReader* parent, const std::string& name) {
    deleteFiles(folder, path);
    if (parent != nullptr && !dryRun_ && path != root_)
        (void)parent->removeEntry(name, true); // succeeds only when it is empty now
    if (!folder.rewind()) return;
    while (folder.next()) {
        if (!folder.isFolder()) continue;
        const std::string sub(folder.name());
        platform::TDirReader child;
        platform::TDirReader::TMountId mount;
        if (!child.openAt(folder, sub) || !child.mountOf(mount) || !(mount == rootMount_)) continue;
        // Another user's folder is theirs with all it holds; the descriptor is the folder opened
        // (never through a link), so the owner seen is the owner of what would be walked.
        platform::TDirEntryStat st;
        if (!child.statSelf(st)) continue;
        if (st.uid != user_) continue;
        const std::string subPath = path + sub + "/";
        if (leftAlone(child, sub, subPath)) continue;
        currentParent_ = path;
        visit(child, subPath, &folder, sub);
    }
}

TEmptyFolderResult emptyFolder(const std::string& folder, const TEmptyRequest& request) {
    TmyDelDirectory run(folder, request.timeLimit, request.keepRecentFiles);
    run.setDryRun(request.dryRun);
    run.setListener(request.listener);
    try {
        run.Run();
    } catch (const std::exception&) {
        // What was deleted up to the failure is still counted below.
    }
    TEmptyFolderResult result;
    result.deletedCount = run.deletedCount;
    result.deletedSize = run.deletedSize;
    result.notDeletedCount = run.notDeletedCount;
    result.notDeleted = std::move(run.notDeleted);
    return result;
}

TEmptyFolderResult emptyFolder(const std::string& folder, bool keepRecentFiles, double timeLimit) {
    TEmptyRequest request;
    request.keepRecentFiles = keepRecentFiles;
    request.timeLimit = timeLimit;
    return emptyFolder(folder, request);
}

} // namespace ferrant
