#pragma once
// FoundEntry: the candidate the folder scanner hands to its filter and found callbacks. It lives
// in memory only, but it is a packed byte image so that the found-file record can take its name
// (offsets 0-200, the record's name field) and its member block (offsets 222-495, the record's
// offsets 492-765) with one copy each.

#include "core/lists/found_record.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ferrant {

#pragma pack(push, 1)
struct FoundEntry {
    // Short string: length byte and at most 200 bytes, the entry's name without folder (cut at a
    // UTF-8 character boundary). For an archive member reported with inArchive = 1, the name of
    // the archive file.
    std::uint8_t name[201];
    std::int64_t size;        // 0 for a folder
    double date;              // last modification, day count in local time
    std::uint32_t attributes; // kAttrReadOnly, kAttrHidden, kAttrDirectory, kAttrArchive
    std::uint8_t inArchive;   // 1: offsets 0-220 describe the archive, member the member
    TMemberBlock member;      // significant only when inArchive is 1

    std::string_view nameText() const { return {reinterpret_cast<const char*>(name + 1), name[0]}; }
    bool isFolder() const { return (attributes & kAttrDirectory) != 0; }
};
#pragma pack(pop)

static_assert(sizeof(FoundEntry) == 496);
static_assert(offsetof(FoundEntry, name) == 0);
static_assert(offsetof(FoundEntry, size) == 201);
static_assert(offsetof(FoundEntry, date) == 209);
static_assert(offsetof(FoundEntry, attributes) == 217);
static_assert(offsetof(FoundEntry, inArchive) == 221);
static_assert(offsetof(FoundEntry, member) == 222);

// The list row of a found entry of folder: the record every job adds for a match. wholeName is
// the entry's name as on disk (TmySearch::wholeName), of which the name field may hold only the
// first 200 bytes; empty: the name field's text.
inline void makeFoundRecord(TFoundRecord& rec, std::string_view folder, const FoundEntry& entry,
                            std::string_view wholeName = {}) {
    TFoundItem item;
    item.name = wholeName.empty() ? entry.nameText() : wholeName;
    item.folder = folder;
    item.size = entry.size;
    item.date = entry.date;
    item.attributes = entry.attributes;
    item.inArchive = entry.inArchive != 0;
    item.member = &entry.member;
    makeFoundRecord(rec, item);
}

} // namespace ferrant
