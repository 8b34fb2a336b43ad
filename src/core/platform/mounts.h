#pragma once
// Mounts and volume data.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ferrant::platform {

struct TMount {
    std::string mountPoint; // "/home" (no trailing "/", except for "/")
    std::string fsType;     // "ext4"
    std::string source;     // "/dev/sda2", "server:/export"
    bool isPseudo = false;  // proc, sysfs, ...: never entered by a scan
    std::string device;     // "8:2": the device number of the mounted file system (0:n when anonymous)
    std::string options;    // the mount's own options, then the file system's ("rw,relatime,errors=...")
};

// The mounts of /proc/self/mountinfo, in its order (escapes such as "\040" decoded).
std::vector<TMount> readMounts();
// The mounts of a text in the format of /proc/self/mountinfo; lines that do not parse are skipped.
std::vector<TMount> parseMountInfo(std::string_view text);
// Decodes the octal escapes ("\040" blank, "\011" tab, "\012" newline, "\134" backslash) that the
// kernel writes into mount points and sources. A backslash not followed by three octal digits stays.
std::string decodeMountEscapes(std::string_view text);

// True for the pseudo file system types that a scan does not enter.
bool isPseudoFsType(const std::string& fsType);

// The mount point that holds path (the longest matching mount point), without trailing "/"
// except for "/". Empty when none matches (a relative path, or no "/" mount in the list).
std::string drivePart(const std::string& path, const std::vector<TMount>& mounts);

// True when path (with or without trailing "/") is "/" or a mount point of mounts.
bool isDriveRoot(const std::string& path, const std::vector<TMount>& mounts);
// The same against the mounts of this machine now.
bool isDriveRoot(const std::string& path);

struct TVolumeInfo {
    bool ok = false;
    std::string serial; // "%.4x:%.4x" of the low 32 bits of f_fsid
    std::int64_t totalBytes = 0;
    std::int64_t freeBytes = 0; // all free blocks
};
// statvfs of a mount point.
TVolumeInfo readVolume(const std::string& mountPoint);
// The serial text of a file system id: "%.4x:%.4x" of the high and low 16 bits of its low 32 bits.
std::string volumeSerial(std::uint64_t fsid);

// The volume label that /dev/disk/by-label gives the block device source, or empty.
std::string volumeLabel(const std::string& source);
// The same for a mount: matched by its device number, else by its source.
std::string volumeLabel(const TMount& mount);
// Decodes the "\xHH" escapes udev writes into the names of /dev/disk/by-label.
std::string decodeUdevEscapes(std::string_view name);
// The block device's "removable" flag in /sys (for a partition, its disk's).
bool isRemovableDevice(const std::string& source);
// The same for a mount: found by its device number, else by its source.
bool isRemovableDevice(const TMount& mount);
// The "removable" flag in a block device's folder of /sys ("/sys/class/block/sdb"); a partition's
// folder (one holding a "partition" file) answers with its disk's flag, found in the folder above.
bool isRemovableBlockFolder(const std::string& blockFolder);

} // namespace ferrant::platform
