/*
 * Writes a file's new content to a hidden temporary file and puts it in place with a single
 * rename. The order is open, writing to stream(), then commit or discard. A non-empty temp_ means
 * that a temporary file is still to be removed, and discard, which open, a failed commit and the
 * destructor all use, acts on it.
 */
#include "core/platform/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ferrant::platform {
namespace {

std::string reason(int error) {
    // A stream call can fail and leave errno at 0; EIO then gives a message that does not read
    // like success.
    return std::strerror(error != 0 ? error : EIO);
}

// The file a symbolic link at path names (followed to its end), or path itself.
std::string followLinks(const std::string& path) {
    // A rename over a link would replace the link and not the file behind it. If the link cannot
    // be resolved, path is used as it is.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char real[PATH_MAX];
    return ::realpath(path.c_str(), real) != nullptr ? std::string(real) : path;
}

unsigned newFileMode() {
    // umask can be read only by setting it, so the old value is put back at once. A mask of 022
    // gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

TReplacingFile::~TReplacingFile() {
    discard();
}

bool TReplacingFile::open(const std::string& target, std::string& error) {
    discard();
    target_ = followLinks(target);
    unsigned mode = newFileMode();
    struct stat st {};
    if (::stat(target_.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            error = std::strerror(EISDIR);
            return false;
        }
        if (::access(target_.c_str(), W_OK) != 0) {
            error = reason(errno);
            return false;
        }
        mode = st.st_mode & 07777;
    }
    const std::size_t slash = target_.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    // "/etc/app.conf" gives "/etc/.app.conf.XXXXXX". The folder must be the target's own, because
    // rename does not work across file systems.
    std::string pattern = folder + "." + base + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        error = reason(errno);
        return false;
    }
    temp_ = name.data();
    (void)::fchmod(fd, mode);
    stream_ = ::fdopen(fd, "wb");
    if (stream_ == nullptr) {
        error = reason(errno);
        ::close(fd);
        discard();
        return false;
    }
    return true;
}

bool TReplacingFile::commit(std::string& error) {
    if (stream_ == nullptr) {
        error = std::strerror(EBADF);
        return false;
    }
    errno = 0;
    const bool written = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
    // Kept before fclose can overwrite errno, so that the first failure is the one reported.
    int saved = errno;
    const bool closed = std::fclose(stream_) == 0;
    if (saved == 0) saved = errno;
    stream_ = nullptr;
    if (!written || !closed || std::rename(temp_.c_str(), target_.c_str()) != 0) {
        error = reason(saved != 0 ? saved : errno);
        discard();
        return false;
    }
    // The temporary name no longer exists; clearing it keeps a later discard from unlinking
    // anything.
    temp_.clear();
    return true;
}

void TReplacingFile::discard() {
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = nullptr;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}

} // namespace ferrant::platform
