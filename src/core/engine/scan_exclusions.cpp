/*
 * Decides which folders a scan leaves out, from two tables: exclusions compared as path text, and
 * mount points with the kind of their file system. prepare rebuilds the first and
 * preparePseudoMounts the second, each from empty. The questions only read these tables, so both
 * calls have to be over before a walk's threads start asking.
 */
#include "core/engine/scan_exclusions.h"

#include "core/platform/dirlist.h"
#include "core/platform/mounts.h"
#include "core/search/search_params.h"

#include <algorithm>

namespace ferrant {

void TFolderExclusions::add(std::string_view path, bool subfolders) {
    TEntry e;
    e.path = path;
    e.dir = e.path;
    if (e.dir.empty() || e.dir.back() != '/') e.dir += '/';
    e.subfolders = subfolders;
    entries_.push_back(std::move(e));
}

void TFolderExclusions::prepare(const TOptions& options, const TDirList& excl) {
    entries_.clear();
    for (int i = 0; i < kParSlots; ++i) {
        const std::string_view path = fixedText(excl.paths[i]);
        if (path.empty()) break;
        add(path, excl.subdirs[i] == 1);
    }
    // A slot that is not in force is stepped over, while an empty path ends the table, so a
    // switched-off slot does not hide those after it.
    for (int i = 0; i < kExcludedFolderSlots; ++i) {
        const std::string_view path = fixedText(options.excludedFolders[i]);
        if (path.empty()) break;
        if (options.excludedFolderInForce[i] != 0) add(path, options.excludedFolderSubfolders[i] != 0);
    }
}

void TFolderExclusions::preparePseudoMounts() {
    mountKinds_.clear();
    longestMount_ = 0;
    mounts_ = platform::readMounts();
    for (const platform::TMount& m : mounts_) {
        std::string dir = m.mountPoint;
        if (dir.empty() || dir.back() != '/') dir += '/';
        // Later lines of the mount table cover earlier ones at the same point.
        longestMount_ = std::max(longestMount_, dir.size());
        mountKinds_[dir] = TMountKind{m.isPseudo, platform::shortReadMeansEnd(m.fsType)};
    }
}

TFolderExclusions::TMountKind TFolderExclusions::kindOfStartFolder(const std::string& folder) const {
    std::string real = platform::resolvedPath(folder);
    if (real.empty()) real = folder;
    const std::string drive = platform::drivePart(real, mounts_);
    // Stays neither pseudo nor short-read-is-end when no mount point equals drive. The loop runs
    // on after a hit, so the last line for a mount point decides.
    TMountKind kind;
    for (const platform::TMount& m : mounts_)
        if (m.mountPoint == drive) kind = TMountKind{m.isPseudo, platform::shortReadMeansEnd(m.fsType)};
    return kind;
}

bool TFolderExclusions::test(std::string_view folder, bool onlySubfolderEntries) const {
    if (entries_.empty()) return false;
    for (const TEntry& e : entries_) {
        if (onlySubfolderEntries && !e.subfolders) continue;
        // With entry /data covering subfolders, dir is /data/: /data/x/ matches (5 < 8 and the
        // prefix fits), while /database/ does not, because of the slash.
        if (e.path == folder) return true;
        // isSubFolder: the parent is shorter as given, and below it.
        if (e.subfolders && e.path.size() < folder.size() && e.dir != folder && folder.starts_with(e.dir))
            return true;
    }
    return false;
}

bool TFolderExclusions::isExcluded(std::string_view folder) const {
    return test(folder, false);
}

bool TFolderExclusions::isCoveredWithSubfolders(std::string_view folder) const {
    return test(folder, true);
}

} // namespace ferrant
