// The folder walk: order, what is reported, what is never reported or opened, and the entries'
// metadata.

#include "core/engine/find_file.h"
#include "core/engine/walk_ahead.h"
#include "core/platform/batch_io.h"
#include "core/platform/oledate.h"
#include "core/support/fixture_tree.h"
#include "scanner_harness.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <thread>

namespace ferrant::test {
namespace {

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

TEST(ScannerWalk, DepthFirstOwnEntriesBeforeSubfoldersEachFolderOnce) {
    TFixtureTree tree;
    tree.addFile("top.txt", 1);
    tree.addFile("a/a1.txt", 1);
    tree.addFile("a/deep/d1.txt", 1);
    tree.addFile("b/b1.txt", 1);
    TScanHarness h(tree.root());
    const auto found = h.run();

    ASSERT_EQ(sorted(found), (std::vector<std::string>{"a/a1.txt", "a/deep/d1.txt", "b/b1.txt", "top.txt"}));
    ASSERT_EQ(found.front(), "top.txt");
    // a's own file comes before a/deep's, and a/deep is finished before b starts (or b comes
    // first as a whole): the platform's order decides between a and b, never interleaving.
    const auto pos = [&](const std::string& p) {
        return std::find(found.begin(), found.end(), p) - found.begin();
    };
    EXPECT_LT(pos("a/a1.txt"), pos("a/deep/d1.txt"));
    EXPECT_TRUE(pos("b/b1.txt") < pos("a/a1.txt") || pos("b/b1.txt") > pos("a/deep/d1.txt"));
    EXPECT_EQ(sorted(h.folders), (std::vector<std::string>{"", "a/", "a/deep/", "b/"}));
    EXPECT_EQ(h.scanner->folderCount.get(), 4);
    EXPECT_EQ(h.scanner->foundCount.get(), 4);
    EXPECT_EQ(h.scanner->foundSize.get(), 4);
}

TEST(ScannerWalk, WithoutSubfoldersOnlyTheFolderItself) {
    TFixtureTree tree;
    tree.addFile("x.txt", 1);
    tree.addFile("sub/y.txt", 1);
    TScanHarness h(tree.root());
    EXPECT_EQ(h.run("", false), (std::vector<std::string>{"x.txt"}));
    EXPECT_EQ(h.folders, (std::vector<std::string>{""}));
}

TEST(ScannerWalk, LinksFifosAndLoopsAreNeverReportedOrFollowed) {
    TFixtureTree tree;
    tree.addFile("real/file.txt", 3);
    tree.addHardLink("real/hard.txt", "real/file.txt");
    tree.addSymlink("real/link-to-file", "file.txt");
    tree.addSymlink("real/link-to-folder", "../other");
    tree.addSymlink("real/loop", ".");
    tree.addSymlink("real/dangling", "nowhere");
    tree.addFifo("real/fifo");
    tree.addFile("other/o.txt", 1);
    TScanHarness h(tree.root());
    h.opts.searchFolderNames = 1;
    // A reader opening the FIFO would block this test for ever; reaching the end shows it was not.
    const auto found = h.run("real/");
    EXPECT_EQ(sorted(found), (std::vector<std::string>{"real/file.txt", "real/hard.txt"}));
    EXPECT_EQ(h.folders, (std::vector<std::string>{"real/"}));
    EXPECT_EQ(sorted(h.visited), (std::vector<std::string>{"real/file.txt", "real/hard.txt"}));
}

TEST(ScannerWalk, StartFolderGivenThroughALinkIsFollowedLinksBelowAreNot) {
    TFixtureTree tree;
    tree.addFile("target/x.txt", 1);
    tree.addSymlink("target/back", "..");
    tree.addSymlink("start", "target");
    TScanHarness h(tree.root());
    EXPECT_EQ(h.run("start"), (std::vector<std::string>{"start/x.txt"}));
    EXPECT_EQ(h.folders, (std::vector<std::string>{"start/"}));
}

TEST(ScannerWalk, EntryMetadata) {
    TFixtureTree tree;
    tree.addFile("plain.txt", 1234);
    tree.addFile(".hidden", 5);
    tree.addFile("locked.txt", 7);
    tree.makeReadOnly("locked.txt");
    tree.addFolder("folder");
    const std::time_t when = TFixtureTree::localTime(2019, 7, 4, 13, 45, 30);
    tree.setModified("plain.txt", when, 500000000);
    TScanHarness h(tree.root());
    h.opts.searchFolderNames = 1;
    h.run("", false);

    const FoundEntry* plain = h.entryOf("plain.txt");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(+plain->size, 1234);
    EXPECT_EQ(+plain->attributes, kAttrArchive);
    EXPECT_EQ(+plain->inArchive, 0);
    EXPECT_NEAR(plain->date, platform::oleDateFromParts(2019, 7, 4, 13, 45, 30) + 0.5 / 86400, 1e-8);

    ASSERT_NE(h.entryOf(".hidden"), nullptr);
    EXPECT_EQ(+h.entryOf(".hidden")->attributes, kAttrArchive | kAttrHidden);
    ASSERT_NE(h.entryOf("locked.txt"), nullptr);
    // As root the write bit still decides the attribute, whatever root may do with the file.
    EXPECT_EQ(+h.entryOf("locked.txt")->attributes, kAttrArchive | kAttrReadOnly);
    const FoundEntry* folder = h.entryOf("folder/");
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(+folder->attributes, kAttrDirectory);
    EXPECT_EQ(+folder->size, 0);
}

TEST(ScannerWalk, OddNamesArrivePreciselyAsBytesAndLongNamesAreCut) {
    TFixtureTree tree;
    const auto names = tree.addOddNames("odd");
    TScanHarness h(tree.root());
    h.run();
    std::set<std::string> visitedNames;
    for (const std::string& v : h.visited)
        visitedNames.insert(v.substr(4)); // drop "odd/"
    EXPECT_EQ(visitedNames, std::set<std::string>(names.begin(), names.end()));

    const FoundEntry* bad = h.entryOf("odd/" + TFixtureTree::invalidUtf8Name());
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->nameText(), TFixtureTree::invalidUtf8Name());

