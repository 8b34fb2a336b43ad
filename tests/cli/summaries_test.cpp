// What ferrant-cli says about the files it could not search or act on: the counts of its
// summaries and the names in its messages.

#include "cli_runner.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace ferrant::test {
namespace {

// Permission tests need a second user because root reads files whatever their mode bits say. They
// call whyNoSecondUser first and skip if it gives a reason, then openToSecondUser, and only then
// asSecondUser, which relies on the folders made there.
class CliSummaries : public ::testing::Test {
protected:
    TCliSandbox box;
    std::string root = (box.tree.addFolder("t"), box.tree.path("t/"));

    TCliResult cli(std::vector<std::string> args) const {
        std::vector<std::string> all{"--temp-dir", box.tmp};
        all.insert(all.end(), args.begin(), args.end());
        return box.run(all);
    }

    // Why the program cannot be run as a second user here; empty when it can.
    static std::string whyNoSecondUser() {
        if (::geteuid() != 0) return "needs root to run the program as a second user";
        // The path has to be the one that asSecondUser runs.
        if (::access("/usr/bin/setpriv", X_OK) != 0) return "needs setpriv for the second user";
        return {};
    }
    // Lets user 65534 reach the tree and gives it a temporary and a data folder of its own.
    void openToSecondUser() {
        // A failed ASSERT leaves only this function, not the test that called it, so callers wrap
        // the call in ASSERT_NO_FATAL_FAILURE. The macros also require the void return type.
        ASSERT_EQ(::chmod(box.tree.root().c_str(), 0755), 0);
        ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
        for (const char* rel : {"user-tmp", "user-data"})
            ASSERT_EQ(::chown(box.tree.addFolder(rel).c_str(), 65534, 65534), 0);
    }
    // Runs ferrant-cli with args as user 65534, in that user's folders.
    TCliResult asSecondUser(const std::vector<std::string>& args) const {
        // setpriv reads the options up to the program path; what follows the path belongs to
        // ferrant-cli. Clearing the groups drops root's supplementary groups, which could
        // otherwise still open files to the second user.
        std::vector<std::string> all = {
            "--reuid=65534", "--regid=65534",           "--clear-groups", FERRANT_CLI_PATH,
            "--temp-dir",    box.tree.path("user-tmp"), "--data-dir",     box.tree.path("user-data")};
        all.insert(all.end(), args.begin(), args.end());
        return box.run(all, "/usr/bin/setpriv");
    }
};

TEST_F(CliSummaries, FoundLinesAreNoFilesNotCopiedOrMoved) {
    box.tree.addFileWithContent("t/a.txt", "one\nneedle two\nthree\n");
    box.tree.addFileWithContent("t/b.txt", "needle\nneedle\n");
    // Copying has to come first, as it leaves the sources in place for the move.
    for (const char* action : {"--copy-to", "--move-to"}) {
        SCOPED_TRACE(action);
        const std::string target = box.tree.addFolder(std::string("out") + action);
        // The list holds more rows than files: a.txt brings a hit and the line before it, b.txt
        // two hits. The summary still has to say 2, and none of the line rows may appear as a file
        // not copied or moved.
        const TCliResult r = cli({"text", "--line-number", "--before", "1", "needle", root, action, target});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const bool copy = std::string(action) == "--copy-to";
        EXPECT_NE(r.err.find(copy ? "Files copied: 2\n" : "Files moved: 2\n"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(copy ? "Files not copied: 0\n" : "Files not moved: 0\n"), std::string::npos)
            << r.err;
        if (!copy) break; // the files are gone from t/ now
    }
}

TEST_F(CliSummaries, AnUnsafeArchiveMemberIsNamedByItsOwnPath) {
    const std::string zip = box.tree.path("t/a.zip");
    // Python's zipfile stores the name with its leading "../" as given, which makes the member
    // point out of the target folder.
    box.runShell("python3 -c \"import zipfile; z = zipfile.ZipFile('" + zip +
                 "', 'w'); z.writestr('../evil.txt', 'x'); z.writestr('good.txt', 'y'); z.close()\"");
    const std::string target = box.tree.addFolder("out");
    const TCliResult r = cli({"find", "--archives", "-n", "*.txt", root, "--copy-to", target});
    // One refused member sets status 2 but does not stop the rest: good.txt is still copied and
    // counted.
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("not copied: ../evil.txt in " + zip + " (its path in the archive is absolute"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Files copied: 1\n"), std::string::npos) << r.err;
    struct stat st {};
    EXPECT_EQ(::lstat((target + "good.txt").c_str(), &st), 0);
    // Seen from out/, "../evil.txt" would land directly in the sandbox's tree, so that is where it
    // must be missing. lstat would also notice a dangling link there.
    EXPECT_NE(::lstat(box.tree.path("evil.txt").c_str(), &st), 0);
}

TEST_F(CliSummaries, TheTextSearchCountsTheFilesAndFoldersItCouldNotRead) {
    if (const std::string why = whyNoSecondUser(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_NO_FATAL_FAILURE(openToSecondUser());
    box.tree.addFileWithContent("t/open.txt", "needle\n");
    for (const char* rel : {"t/closed1.txt", "t/closed2.txt"})
        ASSERT_EQ(::chmod(box.tree.addFileWithContent(rel, "needle\n").c_str(), 0), 0);
    // One locked folder is empty and the other holds a match. Both count as one folder each, and
    // in.txt is not counted as a file because its folder cannot be listed.
    ASSERT_EQ(::chmod(box.tree.addFolder("t/locked").c_str(), 0), 0);
    box.tree.addFolder("t/locked2");
    box.tree.addFileWithContent("t/locked2/in.txt", "needle\n");
    ASSERT_EQ(::chmod(box.tree.path("t/locked2").c_str(), 0), 0);
    // Both forms have to give the same counts: closed1.txt and closed2.txt as files, locked and
    // locked2 as folders, and one hit from open.txt. Unreadable entries do not change the status,
    // which stays 0.
    for (const char* form : {"--case", "--fast"}) {
        SCOPED_TRACE(form);
        const TCliResult r = asSecondUser({"text", form, "needle", root});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find("ferrant-cli: Not searched, could not be read: 2 files and 2 folders\n"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("1 hits in 1 file"), std::string::npos) << r.err;
    }
    for (const char* rel : {"t/locked", "t/locked2"})
        ::chmod(box.tree.path(rel).c_str(), 0755);
}

// Every other search names the folders it could not read as the text search does, whether it
// found something or nothing.
TEST_F(CliSummaries, EverySearchCountsTheFoldersItCouldNotRead) {
    if (const std::string why = whyNoSecondUser(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_NO_FATAL_FAILURE(openToSecondUser());
    // Two readable files with equal content give dups a pair to find, even though the copies in
    // the locked folders are out of reach.
    box.tree.addFileWithContent("t/one/same.txt", "twin\n");
    box.tree.addFileWithContent("t/two/same.txt", "twin\n");
    for (const char* rel : {"t/locked", "t/locked2"}) {
        box.tree.addFileWithContent(std::string(rel) + "/in.txt", "twin\n");
        ASSERT_EQ(::chmod(box.tree.path(rel).c_str(), 0), 0);
    }
    const std::vector<std::vector<std::string>> searches = {
        {"find", root},
        {"find", "-n", "nothing-has-this-name", root},
        {"largest", root},
        {"dups", root},
    };
    for (const auto& search : searches) {
        SCOPED_TRACE(search[0] + " " + search[1]);
        const TCliResult r = asSecondUser(search);
        // Status 0 and 1 are both right here, since the search for a name that does not exist
        // finds nothing. Status 2 would mean that an unreadable folder had turned into an error.
        EXPECT_LE(r.exitCode, 1) << r.err;
        // No single file is closed in this tree, so the message names folders only, without the
        // "files and" part.
        EXPECT_NE(r.err.find("ferrant-cli: Not searched, could not be read: 2 folders\n"), std::string::npos)
            << r.err;
    }
    for (const char* rel : {"t/locked", "t/locked2"})
        ::chmod(box.tree.path(rel).c_str(), 0755);
}

} // namespace
} // namespace ferrant::test
