// The text search where files meet the edges of its reads: reported lines are whole wherever a
// read block ends, the last line of a file without a line feed is reported as a line after a hit,
// and the fast search reads files too long for one mapped view.

#include "text_harness.h"

#include <filesystem>
#include <fstream>

namespace ferrant::test {
namespace {

using TRows = std::vector<std::string>;
constexpr std::int64_t kRead = 524287; // bytes per read block

enum class TForm { Plain, Words, First };

void setForm(TTextEnv& env, TForm form) {
    env.tp().wholeWords = form == TForm::Words;
    env.tp().firstOnly = form == TForm::First;
}

const char* formName(TForm form) {
    return form == TForm::Plain ? "plain" : form == TForm::Words ? "whole words" : "first occurrence";
}

// Filler lines, then "before line", the hit line and "after line", placed so that the first read
// block ends shift bytes into the hit line (0: the hit line begins the second block; negative: the
// block ends inside "before line"; beyond the hit line's length: inside "after line").
std::string contentAround(const std::string& hitLine, std::int64_t shift, std::int64_t& hitLineNumber) {
    const std::string before = "before line\n";
    const std::int64_t filler = kRead - static_cast<std::int64_t>(before.size()) - shift;
    std::string s;
    std::int64_t lines = 0;
    // The first filler line takes the remainder, the others are 100 bytes each.
    const std::int64_t first = filler % 100 == 0 ? 100 : filler % 100;
    s.append(static_cast<std::size_t>(first - 1), 'x').push_back('\n');
    ++lines;
    while (static_cast<std::int64_t>(s.size()) < filler) {
        s.append(99, 'y').push_back('\n');
        ++lines;
    }
    hitLineNumber = lines + 2;
    return s + before + hitLine + "\nafter line\n";
}

TEST(TextBlocks, ReportedLinesAreWholeWhereverAReadBlockEnds) {
    const std::string hitLine = "the needle line";
    const auto len = static_cast<std::int64_t>(hitLine.size());
    TTextEnv env;
    env.text("needle");
    env.tp().showLineNumber = 1;
    env.lines(1, 1);
    // Every place of the block end from inside the line before to inside the line after: the hit
    // touching the end from either side, straddling it, the line feed last or first in a block.
    for (std::int64_t shift = -8; shift <= len + 8; ++shift) {
        std::int64_t n = 0;
        env.tree.addFileWithContent("a.txt", contentAround(hitLine, shift, n));
        const TRows want = {"F:a.txt", "B:" + std::to_string(n - 1) + ":before line",
                            "R:" + std::to_string(n) + ":" + hitLine,
                            "B:" + std::to_string(n + 1) + ":after line"};
        for (TForm form : {TForm::Plain, TForm::Words, TForm::First}) {
            setForm(env, form);
            EXPECT_EQ(env.run(), want) << formName(form) << ", block end " << shift << " bytes into the line";
        }
    }
}

TEST(TextBlocks, ALineLongerThanABlockIsReportedFromItsStart) {
    TTextEnv env;
    env.text("needle");
    env.tp().showFoundLine = 1;
    // The line begins in the first block, runs through the whole second one and holds its hit
    // in the third.
    const std::string line = "  start of a long line" + std::string(2 * kRead, 'z') + " needle";
    for (const std::string& ending : {std::string("\nnext\n"), std::string()}) {
        env.tree.addFileWithContent("a.txt", "first\n" + line + ending);
        const std::string want = "B:" + line.substr(2, 150);
        for (TForm form : {TForm::Plain, TForm::Words, TForm::First}) {
            setForm(env, form);
            EXPECT_EQ(env.run(), (TRows{"F:a.txt", want}))
                << formName(form) << (ending.empty() ? ", last line" : "");
        }
    }
}

TEST(TextBlocks, TheLastLineWithoutALineFeedIsALineAfter) {
    struct TCase {
        std::string content;
        TRows rows;
    };
    const std::vector<TCase> cases = {
        {"one\nneedle two\nthree", {"F:a.txt", "R:2:needle two", "B:3:three"}},
        {"needle\nx\nlast", {"F:a.txt", "R:1:needle", "B:2:x", "B:3:last"}},
        {"needle\nlast\n", {"F:a.txt", "R:1:needle", "B:2:last"}},
        // The last line begins on the last byte of one read block and ends the file in the next.
        {"needle\n" + std::string(static_cast<std::size_t>(kRead) - 9, 'x') + "\nlast",
         {"F:a.txt", "R:1:needle", "B:2:" + std::string(148, 'x'), "B:3:last"}},
    };
    for (const TCase& c : cases) {
        TTextEnv env;
        env.tree.addFileWithContent("a.txt", c.content);
        env.text("needle");
        env.tp().showLineNumber = 1;
        env.lines(0, 2);
        for (TForm form : {TForm::Plain, TForm::Words, TForm::First}) {
            setForm(env, form);
            TRows rows = env.run();
            // The plain form reports blank lines after a hit, the first-occurrence form passes
            // over them; neither reports more than two.
            std::erase_if(rows, [](const std::string& r) { return r.back() == ':'; });
            EXPECT_EQ(rows, c.rows) << formName(form) << ": " << c.content.substr(0, 20);
        }
    }
}

TEST(TextBlocks, TheFastSearchReadsFilesOfTwoGibibytesAndMore) {
    TTextEnv env;
    const std::string path = env.tree.path("big.bin");
    // Sparse: holes read as 0 bytes. Hits at the start, across a read block's end, beyond the
    // 2 GiB mark, and in the last bytes.
    const std::int64_t size = (std::int64_t{1} << 31) + 4096;
    {
        std::ofstream f(path, std::ios::binary);
        const std::pair<std::int64_t, const char*> hits[] = {{0, "needle"},
                                                             {kRead * 3 - 3, "NEEDLE"},
                                                             {(std::int64_t{1} << 31) + 100, "needle"},
                                                             {size - 6, "needle"}};
        for (const auto& [at, text] : hits) {
            f.seekp(at);
            f << text;
        }
    }
    ASSERT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(path)), size);
    env.text("needle");
    env.tp().fastSearch = 1;
    EXPECT_EQ(env.run(), TRows{"F:big.bin"});
    EXPECT_EQ(env.hits, 4);
    env.tp().firstOnly = 1;
    env.run();
    EXPECT_EQ(env.hits, 1);
    env.tp().firstOnly = 0;
    env.tp().caseSensitive = 1;
    env.run();
    EXPECT_EQ(env.hits, 3);
}

} // namespace
} // namespace ferrant::test
