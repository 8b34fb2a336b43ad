// The hash buckets of the content comparison change nothing but the work: on random trees with
// many files of one size, files that share their first and last bytes, large runs of one size and
// hard links, the duplicates list (its rows, their order and the group numbers) is the one of
// comparing each leader with every later entry of its size, and the groups are those of the full
// contents. Hashes cut to nothing put every content of a size into one bucket: the byte-for-byte
// comparison still keeps different contents apart.

#include "core/duplicates/buckets_ahead.h"
#include "core/duplicates/same_thread.h"
#include "core/engine/archive_reader_hook.h"
#include "core/support/archive_maker.h"
#include "dup_support.h"

#include <random>

namespace ferrant::test {
namespace {

// A content of the given length: the start and the end of base, and a middle marked by variant
// (variant 0 is base itself), so that variants of one base share their ends.
std::string variantOf(std::size_t length, unsigned base, unsigned variant) {
    std::string s(length, '\0');
    std::mt19937 r(base * 7919u + 1);
    for (char& c : s)
        c = static_cast<char>('a' + r() % 26);
    if (variant > 0) s[length / 2] = static_cast<char>('A' + variant % 26);
    return s;
}

// A tree of files drawn from few lengths and few contents per length: long runs of one size,
// many equal pairs, contents equal at both ends, and hard links to some of them; with an odd seed
// also a run of 300 short files in pairs and threes, enough to be hashed on several threads.
void fillRandomTree(TFixtureTree& tree, unsigned seed) {
    std::mt19937 r(seed);
    for (int k = 0; seed % 2 == 1 && k < 300; ++k)
        tree.addFileWithContent("many/m" + std::to_string(k),
                                variantOf(24, 5 + static_cast<unsigned>(r() % 120), 0));
    const std::size_t lengths[] = {1, 16, 3000, 9000, 20000, 70000};
    std::vector<std::string> made;
    for (int k = 0; k < 90; ++k) {
        const std::size_t length = lengths[r() % std::size(lengths)];
        const unsigned base = r() % 2;
        const unsigned variant = r() % 4;
        const std::string rel = "t" + std::to_string(r() % 4) + "/f" + std::to_string(k);
        tree.addFileWithContent(rel, variantOf(length, base, variant));
        made.push_back(rel);
        if (r() % 8 == 0) {
            const std::string link = "links/l" + std::to_string(k);
            tree.addHardLink(link, made[r() % made.size()]);
        }
    }
}

TEST(ContentBuckets, TheListIsThatOfComparingEveryLaterEntryOfTheSize) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        for (const bool store : {false, true}) {
            for (const std::uint64_t mask : {~std::uint64_t{0}, std::uint64_t{0}}) {
                SCOPED_TRACE("seed " + std::to_string(seed) + (store ? " store" : " pairs") +
                             (mask ? "" : " all hashes colliding"));
                TDupEnv env;
                frnSettings().useOptCompare = store;
                frnSettings().minItemsGrp = 5;
                fillRandomTree(env.tree, seed);
                setRunBucketsForTests(false);
                auto whole = env.run();
                setRunBucketsForTests(true);
                setContentHashMaskForTests(mask);
                auto buckets = env.run();
                EXPECT_EQ(env.groups(*buckets), env.groups(*whole));
                EXPECT_EQ(env.groupFiles(*buckets), env.referenceGroups());
                EXPECT_EQ(buckets->dupGroups, whole->dupGroups);
                EXPECT_EQ(buckets->dupFiles, whole->dupFiles);
                EXPECT_EQ(buckets->dupSize, whole->dupSize);
                EXPECT_GT(buckets->dupGroups, 5);
            }
        }
    }
}

