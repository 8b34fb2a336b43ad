/*
 * Moves blocks of bytes between files and memory through owned descriptors, and maps whole files
 * for reading. In TRawFile, open, openIn and openAtFolder close what was held, turn the mode into
 * flags, open again after EINTR, and in two modes keep the result only if it is a regular file.
 * From then on each read or write names its own offset, so calls do not depend on a shared file
 * position. TMappedFile holds a pointer and a length that belong together, since the length is
 * needed again to unmap.
 */
#include "core/platform/rawfile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace ferrant::platform {

namespace {
// Writes go to the kernel in pieces of at most this size: measured on ext4 (Linux 6.18), single
// writes of a megabyte or more now and then stall for a second or more (the page cache then
// looks for large folios), while 256 KiB pieces run at full speed every time.
constexpr std::size_t kWritePiece = 256u << 10;

// Repeats one positioned transfer until `length` bytes are done or the end of the file is met,
// again after EINTR. `step(done)` moves the next piece, from `done` bytes in, and gives what
// pread or pwrite gives. The result: the bytes done; -1 where the first piece already failed.
template <typename TStep> std::int64_t transferAll(std::size_t length, TStep step) {
    // done counts across the calls, so a failure after some progress reports the progress and not
    // the error: 100 bytes moved and then EIO gives 100. The caller recognizes it by a count below
    // length.
    std::size_t done = 0;
    while (done < length) {
        ssize_t n = step(done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return done > 0 ? static_cast<std::int64_t>(done) : -1;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}
} // namespace

TRawFile::TRawFile(TRawFile&& other) noexcept : fd_(other.fd_) {
    // The source must give up its number, or both destructors would close it, the second time
    // perhaps hitting a file opened since.
    other.fd_ = -1;
}

TRawFile& TRawFile::operator=(TRawFile&& other) noexcept {
    // Without this check a self-assignment would close the descriptor it is meant to keep.
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

namespace {
int openFlags(TRawFile::Mode mode) {
    int flags = O_CLOEXEC;
    switch (mode) {
    case TRawFile::Mode::ReadOnly: flags |= O_RDONLY; break;
    case TRawFile::Mode::ReadWrite: flags |= O_RDWR; break;
    case TRawFile::Mode::Create: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    // O_CREAT is absent, so a missing file fails here instead of being made.
    case TRawFile::Mode::OverwriteExisting: flags |= O_WRONLY | O_NOFOLLOW | O_NONBLOCK; break;
    case TRawFile::Mode::ReadRegular: flags |= O_RDONLY | O_NONBLOCK; break;
    }
    return flags;
}

int openRetried(int dir, const char* path, int flags) {
    int fd;
    do {
        // The 0600 counts only when flags hold O_CREAT; the umask can still take bits away.
        fd = ::openat(dir, path, flags, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The modes that take regular files only. Their O_NONBLOCK keeps a FIFO put in a file's place
// from blocking the open; anything but a regular file is closed again at once.
int keepRegularOnly(int fd, TRawFile::Mode mode) {
    if (fd < 0 || (mode != TRawFile::Mode::OverwriteExisting && mode != TRawFile::Mode::ReadRegular))
        return fd;
    // fstat asks about the file that was opened, so the answer holds even if the path has been
    // given to another file meanwhile. Once the file is known to be regular, O_NONBLOCK has done
    // its work and is taken off again.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}
} // namespace

bool TRawFile::open(const std::string& path, Mode mode) {
    close();
    fd_ = keepRegularOnly(openRetried(AT_FDCWD, path.c_str(), openFlags(mode)), mode);
    return fd_ >= 0;
}

bool TRawFile::openFolder(const std::string& path) {
    close();
    // An O_PATH descriptor only marks a place in the folder tree: openat can start from it, but
    // reads and writes through it fail.
    fd_ = openRetried(AT_FDCWD, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd_ >= 0;
}

bool TRawFile::openIn(const TRawFile& folder, const char* name, Mode mode) {
    close();
    // With a slash in name openat would walk into further folders, or ignore folder altogether if
    // the slash came first. A refused name still leaves this object closed, because close() has
    // already run.
    if (name == nullptr || *name == 0 || std::strchr(name, '/') != nullptr) return false;
    fd_ = keepRegularOnly(openRetried(folder.fd_, name, openFlags(mode)), mode);
    return fd_ >= 0;
}

bool TRawFile::openAtFolder(int folderFd, const char* name, Mode mode) {
    close();
    if (folderFd < 0 || name == nullptr || *name == 0 || std::strchr(name, '/') != nullptr) return false;
    fd_ = keepRegularOnly(openRetried(folderFd, name, openFlags(mode) | O_NOFOLLOW), mode);
    return fd_ >= 0;
}

void TRawFile::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

std::int64_t TRawFile::readOnce(void* buffer, std::size_t length, std::int64_t offset) const {
    ssize_t n;
    do {
        n = ::pread(fd_, buffer, length, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    return n;
}

std::int64_t TRawFile::readAt(void* buffer, std::size_t length, std::int64_t offset) const {
    if (fd_ < 0 || offset < 0) return -1;
    auto* p = static_cast<char*>(buffer);
    return transferAll(length, [&](std::size_t done) {
        return ::pread(fd_, p + done, length - done, static_cast<off_t>(offset + done));
    });
}

std::int64_t TRawFile::writeAt(const void* buffer, std::size_t length, std::int64_t offset) const {
    if (fd_ < 0 || offset < 0) return -1;
    const auto* p = static_cast<const char*>(buffer);
    return transferAll(length, [&](std::size_t done) {
        // A write of 600 KiB goes out as 256, 256 and 88 KiB. A short pwrite needs no extra care,
        // since the next piece starts at done, wherever that is.
        const std::size_t piece = std::min(length - done, kWritePiece);
        return ::pwrite(fd_, p + done, piece, static_cast<off_t>(offset + done));
    });
}

std::int64_t TRawFile::size() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

bool TRawFile::reserve(std::int64_t length) const {
    if (fd_ < 0 || length <= 0) return false;
    int rc;
    do {
        // With KEEP_SIZE the new blocks may lie beyond the end of the file, and size() does not
        // count them until writes get there.
        rc = ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length));
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

bool TRawFile::truncate(std::int64_t length) const {
    if (fd_ < 0 || length < 0) return false;
    int rc;
    do {
        // This can also lengthen the file; the added bytes then read as zeros.
        rc = ::ftruncate(fd_, static_cast<off_t>(length));
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

void TRawFile::adviseSequential() const {
    if (fd_ >= 0) (void)::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

std::int64_t TRawFile::copyTo(const TRawFile& target, std::int64_t from, std::int64_t to,
                              std::int64_t length) const {
    if (fd_ < 0 || target.fd_ < 0 || from < 0 || to < 0 || length < 0) return -1;
    std::int64_t done = 0;
    bool inKernel = true;
    while (done < length && inKernel) {
        // Explicit offsets leave the file positions of both descriptors alone. They are worked out
        // anew from done in each turn, so a short copy or an EINTR goes on at the right byte.
        loff_t in = from + done, out = to + done;
        // A single call is asked for at most 1 GiB, so 2.5 GiB takes three calls or more.
        const auto piece =
            static_cast<std::size_t>(std::min<std::int64_t>(length - done, std::int64_t{1} << 30));
        const ssize_t n = ::copy_file_range(fd_, &in, target.fd_, &out, piece, 0);
        if (n > 0) {
            done += n;
        } else if (n == 0) {
            return done; // this file ended
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                   errno == EBADF) {
            inKernel = false; // not between these files: copy through a buffer
        } else {
            return done > 0 ? done : -1;
        }
    }
    // Past this line some bytes are left because the kernel refused the pair of files; what it had
    // copied before stays counted in done. A length of 0 skips the loop above and returns 0 here,
    // before the last line could turn it into -1.
    if (done == length) return done;
    std::vector<std::uint8_t> buffer(
        static_cast<std::size_t>(std::min<std::int64_t>(length - done, 1 << 20)));
    while (done < length) {
        const auto piece = static_cast<std::size_t>(
            std::min<std::int64_t>(length - done, static_cast<std::int64_t>(buffer.size())));
        const std::int64_t got = readAt(buffer.data(), piece, from + done);
        if (got <= 0) break;
        const std::int64_t put = target.writeAt(buffer.data(), static_cast<std::size_t>(got), to + done);
        // After a short write only the bytes that arrived are counted, and the copy stops: 1 MiB
        // read and 300 KiB written adds 300 KiB.
        if (put > 0) done += put;
        if (put != got) break;
    }
    return done > 0 ? done : -1;
}

bool TRawFile::syncData() const {
    return fd_ >= 0 && ::fdatasync(fd_) == 0;
}

bool TRawFile::setModifiedAndPermissions(std::int64_t seconds, std::int64_t nanoseconds,
                                         std::uint32_t mode) const {
    if (fd_ < 0) return false;
    // UTIME_NOW stands in the nanoseconds field and makes the kernel ignore the seconds beside it.
    const timespec times[2] = {{0, UTIME_NOW},
                               {static_cast<time_t>(seconds), static_cast<long>(nanoseconds)}};
    // The result is kept for the end, so that a refused time does not stop the permission bits
    // from being set.
    const bool timeSet = ::futimens(fd_, times) == 0;
    return ::fchmod(fd_, static_cast<mode_t>(mode & 0777u)) == 0 && timeSet;
}

std::int64_t TRawFile::writeGatherAt(const TSlice* slices, std::size_t count, std::int64_t offset) const {
    if (fd_ < 0 || offset < 0) return -1;
    constexpr std::size_t kBatch = 1024; // IOV_MAX on Linux
    // A working copy of the slices: its entries are shortened and dropped as bytes go out, while
    // the caller's array stays unchanged.
    std::vector<iovec> iov;
    iov.reserve(std::min(count, kBatch));
    std::int64_t done = 0;
    std::size_t next = 0;
    while (next < count || !iov.empty()) {
        // Refills behind what the last call left over, so the order is kept and offset + done is
        // where the first entry belongs. Empty slices are passed over and take no room in the
        // batch.
        while (iov.size() < kBatch && next < count) {
            if (slices[next].size > 0)
                iov.push_back({const_cast<void*>(slices[next].data), slices[next].size});
            ++next;
        }
        // Reached with nothing to write when only empty slices were left.
        if (iov.empty()) break;
        ssize_t n =
            ::pwritev(fd_, iov.data(), static_cast<int>(iov.size()), static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return done > 0 ? done : (n < 0 ? -1 : 0);
        done += n;
        // Drop what was written; a partly written slice stays with its rest.
        std::size_t used = static_cast<std::size_t>(n);
        std::size_t drop = 0;
        // Slices of 100, 200 and 300 bytes with 250 written: the first is dropped and used falls
        // to 150, which is less than 200, so the loop stops. The second then starts 150 bytes
        // further on, with 50 left.
        while (drop < iov.size() && used >= iov[drop].iov_len)
            used -= iov[drop++].iov_len;
        iov.erase(iov.begin(), iov.begin() + static_cast<std::ptrdiff_t>(drop));
        if (used > 0) {
            iov.front().iov_base = static_cast<char*>(iov.front().iov_base) + used;
            iov.front().iov_len -= used;
        }
    }
    return done;
}

bool TMappedFile::open(const std::string& path) {
    close();
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return false;
    }
    size_ = static_cast<std::int64_t>(st.st_size);
    // mmap refuses a length of 0, so an empty file keeps a null data() and a size() of 0 and still
    // counts as opened.
    if (size_ > 0) {
        void* p = ::mmap(nullptr, static_cast<std::size_t>(size_), PROT_READ, MAP_PRIVATE, fd, 0);
        if (p == MAP_FAILED) {
            ::close(fd);
            size_ = 0;
            return false;
        }
        data_ = static_cast<const std::uint8_t*>(p);
        // The pages are read ahead but mapped by the first touch, which the callers spread over
        // several threads (populating the whole mapping here would be one thread's work).
        (void)::madvise(p, static_cast<std::size_t>(size_), MADV_WILLNEED);
    }
    ::close(fd);
    return true;
}

void TMappedFile::release(std::int64_t offset, std::int64_t length) const {
    const auto page = static_cast<std::int64_t>(::sysconf(_SC_PAGESIZE));
    // Rounds the start up and the end down, so that a page shared with bytes outside the range is
    // kept. With pages of 4096 bytes, offset 100 and length 10000 in a larger file give first 4096
    // and end 8192: one page is given back.
    const std::int64_t first = (std::max<std::int64_t>(offset, 0) + page - 1) / page * page;
    const std::int64_t end = std::min(offset + length, size_) / page * page;
    if (data_ != nullptr && end > first)
        (void)::madvise(const_cast<std::uint8_t*>(data_) + first, static_cast<std::size_t>(end - first),
                        MADV_DONTNEED);
}

TMappedFile::TLimitedResult TMappedFile::openLimited(const std::string& path, std::int64_t minSize,
                                                     std::int64_t maxSize) {
    close();
    struct stat st {};
    // Looking at the path first lets a failed lookup answer NoFile and a later failure OpenFailed.
    // The size found here is not used: another file may take the path before the open, so type and
    // length come from the descriptor below.
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return TLimitedResult::NoFile;
    int fd;
    do {
        // O_NONBLOCK: a FIFO put in the file's place must not hang the caller.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return TLimitedResult::OpenFailed;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return TLimitedResult::OpenFailed;
    }
    const auto size = static_cast<std::int64_t>(st.st_size);
    // A size of 0 is refused whatever minSize says, because it cannot be mapped; open() accepts
    // such a file.
    if (size < minSize || size > maxSize || size <= 0) {
        ::close(fd);
        return TLimitedResult::SizeRefused;
    }
    void* p = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd); // the mapping stays valid
    if (p == MAP_FAILED) return TLimitedResult::MapFailed;
    (void)::madvise(p, static_cast<std::size_t>(size), MADV_SEQUENTIAL);
    // The members are set only now, so each refusal above leaves the object closed.
    data_ = static_cast<const std::uint8_t*>(p);
    size_ = size;
    return TLimitedResult::Mapped;
}

void TMappedFile::close() {
    // size_ must still be the length that was given to mmap, or part of the mapping would stay
    // behind.
    if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), static_cast<std::size_t>(size_));
    data_ = nullptr;
    size_ = 0;
}

bool TRawFile::identity(std::uint64_t& device, std::uint64_t& inode, std::int64_t& length) const {
    std::uint64_t links = 0;
    return identity(device, inode, length, links);
}

bool TRawFile::identity(std::uint64_t& device, std::uint64_t& inode, std::int64_t& length,
                        std::uint64_t& links) const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
    // The results are written only after fstat succeeded; on false the caller's variables keep
    // their values.
    device = st.st_dev;
    inode = st.st_ino;
    length = st.st_size;
    links = st.st_nlink;
    return true;
}

bool isSameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    // stat follows symbolic links, so a link and the file it leads to count as the same. If either
    // path cannot be looked up the answer is false, even for two equal strings.
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string TRawFile::openedPath() const {
    // The name holds only while this object keeps the descriptor open; after close() the number
    // may come to stand for another file.
    return fd_ < 0 ? std::string() : "/proc/self/fd/" + std::to_string(fd_);
}

bool TRawFile::adopt(int fd) {
    close();
    // This object closes fd from now on, so the caller must not. It must not be the descriptor
    // already held here, since close() runs first.
    fd_ = fd;
    return fd_ >= 0;
}

bool TRawFile::changeMode(std::uint32_t mode) const {
    // 07777 lets the set-user-ID, set-group-ID and sticky bits through, which
    // setModifiedAndPermissions masks out.
    return fd_ >= 0 && ::fchmod(fd_, static_cast<mode_t>(mode & 07777)) == 0;
}

} // namespace ferrant::platform
