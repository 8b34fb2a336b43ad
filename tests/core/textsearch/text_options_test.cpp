// The checks and the block of the text options entry.

#include "core/search/search_params.h"
#include "core/textsearch/text_options.h"

#include <gtest/gtest.h>

namespace ferrant::test {
namespace {

// The order of the checks matters: an empty text with zero lines before gives 26, not 30. In hex
// entries blanks around the digits are allowed but a blank inside is a bad character. Its position
// counts from the start of the entry as typed, so in "  0dx" the x is at 4. Hex blanks alone pass
// with message 0.
TEST(TextOptions, ChecksStopAtTheFirstFailure) {
    struct TCase {
        TTextEntry entry;
        int message;
        TTextEntryCheck::TFocus focus;
        std::size_t badChar;
    };
    using F = TTextEntryCheck::TFocus;
    TTextEntry before0{.text = "x", .before = true, .linesBefore = 0};
    TTextEntry after0{.text = "x", .after = true, .linesAfter = 0};
    TTextEntry emptyBefore0{.text = "", .before = true, .linesBefore = 0};
    const std::vector<TCase> cases = {
        {{.text = ""}, 26, F::Text, 0},
        {emptyBefore0, 26, F::Text, 0},
        {before0, 30, F::Before, 0},
        {after0, 30, F::After, 0},
        {{.text = " 0d0a ", .hex = true}, 0, F::Text, 0},
        {{.text = "0d 0a", .hex = true}, 27, F::Text, 2},
        {{.text = "0dx", .hex = true}, 27, F::Text, 2},
        {{.text = "  0dx", .hex = true}, 27, F::Text, 4},
        {{.text = "0d0", .hex = true}, 28, F::Text, 0},
        {{.text = "   ", .hex = true}, 0, F::Text, 0},
        {{.text = "plain text, anything goes"}, 0, F::Text, 0},
    };
    for (const TCase& c : cases) {
        const TTextEntryCheck r = checkTextEntry(c.entry);
        EXPECT_EQ(r.message, c.message) << c.entry.text;
        EXPECT_EQ(r.focus, c.focus) << c.entry.text;
        EXPECT_EQ(r.badChar, c.badChar) << c.entry.text;
    }
    // The limit is 60 characters in both forms. The long hex entry has 62 digits, an even number,
    // so only its length can be refused and not an odd digit.
    EXPECT_TRUE(checkTextEntry({.text = std::string(60, 'x')}).ok());
    EXPECT_TRUE(checkTextEntry({.text = std::string(61, 'x')}).tooLong);
    EXPECT_TRUE(checkTextEntry({.text = std::string(60, 'a'), .hex = true}).ok());
    EXPECT_TRUE(checkTextEntry({.text = std::string(62, 'a'), .hex = true}).tooLong);
}

// One block is filled three times in a row, so each build must also overwrite what the previous
// one left.
TEST(TextOptions, HexEntriesAreDecodedIntoTheBlock) {
    TextPar p;
    buildTextPar({.text = " 0d0a ", .hex = true, .caseSensitive = true}, p);
    EXPECT_EQ(fixedText(p.hexText), "0D0A");
    EXPECT_EQ(p.textLength, 2);
    EXPECT_EQ(p.searchText[0], 13);
    EXPECT_EQ(p.searchText[1], 10);
    EXPECT_EQ(p.searchText[2], 0);
    EXPECT_EQ(p.hexMode, 1);
    EXPECT_EQ(p.caseSensitive, 1);

    // A single 0 byte looks like an empty text in the block; only textLength tells them apart.
    buildTextPar({.text = "00", .hex = true}, p);
    EXPECT_EQ(p.textLength, 1);
    EXPECT_EQ(p.searchText[0], 0);

    // The hex digits of the earlier build have to be gone once a plain text is stored.
    buildTextPar({.text = "Fo o", .wholeWords = true, .showLine = true, .after = true, .linesAfter = 3}, p);
    EXPECT_EQ(fixedText(p.searchText), "Fo o");
    EXPECT_EQ(fixedText(p.hexText), "");
    EXPECT_EQ(p.textLength, 4);
    EXPECT_EQ(p.wholeWords, 1);
    EXPECT_EQ(p.showFoundLine, 1);
    EXPECT_EQ(p.showLinesAfter, 1);
    EXPECT_EQ(p.linesAfter, 3);
    EXPECT_EQ(p.linesBefore, 1) << "the number is kept with its box clear";
    EXPECT_EQ(p.showLinesBefore, 0);
}

} // namespace
} // namespace ferrant::test
