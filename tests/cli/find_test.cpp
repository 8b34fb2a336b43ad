// End-to-end runs of ferrant-cli find on fixture trees: the line format, the filters and their
// syntaxes, the option flags over the stored options, sorting, output to a file, exit codes and
// Ctrl-C.

#include "cli_runner.h"
#include "core/platform/semaphore.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>

namespace ferrant::test {
namespace {

// Runs the find command on small trees and checks what a user or script sees: the ten fields of a
// row, which files each filter lets through, the order of rows, messages and exit status. Tests
// add files below root, call find, and compare through paths where the order counts or through
// pathSet where it does not. Those that need a pipeline, a terminal, a limit or a signal build a
// shell command instead. The last test also takes the semaphore turns that running instances
// share, and has to give them back.
class CliFind : public ::testing::Test {
protected:
    TCliSandbox box;
    // box must stay declared before root, whose initializer creates the folder through it and then
    // takes the path. The closing slash lets tests append relative names directly.
    std::string root = (box.tree.addFolder("t"), box.tree.path("t/"));

    TCliResult find(std::vector<std::string> args) const {
        std::vector<std::string> all{"--temp-dir", box.tmp, "find"};
        all.insert(all.end(), args.begin(), args.end());
        return box.run(all);
    }
    std::string add(const std::string& rel, std::int64_t size = 1) {
        return box.tree.addFile("t/" + rel, size);
    }

