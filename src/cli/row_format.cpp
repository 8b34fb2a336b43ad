#include "cli/row_format.h"

#include "cli/cli.h"
#include "core/lists/found_record.h"
#include "core/platform/oledate.h"

#include <charconv>
#include <cstring>

namespace ferrant::cli {
namespace {

void appendNumber(std::string& out, std::int64_t n) {
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, n);
    out.append(digits, result.ptr);
}

// The list's attribute column: "a" archive, "s" system, "r" read-only, "h" hidden, else "-".
void appendAttributes(std::string& out, std::uint32_t a) {
    out += (a & kAttrArchive) ? 'a' : '-';
    out += (a & kAttrSystem) ? 's' : '-';
    out += (a & kAttrReadOnly) ? 'r' : '-';
    out += (a & kAttrHidden) ? 'h' : '-';
}

// "YYYY-MM-DD HH:MM:SS" with the fraction of a second dropped, as the date filter takes the date;
// nothing for a value that is no date.
void appendDate(std::string& out, double date) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!platform::oleDateToPartsCut(date, year, month, day, hour, minute, second)) return;
    // Every field of a date value has a fixed width (years 100 to 9999): written digit by digit,
    // which a long list notices against a formatted print.
    char text[19];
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
    out.append(text, sizeof text);
}

} // namespace

void appendRow(std::string& out, const std::uint8_t* row, std::uint16_t recordLength) {
    TFoundRecord rec;
    std::memcpy(&rec, row, sizeof rec);
    appendNumber(out, rec.kind);
    out += '\t';
    appendNumber(out, rec.group);
    out += '\t';
    appendNumber(out, rec.size);
    out += '\t';
    appendDate(out, rec.date);
    out += '\t';
    appendAttributes(out, rec.attributes);
    out += '\t';
    appendEscaped(out, shortString(rec.folder));
    out += '\t';
    appendEscaped(out, shortString(rec.name));
    out += '\t';
    if (rec.inArchive) appendEscaped(out, shortString(rec.member.memberPath));
    out += '\t';
    if (recordLength >= kTextRecordLength) {
        TTextRecord text;
        std::memcpy(&text, row, sizeof text);
        appendEscaped(out, shortString(text.lineText));
    }
    out += '\t';
    out += rowWasCut(rec) ? '1' : '0';
}

} // namespace ferrant::cli
