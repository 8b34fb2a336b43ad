// End-to-end runs of ferrant-cli find --copy-to and --move-to that could destroy data: files of
// one name from several folders, a target inside the searched folders, --yes against
// --overwrite, and a move whose source cannot be deleted.

#include "cli_runner.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace ferrant::test {
namespace {

// Runs find with --copy-to or --move-to on small trees and checks the files on disk as well as the
// exit status and the messages. Each test lays out its sources below src, calls the program, then
// reads back both ends, so that a lost or replaced file shows even when the report looks right.
// Existence is tested with lstat, which does not follow links, so a dangling link counts as
// present.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

class CliCopyMove : public ::testing::Test {
protected:
    TCliSandbox box;
    // Built from box.tree, so it must stay declared after box: members are initialised in the
    // order of their declaration.
    std::string src = box.tree.addFolder("src");

    TCliResult run(std::vector<std::string> args) const {
        // Every run made here has --yes and none has --overwrite, so agreeing to the action is
        // never permission to replace a file.
        std::vector<std::string> all{"--temp-dir", box.tmp, "--yes", "find"};
        all.insert(all.end(), args.begin(), args.end());
        return box.run(all);
    }
};

TEST_F(CliCopyMove, FilesOfOneNameNeverReplaceEachOtherInTheTarget) {
    for (const char* sub : {"a", "b", "c"})
        box.tree.addFileWithContent(std::string("src/") + sub + "/report.txt", std::string("report ") + sub);
    const std::string t = box.tree.path("T");
    const TCliResult r = run({"-n", "report.txt", "--move-to", t, src});
    // One file is moved and two are left, and the partial result still gives status 2.
    EXPECT_EQ(r.exitCode, 2) << r.err;
    // The file in a is expected to win the name, so the test also relies on the folders being
    // handled in order.
    EXPECT_EQ(readFile(t + "/report.txt"), "report a");
    EXPECT_EQ(readFile(src + "b/report.txt"), "report b");
    EXPECT_EQ(readFile(src + "c/report.txt"), "report c");
    EXPECT_NE(
        r.err.find("not moved, its name was taken by another file of this run: " + src + "b/report.txt"),
        std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Files moved: 1\nferrant-cli: Not placed, the name was taken in this run: 2"),
              std::string::npos)
        << r.err;
}

TEST_F(CliCopyMove, ATargetInsideTheSearchedFoldersIsRefusedBeforeAnything) {
    box.tree.addFileWithContent("src/r.txt", "top");
    box.tree.addFileWithContent("src/a/r.txt", "inner");
    // The two targets are the searched folder itself and a subfolder that does not exist yet; the
    // latter must not be created by the refused run.
    for (const auto& [flag, target] : {std::pair{"--copy-to", src}, std::pair{"--move-to", src + "sub"}}) {
        SCOPED_TRACE(flag);
        const TCliResult r = run({"-n", "r.txt", flag, target, src});
        EXPECT_NE(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find("The target folder lies inside the folders the files were found in."),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(readFile(src + "r.txt"), "top");
        EXPECT_EQ(readFile(src + "a/r.txt"), "inner");
        EXPECT_FALSE(exists(src + "sub"));
    }
}

TEST_F(CliCopyMove, AMoveWhoseSourceStaysIsReportedAsCopiedAndFails) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the program as a second user";
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv for the second user";
    // The target on another file system, so that the move is a copy and a delete.
    std::string other = "/dev/shm/ferrant-move-XXXXXX";
    // mkdtemp writes the final name over the X characters in place, so other holds the real path
    // from here on.
    if (::mkdtemp(other.data()) == nullptr) GTEST_SKIP() << "no second file system at /dev/shm";
    ASSERT_EQ(::chown(other.c_str(), 65534, 65534), 0);
    // The second user must be able to pass through the tree's root to reach src.
    ASSERT_EQ(::chmod(box.tree.root().c_str(), 0755), 0);
    for (const char* rel : {"user-tmp", "user-data"})
        ASSERT_EQ(::chown(box.tree.addFolder(rel).c_str(), 65534, 65534), 0);
    // The user may read the file but not remove it from its folder.
    const std::string f = box.tree.addFileWithContent("src/kept.txt", "kept");
    ASSERT_EQ(::chmod(f.c_str(), 0644), 0);
    // Deleting a file needs write permission on its folder, which 0755 gives only to the owner,
    // root. The copy succeeds and the removal fails.
    ASSERT_EQ(::chmod(src.c_str(), 0755), 0);
    // setpriv takes the place of the program, and ferrant-cli with its own arguments follows the
    // user and group options.
    const TCliResult r =
        box.run({"--reuid=65534", "--regid=65534", "--clear-groups", FERRANT_CLI_PATH, "--temp-dir",
                 box.tree.path("user-tmp"), "--data-dir", box.tree.path("user-data"), "--yes", "find", "-n",
                 "kept.txt", "--move-to", other, src},
                "/usr/bin/setpriv");
    // The copy is read before its folder is removed, and the checks come after, so a failed one
    // leaves nothing in /dev/shm.
    const std::string copied = readFile(other + "/kept.txt");
    std::error_code ec;
    std::filesystem::remove_all(other, ec);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(copied, "kept");
    EXPECT_EQ(readFile(f), "kept");
    EXPECT_NE(r.err.find("copied, the source is kept: " + f), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Files moved: 0\nferrant-cli: Copied, the source is kept: 1"), std::string::npos)
        << r.err;
    // The row still names the file where it is.
    ASSERT_EQ(r.outLines().size(), 1u);
    EXPECT_EQ(splitTabs(r.outLines()[0])[5], src);
}

} // namespace
} // namespace ferrant::test
