/*
 * Derives from a found record the name, size and path it is compared by, and the on-disk identity
 * that shows two rows to be one file. Identity is looked up on disk at each call, so entryId and
 * sameEntry cost far more than the name tests.
 */
#include "core/duplicates/name_rule.h"

#include "core/platform/file_identity.h"
#include "core/platform/text.h"

namespace ferrant {

std::string_view entryName(const TFoundRecord& rec) {
    if (!rec.inArchive) return shortString(rec.name);
    std::string_view path = shortString(rec.member.memberPath);
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view withoutExtension(std::string_view name) {
    // Only the last dot counts: "a.tar.gz" becomes "a.tar", while "dir.d/file" stays whole because
    // a delimiter follows its dot.
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return name;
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
    path += shortString(rec.name);
    return path;
}

TEntryId entryId(const TFoundRecord& rec) {
    TEntryId id;
    platform::TFileId file;
    if (!platform::fileIdentity(entryPath(rec), file)) return id;
    id.known = true;
    id.device = file.device;
    id.inode = file.inode;
    if (rec.inArchive) id.member = shortString(rec.member.memberPath);
    return id;
}

bool sameEntry(const TFoundRecord& a, const TFoundRecord& b) {
    // An archive file and a member inside it share device and inode, so the two kinds are
    // separated before any disk lookup.
    if ((a.inArchive != 0) != (b.inArchive != 0)) return false;
    TEntryId ia = entryId(a);
    return ia.known && ia == entryId(b);
}

} // namespace ferrant
