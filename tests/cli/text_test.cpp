// End-to-end runs of ferrant-cli text on fixture trees: file and line rows, the hit count, the
// checks of the text options with their messages, the text-search exclusions and exit codes.

#include "cli_runner.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ferrant::test {
namespace {

// A test fills t/ through add, runs the command through text and compares the output through rows,
// which cuts each tab-separated line down to the three fields that matter here.
class CliText : public ::testing::Test {
protected:
    TCliSandbox box;
    std::string root = (box.tree.addFolder("t"), box.tree.path("t/"));

    // The command name is already in place, so callers pass only options, the text and then the
    // folder.
    TCliResult text(std::vector<std::string> args) const {
        std::vector<std::string> all{"--temp-dir", box.tmp, "text"};
        all.insert(all.end(), args.begin(), args.end());
        return box.run(all);
    }
    void add(const std::string& rel, const std::string& content) {
        box.tree.addFileWithContent("t/" + rel, content);
    }

    // Rows as "kind name line-text", in output order.
    static std::vector<std::string> rows(const TCliResult& r) {
        std::vector<std::string> out;
        for (const auto& line : r.outLines()) {
            auto f = splitTabs(line);
            // Field 8 holds the line text, so a row needs at least nine fields; shorter lines are
            // dropped without a failure. A file row has no line text and therefore ends in a
            // space, as in "1 a.txt ".
            if (f.size() >= 9) out.push_back(f[0] + " " + f[6] + " " + f[8]);
        }
        return out;
    }
};

TEST_F(CliText, PrintsFileRowsWithTheirLinesAndTheHitCount) {
    add("a.txt", "one\nneedle and Needle\nthree\n");
    add("b.txt", "no match\n");
    TCliResult r = text({"--line-number", "--after", "1", "needle", root});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(rows(r),
              (std::vector<std::string>{"1 a.txt ", "3 a.txt 2:needle and Needle", "3 a.txt 3:three"}));
    EXPECT_NE(r.err.find("2 hits in 1 file"), std::string::npos) << r.err;

    // With case respected only "Needle" counts, which leaves one hit. Without a line option the
    // file row stands alone.
    r = text({"--case", "--word", "Needle", root});
    EXPECT_EQ(rows(r), (std::vector<std::string>{"1 a.txt "}));
    EXPECT_NE(r.err.find("1 hits in 1 file"), std::string::npos) << r.err;

    // The blanks around the digits are dropped. The bytes 0A 74 match where "three" begins; b.txt
    // ends with its line feed and has nothing after it.
    r = text({"--hex", " 0a74 ", root}); // a line feed before "t"
    EXPECT_EQ(rows(r), (std::vector<std::string>{"1 a.txt "}));
}

TEST_F(CliText, NoTextEndsWithStatusOne) {
    add("a.txt", "haystack\n");
    TCliResult r = text({"needle", root});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("No text found."), std::string::npos) << r.err;
}

TEST_F(CliText, BadTextOptionsShowTheDialogsMessagesAndEndWithStatusTwo) {
    add("a.txt", "x");
    // The limits are tested just past their edge: 61 bytes of text and 62 hexadecimal digits
    // against 60 allowed. A line count of 0 and one of 12 are both refused, but with different
    // messages.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"", root}, "Enter text to be searched."},
        {{"--hex", "  ", root}, "Enter text to be searched."},
        {{"--hex", "0g", root}, "Invalid hex-character entered."},
        {{"--hex", "00 41", root}, "Invalid hex-character entered."},
        {{"--hex", "414", root}, "Hex text has invalid length (needs to even number)."},
        {{"--before", "0", "x", root}, "Enter number of lines to be shown."},
        {{"--after", "0", "x", root}, "Enter number of lines to be shown."},
        {{"--before", "12", "x", root}, "--before: a number from 1 to 9"},
        {{"--fast", "--line", "x", root}, "--fast cannot be combined with --line"},
        {{std::string(61, 'x'), root}, "text longer than 60 bytes"},
        {{"--hex", std::string(62, 'a'), root}, "more than 60 hexadecimal digits"},
        {{"x"}, "no folder given"},
        {{"--line", "--sort", "name", "x", root}, "--sort cannot be combined"},
    };
    for (const auto& [args, message] : cases) {
        TCliResult r = text(args);
        EXPECT_EQ(r.exitCode, 2) << message;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        // Nothing may reach standard output, so a caller reading the list cannot take a refused
        // command for a partial result.
        EXPECT_EQ(r.out, "") << message;
    }
}

TEST_F(CliText, TextExclusionsOfTheOptionsCanBeIgnored) {
    add("lib.so", "needle");
    add("a.txt", "needle");
    TCliResult r = text({"needle", root});
    EXPECT_EQ(rows(r), (std::vector<std::string>{"1 a.txt "}));
    r = text({"--no-text-exclusions", "needle", root});
    std::vector<std::string> got = rows(r);
    // No sort order was asked for, so the rows are sorted here before they are compared.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"1 a.txt ", "1 lib.so "}));
    // The pattern asks only for files that the exclusions remove. That is reported as an error
    // with the pattern in the message, not as a search without hits.
    r = text({"-n", "*.so", "needle", root});
    EXPECT_EQ(r.exitCode, 2) << "the file pattern contradicts the exclusions";
    EXPECT_NE(r.err.find("*.so"), std::string::npos) << r.err;
}

} // namespace
} // namespace ferrant::test

namespace ferrant::test {
namespace {

// In RTF, \'65 stands for the character with the hexadecimal code 65, an "e", so ne\'65dle reads
// "needle". A search of the raw bytes would not find the word.
TEST_F(CliText, DocumentsAreSearchedThroughTheFiltersBesideTheProgram) {
    // The letters of the word stand in the file only as an RTF escape.
    add("letter.rtf", R"({\rtf1 {\fonttbl{\f0 Arial;}}the ne\'65dle\par})");
    TCliResult r = text({"--line", "needle", root});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The line row shows the extracted text, without control words or the font name. It has no
    // "1:" in front because --line was given, not --line-number.
    EXPECT_EQ(rows(r), (std::vector<std::string>{"1 letter.rtf ", "3 letter.rtf the needle"}));
}

} // namespace
} // namespace ferrant::test
