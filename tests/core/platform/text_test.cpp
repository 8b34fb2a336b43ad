/*
 * Checks the UTF-8 helpers for cutting, case folding, comparing and decoding, mostly through
 * tables whose rows each become a test of their own. One rule runs through them all: a byte that
 * is not part of valid UTF-8 counts as a character by itself and is kept, never dropped or merged
 * with another. Comparison without regard to case rests on folding, so the tests also hold
 * compareNoCase and equalNoCase to the result of foldCase.
 */
#include "core/platform/text.h"

#include <gtest/gtest.h>

#include <string>

namespace ferrant::platform {
namespace {

struct CutCase {
    // Becomes the last part of the test's name, so it must be unique within its table and made of
    // letters, digits or underscores.
    const char* name;
    std::string text;
    // Counts bytes, not characters, and is an upper limit: the result may be shorter when the
    // limit falls inside a character.
    std::size_t maxBytes;
    std::string expected;
};

class Utf8CutTest : public ::testing::TestWithParam<CutCase> {};

// For "a\xC3\x84" and a limit of 2, the cut would fall between C3 and 84, so it moves back to 1
// and leaves "a". With "a\xE2\x82zz" and the same limit nothing moves back, since E2 82 is no
// complete character and E2 stands alone.
TEST_P(Utf8CutTest, CutsAtCharacterBoundary) {
    const auto& c = GetParam();
    EXPECT_EQ(std::string(utf8Cut(c.text, c.maxBytes)), c.expected);
}

// "Ä" is C3 84, "€" is E2 82 AC, U+1F600 is F0 9F 98 80.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8CutTest,
    ::testing::Values(CutCase{"ShortTextUnchanged", "abc", 5, "abc"}, CutCase{"ExactLength", "abc", 3, "abc"},
                      CutCase{"AsciiCut", "abcdef", 4, "abcd"}, CutCase{"ZeroBytes", "abc", 0, ""},
                      CutCase{"BeforeTwoByte", "a\xC3\x84", 1, "a"},
                      CutCase{"InsideTwoByte", "a\xC3\x84", 2, "a"},
                      CutCase{"AfterTwoByte", "a\xC3\x84z", 3, "a\xC3\x84"},
                      CutCase{"InsideThreeByteFirst", "ab\xE2\x82\xAC", 3, "ab"},
                      CutCase{"InsideThreeByteSecond", "ab\xE2\x82\xAC", 4, "ab"},
                      CutCase{"InsideFourByte", "\xF0\x9F\x98\x80x", 3, ""},
                      CutCase{"AfterFourByte", "\xF0\x9F\x98\x80x", 4, "\xF0\x9F\x98\x80"},
                      // Invalid bytes are characters of their own: cutting after one is fine.
                      CutCase{"LoneContinuationBytes", "a\x80\x80\x80\x80", 3, "a\x80\x80"},
                      CutCase{"TruncatedLead", "a\xE2\x82zz", 2, "a\xE2"},
                      CutCase{"TruncatedLeadBeforeAscii", "a\xE2\x82zz", 3, "a\xE2\x82"},
                      CutCase{"InvalidLeadFF", "\xFF\xFF\xFF", 2, "\xFF\xFF"},
                      CutCase{"OverlongIsInvalid", "\xC0\xAFx", 1, "\xC0"},
                      CutCase{"SurrogateIsInvalid", "\xED\xA0\x80x", 2, "\xED\xA0"},
                      CutCase{"ValidAfterContinuationRun", "\x80\x80\x80\xC3\x84", 4, "\x80\x80\x80"}),
    [](const auto& info) { return std::string(info.param.name); });

struct FoldCase {
    const char* name;
    std::string a;
    std::string b;
    bool equal;
};

class FoldTest : public ::testing::TestWithParam<FoldCase> {};

// The three functions must agree on every row. equalNoCase gets its arguments swapped, which
// checks that the order of the texts does not matter.
TEST_P(FoldTest, EqualityWithoutRegardToCase) {
    const auto& c = GetParam();
    EXPECT_EQ(foldCase(c.a) == foldCase(c.b), c.equal);
    EXPECT_EQ(compareNoCase(c.a, c.b) == 0, c.equal);
    EXPECT_EQ(equalNoCase(c.b, c.a), c.equal);
}

// Final sigma and long s are lower case already, so turning both texts to lower case would not
// make these pairs equal; it takes case folding, which maps ς to σ and ſ to s.
INSTANTIATE_TEST_SUITE_P(
    Cases, FoldTest,
    ::testing::Values(FoldCase{"Ascii", "Hello.TXT", "hello.txt", true},
                      FoldCase{"AsciiDiffers", "hello1", "hello2", false},
                      FoldCase{"Umlaut", "\xC3\x84rger", "\xC3\xA4rger", true},    // Ärger / ärger
                      FoldCase{"Cyrillic", "\xD0\x96", "\xD0\xB6", true},          // Ж / ж
                      FoldCase{"GreekFinalSigma", "\xCF\x82", "\xCF\x83", true},   // ς / σ
                      FoldCase{"LongS", "\xC5\xBF", "s", true},                    // ſ / s
                      FoldCase{"CapitalSharpS", "\xE1\xBA\x9E", "\xC3\x9F", true}, // ẞ / ß
                      // Simple folding never expands: ß stays one character.
                      FoldCase{"SharpSIsNotSS",
                               "Stra\xC3\x9F"
                               "e",
                               "strasse", false},
                      FoldCase{"KelvinSign", "\xE2\x84\xAA", "k", true}, // K (U+212A)
                      FoldCase{"InvalidBytesAsciiFolded",
                               "A\xFF"
                               "B",
                               "a\xFF"
                               "b",
                               true},
                      FoldCase{"InvalidBytesKeptApart", "a\xFE", "a\xFF", false},
                      FoldCase{"InvalidNotMistakenForValid", "\xC3", "\xC3\xA4", false},
                      FoldCase{"Empty", "", "", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FoldCaseTest, FoldsToLowerCaseAndKeepsInvalidBytes) {
    EXPECT_EQ(foldCase("ABC \xC3\x84\xC3\x96\xC3\x9C"), "abc \xC3\xA4\xC3\xB6\xC3\xBC");
    // 80 has no lead byte and C3 no continuation byte, so both pass through unchanged while the
    // letters beside them are folded.
    EXPECT_EQ(foldCase("X\x80Y\xC3"), "x\x80y\xC3");
    // The result is the folded, lower-case form in spite of the name: both sides give "abc".
    EXPECT_EQ(upperForMatch("AbC"), foldCase("aBc"));
}

TEST(CompareNoCaseTest, OrdersByFoldedBytes) {
    // Compared as plain bytes, "B" (0x42) would come before "a" (0x61); folding turns it into "b"
    // and puts apple first.
    EXPECT_LT(compareNoCase("apple", "Banana"), 0);
    EXPECT_GT(compareNoCase("Banana", "apple"), 0);
    // After folding, one text is the beginning of the other, and the shorter one comes first.
    EXPECT_LT(compareNoCase("abc", "ABCD"), 0);
    EXPECT_GT(compareNoCase("abcd", "ABC"), 0);
    // "_" (0x5F) lies between upper and lower case ASCII letters: the folded order puts it first.
    EXPECT_LT(compareNoCase("_x", "Ax"), 0);
    // Folded "ä" (C3 A4) sorts after every ASCII letter, bytewise.
    EXPECT_GT(compareNoCase("\xC3\x84", "z"), 0);
    // The result agrees with comparing the folded texts.
    const std::string a = "Za\xC3\x84\xFF";
    const std::string b = "zA\xC3\xA4\xFE";
    // Both texts fold to "za\xC3\xA4" plus one invalid byte, so FF against FE decides and a comes
    // out greater.
    EXPECT_EQ(compareNoCase(a, b) > 0, foldCase(a).compare(foldCase(b)) > 0);
    EXPECT_GT(compareNoCase(a, b), 0);
}

TEST(CollateNoCaseTest, IgnoresCaseAndIsTotal) {
    EXPECT_LT(collateNoCase("apple", "Banana"), 0);
    EXPECT_EQ(collateNoCase("README", "readme"), 0);
    // Zero is kept for texts that differ in nothing but case; even a differing invalid byte must
    // give an order.
    EXPECT_NE(collateNoCase("a\xFE", "a\xFF"), 0);
}

struct DecodeCase {
    const char* name;
    std::string text;
    std::size_t pos;
    // An invalid byte is reported as 0xDC00 plus its value with length 1, so E2 gives 0xDCE2 and
    // the caller can go on at the next byte. A position at the end of the text gives 0 and length
    // 0.
    char32_t codePoint;
    std::size_t length;
};

class DecodeUtf8Test : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeUtf8Test, Decodes) {
    const auto& c = GetParam();
    // No row expects 99, so a decoder that left length unset would fail.
    std::size_t length = 99;
    EXPECT_EQ(decodeUtf8(c.text, c.pos, length), c.codePoint);
    EXPECT_EQ(length, c.length);
}

// The surrogate row would decode to U+DC00, inside the range that marks invalid bytes; refusing it
// keeps the two apart. F4 90 80 80 would be 0x110000, one past the last code point.
INSTANTIATE_TEST_SUITE_P(Cases, DecodeUtf8Test,
                         ::testing::Values(DecodeCase{"Ascii", "a", 0, U'a', 1},
                                           DecodeCase{"TwoByte", "x\xC3\x84", 1, 0xC4, 2},
                                           DecodeCase{"ThreeByte", "\xE2\x82\xAC", 0, 0x20AC, 3},
                                           DecodeCase{"FourByte", "\xF0\x9F\x98\x80", 0, 0x1F600, 4},
                                           DecodeCase{"LoneContinuation", "\x80", 0, 0xDC80, 1},
                                           DecodeCase{"TruncatedSequence", "\xE2\x82", 0, 0xDCE2, 1},
                                           DecodeCase{"Overlong", "\xE0\x80\xAF", 0, 0xDCE0, 1},
                                           DecodeCase{"Surrogate", "\xED\xB0\x80", 0, 0xDCED, 1},
                                           DecodeCase{"AboveMax", "\xF4\x90\x80\x80", 0, 0xDCF4, 1},
                                           DecodeCase{"PastEnd", "a", 1, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ferrant::platform
