/*
 * Picks the mounts that count as drives, classifies them and keeps them in a table keyed by mount
 * point. readDrives empties the table, then passes each selected mount to the prober, builds a
 * record from the answer with makeDrive and appends it. Selection in isDriveMount and
 * classification in driveTypeOf share the same file system tests, so a new kind of file system has
 * to be known to both. The prober is a parameter, so a table can also be filled from supplied
 * mounts and figures.
 */
#include "core/disks/drives.h"

#include "core/platform/files.h"

#include <array>
#include <unordered_map>

namespace ferrant {

namespace {

// The character after the prefix must be a slash, so "/mediafiles" is not below "/media". folder
// must come without a trailing slash. For the folder "/" a path like "/home" fails this test,
// which is why driveOf treats the root separately.
bool isAtOrBelow(std::string_view path, std::string_view folder) {
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}

template <std::size_t N> bool isOneOf(const std::string& text, const std::array<const char*, N>& names) {
    for (const char* n : names)
        if (text == n) return true;
    return false;
}

bool isNetworkFs(const std::string& fsType) {
    static const std::array<const char*, 24> types = {"nfs",           "nfs4",           "cifs",
                                                      "smb3",          "smbfs",          "ncpfs",
                                                      "afs",           "ceph",           "glusterfs",
                                                      "lustre",        "davfs",          "9p",
                                                      "virtiofs",      "fuse.sshfs",     "fuse.rclone",
                                                      "fuse.s3fs",     "fuse.curlftpfs", "fuse.davfs2",
                                                      "fuse.gcsfuse",  "fuse.glusterfs", "fuse.ceph-fuse",
                                                      "fuse.smbnetfs", "fuse.goofys",    "fuse.juicefs"};
    return isOneOf(fsType, types);
}

bool isRamFs(const std::string& fsType) {
    return fsType == "tmpfs" || fsType == "ramfs";
}

bool isCdFs(const std::string& fsType) {
    return fsType == "iso9660" || fsType == "udf";
}

// File systems on block devices; ZFS and bcachefs name a pool or a device list as their source.
bool isOnBlockDevice(const platform::TMount& m) {
    return m.source.rfind("/dev/", 0) == 0 || m.fsType == "zfs" || m.fsType == "bcachefs";
}

bool isSystemMount(const std::string& mountPoint) {
    // Must come before the loop, since "/run/media" lies below "/run" and would be rejected there.
    if (isAtOrBelow(mountPoint, "/run/media")) return false;
    for (const char* system : {"/proc", "/sys", "/dev", "/run"})
        if (isAtOrBelow(mountPoint, system)) return true;
    return false;
}

bool isRemovableMediaFolder(const std::string& mountPoint) {
    return isAtOrBelow(mountPoint, "/media") || isAtOrBelow(mountPoint, "/run/media");
}

// Builds the record but leaves index at -1 for readDrives to set. A volume that could not be read
// still gets a record, with both sizes 0.
std::unique_ptr<TmyDrive> makeDrive(const platform::TMount& mount, const TDriveProbe& probe) {
    auto drive = std::make_unique<TmyDrive>();
    drive->drive = mount.mountPoint;
    drive->source = mount.source;
    drive->mountOptions = mount.options;
    if (probe.volume.ok) {
        drive->volumeInfoRead = true;
        drive->root = platform::withTrailingSlash(mount.mountPoint);
        drive->serial = probe.volume.serial;
        drive->fileSystem = mount.fsType;
        drive->typeCode = driveTypeOf(mount, probe.removable);
        drive->typeText = driveTypeText(drive->typeCode);
        drive->totalBytes = probe.volume.totalBytes;
        drive->freeBytes = probe.volume.freeBytes;
    } else {
        // The type is known only together with the volume data: an unreadable volume stays
        // "unknown" with an empty type text.
        drive->fileSystem = "unknown";
    }
    drive->displayName = probe.label.empty() ? mount.mountPoint : probe.label + " (" + mount.mountPoint + ")";
    return drive;
}

} // namespace

std::string driveTypeText(std::uint8_t typeCode) {
    // Indexed by type code, so the order must follow the values from driveUnknown to driveCdRom.
    static const std::array<const char*, 6> texts = {"unknown", "removable", "fixed",
                                                     "network", "RAM",       "CD-ROM"};
    return typeCode < texts.size() ? std::string(texts[typeCode]) : std::string();
}

bool isDriveMount(const platform::TMount& mount) {
    const std::string& mp = mount.mountPoint;
    // These exclusions outrank the file system type: even a network share mounted below /run is
    // left out.
    if (mount.isPseudo || platform::isPseudoFsType(mount.fsType) || mp.empty() || mp[0] != '/' ||
        isSystemMount(mp))
        return false;
    if (isNetworkFs(mount.fsType)) return true;
    // RAM file systems are settled here. "/tmp" must match exactly, so a tmpfs at /tmp/build is no
    // drive, while one at /mnt/ram is.
    if (isRamFs(mount.fsType))
        return mp == "/" || mp == "/tmp" || isAtOrBelow(mp, "/mnt") || isAtOrBelow(mp, "/media");
    // Whatever holds "/" is shown, an overlay in a container too.
    return isOnBlockDevice(mount) || mp == "/";
}

std::uint8_t driveTypeOf(const platform::TMount& mount, bool removable) {
    // Tested first because a disc normally has a /dev/ source too and would otherwise come out as
    // fixed or removable.
    if (isCdFs(mount.fsType)) return driveCdRom;
    if (isNetworkFs(mount.fsType)) return driveNetwork;
    if (isRamFs(mount.fsType)) return driveRam;
    // The mount folder counts as well as the device flag: a disk not flagged as removable still
    // becomes driveRemovable when it is mounted at /media/usb.
    if (isOnBlockDevice(mount) || mount.mountPoint == "/")
        return removable || isRemovableMediaFolder(mount.mountPoint) ? driveRemovable : driveFixed;
    return driveUnknown;
}

TDriveProbe probeMount(const platform::TMount& mount) {
    TDriveProbe probe;
    // Only a path that exists and is not a directory is ruled out. One that fileExists does not
    // find still passes as a folder.
    probe.isFolder = !platform::fileExists(mount.mountPoint) || platform::isDirectory(mount.mountPoint);
    if (!probe.isFolder) return probe;
    probe.volume = platform::readVolume(mount.mountPoint);
    // Other mounts, such as network shares, keep the defaults: an empty label and not removable.
    if (isOnBlockDevice(mount)) {
        probe.label = platform::volumeLabel(mount);
        probe.removable = platform::isRemovableDevice(mount);
    }
    return probe;
}

int TDriveTable::add(std::unique_ptr<TmyDrive> drive) {
    // Copied in a statement of its own, because release() empties the pointer and the order in
    // which call arguments are evaluated is not fixed.
    const std::string key = drive->drive;
    // Add, not AddUnique: "/mnt/A" and "/mnt/a" are two drives though the list's keys ignore case.
    return list_.Add(key, drive.release());
}

const TmyDrive* TDriveTable::find(std::string_view drive) const {
    // The lookup ignores case, so a search for "/mnt/a" may land on "/mnt/A". The exact comparison
    // catches that, and the loop then goes through all the keys. A negative index means that no
    // key matches even without regard to case, so no loop is needed.
    const int i = list_.IndexOf(drive);
    if (i < 0) return nullptr;
    if (list_.Keys(i) == drive) return list_.Objects(i);
    for (int j = 0; j < list_.Count(); ++j)
        if (list_.Keys(j) == drive) return list_.Objects(j);
    return nullptr;
}

const TmyDrive* TDriveTable::driveOf(std::string_view path) const {
    const TmyDrive* best = nullptr;
    for (int i = 0; i < list_.Count(); ++i) {
        const TmyDrive* d = list_.Objects(i);
        const bool holds =
            (d->drive == "/" && !path.empty() && path[0] == '/') || isAtOrBelow(path, d->drive);
        // Mounts nest, so several can hold the path: for "/home/u/x" both "/" and "/home" do, and
        // the longer "/home" wins whatever the table order.
        if (holds && (!best || d->drive.size() > best->drive.size())) best = d;
    }
    return best;
}

TDriveTable& driveTable() {
    static TDriveTable table;
    return table;
}

void readDrives(TDriveTable& table, const std::vector<platform::TMount>& mounts, const TDriveProber& probe) {
    // Frees the old records, so pointers and references obtained earlier from find, driveOf or
    // Objects must not be used after this.
    table.clear();
    // A later mount at the same point hides the earlier one.
    std::unordered_map<std::string, std::size_t> lastAt;
    // Later indexes overwrite earlier ones: with mounts 2 and 5 both at "/mnt", the map holds 5
    // and the loop below skips 2.
    for (std::size_t i = 0; i < mounts.size(); ++i)
        lastAt[mounts[i].mountPoint] = i;
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        const auto& mount = mounts[i];
        // The hidden mount is dropped whatever covers it. If the later mount is not a drive, the
        // mount point gets no entry at all.
        if (lastAt[mount.mountPoint] != i || !isDriveMount(mount)) continue;
        const TDriveProbe data = probe(mount);
        if (!data.isFolder) continue;
        auto drive = makeDrive(mount, data);
        // Set before add, while Count() is still the position the record will take and the pointer
        // has not been given away.
        drive->index = table.Count();
        table.add(std::move(drive));
    }
}

void readDrives() {
    readDrives(driveTable(), platform::readMounts(), probeMount);
}

} // namespace ferrant
