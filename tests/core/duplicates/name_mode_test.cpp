// The duplicate search by name: the name rule, the order of groups, empty files, and the names
// that equal each other once their extensions are gone.

#include "dup_support.h"

namespace ferrant::test {
namespace {

using TGroups = std::map<int, std::vector<std::string>>;

std::set<std::string> asSet(const std::vector<std::string>& v) {
    return {v.begin(), v.end()};
}

TEST(NameMode, EqualNamesIgnoringCaseFormGroupsInNameOrder) {
    struct TCase {
        const char* what;
        std::vector<std::string> files;
        bool ignoreExt;
        std::vector<std::set<std::string>> groups; // by group number
    };
    const std::vector<TCase> cases = {
        {"case ignored", {"1/a.txt", "2/A.TXT", "3/a.doc"}, false, {{"1/a.txt", "2/A.TXT"}}},
        {"extension ignored", {"1/a.txt", "2/A.TXT", "3/a.doc"}, true, {{"1/a.txt", "2/A.TXT", "3/a.doc"}}},
        {"b a a", {"1/b", "2/a", "3/a"}, false, {{"2/a", "3/a"}}},
        {"groups in name order", {"1/z", "2/z", "1/m", "2/m"}, false, {{"1/m", "2/m"}, {"1/z", "2/z"}}},
        // Equal stems that other names separate in the sorted list still meet.
        {"stems apart",
         {"1/a", "2/a-b", "3/a.txt", "4/a-b.c"},
         true,
         {{"1/a", "3/a.txt"}, {"2/a-b", "4/a-b.c"}}},
        {"dot inside a folder-like part", {"1/x.d", "2/x.e", "3/y"}, true, {{"1/x.d", "2/x.e"}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TDupEnv env;
        for (std::size_t k = 0; k < c.files.size(); ++k)
            env.tree.addFileWithContent(c.files[k], std::string(k + 1, 'x')); // all sizes differ
        auto job = env.run(false, true, c.ignoreExt);
        TGroups groups = env.groups(*job);
        ASSERT_EQ(groups.size(), c.groups.size());
        std::int64_t files = 0;
        for (std::size_t g = 0; g < c.groups.size(); ++g) {
            EXPECT_EQ(asSet(groups[static_cast<int>(g) + 1]), c.groups[g]) << g;
            files += static_cast<std::int64_t>(c.groups[g].size()) - 1;
        }
        EXPECT_EQ(job->dupFiles, files);
        EXPECT_EQ(job->dupGroups, static_cast<std::int64_t>(c.groups.size()));
    }
}

TEST(NameMode, EmptyFilesWithEqualNamesFormAGroupAndCountTheirSizes) {
    TDupEnv env;
    env.tree.addFile("1/empty", 0);
    env.tree.addFile("2/empty", 0);
    env.tree.addFileWithContent("1/n", "12345");
    env.tree.addFileWithContent("2/n", "123");
    env.tree.addFileWithContent("3/n", "1");
    auto job = env.run(false, true, false);
    TGroups groups = env.groups(*job);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(asSet(groups[1]), (std::set<std::string>{"1/empty", "2/empty"}));
    // Within a name the larger size comes first; the first member is not counted.
    EXPECT_EQ(groups[2], (std::vector<std::string>{"1/n", "2/n", "3/n"}));
    // The empty pair adds one file of 0 bytes. The group of "n" adds two, of 3 and 1 bytes, its
    // 5-byte first member being left out.
    EXPECT_EQ(job->dupFiles, 3);
    EXPECT_EQ(job->dupSize, 3 + 1);
}

TEST(NameMode, RowsOfOneFileAreNotDuplicatesByName) {
    TDupEnv env;
    env.tree.addFileWithContent("a/x", "1");
    env.tree.addFileWithContent("b/y", "2");
    env.tree.addHardLink("b/x", "a/x"); // same file, same name
    env.tree.addFileWithContent("c/y", "3");
    auto job = env.run(false, true, false);
    TGroups groups = env.groups(*job);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(asSet(groups[1]), (std::set<std::string>{"b/y", "c/y"}));

    // Another file named x joins a group with one row of the linked file. Deleting that row frees
    // nothing (the file keeps its other name): it is the one that stays, and d/x's 4 bytes count.
    env.tree.addFileWithContent("d/x", "4444");
    auto again = env.run(false, true, false);
    groups = env.groups(*again);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[1].size(), 2u);
    EXPECT_EQ(groups[1][0], "d/x"); // the larger first
    EXPECT_EQ(again->dupFiles, 2);
    EXPECT_EQ(again->dupSize, 4 + 1);
}

TEST(NameMode, StopEndsTheWalkAndShowsTheGroupsFoundSoFar) {
    TDupEnv env;
    // Sixty pairs, f100 to f159 in both folders, so a full run would give 60 groups.
    for (int k = 0; k < 60; ++k) {
        env.tree.addFileWithContent("a/f" + std::to_string(100 + k), "1");
        env.tree.addFileWithContent("b/f" + std::to_string(100 + k), "22");
    }
    bool pressed = false;
    // Waits for the comparing status so that the stop falls into the comparison and not into the
    // scan. The flag keeps later events from pressing stop again.
    env.host.onProcessEvents = [&] {
        auto status = env.host.callsOf("status");
        if (!pressed && !status.empty() && status.back() == "Comparing files...") {
            pressed = true;
            if (auto stop = env.host.stopHandler()) stop();
        }
    };
    auto job = env.run(false, true, false);
    EXPECT_TRUE(pressed);
    // Some groups but not all 60: the walk ended partway and kept what it had.
    EXPECT_GT(job->dupGroups, 0);
    EXPECT_LT(job->dupGroups, 60);
    EXPECT_EQ(static_cast<std::int64_t>(env.groups(*job).size()), job->dupGroups);
    // rfind from position 0 checks the prefix only, leaving the size text open. All 120 scanned
    // files are counted although the comparison was cut short.
    EXPECT_EQ(env.host.mainWindowCalls().back().rfind("page 120 / ", 0), 0u);
}

} // namespace
} // namespace ferrant::test
