// End-to-end runs of ferrant-cli empty on sandboxed temporary and cache folders, and of
// ferrant-cli drives --human.

#include "cli_runner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <thread>

namespace ferrant::test {
namespace {

namespace fs = std::filesystem;

// Runs the empty command on sandboxed folders and compares what it prints with what is left on
// disk, then checks the table of the drives command. The fixture gives each test its own sandbox:
// fileLines reduces an output to sorted event and path pairs, and present looks at the disk
// itself. TBlockedFind keeps a second process at work while empty runs, so that a run folder in
// use can be told from an abandoned one.
class CliEmpty : public ::testing::Test {
protected:
    TCliSandbox box;
    // The files named in the per-file lines of an output, relative to folder, with their event.
    static std::vector<std::string> fileLines(const TCliResult& r, const std::string& folder) {
        std::vector<std::string> out;
        for (const auto& line : r.outLines()) {
            const auto f = splitTabs(line);
            // Per-file lines have exactly three tab-separated fields; the summary line and other
            // text are skipped here.
            if (f.size() != 3) continue;
            // A path outside the folder stays whole, so a deletion in the wrong place shows up in
            // the comparison.
            out.push_back(f[0] + " " + (f[1].starts_with(folder) ? f[1].substr(folder.size()) : f[1]));
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // Links are not followed, so a dangling link counts as present, and so does a path whose state
    // cannot be read: only a definite "not found" gives false.
    bool present(const std::string& path) const {
        std::error_code ec;
        return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
    }
};

TEST_F(CliEmpty, TempKeepsTheLastDayAndTheDryRunDeletesNothing) {
    const std::time_t now = std::time(nullptr);
    box.tree.addFile("tmp/old.log", 25);
    // An hour on either side of the 24-hour limit: 25 hours goes, 23 hours stays, and a slow run
    // does not tip the result.
    box.tree.setModified("tmp/old.log", now - 25 * 3600);
    box.tree.addFile("tmp/recent.log", 23);
    box.tree.setModified("tmp/recent.log", now - 23 * 3600);
    box.tree.addFile("tmp/d/older.bin", 5);
    box.tree.setModified("tmp/d/older.bin", now - 48 * 3600);
    // The pipe is new, so the day limit alone would spare it; the run with --keep-recent 0 below,
    // which lists only recent.log, shows that its age is not the reason.
    box.tree.addFifo("tmp/pipe");

    const TCliResult dry = box.run({"empty", "temp", "--dry-run"});
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_EQ(fileLines(dry, box.tmp),
              (std::vector<std::string>{"would delete d/older.bin", "would delete old.log"}));
    EXPECT_NE(dry.out.find("Would delete files: 2, size: 30 bytes (30 bytes) in " + box.tmp),
              std::string::npos)
        << dry.out;
    EXPECT_TRUE(present(box.tmp + "old.log"));

    const TCliResult real = box.run({"empty", "temp"});
    ASSERT_EQ(real.exitCode, 0) << real.err;
    EXPECT_EQ(fileLines(real, box.tmp), (std::vector<std::string>{"deleted d/older.bin", "deleted old.log"}));
    EXPECT_NE(real.out.find("Deleted files: 2, size: 30 bytes"), std::string::npos) << real.out;
    EXPECT_FALSE(present(box.tmp + "old.log"));
    // The folder held nothing but older.bin, so it goes once it is empty.
    EXPECT_FALSE(present(box.tmp + "d"));
    EXPECT_TRUE(present(box.tmp + "recent.log"));
    EXPECT_TRUE(present(box.tmp + "pipe"));

    // --keep-recent 0 keeps nothing; a lower limit than the day reaches the recent file.
    EXPECT_EQ(fileLines(box.run({"empty", "temp", "--keep-recent", "0", "--dry-run"}), box.tmp),
              (std::vector<std::string>{"would delete recent.log"}));
    EXPECT_EQ(fileLines(box.run({"empty", "temp", "--keep-recent", "48", "--dry-run"}), box.tmp),
              (std::vector<std::string>{}));
}

TEST_F(CliEmpty, CacheKeepsNothingByDefaultAndBadInputIsRefused) {
    const std::string cache = box.tree.addFolder("cache");
    // Set before the run, so that the command finds the sandbox's cache and not that of the user
    // running the tests.
    TEnvVar cacheVar("XDG_CACHE_HOME", cache);
    box.tree.addFile("cache/app/fresh", 4);
    const TCliResult r = box.run({"empty", "cache"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(fileLines(r, cache), (std::vector<std::string>{"deleted app/fresh"}));
    EXPECT_TRUE(present(cache));

    // The first row spells out its type because the element type of the list is deduced from it;
    // the other rows convert to it.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"empty"},
                                                {"empty", "home"},
                                                {"empty", "temp", "--keep-recent", "-1"},
                                                {"empty", "temp", "--keep-recent", "x"},
                                                {"empty", "temp", "cache"},
                                                {"empty", "temp", "--now"}})
        EXPECT_EQ(box.run(bad).exitCode, 2) << bad.back();
}

// A ferrant-cli find whose output nobody reads: it blocks on the full pipe while its run folder is
// open and locked, as a program at work does.
class TBlockedFind {
public:
    TBlockedFind(const std::string& tempDir, const std::string& folder) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        // The child must drop its copy of the read end, or closing the parent's copy would not
        // break the pipe.
        if (pid_ == 0) {
            ::dup2(fds[1], 1);
            ::close(fds[0]);
            ::close(fds[1]);
            ::execl(FERRANT_CLI_PATH, "ferrant-cli", "--temp-dir", tempDir.c_str(), "find", folder.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        readEnd_ = fds[0];
    }
    // Closing comes first because it frees a child stuck in a write; the signal reaches one that
    // is not writing, and the wait leaves no zombie.
    ~TBlockedFind() {
        if (readEnd_ >= 0) ::close(readEnd_); // the writer ends on the broken pipe
        // After a failed fork the value is -1, which kill would take as every process the user may
        // signal.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // A copy would close the same descriptor and wait for the same process twice.
    TBlockedFind(const TBlockedFind&) = delete;
    TBlockedFind& operator=(const TBlockedFind&) = delete;

private:
    pid_t pid_ = -1;
    // Never read from, only held open so that the child blocks.
    int readEnd_ = -1;
};

TEST_F(CliEmpty, LeavesTheRunFolderOfARunningProgramAlone) {
    // Lies inside the folder that empty temp clears, so the find's run folder is in its way.
    const std::string held = box.tree.addFolder("tmp/held");
    box.tree.addFile("tmp/stale/FRNRun-abcdef/left.tmp", 3);
    box.tree.addFile("tmp/held/mine.txt", 2);
    // The names alone are at least 30 bytes each, 90,000 in all, more than the 64 KiB a Linux pipe
    // holds by default.
    for (int i = 0; i < 3000; ++i)
        box.tree.addFile("many/file-with-a-longish-name-" + std::to_string(i) + ".txt", 1);
    TBlockedFind running(held, box.tree.path("many"));
    std::string runFolder;
    // Waits up to 10 seconds (400 times 25 ms); a folder that cannot be listed counts as a round
    // without a find.
    for (int tries = 0; tries < 400 && runFolder.empty(); ++tries) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(held, ec))
            if (e.path().filename().string().starts_with("FRNRun-")) runFolder = e.path().string() + "/";
        if (runFolder.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_FALSE(runFolder.empty()) << "the find never opened its run folder";
    writeFile(runFolder + "working.tmp", "in use");

    // With a limit of 0 no file is spared for its age, so working.tmp can survive only because its
    // run folder is in use.
    const TCliResult r = box.run({"empty", "temp", "--keep-recent", "0"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readFile(runFolder + "working.tmp"), "in use");
    EXPECT_FALSE(present(box.tmp + "held/mine.txt"));
    EXPECT_FALSE(present(box.tmp + "stale/FRNRun-abcdef/left.tmp")) << "a run folder nobody holds is litter";
    EXPECT_TRUE(present(box.tmp + "FRNTmp"));
}

TEST(CliDrives, HumanTableHasAHeaderAndAlignedColumns) {
    TCliSandbox box;
    const TCliResult r = box.run({"drives", "--human"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = r.outLines();
    ASSERT_GE(lines.size(), 2u) << "no drive at all on this machine";
    EXPECT_TRUE(lines[0].starts_with("Drive ")) << lines[0];
    const auto capacity = lines[0].find("Capacity"), free = lines[0].find("Free");
    ASSERT_NE(capacity, std::string::npos);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // Sizes are right-aligned under their headers: " GB" ends where the header ends.
        EXPECT_EQ(lines[i].substr(capacity + 8 - 3, 3), " GB") << lines[i];
        // "Free" has four letters: a header starting at column 40 ends before 44, so " GB" must
        // fill columns 41 to 43.
        EXPECT_EQ(lines[i].substr(free + 4 - 3, 3), " GB") << lines[i];
    }
    EXPECT_EQ(box.run({"drives", "--human", "x"}).exitCode, 2);
}

} // namespace
} // namespace ferrant::test
