/*
 * Opens folders as owned descriptors and finds a folder seen before again, accepting it only while
 * its device and inode still match. A reopen with components goes through descend, which opens
 * each one relative to the folder above it, and then through keepIfSame. A failed attempt leaves
 * the object empty, whatever it held before. When descriptors run out during a reopen, makeRoom is
 * asked and the same step is tried again until makeRoom declines or the outcome changes.
 */
#include "core/platform/open_folder.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace ferrant::platform {
namespace {

using TOpen = TOpenFolder::TOpen;

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// The outcome of an open that answered result, errno telling why when it failed.
TOpen outcome(int result) {
    if (result >= 0) return TOpen::Opened;
    // errno must still be the one the open left, so no other call may come between the two.
    return errno == EMFILE || errno == ENFILE ? TOpen::NoDescriptors : TOpen::Failed;
}

} // namespace

TOpenFolder& TOpenFolder::operator=(TOpenFolder&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.release();
    }
    return *this;
}

TOpen TOpenFolder::open(const std::string& path) {
    close();
    do {
        fd_ = ::open(path.c_str(), kFolderFlags);
    } while (fd_ < 0 && errno == EINTR);
    return outcome(fd_);
}

TOpen TOpenFolder::openIn(const TOpenFolder& parent, const char* name) {
    close();
    do {
        fd_ = ::openat(parent.fd_, name, kFolderFlags | O_NOFOLLOW);
    } while (fd_ < 0 && errno == EINTR);
    return outcome(fd_);
}

TOpen TOpenFolder::descend(const TOpenFolder& base, std::string_view relative, const TMakeRoom& makeRoom) {
    // base must be another object than this one: its descriptor is still needed after this close.
    close();
    const TOpenFolder* at = &base;
    std::string name;
    // For "a/b" the first pass takes "a" and sets from to 2, the second takes "b" and sets from to
    // 4, past the size of 3, which ends the loop.
    for (std::size_t from = 0; from <= relative.size();) {
        const std::size_t slash = relative.find('/', from);
        const std::size_t end = slash == std::string_view::npos ? relative.size() : slash;
        name.assign(relative.substr(from, end - from));
        TOpenFolder next;
        TOpen result = next.openIn(*at, name.c_str());
        while (result == TOpen::NoDescriptors && makeRoom && makeRoom())
            result = next.openIn(*at, name.c_str());
        if (result != TOpen::Opened) {
            close();
            return result;
        }
        *this = std::move(next); // at may point here: next was opened from it already
        // The assignment above closed the previous component's folder, so a deep path does not
        // pile up descriptors.
        at = this;
        from = end + 1;
    }
    return TOpen::Opened;
}

TOpen TOpenFolder::keepIfSame(const TFileId& expected) {
    TFileId id;
    // The identity comes from the descriptor already held, so a rename after the open cannot
    // change which folder is compared.
    if (identity(id) && id == expected) return TOpen::Opened;
    close();
    return TOpen::Failed;
}

TOpen TOpenFolder::reopen(const TOpenFolder& base, std::string_view relative, const TFileId& expected,
                          const TMakeRoom& makeRoom) {
    if (relative.empty()) {
        close();
        return TOpen::Failed;
    }
    const TOpen result = descend(base, relative, makeRoom);
    return result == TOpen::Opened ? keepIfSame(expected) : result;
}

TOpen TOpenFolder::reopen(const std::string& startPath, std::string_view relative, const TFileId& expected,
                          const TMakeRoom& makeRoom) {
    TOpenFolder start;
    TOpen result = start.open(startPath);
    while (result == TOpen::NoDescriptors && makeRoom && makeRoom())
        result = start.open(startPath);
    if (result != TOpen::Opened) {
        close();
        return result;
    }
    if (relative.empty()) {
        *this = std::move(start);
        return keepIfSame(expected);
    }
    // start closes on return; the descriptor opened below it stays valid without it.
    return reopen(start, relative, expected, makeRoom);
}

bool TOpenFolder::identity(TFileId& id) const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    return true;
}

int TOpenFolder::release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void TOpenFolder::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

long openFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
    return static_cast<long>(limit.rlim_cur);
}

} // namespace ferrant::platform
