/*
 * Derives from a found record the name it is compared by, as a view cut from the record's own
 * text, and its on-disk identity, looked up by path and hashable for sets of rows.
 */
#include "core/duplicates/name_rule.h"

#include "core/platform/file_identity.h"
#include "core/platform/text.h"

#include <functional>

namespace ferrant {

std::string_view entryName(const TFoundRecord& rec) {
    if (!rec.inArchive) return shortString(rec.name);
    std::string_view path = shortString(rec.member.memberPath);
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view withoutExtension(std::string_view name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return name;
    // A dot in a folder part starts no extension: "v1.2/readme" stays whole, while "a.tar.gz"
    // becomes "a.tar".
    if (name.find_first_of("/\\", dot + 1) != std::string_view::npos) return name;
    return name.substr(0, dot);
}

bool namesEqual(const TFoundRecord& a, const TFoundRecord& b, bool ignoreExt) {
    std::string_view na = entryName(a), nb = entryName(b);
    if (ignoreExt) {
        na = withoutExtension(na);
        nb = withoutExtension(nb);
    }
    return platform::equalNoCase(na, nb);
}

std::int64_t entrySize(const TFoundRecord& rec) {
    return rec.inArchive ? rec.member.memberSize : rec.size;
}

std::string entryPath(const TFoundRecord& rec) {
    std::string path(shortString(rec.folder));
    // No delimiter is added here, so the folder must already end with one.
    path += shortString(rec.name);
    return path;
}

std::size_t TEntryIdHash::operator()(const TEntryId& id) const {
    std::size_t h = std::hash<std::uint64_t>{}(id.inode);
    // links stays out of the hash because equality ignores it, and equal ids must hash alike.
    h ^= std::hash<std::uint64_t>{}(id.device) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    if (!id.member.empty()) h ^= std::hash<std::string>{}(id.member) + (h << 6) + (h >> 2);
    return h;
}

TEntryId entryId(const TFoundRecord& rec) {
    TEntryId id;
    platform::TFileId file;
    std::uint64_t links = 1;
    // known is still false here, so the row matches no other.
    if (!platform::fileIdentity(entryPath(rec), file, links)) return id;
    id = plainEntryId(file.device, file.inode, links);
    // Members of one archive share its device and inode; only the member path separates them.
    if (rec.inArchive) id.member = shortString(rec.member.memberPath);
    return id;
}

TEntryId plainEntryId(std::uint64_t device, std::uint64_t inode, std::uint64_t links) {
    TEntryId id;
    id.known = true;
    id.device = device;
    id.inode = inode;
    id.links = links;
    return id;
}

} // namespace ferrant
