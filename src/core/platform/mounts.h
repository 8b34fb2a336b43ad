#pragma once
// Mounts and volume data.

#include <cstdint>
#include <string>
#include <vector>

namespace ferrant::platform {

struct TMount {
    std::string mountPoint; // "/home" (no trailing "/", except for "/")
    std::string fsType;     // "ext4"
    std::string source;     // "/dev/sda2", "server:/export"
    bool isPseudo = false;  // proc, sysfs, ...: never entered by a scan
};

// The mounts of /proc/self/mountinfo, in its order (escapes such as "\040" decoded).
std::vector<TMount> readMounts();

// True for the pseudo file system types that a scan does not enter.
bool isPseudoFsType(const std::string& fsType);

// The mount point that holds path (the longest matching mount point), without trailing "/"
// except for "/". Empty when none matches.
std::string drivePart(const std::string& path, const std::vector<TMount>& mounts);

// True when path (with or without trailing "/") is "/" or a mount point.
bool isDriveRoot(const std::string& path);

struct TVolumeInfo {
    bool ok = false;
    std::string serial;    // "%.4x:%.4x" of the low 32 bits of f_fsid
    std::int64_t totalBytes = 0;
    std::int64_t freeBytes = 0; // all free blocks
};
// statvfs of a mount point.
TVolumeInfo readVolume(const std::string& mountPoint);

// The volume label that /dev/disk/by-label gives the block device source, or empty.
std::string volumeLabel(const std::string& source);
// The block device's "removable" flag in /sys.
bool isRemovableDevice(const std::string& source);

} // namespace ferrant::platform
