#include "core/platform/date_text.h"
#include "core/platform/oledate.h"

#include <gtest/gtest.h>

#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace ferrant::platform {
namespace {

// Fixes the local time zone for one test; POSIX zone texts need no zone database.
class TFixedZone {
public:
    explicit TFixedZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
        localTimeZoneChanged();
    }
    ~TFixedZone() {
        if (old_)
            ::setenv("TZ", old_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
        localTimeZoneChanged();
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

// File times are converted without the C library where an hour of UTC is local time plus one
// offset throughout; that must give what the C library gives, in every zone and at every
// change of the offset (half-hour zones, changes at odd minutes, leap seconds).
TEST(OleDateTest, FileTimesMatchTheCLibraryInEveryZone) {
    const auto reference = [](std::int64_t seconds, std::int64_t nanoseconds) {
        const time_t t = static_cast<time_t>(seconds);
        struct tm local {};
        if (::localtime_r(&t, &local) == nullptr) return noDate();
        const double days = oleDateFromParts(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, 0, 0, 0);
        const double secs = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + nanoseconds / 1e9;
        return days >= 0 ? days + secs / 86400.0 : days - secs / 86400.0;
    };
    const char* zones[] = {"UTC0",
                           berlin,
                           "<+0545>-5:45",
                           ":/usr/share/zoneinfo/Asia/Kathmandu",
                           ":/usr/share/zoneinfo/Australia/Lord_Howe",
                           ":/usr/share/zoneinfo/America/St_Johns",
                           ":/usr/share/zoneinfo/right/Europe/Berlin"};
    for (const char* z : zones) {
        if (z[0] == ':' && ::access(z + 1, R_OK) != 0) continue; // no zone database here
        SCOPED_TRACE(z);
        TFixedZone zone(z);
        int checked = 0;
        const auto check = [&](std::int64_t t) {
            const std::int64_t ns = (t % 7) * 100'000'000;
            const double want = reference(t, ns);
            const double got = oleDateFromFileTime(t, ns);
            if (std::isnan(want)) {
                EXPECT_TRUE(std::isnan(got)) << t;
            } else {
                EXPECT_DOUBLE_EQ(got, want) << t;
            }
            ++checked;
        };
        // A day and some seconds apart from 1891 to 2096, then every minute around the changes
        // of 1986 (Kathmandu) and 2020 (Europe, Lord Howe, St. John's), and a leap second.
        for (std::int64_t t = -2'480'000'000; t < 3'970'000'000; t += 86'413)
            check(t);
        for (const std::int64_t around :
             {std::int64_t{504'907'200}, std::int64_t{1'585'443'600}, std::int64_t{1'601'740'800},
              std::int64_t{1'603'591'200}, std::int64_t{1'583'650'800}, std::int64_t{1'483'228'800}})
            for (std::int64_t t = around - 86'400; t < around + 86'400; t += 61)
                check(t);
        EXPECT_GT(checked, 80'000);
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
