// End-to-end runs of ferrant-cli dups and dupset on fixture trees: the choices, the line format
// with group numbers, the counters on stderr, find's filters, exit codes.

#include "cli_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

namespace ferrant::test {
namespace {

class CliDups : public ::testing::Test {
public:
    TCliSandbox box;
    // The comma expression creates the folder and then yields its path, so root exists before a
    // test body starts. It uses box, so box must stay declared above it: members are initialized
    // in declaration order.
    std::string root = (box.tree.addFolder("t"), box.tree.path("t/"));

    TCliResult run(const std::string& command, std::vector<std::string> args) const {
        std::vector<std::string> all{"--temp-dir", box.tmp, command};
        all.insert(all.end(), args.begin(), args.end());
        return box.run(all);
    }
    void add(const std::string& rel, const std::string& content) {
        box.tree.addFileWithContent("t/" + rel, content);
    }

    // group number -> paths relative to root, in output order.
    std::map<int, std::vector<std::string>> groups(const TCliResult& r) const {
        std::map<int, std::vector<std::string>> out;
        for (const auto& line : r.outLines()) {
            auto f = splitTabs(line);
            // The fields used below go up to f[6], so a shorter line has to be skipped before it
            // is indexed.
            if (f.size() < 9) continue;
            // Folder field plus name gives the full path, and the length of root is cut off its
            // front. This holds only for rows below root, which is why the tests search nowhere
            // else.
            out[std::stoi(f[1])].push_back((f[5] + f[6]).substr(root.size()));
        }
        return out;
    }
};

TEST_F(CliDups, ChoicesGiveTheirGroupsAndTheCountersGoToStderr) {
    add("a/x.txt", "same text");
    add("b/x.TXT", "same text");
    add("c/y.txt", "same text");
    add("d/x.doc", "other one");
    add("e/small", "ab");
    add("f/small", "ab");
    using G = std::map<int, std::vector<std::string>>;
    struct TCase {
        std::vector<std::string> flags;
        G groups;
        std::string counters;
    };
    const std::vector<TCase> cases = {
        {{},
         G{{1, {"a/x.txt", "b/x.TXT", "c/y.txt"}}, {2, {"e/small", "f/small"}}},
         "Found files: 6\nDuplicate groups: 2\nDuplicate files: 3\nDuplicate size: 20 bytes"},
        {{"--content", "--name"},
         G{{1, {"a/x.txt", "b/x.TXT"}}, {2, {"e/small", "f/small"}}},
         "Found files: 6\nDuplicate groups: 2\nDuplicate files: 2\nDuplicate size: 11 bytes"},
        {{"--name"},
         G{{1, {"e/small", "f/small"}}, {2, {"a/x.txt", "b/x.TXT"}}},
         "Found files: 6\nDuplicate groups: 2\nDuplicate files: 2\nDuplicate size: 11 bytes"},
        {{"--name", "--ignore-ext"},
         G{{1, {"e/small", "f/small"}}, {2, {"a/x.txt", "b/x.TXT", "d/x.doc"}}},
         "Found files: 6\nDuplicate groups: 2\nDuplicate files: 3\nDuplicate size: 20 bytes"},
        {{"-x", "small"},
         G{{1, {"a/x.txt", "b/x.TXT", "c/y.txt"}}},
         "Found files: 4\nDuplicate groups: 1\nDuplicate files: 2\nDuplicate size: 18 bytes"},
    };
    for (const TCase& c : cases) {
        std::vector<std::string> args = c.flags;
        args.push_back(root);
        TCliResult r = run("dups", args);
        SCOPED_TRACE(r.err);
        EXPECT_EQ(r.exitCode, 0);
        auto got = groups(r);
        // Inside a group the order of equal entries is the sort's; compare as sets.
        ASSERT_EQ(got.size(), c.groups.size());
        for (auto& [g, rows] : c.groups)
            EXPECT_EQ(std::set<std::string>(got[g].begin(), got[g].end()),
                      std::set<std::string>(rows.begin(), rows.end()));
        EXPECT_NE(r.err.find(c.counters), std::string::npos);
    }
}

TEST_F(CliDups, NoDuplicatesExitsWithOneAndItsMessage) {
    add("a", "1");
    add("b", "2");
    TCliResult r = run("dups", {root});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find("No duplicate files founds."), std::string::npos);
    // Status 2 marks a rejected command line, as opposed to 1 for a search without result: a find
    // option that dups does not take, an unknown flag, no folder.
    EXPECT_EQ(run("dups", {"--sort", "size", root}).exitCode, 2);
    EXPECT_EQ(run("dups", {"--bogus", root}).exitCode, 2);
    EXPECT_EQ(run("dups", {}).exitCode, 2);
}

TEST_F(CliDups, ActionsApplyToTheDuplicatesList) {
    add("a/old", "same");
    add("b/new", "same");
    add("c/lone", "else");
    box.tree.setModified("t/a/old", TFixtureTree::localTime(2020, 1, 1));
    TCliResult r = run("dups", {"--delete", "plain", "--select", "keep-newest", root});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists(root + "a/old"));
    EXPECT_TRUE(std::filesystem::exists(root + "b/new"));
    EXPECT_TRUE(std::filesystem::exists(root + "c/lone"));
    // An action on a duplicates list needs its rule.
    EXPECT_EQ(run("dups", {"--delete", "plain", root}).exitCode, 2);
    EXPECT_TRUE(std::filesystem::exists(root + "b/new"));
    EXPECT_EQ(run("dups", {"--delete", "plain", "--select-name", "*", root}).exitCode, 2);
    EXPECT_TRUE(std::filesystem::exists(root + "b/new"));
}

