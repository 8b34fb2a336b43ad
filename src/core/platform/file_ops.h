#pragma once
// What the file operations (delete, copy, move, rename, emptying folders) need of the file system
// beyond plain reads and writes. Nothing here follows a symbolic link at the path's last component.

#include <cstdint>
#include <string>

namespace ferrant::platform {

enum class TEntryType : std::uint8_t { None, File, Folder, Symlink, Other };

// lstat of one path.
struct TFileStatus {
    TEntryType type = TEntryType::None; // None: nothing there (or it cannot be examined)
    std::int64_t size = 0;
    std::int64_t mtimeSeconds = 0;
    std::int64_t mtimeNanoseconds = 0;
    std::uint32_t mode = 0; // st_mode
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t links = 0; // the number of names of the file (st_nlink)
    std::uint32_t owner = 0; // st_uid
    std::uint32_t group = 0; // st_gid
    bool exists() const { return type != TEntryType::None; }
};
TFileStatus fileStatus(const std::string& path);
// The names of a user and a group from the system's databases; the number as text when none is
// known.
std::string userName(std::uint32_t uid);
std::string groupName(std::uint32_t gid);

enum class TMoveResult : std::uint8_t {
    Ok,
    TargetExists, // something is at the target: nothing was changed
    CrossDevice,  // source and target are on different file systems (EXDEV)
    Failed,       // any other refusal (no access, no such source, invalid name ...)
};
// Renames from to to, never replacing an existing target: renameat2 with RENAME_NOREPLACE, or,
// where the file system lacks it, link and unlink (files only). Trailing "/" are ignored.
TMoveResult moveNoReplace(const std::string& from, const std::string& to);
// Renames from to to, replacing a file at to (rename(2)); for a copy that the user allowed to
// replace its target. False on failure.
bool moveReplacing(const std::string& from, const std::string& to);

// The plain delete of one file, used for every temporary file as well: a drive root is refused,
// and the delete is tried up to three times. No mode is changed first: removing a name depends on
// its folder's permissions, never on the file's own. True when the file was deleted.
bool plainDelete(const std::string& path);

// Whether this process may remove the entry name of the folder open at dirFd: write and search
// permission on the folder (a read-only file system has neither) and, in a folder with the sticky
// bit, ownership of the entry or of the folder (or the privilege that overrides it). False with
// the reason in why.
bool mayRemoveEntryAt(int dirFd, const std::string& name, std::string& why);
// The same for the entry at path, through its folder as the path names it.
bool mayRemoveEntry(const std::string& path, std::string& why);

// Removes an empty folder (rmdir; a trailing "/" is ignored). False when it is not empty, is no
// folder (a symbolic link to one is not removed) or cannot be removed.
bool removeFolder(const std::string& path);
// True when path is a folder (not a symbolic link) whose listing yields nothing but "." and "..".
// A folder that cannot be listed counts as not empty, and so does a drive root.
bool folderIsEmpty(const std::string& path);

// Makes a new, empty, private folder "<prefix>XXXXXX/" in folder (mode 0700). Its path with a
// trailing "/", or empty on failure.
std::string makeUniqueTempFolder(const std::string& folder, const std::string& prefix);

// Removes the tree at path (a folder and everything in it, or a single file) without following
// any symbolic link: a link, at the top or anywhere inside, is removed as a link and what it
// points to stays. False (errno set) when the path does not exist or something could not be
// removed; what could be removed is gone all the same. Refuses "/".
bool removeTree(const std::string& path);
// The same for the entry name (one path component, no "/", "." or "..") of the open folder
// folderFd, which stays open: for code that holds the folder it removes from.
bool removeTreeAt(int folderFd, const std::string& name);

} // namespace ferrant::platform
