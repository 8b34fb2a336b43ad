// The shared fixture builder: what it makes is what the scanner tests rely on, and it must leave
// nothing behind.

#include "core/support/fixture_tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using ferrant::test::TFixtureTree;

TEST(ScannerFixture, RemovesEverythingIncludingLockedFoldersLinksAndLongPaths) {
    // Kept outside the block because the tree is destroyed at its end, and the check for leftovers
    // needs the path after that.
    std::string root;
    std::string deepest;
    {
        TFixtureTree tree;
        root = tree.root();
        ASSERT_FALSE(root.empty());
        tree.addFile("a/b/c.txt", 10);
        // This link points to its own folder and the next one to the root, so a removal that
        // followed links would run in circles.
        tree.addSymlink("a/loop", ".");
        tree.addSymlink("a/to-root", root);
        tree.addFifo("a/fifo");
        tree.addHardLink("a/hard.txt", "a/b/c.txt");
        // The folder's contents cannot be listed as it stands, so the cleanup has to restore
        // access before it can empty it.
        tree.addUnreadableFolder("a/locked", {"inside.txt", "sub/deeper.txt"});
        deepest = tree.addLongPath("long", 5000);
        EXPECT_GE(deepest.size(), 5000u);
        EXPECT_EQ(fs::hard_link_count(tree.path("a/b/c.txt")), 2u);
        EXPECT_TRUE(fs::is_symlink(tree.path("a/loop")));
        EXPECT_TRUE(fs::is_fifo(tree.path("a/fifo")));
    }
    // Cuts the closing slash so that the name of the root entry itself is looked up;
    // symlink_status does not follow links, so a dangling one would also count as left behind.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root.substr(0, root.size() - 1))));
}

TEST(ScannerFixture, FilesHaveTheirSizesAndTimes) {
    TFixtureTree tree;
    tree.addFile("empty", 0);
    tree.addFile("k", 1024);
    // One more than the largest 32-bit size, to catch a size cut to 32 bits.
    tree.addFile("big", (std::int64_t{1} << 32));
    const std::time_t when = TFixtureTree::localTime(2021, 3, 14, 15, 9, 26);
    tree.setModified("k", when);
    EXPECT_EQ(fs::file_size(tree.path("empty")), 0u);
    EXPECT_EQ(fs::file_size(tree.path("k")), 1024u);
    EXPECT_EQ(fs::file_size(tree.path("big")), std::uintmax_t{1} << 32);
    const auto t = fs::last_write_time(tree.path("k"));
    // The file clock has its own epoch; to_sys moves the time to the system clock's, which makes
    // it comparable with a std::time_t.
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::file_clock::to_sys(t).time_since_epoch())
                          .count();
    EXPECT_EQ(secs, when);
}

TEST(ScannerFixture, OddNamesAreMadeAsGiven) {
    TFixtureTree tree;
    const auto names = tree.addOddNames("odd");
    for (const std::string& n : names)
        EXPECT_TRUE(fs::exists(tree.path("odd/" + n))) << n;
    // Checked by itself, so the test does not depend on the returned list containing this name.
    EXPECT_TRUE(fs::exists(tree.path("odd/" + TFixtureTree::invalidUtf8Name())));
}

TEST(ScannerFixture, ArchivesNeedAWriter) {
    TFixtureTree tree;
    TFixtureTree::setArchiveWriter(
        [](const std::string& path, const std::vector<ferrant::test::TFixtureMember>& m) {
            // Succeeds only if the folder x exists by now, so addArchive has to create it before
            // calling the writer.
            return fs::exists(fs::path(path).parent_path()) && m.size() == 2;
        });
    tree.addArchive("x/a.zip", {{"a.txt", "A"}, {"d/", ""}});
    // The writer is shared by the whole process; clearing it keeps it from reaching later tests.
    TFixtureTree::setArchiveWriter({});
    EXPECT_FALSE(TFixtureTree::hasArchiveWriter());
}
