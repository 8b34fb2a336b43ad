#pragma once
// TRawFile: an owned file descriptor with positioned block reads and writes (pread/pwrite), for the
// fixed-length record files of the lists and the sort engine. Every position is a 64-bit byte
// offset. The file is closed when the object goes.

#include <cstddef>
#include <cstdint>
#include <string>

namespace ferrant::platform {

class TRawFile {
public:
    enum class Mode {
        ReadOnly,          // open an existing file for reading
        ReadWrite,         // open an existing file for reading and writing
        Create,            // create or truncate, read and write, mode 0600
        OverwriteExisting, // open an existing regular file for writing, neither truncated nor
                           // through a symbolic link (a link, or anything but a regular file, fails)
        ReadRegular,       // open an existing regular file for reading; a FIFO, device or folder
                           // fails at once instead of blocking or reading nonsense
    };

    TRawFile() = default;
    ~TRawFile() { close(); }
    TRawFile(TRawFile&& other) noexcept;
    TRawFile& operator=(TRawFile&& other) noexcept;
    TRawFile(const TRawFile&) = delete;
    TRawFile& operator=(const TRawFile&) = delete;

    // Opens path (closing any file open before). False when it cannot be opened.
    bool open(const std::string& path, Mode mode);
    // Opens a folder, only as the place for openIn.
    bool openFolder(const std::string& path);
    // Opens name (a single component, no "/") in the folder that folder has open, without
    // walking the folder's path again.
    bool openIn(const TRawFile& folder, const char* name, Mode mode);
    // Opens name (a single component) in the folder open at folderFd, never through a symbolic
    // link, whatever the mode.
    bool openAtFolder(int folderFd, const char* name, Mode mode);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    // Takes over the open descriptor fd (closing any file open before); false when fd < 0.
    bool adopt(int fd);
    // The descriptor, for the platform layer's own use; -1 when closed.
    int descriptor() const { return fd_; }
    // A name of exactly this open file ("/proc/self/fd/<n>"), for a library that wants a path:
    // it reaches the file that was opened, whatever is at its old path now.
    std::string openedPath() const;
    // Sets the permission bits of the open file (fchmod, mode & 07777). False on an error.
    bool changeMode(std::uint32_t mode) const;

    // Reads up to length bytes at offset (retrying interrupted and partial reads); returns the
    // bytes read: fewer than length at the end of the file, -1 on an error.
    std::int64_t readAt(void* buffer, std::size_t length, std::int64_t offset) const;
    // One read of up to length bytes at offset (retried only when interrupted): the bytes read,
    // 0 at the end of the file, -1 on an error. From a regular file fewer than length bytes
    // mean that the end of the file was reached.
    std::int64_t readOnce(void* buffer, std::size_t length, std::int64_t offset) const;
    // Writes length bytes at offset (retrying partial writes); returns the bytes written, which is
    // fewer than length only when the disk is full or an error stopped the write (-1 when nothing
    // was written because of an error).
    std::int64_t writeAt(const void* buffer, std::size_t length, std::int64_t offset) const;
    // The file's length in bytes, -1 on an error.
    std::int64_t size() const;
    // Sets the file's length; false on an error.
    bool truncate(std::int64_t length) const;
    // Allocates the disk space of the file's first length bytes without changing its length, so
    // that writes up to there need not allocate it piece by piece; false when the file system
    // cannot or the space is not there (the writes then report what fails).
    bool reserve(std::int64_t length) const;
    // Tells the kernel the file will be read sequentially (a hint; errors are ignored).
    void adviseSequential() const;
    // The device and inode numbers and the length of the open file (one fstat); false when it is
    // not open or fstat fails.
    bool identity(std::uint64_t& device, std::uint64_t& inode, std::int64_t& length) const;
    // The same and the number of names (hard links) the file has.
    bool identity(std::uint64_t& device, std::uint64_t& inode, std::int64_t& length,
                  std::uint64_t& links) const;
    // Writes the file's data through to the disk (fdatasync); false on an error.
    bool syncData() const;
    // Sets the modification time (seconds and nanoseconds since the epoch; the access time
    // becomes now) and the permission bits (mode & 0777). False when either failed.
    bool setModifiedAndPermissions(std::int64_t seconds, std::int64_t nanoseconds, std::uint32_t mode) const;

    // Copies length bytes from offset from of this file to offset to of target, inside the kernel
    // (copy_file_range) where the file systems allow it, else through a buffer. Returns the bytes
    // copied: fewer than length when this file ends early, the disk is full or an error stopped the
    // copy (-1 when nothing was copied because of an error).
    std::int64_t copyTo(const TRawFile& target, std::int64_t from, std::int64_t to,
                        std::int64_t length) const;

    // One piece of a gathered write.
    struct TSlice {
        const void* data;
        std::size_t size;
    };
    // Writes the slices one after the other, starting at offset, in as few system calls as the
    // kernel allows (pwritev). Returns the bytes written, fewer than their sum only when the disk
    // is full or an error stopped the write (-1 when nothing was written because of an error).
    std::int64_t writeGatherAt(const TSlice* slices, std::size_t count, std::int64_t offset) const;

private:
    int fd_ = -1;
};

// A whole file mapped read-only and private, its pages read ahead. Unmapped when the object goes.
class TMappedFile {
public:
    TMappedFile() = default;
    ~TMappedFile() { close(); }
    TMappedFile(const TMappedFile&) = delete;
    TMappedFile& operator=(const TMappedFile&) = delete;

    // Maps path; false when it cannot be opened or mapped. An empty file maps to no bytes.
    bool open(const std::string& path);

    enum class TLimitedResult {
        NoFile,      // nothing of that name exists
        OpenFailed,  // it exists but cannot be opened for reading, or is no regular file
        SizeRefused, // its length is below minSize or above maxSize
        MapFailed,   // opened, but the mapping was refused
        Mapped,
    };
    // Maps the regular file path only when its length lies in minSize..maxSize (minSize at least 1),
    // read sequentially. It is opened without any lock: other programs may go on reading and
    // writing it.
    TLimitedResult openLimited(const std::string& path, std::int64_t minSize, std::int64_t maxSize);
    void close();
    const std::uint8_t* data() const { return data_; }
    std::int64_t size() const { return size_; }
    // Gives back the memory of the whole pages inside bytes offset .. offset+length-1 that have
    // been read (the file's pages stay in the page cache; reading them again maps them again).
    void release(std::int64_t offset, std::int64_t length) const;

private:
    const std::uint8_t* data_ = nullptr;
    std::int64_t size_ = 0;
};

// True when both paths name the same existing file (same device and inode).
bool isSameFile(const std::string& a, const std::string& b);

} // namespace ferrant::platform
