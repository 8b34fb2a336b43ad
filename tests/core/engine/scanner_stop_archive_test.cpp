// Stopping a walk, the archive hook, the text-search exclusions, and the name gate.

#include "core/engine/archive_hook.h"
#include "core/support/fixture_tree.h"
#include "scanner_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

namespace ferrant::test {
namespace {

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// A tree deep and wide enough that stopping early leaves most of it unseen.
void addDeepTree(TFixtureTree& tree) {
    std::string path;
    for (int level = 0; level < 12; ++level) {
        path += "level" + std::to_string(level) + "/";
        for (int i = 0; i < 5; ++i)
            tree.addFile(path + "f" + std::to_string(i) + ".txt", 1);
    }
}

TEST(ScannerStop, StoppingInADeepWalkReportsNothingMore) {
    TFixtureTree tree;
    addDeepTree(tree);
    TScanHarness h(tree.root());
    std::size_t foldersAtStop = 0, visitsAtStop = 0;
    h.onFoundHook = [&](TmySearch& s) {
        if (s.foundCount.get() == 17) {
            s.stop();
            foldersAtStop = h.folders.size();
            visitsAtStop = h.visited.size();
        }
    };
    h.run();
    EXPECT_EQ(h.found.size(), 17u);
    EXPECT_EQ(h.folders.size(), foldersAtStop);
    EXPECT_EQ(h.visited.size(), visitsAtStop);
    EXPECT_TRUE(h.scanner->stopped());
    // Once stopped a scanner never scans again.
    h.scanner->scanFolder(tree.root(), true);
    EXPECT_EQ(h.found.size(), 17u);
}

TEST(ScannerStop, SingleThreadedRunLetsEventsThroughAndStopActsThere) {
    TFixtureTree tree;
    addDeepTree(tree);
    TScanHarness h(tree.root());
    h.single = true;
    int progressCalls = 0;
    TmySearch& s = h.make();
    s.setProgress([&] { ++progressCalls; });
    // The Stop button: pressed from inside the event processing of the subfolder pass.
    int events = 0;
    h.host.onProcessEvents = [&] {
        if (++events == 3) s.stop();
    };
    s.scanFolder(tree.root(), true);
    EXPECT_EQ(events, 3);
    EXPECT_GT(progressCalls, 0);
    // The third event comes within the subfolder passes of the first two levels: the deep end is
    // never reached.
    EXPECT_LT(h.found.size(), 20u);
    EXPECT_TRUE(std::none_of(h.found.begin(), h.found.end(),
                             [](const std::string& p) { return p.find("level5/") != std::string::npos; }));
}

TEST(ScannerStop, AnotherThreadMayStopTheScan) {
    TFixtureTree tree;
    addDeepTree(tree);
    TScanHarness h(tree.root());
    std::atomic<bool> go{false};
    TmySearch& s = h.make();
    std::thread stopper([&] {
        while (!go.load())
            std::this_thread::yield();
        s.stop();
    });
    h.onFoundHook = [&](TmySearch&) {
        go.store(true);
        // Wait until the other thread has stopped us: nothing after this entry may come.
        while (!s.stopped())
            std::this_thread::yield();
    };
    s.scanFolder(tree.root(), true);
    stopper.join();
    EXPECT_EQ(h.found.size(), 1u);
}

// --- Archives ------------------------------------------------------------------------------

TMemberBlock memberBlock(const std::string& path, std::int64_t size,
                         std::uint16_t attributes = kAttrArchive) {
    TMemberBlock m{};
    setShortString(m.memberPath, sizeof m.memberPath, kMaxMemberPathLength, path);
    m.memberSize = size;
    m.memberDate = 45000.5;
    m.memberAttributes = attributes;
    return m;
}

// A reader that knows archives by their file name: "*.zip" files hold the members given for
// their name; an ".exe" holds none.
class TFakeArchives : public TArchiveHook {
public:
    std::map<std::string, std::vector<TMemberBlock>> members; // by file name
    mutable std::vector<std::string> opened;
    mutable int stopsSeen = 0;

