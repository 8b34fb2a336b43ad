/*
 * Basic helpers for files, folders and the text of paths. The path functions only edit strings and
 * never touch the file system; the others go to the kernel and report failure by their result.
 * Whether a symbolic link is followed differs: isDirectory and readSmallFile look at its target,
 * while fileExists and deleteFile look at the link itself.
 */
#include "core/platform/files.h"

#include "core/platform/safe_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace ferrant::platform {

std::string makeUniqueTempFile(const std::string& folder, const std::string& prefix) {
    static const std::string suffix = ".TMP";
    std::string name = withTrailingSlash(folder) + prefix + "XXXXXX" + suffix;
    // mkostemps fills in the six X's in place, so it needs a writable, NUL-terminated buffer; the
    // suffix length tells it where they end.
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    // mkostemps creates the file with mode 0600 and O_EXCL, so the name is ours alone.
    const int fd = ::mkostemps(buf.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0) return {};
    ::close(fd);
    return std::string(buf.data());
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool canReadFolder(const std::string& path, std::string& reason) {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) {
        reason = std::strerror(errno);
        return false;
    }
    ::closedir(dir);
    return true;
}

bool fileExists(const std::string& path) {
    struct stat st {};
    // lstat lets a link whose target is gone count as existing, since its name is taken all the
    // same.
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

bool createFolders(const std::string& path, unsigned mode) {
    if (path.empty()) return false;
    if (isDirectory(path)) return true;
    std::string::size_type end = path.size();
    while (end > 1 && path[end - 1] == '/')
        --end;
    const std::string target = path.substr(0, end);
    // Make each missing ancestor in turn, from the top down.
    std::string::size_type pos = 1;
    // For "/a/b/c" the rounds make "/a", "/a/b" and "/a/b/c". The search starts at 1 because the
    // leading slash would give an empty first part.
    for (;;) {
        const auto slash = target.find('/', pos);
        const std::string part = slash == std::string::npos ? target : target.substr(0, slash);
        // EEXIST also comes when a file has the name; then the next mkdir below it fails, or the
        // final isDirectory does.
        if (::mkdir(part.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
        pos = slash + 1;
    }
    return isDirectory(target);
}

bool deleteFile(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return ::unlink(path.c_str()) == 0;
}

TSmallFileResult readSmallFile(const std::string& path, std::size_t maxBytes, std::string& text,
                               std::string& why) {
    text.clear();
    why.clear();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        why = std::strerror(errno);
        return errno == ENOENT ? TSmallFileResult::Missing : TSmallFileResult::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        why = "not a regular file";
        return TSmallFileResult::NotRegular;
    }
    const TUniqueFd fd = openRegularFileForReading(path);
    if (!fd.valid()) {
        // Swapped for something else since the stat, or unreadable.
        why = errno != 0 ? std::strerror(errno) : "not a regular file";
        return TSmallFileResult::Failed;
    }
    // Read one byte past the limit, so that a file that grew since the stat is still caught.
    std::string buf(maxBytes + 1, '\0');
    std::size_t got = 0;
    while (got < buf.size()) {
        const ssize_t n = ::read(fd.fd(), buf.data() + got, buf.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::strerror(errno);
            return TSmallFileResult::Failed;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    // With maxBytes 10 the buffer holds 11: a file of 10 bytes ends with got at 10 and passes, one
    // of 11 or more fills the buffer and is refused.
    if (got > maxBytes) {
        why = "larger than " + std::to_string(maxBytes) + " bytes";
        return TSmallFileResult::TooLarge;
    }
    buf.resize(got);
    // The bytes stay in buf until the read is complete, so the failing returns above leave text
    // empty.
    text = std::move(buf);
    return TSmallFileResult::Read;
}

std::string withTrailingSlash(const std::string& path) {
    if (path.empty() || path.back() == '/') return path;
    return path + '/';
}

TFolderHandle::~TFolderHandle() {
    if (fd_ >= 0) ::close(fd_);
}

bool TFolderHandle::open(const std::string& folder) {
    // The earlier folder is let go first, so names that shortName made for it no longer hold.
    if (fd_ >= 0) ::close(fd_);
    do {
        // O_PATH needs no read permission on the folder itself, and the descriptor serves only as
        // a step in a path.
        fd_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR);
    return fd_ >= 0;
}

std::string TFolderHandle::shortName(const std::string& name) const {
    return "/proc/self/fd/" + std::to_string(fd_) + "/" + name;
}

std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string folderOfPath(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string fileNameOfPath(const std::string& path) {
    // A path that ends in "/" has an empty last component: "/a/" gives "". mayRemoveEntry
    // therefore strips the slash before it asks for the name.
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace ferrant::platform
