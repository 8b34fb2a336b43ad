#pragma once
// The drive table: the mounts a file manager shows, with their type, file system, serial and sizes.
//
// A "drive" is a mount point. The table holds, in the order of /proc/self/mountinfo, the file
// systems on block devices, the network file systems, and tmpfs or ramfs at /tmp or under /mnt
// or /media; pseudo file systems and the system mounts below /proc, /sys, /dev and /run (except
// /run/media, where desktops mount removable media) are left out. It is read at start and again
// by every fill of the drive grid, on the user-interface thread only.

#include "core/platform/mounts.h"
#include "core/search/hashlist.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ferrant {

// Drive type codes.
enum : std::uint8_t {
    driveUnknown = 0,
    driveRemovable = 1,
    driveFixed = 2,
    driveNetwork = 3,
    driveRam = 4,
    driveCdRom = 5,
};

// The text of a type code: "unknown", "removable", "fixed", "network", "RAM", "CD-ROM";
// empty for any other code.
std::string driveTypeText(std::uint8_t typeCode);

// One drive; plain data, created and freed only by its drive table.
struct TmyDrive {
    std::string drive;       // the mount point, "/home"; the table's key
    std::int32_t index = -1; // the entry's position in the table
    std::string root;        // "/home/"; empty when the volume could not be read
    std::uint8_t typeCode = driveUnknown;
    std::string typeText; // empty when the volume could not be read
    bool volumeInfoRead = false;
    std::string fileSystem; // "ext4"; "unknown" when the volume could not be read
    std::string serial;     // "%.4x:%.4x"; empty when the volume could not be read
    std::int64_t totalBytes = 0;
    std::int64_t freeBytes = 0; // all free bytes, not only those available to the user
    std::string displayName;    // "Label (/media/usb)", else the mount point
    std::string source;         // the mounted device or share, "/dev/sdb1", "server:/export"
    std::string mountOptions;   // "rw,relatime,..."
};

// What the platform tells about one mount: its volume figures, its label, whether its block
// device is removable, and whether it is a folder at all.
struct TDriveProbe {
    platform::TVolumeInfo volume;
    std::string label;
    bool removable = false;
    // False for a mount over a single file (containers bind-mount /etc/hosts): not a drive.
    bool isFolder = true;
};
using TDriveProber = std::function<TDriveProbe(const platform::TMount&)>;

// The probe of this machine: statvfs, /dev/disk/by-label and the removable flag in /sys.
TDriveProbe probeMount(const platform::TMount& mount);

// True when a mount belongs in the drive table.
bool isDriveMount(const platform::TMount& mount);

// The type code of a selected mount whose volume could be read.
std::uint8_t driveTypeOf(const platform::TMount& mount, bool removable);

// The table: a TmyHashlist keyed by the drive (the mount point), owning its entries.
class TDriveTable {
public:
    TDriveTable() = default;
    ~TDriveTable() { clear(); }
    TDriveTable(const TDriveTable&) = delete;
    TDriveTable& operator=(const TDriveTable&) = delete;

    // Frees every entry and empties the table.
    void clear() { list_.FreeAll(); }
    // Appends an entry (the table owns it from now on); returns its position.
    int add(std::unique_ptr<TmyDrive> drive);

    int Count() const { return list_.Count(); }
    // The entry at a position 0 .. Count() - 1 (std::out_of_range otherwise).
    const TmyDrive& Objects(int position) const { return *list_.Objects(position); }
    TmyDrive& Objects(int position) { return *list_.Objects(position); }
    // The entry of a drive, matched exactly (mount points differ in case on Linux); nullptr when
    // the table has none.
    const TmyDrive* find(std::string_view drive) const;
    // The entry whose drive holds path (the longest matching mount point in the table); nullptr
    // when none does.
    const TmyDrive* driveOf(std::string_view path) const;
    // The underlying keyed list, for readers that walk it.
    const TmyHashlist<TmyDrive>& list() const { return list_; }

private:
    TmyHashlist<TmyDrive> list_;
};

// The process-wide drive table, empty until the first readDrives.
TDriveTable& driveTable();

// Rebuilds the process-wide table from the mounts of this machine.
void readDrives();
// Rebuilds table from mounts (in their order), asking probe for the data of each selected mount.
// Of two mounts at one mount point only the later, visible one is kept.
void readDrives(TDriveTable& table, const std::vector<platform::TMount>& mounts, const TDriveProber& probe);

} // namespace ferrant
