// How the folders of a multi-threaded run are divided into worker groups: by drive through the
// drive table (network mounts together), by drive text, and by folder, dividing one folder's
// subfolders between two workers.

#include "core/disks/drives.h"
#include "core/engine/dir_grouping.h"
#include "core/support/fixture_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace ferrant {
namespace {

using platform::TMount;

std::vector<TMount> machine() {
    return {{"/", "ext4", "/dev/sda1", false, "8:1", {}},
            {"/mnt/d", "ext4", "/dev/sdb1", false, "8:17", {}},
            {"/net/a", "nfs4", "srv:/a", false, "0:50", {}},
            {"/net/b", "cifs", "//srv/b", false, "0:51", {}},
            {"/run/user/1000", "tmpfs", "tmpfs", false, "0:60", {}}};
}

// The drive table of machine(): the two disks and the two shares; the tmpfs is not a drive.
void fillTable(TDriveTable& table) {
    auto add = [&](const char* drive, std::uint8_t type) {
        auto d = std::make_unique<TmyDrive>();
        d->drive = drive;
        d->index = table.Count();
        d->typeCode = type;
        table.add(std::move(d));
    };
    add("/", driveFixed);
    add("/mnt/d", driveFixed);
    add("/net/a", driveNetwork);
    add("/net/b", driveNetwork);
}

// Each group as its entries "path" or "path (sub)".
std::vector<std::vector<std::string>> groups(const TDirLists& lists) {
    std::vector<std::vector<std::string>> out;
    for (int g = 0; g < lists.Count(); ++g) {
        std::vector<std::string> entries;
        const TDirGroup& group = lists.group(g);
        for (int i = 0; i < group.Count(); ++i)
            entries.push_back(group.Objects(i)->path + (group.Objects(i)->subfolders ? " (sub)" : ""));
        out.push_back(entries);
    }
    return out;
}

using TGroups = std::vector<std::vector<std::string>>;

TEST(ParallelGrouping, ByPhysicalDriveOneGroupPerDiskInFolderOrderWithNetworkMountsTogether) {
    TDriveTable table;
    fillTable(table);
    TDirLists lists;
    struct TCase {
        std::vector<TDirSlot> folders;
        TGroups expected;
    };
    const TCase cases[] = {
        {{{"/home/a/", true}, {"/mnt/d/x/", true}}, {{"/home/a/ (sub)"}, {"/mnt/d/x/ (sub)"}}},
        {{{"/mnt/d/x/", false}, {"/home/a/", true}, {"/srv/", true}, {"/opt/", false}},
         {{"/mnt/d/x/"}, {"/home/a/ (sub)", "/srv/ (sub)", "/opt/"}}},
        {{{"/home/", true}, {"/net/a/p/", true}, {"/net/b/q/", true}},
         {{"/home/ (sub)"}, {"/net/a/p/ (sub)", "/net/b/q/ (sub)"}}},
        // A mount the table lacks shares the extra group of the network mounts.
        {{{"/run/user/1000/t/", true}, {"/net/b/", true}, {"/", false}},
         {{"/run/user/1000/t/ (sub)", "/net/b/ (sub)"}, {"/"}}},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(groupFoldersPhysical(lists, c.folders, machine(), table),
                  static_cast<int>(c.expected.size()));
        EXPECT_EQ(groups(lists), c.expected);
    }
}

TEST(ParallelGrouping, ByDriveTextEachShareIsAGroupOfItsOwn) {
    TDirLists lists;
    std::vector<TDirSlot> folders{
        {"/home/", true}, {"/net/a/p/", true}, {"/net/b/q/", true}, {"/etc/", false}};
    EXPECT_EQ(groupFoldersByDrive(lists, folders, machine()), 3);
    EXPECT_EQ(groups(lists), (TGroups{{"/home/ (sub)", "/etc/"}, {"/net/a/p/ (sub)"}, {"/net/b/q/ (sub)"}}));
}

TEST(ParallelGrouping, ARunChoosesByDriveAndFallsBackToFoldersForASingleGroup) {
    TDriveTable table;
    fillTable(table);
    TDirLists lists;
    bool byDrive = false;
    std::vector<TDirSlot> shares{{"/net/a/p/", true}, {"/net/b/q/", true}};
    // Two shares fall into one group by physical drive: divided by folder, with the folder limit.
    EXPECT_EQ(groupFoldersForRun(lists, shares, machine(), table, true, byDrive), 2);
    EXPECT_FALSE(byDrive);
    EXPECT_EQ(groups(lists), (TGroups{{"/net/a/p/ (sub)"}, {"/net/b/q/ (sub)"}}));
    // By drive text they are two groups already, with the drive limit.
    EXPECT_EQ(groupFoldersForRun(lists, shares, machine(), table, false, byDrive), 2);
    EXPECT_TRUE(byDrive);
    // Three folders on one disk: one worker per folder.
    std::vector<TDirSlot> three{{"/a/", true}, {"/b/", false}, {"/c/", true}};
    EXPECT_EQ(groupFoldersForRun(lists, three, machine(), table, true, byDrive), 3);
    EXPECT_FALSE(byDrive);
    EXPECT_EQ(groups(lists), (TGroups{{"/a/ (sub)"}, {"/b/"}, {"/c/ (sub)"}}));
    // A folder on the first disk and two shares: the disk alone, the shares together.
    std::vector<TDirSlot> mixed{{"/a/", true}, {"/net/a/p/", true}, {"/net/b/q/", true}};
    EXPECT_EQ(groupFoldersForRun(lists, mixed, machine(), table, true, byDrive), 2);
    EXPECT_TRUE(byDrive);
    EXPECT_EQ(groupFoldersForRun(lists, mixed, machine(), table, false, byDrive), 3);
}

TEST(ParallelGrouping, ElevenSubfoldersAreDividedFiveAndSixByNameIgnoringCase) {
    test::TFixtureTree tree;
    for (const char* name : {"india", "Bravo", "echo", ".hidden", "Juliet", "alpha", "golf", "Delta",
                             "charlie", "Hotel", "Foxtrot"})
        tree.addFile(std::string(name) + "/f.txt", 1);
    tree.addFile("own.txt", 1);
    tree.addSymlink("link-to-alpha", "alpha"); // not a folder of its own
    tree.addFifo("pipe");

    TDirLists lists;
    const std::string& r = tree.root();
    EXPECT_EQ(groupFoldersByFolder(lists, {{r, true}}), 2);
    EXPECT_EQ(groups(lists), (TGroups{{r, r + ".hidden (sub)", r + "alpha (sub)", r + "Bravo (sub)",
                                       r + "charlie (sub)", r + "Delta (sub)"},
                                      {r + "echo (sub)", r + "Foxtrot (sub)", r + "golf (sub)",
                                       r + "Hotel (sub)", r + "india (sub)", r + "Juliet (sub)"}}));
}

TEST(ParallelGrouping, OneFolderWithoutSubfoldersToDivideGivesOneGroup) {
    test::TFixtureTree tree;
    tree.addFile("only/own.txt", 1);
    tree.addFile("nested/sub/x.txt", 1);
    TDirLists lists;
    const std::string only = tree.path("only/");
    const std::string nested = tree.path("nested/");
    // Without its subfolders the folder stays as it is.
    EXPECT_EQ(groupFoldersByFolder(lists, {{nested, false}}), 1);
    EXPECT_EQ(groups(lists), (TGroups{{nested}}));
    // With subfolders but none there: one worker for the folder's own files.
    EXPECT_EQ(groupFoldersByFolder(lists, {{only, true}}), 1);
    EXPECT_EQ(groups(lists), (TGroups{{only}}));
    // One direct subfolder: group 0 the folder's files, group 1 the subfolder.
    EXPECT_EQ(groupFoldersByFolder(lists, {{nested, true}}), 2);
    EXPECT_EQ(groups(lists), (TGroups{{nested}, {nested + "sub (sub)"}}));
    EXPECT_EQ(groupFoldersByFolder(lists, {}), 0);
}

// The scanner never enters proc, sysfs or devtmpfs; were such a start folder divided, its
// subfolders (a tmpfs at /dev/shm, cgroups below /sys/fs) would be scanned as start folders.
TEST(ParallelGrouping, AStartFolderOnAPseudoFileSystemIsNotDivided) {
    const auto mounts = platform::readMounts();
    int tried = 0;
    for (const char* folder : {"/dev/", "/sys/fs/", "/proc/"}) {
        const std::string drive = platform::drivePart(folder, mounts);
        const auto m = std::find_if(mounts.begin(), mounts.end(),
                                    [&](const platform::TMount& x) { return x.mountPoint == drive; });
        if (m == mounts.end() || !m->isPseudo || sortedSubfolders(folder).empty()) continue;
        ++tried;
        TDirLists lists;
        EXPECT_EQ(groupFoldersByFolder(lists, {{folder, true}}), 1) << folder;
        EXPECT_EQ(groups(lists), (TGroups{{std::string(folder) + " (sub)"}})) << folder;
    }
    if (tried == 0) GTEST_SKIP() << "no pseudo file system with subfolders at /dev, /sys/fs or /proc";
}

} // namespace
} // namespace ferrant
