// End-to-end runs of ferrant-cli largest on fixture trees: the N largest files largest first,
// the count and folder checks, exit codes and the option flags.

#include "cli_runner.h"

#include <gtest/gtest.h>

namespace ferrant::test {
namespace {

// Each test gets a new object of this class, so its files go into its own box and no test sees
// another's tree.
class CliLargest : public ::testing::Test {
protected:
    TCliSandbox box;
    // The comma expression makes the folder first, drops that result and keeps the path. box must
    // stay declared above root, because members are initialised in declaration order and this
    // initialiser uses it. The trailing slash matters to rows(), which cuts root off and expects
    // names without a leading slash.
    std::string root = (box.tree.addFolder("t"), box.tree.path("t/"));

    // The temporary folder is a global option and goes before the command word; args follow it
    // unchanged, so a test can pass options, folders or nothing at all.
    TCliResult largest(std::vector<std::string> args) const {
        std::vector<std::string> all{"--temp-dir", box.tmp, "largest"};
        all.insert(all.end(), args.begin(), args.end());
        return box.run(all);
    }
    // "size path" per line, the path relative to root.
    std::vector<std::string> rows(const TCliResult& r) const {
        std::vector<std::string> out;
        for (const auto& line : r.outLines()) {
            const std::vector<std::string> f = splitTabs(line);
            // A row of the wrong width replaces the whole result, so the caller's comparison fails
            // and prints the offending line.
            if (f.size() != 10) return {"bad line: " + line};
            std::string path = f[5] + f[6];
            // With root ending in "t/", the joined fields ".../t/s1/b.bin" become "s1/b.bin". A
            // path outside root stays whole and so shows up in the failed comparison.
            if (path.compare(0, root.size(), root) == 0) path = path.substr(root.size());
            out.push_back(f[2] + " " + path);
        }
        return out;
    }
};

TEST_F(CliLargest, ListsTheNLargestFilesLargestFirst) {
    box.tree.addFile("t/a.bin", 300);
    box.tree.addFile("t/s1/b.bin", 1000);
    box.tree.addFile("t/s1/deep/c.bin", 50);
    box.tree.addFile("t/s2/d.bin", 700);
    box.tree.addFile("t/s2/e.bin", 10);
    // The same rows must come out with and without --single-thread, so the order may not depend on
    // how the scan is run.
    for (const bool single : {false, true}) {
        std::vector<std::string> args{"-n", "3", root};
        if (single) args.insert(args.begin(), "--single-thread");
        TCliResult r = largest(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(rows(r), (std::vector<std::string>{"1000 s1/b.bin", "700 s2/d.bin", "300 a.bin"}));
    }
    // Fewer files than asked for: all of them; the default is 10.
    EXPECT_EQ(rows(largest({root})).size(), 5u);
}

TEST_F(CliLargest, CountAndFolderAreChecked) {
    box.tree.addFile("t/a.bin", 3);
    // 0 and 101 lie just outside the accepted range; the 100 at the end of this test lies just
    // inside. The other cases are a count that is no number, a missing count, an unknown option,
    // no folder and two folders.
    for (const auto& args : std::vector<std::vector<std::string>>{{"-n", "0", root},
                                                                  {"-n", "101", root},
                                                                  {"-n", "ten", root},
                                                                  {"-n"},
                                                                  {"--bogus", root},
                                                                  {},
                                                                  {root, root}}) {
        TCliResult r = largest(args);
        // args[0] must not be read for the empty case, hence the "(none)" label.
        EXPECT_EQ(r.exitCode, 2) << (args.empty() ? "(none)" : args[0]) << ": " << r.err;
        EXPECT_EQ(r.out, "");
    }
    TCliResult missing = largest({box.tree.path("t/missing")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.err, "ferrant-cli: Folders does not exist or cannot be accessed.\n");
    // Two blanks count as no folder chosen, which has a different message from a folder that is
    // missing.
    TCliResult blank = largest({"  "});
    EXPECT_EQ(blank.exitCode, 2);
    EXPECT_EQ(blank.err, "ferrant-cli: Please select a drive or folder.\n");
    // a.bin is there to be listed, so an accepted count ends with 0 and not with the 1 of an empty
    // result.
    EXPECT_EQ(largest({"-n", "100", root}).exitCode, 0);
}

TEST_F(CliLargest, NothingToListEndsWithStatusOne) {
    // The tree holds only an empty file and an empty folder, and neither is listed without its
    // flag.
    box.tree.addFile("t/empty", 0);
    box.tree.addFolder("t/sub");
    TCliResult r = largest({root});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("No files found."), std::string::npos) << r.err;
    // Empty files count with --zero-length; folders with --folders.
    EXPECT_EQ(rows(largest({"--zero-length", root})), std::vector<std::string>{"0 empty"});
    EXPECT_EQ(rows(largest({"--folders", root})), std::vector<std::string>{"0 sub/"});
}

TEST_F(CliLargest, HiddenFilesFollowTheFlags) {
    // With a count of 1 the larger hidden file takes the only row; small can appear only once .big
    // is left out.
    box.tree.addFile("t/.big", 900);
    box.tree.addFile("t/small", 5);
    EXPECT_EQ(rows(largest({"-n", "1", root})), std::vector<std::string>{"900 .big"});
    EXPECT_EQ(rows(largest({"-n", "1", "--no-hidden", root})), std::vector<std::string>{"5 small"});
}

} // namespace
} // namespace ferrant::test
