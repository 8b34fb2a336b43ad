#pragma once
// The directory lists of a job: groups of folders, one group per scanning worker. Each group is
// a TmyHashlist of TDirlistEntry objects keyed by their path; the groups are kept in a
// TmyHashlist keyed by what the grouping named them by (drive number, drive text or folder).
// TDirLists owns every group and every entry.

#include "core/search/hashlist.h"

#include <string>
#include <string_view>

namespace ferrant {

// One folder to scan, with or without its subfolders.
struct TDirlistEntry {
    std::string path;
    bool subfolders = false;
};

using TDirGroup = TmyHashlist<TDirlistEntry>;

class TDirLists {
public:
    TDirLists() = default;
    ~TDirLists() { clear(); }
    TDirLists(const TDirLists&) = delete;
    TDirLists& operator=(const TDirLists&) = delete;

    // Frees every group with its entries.
    void clear();
    int Count() const { return groups_.Count(); }
    // The group at a position 0 .. Count() - 1 (std::out_of_range otherwise).
    TDirGroup& group(int position) const { return *groups_.Objects(position); }
    // The group named key (without regard to case), or nullptr.
    TDirGroup* find(std::string_view key) const { return groups_.Find(key); }
    // Appends a new, empty group named key and returns it.
    TDirGroup& addGroup(std::string_view key);
    // Appends an entry to group.
    static void addEntry(TDirGroup& group, std::string_view path, bool subfolders);

private:
    TmyHashlist<TDirGroup> groups_;
};

} // namespace ferrant
