#include "core/platform/oledate.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <time.h>

namespace ferrant::platform {
namespace {

// Fixes the local time zone for one test; POSIX zone texts need no zone database.
class TFixedZone {
public:
    explicit TFixedZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TFixedZone() {
        if (old_)
            ::setenv("TZ", old_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    TFixedZone(const TFixedZone&) = delete;
    TFixedZone& operator=(const TFixedZone&) = delete;

private:
    std::optional<std::string> old_;
};

constexpr const char* berlin = "CET-1CEST,M3.5.0,M10.5.0/3";

struct PartsCase {
    const char* name;
    int year, month, day, hour, minute, second;
    double date;
};

class OleDatePartsTest : public ::testing::TestWithParam<PartsCase> {};

TEST_P(OleDatePartsTest, ConvertsBothWays) {
    const auto& c = GetParam();
    EXPECT_DOUBLE_EQ(oleDateFromParts(c.year, c.month, c.day, c.hour, c.minute, c.second), c.date);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    ASSERT_TRUE(oleDateToParts(c.date, y, mo, d, h, mi, s));
    EXPECT_EQ(y, c.year);
    EXPECT_EQ(mo, c.month);
    EXPECT_EQ(d, c.day);
    EXPECT_EQ(h, c.hour);
    EXPECT_EQ(mi, c.minute);
    EXPECT_EQ(s, c.second);
}

INSTANTIATE_TEST_SUITE_P(Cases, OleDatePartsTest,
                         ::testing::Values(PartsCase{"DayZero", 1899, 12, 30, 0, 0, 0, 0.0},
                                           PartsCase{"Millennium", 2000, 1, 1, 0, 0, 0, 36526.0},
                                           PartsCase{"MillenniumNoon", 2000, 1, 1, 12, 0, 0, 36526.5},
                                           PartsCase{"EvenHour", 2000, 1, 1, 18, 0, 0, 36526.75},
                                           PartsCase{"Epoch", 1970, 1, 1, 0, 0, 0, 25569.0},
                                           PartsCase{"LeapDay", 2024, 2, 29, 0, 0, 0, 45351.0},
                                           PartsCase{"Year1900", 1900, 1, 1, 0, 0, 0, 2.0},
                                           // Before day 0 the fraction still counts forward from midnight.
                                           PartsCase{"BeforeDayZero", 1899, 12, 29, 6, 0, 0, -1.25},
                                           PartsCase{"FirstValidDay", 100, 1, 1, 0, 0, 0, -657434.0},
                                           PartsCase{"LastValidDay", 9999, 12, 31, 0, 0, 0, 2958465.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OleDateTest, SecondsSurviveRoundingOfTheFraction) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    const double date = oleDateFromParts(2021, 6, 15, 23, 59, 59);
    ASSERT_TRUE(oleDateToParts(date, y, mo, d, h, mi, s));
    EXPECT_EQ(d, 15);
    EXPECT_EQ(h * 3600 + mi * 60 + s, 86399);
    // A hair below midnight rounds into the next day rather than to 24:00:00.
    ASSERT_TRUE(oleDateToParts(36526.0 - 1e-9, y, mo, d, h, mi, s));
    EXPECT_EQ(formatOleDate(36526.0 - 1e-9), "2000-01-01 00:00:00");
    // Before day 0 the same rounding moves on to the next day too.
    EXPECT_EQ(formatOleDate(-2.0 + 1e-9), "1899-12-30 00:00:00");
    EXPECT_EQ(formatOleDate(-1.0 + 1e-9), "1899-12-31 00:00:00");
}

TEST(OleDateTest, OutOfRangeValuesAreRefused) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    EXPECT_FALSE(oleDateToParts(std::nan(""), y, mo, d, h, mi, s));
    EXPECT_FALSE(oleDateToParts(3e6, y, mo, d, h, mi, s));
    EXPECT_FALSE(oleDateToParts(-7e5, y, mo, d, h, mi, s));
    EXPECT_EQ(formatOleDate(INFINITY), "");
}

TEST(OleDateTest, FormatsDateAndTime) {
    EXPECT_EQ(formatOleDate(36526.75), "2000-01-01 18:00:00");
    EXPECT_EQ(formatOleDate(oleDateFromParts(1999, 12, 31, 23, 59, 58)), "1999-12-31 23:59:58");
    EXPECT_EQ(formatOleDate(-1.25), "1899-12-29 06:00:00");
}

TEST(OleDateTest, FileTimesInUtc) {
    TFixedZone zone("UTC0");
    EXPECT_DOUBLE_EQ(oleDateFromFileTime(0), 25569.0);
    EXPECT_DOUBLE_EQ(oleDateFromFileTime(946684800), 36526.0);
    EXPECT_DOUBLE_EQ(oleDateFromFileTime(946684800 + 43200, 500'000'000), 36526.5 + 0.5 / 86400.0);
    EXPECT_EQ(fileTimeFromOleDate(36526.0), 946684800);
    EXPECT_EQ(fileTimeFromOleDate(0.0), -2209161600LL);
}

TEST(OleDateTest, FileTimesFollowTheLocalZoneAndSummerTime) {
    TFixedZone zone(berlin);
    // Midnight UTC is 01:00 in winter and 02:00 in summer.
    EXPECT_DOUBLE_EQ(oleDateFromFileTime(946684800), 36526.0 + 1.0 / 24.0);
    EXPECT_DOUBLE_EQ(oleDateFromFileTime(1593561600), 44013.0 + 2.0 / 24.0);
    EXPECT_EQ(fileTimeFromOleDate(44013.0 + 2.0 / 24.0), 1593561600);
}

TEST(OleDateTest, FileTimeRoundTripsAcrossSummerTimeChanges) {
    TFixedZone zone(berlin);
    // The hour repeated when summer time ends (02:00 to 03:00 local on 25 October 2020) names two
    // instants; mktime may pick either.
    const std::int64_t repeatedFrom = 1603584000;
    const std::int64_t repeatedTo = 1603591200;
    for (const std::int64_t start : {std::int64_t{1585353600}, std::int64_t{1603497600}}) {
        for (std::int64_t t = start; t < start + 2 * 86400; t += 900 + 7) {
            const std::int64_t back = fileTimeFromOleDate(oleDateFromFileTime(t));
            if (t >= repeatedFrom && t < repeatedTo) {
                EXPECT_TRUE(back == t || back == t - 3600 || back == t + 3600) << t;
            } else {
                EXPECT_EQ(back, t) << t;
            }
        }
    }
}

TEST(OleDateTest, NowIsNearTheSystemClock) {
    TFixedZone zone("UTC0");
    const double now = oleDateNow();
    const double expected = oleDateFromFileTime(static_cast<std::int64_t>(::time(nullptr)));
    EXPECT_NEAR(now, expected, 5.0 / 86400.0);
}

} // namespace
} // namespace ferrant::platform
