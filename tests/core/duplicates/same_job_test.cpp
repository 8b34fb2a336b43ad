// The duplicate search job by content: groups, numbers, list order and counters against an
// independent reference, the same-file rule, signatures, the group content store, the progress
// bar of large files, the compare buffer, and stopping.

#include "core/duplicates/same_thread.h"
#include "dup_support.h"

#include <random>

namespace ferrant::test {
namespace {

std::string pattern(std::size_t size, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(size, '\0');
    for (char& c : s)
        c = static_cast<char>('a' + gen() % 26);
    return s;
}

// A tree with groups of several sizes, same-size files that differ early, late or only in their
// last byte, one-byte and empty files, and hard links.
void fillMixedTree(TFixtureTree& tree) {
    for (int g = 0; g < 6; ++g) {
        std::string content = pattern(100 + 37 * g, g);
        for (int k = 0; k <= g % 3 + 1; ++k)
            tree.addFileWithContent("g" + std::to_string(g) + "/copy" + std::to_string(k), content);
        std::string other = content;
        other.back() ^= 1; // same size, last byte differs
        tree.addFileWithContent("g" + std::to_string(g) + "/near", other);
        other = content;
        other[0] ^= 1; // same size, first byte differs: signatures equal
        tree.addFileWithContent("x/first" + std::to_string(g), other);
    }
    tree.addFileWithContent("one/a", "Z");
    tree.addFileWithContent("one/b", "Z");
    tree.addFileWithContent("one/c", "Y");
    tree.addFile("empty/a", 0);
    tree.addFile("empty/b", 0);
    tree.addHardLink("links/copy0-of-g1", "g1/copy0");
    // A second name of a file that does not lead its group: two partners of one file.
    tree.addHardLink("links/copy1-of-g2", "g2/copy1");
    tree.addFileWithContent("links/alone", pattern(333, 99));
    tree.addHardLink("links/alone-link", "links/alone");
}

TEST(SameJob, ContentGroupsMatchTheReferenceWithAndWithoutTheGroupStore) {
    for (bool store : {false, true}) {
        SCOPED_TRACE(store ? "group store" : "pairs");
        TDupEnv env;
        fillMixedTree(env.tree);
        frnSettings().useOptCompare = store;
        frnSettings().minItemsGrp = 2; // every group of two or more goes through the store
        auto job = env.run();
        EXPECT_EQ(env.groupFiles(*job), env.referenceGroups());
        expectRowsKnowTheirFiles(*job->displayedList());
        // Counters: what deleting all but one file of each group frees. g1/copy0 has a second
        // name, so it is the copy that stays; every other member frees its size.
        std::int64_t files = 0, bytes = 0;
        for (auto& [g, rows] : env.groups(*job)) {
            const auto size = static_cast<std::int64_t>(std::filesystem::file_size(env.tree.path(rows[0])));
            const auto singles = std::count_if(rows.begin(), rows.end(), [&](const std::string& r) {
                return std::filesystem::hard_link_count(env.tree.path(r)) == 1;
            });
            const auto freeing = singles - (singles == static_cast<std::ptrdiff_t>(rows.size()) ? 1 : 0);
            files += freeing;
            bytes += freeing * size;
        }
        EXPECT_EQ(job->dupFiles, files);
        EXPECT_EQ(job->dupSize, bytes);
        EXPECT_EQ(job->dupGroups, static_cast<std::int64_t>(env.groups(*job).size()));
        EXPECT_EQ(env.host.labels().dupFiles, getCountText(files));
        EXPECT_EQ(env.host.labels().dupGroups, getCountText(job->dupGroups));
    }
}

TEST(SameJob, GroupsAreNumberedLargestFirstAndEachGroupIsContiguous) {
    TDupEnv env;
    env.tree.addFileWithContent("a/small1", "abc");
    env.tree.addFileWithContent("b/small2", "abc");
    env.tree.addFileWithContent("a/big1", "0123456789");
    env.tree.addFileWithContent("b/big2", "0123456789");
    env.tree.addFileWithContent("c/big3", "0123456789");
    auto job = env.run();
    auto groups = env.groups(*job);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(std::set<std::string>(groups[1].begin(), groups[1].end()),
              (std::set<std::string>{"a/big1", "b/big2", "c/big3"}));
    EXPECT_EQ(groups[2].size(), 2u);
    EXPECT_EQ(job->dupFiles, 3);
    EXPECT_EQ(job->dupSize, 2 * 10 + 3);
    EXPECT_EQ(job->dupGroups, 2);
    // List order: the whole first group, then the second.
    std::vector<int> numbers;
    for (std::int64_t i = 0; i < job->duplicatesList()->Count(); ++i) {
        TFoundRecord rec;
        std::memcpy(&rec, job->duplicatesList()->Get(i), sizeof rec);
        numbers.push_back(int{rec.group});
    }
    EXPECT_EQ(numbers, (std::vector<int>{1, 1, 1, 2, 2}));
    EXPECT_EQ(env.host.listedJob(), job.get());
    EXPECT_EQ(env.host.listedJob()->displayedList(), job->duplicatesList());
    EXPECT_EQ(env.host.labels().dupSize, getSizeText(23));
}

TEST(SameJob, EmptyFilesAreNeverContentDuplicatesAndNothingEndsWithTheMessage) {
    struct TCase {
        const char* what;
        std::vector<std::string> files; // name, all of length 0 unless they start with "1"
    };
    for (const TCase& c :
         std::vector<TCase>{{"no file", {}}, {"one file", {"1a"}}, {"empty files", {"e1", "e2", "e3"}}}) {
        SCOPED_TRACE(c.what);
        TDupEnv env;
        env.tree.addFolder("d");
        for (const std::string& f : c.files)
            f[0] == '1' ? (void)env.tree.addFileWithContent("d/" + f, "x")
                        : (void)env.tree.addFile("d/" + f, 0);
        auto job = env.run();
        EXPECT_EQ(job->dupFiles, 0);
        EXPECT_EQ(job->duplicatesList()->Count(), 0);
        auto info = env.host.callsOf("info-line");
        ASSERT_FALSE(info.empty());
        EXPECT_EQ(info.back(), "No duplicate files founds.");
        EXPECT_EQ(env.host.callsOf("status").back(), "No duplicate files founds.");
        EXPECT_TRUE(env.host.mainWindowCalls().size() == 1); // hidden, never shown with a list
    }
}

TEST(SameJob, RowsOfOneFileAreNeverDuplicatesOfEachOther) {
    TDupEnv env;
    env.tree.addFileWithContent("top/sub/a", "same");
    env.tree.addHardLink("top/b", "top/sub/a");
    // The folder and its subfolder both searched: top/sub/a is found twice.
    env.choices(true, false, false);
    for (std::string d : {"top/", "top/sub/"}) {
        int i = d == "top/" ? 0 : 1;
        setFixedText(env.easy->dirs[i], env.tree.path(d));
        env.easy->dirSearch[i] = 1;
        env.easy->dirSubdirs[i] = 1;
    }
    prepSearchDirs(true, *env.easy, *env.ext, false);
    TSame job(true, *env.easy, *env.ext);
    job.Go();
    EXPECT_EQ(job.foundCount, 3);
    EXPECT_EQ(job.dupFiles, 0);
    EXPECT_EQ(env.host.callsOf("status").back(), "No duplicate files founds.");

    // A real copy beside them makes one group of two different files.
    env.tree.addFileWithContent("top/copy", "same");
    TSame again(true, *env.easy, *env.ext);
    again.Go();
    ASSERT_EQ(again.dupGroups, 1);
    EXPECT_EQ(again.dupFiles, 1);
    auto rows = env.groups(again)[1];
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(std::find(rows.begin(), rows.end(), "top/copy"), rows.end());
}

TEST(SameJob, SameContentAndSameNameGroupsOnlyEqualFilesWithEqualNames) {
    TDupEnv env;
    env.tree.addFileWithContent("a/x.txt", "content");
    env.tree.addFileWithContent("b/X.TXT", "content");
    env.tree.addFileWithContent("c/y.txt", "content");
    env.tree.addFileWithContent("d/y.txt", "content");
    env.tree.addFileWithContent("e/x.txt", "other!!");
    auto job = env.run(true, true, false);
    EXPECT_EQ(env.groupSets(*job),
              (std::set<std::set<std::string>>{{"a/x.txt", "b/X.TXT"}, {"c/y.txt", "d/y.txt"}}));
    EXPECT_EQ(job->dupFiles, 2);
}

// A scan list made by hand over fixture files, for the steps that need records the scan would
// not write (signatures, sizes that changed since).
struct THandList {
    TDupEnv& env;
    std::unique_ptr<TVLM> list = TVLM::makeFoundList(kFoundRecordLength);
    void add(const std::string& rel, std::int64_t recordedSize) {
        TFoundItem item;
        std::string name = rel.substr(rel.rfind('/') + 1);
        std::string folder = env.tree.path(rel.substr(0, rel.rfind('/') + 1));
        item.name = name;
        item.folder = folder;
        item.size = recordedSize;
        TFoundRecord rec;
        makeFoundRecord(rec, item);
        rec.group = -1;
        list->Add(&rec);
    }
    TFoundRecord at(std::int64_t i) {
        TFoundRecord rec;
        std::memcpy(&rec, list->Get(i), sizeof rec);
        return rec;
    }
    // Runs the comparison of a content search over the list.
    void compare(TSame& job) {
        job.foundCount = list->Count();
        ASSERT_TRUE(job.buffer.allocate(availablePhysicalMemory()));
        TSameFilesThread worker(job, *list);
        worker.Execute();
    }
};

TEST(SameJob, SignaturesAreTakenFromTheFirstBlockAndRejectPairsWithoutReading) {
    TDupEnv env;
    setRunBucketsForTests(false); // the comparison over whole runs, where signatures serve
    env.choices(true, false, false);
    std::string a = pattern(64, 1), b = a;
    b[63] = '#';
    env.tree.addFileWithContent("s/a", a);
    env.tree.addFileWithContent("s/b", b);
    env.tree.addFileWithContent("s/one1", "Q");
    env.tree.addFileWithContent("s/one2", "Q");
    {
        THandList hand{env};
        for (const char* f : {"s/a", "s/b", "s/one1", "s/one2"})
            hand.add(f, std::filesystem::file_size(env.tree.path(f)));
        TSame job(true, *env.easy, *env.ext);
        hand.compare(job);
        EXPECT_EQ(job.dupFiles, 1); // the one-byte pair
        for (std::int64_t i = 0; i < 4; ++i) {
            TFoundRecord rec = hand.at(i);
            ASSERT_EQ(rec.signatureSet, 1) << i;
            std::string content = i < 2 ? (std::string(shortString(rec.name)) == "a" ? a : b) : "Q";
            std::size_t len = std::min<std::size_t>(content.size(), 20);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(rec.signature), len),
                      content.substr(content.size() - len));
        }
    }
    // Two equal files whose records carry different signatures are not even opened.
    env.tree.addFileWithContent("t/p", a);
    env.tree.addFileWithContent("t/q", a);
    THandList hand{env};
    hand.add("t/p", 64);
    hand.add("t/q", 64);
    for (std::int64_t i = 0; i < 2; ++i) {
        TFoundRecord rec = hand.at(i);
        rec.signatureSet = 1;
        std::memset(rec.signature, 'A' + static_cast<int>(i), sizeof rec.signature);
        hand.list->Put(&rec, i);
    }
    TSame job(true, *env.easy, *env.ext);
    hand.compare(job);
    EXPECT_EQ(job.dupFiles, 0);
}

