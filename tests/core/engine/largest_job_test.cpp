// The largest-files job: which items its kept list holds for a given sequence of sizes, its
// result list sorted largest first, its texts, and its start from a folder field.

#include "core/engine/find_large.h"
#include "core/engine/found_entry.h"
#include "core/engine/jobs_support.h"
#include "core/lists/list_identities.h"
#include "core/lists/vlm.h"
#include "core/search/messages.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

namespace ferrant::test {
namespace {

// The entry starts zero-initialised, so inArchive and the member part are 0 and it counts as a
// plain file. A test that wants an archive member sets those fields afterwards.
FoundEntry fileEntry(const std::string& name, std::int64_t size) {
    FoundEntry e{};
    setShortString(e.name, name);
    e.size = size;
    e.attributes = kAttrArchive;
    return e;
}

// Offers the sizes to the job's filter and found callback as a scanner would, as files f0, f1, ...
void offer(TFindLarge& job, const std::vector<std::int64_t>& sizes) {
    // The name carries the index in the sequence, and a rejected size uses up its number too. An
    // expected "f3" is therefore the fourth size offered.
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        FoundEntry e = fileEntry("f" + std::to_string(i), sizes[i]);
        // Sizes go through one at a time, so each meets the kept list as the earlier ones left it.
        if (job.largeFilter(e)) job.largeFound("/x/", e);
    }
}

// Reads the kept list in its own order, which is not by size. A replacement removes the minimum
// and puts the new item at the end: with room for 3, the sizes 100, 50, 60, 200 leave f0, f2, f3.
std::vector<std::string> keptNames(const TFindLarge& job) {
    std::vector<std::string> names;
    for (int i = 0; i < job.kept().Count(); ++i)
        names.emplace_back(shortString(job.kept().Objects(i)->rec.name));
    return names;
}

TEST(LargestJob, KeptItemsForSequencesOfSizes) {
    struct TCase {
        int n;
        std::vector<std::int64_t> sizes;
        std::vector<std::int64_t> result; // largest first
        std::vector<std::string> kept;    // the items kept, in kept-list order
    };
    // In the case with n = 1, 9 replaces 7, 8 is too small and the second 9 only equals the
    // minimum, so f1 stays. In the last case -1 is the minimum that 2 pushes out; read as unsigned
    // it would be the largest size of all.
    const TCase cases[] = {
        {3, {100, 50, 40}, {100, 50, 40}, {"f0", "f1", "f2"}},
        {3, {100, 50, 60, 200}, {200, 100, 60}, {"f0", "f2", "f3"}},
        // The second 30 replaces the 10; the minimum becomes 20.
        {3, {10, 20, 30, 30}, {30, 30, 20}, {"f1", "f2", "f3"}},
        // A size equal to the minimum never enters a full list.
        {2, {5, 5, 5}, {5, 5}, {"f0", "f1"}},
        {5, {3, 1}, {3, 1}, {"f0", "f1"}},
        {1, {7, 9, 8, 9}, {9}, {"f1"}},
        // Sizes compare as signed numbers.
        {2, {-1, 4, 2}, {4, 2}, {"f1", "f2"}},
    };
    for (const TCase& c : cases) {
        // Declared before the job so that it is destroyed after it: the job's lists may have files
        // in the environment's temp folder.
        TJobEnv env;
        TFindLarge job(true, c.n, *env.ext, *env.easy);
        offer(job, c.sizes);
        // The kept order is checked before Finish, the sorted order on the result list after it.
        EXPECT_EQ(keptNames(job), c.kept) << c.n << " " << c.sizes.size();
        job.Finish();
        EXPECT_EQ(env.sizes(job.resultList()), c.result);
        std::int64_t total = 0;
        for (auto s : c.result)
            total += s;
        // Both counters cover just the items kept: 100, 50, 60, 200 with n = 3 gives 3 files and
        // 360 bytes, not 4 and 410.
        EXPECT_EQ(job.foundCount, static_cast<std::int64_t>(c.result.size()));
        EXPECT_EQ(job.foundSize, total);
    }
}

TEST(LargestJob, MinimumIsTheFirstOfEqualSizesAfterAReplacement) {
    TJobEnv env;
    TFindLarge job(true, 3, *env.ext, *env.easy);
    // The first three sizes fill the list and leave two minimums of 4, at positions 1 and 2. Were
    // the later one replaced, f1 would remain instead of f2.
    offer(job, {8, 4, 4, 9});
    // 9 replaces the 4 at position 1; of the remaining 8, 4, 9 the minimum is at position 1.
    EXPECT_EQ(keptNames(job), (std::vector<std::string>{"f0", "f2", "f3"}));
    EXPECT_EQ(job.currentMinimum(), 4);
    EXPECT_EQ(job.minimumPosition(), 1);
}

TEST(LargestJob, AnArchiveMemberCountsWithItsOwnSize) {
    TJobEnv env;
    TFindLarge job(true, 1, *env.ext, *env.easy);
    offer(job, {100});
    FoundEntry member = fileEntry("pack.zip", 10); // the archive file itself is small
    member.inArchive = 1;
    setShortString(member.member.memberPath, "docs/big.txt");
    member.member.memberSize = 5000;
    // The list is already full with 100, so the archive's own 10 would be turned away. Acceptance
    // shows that memberSize, 5000, is what gets compared.
    ASSERT_TRUE(job.largeFilter(member));
    job.largeFound("/x/", member);
    job.Finish();
    ASSERT_EQ(job.resultList()->Count(), 1);
    EXPECT_EQ(env.sizes(job.resultList()), std::vector<std::int64_t>{5000});
    EXPECT_EQ(job.EntryKind(0), kKindArchiveMember);
}

TEST(LargestJob, FilterTestsThePatternFirst) {
    TJobEnv env;
    env.pattern("*.iso");
    TFindLarge job(true, 2, *env.ext, *env.easy);
    // The list is still empty, so size cannot be the reason for the refusal. The second name shows
    // that the pattern ignores case.
    EXPECT_FALSE(job.largeFilter(fileEntry("a.txt", 500)));
    EXPECT_TRUE(job.largeFilter(fileEntry("b.ISO", 5)));
}

TEST(LargestJob, StatusTextsAndTheRangeOfN) {
    TJobEnv env;
    EXPECT_EQ(TFindLarge(true, 1, *env.ext, *env.easy).statusText(), "Searching for largest file.");
    EXPECT_EQ(TFindLarge(true, 10, *env.ext, *env.easy).statusText(), "Searching for 10 largest files.");
    // A count outside the range is moved to the nearest limit: 0 becomes 1 and 500 becomes 100.
    EXPECT_EQ(TFindLarge(true, 0, *env.ext, *env.easy).count(), 1);
    EXPECT_EQ(TFindLarge(true, 500, *env.ext, *env.easy).count(), 100);
}

// The parameter switches multiThreaded on, so each of these tests runs once with it and once
// without.
class LargestRun : public ::testing::TestWithParam<bool> {};

TEST_P(LargestRun, ListsTheLargestFilesOfTheTreeLargestFirst) {
    TJobEnv env;
    options().multiThreaded = GetParam() ? 1 : 0;
    env.tree.addFile("a.bin", 300);
    env.tree.addFile("s1/b.bin", 1000);
    env.tree.addFile("s1/deep/c.bin", 50);
    env.tree.addFile("s2/d.bin", 700);
    env.tree.addFile("s2/e.bin", 10);
    env.tree.addFile("s3/f.bin", 20);
    // This fills the folder list that the job scans, so it has to succeed before Go.
    ASSERT_TRUE(prepareLargestSearch(env.tree.root(), *env.easy, *env.ext));

    TFindLarge job(true, 3, *env.ext, *env.easy);
    job.Go();
    ASSERT_TRUE(TJobEnv::waitForEnd(job));
    EXPECT_EQ(env.rows(job.resultList()), (std::vector<std::string>{"s1/b.bin", "s2/d.bin", "a.bin"}));
    EXPECT_EQ(env.sizes(job.resultList()), (std::vector<std::int64_t>{1000, 700, 300}));
    // Each row knows the file it names, and the search's start folder is noted: the file
    // operations act on nothing else.
    TVLM& list = *job.resultList();
    for (std::int64_t i = 0; i < list.Count(); ++i) {
        TFoundRecord rec;
        // A row is raw bytes, so it is copied into a record instead of being read through a cast
        // pointer.
        std::memcpy(&rec, list.Get(i), sizeof rec);
        // The stored folder ends with a slash, so joining the two parts gives the full path.
        const std::string path = std::string(shortString(rec.folder)) + std::string(shortString(rec.name));
        const TListedId* id = list.identities().find(rec);
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        ASSERT_NE(id, nullptr) << path;
        EXPECT_EQ(id->inode, st.st_ino) << path;
        EXPECT_EQ(id->size, st.st_size) << path;
        // The tree, or with several workers the folder of the tree a worker started at.
        const TListIdentities::TStart* start = list.identities().startOf(shortString(rec.folder));
        ASSERT_NE(start, nullptr) << path;
        EXPECT_EQ(start->folder.rfind(env.tree.root(), 0), 0u) << start->folder;
    }
    // The root, s1, s1/deep, s2 and s3: a folder counts even when none of its files is kept.
    EXPECT_EQ(job.folderCount, 5);
    EXPECT_EQ(env.host.calls().front(), "open: 6 progress");
    auto status = env.host.callsOf("status");
    EXPECT_NE(std::find(status.begin(), status.end(), "Searching for 3 largest files."), status.end());
    EXPECT_EQ(env.host.mainWindowCalls().back(), "page 3 / 2000 bytes");
}

TEST_P(LargestRun, NothingToKeepEndsWithNoFilesFound) {
    TJobEnv env;
    options().multiThreaded = GetParam() ? 1 : 0;
    // The only file is a hidden one, so this option leaves the scan with nothing to keep.
    options().excludeHidden = 1;
    env.tree.addFile(".hidden", 100);
    env.tree.addFolder("empty/inner");
    ASSERT_TRUE(prepareLargestSearch(env.tree.root(), *env.easy, *env.ext));
    TFindLarge job(true, 10, *env.ext, *env.easy);
    job.Go();
    ASSERT_TRUE(TJobEnv::waitForEnd(job));
    EXPECT_EQ(env.host.callsOf("info-line"), std::vector<std::string>{"No files found."});
    // The root, empty and empty/inner.
    EXPECT_EQ(env.host.callsOf("folders").back(), "3");
    EXPECT_EQ(env.host.callsOf("progress").back(), "0");
    EXPECT_TRUE(env.host.mainWindowCalls() == std::vector<std::string>{"hide"});
}

TEST_P(LargestRun, FoldersAreKeptOnlyWhileThereIsRoom) {
    TJobEnv env;
    options().multiThreaded = GetParam() ? 1 : 0;
    options().searchFolderNames = 1;
    env.tree.addFile("x.bin", 10);
    env.tree.addFile("y.bin", 20);
    env.tree.addFolder("sub");
    ASSERT_TRUE(prepareLargestSearch(env.tree.root(), *env.easy, *env.ext));
    {
        // The inner scope frees the first job before the second one scans the same prepared
        // folders.
        TFindLarge job(true, 2, *env.ext, *env.easy);
        job.Go();
        ASSERT_TRUE(TJobEnv::waitForEnd(job));
        EXPECT_EQ(env.rows(job.resultList()), (std::vector<std::string>{"y.bin", "x.bin"}));
    }
    TFindLarge roomy(true, 5, *env.ext, *env.easy);
    roomy.Go();
    ASSERT_TRUE(TJobEnv::waitForEnd(roomy));
    // With room for five, the folder is kept as well and sorts behind both files.
    EXPECT_EQ(env.rows(roomy.resultList()), (std::vector<std::string>{"y.bin", "x.bin", "sub/"}));
    EXPECT_EQ(roomy.EntryKind(2), kKindFolder);
}

INSTANTIATE_TEST_SUITE_P(SingleAndThreaded, LargestRun, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Threaded" : "Single"; });

TEST(LargestJob, StartNeedsAnExistingFolder) {
    TJobEnv env;
    // A field of blanks and a missing folder each give a message of their own, checked below in
    // call order.
    EXPECT_FALSE(prepareLargestSearch("   ", *env.easy, *env.ext));
    EXPECT_FALSE(prepareLargestSearch(env.tree.path("missing"), *env.easy, *env.ext));
    EXPECT_EQ(env.host.callsOf("error"), (std::vector<std::string>{MessageText(38), MessageText(47)}));

    env.tree.addFolder("here");
    // Blanks around the path are dropped, and the stored folder gains a closing slash and has its
    // subfolder flag set.
    ASSERT_TRUE(prepareLargestSearch("  " + env.tree.path("here") + " ", *env.easy, *env.ext));
    EXPECT_EQ(fixedText(env.easy->filePattern), "*");
    EXPECT_EQ(dirListCount(searchDirList()), 1);
    EXPECT_EQ(fixedText(searchDirList().paths[0]), env.tree.path("here/"));
    EXPECT_EQ(searchDirList().subdirs[0], 1);
    EXPECT_EQ(dirListCount(exclDirList()), 0);
}

} // namespace
} // namespace ferrant::test