    for (std::size_t i = 0; i < h.found.size(); ++i) {
        const std::string_view n = h.entries[i].nameText();
        EXPECT_LE(n.size(), 200u);
        if (h.found[i].size() - 4 > 200) {
            // Cut at a character boundary: the "ä" name keeps 199 bytes, the ASCII one 200.
            EXPECT_EQ(n.size(), h.found[i][4] == 'a' ? 199u : 200u) << h.found[i];
        }
    }
}

TEST(ScannerWalk, PathsBeyondPathMaxAreWalked) {
    TFixtureTree tree;
    const std::string deepest = tree.addLongPath("long", 5000);
    TScanHarness h(tree.root());
    h.run();
    ASSERT_EQ(h.found.size(), 1u);
    EXPECT_EQ(h.root + h.found[0], deepest + "deep.txt");
}

TEST(ScannerWalk, LargeFoldersAreWalkedTwiceCompletely) {
    // Enough long names that the listing takes several buffers: the second pass must read the
    // folder anew and still reach every subfolder.
    TFixtureTree tree;
    const std::string pad(60, 'p');
    for (int i = 0; i < 2500; ++i)
        tree.addFile("big/" + pad + std::to_string(i), 1);
    for (int i = 0; i < 5; ++i)
        tree.addFile("big/sub" + std::to_string(i) + "/inner.txt", 1);
    TScanHarness h(tree.root());
    h.easyPattern("inner.txt");
    h.run();
    EXPECT_EQ(h.found.size(), 5u);
    EXPECT_EQ(h.folders.size(), 7u);
    EXPECT_EQ(h.visited.size(), 2505u);
}

// Helpers list folders ahead of the walk; what the scan sees, and in which order, must be what a
// walk without helpers sees: the same found entries, visits and folders, one after the other.
TEST(ScannerWalk, ListingAheadChangesNothingButTheTime) {
    TFixtureTree tree;
    for (int i = 0; i < 40; ++i) {
        const std::string f = "f" + std::to_string(i) + "/";
        tree.addFile(f + "a.c", 1);
        tree.addFile(f + "b.txt", 2);
        for (int j = 0; j < 3; ++j) {
            // Names differ from folder to folder: a listing handed to the wrong folder shows.
            tree.addFile(f + "s" + std::to_string(j) + "/x" + std::to_string(i * 10 + j) + ".c", 3);
            tree.addFolder(f + "s" + std::to_string(j) + "/empty");
        }
    }
    // More entries than a helper reads of one folder, with subfolders among the last ones too.
    for (int i = 0; i < 4300; ++i)
        tree.addFile("big/n" + std::to_string(i) + ".c", 1);
    for (int i = 0; i < 40; ++i)
        tree.addFile("big/sub" + std::to_string(i) + "/in" + std::to_string(i) + ".c", 1);
    // Deeper than helpers go.
    std::string chain = "chain/";
    for (int i = 0; i < 300; ++i) {
        chain += "d/";
        if (i % 50 == 0) tree.addFile(chain + "c" + std::to_string(i) + ".c", 1);
    }
    tree.addFile(chain + "bottom.c", 1);
    tree.addFile("own-out/inside.c", 1);
    tree.addFile("own-out/below/kept.c", 1);
    tree.addFile("all-out/gone.c", 1);
    tree.addFile("all-out/below/gone.c", 1);
    TExclDirGuard excluded;
    excluded.add(tree.path("own-out") + "/", false);
    excluded.add(tree.path("all-out") + "/", true);

    struct TWalk {
        std::vector<std::string> found, visited, folders;
    };
    // The descriptors open on the tree's folders.
    const auto openInTree = [&] {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            const std::string target = std::filesystem::read_symlink(e.path(), ec).string();
            if (!ec && target.starts_with(tree.path(""))) ++n;
        }
        return n;
    };
    const auto walk = [&](int helpers, bool gate, bool ring = true) {
        setWalkHelpers(helpers);
        platform::setBatchRingAllowed(ring);
        TScanHarness h(tree.root());
        h.easyPattern(gate ? "*.c" : "*");
        h.gate = gate;
        h.run();
        // Nothing of the walk stays open (descriptors closed in batches included).
        EXPECT_EQ(openInTree(), 0);
        setWalkHelpers(-1);
        platform::setBatchRingAllowed(true);
        return TWalk{h.found, h.visited, h.folders};
    };
    for (const bool gate : {false, true}) {
        SCOPED_TRACE(gate ? "name gate *.c" : "all names");
        const TWalk alone = walk(0, gate);
        ASSERT_GT(alone.found.size(), 4500u);
        EXPECT_EQ(std::count(alone.found.begin(), alone.found.end(), "own-out/below/kept.c"), 1);
        EXPECT_EQ(std::count(alone.found.begin(), alone.found.end(), "own-out/inside.c"), 0);
        for (int round = 0; round < 4; ++round) {
            const TWalk ahead = walk(8, gate, round != 3);
            EXPECT_EQ(ahead.found, alone.found);
            EXPECT_EQ(ahead.visited, alone.visited);
            EXPECT_EQ(ahead.folders, alone.folders);
        }
    }
}