// Many lengths with a few files each, equal ends within a length, hard links, a run longer than
// the hashing ahead takes, and a run with an archive member (compared leader by leader): the runs
// the walk comes to next are hashed on several threads while it compares the ones before.
void fillManyRuns(TFixtureTree& tree, unsigned seed) {
    std::mt19937 r(seed);
    std::vector<std::string> made;
    for (int length = 0; length < 70; ++length) {
        const std::size_t size = 1 + r() % 12000;
        const int files = 1 + static_cast<int>(r() % 6);
        for (int k = 0; k < files; ++k) {
            const std::string rel =
                "s" + std::to_string(r() % 5) + "/l" + std::to_string(length) + "_" + std::to_string(k);
            tree.addFileWithContent(rel, variantOf(size, length, r() % 3));
            made.push_back(rel);
        }
        if (r() % 6 == 0) tree.addHardLink("links/h" + std::to_string(length), made[r() % made.size()]);
    }
    for (int k = 0; k < 30; ++k)
        tree.addFileWithContent("long/f" + std::to_string(k), variantOf(40, 900 + k % 11, 0));
    tree.addFileWithContent("m/plain1", variantOf(333, 77, 0));
    tree.addFileWithContent("m/plain2", variantOf(333, 77, 0));
    tree.addFolder("z");
    writeArchive(tree.path("z/a.zip"), TTestFormat::Zip, {fileMember("in/m.txt", variantOf(333, 78, 0))});
}

TEST(ContentBuckets, RunsHashedAheadOnSeveralThreadsGiveTheListOfComparingEveryLaterEntry) {
    installArchiveReader();
    struct TWindow {
        const char* what;
        std::int64_t files, longestRun;
    };
    for (unsigned seed = 11; seed <= 13; ++seed) {
        for (const TWindow w : {TWindow{"default window", 0, 0}, TWindow{"window of 5 files", 5, 4}}) {
            for (const std::uint64_t mask : {~std::uint64_t{0}, std::uint64_t{0}}) {
                SCOPED_TRACE("seed " + std::to_string(seed) + ", " + w.what +
                             (mask ? "" : ", all colliding"));
                TDupEnv env;
                options().searchArchives = 1;
                frnSettings().useOptCompare = false;
                fillManyRuns(env.tree, seed);
                setRunBucketsForTests(false);
                auto whole = env.run();
                setRunBucketsForTests(true);
                setContentHashMaskForTests(mask);
                TBucketsAhead::setWindowForTests(w.files, w.longestRun);
                auto ahead = env.run();
                TBucketsAhead::setWindowForTests(0, 0);
                EXPECT_EQ(env.groups(*ahead), env.groups(*whole));
                EXPECT_EQ(env.groupFiles(*ahead), env.referenceGroups());
                EXPECT_EQ(ahead->dupGroups, whole->dupGroups);
                EXPECT_EQ(ahead->dupFiles, whole->dupFiles);
                EXPECT_EQ(ahead->dupSize, whole->dupSize);
                EXPECT_GT(ahead->dupGroups, 20);
            }
        }
    }
}

// Files that change between the scan and the comparison: one shorter than the scan saw it, one
// with other bytes of the same length, one replaced by another file; the hashing threads and the
// walk that compares each pair itself come to the same list, and to the groups of what is there.
TEST(ContentBuckets, FilesChangedSinceTheScanGiveTheListOfComparingEveryLaterEntry) {
    for (const std::size_t length : {std::size_t{300}, std::size_t{9000}, std::size_t{70000}}) {
        std::vector<std::map<int, std::vector<std::string>>> lists;
        for (const bool buckets : {false, true}) {
            SCOPED_TRACE(std::to_string(length) + (buckets ? " bytes, buckets" : " bytes, leader by leader"));
            TDupEnv env;
            frnSettings().useOptCompare = false;
            for (int k = 0; k < 8; ++k)
                env.tree.addFileWithContent("a/f" + std::to_string(k), variantOf(length, 1, k % 2));
            bool changed = false;
            env.host.onProcessEvents = [&] {
                if (changed || env.host.callsOf("compare").empty()) return;
                changed = true;
                std::filesystem::resize_file(env.tree.path("a/f0"), length - 1);
                env.tree.addFileWithContent("a/f3", variantOf(length, 1, 2));
                env.tree.addFileWithContent("a/new", variantOf(length, 1, 0));
                std::filesystem::rename(env.tree.path("a/new"), env.tree.path("a/f4"));
            };
            setRunBucketsForTests(buckets);
            auto job = env.run();
            EXPECT_TRUE(changed);
            EXPECT_EQ(env.groupFiles(*job), env.referenceGroups());
            lists.push_back(env.groups(*job));
        }
        EXPECT_EQ(lists[1], lists[0]);
    }
}