TEST(SameJob, AFileWhoseLengthChangedSinceTheScanEqualsNothing) {
    for (bool store : {false, true}) {
        for (const char* change : {"shorter", "longer"}) {
            SCOPED_TRACE(std::string(change) + (store ? " store" : " pairs"));
            TDupEnv env;
            env.choices(true, false, false);
            frnSettings().useOptCompare = store;
            frnSettings().minItemsGrp = 2;
            std::string content = pattern(1000, 7);
            env.tree.addFileWithContent("c/a", content);
            env.tree.addFileWithContent("c/b", content);
            env.tree.addFileWithContent("c/c", content);
            // c/a now holds the first 600 bytes, or the content and 600 bytes more; the scan saw 1000.
            env.tree.addFileWithContent("c/a", std::string(change) == "shorter"
                                                   ? content.substr(0, 600)
                                                   : content + content.substr(0, 600));
            THandList hand{env};
            for (const char* f : {"c/a", "c/b", "c/c"})
                hand.add(f, 1000);
            TSame job(true, *env.easy, *env.ext);
            hand.compare(job);
            EXPECT_EQ(env.groupSets(job), (std::set<std::set<std::string>>{{"c/b", "c/c"}}));
        }
    }
}

// One file of a large run of one size that cannot be read makes the group store fail for its
// leader; the later leaders of the run then compare pair by pair instead of reading the whole
// run into the store again, each of them.
TEST(SameJob, AFailedGroupStoreLoadIsNotTriedAgainForTheSameRun) {
    TDupEnv env;
    setRunBucketsForTests(false); // the comparison over whole runs, where the store serves
    env.choices(true, false, false);
    THandList hand{env};
    for (int k = 0; k < 60; ++k) {
        const std::string rel = "r/f" + std::to_string(100 + k);
        env.tree.addFileWithContent(rel, pattern(50, k % 2));
        hand.add(rel, 50);
    }
    std::filesystem::remove(env.tree.path("r/f130")); // listed, but gone when compared
    const std::int64_t before = TVLMOpt::loadCount();
    TSame job(true, *env.easy, *env.ext);
    hand.compare(job);
    EXPECT_EQ(TVLMOpt::loadCount() - before, 1);
    // The pairs found the same two groups the store would have: 30 and 29 files.
    EXPECT_EQ(job.dupGroups, 2);
    EXPECT_EQ(job.dupFiles, 29 + 28);
}

