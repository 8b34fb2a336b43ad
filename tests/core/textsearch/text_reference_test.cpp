// The plain search checked against an independent reference: a naive search over the file's
// bytes (0 bytes left out in text mode) that takes every leftmost occurrence and goes on behind
// it. Random files, some longer than one read block, so that occurrences, partial matches and
// lines cross block boundaries.

#include "text_harness.h"

#include <algorithm>
#include <map>
#include <random>

using namespace std::string_literals;

namespace ferrant::test {
namespace {

struct TReference {
    std::int64_t hits = 0;
    std::vector<std::int64_t> hitLines; // numbered from 1, each once
};

unsigned char upperAscii(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? c - 32 : c;
}

TReference reference(const std::string& content, const std::string& pattern, bool fold, bool skipNul) {
    std::vector<std::pair<unsigned char, std::int64_t>> bytes; // byte key and its line
    std::int64_t line = 1;
    for (unsigned char c : content) {
        if (!(skipNul && c == 0)) bytes.emplace_back(fold ? upperAscii(c) : c, line);
        if (c == '\n') ++line;
    }
    std::string p = pattern;
    if (fold)
        for (char& c : p)
            c = static_cast<char>(upperAscii(static_cast<unsigned char>(c)));
    TReference r;
    for (std::size_t i = 0; i + p.size() <= bytes.size();) {
        std::size_t j = 0;
        while (j < p.size() && bytes[i + j].first == static_cast<unsigned char>(p[j]))
            ++j;
        if (j < p.size()) {
            ++i;
            continue;
        }
        ++r.hits;
        const std::int64_t l = bytes[i + p.size() - 1].second;
        if (r.hitLines.empty() || r.hitLines.back() != l) r.hitLines.push_back(l);
        i += p.size();
    }
    return r;
}

// Line l of content (from 1) as a reported line with its number.
std::string lineRow(const std::string& content, std::int64_t l) {
    std::size_t begin = 0;
    for (std::int64_t i = 1; i < l; ++i)
        begin = content.find('\n', begin) + 1;
    std::size_t end = content.find('\n', begin);
    std::string text = std::to_string(l) + ":";
    for (std::size_t i = begin; i < (end == std::string::npos ? content.size() : end); ++i)
        text += static_cast<unsigned char>(content[i]) < 32 ? ' ' : content[i];
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32)
        text.pop_back();
    return "B:" + text.substr(0, 150);
}

// Text with 0 bytes here and there, or (rare) long stretches without them.
std::string randomContent(std::mt19937& rng, std::size_t size, bool rareZeros) {
    static const std::string alphabet = "aaaaAAbbbb\n\n  x\0"s;
    static const std::string rare = "aaaaAAbbbb\n\n  xaaaaAAbbbb\n\n  xaaaaAAbbbb\n\n  xaaaaAAbbbb\n\n  x\0"s;
    const std::string& letters = rareZeros ? rare : alphabet;
    std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
    std::string s(size, ' ');
    for (char& c : s)
        c = letters[pick(rng)];
    return s;
}

struct TMode {
    std::string name;
    std::string pattern;
    bool caseSensitive;
    bool hex;
};

class TextReference : public ::testing::TestWithParam<TMode> {};

TEST_P(TextReference, HitsAndHitLinesAgreeWithANaiveSearch) {
    const TMode& m = GetParam();
    std::mt19937 rng(12345);
    TTextEnv env;
    std::vector<std::string> names, contents;
    // Small files (one block) and files that cross block boundaries at odd places.
    const std::vector<std::size_t> sizes = {0, 1, 3, 17, 200, 4000, 4000, 524287 + 2, 530000, 5000, 600000};
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        names.push_back("f" + std::to_string(i) + ".txt");
        contents.push_back(randomContent(rng, sizes[i], i >= 9));
        env.tree.addFileWithContent(names.back(), contents.back());
    }
    if (m.hex)
        env.hex(m.pattern, "");
    else
        env.text(m.pattern);
    env.tp().caseSensitive = m.caseSensitive;
    env.tp().showFoundLine = 1;
    env.tp().showLineNumber = 1;
    const std::vector<std::string> rows = env.run();

    std::int64_t expectedHits = 0;
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const TReference r = reference(contents[i], m.pattern, !m.caseSensitive && !m.hex, !m.hex);
        expectedHits += r.hits;
        if (r.hits == 0) continue;
        expected.push_back("F:" + names[i]);
        for (std::int64_t l : r.hitLines)
            expected.push_back(contents[i].size() < 524287 ? lineRow(contents[i], l)
                                                           : "B:" + std::to_string(l) + ":");
    }
    // Lines of files beyond one block are compared by their numbers only: a line that crosses a
    // block boundary is reported from the boundary on.
    std::vector<std::string> got = rows;
    std::string file;
    for (std::string& row : got) {
        if (row.rfind("F:", 0) == 0) file = row;
        const std::size_t i = std::stoul(file.substr(3, file.find('.') - 3));
        if (row.rfind("B:", 0) == 0 && contents[i].size() >= 524287)
            row = row.substr(0, row.find(':', 2) + 1);
    }
    EXPECT_EQ(env.hits, expectedHits);
    EXPECT_EQ(env.foundTextLines, expectedHits);
    // The scan order of the folder is the file system's: compare file by file.
    auto byFile = [](const std::vector<std::string>& v) {
        std::map<std::string, std::vector<std::string>> m;
        std::string f;
        for (const std::string& r : v) {
            if (r.rfind("F:", 0) == 0) f = r;
            m[f].push_back(r);
        }
        return m;
    };
    EXPECT_EQ(byFile(got), byFile(expected));
    EXPECT_EQ(env.foundFiles, static_cast<std::int64_t>(byFile(expected).size()));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, TextReference,
    ::testing::Values(TMode{"Aab", "aab", false, false}, TMode{"AabCase", "aab", true, false},
                      TMode{"OneByte", "x", false, false}, TMode{"BAaCase", "bAa", true, false},
                      TMode{"Abab", "abab", false, false}, TMode{"WithBlank", "ba ab", false, false},
                      TMode{"HexZeroA", "\0a"s, false, true}, TMode{"HexLineFeed", "a\nb", false, true},
                      TMode{"EightA", "aaaaaaaa", false, false}, TMode{"HexFour", "ab\0a"s, false, true},
                      TMode{"HexSix", "aab aa", false, true}),
    [](const ::testing::TestParamInfo<TMode>& info) { return info.param.name; });

} // namespace
} // namespace ferrant::test
