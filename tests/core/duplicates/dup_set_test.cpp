// Duplicates between folder sets: which groups are reported, rows reached through both sets,
// the filters of each set, threaded sub-jobs, and a buffer that cannot be had.

#include "core/duplicates/dup_set.h"
#include "dup_support.h"

namespace ferrant::test {
namespace {

// Runs the duplicate search between a source set and a search set on small trees, then checks the
// groups, the counts and what the host was told. A test fills the tree, names the folders through
// sets() and adjusts par, all before run(), which builds the job from par. run() waits for the job
// to end, so the checks after it read finished results. The base environment's destructor lifts
// the allocation limit, so the limit one test sets does not reach the next.
struct TSetEnv : TDupEnv {
    std::unique_ptr<DupSetPar> par = std::make_unique<DupSetPar>();
    TSetEnv() {
        // Lets every source file name through; the filter test overwrites this same slot.
        setFixedText(par->fileFilters[0], "*");
        par->sameContent = 1;
    }
    // Fills the slots from 0 and leaves later ones untouched, so a second call with shorter lists
    // would keep old folders active.
    void sets(const std::vector<std::string>& sources, const std::vector<std::string>& searches) {
        for (std::size_t i = 0; i < sources.size(); ++i) {
            setFixedText(par->srcDirs[i], tree.path(sources[i]));
            par->srcDirSearch[i] = par->srcDirSubdirs[i] = 1;
        }
        for (std::size_t i = 0; i < searches.size(); ++i) {
            setFixedText(par->searchDirs[i], tree.path(searches[i]));
            par->searchDirSearch[i] = par->searchDirSubdirs[i] = 1;
        }
    }
    std::unique_ptr<TDupSet> run() {
        auto job = std::make_unique<TDupSet>(*par, *easy);
        job->Go();
        EXPECT_TRUE(waitForEnd(*job));
        return job;
    }
};

// Sizes alone cannot separate these groups: "alpha" and "bravo" both have 5 bytes, "source only"
// and "search only" both 11. Two of the four equal-content groups lie within a single set.
void fillSets(TFixtureTree& tree) {
    tree.addFileWithContent("src/a.txt", "alpha");
    tree.addFileWithContent("src/a2.txt", "alpha");
    tree.addFileWithContent("src/only1.txt", "source only");
    tree.addFileWithContent("src/only2.txt", "source only");
    tree.addFileWithContent("src/b.dat", "bravo");
    tree.addFileWithContent("dst/copy-a", "alpha");
    tree.addFileWithContent("dst/copy-b", "bravo");
    tree.addFileWithContent("dst/x1", "search only");
    tree.addFileWithContent("dst/x2", "search only");
}

TEST(DupSet, OnlyGroupsWithFilesOfBothSetsAreReported) {
    for (bool threaded : {false, true}) {
        SCOPED_TRACE(threaded ? "threaded" : "single");
        TSetEnv env;
        options().multiThreaded = threaded;
        fillSets(env.tree);
        env.sets({"src/"}, {"dst/"});
        auto job = env.run();
        EXPECT_EQ(env.groupSets(*job),
                  (std::set<std::set<std::string>>{{"src/a.txt", "src/a2.txt", "dst/copy-a"},
                                                   {"src/b.dat", "dst/copy-b"}}));
        expectRowsKnowTheirFiles(*job->displayedList());
        // Numbered anew from 1, counted as the duplicate search counts.
        auto groups = env.groups(*job);
        EXPECT_EQ(groups.begin()->first, 1);
        // The two dropped groups leave no gap in the numbers.
        EXPECT_EQ(groups.rbegin()->first, 2);
        EXPECT_EQ(job->dupGroups, 2);
        // Each group counts its files less one: 3 - 1 for "alpha" and 2 - 1 for "bravo", each of 5
        // bytes.
        EXPECT_EQ(job->dupFiles, 3);
        EXPECT_EQ(job->dupSize, 3 * 5);
        EXPECT_EQ(job->foundCount, 9);
        EXPECT_EQ(env.host.listedJob(), job.get());
    }
}

TEST(DupSet, AFileReachedThroughBothSetsIsOneSourceEntry) {
    TSetEnv env;
    fillSets(env.tree);
    env.sets({"src/"}, {"src/", "dst/"}); // src is named in both sets
    auto job = env.run();
    // Scanned twice, once by each sub-job, but listed once.
    EXPECT_EQ(job->source()->foundCount, 5);
    EXPECT_EQ(job->search()->foundCount, 9);
    // 5 source entries and 9 search entries, less the 5 files of src that both scans met.
    EXPECT_EQ(job->foundCount, 9);
    EXPECT_EQ(env.groupSets(*job), (std::set<std::set<std::string>>{{"src/a.txt", "src/a2.txt", "dst/copy-a"},
                                                                    {"src/b.dat", "dst/copy-b"}}));

    // Only the source folder in both sets: its files duplicate only each other.
    TSetEnv same;
    fillSets(same.tree);
    // The equal pairs in src still exist, but as source entries only, so no group has a search
    // file.
    same.sets({"src/"}, {"src/"});
    auto none = same.run();
    EXPECT_EQ(none->dupFiles, 0);
    EXPECT_EQ(same.host.callsOf("status").back(), "No duplicate files founds.");
}

TEST(DupSet, AFileReachedTwiceWithinOneSetIsInItsGroupOnce) {
    for (bool threaded : {false, true}) {
        SCOPED_TRACE(threaded ? "threaded" : "single");
        TSetEnv env;
        options().multiThreaded = threaded;
        env.tree.addFileWithContent("src/a", "alpha");
        env.tree.addFileWithContent("dst/copy", "alpha");
        env.tree.addHardLink("dst/second-name", "dst/copy");
        env.tree.addSymlink("again", "dst");
        // Two folders times two names give four paths to one inode; groupFiles would show it
        // repeated if more than one were listed.
        env.sets({"src/"}, {"dst/", "again/"}); // dst reached twice, and its file has two names
        auto job = env.run();
        EXPECT_EQ(env.groupFiles(*job), env.referenceGroups());
        // Deleting the search file frees nothing while its other name stays: src/a is what can go.
        EXPECT_EQ(job->dupFiles, 1);
        EXPECT_EQ(job->dupSize, 5);
    }
}

TEST(DupSet, SourceFiltersApplyToTheSourceSetOnlyAndExclusionsToBoth) {
    TSetEnv env;
    fillSets(env.tree);
    env.tree.addFileWithContent("dst/a.txt", "alpha"); // excluded below
    env.sets({"src/"}, {"dst/"});
    setFixedText(env.par->fileFilters[0], "*.dat");
    setFixedText(env.par->exclPatterns[0], "a.txt");
    auto job = env.run();
    EXPECT_EQ(job->source()->foundCount, 1);
    // dst/copy-b does not match "*.dat" yet is found, so the filter did not reach the search set.
    EXPECT_EQ(env.groupSets(*job), (std::set<std::set<std::string>>{{"src/b.dat", "dst/copy-b"}}));
}

TEST(DupSet, NameModeBetweenSets) {
    TSetEnv env;
    env.tree.addFileWithContent("src/report.txt", "1");
    env.tree.addFileWithContent("dst/REPORT.doc", "22");
    env.tree.addFileWithContent("dst/other.txt", "333");
    // Content must be switched off, since the files differ even in length; the names then match
    // without regard to case or extension.
    env.par->sameContent = 0;
    env.par->sameName = 1;
    env.par->ignoreExt = 1;
    env.sets({"src/"}, {"dst/"});
    auto job = env.run();
    EXPECT_EQ(env.groupSets(*job), (std::set<std::set<std::string>>{{"src/report.txt", "dst/REPORT.doc"}}));
}

TEST(DupSet, ABufferThatCannotBeHadStartsNeitherSubJob) {
    TSetEnv env;
    fillSets(env.tree);
    env.sets({"src/"}, {"dst/"});
    // Has to precede run(), where the buffer is requested.
    TCompareBuffer::setAllocationLimit(1000);
    auto job = env.run();
    EXPECT_EQ(job->source(), nullptr);
    EXPECT_EQ(job->search(), nullptr);
    EXPECT_EQ(env.host.callsOf("error"), (std::vector<std::string>{"Cannot allocate buffers for csame."}));
}

} // namespace
} // namespace ferrant::test
