#include "core/platform/oledate.h"

#include "core/platform/date_text.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace ferrant::platform {

namespace {

constexpr double secondsPerDay = 86400.0;
// The range of valid date values: 1 January 100 to 31 December 9999.
constexpr double minDate = -657434.0;
constexpr double maxDate = 2958466.0;

// Days from 1 January 1970 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

// Day 0 of the date values, 30 December 1899, counted from 1 January 1970.
const std::int64_t dayZero = daysFromCivil(1899, 12, 30);

// Date values before day 0 keep the time of day as a positive fraction below the (negative)
// day number: -1.25 is 29 December 1899, 06:00.
double fromDayAndSeconds(std::int64_t day, double seconds) {
    const double fraction = seconds / secondsPerDay;
    return day >= 0 ? static_cast<double>(day) + fraction : static_cast<double>(day) - fraction;
}

// Splits a date value into its day number and second of the day (rounded to whole seconds, or
// cut as the date filter cuts them).
bool toDayAndSeconds(double date, std::int64_t& day, std::int64_t& seconds, bool cut = false) {
    if (!isDateValue(date)) return false;
    const double whole = std::trunc(date);
    day = static_cast<std::int64_t>(whole);
    const double exact = std::fabs(date - whole) * secondsPerDay;
    if (cut) {
        seconds = std::min<std::int64_t>(static_cast<std::int64_t>(std::floor(exact + 1e-4)), 86399);
        return true;
    }
    seconds = std::llround(exact);
    if (seconds >= 86400) {
        // The time of day counts forward from midnight on either side of day 0, so a second
        // rounded up to midnight is the start of the next calendar day: day -1 (29 December)
        // goes on to day 0, not back to day -2.
        seconds -= 86400;
        ++day;
    }
    return true;
}

} // namespace

double oleDateFromParts(int year, int month, int day, int hour, int minute, int second) {
    // Out-of-range months carry into the year, as mktime does.
    std::int64_t y = year + (month - 1) / 12;
    int m = (month - 1) % 12;
    if (m < 0) {
        m += 12;
        --y;
    }
    const std::int64_t days = daysFromCivil(y, static_cast<unsigned>(m + 1), 1) + (day - 1) - dayZero;
    const std::int64_t secs = std::int64_t{hour} * 3600 + std::int64_t{minute} * 60 + second;
    const std::int64_t carry = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    return fromDayAndSeconds(days + carry, static_cast<double>(secs - carry * 86400));
}

double noDate() {
    return std::numeric_limits<double>::quiet_NaN();
}

bool isDateValue(double date) {
    return std::isfinite(date) && date >= minDate && date < maxDate;
}

namespace {

bool toParts(double date, bool cut, int& year, int& month, int& day, int& hour, int& minute, int& second) {
    std::int64_t days = 0;
    std::int64_t secs = 0;
    if (!toDayAndSeconds(date, days, secs, cut)) return false;
    civilFromDays(days + dayZero, year, month, day);
    hour = static_cast<int>(secs / 3600);
    minute = static_cast<int>(secs / 60 % 60);
    second = static_cast<int>(secs % 60);
    return true;
}

} // namespace

bool oleDateToParts(double date, int& year, int& month, int& day, int& hour, int& minute, int& second) {
    return toParts(date, false, year, month, day, hour, minute, second);
}

bool oleDateToPartsCut(double date, int& year, int& month, int& day, int& hour, int& minute, int& second) {
    return toParts(date, true, year, month, day, hour, minute, second);
}

namespace {

std::atomic<unsigned> gZoneGeneration{1};

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// True when local time at t is UTC plus offset, field by field, as the C library gives it.
bool localIsUtcPlus(time_t t, long offset) {
    struct tm local {};
    if (::localtime_r(&t, &local) == nullptr) return false;
    const std::int64_t shifted = static_cast<std::int64_t>(t) + offset;
    const std::int64_t days = floorDiv(shifted, 86400);
    const std::int64_t secs = shifted - days * 86400;
    int year = 0, month = 0, day = 0;
    civilFromDays(days, year, month, day);
    return local.tm_year + 1900 == year && local.tm_mon + 1 == month && local.tm_mday == day &&
           local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec == secs;
}

// One hour of UTC ([hour * 3600, hour * 3600 + 3600)) and whether local time is UTC plus one
// offset all through it: so at both its ends, and time zones do not change their offset twice
// within an hour. A zone with leap seconds fails the test and takes the C library's way.
struct THourOffset {
    unsigned generation = 0;
    std::int64_t hour = 0;
    bool uniform = false;
    long offset = 0;
};

const THourOffset& hourOffset(std::int64_t seconds) {
    constexpr std::size_t kSlots = 256;
    thread_local THourOffset cache[kSlots];
    const std::int64_t hour = floorDiv(seconds, 3600);
    const unsigned generation = gZoneGeneration.load(std::memory_order_relaxed);
    THourOffset& slot = cache[static_cast<std::uint64_t>(hour) % kSlots];
    if (slot.generation == generation && slot.hour == hour) return slot;
    slot.generation = generation;
    slot.hour = hour;
    slot.uniform = false;
    const time_t first = static_cast<time_t>(hour * 3600);
    struct tm local {};
    if (::localtime_r(&first, &local) == nullptr) return slot;
    slot.offset = local.tm_gmtoff;
    slot.uniform = localIsUtcPlus(first, slot.offset) && localIsUtcPlus(first + 3599, slot.offset);
    return slot;
}

} // namespace

void localTimeZoneChanged() {
    gZoneGeneration.fetch_add(1, std::memory_order_relaxed);
}

double oleDateFromFileTime(std::int64_t seconds, std::int64_t nanoseconds) {
    if (const THourOffset& hour = hourOffset(seconds); hour.uniform) {
        // The same arithmetic the C library does, without its lock.
        const std::int64_t shifted = seconds + hour.offset;
        const std::int64_t days = floorDiv(shifted, 86400);
        const double secs =
            static_cast<double>(shifted - days * 86400) + static_cast<double>(nanoseconds) / 1e9;
        const double date = fromDayAndSeconds(days - dayZero, secs);
        return isDateValue(date) ? date : noDate();
    }
    const time_t t = static_cast<time_t>(seconds);
    struct tm local {};
    if (::localtime_r(&t, &local) == nullptr) return noDate();
    const std::int64_t days =
        daysFromCivil(std::int64_t{local.tm_year} + 1900, static_cast<unsigned>(local.tm_mon + 1),
                      static_cast<unsigned>(local.tm_mday)) -
        dayZero;
    const double secs =
        local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + static_cast<double>(nanoseconds) / 1e9;
    const double date = fromDayAndSeconds(days, secs);
    return isDateValue(date) ? date : noDate();
}

std::int64_t fileTimeFromOleDate(double date) {
    std::tm local{};
    if (!dateToTm(date, local)) return 0;
    local.tm_isdst = -1;
    return static_cast<std::int64_t>(::mktime(&local));
}

double oleDateNow() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return oleDateFromFileTime(now.tv_sec, now.tv_nsec);
}

} // namespace ferrant::platform
