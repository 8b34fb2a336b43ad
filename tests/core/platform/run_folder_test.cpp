/*
 * Checks that a run folder is created for its owner alone, goes with its content when its
 * TRunFolder is destroyed, and is swept up by a later start if its process ended without cleaning
 * up. For the last case the test forks real children that open run folders below a shared base
 * folder, and pipes fix the order of events between them and the parent. The sweep must count and
 * remove just the folders of ended processes, leaving a live one and entries that merely look
 * similar.
 */
#include "core/platform/run_folder.h"
#include "core/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace ferrant::platform {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // A directory iterator gives no fixed order; sorting lets two listings be compared as a whole.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(RunFolder, IsPrivateAndGoesWithEverythingInIt) {
    test::TTempDir base, outside;
    std::ofstream(outside.folder() + "keep.txt") << "x";
    std::string path;
    {
        TRunFolder run;
        std::string why;
        ASSERT_TRUE(run.open(base.folder(), why)) << why;
        path = run.path();
        // The 7 is the length of "FRNRun-", so the comparison covers the base folder and the
        // prefix but not the part that differs from run to run.
        EXPECT_EQ(path.substr(0, base.folder().size() + 7), base.folder() + "FRNRun-");
        EXPECT_EQ(path.back(), '/');
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        // The mask drops the file type bits and keeps the permissions with setuid, setgid and
        // sticky, so 0700 means owner access and nothing else.
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        std::ofstream(path + "FRN123456.TMP") << "list";
        fs::create_directories(path + "arch/a/b");
        std::ofstream(path + "arch/a/b/m.txt") << "member";
        fs::create_symlink(outside.folder(), path + "arch/link");
    }
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(entriesOf(base.folder()).empty());
    EXPECT_TRUE(fs::exists(outside.folder() + "keep.txt")) << "a link is removed, never followed";
}

// A program killed with -9 leaves its run folder; the next start removes it, but never the folder
// of a program that still runs.
TEST(RunFolder, StartRemovesTheFoldersOfEndedRunsOnly) {
    test::TTempDir base;
    // ready tells the parent that a child has its folder; release keeps the running child alive
    // until the parent writes to it.
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    auto child = [&](bool waitForRelease) {
        const pid_t pid = ::fork();
        if (pid != 0) return pid;
        TRunFolder* run = new TRunFolder; // never closed: the process ends as if killed
        std::string why;
        if (!run->open(base.folder(), why)) ::_exit(1);
        std::ofstream(run->path() + "FRN000001.TMP") << "records";
        char c = 'r';
        // Sent after the folder and its file exist, so a parent that has read this byte can list
        // them without a race.
        if (::write(ready[1], &c, 1) != 1) ::_exit(1);
        ::close(release[1]); // so that a parent that fails early still ends the wait
        if (waitForRelease && ::read(release[0], &c, 1) < 0) ::_exit(1);
        ::_exit(0);
    };
    // The running one starts first: a start only ever removes folders nobody holds.
    const pid_t running = child(true);
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    // Taken while the first child's folder is the only one, so live[0] is the name that must
    // outlast the sweep.
    const auto live = entriesOf(base.folder());
    const pid_t ended = child(false);
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    int status = 0;
    // The child must have ended before the sweep, or its folder could still count as held.
    ASSERT_EQ(::waitpid(ended, &status, 0), ended);
    ASSERT_EQ(entriesOf(base.folder()).size(), 2u);

    EXPECT_EQ(removeStaleRunFolders(base.folder()), 1);
    const auto left = entriesOf(base.folder());
    EXPECT_EQ(left, live);
    {
        TRunFolder mine;
        std::string why;
        ASSERT_TRUE(mine.open(base.folder(), why)) << why;
        EXPECT_EQ(entriesOf(base.folder()).size(), 2u) << "the running program's folder stays";
    }
    EXPECT_TRUE(fs::exists(base.folder() + live[0] + "/FRN000001.TMP"));

    ASSERT_EQ(::write(release[1], "x", 1), 1);
    ASSERT_EQ(::waitpid(running, &status, 0), running);
    EXPECT_EQ(removeStaleRunFolders(base.folder()), 1);
    EXPECT_TRUE(entriesOf(base.folder()).empty());
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        ::close(fd);
}

TEST(RunFolder, OtherNamesAndFilesAreLeftAlone) {
    test::TTempDir base;
    fs::create_directory(base.folder() + "FRNTmp");
    fs::create_directory(base.folder() + "other");
    std::ofstream(base.folder() + "FRNRun-file") << "not a folder";
    fs::create_symlink(base.folder() + "other", base.folder() + "FRNRun-link");
    // The prefix alone is not enough: a file and a link that carry it stay, as do folders without
    // it.
    EXPECT_EQ(removeStaleRunFolders(base.folder()), 0);
    EXPECT_EQ(entriesOf(base.folder()),
              (std::vector<std::string>{"FRNRun-file", "FRNRun-link", "FRNTmp", "other"}));
}

} // namespace
} // namespace ferrant::platform
