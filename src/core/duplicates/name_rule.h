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
// reached; such rows are never called the same.
struct TEntryId {
    bool known = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::string member;
    friend bool operator==(const TEntryId&, const TEntryId&) = default;
};
TEntryId entryId(const TFoundRecord& rec);

// True when both rows are the same file (or the same member of the same archive file).
bool sameEntry(const TFoundRecord& a, const TFoundRecord& b);

} // namespace ferrant
