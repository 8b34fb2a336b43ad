/*
 * Lays records out as aligned columns, coloured if asked. Rows first go through measure, which
 * widens the columns; appendHeader then fits them to the terminal, and appendRow prints with the
 * widths that result. cellsOf turns a record into display text with its screen width, and padding
 * works from that width, not from bytes. Colour codes are added around text already shortened and
 * measured, since they take no room on screen. Text line records use no columns and are printed
 * indented.
 */
#include "cli/row_table.h"

#include "cli/row_views.h"
#include "core/lists/found_record.h"
#include "core/lists/row_texts.h"
#include "core/platform/date_text.h"
#include "core/platform/text.h"

#include <algorithm>
#include <cstring>

namespace ferrant::cli {
namespace {

constexpr int kGap = 2;
// The two minimums hold even when the terminal is too narrow for them; its lines then run past the
// edge.
constexpr int kMinName = 12;
constexpr int kMinFolder = 12;

constexpr const char* kReset = "\033[0m";
constexpr const char* kHeaderColour = "\033[1m";
constexpr const char* kFolderColour = "\033[1;34m";
constexpr const char* kMemberColour = "\033[35m";
constexpr const char* kDeletedColour = "\033[2;9m";
constexpr const char* kHitColour = "\033[1;31m";

// The header of a grid column, without the blank some carry in the grid.
std::string header(int column) {
    std::string text = columnHeaderText(column);
    // A header of blanks alone becomes empty: find_first_not_of gives npos, and erase then takes
    // everything.
    text.erase(0, text.find_first_not_of(' '));
    return text;
}

// Adds nothing when the text already fills the width; 5 columns in a width of 8 get 3 blanks.
void pad(std::string& out, int columns, int width) {
    if (columns < width) out.append(static_cast<std::size_t>(width - columns), ' ');
}

// Text with its width on screen, which can differ from its byte count: "é" is two bytes in UTF-8
// but one column.
struct TCell {
    std::string text;
    int columns = 0;
    static TCell of(std::string_view raw) {
        TCell c;
        c.text = displayText(raw, c.columns);
        return c;
    }
};

} // namespace

struct TTableWriter::TCells {
    std::uint8_t kind = 0;
    bool member = false;
    std::int32_t group = -1;
    TCell name, folder, size, date, attr, line;
};

TTableWriter::TTableWriter(TTableStyle style, std::uint16_t recordLength)
    : style_(std::move(style)), recordLength_(recordLength) {
    // The widths start at those of the headers, so a column of short values still has room for its
    // heading.
    name_ = textColumns(header(kColName));
    folder_ = textColumns(header(kColFolder));
    size_ = textColumns(header(kColSize));
    date_ = textColumns(header(kColDate));
    attr_ = textColumns(header(kColAttrib));
}

TTableWriter::TCells TTableWriter::cellsOf(const std::uint8_t* row) const {
    TFoundRecord rec;
    std::memcpy(&rec, row, sizeof rec);
    TCells c;
    c.kind = rec.kind;
    c.member = rec.inArchive != 0;
    c.group = rec.group;
    // Both tests are needed: the kind says what the row is, the length that the list's records are
    // big enough to be copied as TTextRecord.
    if (rec.kind == kKindTextLine && recordLength_ >= kTextRecordLength) {
        TTextRecord text;
        std::memcpy(&text, row, sizeof text);
        c.line = TCell::of(lineText(text));
        return c;
    }
    c.name = TCell::of(cellText(rec, kColName, true));
    c.folder = TCell::of(shortString(rec.folder));
    c.size = TCell::of(cellText(rec, kColSize, true));
    std::string date;
    platform::appendIsoDateText(date, rec.date, true);
    // 16 characters keep "YYYY-MM-DD HH:MM". A record without a date gives an empty string, which
    // substr accepts.
    c.date = TCell::of(date.substr(0, 16)); // to the minute
    c.attr = TCell::of(attributeText(rec.attributes));
    return c;
}

void TTableWriter::measure(const std::uint8_t* row) {
    const TCells c = cellsOf(row);
    if (c.kind == kKindTextLine) return;
    name_ = std::max(name_, c.name.columns);
    folder_ = std::max(folder_, c.folder.columns);
    size_ = std::max(size_, c.size.columns);
    date_ = std::max(date_, c.date.columns);
    attr_ = std::max(attr_, c.attr.columns);
}

// On a narrow terminal the name and folder columns share what the others leave: the name up to
// half of it (less when the folders are short), the folder the rest.
void TTableWriter::fitToWidth() {
    if (style_.width <= 0) return;
    // Five columns have four gaps between them. With a width of 80, size 8, date 16 and attributes
    // 4, fixed is 36 and room 44.
    const int fixed = size_ + date_ + attr_ + 4 * kGap;
    const int room = style_.width - fixed;
    if (name_ + folder_ <= room) return;
    // With room 44, name 40 and folder 30, both get 22. With folder 15 the name may take 44 - 15 =
    // 29, and the folder keeps its 15.
    const int nameRoom = std::max(room / 2, room - folder_);
    name_ = std::min(name_, std::max(kMinName, nameRoom));
    folder_ = std::max(kMinFolder, room - name_);
}

// Call it after the last measure and before the first row, else header and rows differ in width.
void TTableWriter::appendHeader(std::string& out) {
    fitToWidth();
    TCells h;
    h.name = TCell::of(header(kColName));
    h.folder = TCell::of(header(kColFolder));
    h.size = TCell::of(header(kColSize));
    h.date = TCell::of(header(kColDate));
    h.attr = TCell::of(header(kColAttrib));
    if (style_.colour) out += kHeaderColour;
    appendLine(out, h, nullptr);
    if (style_.colour) {
        // The line ends in '\n', so the reset goes one place before the end and the colour stops
        // on its own line.
        out.insert(out.size() - 1, kReset);
    }
}

void TTableWriter::appendLine(std::string& out, const TCells& c, const char* nameColour) {
    // Also catches values wider than the measured rows, which would push the later columns out of
    // line.
    const std::string name = shortenMiddle(c.name.text, c.name.columns, name_);
    const std::string folder = shortenMiddle(c.folder.text, c.folder.columns, folder_);
    if (nameColour) out += nameColour;
    out += name;
    if (nameColour) out += kReset;
    // Measures the shortened name without its colour codes; counting those would make the padding
    // too small.
    pad(out, textColumns(name), name_ + kGap);
    out += folder;
    pad(out, textColumns(folder), folder_ + kGap);
    pad(out, c.size.columns, size_); // sizes to the right
    out += c.size.text;
    out.append(kGap, ' ');
    out += c.date.text;
    pad(out, c.date.columns, date_ + kGap);
    out += c.attr.text;
    out += '\n';
}

std::string TTableWriter::marked(const std::string& text) const {
    if (!style_.colour || style_.highlight.empty()) return text;
    int unused = 0;
    // The searched text gets the same conversion as the line, so that both are compared in their
    // display form.
    const std::string needle = displayText(style_.highlight, unused);
    const auto same = [this](char a, char b) {
        return style_.caseSensitive ? a == b
                                    : platform::foldAscii(static_cast<unsigned char>(a)) ==
                                          platform::foldAscii(static_cast<unsigned char>(b));
    };
    std::string out;
    std::size_t from = 0;
    for (;;) {
        const auto hit = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(),
                                     needle.begin(), needle.end(), same);
        if (hit == text.end()) break;
        const auto at = static_cast<std::size_t>(hit - text.begin());
        out.append(text, from, at - from);
        out += kHitColour;
        out.append(text, at, needle.size());
        out += kReset;
        // Goes on behind the hit, so hits do not overlap: "aa" in "aaaa" is marked at 0 and 2.
        from = at + needle.size();
    }
    out.append(text, from);
    return out;
}

