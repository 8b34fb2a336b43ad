/*
 * Copies a record's raw bytes into a struct and appends its fields in a fixed column order. A tab
 * is written even where a field stays empty, so a line has ten columns whatever the record holds.
 */
#include "cli/row_format.h"

#include "cli/cli.h"
#include "core/lists/found_record.h"
#include "core/lists/row_texts.h"
#include "core/platform/date_text.h"

#include <charconv>
#include <cstring>

namespace ferrant::cli {
namespace {

void appendNumber(std::string& out, std::int64_t n) {
    // An int64_t needs at most 20 characters (a sign and 19 digits), so to_chars has room for any
    // value.
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, n);
    out.append(digits, result.ptr);
}

} // namespace

void appendRow(std::string& out, const std::uint8_t* row, std::uint16_t recordLength) {
    TFoundRecord rec;
    // Copied, not cast, as row carries no promise of alignment.
    std::memcpy(&rec, row, sizeof rec);
    appendNumber(out, rec.kind);
    out += '\t';
    appendNumber(out, rec.group);
    out += '\t';
    appendNumber(out, rec.size);
    out += '\t';
    // The fraction of a second dropped, as the date filter takes the date.
    platform::appendIsoDateText(out, rec.date, true);
    out += '\t';
    out += attributeText(rec.attributes);
    out += '\t';
    appendEscaped(out, shortString(rec.folder));
    out += '\t';
    appendEscaped(out, shortString(rec.name));
    out += '\t';
    if (rec.inArchive) appendEscaped(out, shortString(rec.member.memberPath));
    out += '\t';
    // A shorter record holds no line text: its column stays empty.
    if (recordLength >= kTextRecordLength) {
        TTextRecord text;
        std::memcpy(&text, row, sizeof text);
        appendEscaped(out, shortString(text.lineText));
    }
    out += '\t';
    out += rowWasCut(rec) ? '1' : '0';
}

} // namespace ferrant::cli
