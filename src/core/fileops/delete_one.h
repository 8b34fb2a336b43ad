#pragma once
// Deleting one entry in the three ways the delete run offers: into the recycle bin, after
// overwriting, or plainly; and removing an emptied folder.

#include <cstddef>
#include <cstdint>
#include <string>

namespace ferrant::platform {
class TFolderChain;
}

namespace ferrant {

struct TListedId;

// Overwriting: the number of passes, the largest block written at a time, and the fill value of
// each pass (0 .. kOverwritePasses - 1). A value below 256 fills every byte with it; a larger
// value is a pattern of three bytes (its low 24 bits, high byte first) repeated.
inline constexpr int kOverwritePasses = 35;
inline constexpr std::size_t kOverwriteBlock = 409'600;
std::uint32_t overwritePassValue(int pass);
// Fills buffer with the bytes of value that belong at file offsets offset .. offset + length - 1.
void fillOverwriteBlock(std::uint32_t value, std::uint8_t* buffer, std::size_t length, std::int64_t offset);

// The name an overwritten file gets in its folder before it is deleted.
inline constexpr const char* kOverwrittenName = "$xxx000000.tmp";

// Overwrites the listed file name of folder kOverwritePasses times (each pass from its first byte
// to its last, in blocks of at most kOverwriteBlock bytes, written through to the disk, with
// pending events let through before each pass), then renames it within its folder to
// kOverwrittenName, never replacing a file of that name, and deletes it. The file is opened
// relative to the folder's descriptor, never through a symbolic link, and written only when the
// opened file is the listed one (device, inode, size, time) and has no other name (hard links).
// A file its owner may not write gets the owner's write permission through that descriptor (no
// set-id bit kept); no other mode is ever changed. True unless the file could not be opened or
// written (it then stays where it is), or its folder would not then let this process remove it
// (its data would be gone and the file left behind): on failure why (when given) says why.
bool overwriteAndDelete(const platform::TFolderChain& folder, const std::string& name,
                        const TListedId& listed, std::string* why = nullptr);
// The same for the file at path as it is now (its folder reached by its path).
bool overwriteAndDelete(const std::string& path, std::string* why = nullptr);

// Deletes the listed file name of folder into the recycle bin, after overwriting it, or plainly
// (unlinkat), in that order of preference, relative to the folder's descriptor. No mode is changed
// by the plain delete or the trash. True when the chosen way reported success; otherwise why (when
// given) holds the reason where one is known.
bool deleteListedFile(const platform::TFolderChain& folder, const std::string& name, const TListedId& listed,
                      bool recycle, bool overwrite, std::string* why = nullptr);

// Removes the folder at path (trailing "/" allowed) when it is empty now: into the recycle bin or
// plainly. True when it was removed.
bool removeEmptyFolder(const std::string& path, bool recycle);

} // namespace ferrant