void TTableWriter::appendTextLine(std::string& out, const std::string& line, int columns) {
    constexpr int kIndent = 4;
    // A width of 80 leaves 76 columns. Without a width, room equals the line's own columns and
    // nothing is cut.
    const int room = style_.width > 0 ? std::max(8, style_.width - kIndent) : columns;
    out.append(kIndent, ' ');
    // Shortened before marking, so colour codes are neither counted nor cut in two.
    out += marked(shortenEnd(line, columns, room));
    out += '\n';
}

void TTableWriter::appendRow(std::string& out, const std::uint8_t* row) {
    const TCells c = cellsOf(row);
    if (c.kind == kKindTextLine) {
        appendTextLine(out, c.line.text, c.line.columns);
        return;
    }
    // A blank line parts the groups: rows of groups 1, 1, 2 get one before the third. The first
    // row gets none, nor do rows with a group below 1.
    if (c.group >= 1 && c.group != lastGroup_ && anyRow_) out += '\n';
    lastGroup_ = c.group;
    anyRow_ = true;
    if (c.kind == kKindDeleted && style_.colour) {
        out += kDeletedColour;
        // No name colour here: its reset after the name would end the deleted colour for the rest
        // of the line.
        appendLine(out, c, nullptr);
        out.insert(out.size() - 1, kReset);
        return;
    }
    // Being an archive member is tested first, so a folder inside an archive gets the member
    // colour.
    const char* colour = !style_.colour          ? nullptr
                         : c.member              ? kMemberColour
                         : c.kind == kKindFolder ? kFolderColour
                                                 : nullptr;
    appendLine(out, c, colour);
}

} // namespace ferrant::cli
