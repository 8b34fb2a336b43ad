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
protected:
    TCliSandbox box;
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
            if (f.size() < 9) continue;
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