    // The found paths relative to root (folder + name), in output order.
    std::vector<std::string> paths(const TCliResult& r) const { return foundPaths(r, root); }
    // Drops the order, which a search without --sort does not promise. A file listed twice would
    // also count once here, so tests about repeated rows need paths or outLines.
    std::set<std::string> pathSet(const TCliResult& r) const {
        auto p = paths(r);
        return {p.begin(), p.end()};
    }
};

TEST_F(CliFind, PrintsOneTabSeparatedLinePerFoundFile) {
    add("a.txt", 12);
    add("sub/b.TXT", 3);
    add("sub/c.dat", 5);
    add("ro.txt", 1);
    box.tree.makeReadOnly("t/ro.txt");
    box.tree.setModified("t/a.txt", TFixtureTree::localTime(2021, 3, 14, 15, 9, 26));

    TCliResult r = find({"-n", "*.txt", root});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The loop below has checks for particular names, which would be passed over silently if the
    // rows were absent. This comparison makes sure that they are there.
    EXPECT_EQ(pathSet(r), (std::set<std::string>{"a.txt", "sub/b.TXT", "ro.txt"}));
    for (const auto& line : r.outLines()) {
        auto f = splitTabs(line);
        // Must be an assertion that stops the test, since the lines below index up to f[9].
        ASSERT_EQ(f.size(), 10u) << line;
        EXPECT_EQ(f[0], "1");
        EXPECT_EQ(f[1], "-1");
        EXPECT_EQ(f[5].back(), '/');
        EXPECT_EQ(f[7], "");
        EXPECT_EQ(f[8], "");
        EXPECT_EQ(f[9], "0"); // nothing cut
        if (f[6] == "a.txt") {
            EXPECT_EQ(f[2], "12");
            EXPECT_EQ(f[3], "2021-03-14 15:09:26");
            EXPECT_EQ(f[4], "a---");
            EXPECT_EQ(f[5], root);
        }
        if (f[6] == "ro.txt") {
            EXPECT_EQ(f[4], "a-r-");
        }
    }
}

TEST_F(CliFind, ATreeDeeperThanTheDefaultOpenFileLimitIsWalkedToTheBottom) {
    // The walk holds one open folder per level; the program raises its soft limit to the hard one.
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 1400) GTEST_SKIP() << "hard limit too low";
    std::string cmd = "(cd " + shellQuote(root) +
                      " && for i in $(seq 1100); do mkdir d && cd d || exit 1; done" +
                      " && echo x > bottom.txt) && ulimit -Sn 1024 && " + shellQuote(FERRANT_CLI_PATH);
    for (const std::string& a : {std::string("--temp-dir"), box.tmp, std::string("find"), std::string("-n"),
                                 std::string("bottom.txt"), root})
        cmd += " " + shellQuote(a);
    TCliResult r = box.runShell(cmd);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The record keeps only the first 255 bytes of the folder; the name tells the file.
    ASSERT_EQ(r.outLines().size(), 1u) << r.out;
    EXPECT_EQ(splitTabs(r.outLines()[0]).at(6), "bottom.txt");
}

TEST_F(CliFind, NothingFoundEndsWithStatusOneAndTheJobsText) {
    add("a.dat");
    TCliResult r = find({"-n", "*.txt", root});
    // Scripts can tell an empty result, status 1, from a failed run, status 2.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("No files found."), std::string::npos) << r.err;
}

TEST_F(CliFind, BadInputEndsWithStatusTwo) {
    add("a.txt");
    // One missing folder fails the run even beside a good one. The values are wrong in different
    // ways: an unknown unit, no number, an open range, a range whose end lies before its start, a
    // month 13, a February 30, an hour 25.
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus", root},
        {root, box.tree.path("t/missing")},
        {},
        {"-n"},
        {"--size", "+10X", root},
        {"--size", "abc", root},
        {"--size", "1K..", root},
        {"--size", "2K..1K", root},
        {"--date", "2024-13-01", root},
        {"--date", ">2024-02-30", root},
        {"--date", "2024-01-01 25:00", root},
        {"--date", "2024-02-01..2024-01-01", root},
        {"--attr", "aq", root},
        {"--sort", "random", root},
    };
    for (const auto& args : cases) {
        TCliResult r = find(args);
        EXPECT_EQ(r.exitCode, 2) << (args.empty() ? "(none)" : args[0]) << ": " << r.err;
        EXPECT_FALSE(r.err.empty());
        // No rows may appear, although most cases name a folder that holds a file: a rejected
        // command line must not leave a partial list.
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(CliFind, AFailedCheckShowsItsCatalogueText) {
    add("a.doc");
    // Whatever *.doc matches is also matched by *.do?, so the search could not find anything. It
    // is refused with status 2 instead of ending as an empty result.
    TCliResult r = find({"-n", "*.doc", "-x", "*.do?", root});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("Search file *.doc and excluded file *.do? are contradicting."), std::string::npos)
        << r.err;
}

TEST_F(CliFind, SizeSpecifications) {
    add("s0", 0);
    add("s1023", 1023);
    add("s1024", 1024);
    add("s2048", 2048);
    add("s3M", 3 * 1024 * 1024);
    // + and - leave out the bound itself: +1K starts above 1024 and -1K ends at 1023. Ranges
    // include both ends, so 1K..2KB takes 1024 and 2048, while 2049..3M misses 2048 by one byte. A
    // bare number means an exact size, and units may be lower case or carry a B.
    const std::vector<std::pair<std::string, std::set<std::string>>> cases = {
        {"+1K", {"s2048", "s3M"}}, {"-1K", {"s0", "s1023"}}, // asking for small files keeps the empty one
        {"=1024", {"s1024"}},      {"1k", {"s1024"}},        {"1K..2KB", {"s1024", "s2048"}},
        {"2049..3M", {"s3M"}},     {"+2M", {"s3M"}},
    };
    for (const auto& [spec, expected] : cases) {
        TCliResult r = find({"--size", spec, root});
        EXPECT_EQ(pathSet(r), expected) << spec << ": " << r.err;
    }
}

TEST_F(CliFind, DateSpecifications) {
    auto at = [&](const std::string& name, int y, int mo, int d, int h, int mi) {
        add(name);
        box.tree.setModified("t/" + name, TFixtureTree::localTime(y, mo, d, h, mi));
    };
    at("d2023", 2023, 6, 1, 10, 0);
    at("d0101", 2024, 1, 1, 8, 0);
    at("d0102", 2024, 1, 2, 0, 30);
    at("d0201", 2024, 2, 1, 23, 0);
    // A date without a time stands for the whole day. d0201, changed at 23:00, is therefore inside
    // a range ending in 2024-02-01 but outside one ending in 2024-02-01 22:00. Likewise
    // >2024-01-01 leaves out d0101 of 08:00, while >2024-01-01 07:59 includes it.
    const std::vector<std::pair<std::string, std::set<std::string>>> cases = {
        {">2024-01-01", {"d0102", "d0201"}}, // after the day: from the next day on
        {"<2024-01-01", {"d2023"}},
        {"=2024-01-01", {"d0101"}},
        {"2024-01-01", {"d0101"}},
        {">2024-01-01 07:59", {"d0101", "d0102", "d0201"}},
        {"<2024-01-01T08:01", {"d2023", "d0101"}},
        {"2024-01-01..2024-02-01", {"d0101", "d0102", "d0201"}},
        {"2024-01-01 09:00..2024-02-01", {"d0102", "d0201"}},
        {"2024-01-01 09:00..2024-02-01 22:00", {"d0102"}},
    };
    for (const auto& [spec, expected] : cases) {
        TCliResult r = find({"--date", spec, root});
        EXPECT_EQ(pathSet(r), expected) << spec << ": " << r.err;
    }
}

TEST_F(CliFind, PatternsExclusionsAttributesAndSubfolders) {
    add("a.txt");
    add("b.log");
    add("ro.txt");
    box.tree.makeReadOnly("t/ro.txt");
    add("skip/c.txt");
    add("skip/deeper/d.txt");
    add("gone/e.txt");
    add("gone/under/f.txt");
    add("keep/g.txt");
    const std::vector<std::pair<std::vector<std::string>, std::set<std::string>>> cases = {
        {{"-n", "*.txt", "-n", "*.log", "-x", "a.*", "-x", "*o.txt"},
         {"b.log", "skip/c.txt", "skip/deeper/d.txt", "gone/e.txt", "gone/under/f.txt", "keep/g.txt"}},
        {{"-n", "*.txt", "--exclude-dir", root + "skip", "--exclude-dir", root + "gone/**"},
         {"a.txt", "ro.txt", "skip/deeper/d.txt", "keep/g.txt"}},
        {{"--attr", "r"}, {"ro.txt"}},
        {{"--no-subdirs"}, {"a.txt", "b.log", "ro.txt"}},
    };
    for (const auto& [args, expected] : cases) {
        std::vector<std::string> all = args;
        all.push_back(root);
        TCliResult r = find(all);
        EXPECT_EQ(pathSet(r), expected) << args[0] << ": " << r.err;
    }
}

TEST_F(CliFind, OptionFlagsOverrideTheStoredOptions) {
    add("empty.txt", 0);
    add(".hidden.txt");
    add(".hiddendir/inside.txt");
    add("plain.txt");
    box.tree.addFolder("t/folder.txt");
    // Defaults: hidden entries found, empty files left out, folder names not matched.
    EXPECT_EQ(pathSet(find({"-n", "*.txt", root})),
              (std::set<std::string>{".hidden.txt", ".hiddendir/inside.txt", "plain.txt"}));
    // The flag judges a file by its own name. .hidden.txt goes, but inside.txt stays although its
    // folder is hidden.
    EXPECT_EQ(pathSet(find({"-n", "*.txt", "--no-hidden", root})),
              (std::set<std::string>{".hiddendir/inside.txt", "plain.txt"}));
    EXPECT_EQ(pathSet(find({"-n", "*.txt", "--zero-length", "--no-hidden", root})),
              (std::set<std::string>{"empty.txt", ".hiddendir/inside.txt", "plain.txt"}));
    // A folder row has type 5, with the folder's whole path in the folder field and an empty name.
    TCliResult folders = find({"-n", "folder*", "--folders", root});
    ASSERT_EQ(folders.outLines().size(), 1u) << folders.err;
    auto f = splitTabs(folders.outLines()[0]);
    EXPECT_EQ(f[0], "5");
    EXPECT_EQ(f[5], root + "folder.txt/");
    EXPECT_EQ(f[6], "");
}

TEST_F(CliFind, ExcludedFoldersOfTheOptionsApplyUnlessSwitchedOff) {
    if (!std::filesystem::exists("/usr/include/stdio.h")) GTEST_SKIP() << "no /usr/include/stdio.h";
    // The default table keeps /usr/ and all below it out of every search.
    TCliResult excluded = find({"-n", "stdio.h", "--no-subdirs", "/usr/include"});
    EXPECT_EQ(excluded.exitCode, 1) << excluded.out;
    // The same search with one flag added, so the flag alone accounts for the different result.
    // --no-subdirs matters because folders below /usr/include can hold further files called
    // stdio.h.
    TCliResult included = find({"-n", "stdio.h", "--no-subdirs", "--no-excluded-folders", "/usr/include"});
    EXPECT_EQ(included.exitCode, 0) << included.err;
    // The file lies outside root, so its path is expected in full.
    EXPECT_EQ(paths(included), std::vector<std::string>{"/usr/include/stdio.h"});
}

TEST_F(CliFind, ArchiveMembersAreRowsOfTheirOwnUnlessSwitchedOff) {
    add("m.txt", 4);
    // The plain file is deleted after packing, which leaves the archive as the only place to find
    // it. Without archives the last search must therefore end with status 1.
    TCliResult zipped = box.runShell("cd " + shellQuote(root) + " && zip -q pack.zip m.txt && rm m.txt");
    ASSERT_EQ(zipped.exitCode, 0) << "zip is needed: " << zipped.err;
    TCliResult r = find({"-n", "m.txt", "--archives", root});
    ASSERT_EQ(r.outLines().size(), 1u) << r.err;
    auto f = splitTabs(r.outLines()[0]);
    // Type 6 marks an archive member. The size is the member's 4 bytes, the name field holds the
    // archive and the next field the member.
    EXPECT_EQ(f[0], "6");
    EXPECT_EQ(f[2], "4");
    EXPECT_EQ(f[6], "pack.zip");
    EXPECT_EQ(f[7], "m.txt");
    EXPECT_EQ(find({"-n", "m.txt", "--no-archives", root}).exitCode, 1);
}

TEST_F(CliFind, SortKindsOrderTheOutput) {
    add("b/x2", 300);
    add("a/x1", 100);
    add("c/x3", 200);
    // The sizes run against the names: by size the order is a, c, b, by name a, b, c. A sort by
    // the wrong key would therefore be noticed.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"size", {"a/x1", "c/x3", "b/x2"}},
        {"size-desc", {"b/x2", "c/x3", "a/x1"}},
        {"name", {"a/x1", "b/x2", "c/x3"}},
        {"folder-desc", {"c/x3", "b/x2", "a/x1"}},
    };
    for (const auto& [kind, expected] : cases) {
        TCliResult r = find({"--sort", kind, "--single-thread", root});
        EXPECT_EQ(paths(r), expected) << kind << ": " << r.err;
    }
}

