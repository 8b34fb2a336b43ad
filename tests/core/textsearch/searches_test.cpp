// TBaseSearch and TFileSearch: the Horspool search with its fold table, and mapping files.

#include "core/support/fixture_tree.h"
#include "core/textsearch/searches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ferrant::test {
namespace {

// Collects match offsets from the start of buffer until a negative result ends the search. The
// buffer is attached afresh on each call, so one search object can be used for several buffers.
std::vector<std::int64_t> allMatches(TBaseSearch& s, const std::string& buffer) {
    s.AttachBuffer(reinterpret_cast<const std::uint8_t*>(buffer.data()),
                   static_cast<std::uint32_t>(buffer.size()));
    std::vector<std::int64_t> out;
    for (std::int64_t m = s.FirstMatch(); m >= 0; m = s.NextMatch())
        out.push_back(m);
    return out;
}

struct TCase {
    std::string pattern;
    bool caseSensitive;
    std::string buffer;
    std::vector<std::int64_t> matches;
};

TEST(BaseSearch, FindsEveryNonOverlappingOccurrenceByKey) {
    // Offsets count from 0. After a match the search goes on behind it: "aa" in "aaaa" matches at
    // 0 and 2 but not at 1, and "abab" in "abababab" at 0 and 4 but not at 2. An empty pattern
    // matches nowhere.
    const std::vector<TCase> cases = {
        {"aa", false, "aaaa", {0, 2}},
        {"abc", false, "ABC aBc abc", {0, 4, 8}},
        {"abc", true, "ABC aBc abc", {8}},
        {"ABC", false, "xabc", {1}},
        {"abc", false, "ab", {}},   // buffer shorter than the pattern
        {"cd", false, "abcd", {2}}, // a match ending on the last byte
        {"aab", false, "aaab", {1}},
        {"abab", false, "abababab", {0, 4}},
        {"x", false, "xXx", {0, 1, 2}},
        {"needle", false, "haystack with a Needle and a needle", {16, 29}},
        {"", false, "abc", {}},
        // Only ASCII letters fold: 0xC9 and 0xE9 stay different bytes (parts of UTF-8 characters).
        {"\xC9", false, "\xE9\xC9", {1}},
    };
    for (const TCase& c : cases) {
        TBaseSearch s;
        s.setCaseSensitive(c.caseSensitive);
        s.setPattern(c.pattern);
        EXPECT_EQ(allMatches(s, c.buffer), c.matches) << c.pattern << " in " << c.buffer;
        // allMatches has already run to the end, so a further call must answer -1 again and not
        // start over.
        EXPECT_EQ(s.NextMatch(), -1) << "stays at the end: " << c.pattern;
    }
}

// One object is used throughout, so a table left from the earlier setting would give wrong
// offsets. Case sensitivity outlasts a new pattern: "AB" then matches only at 0.
TEST(BaseSearch, ChangingCaseOrPatternRebuildsTheTable) {
    TBaseSearch s;
    s.setPattern("ab");
    EXPECT_EQ(allMatches(s, "AB ab"), (std::vector<std::int64_t>{0, 3}));
    s.setCaseSensitive(true);
    EXPECT_EQ(allMatches(s, "AB ab"), (std::vector<std::int64_t>{3}));
    s.setPattern("AB");
    EXPECT_EQ(allMatches(s, "AB ab"), (std::vector<std::int64_t>{0}));
    // A null buffer must give no match even though a length of 10 is claimed.
    s.AttachBuffer(nullptr, 10);
    EXPECT_EQ(s.FirstMatch(), -1);
}

TEST(FileSearch, MapsWholeFilesWithinTheSizeLimits) {
    TFixtureTree tree;
    const std::string full = tree.addFileWithContent("a.txt", "one needle, two needle");
    const std::string empty = tree.addFileWithContent("empty.txt", "");
    TFileSearch s;
    s.setPattern("NEEDLE");
    ASSERT_TRUE(s.MapFile(full));
    EXPECT_EQ(s.FileName(), full);
    // "one " takes four bytes, so the first match is at 4; "needle, two " takes twelve more, which
    // puts the second at 16.
    EXPECT_EQ(s.FirstMatch(), 4);
    EXPECT_EQ(s.NextMatch(), 16);
    EXPECT_EQ(s.NextMatch(), -1);

    EXPECT_FALSE(s.MapFile(empty)) << "a file of length 0 is refused";
    // The refused file also ends the earlier mapping, since the name of a.txt is no longer
    // reported.
    EXPECT_EQ(s.FileName(), "");
    EXPECT_TRUE(s.MapFile(tree.path("missing.txt"))) << "a missing file is no error";
    // MapFile answering true does not mean there is something to search: for a missing file or an
    // empty path the first match is -1.
    EXPECT_EQ(s.FirstMatch(), -1);
    EXPECT_FALSE(s.MapFile(tree.addFolder("dir"))) << "a folder cannot be opened as a file";
    EXPECT_TRUE(s.MapFile(""));
    EXPECT_EQ(s.FirstMatch(), -1);
}

TEST(FileSearch, RefusesFilesOfTwoGigabytesAndMore) {
    TFixtureTree tree;
    // Sparse: no disk space is used.
    const std::string big = tree.addFile("big.bin", TFileSearch::kMaxMappedSize + 1);
    TFileSearch s;
    s.setPattern("x");
    // The file is one byte over kMaxMappedSize, so this tests the limit right at its edge.
    EXPECT_FALSE(s.MapFile(big));
    EXPECT_EQ(s.FirstMatch(), -1);
}

} // namespace
} // namespace ferrant::test
