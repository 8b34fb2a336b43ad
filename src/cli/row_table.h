#pragma once
// The list as a table for a person at a terminal: aligned columns under a header, long folders
// shortened in the middle to the terminal's width, duplicate groups apart, text lines under
// their file, and colour for the kinds of row and the text hits.

#include <cstdint>
#include <string>

namespace ferrant::cli {

struct TTableStyle {
    int width = 0;         // the terminal's columns; 0: no limit
    bool colour = false;   // ANSI colours
    std::string highlight; // the searched text, marked in text lines (empty: nothing marked)
    bool caseSensitive = false;
};

class TTableWriter {
public:
    TTableWriter(TTableStyle style, std::uint16_t recordLength);

    // The first pass: the column widths grow to hold the row's cells.
    void measure(const std::uint8_t* row);
    // Fixes the widths (after measure) and appends the header line.
    void appendHeader(std::string& out);
    // Appends the lines of one row: a blank line before a new duplicate group, then the row.
    void appendRow(std::string& out, const std::uint8_t* row);

private:
    struct TCells;
    TCells cellsOf(const std::uint8_t* row) const;
    void fitToWidth();
    void appendLine(std::string& out, const TCells& cells, const char* nameColour);
    void appendTextLine(std::string& out, const std::string& line, int columns);
    std::string marked(const std::string& text) const;

    TTableStyle style_;
    std::uint16_t recordLength_;
    int name_ = 0, folder_ = 0, size_ = 0, date_ = 0, attr_ = 0;
    std::int32_t lastGroup_ = -1;
    bool anyRow_ = false;
};

} // namespace ferrant::cli
