#pragma once
// The folders a scan leaves out: the extended page's excluded folders (exclDirList), the
// options' excluded-folder table, and the mount points of pseudo file systems. Prepared once per
// scan; after that its questions change nothing, so any thread may ask them. Folder paths compare
// byte for byte: /Data and /data are two folders.

#include "core/platform/mounts.h"
#include "core/settings/options.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ferrant {

class TFolderExclusions {
public:
    // Reads excluded (a job's copy of exclDirList) and the in-force entries of the options' table
    // (each up to its first empty path).
    void prepare(const TOptions& options, const TDirList& excluded);
    // Reads the mount table (once per scan) and keeps the pseudo file systems' mount points.
    void preparePseudoMounts();

    // folder carries a trailing "/". Excluded: some exclusion X equals it, or X covers subfolders
    // and folder lies below X (isSubFolder).
    bool isExcluded(std::string_view folder) const;
    // Only the exclusions that cover subfolders: whatever lies at or below such an X is excluded
    // together with everything below it, so the walk need not enter it.
    bool isCoveredWithSubfolders(std::string_view folder) const;
    // What the walk needs to know about a file system.
    struct TMountKind {
        bool pseudo = false;         // never entered
        bool shortReadIsEnd = false; // platform::shortReadMeansEnd of its type
    };
    // The kind of the file system mounted at folder (trailing "/"), or nullptr when folder is no
    // mount point (it is then on its parent's file system).
    const TMountKind* mountAt(const std::string& folder) const {
        if (folder.size() > longestMount_) return nullptr; // no need to hash a long path
        auto it = mountKinds_.find(folder);
        return it == mountKinds_.end() ? nullptr : &it->second;
    }
    // The kind of the file system that holds the start folder (trailing "/"), found by the
    // longest mount point of its resolved path.
    TMountKind kindOfStartFolder(const std::string& folder) const;

    bool empty() const { return entries_.empty(); }

private:
    struct TEntry {
        std::string path; // as given
        std::string dir;  // the same with a trailing "/"
        bool subfolders;
    };
    void add(std::string_view path, bool subfolders);
    bool test(std::string_view folder, bool onlySubfolderEntries) const;

    std::vector<TEntry> entries_;
    std::unordered_map<std::string, TMountKind> mountKinds_; // by mount point with a trailing "/"
    std::vector<platform::TMount> mounts_;
    std::size_t longestMount_ = 0;
};

} // namespace ferrant
