/*
 * Turns list records into output for scripts and values into text for a terminal. The record forms
 * copy the raw row into a TFoundRecord and append to the caller's string, so several rows can
 * gather in one buffer. The terminal side works in steps: displayText escapes a value and counts
 * its columns, and the shorten functions take that text with that count and cut it between
 * characters. Bytes that are not valid UTF-8 are told by the code point decodeUtf8 gives them,
 * except in the NUL-ended path, which passes them on raw.
 */
#include "cli/row_views.h"

#include "cli/cli.h"
#include "core/lists/found_record.h"
#include "core/lists/row_texts.h"
#include "core/platform/date_text.h"
#include "core/platform/text.h"

#include <charconv>
#include <cstring>
#include <vector>

namespace ferrant::cli {
namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr std::string_view kEllipsis = "\xe2\x80\xa6"; // …

// The range starts at 0x80 because lower bytes are ASCII and valid by themselves. A stray byte
// 0xE9 comes as 0xDCE9; valid UTF-8 cannot encode a surrogate, so no real character falls in here.
bool isInvalidByte(char32_t cp) {
    return cp >= 0xDC80 && cp <= 0xDCFF;
}

void appendNumber(std::string& out, std::int64_t n) {
    // The longest 64-bit value takes 20 characters with its sign, so to_chars cannot run out of
    // room. It writes no terminating NUL, hence the append up to result.ptr.
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, n);
    out.append(digits, result.ptr);
}

void appendJsonEscape(std::string& out, unsigned code) {
    out += "\\u";
    // Shifts of 12, 8, 4 and 0 give exactly four digits, leading zeros included: 0x1F becomes
    // 001f. Bits above the lowest sixteen would be lost.
    for (int shift = 12; shift >= 0; shift -= 4)
        out += kHex[(code >> shift) & 15];
}

void appendField(std::string& out, const char* name, std::string_view value) {
    // The leading comma means that another member must already stand in the object. The name goes
    // out unescaped, so it has to be a plain literal.
    out += ",\"";
    out += name;
    out += "\":";
    appendJsonString(out, value);
}

// The end of the text before its first NUL byte.
std::string_view beforeNul(std::string_view text) {
    // Without a NUL, find gives npos, the largest size, and min keeps the whole text.
    return text.substr(0, std::min(text.size(), text.find('\0')));
}

} // namespace

void appendJsonString(std::string& out, std::string_view text) {
    text = beforeNul(text);
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 0;
        const char32_t cp = platform::decodeUtf8(text, i, length);
        if (isInvalidByte(cp)) {
            appendJsonEscape(out, static_cast<unsigned>(cp));
        } else if (cp == '"' || cp == '\\') {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (cp < 0x20) {
            switch (cp) {
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: appendJsonEscape(out, static_cast<unsigned>(cp));
            }
        } else {
            out.append(text.data() + i, length);
        }
        i += length;
    }
    out += '"';
}

void appendJsonRow(std::string& out, const std::uint8_t* row, std::uint16_t recordLength) {
    TFoundRecord rec;
    // A row is plain bytes without a promised alignment, so it is copied, not cast; it must hold
    // at least sizeof rec bytes.
    std::memcpy(&rec, row, sizeof rec);
    out += "{\"kind\":";
    appendNumber(out, rec.kind);
    out += ",\"group\":";
    appendNumber(out, rec.group);
    out += ",\"size\":";
    appendNumber(out, rec.size);
    std::string date;
    platform::appendIsoDateText(date, rec.date, true);
    out += ",\"date\":";
    if (date.empty())
        out += "null";
    else
        appendJsonString(out, date);
    appendField(out, "attributes", attributeText(rec.attributes));
    const std::string_view folder = shortString(rec.folder), name = shortString(rec.name);
    appendField(out, "folder", folder);
    appendField(out, "name", name);
    // Each part is cut at its own NUL before the two are joined. Otherwise a NUL in the folder
    // would end the path there and lose the name.
    appendField(out, "path", std::string(beforeNul(folder)) + std::string(beforeNul(name)));
    if (rec.inArchive) appendField(out, "member", shortString(rec.member.memberPath));
    // A shorter record has no room for a TTextRecord, and copying one from it would read past the
    // row's end.
    if (recordLength >= kTextRecordLength && rec.kind == kKindTextLine) {
        TTextRecord text;
        std::memcpy(&text, row, sizeof text);
        appendField(out, "line", shortString(text.lineText));
    }
    out += ",\"cut\":";
    out += rowWasCut(rec) ? "true}" : "false}";
}

