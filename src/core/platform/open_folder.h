#pragma once
// TOpenFolder: a folder held open for listing, the place from which its entries are listed,
// examined and opened without walking its path again. The descriptor is closed when the object
// goes, unless release() handed it to a caller that closes descriptors in batches. (TFolderHandle
// in files.h is another thing: an O_PATH handle that only names files through /proc.)

#include "core/platform/file_identity.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace ferrant::platform {

class TOpenFolder {
public:
    // What an attempt to open a folder came to.
    enum class TOpen : std::uint8_t {
        Opened,
        Failed,        // no folder, unreadable, gone, a symbolic link where none is followed, or
                       // (reopen) another folder than the one expected
        NoDescriptors, // the process or the system has no descriptor left to give
    };
    // Asked when the system has no descriptor to give: true after it made room (or may have), to
    // try again; false to give up.
    using TMakeRoom = std::function<bool()>;

    TOpenFolder() = default;
    // Takes over fd, an open folder (from openFoldersAt, say); a negative fd leaves it empty.
    explicit TOpenFolder(int fd) noexcept : fd_(fd) {}
    ~TOpenFolder() { close(); }
    TOpenFolder(TOpenFolder&& other) noexcept : fd_(other.release()) {}
    TOpenFolder& operator=(TOpenFolder&& other) noexcept;
    TOpenFolder(const TOpenFolder&) = delete;
    TOpenFolder& operator=(const TOpenFolder&) = delete;

    // Opens the folder at path (closing the one held before). The path is resolved as the person
    // gave it, symbolic links included: a start folder named through a link is entered.
    TOpen open(const std::string& path);
    // Opens the subfolder name (one component, NUL-terminated, no "/") of parent, never through a
    // symbolic link.
    TOpen openIn(const TOpenFolder& parent, const char* name);
    // Opens the folder at relative below base again, one component at a time and never through a
    // symbolic link, and keeps it only when it is still the folder expected (device and inode):
    // a folder that was renamed away and replaced on the way is not taken for it. relative holds
    // the components joined by "/", without a leading or trailing one, at least one of them.
    // makeRoom is asked whenever a component finds no descriptor.
    TOpen reopen(const TOpenFolder& base, std::string_view relative, const TFileId& expected,
                 const TMakeRoom& makeRoom);
    // The same from the folder at startPath, itself opened as open() does; with an empty relative
    // the start folder itself is reopened and checked.
    TOpen reopen(const std::string& startPath, std::string_view relative, const TFileId& expected,
                 const TMakeRoom& makeRoom);

    // The folder's device and inode (one fstat). False when none is open or the query fails.
    bool identity(TFileId& id) const;
    bool isOpen() const { return fd_ >= 0; }
    // The descriptor, still owned by the handle: for the listing and the entry services that take
    // a folder's descriptor (TDirReader::attach, statEntry, openFoldersAt).
    int descriptor() const { return fd_; }
    // Hands the descriptor over to the caller, who closes it; the handle is left empty.
    int release() noexcept;
    void close();

private:
    TOpen descend(const TOpenFolder& base, std::string_view relative, const TMakeRoom& makeRoom);
    TOpen keepIfSame(const TFileId& expected);

    int fd_ = -1;
};

// The process's soft limit of open files, or -1 when it sets none (or it cannot be read).
long openFileLimit();

} // namespace ferrant::platform
