#pragma once
// The recycle bin: the freedesktop.org Trash. A file or folder goes into the trash of its own file
// system, never copied across: the home trash ($XDG_DATA_HOME/Trash, else
// ~/.local/share/Trash) when it lies on the same file system and mount, else $topdir/.Trash/$uid
// (when $topdir/.Trash is a real folder with the sticky bit) or $topdir/.Trash-$uid, where $topdir
// is the mount point that holds the entry. Each trashed entry gets its info/<name>.trashinfo with
// the original path and the deletion date.
//
// Every trash folder is opened without following a link at its own name and checked on that open
// descriptor (a folder, owned by this user, writable by nobody else); the info file is written and
// the entry moved relative to those descriptors. A folder swapped for another one between the
// check and the move therefore never receives anything.
//
// An entry takes its own name in the trash when that is free, else the name followed by "." and a
// number that is remembered per name for the rest of the process, else a random suffix: no run of
// equal names costs more than a few tries each, and none is refused for want of a name.

#include <string>

namespace ferrant::platform {

// Moves the entry name (one component) of the folder open at dirFd into the trash; path is the
// entry's full path (for the original path kept in the trash and the mount that holds it). False
// when no usable trash exists on its file system or the move failed: the entry is then where it
// was, and why (when given) says what was wrong.
bool moveToTrashAt(int dirFd, const std::string& name, const std::string& path, std::string* why = nullptr);

class TFolderChain;
// The same for the entry name of the folder that folder has open (the entry at path).
bool moveToTrash(const TFolderChain& folder, const std::string& name, const std::string& path,
                 std::string* why = nullptr);

// Moves the file or folder at path into the trash, as moveToTrashAt through its folder (the
// folder's path is resolved as given, links followed; the entry itself never is).
bool moveToTrash(const std::string& path, std::string* why = nullptr);

// The trash folder (with a trailing "/") that moveToTrash would try first for path, made when
// missing; empty when there is none. topdir, when given, is the mount point that holds path
// (without trailing "/", "/" for the root); otherwise it is looked up in the mounts of this machine.
std::string trashFolderFor(const std::string& path, const std::string& topdir = {});

// For tests: the mount point taken as $topdir of every path instead of the one in the mounts of
// this machine (an empty text restores the real look-up), so that no test touches a real
// $topdir/.Trash-$uid.
void setTrashTopdirOverride(const std::string& topdir);

// The Path= value of a .trashinfo file: every byte outside A-Z a-z 0-9 - _ . ~ / written as %XX.
std::string trashInfoPath(const std::string& path);

} // namespace ferrant::platform