TEST_F(CliDups, PatternsNarrowWhatTheGroupRuleSelects) {
    add("x/old", "one");
    add("x/new", "one");
    add("y/old", "two");
    add("y/new", "two");
    box.tree.setModified("t/x/old", TFixtureTree::localTime(2020, 1, 1));
    box.tree.setModified("t/y/old", TFixtureTree::localTime(2020, 1, 1));
    TCliResult r =
        run("dups", {"--delete", "plain", "--select", "keep-newest", "--select-folder", root + "y/", root});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(root + "x/old")); // its folder was not chosen
    EXPECT_FALSE(std::filesystem::exists(root + "y/old"));
    EXPECT_TRUE(std::filesystem::exists(root + "x/new") && std::filesystem::exists(root + "y/new"));
}

// One file reached twice (a start folder given again through a link, a bind mount inside the
// tree) or under two names (a hard link) is one file: no group holds it twice, the counters count
// only what deleting could free, and deleting all but the newest of each group leaves a copy.
// P/h is the older copy of Q/f; R links to Q.
void checkFoundTwice(CliDups& t, bool bindMount, bool hardLink, const std::vector<std::string>& folders) {
    for (const char* threads : {"--single-thread", "several workers"}) {
        SCOPED_TRACE(threads);
        std::filesystem::remove_all(t.root);
        t.box.tree.addFolder("t");
        t.add("P/h", "same");
        t.add("Q/f", "same");
        t.box.tree.setModified("t/P/h", TFixtureTree::localTime(2020, 1, 1));
        t.box.tree.setModified("t/Q/f", TFixtureTree::localTime(2024, 1, 1));
        if (hardLink) t.box.tree.addHardLink("t/Q/g", "t/Q/f");
        t.box.tree.addSymlink("t/R", "Q");
        t.box.tree.addFolder("t/P/inner");
        std::string listing = shellQuote(FERRANT_CLI_PATH) + " --temp-dir " + shellQuote(t.box.tmp) + " dups";
        if (std::string(threads) == "--single-thread") listing += " --single-thread";
        for (const std::string& f : folders)
            listing += " " + shellQuote(t.root + f);
        // With the bind mount each run is in a mount namespace of its own, made for it.
        auto runLine = [&](const std::string& line) {
            if (!bindMount) return t.box.runShell(line);
            const std::string bind =
                "mount --bind " + shellQuote(t.root + "Q") + " " + shellQuote(t.root + "P/inner") + " && ";
            return t.box.runShell("unshare -m sh -c " + shellQuote(bind + line));
        };
        TCliResult listed = runLine(listing);
        EXPECT_EQ(listed.exitCode, 0) << listed.err;
        // With the hard link, deleting Q/f or Q/g frees nothing while the other name stays.
        EXPECT_NE(listed.err.find("Duplicate groups: 1\nDuplicate files: 1\nDuplicate size: 4 bytes"),
                  std::string::npos)
            << listed.err;
        auto got = t.groups(listed);
        ASSERT_EQ(got.size(), 1u) << listed.out;
        EXPECT_EQ(got[1].size(), 2u) << listed.out;
        TCliResult deleted = runLine(listing + " --delete plain --select keep-newest");
        EXPECT_EQ(deleted.exitCode, 0) << deleted.err;
        // The newest copy stays; the older one, a true duplicate, is gone.
        EXPECT_TRUE(std::filesystem::exists(t.root + "Q/f"));
        EXPECT_FALSE(std::filesystem::exists(t.root + "P/h"));
    }
}