bool appendPathNul(std::string& out, const std::uint8_t* row, bool& cut) {
    TFoundRecord rec;
    std::memcpy(&rec, row, sizeof rec);
    cut = false;
    if ((rec.kind != kKindFile && rec.kind != kKindFolder) || rec.inArchive) return false;
    // Sets cut and returns false in one step, before anything is appended, so out never gets a
    // partial path.
    if (rowWasCut(rec)) return !(cut = true);
    out += beforeNul(shortString(rec.folder));
    out += beforeNul(shortString(rec.name));
    out += '\0';
    return true;
}

std::string displayText(std::string_view text, int& columns) {
    std::string escaped;
    // Escaping comes first, so that the backslashes written below for invalid bytes do not pass
    // through appendEscaped themselves.
    appendEscaped(escaped, text);
    std::string out;
    out.reserve(escaped.size());
    columns = 0;
    for (std::size_t i = 0; i < escaped.size();) {
        std::size_t length = 0;
        const char32_t cp = platform::decodeUtf8(escaped, i, length);
        if (isInvalidByte(cp)) {
            const auto b = static_cast<unsigned char>(escaped[i]);
            const char hex[4] = {'\\', 'x', kHex[b >> 4], kHex[b & 15]};
            out.append(hex, 4);
            columns += 4;
        } else {
            out.append(escaped.data() + i, length);
            columns += platform::charColumns(cp);
        }
        i += length;
    }
    return out;
}

int textColumns(std::string_view text) {
    int columns = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 0;
        columns += platform::charColumns(platform::decodeUtf8(text, i, length));
        i += length;
    }
    return columns;
}

namespace {

// The bytes of the first characters of text that take at most maxColumns columns.
std::size_t headBytes(std::string_view text, int maxColumns) {
    int used = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t length = 0;
        const int w = platform::charColumns(platform::decodeUtf8(text, i, length));
        // Stops at the first character that does not fit: with 3 columns and two characters of 2
        // columns each, one is kept and one column stays free.
        if (used + w > maxColumns) break;
        used += w;
        i += length;
    }
    return i;
}

// The bytes from which the last characters of text take at most maxColumns columns.
std::size_t tailStart(std::string_view text, int maxColumns) {
    // Character starts, walked from the front: display text is short.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size();) {
        starts.push_back(i);
        std::size_t length = 0;
        platform::decodeUtf8(text, i, length);
        i += length;
    }
    int used = 0;
    // Stays at the end of the text, giving an empty tail, when not even the last character fits.
    std::size_t from = text.size();
    for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
        std::size_t length = 0;
        const int w = platform::charColumns(platform::decodeUtf8(text, *it, length));
        if (used + w > maxColumns) break;
        used += w;
        from = *it;
    }
    return from;
}

} // namespace

std::string shortenMiddle(const std::string& text, int columns, int maxColumns) {
    if (columns <= maxColumns) return text;
    // One column holds just the ellipsis; zero or fewer hold nothing.
    if (maxColumns <= 1) return maxColumns == 1 ? std::string(kEllipsis) : std::string();
    const int room = maxColumns - 1;
    const int headRoom = room / 2;
    const std::size_t head = headBytes(text, headRoom);
    // The tail gets what the head really left. With maxColumns 10, room is 9 and the head may take
    // 4; if a wide character stops it at 3, the tail may take 6.
    const std::size_t tail = tailStart(text, room - textColumns(std::string_view(text).substr(0, head)));
    return text.substr(0, head) + std::string(kEllipsis) + text.substr(tail);
}

std::string shortenEnd(const std::string& text, int columns, int maxColumns) {
    if (columns <= maxColumns) return text;
    if (maxColumns <= 1) return maxColumns == 1 ? std::string(kEllipsis) : std::string();
    return text.substr(0, headBytes(text, maxColumns - 1)) + std::string(kEllipsis);
}

} // namespace ferrant::cli