// A list of several thousand rows is printed in pieces formatted side by side: every row once,
// in list order, with the fields of its own record.
TEST_F(CliFind, ALongListIsPrintedWholeInListOrder) {
    const int n = 3500;
    // 7919 and 3500 share no factor, so 1 + (i * 7919) % n gives each size from 1 to 3500 exactly
    // once, in scattered order. For i = 1 the remainder is 919, so d1/f1 gets 920 bytes and
    // belongs in row k = 919. The largest product, about 27.7 million, fits an int.
    for (int i = 0; i < n; ++i)
        add("d" + std::to_string(i % 7) + "/f" + std::to_string(i), 1 + (i * 7919) % n);
    TCliResult r = find({"--sort", "size", root});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> rows = r.outLines();
    // The row count is settled first; with exactly n rows and the size check below, a missing or
    // repeated row cannot go unnoticed.
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(n));
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const std::vector<std::string> f = splitTabs(rows[k]);
        ASSERT_EQ(f.size(), 10u) << rows[k];
        // The sizes are 1..n, each once; the name tells which file a row is.
        ASSERT_EQ(f[2], std::to_string(k + 1)) << rows[k];
        // The number after the f gives back i, from which size and folder are computed anew.
        // Fields mixed from two records would disagree here even if the size column were in order.
        const int i = std::stoi(f[6].substr(1));
        ASSERT_EQ(1 + (i * 7919) % n, static_cast<int>(k + 1)) << rows[k];
        ASSERT_EQ(f[5], root + "d" + std::to_string(i % 7) + "/") << rows[k];
        // Seven rows, k = 0 to 3000 in steps of 500, are enough to compare dates from different
        // parts of the list without a stat call for every file.
        if (k % 500 == 0) {
            // The date: the file's modification time in local time, the seconds cut.
            struct stat st {};
            ASSERT_EQ(::stat((f[5] + f[6]).c_str(), &st), 0);
            struct tm local {};
            ASSERT_NE(::localtime_r(&st.st_mtime, &local), nullptr);
            char date[32];
            std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local);
            EXPECT_EQ(f[3], date) << rows[k];
        }
    }
}

