// One file listed in several rows (its folder reached twice through a link, a bind mount or
// overlapping start folders, or another hard-linked name of it): no group holds it twice, whatever
// the order of the rows, the counters count what deleting could free, and keeping the newest or
// the oldest of each group and deleting the rest always leaves a copy of every content. The
// groups are checked row by row against the files' device and inode.

#include "core/duplicates/same_thread.h"
#include "core/lists/selections.h"
#include "core/platform/oledate.h"
#include "core/support/mount_namespace.h"
#include "dup_support.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

namespace ferrant::test {
namespace {

std::string fullPath(const TFoundRecord& rec) {
    return std::string(shortString(rec.folder)) + std::string(shortString(rec.name));
}

std::vector<TFoundRecord> recordsOf(TVLM* list) {
    std::vector<TFoundRecord> out;
    for (std::int64_t i = 0; list && i < list->Count(); ++i) {
        TFoundRecord rec;
        std::memcpy(&rec, list->Get(i), sizeof rec);
        out.push_back(rec);
    }
    return out;
}

// Deletes every row that the rule selects in the job's duplicates list, by its listed path.
void deleteSelected(const TDupFunc& job, TGroupKeep keep) {
    const std::vector<TFoundRecord> rows = recordsOf(job.duplicatesList());
    selectGroups(*job.duplicatesList(), keep, [&](std::int64_t i) {
        std::filesystem::remove(fullPath(rows[static_cast<std::size_t>(i)]));
    });
}

bool someFileHolds(const TFixtureTree& tree, const std::string& content) {
    for (auto& e : std::filesystem::recursive_directory_iterator(tree.root()))
        if (e.is_regular_file() && !e.is_symlink()) {
            std::ifstream in(e.path(), std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (text == content) return true;
        }
    return false;
}

// A scan list of the given paths (relative to the tree), as the scan writes them.
std::unique_ptr<TVLM> handList(TDupEnv& env, const std::vector<std::string>& rels) {
    auto list = TVLM::makeFoundList(kFoundRecordLength);
    for (const std::string& rel : rels) {
        const std::string name = rel.substr(rel.rfind('/') + 1);
        const std::string folder = env.tree.path(rel.substr(0, rel.rfind('/') + 1));
        struct stat st {};
        ::stat(env.tree.path(rel).c_str(), &st);
        TFoundItem item;
        item.name = name;
        item.folder = folder;
        item.size = st.st_size;
        item.date = platform::oleDateFromFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        TFoundRecord rec;
        makeFoundRecord(rec, item);
        rec.group = -1;
        list->Add(&rec);
    }
    return list;
}

// Content "same" in d/a and d/b, d/b listed once more through the link L; content "other" in
// e/c, its hard link e/c2 and the copy e/c3. The newest of each content is a file listed twice or
// hard-linked, so that a group holding one file twice would let keep-newest delete every copy.
void fillTwins(TDupEnv& env) {
    env.tree.addFileWithContent("d/a", "same");
    env.tree.addFileWithContent("d/b", "same");
    env.tree.addSymlink("L", "d");
    env.tree.addFileWithContent("e/c", "other");
    env.tree.addHardLink("e/c2", "e/c");
    env.tree.addFileWithContent("e/c3", "other");
    env.tree.setModified("d/a", TFixtureTree::localTime(2020, 1, 1));
    env.tree.setModified("d/b", TFixtureTree::localTime(2024, 1, 1));
    env.tree.setModified("e/c3", TFixtureTree::localTime(2020, 1, 1));
    env.tree.setModified("e/c", TFixtureTree::localTime(2024, 1, 1));
}

TEST(SameFile, NoGroupHoldsOneFileTwiceWhateverTheOrderOfItsRows) {
    std::vector<std::string> same{"d/a", "d/b", "L/b"}, other{"e/c", "e/c2", "e/c3"};
    std::sort(same.begin(), same.end());
    std::sort(other.begin(), other.end());
    int order = 0;
    do {
        for (bool store : {false, true}) {
            for (TGroupKeep keep : {TGroupKeep::newest, TGroupKeep::oldest}) {
                SCOPED_TRACE(same[0] + " " + same[1] + " " + same[2] + " / " + other[0] + " " + other[1] +
                             " " + other[2] + (store ? " store" : " pairs") +
                             (keep == TGroupKeep::newest ? " newest" : " oldest"));
                TDupEnv env;
                env.choices(true, false, false);
                frnSettings().useOptCompare = store;
                frnSettings().minItemsGrp = 2;
                fillTwins(env);
                std::vector<std::string> rows = same;
                rows.insert(rows.end(), other.begin(), other.end());
                auto list = handList(env, rows);
                TSame job(true, *env.easy, *env.ext);
                job.foundCount = list->Count();
                ASSERT_TRUE(job.buffer.allocate(availablePhysicalMemory()));
                TSameFilesThread worker(job, *list);
                worker.Execute();

                EXPECT_EQ(env.groupFiles(job), env.referenceGroups());
                EXPECT_EQ(job.dupGroups, 2);
                // "same": one of two files can go. "other": e/c has a second name, so deleting it
                // frees nothing; deleting e/c3 frees its 5 bytes.
                EXPECT_EQ(job.dupFiles, 2);
                EXPECT_EQ(job.dupSize, 4 + 5);
                deleteSelected(job, keep);
                EXPECT_TRUE(someFileHolds(env.tree, "same"));
                EXPECT_TRUE(someFileHolds(env.tree, "other"));
            }
        }
        ++order;
        std::next_permutation(other.begin(), other.end());
    } while (std::next_permutation(same.begin(), same.end()));
    EXPECT_EQ(order, 6);
}

// The scan reaches one folder twice: through a link given as another start folder, and through
// overlapping start folders with the thinning of the folder list left out.
TEST(SameFile, AFolderReachedTwiceByTheScanGivesEachFileOnce) {
    struct TCase {
        const char* what;
        std::vector<std::pair<std::string, bool>> folders;
    };
    const std::vector<TCase> cases = {
        {"a link as a second start folder", {{"P", true}, {"Q", true}, {"R", true}}},
        {"overlapping start folders", {{"P", true}, {"Q", true}, {"", true}}},
    };
    for (const TCase& c : cases) {
        for (int threads : {0, 1}) {
            SCOPED_TRACE(std::string(c.what) + (threads ? " threaded" : " single"));
            TDupEnv env;
            options().multiThreaded = threads;
            env.tree.addFileWithContent("P/h", "same");
            env.tree.addFileWithContent("Q/f", "same");
            env.tree.addSymlink("R", "Q");
            env.tree.setModified("P/h", TFixtureTree::localTime(2020, 1, 1));
            env.choices(true, false, false);
            env.searchIn(c.folders); // prepares the folders without thinning them
            TSame job(true, *env.easy, *env.ext);
            job.Go();
            ASSERT_TRUE(TJobEnv::waitForEnd(job));
            EXPECT_GE(job.foundCount, 3);
            EXPECT_EQ(env.groupFiles(job), env.referenceGroups());
            EXPECT_EQ(job.dupFiles, 1);
            EXPECT_EQ(job.dupSize, 4);
            deleteSelected(job, TGroupKeep::newest);
            EXPECT_TRUE(std::filesystem::exists(env.tree.path("Q/f")));
        }
    }
}

// Hard-linked names in several folders: the scan with one worker and the one with several list
// the rows in other orders, and must find the same groups and counters.
TEST(SameFile, OneWorkerAndSeveralFindTheSameGroupsAndCounters) {
    // Where the file x, its second name y and the copy v lie.
    const std::vector<std::array<const char*, 3>> layouts = {
        {"a", "d", "c"}, {"c", "a", "b"}, {"b", "c", "a"}, {"a/s", "a", "b"}, {"a", "b/s", "b"}};
    for (const auto& layout : layouts) {
        SCOPED_TRACE(std::string(layout[0]) + " " + layout[1] + " " + layout[2]);
        std::multiset<std::vector<TInode>> groups[2];
        std::int64_t files[2], bytes[2], count[2];
        TDupEnv env;
        env.tree.addFileWithContent(std::string(layout[0]) + "/x", "same");
        env.tree.addHardLink(std::string(layout[1]) + "/y", std::string(layout[0]) + "/x");
        env.tree.addFileWithContent(std::string(layout[2]) + "/v", "same");
        for (const char* f : {"e", "f"})
            env.tree.addFolder(f);
        for (int threads : {0, 1}) {
            options().multiThreaded = threads;
            env.choices(true, false, false);
            env.searchIn({{"", true}});
            TSame job(true, *env.easy, *env.ext);
            job.Go();
            ASSERT_TRUE(TJobEnv::waitForEnd(job));
            groups[threads] = env.groupFiles(job);
            files[threads] = job.dupFiles;
            bytes[threads] = job.dupSize;
            count[threads] = job.dupGroups;
        }
        EXPECT_EQ(groups[0], groups[1]);
        EXPECT_EQ(files[0], files[1]);
        EXPECT_EQ(bytes[0], bytes[1]);
        EXPECT_EQ(count[0], count[1]);
        EXPECT_EQ(files[0], 1);
        EXPECT_EQ(bytes[0], 4); // x has a second name: only deleting v frees anything
    }
}

// In a fresh process with a mount namespace of its own: Q is bind-mounted on P/inner, so that
// the search of P and Q finds Q/f twice. Exit code 0 when every check held.
[[noreturn]] void searchThroughABindMount() {
    if (!test::enterPrivateMountNamespace()) ::_exit(10);
    int code = 0;
    {
        TDupEnv env;
        env.tree.addFileWithContent("P/h", "same");
        env.tree.addFileWithContent("Q/f", "same");
        env.tree.addFolder("P/inner");
        env.tree.setModified("P/h", TFixtureTree::localTime(2020, 1, 1));
        if (::mount(env.tree.path("Q").c_str(), env.tree.path("P/inner").c_str(), nullptr, MS_BIND,
                    nullptr) != 0)
            ::_exit(11);
        env.choices(true, false, false);
        env.searchIn({{"P", true}, {"Q", true}});
        TSame job(true, *env.easy, *env.ext);
        job.Go();
        if (job.foundCount != 3)
            code = 12;
        else if (env.groupFiles(job) != env.referenceGroups())
            code = 13;
        else if (job.dupFiles != 1 || job.dupSize != 4)
            code = 14;
        deleteSelected(job, TGroupKeep::newest);
        if (code == 0 && !std::filesystem::exists(env.tree.path("Q/f"))) code = 15;
        ::umount(env.tree.path("P/inner").c_str());
    }
    ::_exit(code);
}

TEST(SameFileDeathTest, AFolderBindMountedInsideTheTreeGivesEachFileOnce) {
    if (!test::canUnshareMounts()) GTEST_SKIP() << "no private mount namespace possible here";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(searchThroughABindMount(), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace ferrant::test
