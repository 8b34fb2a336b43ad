#pragma once
// Writing files below a folder whose names come from outside input (archive members): every
// step is taken relative to an open folder handle, and no symbolic link is ever followed below
// the target folder, so a name can only ever reach the place it spells inside that folder. Also
// the open of a file that outside hands may have swapped for a FIFO or device.

#include <cstddef>
#include <cstdint>
#include <string>

namespace ferrant::platform {

// An owned file descriptor, closed when the object goes away. Invalid when fd() < 0.
class TUniqueFd {
public:
    TUniqueFd() = default;
    explicit TUniqueFd(int fd) : fd_(fd) {}
    TUniqueFd(TUniqueFd&& other) noexcept : fd_(other.release()) {}
    TUniqueFd& operator=(TUniqueFd&& other) noexcept;
    TUniqueFd(const TUniqueFd&) = delete;
    TUniqueFd& operator=(const TUniqueFd&) = delete;
    ~TUniqueFd() { reset(); }

    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release();
    void reset();

private:
    int fd_ = -1;
};

// True when name can stand for one entry of a folder: not empty, not "." or "..", no "/".
bool isPlainEntryName(const std::string& name);

// Opens the folder at path (which the caller trusts; symbolic links in it are followed),
// creating it and its missing parents first when create is set. Invalid on failure.
TUniqueFd openTargetFolder(const std::string& path, bool create);

// Opens the subfolder name of the open folder dir, creating it with mode (less the umask) when
// missing. Fails (invalid) when name is not a plain entry name, or the entry is not a real
// folder: a symbolic link there is refused, never followed.
TUniqueFd openOrMakeSubfolder(int dir, const std::string& name, unsigned mode);

// Creates the regular file name in the open folder dir for writing, with the permission bits
// mode & 0777 less the umask (set-id and sticky bits are dropped). An existing entry of that name
// that is not a folder is removed first, so a symbolic link or a hard link there is replaced,
// never written through. Fails (invalid) for a folder of that name or a name that is not plain.
TUniqueFd replaceFile(int dir, const std::string& name, unsigned mode);

// Opens the file at path for reading when it is a regular file (symbolic links in the path are
// followed). A FIFO, device or socket in its place is refused without blocking and without
// side effects of opening it for long. Invalid on failure.
TUniqueFd openRegularFileForReading(const std::string& path);

// Reads up to size bytes from fd at its position (retrying interruptions): the count, 0 at the
// end of the file, -1 on an error.
std::ptrdiff_t readSome(int fd, void* buffer, std::size_t size);
// Moves fd's position (lseek; whence is SEEK_SET, SEEK_CUR or SEEK_END): the new position, -1 on
// an error.
std::int64_t seekTo(int fd, std::int64_t offset, int whence);
// The size of the open file fd, -1 on an error.
std::int64_t fileSizeOf(int fd);

// Writes all size bytes to fd; false on any error.
bool writeAll(int fd, const void* data, std::size_t size);

// Removes the file name of the open folder dir (not a folder); false when nothing was removed.
bool removeFileAt(int dir, const std::string& name);

} // namespace ferrant::platform