// A single-threaded run walks on its own thread: no helper is started, however many CPUs the
// process may use. A threaded run on the same thread does start them (the count is the check's
// own control).
TEST(ScannerWalk, ASingleThreadedRunStartsNoWalkThreads) {
    TFixtureTree tree;
    for (int i = 0; i < 40; ++i)
        tree.addFile("d" + std::to_string(i) + "/f.txt", 1);
    const auto threadsOfAScan = [&](bool single) {
        std::size_t made = 0;
        std::vector<std::string> found;
        std::thread t([&] {
            TScanHarness h(tree.root());
            h.single = single;
            found = h.run();
            made = platform::TThreadCrew::ofThisThread().threadCount();
        });
        t.join();
        EXPECT_EQ(found.size(), 40u);
        return made;
    };
    EXPECT_EQ(threadsOfAScan(true), 0u);
    if (walkHelpers() > 0) {
        EXPECT_GT(threadsOfAScan(false), 0u);
    }
}

TEST(ScannerWalk, UnreadableFolderCountsAsEmptyAndTheWalkGoesOn) {
    if (!TFixtureTree::canMakeUnreadable()) GTEST_SKIP() << "mode 000 does not keep this user out (root)";
    TFixtureTree tree;
    tree.addUnreadableFolder("locked", {"secret.txt"});
    tree.addFile("open/fine.txt", 1);
    TScanHarness h(tree.root());
    EXPECT_EQ(h.run(), (std::vector<std::string>{"open/fine.txt"}));
    EXPECT_EQ(sorted(h.folders), (std::vector<std::string>{"", "locked/", "open/"}));
    EXPECT_TRUE(h.host.calls().empty());
}

// What a single-threaded scan of the fixture below says of the folders it could not read, as a
// second user when this is root (whom permissions keep out of nothing): one line per scan, the
// count and the folders it named.
std::string unreadableReport(const std::string& root) {
    std::string out;
    for (const char* start : {"", "locked/", "missing/"}) {
        TScanHarness h(root);
        h.single = true;
        h.run(start);
        out += std::string(start) + ": " + std::to_string(h.scanner->unreadableCount);
        for (const std::string& f : h.scanner->unreadableFolders())
            out += " " + h.rel(f);
        out += "\n";
    }
    return out;
}

