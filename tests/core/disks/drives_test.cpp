/*
 * Feeds invented mounts and probe results to readDrives and checks which mounts become drives, in
 * what order, and with which type, sizes and names. TFakeMachine supplies both inputs: readDrives
 * goes through the mounts, asks the prober about the ones it selects and fills a TDriveTable,
 * which the tests then query by index, find or driveOf. Filling a table again replaces its
 * entries. The mount selection and the type texts also have tests of their own, and one test reads
 * the real machine into the shared table behind driveTable, so it needs a readable root volume.
 */
#include "core/disks/drives.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace ferrant {
namespace {

using platform::TMount;

// The pseudo flag comes from the platform's own rule for the type, so an invented mount is classed
// like a real one. The default device has major number 0, which Linux gives to file systems
// without a block device of their own.
TMount mount(const char* point, const char* type, const char* source, const char* device = "0:40") {
    return TMount{point, type, source, platform::isPseudoFsType(type), device, {}};
}

// A machine as the table sees it: mounts in mountinfo order, and per mount point what the
// platform would report. Mount points missing from the map cannot be read.
struct TFakeMachine {
    std::vector<TMount> mounts;
    std::map<std::string, TDriveProbe> probes;
    // Records the mount points asked for, in order, so a test can show that skipped mounts were
    // never touched.
    std::vector<std::string> probed;