TEST_F(CliDups, AFileReachedTwiceIsOneMemberAndKeepNewestLeavesACopy) {
    {
        SCOPED_TRACE("a link given as another start folder");
        checkFoundTwice(*this, false, false, {"P", "Q", "R"});
    }
    {
        SCOPED_TRACE("a hard link");
        checkFoundTwice(*this, false, true, {"P", "Q"});
    }
}

TEST_F(CliDups, AFileReachedTwiceThroughABindMountIsOneMember) {
    if (box.runShell("unshare -m true 2>/dev/null").exitCode != 0)
        GTEST_SKIP() << "no private mount namespace possible here";
    checkFoundTwice(*this, true, false, {"P", "Q"});
}

// By name, a member counts by its own name: equal member names in a.zip and z.zip meet although
// the list sorts them by their archives' names, with m/middle.txt between.
TEST_F(CliDups, ByNameArchiveMembersMeetWhateverNamesStandBetweenTheirArchives) {
    add("in/report.txt", "one");
    add("m/middle.txt", "two");
    add("p/report.txt", "three");
    const TCliResult made =
        box.runShell("cd " + shellQuote(root + "in") + " && zip -q ../a.zip report.txt && cp " +
                     shellQuote(root + "a.zip") + " " + shellQuote(root + "z.zip") + " && rm -r " +
                     shellQuote(root + "in"));
    ASSERT_EQ(made.exitCode, 0) << made.err;
    TCliResult r = run("dups", {"--archives", "--name", root});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::multiset<std::string> rows;
    for (const auto& line : r.outLines()) {
        auto f = splitTabs(line);
        if (f.size() >= 9) rows.insert(f[1] + " " + f[6] + (f[7].empty() ? "" : "#" + f[7]));
    }
    EXPECT_EQ(rows, (std::multiset<std::string>{"1 a.zip#report.txt", "1 report.txt", "1 z.zip#report.txt"}));
    EXPECT_NE(r.err.find("Duplicate groups: 1\n"), std::string::npos) << r.err;
}

TEST_F(CliDups, DupsetListsDuplicatesOfSourceFilesInTheSearchFolders) {
    add("s/a", "alpha");
    add("s/a2", "alpha");
    add("s/lone1", "lonely");
    add("s/lone2", "lonely");
    add("q/copy", "alpha");
    TCliResult r = run("dupset", {"--source", root + "s", "--search", root + "q"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    auto got = groups(r);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(std::set<std::string>(got[1].begin(), got[1].end()),
              (std::set<std::string>{"s/a", "s/a2", "q/copy"}));
    EXPECT_NE(r.err.find("Duplicate groups: 1\nDuplicate files: 2\n"), std::string::npos);

    EXPECT_EQ(run("dupset", {"--source", root + "s", "--search", root + "s"}).exitCode, 1);
    EXPECT_EQ(run("dupset", {"--source", root + "s"}).exitCode, 2);
    EXPECT_EQ(run("dupset", {root + "s"}).exitCode, 2);
}

} // namespace
} // namespace ferrant::test
