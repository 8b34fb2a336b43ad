/*
 * Turns UTF-8 text into the pieces of an export: UTF-16 with the low byte first, CSV fields and
 * HTML text, appended to the caller's string. The UTF-16 and HTML writers and the character count
 * share one decoding loop, so they agree on what a character is and on U+FFFD for an invalid byte.
 * The CSV writer works on bytes and passes invalid ones through unchanged.
 */
#include "core/lists/export_text.h"

#include "core/platform/text.h"

#include <algorithm>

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
        // ASCII was handled above and a valid longer sequence has at least two bytes, so a length
        // of 1 here means an invalid byte.
        put(length == 1 ? kReplacement : cp);
        pos += length;
    }
}

// Expects a code point up to 0x10FFFF. U+20AC takes the three-byte branch and gives E2 82 AC.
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
    // At most two bytes per byte of text (a sequence of n bytes gives at most n bytes of units).
    const std::size_t start = out.size();
    out.resize(start + 2 * text.size());
    char* p = out.data() + start;
    const auto unit = [&p](char32_t u) {
        *p++ = static_cast<char>(u & 0xFF);
        *p++ = static_cast<char>((u >> 8) & 0xFF);
    };
    forEachCharacter(text, [&unit](char32_t cp) {
        if (cp < 0x10000) {
            unit(cp);
            return;
        }
        // Surrogate pair: U+1F600 leaves 0xF600, giving the units D83D and DE00.
        cp -= 0x10000;
        unit(0xD800 + (cp >> 10));
        unit(0xDC00 + (cp & 0x3FF));
    });
    // Cuts the unused reserve: a two-byte character reserved four bytes but wrote two.
    out.resize(static_cast<std::size_t>(p - out.data()));
}

void appendUtf16Blanks(std::string& out, std::size_t n) {
    const std::size_t start = out.size();
    out.resize(start + 2 * n);
    for (std::size_t i = start; i < out.size(); i += 2) {
        out[i] = ' ';
        out[i + 1] = '\0';
    }
}

// Counts code points, not UTF-16 units: U+1F600 counts once, though appendUtf16 writes two units
// for it.
std::size_t characterCount(std::string_view text) {
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return text.size();
    std::size_t n = 0;
    forEachCharacter(text, [&n](char32_t) { ++n; });
    return n;
}

void appendCsvField(std::string& out, std::string_view text) {
    if (text.empty()) {
        out += "\"\"";
        return;
    }
    // A leading apostrophe makes a spreadsheet take the field as text, not as a formula. It goes
    // inside the enclosing quotes: =a,b becomes "'=a,b".
    const bool guard = isFormulaStart(text.front());
    const bool enclose = text.find_first_of(",\"\r\n") != std::string_view::npos;
    if (enclose) out += '"';
    if (guard) out += '\'';
    // Each double quote doubled: the text up to and including it, then the quote once more.
    for (std::size_t from = 0;;) {
        // A quote in the text also set enclose, so doubling happens only within an enclosed field:
        // a"b becomes "a""b".
        const std::size_t quote = text.find('"', from);
        if (quote == std::string_view::npos) {
            out.append(text.substr(from));
            break;
        }
        out.append(text.substr(from, quote + 1 - from));
        out += '"';
        from = quote + 1;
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