    // The returned function keeps a pointer to this object, so the machine has to stay alive and
    // in place while readDrives uses it.
    TDriveProber prober() {
        return [this](const TMount& m) {
            probed.push_back(m.mountPoint);
            const auto it = probes.find(m.mountPoint);
            // A mount point without an entry yields a default probe, which readDrives treats as a
            // volume that could not be read.
            return it == probes.end() ? TDriveProbe{} : it->second;
        };
    }
};

// Builds the probe of a volume that answers. The folder flag keeps its default, and the test with
// a mounted file switches it off itself.
TDriveProbe readable(const char* serial, std::int64_t total, std::int64_t free, const char* label = "",
                     bool removable = false) {
    TDriveProbe p;
    p.volume.ok = true;
    p.volume.serial = serial;
    p.volume.totalBytes = total;
    p.volume.freeBytes = free;
    p.label = label;
    p.removable = removable;
    return p;
}

// Mixes eleven drives with ten mounts that must be left out. The order matters: the expected lists
// follow it and the disc-less drive is checked at index 9, so a mount added in between shifts
// those results.
TFakeMachine desktop() {
    TFakeMachine m;
    m.mounts = {
        mount("/proc", "proc", "proc"),
        mount("/", "ext4", "/dev/sda2", "8:2"),
        mount("/sys", "sysfs", "sysfs"),
        mount("/dev", "devtmpfs", "udev"),
        mount("/dev/shm", "tmpfs", "tmpfs"),
        mount("/run", "tmpfs", "tmpfs"),
        mount("/run/user/1000", "tmpfs", "tmpfs"),
        mount("/run/user/1000/gvfs", "fuse.gvfsd-fuse", "gvfsd-fuse"),
        mount("/boot/efi", "vfat", "/dev/sda1", "8:1"),
        mount("/home", "ext4", "/dev/sda3", "8:3"),
        mount("/tmp", "tmpfs", "tmpfs"),
        mount("/var/lib/docker/overlay2/x/merged", "overlay", "overlay"),
        mount("/mnt/share", "nfs4", "server:/export"),
        mount("/mnt/ram", "ramfs", "ramfs"),
        mount("/srv/scratch", "tmpfs", "tmpfs"),
        mount("/proc/sys/fs/binfmt_misc", "binfmt_misc", "binfmt_misc"),
        mount("/media/anna/USB STICK", "vfat", "/dev/sdb1", "8:17"),
        mount("/run/media/anna/DISC", "iso9660", "/dev/sr0", "11:0"),
        mount("/mnt/backup", "btrfs", "/dev/sdc1", "0:55"),
        mount("/mnt/cd", "udf", "/dev/sr1", "11:1"),
        mount("/home/anna/remote", "fuse.sshfs", "anna@host:/data"),
    };
    // The mounts that are to be left out have no entries here; the selection must not depend on
    // their volume data.
    m.probes = {
        {"/", readable("1234:abcd", 100'000, 40'000, "System")},
        {"/boot/efi", readable("0a0b:0c0d", 500, 400)},
        {"/home", readable("5678:ef01", 900'000, 10'000)},
        {"/tmp", readable("0000:0011", 8'000, 7'999)},
        {"/mnt/share", readable("0000:0033", 1'000'000'000'000, 1)},
        {"/mnt/ram", readable("0000:0034", 0, 0)},
        {"/media/anna/USB STICK", readable("c0de:f00d", 16'000, 15'000, "USB STICK")},
        {"/run/media/anna/DISC", readable("0000:0001", 700, 0, "DISC")},
        {"/mnt/backup", readable("9999:8888", 5, 4, "", true)},
        // "/mnt/cd" has no disc: its volume cannot be read.
        {"/home/anna/remote", readable("0000:0042", 10, 5)},
    };
    return m;
}

TEST(ReadDrivesTest, SelectsDriveMountsInMountOrder) {
    auto machine = desktop();
    TDriveTable table;
    readDrives(table, machine.mounts, machine.prober());
    std::vector<std::string> drives;
    for (int i = 0; i < table.Count(); ++i) {
        drives.push_back(table.Objects(i).drive);
        // The stored index, the list key and the drive path have to agree for each entry, since
        // callers can reach a drive by any of them.
        EXPECT_EQ(table.Objects(i).index, i);
        EXPECT_EQ(table.list().Keys(i), table.Objects(i).drive);
    }
    const std::vector<std::string> expected = {"/",
                                               "/boot/efi",
                                               "/home",
                                               "/tmp",
                                               "/mnt/share",
                                               "/mnt/ram",
                                               "/media/anna/USB STICK",
                                               "/run/media/anna/DISC",
                                               "/mnt/backup",
                                               "/mnt/cd",
                                               "/home/anna/remote"};
    EXPECT_EQ(drives, expected);
    // Only the selected mounts are asked for their volume data.
    EXPECT_EQ(machine.probed, expected);
}

// The codes are written as plain numbers, so the test also fails if an enumerator of the drive
// types is renumbered.
struct TypeCase {
    const char* drive;
    std::uint8_t code;
    const char* text;
};

TEST(ReadDrivesTest, TypesByFileSystemDeviceAndPlace) {
    auto machine = desktop();
    TDriveTable table;
    readDrives(table, machine.mounts, machine.prober());
    const TypeCase cases[] = {
        {"/", 2, "fixed"},
        {"/home", 2, "fixed"},
        {"/tmp", 4, "RAM"},
        {"/mnt/share", 3, "network"},
        {"/mnt/ram", 4, "RAM"},
        {"/media/anna/USB STICK", 1, "removable"}, // mounted under /media
        {"/run/media/anna/DISC", 5, "CD-ROM"},     // a disc, though under /run/media
        {"/mnt/backup", 1, "removable"},           // the device's removable flag
        {"/home/anna/remote", 3, "network"},
        {"/mnt/cd", 0, ""}, // no disc: type unknown, text empty
    };
    for (const auto& c : cases) {
        const TmyDrive* d = table.find(c.drive);
        // find returns null for an unknown drive, so the test must end here before the pointer is
        // used.
        ASSERT_NE(d, nullptr) << c.drive;
        EXPECT_EQ(d->typeCode, c.code) << c.drive;
        EXPECT_EQ(d->typeText, c.text) << c.drive;
    }
}

TEST(ReadDrivesTest, VolumeFieldsOfReadableDrive) {
    auto machine = desktop();
    TDriveTable table;
    readDrives(table, machine.mounts, machine.prober());
    const TmyDrive* home = table.find("/home");
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(home->volumeInfoRead);
    // The root is the drive path with a slash added, except for "/", which already ends in one and
    // stays as it is.
    EXPECT_EQ(home->root, "/home/");
    EXPECT_EQ(home->fileSystem, "ext4");
    EXPECT_EQ(home->serial, "5678:ef01");
    EXPECT_EQ(home->totalBytes, 900'000);
    EXPECT_EQ(home->freeBytes, 10'000);
    // This volume has no label, so the name is just the path. With a label the path follows in
    // brackets, as in "System (/)" below.
    EXPECT_EQ(home->displayName, "/home");
    EXPECT_EQ(home->source, "/dev/sda3");
    const TmyDrive* root = table.find("/");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->root, "/");
    EXPECT_EQ(root->displayName, "System (/)");
    EXPECT_EQ(table.find("/media/anna/USB STICK")->displayName, "USB STICK (/media/anna/USB STICK)");
    // The value is far above the 32-bit range of about 4.3 billion, so a narrower field on the way
    // would show up here.
    EXPECT_EQ(table.find("/mnt/share")->totalBytes, 1'000'000'000'000);
}

TEST(ReadDrivesTest, UnreadableVolumeKeepsItsEntryWithEmptyFields) {
    auto machine = desktop();
    TDriveTable table;
    readDrives(table, machine.mounts, machine.prober());
    const TmyDrive* cd = table.find("/mnt/cd");
    ASSERT_NE(cd, nullptr);
    EXPECT_FALSE(cd->volumeInfoRead);
    EXPECT_EQ(cd->root, "");
    EXPECT_EQ(cd->serial, "");
    // The mount itself says udf, yet an unreadable volume reports its file system as unknown.
    EXPECT_EQ(cd->fileSystem, "unknown");
    EXPECT_EQ(cd->totalBytes, 0);
    EXPECT_EQ(cd->freeBytes, 0);
    EXPECT_EQ(cd->displayName, "/mnt/cd");
    // Nine drives precede this one, so it keeps its place in the order although nothing could be
    // read.
    EXPECT_EQ(cd->index, 9);
}

TEST(ReadDrivesTest, LaterMountAtSamePointHidesEarlierAndFileMountsAreSkipped) {
    TFakeMachine machine;
    // Of these five mounts three remain. The first /mnt/x is hidden by the nfs mount at the same
    // point, which keeps its own later position and so ends up behind /mnt/y.
    machine.mounts = {mount("/", "ext4", "/dev/sda2"), mount("/mnt/x", "ext4", "/dev/sdb1"),
                      mount("/etc/hosts", "ext4", "/dev/sda2"), mount("/mnt/y", "ext4", "/dev/sdd1"),
                      mount("/mnt/x", "nfs", "server:/x")};
    machine.probes = {{"/", readable("0000:0001", 1, 1)},
                      {"/mnt/x", readable("0000:0002", 2, 2)},
                      {"/mnt/y", readable("0000:0003", 3, 3)}};
    TDriveProbe file = readable("0000:0004", 4, 4);
    // Nothing in the mount entry tells a mounted file from a folder, as the type is ext4 as usual;
    // only the probe does.
    file.isFolder = false;
    machine.probes["/etc/hosts"] = file;
    TDriveTable table;
    readDrives(table, machine.mounts, machine.prober());
    ASSERT_EQ(table.Count(), 3);
    EXPECT_EQ(table.Objects(0).drive, "/");
    EXPECT_EQ(table.Objects(1).drive, "/mnt/y");
    EXPECT_EQ(table.Objects(2).drive, "/mnt/x");
    // Both mounts at this point share one probe, so the type is what shows that the later one won.
    EXPECT_EQ(table.Objects(2).typeCode, driveNetwork);
    EXPECT_EQ(table.Objects(2).index, 2);
}

TEST(ReadDrivesTest, OverlayRootOfAContainerIsShown) {
    TFakeMachine machine;
    // An overlay counts as a drive only at "/" here, where it is the container's root. The second
    // one is dropped, like the docker overlay in desktop.
    machine.mounts = {mount("/", "overlay", "overlay"), mount("/etc/x", "overlay", "overlay")};
    machine.probes = {{"/", readable("0000:0001", 1, 1)}};
    TDriveTable table;
    readDrives(table, machine.mounts, machine.prober());
    ASSERT_EQ(table.Count(), 1);
    EXPECT_EQ(table.Objects(0).typeCode, driveFixed);
}

TEST(ReadDrivesTest, RebuildingReplacesTheEntries) {
    auto machine = desktop();
    TDriveTable table;
    readDrives(table, machine.mounts, machine.prober());
    // Makes sure the table was well filled before, so that the single entry below really shows a
    // replacement.
    ASSERT_GT(table.Count(), 3);
    machine.mounts = {mount("/", "ext4", "/dev/sda2")};
    readDrives(table, machine.mounts, machine.prober());
    ASSERT_EQ(table.Count(), 1);
    EXPECT_EQ(table.Objects(0).drive, "/");
    EXPECT_EQ(table.find("/home"), nullptr);
}

TEST(DriveTableTest, FindMatchesExactlyAndDriveOfTakesLongestDrive) {
    TFakeMachine machine;
    // No probes are given, so all four volumes are unreadable; find and driveOf work from the
    // paths alone. Two mount points differ only in case and must stay separate drives.
    machine.mounts = {mount("/", "ext4", "/dev/a"), mount("/mnt/A", "ext4", "/dev/b"),
                      mount("/mnt/a", "ext4", "/dev/c"), mount("/home", "ext4", "/dev/d")};
    TDriveTable table;
    readDrives(table, machine.mounts, machine.prober());
    ASSERT_EQ(table.Count(), 4);
    ASSERT_NE(table.find("/mnt/a"), nullptr);
    EXPECT_EQ(table.find("/mnt/a")->source, "/dev/c");
    EXPECT_EQ(table.find("/mnt/A")->source, "/dev/b");
    EXPECT_EQ(table.find("/HOME"), nullptr);
    EXPECT_EQ(table.find("/nothing"), nullptr);

    EXPECT_EQ(table.driveOf("/home/anna/x.txt")->drive, "/home");
    EXPECT_EQ(table.driveOf("/home/")->drive, "/home");
    // The text "/home" also begins this path, but the match has to end at a folder boundary, so
    // the file belongs to "/".
    EXPECT_EQ(table.driveOf("/homework/x")->drive, "/");
    EXPECT_EQ(table.driveOf("/mnt/a/f")->drive, "/mnt/a");
    // A relative path lies on no drive, not even on "/".
    EXPECT_EQ(table.driveOf("relative"), nullptr);
}

// One mount and whether it should become a drive. The name turns into part of the test's name, so
// it must be unique and consist of letters, digits or underscores.
struct SelectCase {
    const char* name;
    const char* point;
    const char* type;
    const char* source;
    bool selected;
};

class IsDriveMountTest : public ::testing::TestWithParam<SelectCase> {};

TEST_P(IsDriveMountTest, Selects) {
    const auto& c = GetParam();
    // The decision rests on the mount entry alone, without a probe.
    EXPECT_EQ(isDriveMount(mount(c.point, c.type, c.source)), c.selected) << c.point << " " << c.type;
}

// Several cases sit just beside a rule: /tmpx only begins like /tmp and /runner only begins like
// /run, so whole folder names must match. Tmpfs counts at /media but not at /var/tmp, and a stick
// below /run/media is a drive although /run/lock is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, IsDriveMountTest,
    ::testing::Values(SelectCase{"XfsOnADisk", "/data", "xfs", "/dev/nvme0n1p3", true},
                      SelectCase{"FuseblkOnADisk", "/mnt/win", "fuseblk", "/dev/sda4", true},
                      SelectCase{"ZfsPool", "/tank", "zfs", "tank", true},
                      SelectCase{"CifsShare", "/mnt/nas", "cifs", "//nas/share", true},
                      SelectCase{"TmpfsAtMedia", "/media", "tmpfs", "tmpfs", true},
                      SelectCase{"TmpfsAtVarTmp", "/var/tmp", "tmpfs", "tmpfs", false},
                      SelectCase{"TmpfsNamedLikeTmp", "/tmpx", "tmpfs", "tmpfs", false},
                      SelectCase{"DevShm", "/dev/shm", "tmpfs", "tmpfs", false},
                      SelectCase{"RunLock", "/run/lock", "tmpfs", "tmpfs", false},
                      SelectCase{"Cgroup", "/sys/fs/cgroup", "cgroup2", "cgroup2", false},
                      SelectCase{"ProcNfsd", "/proc/fs/nfsd", "nfsd", "nfsd", false},
                      SelectCase{"Mqueue", "/dev/mqueue", "mqueue", "mqueue", false},
                      SelectCase{"Autofs", "/srv/auto", "autofs", "systemd-1", false},
                      SelectCase{"Lxcfs", "/var/lib/lxcfs", "fuse.lxcfs", "lxcfs", false},
                      SelectCase{"Ext4AtRunnerBesideRun", "/runner", "ext4", "/dev/sde1", true},
                      SelectCase{"ExfatBelowRunMedia", "/run/media/u/STICK", "exfat", "/dev/sdf1", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Code 0 reads "unknown" here, whereas readDrives leaves the type text of an unreadable drive
// empty.
TEST(DriveTypeTextTest, Texts) {
    const char* texts[] = {"unknown", "removable", "fixed", "network", "RAM", "CD-ROM"};
    for (std::uint8_t code = 0; code < 6; ++code)
        EXPECT_EQ(driveTypeText(code), texts[code]);
    // 6 is the first code beyond the known ones and gives an empty text.
    EXPECT_EQ(driveTypeText(6), "");
}

TEST(ReadDrivesTest, ThisMachine) {
    readDrives();
    TDriveTable& table = driveTable();
    ASSERT_GT(table.Count(), 0);
    const TmyDrive* root = table.find("/");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->volumeInfoRead);
    EXPECT_EQ(root->root, "/");
    EXPECT_GT(root->totalBytes, 0);
    EXPECT_LE(root->freeBytes, root->totalBytes);
    std::set<std::string> seen;
    for (int i = 0; i < table.Count(); ++i) {
        const TmyDrive& d = table.Objects(i);
        EXPECT_EQ(d.index, i);
        // insert reports false for a path already in the set, so this fails if a drive is listed
        // twice.
        EXPECT_TRUE(seen.insert(d.drive).second) << d.drive;
        // Searching backwards from position 0 can only match at the start, so a result of 0 means
        // the path begins with this text.
        EXPECT_NE(d.drive.rfind("/proc", 0), 0u) << d.drive;
        EXPECT_NE(d.drive.rfind("/sys", 0), 0u) << d.drive;
    }
    readDrives(); // a second read replaces the first without leaking
    // Entries left over from the first read would make this count larger than the set of paths
    // seen.
    EXPECT_EQ(driveTable().Count(), static_cast<int>(seen.size()));
}

} // namespace
} // namespace ferrant
