/*
 * Gives several processes shared access to one file under advisory whole-file locks, and renames a
 * file only onto a free name. A TLockedFile owns one descriptor: open sets it, and locking, size
 * and transfers work on it and report failure while it is -1. readAt and writeAt take no lock
 * themselves, so a caller holds one from the first read to the last write of a change.
 */
#include "core/platform/locked_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace ferrant::platform {

bool TLockedFile::open(const std::string& path, std::string& why) {
    // Drops the descriptor of an earlier open, which the next assignment would otherwise leak.
    close();
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd_ < 0) {
        why = std::strerror(errno);
        return false;
    }
    // Asked of the descriptor, not the path, so the answer concerns the very file that was opened.
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "not a regular file";
        close();
        return false;
    }
    return true;
}

void TLockedFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool TLockedFile::lock(bool exclusive) const {
    if (fd_ < 0) return false;
    int r;
    // A signal can interrupt the wait; only then is flock asked again.
    do {
        r = ::flock(fd_, exclusive ? LOCK_EX : LOCK_SH);
    } while (r != 0 && errno == EINTR);
    return r == 0;
}

void TLockedFile::unlock() const {
    if (fd_ >= 0) ::flock(fd_, LOCK_UN);
}

std::int64_t TLockedFile::size() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
    return st.st_size;
}

namespace {

// Moves length bytes at offset with pread or pwrite, retrying interruptions and short transfers.
template <typename TBuffer, typename TCall>
bool transferAll(TBuffer* buffer, std::size_t length, std::int64_t offset, TCall call) {
    auto* p = static_cast<std::conditional_t<std::is_const_v<TBuffer>, const char, char>*>(buffer);
    while (length > 0) {
        const ssize_t n = call(p, length, offset);
        if (n < 0 && errno == EINTR) continue;
        // For pread, 0 means end of file: a range reaching past the end gives false, though its
        // first part is already in the buffer.
        if (n <= 0) return false;
        p += n, offset += n, length -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

bool TLockedFile::readAt(void* buffer, std::size_t length, std::int64_t offset) const {
    return transferAll(buffer, length, offset,
                       [this](char* p, std::size_t n, std::int64_t at) { return ::pread(fd_, p, n, at); });
}

bool TLockedFile::writeAt(const void* buffer, std::size_t length, std::int64_t offset) const {
    return transferAll(buffer, length, offset, [this](const char* p, std::size_t n, std::int64_t at) {
        return ::pwrite(fd_, p, n, at);
    });
}

bool renameNoReplace(const std::string& from, const std::string& to, std::string& why) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // Only these two errors lead to the fallback; an existing target gives EEXIST and ends here.
    if (errno != EINVAL && errno != ENOSYS) {
        why = std::strerror(errno);
        return false;
    }
    // A file system without RENAME_NOREPLACE: link refuses an existing target as well.
    if (::link(from.c_str(), to.c_str()) != 0 || ::unlink(from.c_str()) != 0) {
        why = std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace ferrant::platform