TEST(SameJob, CompareBufferIsATenthOfTheAvailableMemoryWithinItsBounds) {
    struct TCase {
        std::int64_t available, size;
    };
    for (TCase c : {TCase{500'000, 102'400}, TCase{1'000'000'000, 100'000'000},
                    TCase{3'000'000'000, 209'715'200}, TCase{0, 102'400}, TCase{1'100'099, 110'000}}) {
        EXPECT_EQ(compareBufferSize(c.available), c.size) << c.available;
    }
    TCompareBuffer buffer;
    ASSERT_TRUE(buffer.allocate(1'000'000'000));
    EXPECT_EQ(buffer.blockSize(), 50'000'000);
    EXPECT_EQ(buffer.second() - buffer.first(), 50'000'000);

    // The first two sizes refused: the third try, a quarter, is taken.
    TCompareBuffer::setAllocationLimit(30'000'000);
    ASSERT_TRUE(buffer.allocate(1'000'000'000));
    EXPECT_EQ(buffer.size(), 25'000'000);
    EXPECT_EQ(buffer.blockSize(), 12'500'000);
    TCompareBuffer::setAllocationLimit(-1);
}

TEST(SameJob, ABufferThatCannotBeHadStartsNoScan) {
    TDupEnv env;
    env.tree.addFileWithContent("a", "x");
    TCompareBuffer::setAllocationLimit(1000);
    auto job = env.run();
    EXPECT_TRUE(job->runEnded());
    EXPECT_EQ(env.host.callsOf("error"), (std::vector<std::string>{"Cannot allocate buffers for csame."}));
    EXPECT_TRUE(env.host.callsOf("open").empty());
    EXPECT_EQ(job->foundCount, 0);
}

TEST(SameJob, FilesAbove50MiBShowTheirOwnProgressBar) {
    struct TCase {
        std::int64_t size;
        bool bar;
    };
    for (TCase c : {TCase{52'428'800, false}, TCase{52'428'801, true}}) {
        SCOPED_TRACE(c.size);
        TDupEnv env;
        setAvailableMemoryForTests(100'000'000); // blocks of 5,000,000 bytes
        env.tree.addFile("big/a", c.size);
        env.tree.addFile("big/b", c.size);
        auto job = env.run();
        EXPECT_EQ(job->dupFiles, 1);
        auto shown = env.host.callsOf("showFileBar");
        EXPECT_EQ(std::find(shown.begin(), shown.end(), "1") != shown.end(), c.bar);
        auto steps = env.host.callsOf("fileProgress");
        if (c.bar) {
            ASSERT_GE(steps.size(), 3u);
            EXPECT_EQ(steps.front(), "0");
            EXPECT_EQ(steps.back(), "100");
        } else {
            EXPECT_TRUE(steps.empty());
        }
    }
}

TEST(SameJob, StoppingDuringAComparisonShowsTheGroupsFoundSoFar) {
    TDupEnv env;
    setAvailableMemoryForTests(2'000'000); // blocks of 100,000 bytes
    env.tree.addFile("a/big1", 3'000'000); // compared first: the larger size
    env.tree.addFile("b/big2", 3'000'000);
    env.tree.addFile("a/long1", 2'000'000);
    env.tree.addFile("b/long2", 2'000'000);
    std::string arch = frnSettings().tempFolder + "arch/";
    std::filesystem::create_directories(arch + "left");
    env.host.onProcessEvents = [&] {
        auto compares = env.host.callsOf("compare");
        // The long pair is being compared (on the hashing threads, or here block by block): the
        // first group is in.
        if (!compares.empty() && compares.back() == " " + getSizeText(2'000'000)) {
            if (auto stop = env.host.stopHandler()) stop();
        }
    };
    auto job = env.run();
    EXPECT_TRUE(job->stopFlag);
    EXPECT_EQ(env.groupSets(*job), (std::set<std::set<std::string>>{{"a/big1", "b/big2"}}));
    EXPECT_FALSE(std::filesystem::exists(arch));
    EXPECT_EQ(env.host.mainWindowCalls().back(), "page 4 / " + getSizeText(10'000'000));
    EXPECT_EQ(job->dupFiles, 1);
}

TEST(SameJob, TheGroupStoreSpillsWhatDoesNotFitAndGivesTheSameGroups) {
    TDupEnv env;
    setRunBucketsForTests(false); // the comparison over whole runs, where the store serves
    // 45 files of 100 bytes: three groups of 15; memory for 30 of them, so 15 go to the spill file.
    for (int k = 0; k < 45; ++k)
        env.tree.addFileWithContent("m/f" + std::to_string(k), pattern(100, k % 3));
    setAvailableMemoryForTests(6000);
    auto job = env.run();
    EXPECT_EQ(env.groupFiles(*job), env.referenceGroups());
    EXPECT_EQ(job->dupFiles, 42);
    EXPECT_EQ(job->dupGroups, 3);
    // The store compared them: it takes no signatures, the pair comparison would have.
    for (std::int64_t i = 0; i < job->resultList()->Count(); ++i) {
        TFoundRecord rec;
        std::memcpy(&rec, job->resultList()->Get(i), sizeof rec);
        EXPECT_EQ(rec.signatureSet, 0) << i;
    }
}

// However much memory is free, the store fills at most 64 MiB: a group of 66 MiB keeps 32 items
// of 2 MiB in memory and spills one, where a block for the whole group would be refused.
TEST(SameJob, TheGroupStoreTakesAtMost64MiBOfMemory) {
    TDupEnv env;
    setRunBucketsForTests(false);
    frnSettings().minItemsGrp = 30;
    constexpr std::size_t kSize = 2 << 20;
    for (int k = 0; k < 33; ++k)
        env.tree.addFileWithContent("m/f" + std::to_string(k), pattern(kSize, k % 3));
    setAvailableMemoryForTests(std::int64_t{64} << 30);
    TVLMOpt::setBlockLimit((std::int64_t{64} << 20) + 1);
    const std::int64_t before = TVLMOpt::loadCount();
    auto job = env.run();
    EXPECT_EQ(TVLMOpt::loadCount() - before, 1);
    EXPECT_EQ(env.groupFiles(*job), env.referenceGroups());
    EXPECT_EQ(job->dupGroups, 3);
    for (std::int64_t i = 0; i < job->resultList()->Count(); ++i) {
        TFoundRecord rec;
        std::memcpy(&rec, job->resultList()->Get(i), sizeof rec);
        EXPECT_EQ(rec.signatureSet, 0) << "compared in the store, not pair by pair: " << i;
    }
    EXPECT_EQ(groupStoreBudget(std::int64_t{64} << 30, 50), std::int64_t{64} << 20);
    EXPECT_EQ(groupStoreBudget(100'000'000, 50), 50'000'000);
}

} // namespace
} // namespace ferrant::test