TEST(ScannerWalk, UnreadableFoldersAreCountedAndNamedTheStartFolderToo) {
    TFixtureTree tree;
    ASSERT_EQ(::chmod(tree.root().c_str(), 0755), 0);
    tree.addFile("open/fine.txt", 1);
    tree.addUnreadableFolder("open/closed", {"in.txt"});
    tree.addUnreadableFolder("locked", {"secret.txt"});
    const std::string expected = ": 2 locked/ open/closed/\nlocked/: 1 locked/\nmissing/: 0\n";
    if (::geteuid() != 0) {
        if (!TFixtureTree::canMakeUnreadable()) GTEST_SKIP() << "mode 000 does not keep this user out";
        EXPECT_EQ(unreadableReport(tree.root()), expected);
        return;
    }
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        const std::string report = unreadableReport(tree.root());
        const bool written = ::write(pipeFds[1], report.data(), report.size()) == ssize_t(report.size());
        ::_exit(written ? 0 : 4);
    }
    ::close(pipeFds[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(report, expected);
}

TEST(ScannerWalk, MissingStartFolderIsReportedAndEmpty) {
    TFixtureTree tree;
    TScanHarness h(tree.root());
    EXPECT_TRUE(h.run("no-such-folder").empty());
    EXPECT_EQ(h.folders, (std::vector<std::string>{"no-such-folder/"}));
}

TEST(ScannerWalk, PseudoFileSystemsAreNotEntered) {
    TScanHarness h("/");
    h.easyPattern("*");
    h.run("proc/", true);
    EXPECT_TRUE(h.found.empty());
    EXPECT_TRUE(h.folders.empty());
}

TEST(ScannerWalk, PseudoFileSystemsAreNotEnteredBelowAStartFolderGivenThroughALink) {
    TFixtureTree tree;
    tree.addSymlink("rootlink", "/");
    // Everything below the root but proc is excluded, so that the walk has only proc to enter.
    TExclDirGuard excluded;
    for (const auto& e : std::filesystem::directory_iterator("/")) {
        const std::string name = e.path().filename().string();
        if (name != "proc" && e.is_directory() && !e.is_symlink())
            excluded.add(tree.root() + "rootlink/" + name + "/", true);
    }
    TScanHarness h(tree.root());
    h.easyPattern("no match");
    TmySearch& s = h.make();
    std::vector<std::string> folders;
    s.setCallbacks({},
                   [&](const std::string& folder) {
                       folders.push_back(h.rel(folder));
                       if (folders.size() > 1) s.stop(); // one folder is enough to see the fault
                   },
                   {}, {});
    s.scanFolder(tree.root() + "rootlink", true);
    EXPECT_EQ(folders, (std::vector<std::string>{"rootlink/"}));
}

TEST(ScannerWalk, FolderNamesMatchAndAreStillEntered) {
    TFixtureTree tree;
    tree.addFile("reports/reports-2020.txt", 1);
    tree.addFile("other/x.txt", 1);
    TScanHarness h(tree.root());
    h.opts.searchFolderNames = 1;
    h.easyPattern("report*");
    EXPECT_EQ(h.run(), (std::vector<std::string>{"reports/", "reports/reports-2020.txt"}));
    // The folder row counts, with no bytes.
    EXPECT_EQ(h.scanner->foundCount.get(), 2);
    EXPECT_EQ(h.scanner->foundSize.get(), 1);

    TScanHarness off(tree.root());
    off.easyPattern("report*");
    EXPECT_EQ(off.run(), (std::vector<std::string>{"reports/reports-2020.txt"}));
}

TEST(ScannerFindFile, SkipsDotEntriesAndSpecialFilesAndCloseIsRepeatable) {
    TFixtureTree tree;
    tree.addFile("f", 1);
    tree.addFolder("d");
    tree.addFifo("p");
    tree.addSymlink("l", "f");
    TmyFindFile ff;
    std::set<std::string> seen;
    for (bool more = ff.findFirst(tree.root()); more; more = ff.findNext())
        seen.insert(std::string(ff.name()) + (ff.isDir() ? "/" : ""));
    EXPECT_EQ(seen, (std::set<std::string>{"d/", "f"}));
    ff.findClose();
    ff.findClose();
    EXPECT_FALSE(ff.isDir());
    EXPECT_FALSE(ff.findFirst(tree.path("f"))); // a file is no folder
    ff.findClose();
}

} // namespace
} // namespace ferrant::test
