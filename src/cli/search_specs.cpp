/*
 * Parses the size, date, attribute and sort arguments of the search commands. The size and date
 * parsers split a range at ".." or take off a comparison sign, then hand each bare value to a
 * helper that fills a local TSize or TDateTime. The ExtPar is written only after the last check
 * has passed, so a refused text changes nothing in it.
 */
#include "cli/search_specs.h"

#include "core/platform/oledate.h"
#include "core/search/conversions.h"
#include "core/search/search_params.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace ferrant::cli {
namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Folds only ASCII letters of s, so upper must be given in capitals: "kb" matches "KB".
bool equalsUpper(std::string_view s, std::string_view upper) {
    if (s.size() != upper.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i] >= 'a' && s[i] <= 'z' ? static_cast<char>(s[i] - 32) : s[i];
        if (c != upper[i]) return false;
    }
    return true;
}

// A number still in its own unit: measure is the power of 1024, so "10 MB" is held as value 10 and
// measure 2.
struct TSize {
    std::int64_t value = 0;
    std::uint8_t measure = 0;
};

// Takes no sign and no fraction: "1.5M" fails because ".5M" is no unit. On failure out may already
// hold the number, so callers must go by the result.
bool parseSize(std::string_view text, TSize& out) {
    text = trim(text);
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    if (digits == 0) return false;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + digits, out.value);
    if (ec != std::errc() || ptr != text.data() + digits) return false;
    std::string_view unit = trim(text.substr(digits));
    if (unit.empty() || equalsUpper(unit, "B"))
        out.measure = 0;
    else if (equalsUpper(unit, "K") || equalsUpper(unit, "KB"))
        out.measure = 1;
    else if (equalsUpper(unit, "M") || equalsUpper(unit, "MB"))
        out.measure = 2;
    else if (equalsUpper(unit, "G") || equalsUpper(unit, "GB"))
        out.measure = 3;
    else
        return false;
    return true;
}

// The filter multiplies by the unit: what would not fit is too large.
bool sizeFits(const TSize& size) {
    // Shifting the limit down avoids a multiplication that could itself overflow. For M the shift
    // is 20, so the largest value is 8796093022207.
    return size.value <= (INT64_MAX >> (10 * size.measure));
}

// Digits too many for a 64-bit count, with a unit or none.
bool tooManyDigits(std::string_view text) {
    text = trim(text);
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    std::int64_t value = 0;
    // parseSize fails alike for overflow and for bad syntax; this check lets the caller name the
    // first. 9223372036854775808, one above the 64-bit limit, gives true.
    return digits > 0 &&
           std::from_chars(text.data(), text.data() + digits, value).ec == std::errc::result_out_of_range;
}

struct TDateTime {
    double day = 0;  // the day's date value
    double time = 0; // the time of day as a fraction of a day
    bool hasTime = false;
};

bool parseNumber(std::string_view text, int digits, int& out) {
    // The width must match exactly, so "7" is no two-digit month. out changes only on success.
    if (static_cast<int>(text.size()) != digits) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    out = 0;
    for (char c : text)
        out = out * 10 + (c - '0');
    return true;
}

bool parseDateTime(std::string_view text, TDateTime& out) {
    text = trim(text);
    // The length check comes first because the fixed positions 4 and 7 are read right after it.
    if (text.size() < 10 || text[4] != '-' || text[7] != '-') return false;
    int year = 0, month = 0, day = 0;
    if (!parseNumber(text.substr(0, 4), 4, year) || !parseNumber(text.substr(5, 2), 2, month) ||
        !parseNumber(text.substr(8, 2), 2, day))
        return false;
    if (month < 1 || month > 12 || day < 1 || day > 31 || year < 100) return false;
    // The conversion is undone below and compared with the input: 2023-02-30 passes the range
    // check above but cannot come back as the same day.
    out.day = platform::oleDateFromParts(year, month, day);
    int y = 0, m = 0, d = 0, h = 0, mi = 0, s = 0;
    // A day that the month does not have comes back as another day.
    if (!platform::oleDateToParts(out.day, y, m, d, h, mi, s) || y != year || m != month || d != day)
        return false;
    std::string_view rest = text.substr(10);
    // A date alone is complete: time stays 0 and hasTime false, which the range rules of
    // parseDateSpec depend on.
    if (rest.empty()) return true;
    if (rest[0] != ' ' && rest[0] != 'T') return false;
    rest = trim(rest.substr(1));
    int hour = 0, minute = 0;
    if (rest.size() != 5 || rest[2] != ':' || !parseNumber(rest.substr(0, 2), 2, hour) ||
        !parseNumber(rest.substr(3, 2), 2, minute) || hour > 23 || minute > 59)
        return false;
    // Minutes since midnight over the 1440 of a day: 06:00 is 360 / 1440 = 0.25.
    out.time = (hour * 60 + minute) / 1440.0;
    out.hasTime = true;
    return true;
}

// Takes a leading comparison sign off spec and gives its code: 1 for `more`, 2 for `less`, 0 for
// '=' or no sign.
std::uint8_t takeCompare(std::string_view& spec, char more, char less) {
    std::uint8_t compare = 0;
    // At most one sign is taken: "++5" leaves "+5", which parseSize then refuses. A blank after
    // the sign does no harm, as the value parsers trim.
    if (!spec.empty() && (spec[0] == more || spec[0] == less || spec[0] == '=')) {
        compare = spec[0] == more ? 1 : spec[0] == less ? 2 : 0;
        spec.remove_prefix(1);
    }
    return compare;
}

} // namespace