    bool acceptsExtension(const TOptions&, TMode, std::string_view ext) const override {
        return ext.size() == 4 && (ext == ".zip" || ext == ".ZIP");
    }
    bool listMembers(const std::string& path, const TMemberFn& onMember, TListControl*) const override {
        opened.push_back(path);
        const std::string name = path.substr(path.rfind('/') + 1);
        auto it = members.find(name);
        if (it == members.end()) return false;
        for (const TMemberBlock& m : it->second) {
            bool goOn = true;
            onMember(reinterpret_cast<TArchiveHdl*>(const_cast<TFakeArchives*>(this)), m, goOn);
            if (!goOn) {
                ++stopsSeen;
                break;
            }
        }
        return true;
    }
};

struct THookGuard {
    explicit THookGuard(const TArchiveHook* h) { setArchiveHook(h); }
    ~THookGuard() { setArchiveHook(nullptr); }
};

TEST(ScannerArchives, MembersAreMatchedByTheirOwnNameAndReportedWithTheArchive) {
    TFixtureTree tree;
    tree.addFile("data/Pack.zip", 100);
    tree.addFile("data/notes.txt", 5);
    tree.addFile("data/setup.EXE", 5);
    TFakeArchives fake;
    fake.members["Pack.zip"] = {memberBlock("docs/", 0, kAttrDirectory), memberBlock("docs/readme.txt", 1234),
                                memberBlock("", 9), memberBlock("img/logo.png", 77)};
    THookGuard guard(&fake);
    TScanHarness h(tree.root());
    h.opts.searchArchives = 1;
    h.easyPattern("*.txt");
    const auto found = h.run();

    EXPECT_EQ(sorted(found), (std::vector<std::string>{"data/Pack.zip#docs/readme.txt", "data/notes.txt"}));
    const FoundEntry* m = h.entryOf("data/Pack.zip#docs/readme.txt");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(+m->inArchive, 1);
    EXPECT_EQ(+m->size, 100); // the archive file's own values at offsets 0 to 220
    EXPECT_EQ(+m->attributes, kAttrArchive);
    EXPECT_EQ(+m->member.memberSize, 1234);
    EXPECT_EQ(+m->member.memberDate, 45000.5);
    EXPECT_EQ(h.scanner->foundSize.get(), 1234 + 5);
    // The reader is handed over with the member, and only then.
    for (std::size_t i = 0; i < h.found.size(); ++i)
        EXPECT_EQ(h.readers[i] != nullptr, h.entries[i].inArchive == 1);
    // Only the accepted extension and the executable were offered to the reader, by their real
    // names.
    EXPECT_EQ(sorted(fake.opened),
              (std::vector<std::string>{tree.path("data/Pack.zip"), tree.path("data/setup.EXE")}));
}

TEST(ScannerArchives, ArchivesAreLeftClosedWhenTheOptionIsOff) {
    TFixtureTree tree;
    tree.addFile("Pack.zip", 100);
    TFakeArchives fake;
    fake.members["Pack.zip"] = {memberBlock("a.txt", 1)};
    THookGuard guard(&fake);
    TScanHarness h(tree.root());
    h.opts.searchArchives = 0;
    EXPECT_EQ(h.run(), (std::vector<std::string>{"Pack.zip"}));
    EXPECT_TRUE(fake.opened.empty());
}

TEST(ScannerArchives, StoppingWhileListingStopsTheMembers) {
    TFixtureTree tree;
    tree.addFile("Big.zip", 100);
    TFakeArchives fake;
    for (int i = 0; i < 50; ++i)
        fake.members["Big.zip"].push_back(memberBlock("m" + std::to_string(i) + ".txt", 1));
    THookGuard guard(&fake);
    TScanHarness h(tree.root());
    h.opts.searchArchives = 1;
    h.easyPattern("m*");
    h.onFoundHook = [](TmySearch& s) {
        if (s.foundCount.get() == 3) s.stop();
    };
    h.run();
    EXPECT_EQ(h.found.size(), 3u);
    EXPECT_EQ(fake.stopsSeen, 1);
}

TEST(ScannerArchives, NameGateStillLooksIntoArchivesWhoseNameDoesNotMatch) {
    TFixtureTree tree;
    tree.addFile("Pack.zip", 100);
    TFakeArchives fake;
    fake.members["Pack.zip"] = {memberBlock("inner.txt", 3)};
    THookGuard guard(&fake);
    TScanHarness h(tree.root());
    h.opts.searchArchives = 1;
    h.gate = true;
    h.easyPattern("*.txt");
    EXPECT_EQ(h.run(), (std::vector<std::string>{"Pack.zip#inner.txt"}));
}

// --- Text search exclusions ----------------------------------------------------------------

TEST(ScannerTextExclusions, ExcludedFilesAreNotFoundButExcludedArchivesAreLookedInto) {
    TFixtureTree tree;
    tree.addFile("lib.so", 10);
    tree.addFile("text.txt", 10);
    tree.addFile("Pack.zip", 10);
    TFakeArchives fake;
    fake.members["Pack.zip"] = {memberBlock("inside.txt", 3)};
    THookGuard guard(&fake);
    TScanHarness h(tree.root());
    h.mode = TMode::Text; // text search; the default options exclude "*.so", "*.ZIP" and ten more
    h.opts.searchArchives = 1;
    EXPECT_EQ(sorted(h.run()), (std::vector<std::string>{"Pack.zip#inside.txt", "text.txt"}));
    // The excluded archive still counts as visited; the excluded plain file does not.
    EXPECT_EQ(sorted(h.visited), (std::vector<std::string>{"Pack.zip", "text.txt"}));
}

TEST(ScannerTextExclusions, OnlyInPlainTextSearches) {
    TFixtureTree tree;
    tree.addFile("lib.so", 10);
    for (TMode mode : {TMode::Find, TMode::Text}) {
        TScanHarness h(tree.root());
        h.mode = mode;
        if (mode == TMode::Text) h.easy->textPar.hexMode = 1; // a hexadecimal search looks at every file
        EXPECT_EQ(h.run(), (std::vector<std::string>{"lib.so"})) << static_cast<int>(mode);
    }
}

// --- The name gate ---------------------------------------------------------------------------

TEST(ScannerNameGate, GivesTheSameMatchesAsTheFilterAlone) {
    TFixtureTree tree;
    tree.addOddNames("odd");
    tree.addFile("src/main.cpp", 10);
    tree.addFile("src/MAIN.H", 10);
    tree.addFile("src/empty.h", 0);
    tree.addFile("src/.hidden.h", 10);
    tree.addFile("readme.", 1);
    const std::vector<std::vector<const char*>> patternSets = {
        {"*.h"},        {"*.TXT"},           {"*"}, {"readme"}, {"*?*.txt"}, {"star*"},
        {"*\xc3\xbc*"}, {"main.*", "*.txt"}, {"*m"}}; // a 255-byte name whose first 200 bytes end in "m"
    for (const auto& patterns : patternSets) {
        for (bool simple : {true, false}) {
            std::vector<std::string> results[2];
            std::int64_t visits[2] = {};
            for (int gated = 0; gated < 2; ++gated) {
                TScanHarness h(tree.root());
                h.opts.excludeHidden = 1;
                h.opts.ignoreZeroLength =
                    0; // with it on, the gate counts empty non-matching files as visited
                if (simple)
                    h.easyPattern(patterns[0]);
                else if (patterns.size() == 1)
                    h.extPatterns({patterns[0]}, {"*.cpp"});
                else
                    h.extPatterns({patterns[0], patterns[1]}, {"*.cpp"});
                h.gate = gated == 1;
                results[gated] = sorted(h.run());
                visits[gated] = h.scanner->visitedCount.get();
            }
            EXPECT_EQ(results[0], results[1]) << patterns[0] << (simple ? " simple" : " extended");
            EXPECT_EQ(visits[0], visits[1]) << patterns[0];
        }
    }
}

TEST(ScannerNameGate, InstallingAnotherFilterSwitchesTheGateOff) {
    TFixtureTree tree;
    tree.addFile("big.bin", 50);
    TScanHarness h(tree.root());
    h.easyPattern("*.txt");
    h.gate = true;
    TmySearch& s = h.make();
    s.setCallbacks({}, {}, [](const FoundEntry& e) { return e.size > 10; }, {});
    s.scanFolder(tree.root(), true);
    EXPECT_EQ(h.found, (std::vector<std::string>{"big.bin"}));
}

} // namespace
} // namespace ferrant::test
