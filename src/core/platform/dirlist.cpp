/*
 * Lists folders with raw getdents64 calls and looks up or removes entries relative to the open
 * descriptor. fill() loads one batch of records into the buffer, and next() walks it, handing out
 * regular files and folders and asking for another batch when the buffer is used up. The current
 * name points into that buffer, so it holds only until the next batch replaces it. When one batch
 * held the whole folder, complete_ is set and rewind() replays the buffer.
 */
#include "core/platform/dirlist.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace ferrant::platform {
namespace {

// The record getdents64 writes (struct linux_dirent64).
struct TRawDirent {
    std::uint64_t ino;
    std::int64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
};
// The name starts right after the type byte, at 19, inside what sizeof would count as padding.
constexpr std::size_t kNameOffset = offsetof(TRawDirent, name);

// The longest record: header, NAME_MAX bytes of name and the NUL, rounded up to 8.
constexpr std::size_t kMaxRecord = (kNameOffset + NAME_MAX + 1 + 7) / 8 * 8;

constexpr unsigned kStatMask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_INO | STATX_UID;

bool isDotOrDotDot(const char* n) {
    return n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'));
}

} // namespace

// A smaller size is raised to 4096, well above the 280 bytes of the longest record: getdents64
// fails when not even one record fits.
TDirReader::TDirReader(std::size_t bufferBytes)
    // Not cleared: only what getdents64 wrote is ever read, and clearing 64 KiB for every walk and
    // helper costs more than listing a small folder.
    : buffer_(std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(bufferBytes, 4096))),
      capacity_(std::max<std::size_t>(bufferBytes, 4096)) {}

TDirReader::~TDirReader() {
    close();
}

// Also clears shortReadIsEnd_, so that setting has to be made after open, openAt or attach, which
// all start by closing.
void TDirReader::close() {
    if (fd_ >= 0 && !borrowed_) ::close(fd_);
    fd_ = -1;
    borrowed_ = false;
    used_ = pos_ = 0;
    complete_ = false;
    firstBatch_ = true;
    ended_ = false;
    shortReadIsEnd_ = false;
}

bool TDirReader::open(const std::string& path) {
    close();
    if (path.empty()) return false;
    // Without O_NOFOLLOW a link at the end of the path is followed, unlike in openAt.
    fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd_ >= 0;
}

// The descriptor stays the caller's to close; a negative one leaves the reader closed.
void TDirReader::attach(int fd) {
    close();
    fd_ = fd;
    borrowed_ = fd >= 0;
}

