/*
 * Checks the conversions between the numeric codes of filters, comparisons and size units and
 * their texts, the scaling of sizes to bytes, and the display texts for sizes and counts. Tests
 * that create a recording host compare its call list, so they prove both that a bad value is
 * reported and that a good one passes silently. The display tests run under a named locale,
 * because the separators come from the process-wide C locale, which the fixture resets after each
 * test.
 */
#include "core/search/conversions.h"
#include "core/support/recording_host.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace ferrant {
namespace {

// Codes outside the table are handled in two ways: the filter text falls back to "ignore", while
// both comparison texts give a visible "*** unknown ***".
TEST(Conversions, CodesToTexts) {
    const std::vector<std::string> filter{getFilterText(0), getFilterText(1), getFilterText(2),
                                          getFilterText(3), getFilterText(-1)};
    EXPECT_EQ(filter, (std::vector<std::string>{"ignore", "specific", "range", "ignore", "ignore"}));
    const std::vector<std::string> size{getCompareText(0), getCompareText(1), getCompareText(2),
                                        getCompareText(3)};
    EXPECT_EQ(size, (std::vector<std::string>{"equals", "larger than", "smaller than", "*** unknown ***"}));
    const std::vector<std::string> date{getCompareText2(0), getCompareText2(1), getCompareText2(2),
                                        getCompareText2(-1)};
    EXPECT_EQ(date, (std::vector<std::string>{"equals", "after", "before", "*** unknown ***"}));
}

// An unknown filter text such as "ranges" quietly becomes 0, the code of "ignore". The table uses
// only texts that the other converters know, which is why the host must stay without calls at the
// end.
TEST(Conversions, TextsToCodesIgnoreCaseWithoutMessages) {
    test::TRecordingHost host;
    struct TCase {
        int (*convert)(std::string_view);
        const char* text;
        int code;
    };
    const TCase cases[] = {
        {getFilterType, "ignore", 0},
        {getFilterType, "SPECIFIC", 1},
        {getFilterType, "Range", 2},
        {getFilterType, "ranges", 0},
        {getFilterType, "", 0},
        {getCompareType, "equals", 0},
        {getCompareType, "Equal", 0},
        {getCompareType, "Larger", 1},
        {getCompareType, "LARGER THAN", 1},
        {getCompareType, "smaller", 2},
        {getCompareType, "Smaller Than", 2},
        {getCompareType2, "EQUALS", 0},
        {getCompareType2, "after", 1},
        {getCompareType2, "Before", 2},
        {getMeasureType, "bytes", 0},
        {getMeasureType, "Byte(s)", 0},
        {getMeasureType, "kb", 1},
        {getMeasureType, "MB", 2},
        {getMeasureType, "gB", 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.convert(c.text), c.code) << c.text;
    EXPECT_EQ(getMeasureText(0), "byte(s)");
    EXPECT_EQ(getMeasureText(3), "GB");
    EXPECT_TRUE(host.calls().empty());
}

// Each failed conversion makes two calls, the error and then the request to terminate. The
// recording host only notes the request and returns, so the converter carries on and its fallback,
// 0 or an empty text, can be checked as well.
TEST(Conversions, UnknownValuesStopTheApplication) {
    test::TRecordingHost host;
    EXPECT_EQ(getCompareType("bigger"), 0);
    EXPECT_EQ(getCompareType2("equal"), 0); // "equal" is only a size comparison
    EXPECT_EQ(getMeasureType("TB"), 0);
    EXPECT_EQ(getMeasureText(4), "");
    EXPECT_EQ(host.calls(), (std::vector<std::string>{
                                "error: Invalid value in getCompareType!",
                                "terminate: ",
                                "error: Invalid value in getCompareType2!",
                                "terminate: ",
                                "error: Invalid value in getMeasureType!",
                                "terminate: ",
                                "error: Invalid value in getMeasureText!",
                                "terminate: ",
                            }));
}

TEST(Conversions, GetBytes) {
    test::TRecordingHost host;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(getBytes(0, 1234), 1234);
    EXPECT_EQ(getBytes(1, 3), 3072);
    EXPECT_EQ(getBytes(2, -2), -2097152);
    EXPECT_EQ(getBytes(3, 5), 5368709120);
    // 8589934591 is 2^33 - 1, and times 2^30 that gives 2^63 - 2^30, still inside int64. One more
    // unit makes exactly 2^63, one above the maximum, so the result is clamped.
    EXPECT_EQ(getBytes(3, 8589934591), 8589934591 * 1073741824); // the largest that fits
    EXPECT_EQ(getBytes(3, 8589934592), kMax);                    // beyond int64: the limit
    EXPECT_EQ(getBytes(2, kMin / 1000), kMin);
    EXPECT_TRUE(host.calls().empty());

    // An unknown unit leaves the number unscaled and reports an error, but does not ask to
    // terminate.
    EXPECT_EQ(getBytes(7, 99), 99);
    EXPECT_EQ(host.calls(), std::vector<std::string>{"error: Invalid value in getBytes!"});
    host.clear();
    EXPECT_EQ(sizeInBytes(2, 3), 3145728);
    // For the same unknown unit sizeInBytes gives 0 and reports nothing, unlike getBytes.
    EXPECT_EQ(sizeInBytes(7, 99), 0);
    EXPECT_TRUE(host.calls().empty());
}

// The radio items hold the first two comparisons in swapped order: code 0 is item 1 and code 1 is
// item 0, while 2 stays 2. Anything else maps to -1, and the loop checks that the way back
// restores each valid code.
TEST(Conversions, CompareRadioItems) {
    EXPECT_EQ(compareRadioItem(0), 1);
    EXPECT_EQ(compareRadioItem(1), 0);
    EXPECT_EQ(compareRadioItem(2), 2);
    EXPECT_EQ(compareRadioItem(3), -1);
    for (int code = 0; code < 3; ++code)
        EXPECT_EQ(compareFromRadioItem(compareRadioItem(code)), code);
    EXPECT_EQ(compareFromRadioItem(-1), -1);
}

// Runs the body in the named locale (LC_ALL), then goes back to "C".
class TLocaleTest : public ::testing::Test {
protected:
    // setlocale returns null and leaves the locale unchanged when the name is not installed, so
    // callers can try another spelling or skip the test.
    bool useLocale(const char* name) { return std::setlocale(LC_ALL, name) != nullptr; }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(TLocaleTest, SizeTextInCLocale) {
    ASSERT_TRUE(useLocale("C"));
    struct TCase {
        std::int64_t n;
        const char* text;
    };
    // Bytes are shown up to 10239, and KB begins at 10240. MB already begins at 1024000, which is
    // 1000 KB: 1024000 / 1048576 is about 0.98 and rounds to " 1.0". GB begins only at the full
    // 1073741824, so one byte less still reads "1024.0 MB". The number is padded to four
    // characters, negative sizes stay in bytes, and only exactly 1 takes the singular.
    const TCase cases[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {-1, "-1 bytes"},
        {-123456789, "-123456789 bytes"},
        {2, "2 bytes"},
        {10239, "10239 bytes"},
        {10240, "10.0 KB"},
        {15000, "14.6 KB"},
        {1023999, "1000.0 KB"},
        {1024000, " 1.0 MB"},
        {1048576, " 1.0 MB"},
        {104857600, "100.0 MB"},
        {1073741823, "1024.0 MB"},
        {1073741824, " 1.0 GB"},
        {5 * 1073741824LL + 536870912, " 5.5 GB"},
        {std::numeric_limits<std::int64_t>::max(), "8589934592.0 GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getSizeText(c.n), c.text) << c.n;
}

TEST_F(TLocaleTest, CountTextInCLocaleHasNoSeparator) {
    ASSERT_TRUE(useLocale("C"));
    EXPECT_EQ(getCountText(1234567), "1234567");
    EXPECT_EQ(getCountText(-1000), "-1000");
    EXPECT_EQ(getCountText(0), "0");
}

TEST_F(TLocaleTest, CountAndSizeTextWithSeparators) {
    if (!useLocale("en_US.UTF-8") && !useLocale("en_US.utf8"))
        GTEST_SKIP() << "locale en_US.UTF-8 not installed";
    struct TCase {
        std::int64_t n;
        const char* text;
    };
    // The sign must not count as a digit when grouping, or -999999 would get a separator right
    // after the minus. The smallest int64 has no positive counterpart, so it cannot be formatted
    // by negating it first.
    const TCase cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {-1000, "-1,000"},
        {1234567, "1,234,567"},
        {-999999, "-999,999"},
        {std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getCountText(c.n), c.text) << c.n;
    EXPECT_EQ(getSizeText(10240), "10.0 KB");
}

TEST_F(TLocaleTest, SizeTextUsesTheLocaleDecimalSeparator) {
    if (!useLocale("de_DE.UTF-8") && !useLocale("de_DE.utf8"))
        GTEST_SKIP() << "locale de_DE.UTF-8 not installed";
    EXPECT_EQ(getSizeText(1024000), " 1,0 MB");
    EXPECT_EQ(getCountText(1234567), "1.234.567");
}

} // namespace
} // namespace ferrant