TEST_F(CliFind, OutputGoesToAFileWhenAsked) {
    add("a.txt");
    add("b.txt");
    std::string file = box.tree.path("out.tsv");
    TCliResult r = find({"--output", file, root});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    std::string written = readFile(file);
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 2);
    EXPECT_EQ(find({"--output", box.tree.path("no/such/dir/out.tsv"), root}).exitCode, 2);
}

// The terminal's side (a line drawn on a long run and cleared) is in output_forms_test.
TEST_F(CliFind, NoProgressLineWhenStderrIsNoTerminal) {
    add("a.txt");
    TCliResult plain = find({root});
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_EQ(plain.err.find('\r'), std::string::npos) << plain.err;
}

// Runs find on root while this process holds every shared turn, so that the second worker waits
// until a stop signal ends the run; kills are the shell's commands that send the signals to $pid.
// Nothing when other running instances could hand a turn on meanwhile (the test then skips).
std::optional<TCliResult> findWhileTurnsAreHeld(const TCliSandbox& box, const std::string& root,
                                                const std::string& kills) {
    platform::TSharedSemaphore turns("mySemaphore_frn", 1);
    for (int i = 0; i < 200 && turns.openers() > 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (turns.openers() > 1) return std::nullopt;
    int held = 0;
    while (turns.freeTurns() > 0 && turns.acquire())
        ++held;
    TCliResult r =
        box.runShell(shellQuote(FERRANT_CLI_PATH) + " --temp-dir " + shellQuote(box.tmp) + " find " +
                     shellQuote(root) + " & pid=$!; sleep 0.5; " + kills + "; wait $pid");
    for (int i = 0; i < held; ++i)
        turns.release();
    return r;
}

TEST_F(CliFind, CtrlCStopsARunningSearch) {
    add("a/x.txt");
    add("b/y.txt");
    // The first worker needs no shared turn; the second waits for one until Ctrl-C stops it.
    const std::optional<TCliResult> r = findWhileTurnsAreHeld(box, root, "kill -INT $pid");
    if (!r) GTEST_SKIP() << "other instances keep the shared turns busy";
    // The second worker would have waited for ever: the run ended because Ctrl-C stopped it.
    EXPECT_EQ(r->exitCode, 130) << r->err;
    EXPECT_EQ(r->out.find("y.txt"), std::string::npos) << r->out; // stopped before its turn came
}

// Ctrl-C and at once SIGTERM and SIGHUP (a terminal closed on a run being stopped): the signals
// that come while the first is still pending are taken by the scanning threads, whose count the
// main thread reads. Each is a stop like the first, none ends the program, and the run ends once.
// Which thread takes which signal varies, so a few runs are made.
TEST_F(CliFind, StopSignalsInQuickSuccessionStopTheRunOnce) {
    add("a/x.txt");
    add("b/y.txt");
    for (int run = 0; run < 4; ++run) {
        const std::optional<TCliResult> r =
            findWhileTurnsAreHeld(box, root, "kill -INT $pid; kill -TERM $pid; kill -HUP $pid");
        if (!r) GTEST_SKIP() << "other instances keep the shared turns busy";
        EXPECT_EQ(r->exitCode, 130) << "run " << run << ": " << r->err;
        EXPECT_EQ(r->out.find("y.txt"), std::string::npos) << r->out;
    }
}

} // namespace
} // namespace ferrant::test
