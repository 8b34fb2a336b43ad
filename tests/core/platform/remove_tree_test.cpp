/*
 * Deletes trees, links and single files on disk through removeTree and removeTreeAt, then checks
 * which paths are left. The links inside a doomed tree point into a second tree, TOutside, so a
 * removal that followed one would show up as a lost file there. Calls that must be refused have to
 * return false, and removeTreeAt must also set errno to EINVAL and leave the folder's file in
 * place.
 */
#include "core/platform/file_ops.h"
#include "core/support/fixture_tree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace ferrant::platform {
namespace {

// lstat looks at the link itself, so a link left behind counts as existing even when its target is
// gone.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Everything outside the tree that links inside it point to; none of it may go.
struct TOutside {
    // Must stay the first member: the initialisers below call it, and members are initialised in
    // the order of their declaration.
    test::TFixtureTree tree;
    std::string folder = tree.addFolder("outside");
    std::string inFolder = tree.addFileWithContent("outside/keep.txt", "kept");
    std::string file = tree.addFileWithContent("loose.txt", "kept too");

    void expectIntact() const {
        EXPECT_TRUE(exists(inFolder)) << inFolder;
        EXPECT_TRUE(exists(file)) << file;
    }
};

TEST(RemoveTree, GoesWithEverythingInsideAndNeverThroughALink) {
    TOutside outside;
    test::TFixtureTree tree;
    tree.addFile("t/a.txt", 3);
    tree.addFile("t/sub/deeper/b.txt", 5);
    tree.addFolder("t/sub/empty");
    tree.addSymlink("t/to-folder", outside.folder);
    tree.addSymlink("t/sub/to-file", outside.file);
    tree.addSymlink("t/sub/deeper/dangling", "nowhere");
    tree.addHardLink("t/hard.txt", "t/a.txt");
    tree.addFifo("t/sub/pipe");
    tree.addFile("t/sub/ro.txt", 1);
    tree.makeReadOnly("t/sub/ro.txt");
    tree.addOddNames("t/odd");

    EXPECT_TRUE(removeTree(tree.path("t/")));
    EXPECT_FALSE(exists(tree.path("t")));
    outside.expectIntact();
}

TEST(RemoveTree, ALinkAtTheTopGoesAsALink) {
    TOutside outside;
    test::TFixtureTree tree;
    const std::string toFolder = tree.addSymlink("to-folder", outside.folder);
    const std::string toFile = tree.addSymlink("to-file", outside.file);
    EXPECT_TRUE(removeTree(toFolder + "/")); // the trailing "/" names the link, not its target
    EXPECT_TRUE(removeTree(toFile));
    EXPECT_FALSE(exists(toFolder));
    EXPECT_FALSE(exists(toFile));
    outside.expectIntact();
}

TEST(RemoveTree, SingleFilesAndWhatIsRefused) {
    test::TFixtureTree tree;
    const std::string file = tree.addFile("single.txt", 2);
    EXPECT_TRUE(removeTree(file));
    EXPECT_FALSE(exists(file));

    EXPECT_FALSE(removeTree(tree.path("missing")));
    EXPECT_FALSE(removeTree(""));
    EXPECT_FALSE(removeTree("/"));

    const std::string kept = tree.addFile("d/kept.txt", 1);
    const int fd = ::open(tree.path("d").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // None of these is the plain name of one entry in d: they are empty, the folder itself, its
    // parent, or hold a "/".
    for (const char* name : {"", ".", "..", "kept.txt/", "../d"}) {
        // Cleared in each round, so that an EINVAL left by the round before cannot pass for this
        // one's.
        errno = 0;
        EXPECT_FALSE(removeTreeAt(fd, name)) << name;
        EXPECT_EQ(errno, EINVAL) << name;
    }
    EXPECT_TRUE(exists(kept));
    EXPECT_TRUE(removeTreeAt(fd, "kept.txt"));
    EXPECT_FALSE(exists(kept));
    ::close(fd);
}

} // namespace
} // namespace ferrant::platform
