#include "core/lists/export_text.h"

#include "core/platform/text.h"

namespace ferrant {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Calls put(code point) for every character of text, U+FFFD for each invalid byte.
template <typename Put> void forEachCharacter(std::string_view text, Put&& put) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto c = static_cast<unsigned char>(text[pos]);
        if (c < 0x80) {
            put(static_cast<char32_t>(c));
            ++pos;
            continue;
        }
        std::size_t length = 0;
        const char32_t cp = platform::decodeUtf8(text, pos, length);
        put(length == 1 ? kReplacement : cp);
        pos += length;
    }
}

void putUnit(std::string& out, char32_t unit) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>((unit >> 8) & 0xFF);
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool isFormulaStart(char c) {
    return c == '=' || c == '+' || c == '-' || c == '@';
}

} // namespace

void appendUtf16(std::string& out, std::string_view text) {
    out.reserve(out.size() + 2 * text.size());
    forEachCharacter(text, [&out](char32_t cp) {
        if (cp < 0x10000) {
            putUnit(out, cp);
            return;
        }
        cp -= 0x10000;
        putUnit(out, 0xD800 + (cp >> 10));
        putUnit(out, 0xDC00 + (cp & 0x3FF));
    });
}

void appendUtf16Blanks(std::string& out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        out.append(" \0", 2);
}

std::size_t characterCount(std::string_view text) {
    std::size_t n = 0;
    forEachCharacter(text, [&n](char32_t) { ++n; });
    return n;
}

void appendCsvField(std::string& out, std::string_view text) {
    if (text.empty()) {
        out += "\"\"";
        return;
    }
    const bool guard = isFormulaStart(text.front());
    const bool enclose = text.find_first_of(",\"\r\n") != std::string_view::npos;
    if (enclose) out += '"';
    if (guard) out += '\'';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    if (enclose) out += '"';
}

void appendHtmlText(std::string& out, std::string_view text) {
    forEachCharacter(text, [&out](char32_t cp) {
        switch (cp) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\r': out += "&#13;"; break; // a parser would take a raw CR LF for a line feed
        default: appendUtf8(out, cp);
        }
    });
}

} // namespace ferrant
