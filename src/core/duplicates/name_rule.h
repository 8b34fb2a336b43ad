#pragma once
// The name rule of the duplicate search: which name an entry has, how the extension is left out,
// and when two names are equal. Also the "same file" test of two entries, which keeps a file
// reached twice (overlapping folders, a bind mount, a hard link) from being its own duplicate.

#include "core/lists/found_record.h"

#include <string>
#include <string_view>

namespace ferrant {

// The name of an entry: the record's file name; for an archive member the last component of its
// member path.
std::string_view entryName(const TFoundRecord& rec);

// name without its extension: cut before the last "." when the text after it holds no path
// delimiter; a name without such a dot stays whole (".profile" becomes "").
std::string_view withoutExtension(std::string_view name);

// The name rule: the names of a and b (without extension when ignoreExt) are equal without
// regard to case.
bool namesEqual(const TFoundRecord& a, const TFoundRecord& b, bool ignoreExt);

// The size an entry is compared by: the member size of an archive member, else the record size.
std::int64_t entrySize(const TFoundRecord& rec);

// The full path of an entry: folder and name (for an archive member, the archive file's path).
std::string entryPath(const TFoundRecord& rec);

// What a row stands for on disk, to tell two rows of one file: the file's device and inode, and
// for an archive member also its member path. Empty (known false) when the file cannot be
// reached; such rows are never called the same. links (the file's number of names) is no part
// of the identity: it tells whether deleting the row would free the file's space.
struct TEntryId {
    bool known = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::string member;
    std::uint64_t links = 1;
    friend bool operator==(const TEntryId& a, const TEntryId& b) {
        return a.known == b.known && a.device == b.device && a.inode == b.inode && a.member == b.member;
    }
    // Deleting the row frees its bytes: the file has no other name. An archive member counts as
    // freeing, as any other row of a group.
    bool frees() const { return !member.empty() || links <= 1; }
};
struct TEntryIdHash {
    std::size_t operator()(const TEntryId& id) const;
};
TEntryId entryId(const TFoundRecord& rec);
// The identity of a plain file row from what its open file said.
TEntryId plainEntryId(std::uint64_t device, std::uint64_t inode, std::uint64_t links);

} // namespace ferrant
