#pragma once
// The found-files grid as the exports see it: row 0 is the header, row r (r >= 1) shows record
// r - 1 of the list, and every row has the grid's seven columns, each with the text the grid
// shows (empty in the two hidden columns). A found text line of a text search is one cell
// spanning from column 2 to the end of the row, as the grid draws it.

#include "core/lists/row_texts.h"

#include <array>
#include <cstdint>
#include <string>

namespace ferrant {

// How the grid aligns the text of a column (the header as well).
enum class TCellAlign { left, right, centre };
TCellAlign gridAlignment(int column);

struct TGridRowTexts {
    std::array<std::string, kGridColumns> cells;
    // A found text line: cells[kFirstShownColumn] holds the line, the cells after it are empty
    // and the line spans them.
    bool textLine = false;
};

// The header row: empty columns 0 and 1, then " File", " Folder", "Size", "Modified", "Attrib.".
void headerRowTexts(TGridRowTexts& row);

// The date texts for a run of rows, the same as platform::shownDateTimeText (the grid's form, the
// year in four digits) or, with fullYear false, platform::localDateTimeText (the locale's own
// short date, the form of the command line's lists): the locale's forms are read once, and forms made of
// numeric fields alone (day, month, two-digit year, hours, minutes, seconds, and a four-digit year from 1000
// on) are written digit by digit; any other form, and any other year, goes through strftime. Made after the
// locale is set.
class TGridDateText {
public:
    explicit TGridDateText(bool fullYear);
    // Appends the text of date (nothing when it is out of range).
    void append(std::string& out, double date) const;
    // Its length in characters.
    std::uint32_t width(double date) const;

private:
    std::string formatted(double date) const;
    bool numeric_ = false;
    std::string date_, time_;
    std::uint32_t dateOnly_ = 0, dateAndTime_ = 0;
};

// The row of one record of a list (recordLength bytes, 804 or 955). shortSizes as the list
// options' short-form flag. The found line of a text line is read only from a text-search record;
// a text line of a shorter record spans an empty line. dates, when given, makes the date texts.
void recordRowTexts(const std::uint8_t* record, std::uint16_t recordLength, bool shortSizes,
                    TGridRowTexts& row, const TGridDateText* dates = nullptr);

} // namespace ferrant

namespace ferrant {

// The widths in characters of the cells of records, as characterCount of the texts
// recordRowTexts makes, for the text table's pass that only measures: reckoned without making
// the texts where that is exact. A date in the locale's forms made of numeric fields alone (day,
// month, two-digit year, hours, minutes, seconds, and a four-digit year from 1000 on) has one of
// two widths, with or without its time of day; any other date is formatted.
class TCellWidths {
public:
    using TWidths = std::array<std::uint32_t, kGridColumns>;
    // Reads the locale's date forms (fullYear as TGridDateText's): made after the locale is set.
    TCellWidths(bool shortSizes, bool fullYear);
    // Raises widths[c] to the width of each cell of the record's row; a found text line counts
    // for none.
    void add(const std::uint8_t* record, std::uint16_t recordLength, TWidths& widths) const;

private:
    bool shortSizes_;
    TGridDateText dates_;
};

} // namespace ferrant
