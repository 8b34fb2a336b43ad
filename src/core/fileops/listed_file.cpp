/*
 * Finds the entry on disk that a list row stands for and decides whether it is still the one the
 * search noted. reach splits the row into a folder and an entry name, opens the folder and leaves
 * the open chain, the name and the noted identity behind. recheck compares the entry with these
 * again without reopening the folder, so its answer depends on the last reach.
 */
#include "core/fileops/listed_file.h"

#include "core/lists/vlm.h"
#include "core/platform/files.h"

namespace ferrant {

TListedFiles::TListedFiles(TVLM& list) : list_(list) {}

bool TListedFiles::matches(const platform::TFileStatus& st, const TListedId& id) {
    if (st.device != id.device || st.inode != id.inode) return false;
    if (st.type == platform::TEntryType::Folder) return true;
    // A file rewritten in place keeps its inode, so size and time must agree as well.
    return st.type == platform::TEntryType::File && st.size == id.size &&
           st.mtimeSeconds == id.mtimeSeconds && st.mtimeNanoseconds == id.mtimeNanoseconds;
}

TListedFiles::TState TListedFiles::reach(const TFoundRecord& rec) {
    std::string folder(shortString(rec.folder));
    folderRow_ = rec.kind == kKindFolder;
    if (folderRow_) {
        // A folder row names the folder itself: it is the last entry of its parent.
        const std::string path = platform::withoutTrailingSlash(folder);
        name_ = platform::fileNameOfPath(path);
        folder = platform::folderOfPath(path);
    } else {
        name_ = std::string(shortString(rec.name));
    }
    const TListedId* id = list_.identities().find(rec);
    // After this return name_ is the new row's while chain_ and listed_ still belong to an earlier
    // one, so they may be used together only after Same.
    if (id == nullptr || !platform::isPlainComponent(name_)) return TState::Changed;
    listed_ = *id;
    const TListIdentities::TStart* start = list_.identities().startOf(folder);
    // A folder row that is a start folder itself lies above it: its parent is reached from "/".
    const bool above = start != nullptr && folder.size() < start->folder.size();
    // For a row that is the start folder /data/photos/ itself, folder is now the parent /data/,
    // shorter than the start, so the chain begins at the root.
    switch (start != nullptr && !above ? chain_.open(start->folder, folder, start->device, start->inode)
                                       : chain_.open("/", folder)) {
    case platform::TFolderChain::TOpen::Ok: break;
    case platform::TFolderChain::TOpen::Missing: return TState::Vanished;
    case platform::TFolderChain::TOpen::Changed: return TState::Changed;
    case platform::TFolderChain::TOpen::Failed: return TState::Failed;
    }
    return recheck();
}

TListedFiles::TState TListedFiles::recheck() {
    if (!chain_.isOpen()) return TState::Failed;
    const platform::TFileStatus st = chain_.statEntry(name_);
    if (!st.exists()) return TState::Vanished;
    // An inode number can be reused after a deletion, so the type is held against the row's kind
    // first; matches takes a folder by device and inode alone.
    if (folderRow_ != (st.type == platform::TEntryType::Folder)) return TState::Changed;
    return matches(st, listed_) ? TState::Same : TState::Changed;
}

TListedId listedIdOf(const platform::TFileStatus& st) {
    TListedId id;
    id.device = st.device;
    id.inode = st.inode;
    id.size = st.size;
    id.mtimeSeconds = st.mtimeSeconds;
    id.mtimeNanoseconds = st.mtimeNanoseconds;
    return id;
}

// id is written only on success, while name and folder may already have changed when the answer is
// false.
bool reachPath(const std::string& path, platform::TFolderChain& folder, std::string& name, TListedId& id) {
    const std::string p = platform::withoutTrailingSlash(path);
    name = platform::fileNameOfPath(p);
    const std::string parent = platform::folderOfPath(p);
    if (parent.empty() || !platform::isPlainComponent(name)) return false;
    if (folder.open(parent, parent) != platform::TFolderChain::TOpen::Ok) return false;
    const platform::TFileStatus st = folder.statEntry(name);
    if (!st.exists()) return false;
    id = listedIdOf(st);
    return true;
}

} // namespace ferrant
