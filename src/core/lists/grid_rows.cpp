/*
 * Produces the texts of a grid row from a packed record, and the widths of those texts without
 * building them where that can be avoided. recordRowTexts fills a row the caller reuses, taking
 * its dates from TGridDateText when one is given. TGridDateText reads the locale's forms once and
 * decides whether dates can be written digit by digit or must go through the formatter.
 * TCellWidths relies on the same decision, so its results have to stay equal to the lengths of the
 * texts recordRowTexts makes.
 */
#include "core/lists/grid_rows.h"

#include "core/lists/export_text.h"
#include "core/platform/date_text.h"
#include "core/platform/locale.h"
#include "core/platform/oledate.h"

#include <string_view>

namespace ferrant {

TCellAlign gridAlignment(int column) {
    if (column == kColSize) return TCellAlign::right;
    if (column == kColDate || column == kColAttrib) return TCellAlign::centre;
    return TCellAlign::left;
}

void headerRowTexts(TGridRowTexts& row) {
    row.textLine = false;
    for (int c = 0; c < kGridColumns; ++c)
        row.cells[c] = columnHeaderText(c);
}

void recordRowTexts(const std::uint8_t* record, std::uint16_t recordLength, bool shortSizes,
                    TGridRowTexts& row, const TGridDateText* dates) {
    // The records are packed byte images (alignment 1): read where they lie.
    static_assert(alignof(TFoundRecord) == 1 && alignof(TTextRecord) == 1);
    const auto& file = *reinterpret_cast<const TFoundRecord*>(record);
    // The row still holds the previous record's texts, so each cell is either cleared or assigned
    // on every path.
    row.cells[kColHidden].clear();
    row.cells[kColCheck].clear();
    row.textLine = file.kind == kKindTextLine;
    if (row.textLine) {
        if (recordLength >= kTextRecordLength)
            row.cells[kFirstShownColumn] = lineText(*reinterpret_cast<const TTextRecord*>(record));
        else
            row.cells[kFirstShownColumn].clear();
        for (int c = kFirstShownColumn + 1; c < kGridColumns; ++c)
            row.cells[c].clear();
        return;
    }
    for (int c = kFirstShownColumn; c < kGridColumns; ++c) {
        if (c == kColDate && dates) {
            row.cells[c].clear();
            dates->append(row.cells[c], file.date);
        } else {
            row.cells[c] = cellText(file, c, shortSizes);
        }
    }
}

} // namespace ferrant

namespace ferrant {
namespace {

// A pattern of fixed-width numeric fields: every conversion one of %d %m %y %H %M %S %e %I %j
// %D %T %R %Y %F %% (no flags, widths or alternative forms, which glibc may pad differently).
// (%j is fixed-width too, which is all the widths need.)
bool numericPattern(std::string_view pattern) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        // A lone "%" at the end is refused, which also lets appendNumeric step past each "%"
        // without a bounds check.
        if (++i == pattern.size()) return false;
        if (std::string_view("dmyHMSeIjDTRYF%").find(pattern[i]) == std::string_view::npos) return false;
    }
    return true;
}

// The field's text up to its first zero byte. A name of 200 ASCII bytes keeps length byte 200
// although its last byte was cleared, so shortString yields 200 bytes and this leaves the 199 that
// count.
std::string_view shown(std::string_view field) {
    return field.substr(0, field.find('\0'));
}

std::uint32_t count(std::string_view text) {
    return static_cast<std::uint32_t>(characterCount(text));
}

} // namespace

TCellWidths::TCellWidths(bool shortSizes, bool fullYear) : shortSizes_(shortSizes), dates_(fullYear) {}

// --- Dates -----------------------------------------------------------------------------------

