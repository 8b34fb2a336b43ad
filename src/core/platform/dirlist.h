#pragma once
// Directory listing with getdents64 and statx. One TDirReader is one open folder and a buffer of
// raw directory records; it is meant to be reused for folder after folder (the buffer stays).
//
// Only regular files and folders are ever reported. Symbolic links, FIFOs, sockets and device
// nodes are skipped from the record type alone, without a stat and without being opened; an
// entry whose type the file system does not report (DT_UNKNOWN) is typed by statx without
// following links. "." and ".." are never reported. Names are the raw bytes of the file system.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ferrant::platform {

enum class TDirEntryType : std::uint8_t { File, Folder };

// The metadata of one entry, as read by statx.
struct TDirEntryStat {
    std::int64_t size = 0;
    std::int64_t mtimeSeconds = 0;
    std::int64_t mtimeNanoseconds = 0;
    std::uint32_t mode = 0;   // st_mode: type and permission bits
    std::uint64_t device = 0; // st_dev and st_ino: which file this is
    std::uint64_t inode = 0;
    std::uint32_t uid = 0; // the owner
    bool ownerWritable() const { return (mode & 0200u) != 0; }
    bool isRegularFile() const { return (mode & 0170000u) == 0100000u; }
};

class TDirReader {
public:
    // bufferBytes: size of the getdents64 buffer (at least 4 KiB is used).
    explicit TDirReader(std::size_t bufferBytes = 64 * 1024);
    ~TDirReader();
    TDirReader(const TDirReader&) = delete;
    TDirReader& operator=(const TDirReader&) = delete;

    // Opens the folder at path (a trailing "/" is allowed; the path is resolved like open(2), so
    // a start folder given through a symbolic link is followed). False when it is no folder or
    // cannot be read; the reader is then closed.
    bool open(const std::string& path);
    // Opens the subfolder name of the folder parent has open, relative to parent's descriptor and
    // never through a symbolic link (O_NOFOLLOW). False when it cannot be opened.
    bool openAt(const TDirReader& parent, std::string_view name);
    // Lists the folder open at fd, which stays the caller's: close() leaves it open.
    void attach(int fd);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    // The descriptor of the open folder (-1 when closed), still owned by the reader.
    int descriptor() const { return fd_; }

    // Declares that the open folder's file system fills every getdents64 buffer as far as it can
    // (see shortReadMeansEnd), so that a batch with room left is the folder's last and the final
    // empty read can be saved. Cleared by open and openAt.
    void setShortReadIsEnd(bool on) { shortReadIsEnd_ = on; }

    // Moves to the next reported entry. False at the end of the folder or on a read error (what
    // was read before stands).
    bool next();
    // Starts the listing again from the first entry. When the whole folder fit into the buffer
    // the buffer is walked again without a system call; otherwise the folder is read anew.
    bool rewind();

    // The current entry (valid after next() returned true, until the next call of next()).
    std::string_view name() const { return {name_, nameLength_}; }
    TDirEntryType type() const { return type_; }
    bool isFolder() const { return type_ == TDirEntryType::Folder; }
    // statx of the current entry relative to the folder (AT_SYMLINK_NOFOLLOW; size, mtime, mode,
    // device and inode only). False when the entry vanished or cannot be examined; for a folder the size is
    // left 0.
    bool stat(TDirEntryStat& out) const;
    // statx of the open folder itself (its owner, mode and times). False when it is not open.
    bool statSelf(TDirEntryStat& out) const;

    // The mount that holds the open folder: its device number and the kernel's mount id (0 when
    // the kernel does not tell it; the device alone then tells one file system from another).
    // False when the folder is not open or cannot be examined.
    struct TMountId {
        std::uint64_t device = 0;
        std::uint64_t mount = 0;
        friend bool operator==(const TMountId&, const TMountId&) = default;
    };
    bool mountOf(TMountId& out) const;

    // Removes the entry name of the open folder, relative to its descriptor (so never through a
    // symbolic link in the path): a file (unlinked as it is, also a link) or, with folder set, an
    // empty subfolder. False when it could not be removed.
    bool removeEntry(std::string_view name, bool folder) const;

private:
    bool fill();
    bool typeUnknownEntry(const char* name);

    int fd_ = -1;
    bool borrowed_ = false; // fd_ was attached and is not closed here
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;   // bytes of records in the buffer
    std::size_t pos_ = 0;    // offset of the next record
    bool complete_ = false;  // the buffer holds the whole folder (first read hit the end)
    bool firstBatch_ = true; // the buffer holds the folder's first records
    bool ended_ = false;     // getdents64 reported the end (or an error)
    bool shortReadIsEnd_ = false;
    const char* name_ = nullptr;
    std::size_t nameLength_ = 0;
    TDirEntryType type_ = TDirEntryType::File;
};

// The effective user id of this process: whose files are "the user's own".
std::uint32_t effectiveUserId();

// statx of the entry name (NUL-terminated) of the folder open at dirFd, as TDirReader::stat.
bool statEntry(int dirFd, const char* name, TDirEntryStat& out);

// True for the local file system types whose getdents64 stops short of a full buffer only at
// the end of the folder (ext2/3/4, tmpfs, btrfs, xfs). Network and FUSE file systems may hand
// out a folder in pieces and are not among them.
bool shortReadMeansEnd(const std::string& fsType);

// The path with every symbolic link resolved (realpath), or empty when it cannot be resolved.
std::string resolvedPath(const std::string& path);

} // namespace ferrant::platform
