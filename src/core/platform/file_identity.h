#pragma once
// Which file a path names (device and inode), and the two file-system steps of the duplicate
// search's temporary copies: a rename that never replaces its target, and the removal of a
// folder tree that never follows a symbolic link.

#include "core/platform/rawfile.h"

#include <cstdint>
#include <string>

namespace ferrant::platform {

// The identity of a file: two paths name the same file when both numbers are equal.
struct TFileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const TFileId&, const TFileId&) = default;
};

// The identity of the file at path (symbolic links followed). False when it cannot be had.
bool fileIdentity(const std::string& path, TFileId& id);
// The identity and the length of an open file. False when the file is not open or the query fails.
bool fileIdentity(const TRawFile& file, TFileId& id, std::int64_t& length);

// Renames from to to; never replaces an existing to (renameat2 with RENAME_NOREPLACE, or link and
// unlink where the file system lacks it). False when nothing was renamed.
bool renameNoReplace(const std::string& from, const std::string& to);

// Deletes the folder path with everything below it, silently. Symbolic links inside are deleted
// as links, never followed. False when something could not be deleted (what could, is gone); true
// when path did not exist.
bool removeTree(const std::string& path);

} // namespace ferrant::platform