namespace {

struct TParts {
    int year, month, day, hour, minute, second;
};

// Two digits with a leading zero, for values 0 to 99; "%Y" calls it twice, so 2024 is written as
// 20 and 24.
void two(std::string& out, int v) {
    out += static_cast<char>('0' + v / 10 % 10);
    out += static_cast<char>('0' + v % 10);
}

// pattern as strftime writes it for the fields, the pattern being numeric (numericPattern) and
// the year from 1000 to 9999.
void appendNumeric(std::string& out, std::string_view pattern, const TParts& t) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            out += pattern[i];
            continue;
        }
        switch (pattern[++i]) {
        case 'd': two(out, t.day); break;
        case 'e':
            if (t.day < 10)
                out += ' ', out += static_cast<char>('0' + t.day);
            else
                two(out, t.day);
            break;
        case 'm': two(out, t.month); break;
        case 'y': two(out, t.year % 100); break;
        case 'Y': two(out, t.year / 100), two(out, t.year % 100); break;
        case 'H': two(out, t.hour); break;
        // Hours 0 and 12 both give "12", and 13 gives "01".
        case 'I': two(out, t.hour % 12 == 0 ? 12 : t.hour % 12); break;
        case 'M': two(out, t.minute); break;
        case 'S': two(out, t.second); break;
        case 'D': appendNumeric(out, "%m/%d/%y", t); break;
        case 'T': appendNumeric(out, "%H:%M:%S", t); break;
        case 'R': appendNumeric(out, "%H:%M", t); break;
        case 'F': appendNumeric(out, "%Y-%m-%d", t); break;
        default: out += '%'; break; // "%%"
        }
    }
}

} // namespace

TGridDateText::TGridDateText(bool fullYear)
    : date_(fullYear ? platform::shownDateFormat() : platform::shortDateFormat()),
      time_(platform::timeFormat()) {
    // %j (the day of the year) is left to strftime: it is no field of a date value.
    numeric_ = numericPattern(date_) && numericPattern(time_) && date_.find("%j") == std::string::npos &&
               time_.find("%j") == std::string::npos;
    // With fixed-width fields a single sample stands for every date: one at midnight for the width
    // without a time, one at 01:01:01 for the width with it. Both are used only when numeric_ is
    // set.
    dateOnly_ = count(formatted(platform::oleDateFromParts(2001, 1, 1)));
    dateAndTime_ = count(formatted(platform::oleDateFromParts(2001, 1, 1, 1, 1, 1)));
}

std::string TGridDateText::formatted(double date) const {
    return platform::dateTimeTextWith(date, date_);
}

void TGridDateText::append(std::string& out, double date) const {
    TParts t{};
    if (!platform::oleDateToParts(date, t.year, t.month, t.day, t.hour, t.minute, t.second)) return;
    // "%Y" is written as exactly four digits, so years outside that range take the slower way.
    if (!numeric_ || t.year < 1000 || t.year > 9999) {
        out += formatted(date);
        return;
    }
    appendNumeric(out, date_, t);
    // Midnight counts as a date without a time of day, so nothing follows the date, not even the
    // blank.
    if (t.hour == 0 && t.minute == 0 && t.second == 0) return;
    out += ' ';
    appendNumeric(out, time_, t);
}

// Takes the same branches as append: 0 for a date that cannot be split, one of the two stored
// widths for numeric forms, otherwise the length of the formatted text. A change to one must be
// made in the other.
std::uint32_t TGridDateText::width(double date) const {
    int year, month, day, hour, minute, second;
    if (!platform::oleDateToParts(date, year, month, day, hour, minute, second)) return 0;
    if (numeric_ && year >= 1000 && year <= 9999)
        return hour == 0 && minute == 0 && second == 0 ? dateOnly_ : dateAndTime_;
    return count(formatted(date));
}

// Only raises widths, so one array can gather many records. The two hidden columns are not
// touched.
void TCellWidths::add(const std::uint8_t* record, std::uint16_t, TWidths& widths) const {
    const auto& rec = *reinterpret_cast<const TFoundRecord*>(record);
    if (rec.kind == kKindTextLine) return;
    const auto raise = [&widths](int column, std::uint32_t width) {
        if (width > widths[column]) widths[column] = width;
    };
    // For these kinds the name cell is measured from the text cellText makes; for the others the
    // stored name is counted directly.
    if (rec.kind != kKindFolder && rec.kind != kKindArchiveMember)
        raise(kColName, count(shown(shortString(rec.name))));
    else
        raise(kColName, count(cellText(rec, kColName, shortSizes_)));
    raise(kColFolder, count(shown(shortString(rec.folder))));
    raise(kColSize, count(cellText(rec, kColSize, shortSizes_)));
    raise(kColDate, dates_.width(rec.date));
    raise(kColAttrib, count(attributeText(rec.attributes)));
}

} // namespace ferrant
