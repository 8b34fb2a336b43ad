/*
 * Checks how a date held as a double turns into calendar fields and into text. Dates are built
 * with oleDateFromParts, passed through the converters and compared with literal texts. Refused
 * dates, noDate() among them, must give empty text or leave the caller's output as it was.
 */
#include "core/platform/date_text.h"
#include "core/platform/oledate.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

namespace ferrant::platform {
namespace {

// The texts below are the C locale's forms: "%m/%d/%y" and "%H:%M:%S".
class DateText : public ::testing::Test {
protected:
    // The locale belongs to the whole process and decides the short date texts, so it is set again
    // before each test.
    void SetUp() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(DateText, TheFieldsOfADateValueIncludeItsWeekday) {
    std::tm tm{};
    ASSERT_TRUE(dateToTm(oleDateFromParts(2000, 1, 1, 18, 30, 5), tm));
    EXPECT_EQ(tm.tm_year, 100);
    EXPECT_EQ(tm.tm_mon, 0);
    EXPECT_EQ(tm.tm_mday, 1);
    EXPECT_EQ(tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec, 18 * 3600 + 30 * 60 + 5);
    EXPECT_EQ(tm.tm_wday, 6); // a Saturday
    EXPECT_EQ(tm.tm_yday, 0);
    ASSERT_TRUE(dateToTm(oleDateFromParts(2024, 12, 31), tm));
    EXPECT_EQ(tm.tm_wday, 2);
    EXPECT_EQ(tm.tm_yday, 365); // a leap year
    // 99 is a day no conversion gives, so finding it afterwards shows that a refused date leaves
    // the fields untouched.
    tm.tm_mday = 99;
    EXPECT_FALSE(dateToTm(noDate(), tm));
    EXPECT_EQ(tm.tm_mday, 99);
}

TEST_F(DateText, EveryFormOfADateValue) {
    const double midnight = oleDateFromParts(2024, 3, 9);
    const double afternoon = oleDateFromParts(2024, 3, 9, 14, 5, 7);
    const double earlyYear = oleDateFromParts(512, 7, 4, 9, 8, 0);
    struct TCase {
        double date;
        std::string grid, day, time, details;
    };
    // At midnight the grid text drops the time, while the time text still gives 00:00:00. Year 512
    // shrinks to "12" in the short form but stays "0512" with %04Y. 1e7 lies past the last valid
    // day, 2958465.
    const TCase cases[] = {
        {midnight, "03/09/24", "03/09/24", "00:00:00", "09/03/2024 00:00"},
        {afternoon, "03/09/24 14:05:07", "03/09/24", "14:05:07", "09/03/2024 14:05"},
        {earlyYear, "07/04/12 09:08:00", "07/04/12", "09:08:00", "04/07/0512 09:08"},
        {noDate(), "", "", "", ""},
        {1e7, "", "", "", ""},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(localDateTimeText(c.date), c.grid) << c.grid;
        EXPECT_EQ(localDateText(c.date), c.day) << c.grid;
        EXPECT_EQ(localTimeText(c.date), c.time) << c.grid;
        EXPECT_EQ(dateTextWith(c.date, "%d/%m/%04Y %H:%M"), c.details) << c.grid;
    }
}

TEST_F(DateText, FixedWidthTextRoundsOrCutsTheSecond) {
    // Nine tenths of a second past 23:59:59: cutting stays at 23:59:59, while rounding adds a
    // second that carries through day, month and year to 2000-01-01.
    const double justBefore = oleDateFromParts(1999, 12, 31, 23, 59, 59) + 0.9 / 86400.0;
    std::string out = "x\t";
    appendIsoDateText(out, justBefore, true);
    EXPECT_EQ(out, "x\t1999-12-31 23:59:59");
    out.clear();
    appendIsoDateText(out, justBefore, false);
    EXPECT_EQ(out, "2000-01-01 00:00:00");
    EXPECT_EQ(formatOleDate(justBefore), "2000-01-01 00:00:00");
    // Years below 1000 keep four digits; no date appends nothing.
    EXPECT_EQ(formatOleDate(oleDateFromParts(100, 1, 2, 3, 4, 5)), "0100-01-02 03:04:05");
    out = "kept";
    appendIsoDateText(out, noDate(), true);
    EXPECT_EQ(out, "kept");
}

} // namespace
} // namespace ferrant::platform
