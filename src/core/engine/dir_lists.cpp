/*
 * Groups and entries are built in unique_ptrs, then released into the lists, which hold them until
 * clear frees them.
 */
#include "core/engine/dir_lists.h"

#include <memory>

namespace ferrant {

void TDirLists::clear() {
    // Entries go first, while their groups can still be reached.
    for (int i = 0; i < groups_.Count(); ++i)
        groups_.Objects(i)->FreeAll();
    groups_.FreeAll();
}

TDirGroup& TDirLists::addGroup(std::string_view key) {
    auto group = std::make_unique<TDirGroup>();
    TDirGroup& ref = *group;
    groups_.Add(key, group.release());
    return ref;
}

void TDirLists::addEntry(TDirGroup& group, std::string_view path, bool subfolders) {
    auto entry = std::make_unique<TDirlistEntry>(TDirlistEntry{std::string(path), subfolders});
    group.Add(path, entry.release());
}

} // namespace ferrant
