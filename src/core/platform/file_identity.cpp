/*
 * Tells which file a path or an open file stands for by its device and inode numbers, taken from
 * stat for a path and from TRawFile::identity for an open file.
 */
#include "core/platform/file_identity.h"

#include <sys/stat.h>

namespace ferrant::platform {

bool fileIdentity(const std::string& path, TFileId& id) {
    std::uint64_t links = 0;
    return fileIdentity(path, id, links);
}

bool fileIdentity(const std::string& path, TFileId& id, std::uint64_t& links) {
    struct stat st {};
    // On failure id and links keep what the caller had in them.
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    links = st.st_nlink;
    return true;
}

bool fileIdentity(const TRawFile& file, TFileId& id, std::int64_t& length) {
    return file.identity(id.device, id.inode, length);
}

bool fileIdentity(const TRawFile& file, TFileId& id, std::int64_t& length, std::uint64_t& links) {
    return file.identity(id.device, id.inode, length, links);
}

} // namespace ferrant::platform
