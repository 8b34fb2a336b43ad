#pragma once
// Copying and moving one file, with the result codes the copy and move run reports.

#include <cstddef>
#include <string>

namespace ferrant::platform {
class TFolderChain;
}

namespace ferrant {

struct TListedId;

// Result codes of copyOneFile and moveOneFile.
inline constexpr int kCopyOk = 0;
inline constexpr int kCopySourceNotOpened = -1;
inline constexpr int kCopyTargetNotCreated = -2;
inline constexpr int kCopyNoBuffer = -3;
inline constexpr int kCopyTargetNotWritten = -4; // fewer bytes written than read: the disk is full
inline constexpr int kCopyReadFailed = -5;
inline constexpr int kCopySourceChanged = -6; // the source is not the file the search listed any more
inline constexpr int kMoveSourceKept = -20;   // moved by copying, but the source could not be deleted

inline constexpr std::size_t kCopyBlock = 49'152;

// Copies the file source to target in blocks of kCopyBlock bytes, letting pending events through
// before each block, and gives the copy the source's modification time and permission bits. The
// data goes into a new temporary file beside target first, which takes target's name only when
// the whole file was written: a failed copy leaves no partial target, and an existing target
// stays as it was. Only a regular file is copied (a link or a special file in source's place
// gives kCopySourceNotOpened). An existing target is replaced only when replace is true; otherwise a file
// that appeared at target meanwhile makes the copy fail with kCopyTargetNotCreated.
int copyOneFile(const std::string& source, const std::string& target, bool replace);

// Moves source to target: a rename that never replaces anything; when that is refused (another
// file system, or a target that the user allowed to replace), a copy as copyOneFile and then the
// delete of the source. A folder at source is never moved (kCopySourceNotOpened). Any failure
// of the copy returns its code and leaves the source in place.
int moveOneFile(const std::string& source, const std::string& target, bool replace);

// copyOneFile and moveOneFile for the listed file name of folder (TListedFiles): the source is
// opened, renamed or removed relative to the folder's descriptor, never through a symbolic link,
// and only while it is the file listed (device, inode, size, time; kCopySourceChanged otherwise).
// A rename that turns out to have taken another file is undone. Removing the source after a copy
// changes no mode.
int copyListedFile(const platform::TFolderChain& folder, const std::string& name, const TListedId& listed,
                   const std::string& target, bool replace);
int moveListedFile(const platform::TFolderChain& folder, const std::string& name, const TListedId& listed,
                   const std::string& target, bool replace);

// The details the overwrite question shows for a file: its size text, " - ", and its modification
// date and time in the shown date form (the year in four digits) and the locale's time form. Empty when the
// file cannot be examined.
std::string MyGetFileInfoStr(const std::string& path);

} // namespace ferrant
