/*
 * Checks the reading of the mount table and the questions answered from it. Text in the form of
 * /proc/self/mountinfo is decoded and parsed into TMount entries; drivePart and isDriveRoot then
 * match paths against such a list, and the volume functions report size, serial, label and whether
 * a device is removable. Most tests use made-up tables or folders so that results do not depend on
 * the machine. A few ask the running system and check only what holds on any Linux machine, and
 * the last one really mounts something in a separate process.
 */
#include "core/platform/files.h"
#include "core/platform/mounts.h"
#include "core/support/mount_namespace.h"
#include "core/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace ferrant::platform {
namespace {

// The name becomes part of the test's name, so it must be unique in its list and made of letters
// and digits only.
struct EscapeCase {
    const char* name;
    std::string text;
    std::string expected;
};

class MountEscapeTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(MountEscapeTest, Decodes) {
    EXPECT_EQ(decodeMountEscapes(GetParam().text), GetParam().expected);
}

// The doubled backslash puts a real one into the text, followed by octal digits: \040 is 32, a
// blank, and \303\244 are the two UTF-8 bytes C3 A4. An escape counts only with three octal
// digits, so \04 at the end and \08a stay as they are.
INSTANTIATE_TEST_SUITE_P(Cases, MountEscapeTest,
                         ::testing::Values(EscapeCase{"Plain", "/mnt/data", "/mnt/data"},
                                           EscapeCase{"Blank", "/mnt/my\\040disk", "/mnt/my disk"},
                                           EscapeCase{"TabAndNewline", "/a\\011b\\012c", "/a\tb\nc"},
                                           EscapeCase{"Backslash", "/a\\134b", "/a\\b"},
                                           EscapeCase{"AtTheEnd", "/x\\040", "/x "},
                                           EscapeCase{"TooShortStays", "/x\\04", "/x\\04"},
                                           EscapeCase{"NotOctalStays", "/x\\08a", "/x\\08a"},
                                           EscapeCase{"LoneBackslash", "/x\\", "/x\\"},
                                           EscapeCase{"NonAscii", "/media/\\303\\244", "/media/\xC3\xA4"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Eight lines, of which the garbage and the blank one must be skipped. The tags before the lone
// "-" vary in number: /home has two, /proc one and /mnt/my share none, so the type and source can
// be found only by looking for the dash. The last line has no newline and must still be read.
const char* const sampleMountInfo =
    "22 28 0:21 / /proc rw,relatime shared:5 - proc proc rw\n"
    "28 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
    "31 28 8:3 / /home rw,relatime shared:2 master:7 - ext4 /dev/sda3 rw,errors=remount-ro\n"
    "garbage line\n"
    "\n"
    "40 28 0:45 / /mnt/my\\040share rw - nfs4 server:/export\\040dir rw,vers=4.2\n"
    "41 28 0:46 / /tmp rw - tmpfs tmpfs rw\n"
    "42 28 0:47 /sub /srv/bind rw - btrfs /dev/sdb1 rw,subvol=/sub";

TEST(ParseMountInfoTest, ReadsFieldsAroundOptionalOnes) {
    const auto mounts = parseMountInfo(sampleMountInfo);
    ASSERT_EQ(mounts.size(), 6u);
    EXPECT_EQ(mounts[0].mountPoint, "/proc");
    EXPECT_TRUE(mounts[0].isPseudo);
    EXPECT_EQ(mounts[1].mountPoint, "/");
    EXPECT_EQ(mounts[1].fsType, "ext4");
    EXPECT_EQ(mounts[1].source, "/dev/sda2");
    EXPECT_EQ(mounts[1].device, "8:2");
    EXPECT_FALSE(mounts[1].isPseudo);
    EXPECT_EQ(mounts[2].mountPoint, "/home");
    EXPECT_EQ(mounts[2].source, "/dev/sda3");
    EXPECT_EQ(mounts[3].mountPoint, "/mnt/my share");
    EXPECT_EQ(mounts[3].fsType, "nfs4");
    EXPECT_EQ(mounts[3].source, "server:/export dir");
    EXPECT_EQ(mounts[4].fsType, "tmpfs");
    // A bind mount names two paths. The folder inside the file system, /sub, comes first and must
    // not be taken for the mount point.
    EXPECT_EQ(mounts[5].mountPoint, "/srv/bind");
    EXPECT_EQ(mounts[5].source, "/dev/sdb1");
    // The mount's options, then the file system's own without a second "rw".
    EXPECT_EQ(mounts[1].options, "rw,relatime");
    EXPECT_EQ(mounts[2].options, "rw,relatime,errors=remount-ro");
    EXPECT_EQ(mounts[3].options, "rw,vers=4.2");
}

TEST(ParseMountInfoTest, PseudoTypes) {
    for (const char* t : {"proc", "sysfs", "devtmpfs", "cgroup2", "autofs", "binfmt_misc", "efivarfs"})
        EXPECT_TRUE(isPseudoFsType(t)) << t;
    // tmpfs holds real files and so is not pseudo, although no disk is behind it. An unknown or
    // empty type is not pseudo either.
    for (const char* t : {"ext4", "tmpfs", "nfs", "btrfs", "fuseblk", ""})
        EXPECT_FALSE(isPseudoFsType(t)) << t;
}

// Builds a table whose entries differ only in their mount point, the part that path matching is
// tested on.
std::vector<TMount> mountsAt(std::initializer_list<const char*> points) {
    std::vector<TMount> mounts;
    for (const char* p : points)
        mounts.push_back(TMount{p, "ext4", "/dev/x", false, "8:1", {}});
    return mounts;
}

struct PartCase {
    const char* name;
    std::string path;
    std::string expected;
};

class DrivePartTest : public ::testing::TestWithParam<PartCase> {};

TEST_P(DrivePartTest, LongestMatchingMountPoint) {
    // /home/user/data/a/b/ lies below "/", "/home" and "/home/user/data", and the longest wins. A
    // match must end at a slash or at the end of the path: /homework/x begins with "/home" but
    // goes on with "w", so it belongs to "/".
    const auto mounts = mountsAt({"/", "/home", "/home/user/data", "/mnt/my disk"});
    EXPECT_EQ(drivePart(GetParam().path, mounts), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DrivePartTest,
                         ::testing::Values(PartCase{"Root", "/", "/"},
                                           PartCase{"TopFile", "/etc/passwd", "/"},
                                           PartCase{"MountItself", "/home", "/home"},
                                           PartCase{"MountWithSlash", "/home/", "/home"},
                                           PartCase{"BelowMount", "/home/user/x.txt", "/home"},
                                           PartCase{"NameSharingPrefix", "/homework/x", "/"},
                                           PartCase{"Nested", "/home/user/data/a/b/", "/home/user/data"},
                                           PartCase{"Blank", "/mnt/my disk/f", "/mnt/my disk"},
                                           PartCase{"Relative", "home/x", ""}, PartCase{"Empty", "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DrivePartTest, NoRootMountMeansNoMatchOutsideMounts) {
    // Without an entry for "/" a path outside the mounts has no drive part, and the answer is
    // empty and not a guessed "/".
    const auto mounts = mountsAt({"/home"});
    EXPECT_EQ(drivePart("/etc/x", mounts), "");
    EXPECT_EQ(drivePart("/home/x", mounts), "/home");
}

TEST(IsDriveRootTest, RootAndMountPointsOnly) {
    const auto mounts = mountsAt({"/", "/home", "/mnt/my disk"});
    EXPECT_TRUE(isDriveRoot("/", mounts));
    EXPECT_TRUE(isDriveRoot("/home", mounts));
    EXPECT_TRUE(isDriveRoot("/home/", mounts));
    EXPECT_TRUE(isDriveRoot("/mnt/my disk/", mounts));
    EXPECT_FALSE(isDriveRoot("/home/user", mounts));
    // /mnt only contains a mount point and is not one itself.
    EXPECT_FALSE(isDriveRoot("/mnt", mounts));
    // "/" is a drive root even when the table is empty, for instance when it could not be read.
    EXPECT_TRUE(isDriveRoot("/", {}));
    // This machine: "/" always is one, and a fresh temporary folder is not.
    test::TTempDir dir;
    EXPECT_TRUE(isDriveRoot("/"));
    EXPECT_FALSE(isDriveRoot(dir.folder()));
}

TEST(VolumeTest, SerialFromLow32BitsOfFsid) {
    // The low half of the value is 9ABCDEF0, written as two groups of four lowercase digits. Small
    // values keep their leading zeros, so the text is nine characters long.
    EXPECT_EQ(volumeSerial(0x123456789ABCDEF0ULL), "9abc:def0");
    EXPECT_EQ(volumeSerial(0x0000000000010002ULL), "0001:0002");
    EXPECT_EQ(volumeSerial(0), "0000:0000");
}

TEST(VolumeTest, ReadsAMountedVolume) {
    test::TTempDir dir;
    const auto info = readVolume(dir.folder());
    ASSERT_TRUE(info.ok);
    EXPECT_GT(info.totalBytes, 0);
    EXPECT_GE(info.freeBytes, 0);
    EXPECT_LE(info.freeBytes, info.totalBytes);
    // Stops the test on a wrong length, since the loop below reads nine positions.
    ASSERT_EQ(info.serial.size(), 9u) << info.serial;
    for (std::size_t i = 0; i < 9; ++i) {
        const char c = info.serial[i];
        EXPECT_TRUE(i == 4 ? c == ':' : ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) << info.serial;
    }
    EXPECT_FALSE(readVolume(dir.folder() + "missing").ok);
}

TEST(VolumeTest, UdevLabelEscapes) {
    EXPECT_EQ(decodeUdevEscapes("My\\x20Disk"), "My Disk");
    EXPECT_EQ(decodeUdevEscapes("a\\x2fb"), "a/b");
    EXPECT_EQ(decodeUdevEscapes("plain"), "plain");
    // An escape needs two hexadecimal digits. One that is cut short or has other letters stays in
    // the text unchanged.
    EXPECT_EQ(decodeUdevEscapes("bad\\x2"), "bad\\x2");
    EXPECT_EQ(decodeUdevEscapes("bad\\xzz"), "bad\\xzz");
}

void writeText(const std::string& path, const std::string& text) {
    // The stream is a temporary that is destroyed at the end of the statement, so the text is
    // written and the file closed before a test reads it.
    std::ofstream(path) << text;
}

TEST(VolumeTest, RemovableFlagOfDiskAndPartition) {
    // The layout of /sys/block: a disk's folder holds its flag and one folder per partition.
    test::TTempDir sys;
    ASSERT_TRUE(createFolders(sys.folder() + "sdb/sdb1"));
    ASSERT_TRUE(createFolders(sys.folder() + "sda/sda1"));
    writeText(sys.folder() + "sdb/removable", "1\n");
    // The partition's folder gets no removable flag of its own, so the answer for sdb1 has to come
    // from the disk's folder above it.
    writeText(sys.folder() + "sdb/sdb1/partition", "1\n");
    writeText(sys.folder() + "sda/removable", "0\n");
    writeText(sys.folder() + "sda/sda1/partition", "1\n");
    EXPECT_TRUE(isRemovableBlockFolder(sys.folder() + "sdb"));
    EXPECT_TRUE(isRemovableBlockFolder(sys.folder() + "sdb/sdb1"));
    EXPECT_FALSE(isRemovableBlockFolder(sys.folder() + "sda"));
    EXPECT_FALSE(isRemovableBlockFolder(sys.folder() + "sda/sda1"));
    EXPECT_FALSE(isRemovableBlockFolder(sys.folder() + "none"));
}

TEST(VolumeTest, NonDeviceSourcesHaveNoLabelAndAreNotRemovable) {
    // Neither source is a path to a device, so there is nothing to look up, and the answers are an
    // empty label and false.
    EXPECT_EQ(volumeLabel("server:/export"), "");
    EXPECT_EQ(volumeLabel("tmpfs"), "");
    EXPECT_FALSE(isRemovableDevice("server:/export"));
    EXPECT_FALSE(isRemovableDevice(TMount{"/tmp", "tmpfs", "tmpfs", false, "0:46", {}}));
}

TEST(ReadMountsTest, ThisMachineHasARootMount) {
    const auto mounts = readMounts();
    ASSERT_FALSE(mounts.empty());
    bool root = false;
    for (const auto& m : mounts) {
        EXPECT_EQ(m.mountPoint.front(), '/');
        EXPECT_EQ(m.isPseudo, isPseudoFsType(m.fsType));
        // Asked only if /proc is mounted as such, because the list depends on the machine.
        if (m.mountPoint == "/proc" && m.fsType == "proc") {
            EXPECT_TRUE(m.isPseudo);
        }
        root = root || m.mountPoint == "/";
    }
    EXPECT_TRUE(root);
    // At least the root mount covers this path, so an empty answer would mean that matching failed
    // on a real table.
    EXPECT_FALSE(drivePart("/proc/self", mounts).empty());
}

// Runs in a fresh process (a death test), in a mount namespace of its own, so that the mount is
// seen by nobody else. Exit code 0 means every answer was right.
[[noreturn]] void mountAndAskAgain() {
    // _exit ends the process without running exit handlers or destructors. Code 1 means the
    // preparation failed; 2 to 5 name the step below that went wrong.
    if (!test::enterPrivateMountNamespace()) ::_exit(1);
    std::string dir = "/tmp/ferrant-mnt-XXXXXX";
    // mkdtemp replaces the six X in place, so dir holds the real name from here on.
    if (::mkdtemp(dir.data()) == nullptr) ::_exit(1);
    int code = 0;
    // This question has to come before the mount: it makes the table be read once, so the next
    // answer shows whether a later change is noticed. The second question adds a slash to the
    // path, and the third, after the unmount, must be false again.
    if (isDriveRoot(dir))
        code = 2;
    else if (::mount("none", dir.c_str(), "tmpfs", 0, nullptr) != 0)
        code = 3;
    else if (!isDriveRoot(dir + "/"))
        code = 4;
    else if (::umount(dir.c_str()) != 0 || isDriveRoot(dir))
        code = 5;
    ::rmdir(dir.c_str());
    ::_exit(code);
}

TEST(MountTableDeathTest, NoticesMountsMadeAfterTheFirstQuestion) {
    if (!test::canUnshareMounts()) GTEST_SKIP() << "no private mount namespace possible here";
    // The threadsafe style starts the test program anew for the child, so no earlier test has
    // asked about mounts there and the first question really is the first. It must be set before
    // EXPECT_EXIT runs.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(mountAndAskAgain(), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace ferrant::platform