bool parseSizeSpec(std::string_view spec, ExtPar& ext, std::string& error) {
    // Set beforehand so that the plain failure returns below need no text of their own. It stays
    // set on success too, so the result, not an empty error, tells whether the text was accepted.
    error = "malformed size: " + std::string(spec) + " (e.g. +10M, -1K, =5, 1K..2M)";
    spec = trim(spec);
    auto dots = spec.find("..");
    if (dots != std::string_view::npos) {
        TSize from, to;
        const std::string_view a = spec.substr(0, dots), b = spec.substr(dots + 2);
        // Overflow is looked for before syntax, since a number with too many digits would
        // otherwise be reported as malformed.
        if (tooManyDigits(a) || tooManyDigits(b) ||
            (parseSize(a, from) && parseSize(b, to) && (!sizeFits(from) || !sizeFits(to)))) {
            error = "size too large: " + std::string(spec);
            return false;
        }
        if (!parseSize(a, from) || !parseSize(b, to)) return false;
        // The bounds may have different units, so they are compared in bytes: "1K..500" is refused
        // because 1024 is above 500. Equal bounds pass.
        if (sizeInBytes(from.measure, from.value) > sizeInBytes(to.measure, to.value)) {
            error = "the lower bound is above the upper: " + std::string(spec);
            return false;
        }
        ext.sizeKind = 2;
        ext.sizeFrom = from.value;
        ext.fromMeasure = from.measure;
        ext.sizeTo = to.value;
        ext.toMeasure = to.measure;
        return true;
    }
    // "-1K" gives compare 2 and leaves "1K". Signs are taken only here, so a range such as
    // "+1K..2M" is malformed.
    const std::uint8_t compare = takeCompare(spec, '+', '-');
    TSize size;
    if (tooManyDigits(spec) || (parseSize(spec, size) && !sizeFits(size))) {
        error = "size too large: " + std::string(spec);
        return false;
    }
    if (!parseSize(spec, size)) return false;
    ext.sizeKind = 1;
    ext.sizeCompare = compare;
    ext.sizeValue = size.value;
    ext.sizeMeasure = size.measure;
    return true;
}

bool parseDateSpec(std::string_view spec, ExtPar& ext, std::string& error) {
    error = "malformed date: " + std::string(spec) +
            " (e.g. >2024-01-01, <2024-01-01 12:00, =2024-01-01, 2024-01-01..2024-02-01)";
    spec = trim(spec);
    auto dots = spec.find("..");
    if (dots != std::string_view::npos) {
        TDateTime from, to;
        if (!parseDateTime(spec.substr(0, dots), from) || !parseDateTime(spec.substr(dots + 2), to))
            return false;
        // Makes the last day count nearly whole: "2024-01-01 10:00..2024-01-01" runs from 10:00 to
        // 23:59. With the time left at 0, the range would end before it began and be refused.
        if (from.hasTime && !to.hasTime) to.time = (23 * 60 + 59) / 1440.0;
        // Both times count or neither does. In "2024-01-02..2024-01-02 08:00" the first has no
        // time, so 08:00 is ignored here and stored as 0 below.
        if (from.day + (from.hasTime ? from.time : 0) > to.day + (from.hasTime ? to.time : 0)) {
            error = "the first date is after the second: " + std::string(spec);
            return false;
        }
        ext.dateKind = 2;
        ext.dateFrom = from.day;
        ext.timeFrom = from.hasTime ? from.time : 0;
        ext.dateTo = to.day;
        ext.timeTo = from.hasTime ? to.time : 0;
        return true;
    }
    const std::uint8_t compare = takeCompare(spec, '>', '<');
    TDateTime when;
    if (!parseDateTime(spec, when)) return false;
    ext.dateKind = 1;
    ext.dateCompare = compare;
    ext.date = when.day;
    ext.time = when.time;
    return true;
}

bool parseAttrLetters(std::string_view letters, ExtPar& ext, std::string& error) {
    std::uint8_t a = 0, r = 0, h = 0, s = 0;
    for (char c : letters) {
        std::uint8_t* flag = nullptr;
        switch (c) {
        case 'a':
        case 'A': flag = &a; break;
        case 'r':
        case 'R': flag = &r; break;
        case 'h':
        case 'H': flag = &h; break;
        case 's':
        case 'S': flag = &s; break;
        default: break;
        }
        // A null flag means an unknown letter, a set one a repeat; since both cases share a flag,
        // "rR" is a repeat too.
        if (!flag || *flag) {
            error = "letters a, r, h, s, each at most once: " + std::string(letters);
            return false;
        }
        *flag = 1;
    }
    if (letters.empty()) {
        error = "no letters given";
        return false;
    }
    // All four fields are written, so letters not given are cleared: "rh" stores 0, 1, 1, 0.
    ext.attrArchive = a;
    ext.attrReadOnly = r;
    ext.attrHidden = h;
    ext.attrSystem = s;
    return true;
}

int sortKindOf(std::string_view name) {
    // The position in the table is the sort kind itself, so reordering names changes their
    // meaning, and a new name also needs the loop's bound raised.
    static constexpr std::string_view kNames[] = {"size",   "size-desc",   "name", "name-desc",
                                                  "folder", "folder-desc", "date", "date-desc",
                                                  "attr",   "attr-desc"};
    for (int i = 0; i < 10; ++i)
        if (name == kNames[i]) return i;
    // endSearch takes a negative kind as "do not sort", so an unknown name must be caught before
    // it gets there.
    return -1;
}

} // namespace ferrant::cli
