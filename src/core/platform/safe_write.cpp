/*
 * Wraps descriptors in a single owner and builds file work on them. Calls that take a folder
 * descriptor check it and the name, then touch just that one entry, so a nested path is walked by
 * passing each opened folder to the next call. Calls that open something return an invalid
 * TUniqueFd on failure; the reading, seeking and writing helpers borrow a plain descriptor and
 * leave it open.
 */
#include "core/platform/safe_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ferrant::platform {

TUniqueFd& TUniqueFd::operator=(TUniqueFd&& other) noexcept {
    // Without this test a self-move would close the descriptor it means to keep.
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

int TUniqueFd::release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

void TUniqueFd::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool isPlainEntryName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

TUniqueFd openTargetFolder(const std::string& path, bool create) {
    if (path.empty()) return {};
    if (create) {
        // mkdir -p: each prefix that ends before a "/" and the whole path.
        for (std::size_t pos = path.find('/', 1);; pos = path.find('/', pos + 1)) {
            // For /a/b/ the prefixes are /a and /a/b; the search starts at 1 to skip the root
            // slash.
            std::string prefix = path.substr(0, pos);
            // EEXIST also covers a plain file at the end of the path, which O_DIRECTORY then
            // refuses.
            if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return {};
            if (pos == std::string::npos || pos + 1 >= path.size()) break;
        }
    }
    return TUniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

TUniqueFd openOrMakeSubfolder(int dir, const std::string& name, unsigned mode) {
    if (dir < 0 || !isPlainEntryName(name)) return {};
    if (::mkdirat(dir, name.c_str(), mode & 07777) != 0 && errno != EEXIST) return {};
    // O_NOFOLLOW refuses a symbolic link in place of the folder, whoever put it there.
    return TUniqueFd(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

TUniqueFd replaceFile(int dir, const std::string& name, unsigned mode) {
    if (dir < 0 || !isPlainEntryName(name)) return {};
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(st.st_mode)) return {};
        // ENOENT means the entry went away in between, which is as good as removing it.
        if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) return {};
    }
    // O_EXCL: a name that reappeared after the unlink is not opened but refused.
    int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      static_cast<mode_t>(mode & 0777));
    return TUniqueFd(fd);
}

TUniqueFd openRegularFileForReading(const std::string& path) {
    // O_NONBLOCK: opening a FIFO without a writer would otherwise wait forever.
    TUniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) return {};
    struct stat st {};
    // The check is on the open descriptor, so a swap at the path cannot change its answer.
    if (::fstat(fd.fd(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    int flags = ::fcntl(fd.fd(), F_GETFL);
    // Later reads block as usual; the other flags stay.
    if (flags < 0 || ::fcntl(fd.fd(), F_SETFL, flags & ~O_NONBLOCK) != 0) return {};
    return fd;
}

std::ptrdiff_t readSome(int fd, void* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

std::int64_t seekTo(int fd, std::int64_t offset, int whence) {
    return ::lseek(fd, static_cast<off_t>(offset), whence);
}

std::int64_t fileSizeOf(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

bool writeAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // write may take only part: 4 of 10 bytes leaves 6, starting at p + 4.
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool removeFileAt(int dir, const std::string& name) {
    if (dir < 0 || !isPlainEntryName(name)) return false;
    // Without AT_REMOVEDIR a folder is refused, and a symbolic link goes itself, not its target.
    return ::unlinkat(dir, name.c_str(), 0) == 0;
}

} // namespace ferrant::platform
