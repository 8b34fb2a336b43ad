// The match decisions of the simple and the extended page.

#include "core/engine/search.h"
#include "core/search/search_params.h"

#include <cmath>
#include <limits>

namespace ferrant {
namespace {

constexpr double kMillisecond = 1.0 / 86400000.0;

// A date value split into its day and its time of day, with the time in whole minutes.
struct TDayMinute {
    std::int64_t day = 0; // days since 30 December 1899 (negative before it)
    int hour = 0;
    int minute = 0;
};

bool splitDate(double date, TDayMinute& out) {
    if (!std::isfinite(date) || std::fabs(date) > 3.0e6) return false;
    const double whole = std::trunc(date);
    // Before day 0 the fraction counts forward from the (negative) day: -1.25 is 06:00 of day -1.
    const double seconds = std::fabs(date - whole) * 86400.0;
    // A tenth of a millisecond absorbs the rounding of the stored double, so 12:30:00 stays 12:30.
    // The last tenth of a millisecond of a day stays on that day, at 23:59:59.
    const auto secs = std::min<std::int64_t>(static_cast<std::int64_t>(std::floor(seconds + 1e-4)), 86399);
    out.day = static_cast<std::int64_t>(whole);
    out.hour = static_cast<int>(secs / 3600);
    out.minute = static_cast<int>(secs / 60 % 60);
    return true;
}

// A point on one time axis, in days, so that earlier is always smaller (date values before
// day 0 are not ordered by their numbers).
double linear(std::int64_t day, int hour, int minute) {
    return static_cast<double>(day) + (hour * 60 + minute) / 1440.0;
}

// Bytes of value in the given measure; an unknown measure gives 0. Saturates instead of
// overflowing.
std::int64_t bytesOf(std::int64_t value, std::uint8_t measure) {
    std::int64_t unit = 0;
    switch (measure) {
    case 0: unit = 1; break;
    case 1: unit = 1024; break;
    case 2: unit = 1024 * 1024; break;
    case 3: unit = 1024LL * 1024 * 1024; break;
    default: return 0;
    }
    std::int64_t product = 0;
    if (__builtin_mul_overflow(value, unit, &product))
        return value < 0 ? std::numeric_limits<std::int64_t>::min()
                         : std::numeric_limits<std::int64_t>::max();
    return product;
}

bool anyPatternMatches(const TPatternTable& table, std::string_view name) {
    for (int i = 0; i < kParSlots; ++i) {
        const std::string_view pattern = fixedText(table[i]);
        if (pattern.empty()) break;
        if (matchesMask(pattern, name)) return true;
    }
    return false;
}

} // namespace

bool TmySearch::easyFilter(const FoundEntry& entry) const {
    return easy_ != nullptr && matchesMask(fixedText(easy_->filePattern), wholeName(entry));
}

bool TmySearch::namePatternsPass(std::string_view name) const {
    return anyPatternMatches(ext_->filePatterns, name) && !anyPatternMatches(ext_->exclPatterns, name);
}

bool TmySearch::extFilter(const FoundEntry& entry) const {
    if (ext_ == nullptr || !namePatternsPass(wholeName(entry))) return false;
    return attrTest(entry) && dateTest(entry) && sizeTest(entry);
}

bool TmySearch::attrTest(const FoundEntry& entry) const {
    if (ext_ == nullptr) return true;
    const ExtPar& x = *ext_;
    if (!x.attrArchive && !x.attrReadOnly && !x.attrHidden && !x.attrSystem) return true;
    const std::uint32_t a = entry.attributes;
    return (x.attrArchive && (a & kAttrArchive)) || (x.attrReadOnly && (a & kAttrReadOnly)) ||
           (x.attrHidden && (a & kAttrHidden)) || (x.attrSystem && (a & kAttrSystem));
}

bool TmySearch::dateTest(const FoundEntry& entry) const {
    if (ext_ == nullptr) return true;
    const ExtPar& x = *ext_;
    TDayMinute d;
    if (x.dateKind == 1) {
        TDayMinute stored, time;
        if (!splitDate(x.date, stored) || !splitDate(x.time, time) || !splitDate(entry.date, d)) return false;
        const bool byDay = time.hour == 0 && time.minute == 0;
        const double S = byDay ? linear(stored.day, 0, 0) : linear(stored.day, time.hour, time.minute);
        const double D = byDay ? linear(d.day, 0, 0) : linear(d.day, d.hour, d.minute);
        switch (x.dateCompare) {
        case 0: return std::fabs(D - S) < kMillisecond;
        case 1: return D - S >= kMillisecond;
        case 2: return S - D >= kMillisecond;
        default: return false;
        }
    }
    if (x.dateKind == 2) {
        TDayMinute from, to, timeFrom, timeTo;
        if (!splitDate(x.dateFrom, from) || !splitDate(x.dateTo, to) || !splitDate(x.timeFrom, timeFrom) ||
            !splitDate(x.timeTo, timeTo) || !splitDate(entry.date, d))
            return false;
        // Whether the range is compared by day or by minute depends on time from alone.
        const bool byDay = timeFrom.hour == 0 && timeFrom.minute == 0;
        const double F = byDay ? linear(from.day, 0, 0) : linear(from.day, timeFrom.hour, timeFrom.minute);
        const double T = byDay ? linear(to.day, 0, 0) : linear(to.day, timeTo.hour, timeTo.minute);
        const double D = byDay ? linear(d.day, 0, 0) : linear(d.day, d.hour, d.minute);
        return D - F > -kMillisecond && T - D > -kMillisecond;
    }
    return true;
}

bool TmySearch::sizeTest(const FoundEntry& entry) const {
    if (ext_ == nullptr) return true;
    const ExtPar& x = *ext_;
    const std::int64_t s = entry.size;
    if (x.sizeKind == 1) {
        const std::int64_t v = bytesOf(x.sizeValue, x.sizeMeasure);
        switch (x.sizeCompare) {
        case 0: return s == v;
        case 1: return s > v;
        case 2: return s < v;
        default: return false;
        }
    }
    if (x.sizeKind == 2)
        return bytesOf(x.sizeFrom, x.fromMeasure) <= s && s <= bytesOf(x.sizeTo, x.toMeasure);
    return true;
}

} // namespace ferrant
