// ferrant-cli's command line taken at its word: global options only before the command, values
// that look like flags, start folders that cannot be read or lie in an excluded folder, dates as
// the date filter sees them, and the messages for malformed values.

#include "cli_runner.h"
#include "core/archives/handmade_archives.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>

namespace ferrant::test {
namespace {

// Runs find on a small sandboxed tree and checks exit codes, rows and messages for awkward
// arguments and dates. Each command line goes through run, which puts the sandbox's folder options
// in front; find adds the command word after them, so a test that needs options before the command
// calls run directly. Files are made below one root, which is also the usual start folder, and
// dates reduces rows to name and date for both the printed column and the filters.
class CliFindHygiene : public ::testing::Test {
protected:
    TCliSandbox box;
    // The comma makes the folder before its path is taken. box must stay declared above, since
    // members are initialized in that order.
    std::string root = (box.tree.addFolder("t"), box.tree.path("t/"));

    std::vector<std::string> global() const { return {"--data-dir", box.data, "--temp-dir", box.tmp}; }
    TCliResult run(std::vector<std::string> args) const {
        std::vector<std::string> all = global();
        all.insert(all.end(), args.begin(), args.end());
        return box.run(all);
    }
    TCliResult find(const std::vector<std::string>& args) const {
        std::vector<std::string> all{"find"};
        all.insert(all.end(), args.begin(), args.end());
        return run(all);
    }
    std::string add(const std::string& rel, std::int64_t size = 1) {
        return box.tree.addFile("t/" + rel, size);
    }
    // name -> date field of every row.
    std::map<std::string, std::string> dates(const TCliResult& r) const {
        std::map<std::string, std::string> out;
        for (const auto& line : r.outLines()) {
            // Field 7 names the archive member and is empty for a plain file, whose name is in
            // field 6. Each line must be a full row, and of two rows with one name the later wins.
            const auto f = splitTabs(line);
            out[f[7].empty() ? f[6] : f[7]] = f[3];
        }
        return out;
    }
};

TEST_F(CliFindHygiene, GlobalOptionsComeOnlyBeforeTheCommand) {
    // These names look like options, so a parser that tests for flags before it takes a value
    // would misread them.
    add("-y");
    add("--help");
    add("-x-dir/in.txt");
    struct TCase {
        std::vector<std::string> args; // after the global folder options
        int exitCode;
        std::string out; // a text the output holds ("" for none expected)
        std::string err; // a text stderr holds
    };
    // The tabs around an expected name make it a whole field, so a match inside a path does not
    // count.
    const std::vector<TCase> cases = {
        {{"find", "-n", "-y", root}, 0, "\t-y\t", ""},         // a value is a value
        {{"find", "-n", "--help", root}, 0, "\t--help\t", ""}, // not a call for help
        {{"find", "-y", root}, 2, "", "unknown flag: -y"},     // no global option after the command
        {{"--yes", "find", "-n", "in.txt", root}, 0, "in.txt", ""},
        {{"--", "find", "-n", "in.txt", root}, 0, "in.txt", ""},
        {{"find", "-n", "in.txt", "--", root + "-x-dir"}, 0, "in.txt", ""},
        {{"--bogus", "find", root}, 2, "", "unknown option: --bogus"},
    };
    for (const TCase& c : cases) {
        TCliResult r = run(c.args);
        std::string line;
        for (const auto& a : c.args)
            line += a + " ";
        EXPECT_EQ(r.exitCode, c.exitCode) << line << r.err;
        // An empty text means that the stream is not checked, not that it must be empty.
        if (!c.out.empty()) {
            EXPECT_NE(r.out.find(c.out), std::string::npos) << line << r.out;
        }
        // Holds for each case, above all for --help as the value of -n, which must not print the
        // help.
        EXPECT_EQ(r.out.find("usage:"), std::string::npos) << line;
        if (!c.err.empty()) {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << line << r.err;
        }
    }
}

TEST_F(CliFindHygiene, UnreadableStartFoldersAreNamedWithTheReason) {
    // Permissions do not bind root, for instance, and the locked folder would then be read like
    // any other.
    if (!TFixtureTree::canMakeUnreadable()) GTEST_SKIP() << "permissions do not stop this user";
    add("ok/a.txt");
    const std::string locked = box.tree.addUnreadableFolder("t/locked", {"b.txt"});
    TCliResult r = find({locked});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("cannot read the folder " + locked), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("No files found."), std::string::npos) << r.err;
    // One readable start folder is enough for status 0, but the locked one is still reported.
    r = find({locked, root + "ok"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("cannot read the folder " + locked), std::string::npos) << r.err;
}

TEST_F(CliFindHygiene, AStartFolderInAnExcludedFolderOfTheOptionsIsNamed) {
    if (!std::filesystem::exists("/usr/include/stdio.h")) GTEST_SKIP() << "no /usr/include/stdio.h";
    // The exclusion is no error: the run ends with 1, nothing found, and the message names the
    // option that lifts it.
    TCliResult r = find({"-n", "stdio.h", "--no-subdirs", "/usr/include"});
    EXPECT_EQ(r.exitCode, 1) << r.err; // the options exclude /usr/ and all below it
    EXPECT_NE(
        r.err.find("/usr/include/ lies in /usr/, an excluded folder of the options (--no-excluded-folders"),
        std::string::npos)
        << r.err;
    r = find({"-n", "stdio.h", "--no-subdirs", "--no-excluded-folders", "/usr/include"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("excluded folder"), std::string::npos) << r.err;
}

// The date column shows what the date filter compares; a date that cannot be represented shows
// nothing and matches no filter.
TEST_F(CliFindHygiene, DatesPrintAsTheFilterSeesThem) {
    add("late.txt");
    // The fraction of 0.9 seconds must be dropped: rounded up, the time would print as 2021-03-15
    // 00:00:00.
    box.tree.setModified("t/late.txt", TFixtureTree::localTime(2021, 3, 14, 23, 59, 59), 900'000'000);
    // Times the file system can hold: ext4 keeps 1901 to 2446, a tmpfs (where one can be mounted)
    // all of them.
    TTmpfsMount mount(box, box.tree.addFolder("t/dated"), "64k");
    // Tells whether the file system kept the time exactly; where it did not, the checks on that
    // file are left out.
    auto addDated = [&](const std::string& name, std::time_t when) {
        add("dated/" + name);
        box.tree.setModified("t/dated/" + name, when);
        struct stat st {};
        return ::stat(box.tree.path("t/dated/" + name).c_str(), &st) == 0 && st.st_mtime == when;
    };
    const bool dayZero = addDated("day-zero.txt", TFixtureTree::localTime(1899, 12, 30));
    const bool far = addDated("far.txt", 400'000'000'000); // the year 14645
    // A member without a time of its own must show an empty date, not that of the archive around
    // it.
    box.tree.addFileWithContent("t/times.rar", makeRar5Timed({{"undated.doc", "x"}}, false));

    TCliResult r = find({"--archives", root});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Looking up with at throws for a missing row, so a file that is not listed fails the test
    // too.
    const auto d = dates(r);
    EXPECT_EQ(d.at("late.txt"), "2021-03-14 23:59:59");
    EXPECT_EQ(d.at("undated.doc"), "");
    if (dayZero) {
        EXPECT_EQ(d.at("day-zero.txt"), "1899-12-30 00:00:00");
    }
    if (far) {
        EXPECT_EQ(d.at("far.txt"), "");
    }

    std::set<std::string> early, none;
    if (dayZero) early.insert("day-zero.txt");
    // The undated member and far.txt must match none of these, though far.txt lies after 2100. The
    // first filter has to reach the last second of its day.
    const std::vector<std::pair<std::string, std::set<std::string>>> filters = {
        {"=2021-03-14", {"late.txt"}},
        {"<1900-01-01", early},
        {"<1980-01-01", early},
        {">2100-01-01", none},
    };
    for (const auto& [spec, expected] : filters) {
        r = find({"--archives", "--date", spec, root});
        std::set<std::string> names;
        // A file system that starts at 1901 may store day-zero.txt with that year, which matches
        // "<1980-01-01" while early is empty, so the name is ignored there.
        for (const auto& [name, date] : dates(r))
            if (dayZero || name != "day-zero.txt") names.insert(name);
        // Likewise a time cut down to 2446 would match ">2100-01-01".
        if (!far) names.erase("far.txt");
        EXPECT_EQ(names, expected) << spec << ": " << r.err;
    }
}

TEST_F(CliFindHygiene, MalformedValuesAreNamedForWhatTheyAre) {
    add("a.txt");
    const std::string file = add("plain.txt");
    struct TCase {
        std::vector<std::string> args;
        std::string err;
    };
    // Without a value, --size takes the next argument, here the folder. 99999999999999999999 is
    // beyond 64 bits as it stands; 9000000000000000 fits, but not once multiplied by G. In a range
    // the upper end is checked as well.
    const std::vector<TCase> cases = {
        {{"--date", "", root}, "--date: empty value"},
        {{"--attr", "", root}, "--attr: empty value"},
        {{"--output", "", root}, "--output: empty value"},
        {{"-n", "", root}, "-n: empty value"},
        {{"--size", root}, "--size: malformed size: " + root},
        {{"--size", "99999999999999999999", root}, "--size: size too large"},
        {{"--size", "+9000000000000000G", root}, "--size: size too large"},
        {{"--size", "1..99999999999999999999K", root}, "--size: size too large"},
        {{file}, "not a folder: " + file},
        {{root + "missing"}, "no such folder: " + root + "missing"},
    };
    for (const TCase& c : cases) {
        TCliResult r = find(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.err << " / " << r.err;
    }
}

} // namespace
} // namespace ferrant::test
