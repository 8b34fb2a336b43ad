#pragma once
// The recycle bin: the freedesktop.org Trash. A file or folder goes into the trash of its own file
// system, never copied across: the home trash ($XDG_DATA_HOME/Trash, else
// ~/.local/share/Trash) when it lies on the same file system, else $topdir/.Trash/$uid (when
// $topdir/.Trash is a real folder with the sticky bit) or $topdir/.Trash-$uid, where $topdir is the
// mount point that holds the entry. Each trashed entry gets its info/<name>.trashinfo with the
// original path and the deletion date.

#include <string>

namespace ferrant::platform {

// Moves the file or folder at path into the trash. False when no usable trash exists on its file
// system or the move failed; the entry is then where it was.
bool moveToTrash(const std::string& path);
class TFolderChain;
// Moves the entry name of the folder that folder has open (the entry at path, which names the
// trashinfo's original path) into the trash, relative to the folder's descriptor: a folder of the
// path renamed or swapped for a link meanwhile cannot send another file there.
bool moveToTrash(const TFolderChain& folder, const std::string& name, const std::string& path);

// The trash folder (with a trailing "/") that moveToTrash would use for path, made when missing;
// empty when there is none. topdir, when given, is the mount point that holds path (without
// trailing "/", "/" for the root); otherwise it is looked up in the mounts of this machine.
std::string trashFolderFor(const std::string& path, const std::string& topdir = {});

// For tests: the mount point taken as $topdir of every path instead of the one in the mounts of
// this machine (an empty text restores the real look-up), so that no test touches a real
// $topdir/.Trash-$uid.
void setTrashTopdirOverride(const std::string& topdir);

// The Path= value of a .trashinfo file: every byte outside A-Z a-z 0-9 - _ . ~ / written as %XX.
std::string trashInfoPath(const std::string& path);

} // namespace ferrant::platform
