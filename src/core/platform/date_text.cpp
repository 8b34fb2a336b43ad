/*
 * Converts OLE date numbers to text and back. Most writers take the same path: dateToTm splits the
 * number into a std::tm, and format runs strftime over it with a pattern from the locale or the
 * caller. appendIsoDateText skips both and sets the digits itself. The two readers go the other
 * way through parseWith, and store a value in the caller's variable only once the whole text has
 * been accepted.
 */
#include "core/platform/date_text.h"

#include "core/platform/locale.h"
#include "core/platform/oledate.h"

#include <time.h>

#include <cmath>
#include <ctime>

namespace ferrant::platform {

bool dateToTm(double date, std::tm& tm) {
    int year, month, day, hour, minute, second;
    if (!oleDateToParts(date, year, month, day, hour, minute, second)) return false;
    tm = {};
    // std::tm counts years from 1900 and months from 0, so 5 March 2024 is stored as 124, 2, 5.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // Weekday and day of the year, for patterns that name them.
    std::tm probe = tm;
    probe.tm_isdst = -1;
    // timegm takes the fields as UTC, so no time zone can move the day; only the two derived
    // fields are copied back from probe.
    if (::timegm(&probe) != -1) {
        tm.tm_wday = probe.tm_wday;
        tm.tm_yday = probe.tm_yday;
    }
    return true;
}

namespace {

std::string format(const std::string& pattern, const std::tm& tm) {
    char buffer[128];
    // strftime returns 0 when the text does not fit, and the buffer is then unspecified; taking n
    // bytes gives an empty string instead.
    std::size_t n = std::strftime(buffer, sizeof buffer, pattern.c_str(), &tm);
    return std::string(buffer, n);
}

// strptime over the whole text (blanks around it allowed).
bool parseWith(std::string_view text, const char* pattern, std::tm& tm) {
    const std::string s(text);
    // strptime sets only the fields its pattern names; clearing first makes "%H:%M" leave the
    // seconds at 0.
    tm = {};
    const char* end = ::strptime(s.c_str(), pattern, &tm);
    if (!end) return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    return *end == 0;
}

} // namespace

std::string localDateText(double date) {
    std::tm tm;
    return dateToTm(date, tm) ? format(shortDateFormat(), tm) : std::string();
}

std::string localTimeText(double time) {
    std::tm tm;
    if (!dateToTm(time, tm)) return {};
    return format(timeFormat(), tm);
}

std::string dateTextWith(double date, const char* pattern) {
    std::tm tm;
    return dateToTm(date, tm) ? format(pattern, tm) : std::string();
}

std::string dateTimeTextWith(double date, const std::string& datePattern) {
    std::tm tm;
    if (!dateToTm(date, tm)) return {};
    std::string text = format(datePattern, tm);
    // Tested on the rounded fields, so a value less than half a second past midnight shows the
    // date alone.
    if (tm.tm_hour != 0 || tm.tm_min != 0 || tm.tm_sec != 0) text += " " + format(timeFormat(), tm);
    return text;
}

std::string localDateTimeText(double date) {
    return dateTimeTextWith(date, shortDateFormat());
}

std::string shownDateText(double date) {
    std::tm tm;
    return dateToTm(date, tm) ? format(shownDateFormat(), tm) : std::string();
}

std::string shownDateTimeText(double date) {
    return dateTimeTextWith(date, shownDateFormat());
}

void appendIsoDateText(std::string& out, double date, bool cut) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    const bool ok = cut ? oleDateToPartsCut(date, year, month, day, hour, minute, second)
                        : oleDateToParts(date, year, month, day, hour, minute, second);
    if (!ok) return;
    // Every field has a fixed width (years 100 to 9999).
    char text[19];
    // Writes v as two digits and needs 0 to 99, which is why the year goes in as two halves: 2024
    // as 20 and 24.
    const auto two = [&text](int at, int v) {
        text[at] = static_cast<char>('0' + v / 10);
        text[at + 1] = static_cast<char>('0' + v % 10);
    };
    two(0, year / 100);
    two(2, year % 100);
    text[4] = '-';
    two(5, month);
    text[7] = '-';
    two(8, day);
    text[10] = ' ';
    two(11, hour);
    text[13] = ':';
    two(14, minute);
    text[16] = ':';
    two(17, second);
    // text has no closing NUL, so its length must be passed.
    out.append(text, sizeof text);
}

std::string formatOleDate(double date) {
    std::string text;
    appendIsoDateText(text, date, false);
    return text;
}

bool parseLocalDate(std::string_view text, double& date) {
    std::tm tm;
    if (!parseWith(text, shortDateFormat().c_str(), tm)) return false;
    const double value = oleDateFromParts(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    if (!isDateValue(value)) return false;
    date = value;
    return true;
}

bool parseLocalTime(std::string_view text, double& time) {
    std::tm tm;
    if (!parseWith(text, timeFormat().c_str(), tm) && !parseWith(text, "%H:%M", tm)) return false;
    // 22:30:00 is 81000 of 86400 seconds, 0.9375.
    time = (tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec) / 86400.0;
    return true;
}

} // namespace ferrant::platform