// A run longer than the records the walk holds at once: the held window moves on with the
// leaders, and what changed in it goes back to the list (in memory and in its file) in blocks.
TEST(ContentBuckets, ARunLongerThanTheHeldRecordsGivesTheListOfComparingEveryLaterEntry) {
    for (const std::int64_t held : {std::int64_t{3}, std::int64_t{16}}) {
        for (const std::uint64_t mask : {~std::uint64_t{0}, std::uint64_t{0}}) {
            SCOPED_TRACE(std::to_string(held) + " held" + (mask ? "" : ", all colliding"));
            TDupEnv env;
            frnSettings().useOptCompare = false;
            std::mt19937 r(static_cast<unsigned>(held));
            for (int k = 0; k < 70; ++k)
                env.tree.addFileWithContent("d" + std::to_string(k % 7) + "/f" + std::to_string(k),
                                            variantOf(5000, 3, r() % 9));
            env.tree.addHardLink("links/l", "d0/f0");
            setRunBucketsForTests(false);
            auto whole = env.run();
            setRunBucketsForTests(true);
            setContentHashMaskForTests(mask);
            TSameFilesThread::setHeldRecordsForTests(held);
            auto windowed = env.run();
            TSameFilesThread::setHeldRecordsForTests(0);
            EXPECT_EQ(env.groups(*windowed), env.groups(*whole));
            EXPECT_EQ(env.groupFiles(*windowed), env.referenceGroups());
            EXPECT_EQ(windowed->dupFiles, whole->dupFiles);
            // The scan list took every group number and signature the walk gave its rows.
            ASSERT_EQ(windowed->resultList()->Count(), whole->resultList()->Count());
            for (std::int64_t i = 0; i < whole->resultList()->Count(); ++i) {
                TFoundRecord a, b;
                std::memcpy(&a, whole->resultList()->Get(i), sizeof a);
                std::memcpy(&b, windowed->resultList()->Get(i), sizeof b);
                const int groupA = a.group, groupB = b.group; // copies: the fields are packed
                EXPECT_EQ(
                    env.rowText(reinterpret_cast<const std::uint8_t*>(&b)) + " " + std::to_string(groupB),
                    env.rowText(reinterpret_cast<const std::uint8_t*>(&a)) + " " + std::to_string(groupA))
                    << i;
            }
        }
    }
}

TEST(ContentBuckets, DifferentContentsInOneBucketAreNeverOneGroup) {
    TDupEnv env;
    setContentHashMaskForTests(0);
    // One length, three contents equal at both ends; two copies of the first, one of each other.
    env.tree.addFileWithContent("a/x1", variantOf(10000, 3, 0));
    env.tree.addFileWithContent("a/x2", variantOf(10000, 3, 1));
    env.tree.addFileWithContent("a/x3", variantOf(10000, 3, 0));
    env.tree.addFileWithContent("a/x4", variantOf(10000, 3, 2));
    env.tree.addFileWithContent("b/y1", "ab");
    env.tree.addFileWithContent("b/y2", "cd");
    auto job = env.run();
    EXPECT_EQ(env.groupFiles(*job), env.referenceGroups());
    EXPECT_EQ(job->dupGroups, 1);
    EXPECT_EQ(job->dupFiles, 1);
}

} // namespace
} // namespace ferrant::test
