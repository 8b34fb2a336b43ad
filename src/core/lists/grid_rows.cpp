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
                    TGridRowTexts& row) {
    // The records are packed byte images (alignment 1): read where they lie.
    static_assert(alignof(TFoundRecord) == 1 && alignof(TTextRecord) == 1);
    const auto& file = *reinterpret_cast<const TFoundRecord*>(record);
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
    for (int c = kFirstShownColumn; c < kGridColumns; ++c)
        row.cells[c] = cellText(file, c, shortSizes);
}

} // namespace ferrant

namespace ferrant {
namespace {

// A pattern of fixed-width numeric fields: every conversion one of %d %m %y %H %M %S %e %I %j
// %D %T %R %Y %F %% (no flags, widths or alternative forms, which glibc may pad differently).
bool numericPattern(std::string_view pattern) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        if (++i == pattern.size()) return false;
        if (std::string_view("dmyHMSeIjDTRYF%").find(pattern[i]) == std::string_view::npos) return false;
    }
    return true;
}

std::string_view shown(std::string_view field) {
    return field.substr(0, field.find('\0'));
}

std::uint32_t count(std::string_view text) {
    return static_cast<std::uint32_t>(characterCount(text));
}

} // namespace

TCellWidths::TCellWidths(bool shortSizes) : shortSizes_(shortSizes) {
    numericDates_ = numericPattern(platform::shortDateFormat()) && numericPattern(platform::timeFormat());
    dateOnly_ = count(platform::localDateTimeText(platform::oleDateFromParts(2001, 1, 1)));
    dateAndTime_ = count(platform::localDateTimeText(platform::oleDateFromParts(2001, 1, 1, 1, 1, 1)));
}

std::uint32_t TCellWidths::dateWidth(double date) const {
    int year, month, day, hour, minute, second;
    if (!platform::oleDateToParts(date, year, month, day, hour, minute, second)) return 0;
    if (numericDates_ && year >= 1000 && year <= 9999)
        return hour == 0 && minute == 0 && second == 0 ? dateOnly_ : dateAndTime_;
    return count(platform::localDateTimeText(date));
}

void TCellWidths::add(const std::uint8_t* record, std::uint16_t, TWidths& widths) const {
    const auto& rec = *reinterpret_cast<const TFoundRecord*>(record);
    if (rec.kind == kKindTextLine) return;
    const auto raise = [&widths](int column, std::uint32_t width) {
        if (width > widths[column]) widths[column] = width;
    };
    if (rec.kind != kKindFolder && rec.kind != kKindArchiveMember)
        raise(kColName, count(shown(shortString(rec.name))));
    else
        raise(kColName, count(cellText(rec, kColName, shortSizes_)));
    raise(kColFolder, count(shown(shortString(rec.folder))));
    raise(kColSize, count(cellText(rec, kColSize, shortSizes_)));
    raise(kColDate, dateWidth(rec.date));
    raise(kColAttrib, count(attributeText(rec.attributes)));
}

} // namespace ferrant