// parent must be another reader, since this one is closed before parent's descriptor is looked at.
bool TDirReader::openAt(const TDirReader& parent, std::string_view name) {
    close();
    char cname[NAME_MAX + 1];
    if (parent.fd_ < 0 || name.empty() || name.size() > NAME_MAX) return false;
    std::memcpy(cname, name.data(), name.size());
    cname[name.size()] = '\0';
    fd_ = ::openat(parent.fd_, cname, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return fd_ >= 0;
}

bool TDirReader::mountOf(TMountId& out) const {
    struct statx sx {};
    if (fd_ < 0 || ::statx(fd_, "", AT_EMPTY_PATH | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_MNT_ID, &sx) != 0)
        return false;
    out.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    // stx_mask tells whether the kernel filled in the mount id; 0 stands for unknown.
    out.mount = (sx.stx_mask & STATX_MNT_ID) != 0 ? sx.stx_mnt_id : 0;
    return true;
}

bool TDirReader::fill() {
    if (ended_ || fd_ < 0) return false;
    ssize_t n;
    do {
        n = ::getdents64(fd_, buffer_.get(), capacity_);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        // The buffer still holds the last batch; when that was the folder's first, it is the
        // whole folder and a second pass needs no system call.
        ended_ = true;
        // An error ends the listing as well, but leaves complete_ false, so that rewind() reads
        // the folder anew.
        complete_ = firstBatch_ && n == 0;
        return false;
    }
    // used_ is still the size of the batch before; above 0, the buffer no longer holds the start
    // of the folder.
    if (used_ > 0) firstBatch_ = false;
    used_ = static_cast<std::size_t>(n);
    pos_ = 0;
    // Room for the longest possible record was left: the file system had nothing more.
    if (shortReadIsEnd_ && used_ + kMaxRecord <= capacity_) {
        // With a capacity of 65536, a batch of up to 65256 bytes counts as the last and saves the
        // call that would return 0.
        ended_ = true;
        complete_ = firstBatch_;
    }
    return true;
}

bool TDirReader::next() {
    for (;;) {
        // The flags count only once the buffer is used up, as fill() may set them while its last
        // batch is still unread.
        if (pos_ >= used_ && (complete_ || ended_ || !fill())) return false;
        const char* rec = buffer_.get() + pos_;
        unsigned short reclen = 0;
        unsigned char type = 0;
        std::memcpy(&reclen, rec + offsetof(TRawDirent, reclen), sizeof reclen);
        std::memcpy(&type, rec + offsetof(TRawDirent, type), sizeof type);
        // Moved on before the filters below, so that each continue reaches the following record.
        pos_ += reclen;
        const char* n = rec + kNameOffset;
        if (isDotOrDotDot(n)) continue;
        switch (type) {
        case DT_REG: type_ = TDirEntryType::File; break;
        case DT_DIR: type_ = TDirEntryType::Folder; break;
        case DT_UNKNOWN:
            // Some file systems leave the type out; the entry then costs a statx, and is skipped
            // if that fails.
            if (!typeUnknownEntry(n)) continue;
            break;
        default: // links, FIFOs, sockets, devices
            continue;
        }
        name_ = n;
        nameLength_ = std::strlen(n);
        return true;
    }
}

bool TDirReader::typeUnknownEntry(const char* name) {
    struct statx sx {};
    if (::statx(fd_, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE, &sx) != 0) return false;
    if (S_ISREG(sx.stx_mode))
        type_ = TDirEntryType::File;
    else if (S_ISDIR(sx.stx_mode))
        type_ = TDirEntryType::Folder;
    else
        return false;
    return true;
}

bool TDirReader::rewind() {
    if (fd_ < 0) return false;
    // The replay hands out the records read before, even if the folder has changed since.
    if (complete_) {
        pos_ = 0;
        return true;
    }
    if (::lseek(fd_, 0, SEEK_SET) != 0) return false;
    // used_ must be 0 here, or fill() would take the new first batch for a later one.
    used_ = pos_ = 0;
    firstBatch_ = true;
    ended_ = false;
    return true;
}

// Describes the entry next() returned last.
bool TDirReader::stat(TDirEntryStat& out) const {
    if (fd_ < 0 || name_ == nullptr) return false;
    return statEntry(fd_, name_, out);
}

bool TDirReader::statSelf(TDirEntryStat& out) const {
    return fd_ >= 0 && statEntry(fd_, "", out);
}

bool statEntry(int dirFd, const char* name, TDirEntryStat& out) {
    struct statx sx {};
    // An empty name means dirFd itself, which statSelf relies on.
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (name[0] == '\0' ? AT_EMPTY_PATH : 0);
    if (::statx(dirFd, name, flags, kStatMask, &sx) != 0) return false;
    const bool folder = S_ISDIR(sx.stx_mode);
    // The entry may have been replaced by a link or a special file since it was listed.
    if (!folder && !S_ISREG(sx.stx_mode)) return false;
    out.mode = sx.stx_mode;
    out.size = folder ? 0 : static_cast<std::int64_t>(sx.stx_size);
    out.mtimeSeconds = sx.stx_mtime.tv_sec;
    out.mtimeNanoseconds = sx.stx_mtime.tv_nsec;
    out.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    out.inode = sx.stx_ino;
    out.uid = sx.stx_uid;
    return true;
}

// Takes a single name, so nothing outside this folder can be reached. A folder must be empty, and
// a wrong folder flag makes the call fail.
bool TDirReader::removeEntry(std::string_view name, bool folder) const {
    if (fd_ < 0 || name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos)
        return false;
    const std::string n(name);
    return ::unlinkat(fd_, n.c_str(), folder ? AT_REMOVEDIR : 0) == 0;
}

std::uint32_t effectiveUserId() {
    return ::geteuid();
}

// An unlisted type gives false, which costs one more getdents64 at most; a wrong true would lose
// entries.
bool shortReadMeansEnd(const std::string& fsType) {
    return fsType == "ext4" || fsType == "ext3" || fsType == "ext2" || fsType == "tmpfs" ||
           fsType == "btrfs" || fsType == "xfs";
}

std::string resolvedPath(const std::string& path) {
    // realpath allocates the result with malloc, hence the free deleter; a path that cannot be
    // resolved gives an empty string.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

} // namespace ferrant::platform
