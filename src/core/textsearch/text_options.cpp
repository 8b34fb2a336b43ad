/*
 * Checks a typed search entry and turns it into the fixed block of the search parameters.
 * checkTextEntry has to pass first, since buildTextPar decodes the digits without testing them.
 * Both take the digits from hexDigitsOf, so they judge and store the same string.
 */
#include "core/textsearch/text_options.h"

#include "core/platform/text.h"
#include "core/search/search_params.h"

#include <cstring>

namespace ferrant {
namespace {

constexpr std::size_t kMaxText = kSearchTextBytes - 1;

// Lower-case digits give -1; the callers pass text that hexDigitsOf has already upper-cased.
int hexValue(char c) {
    return (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
}

} // namespace

std::string hexDigitsOf(std::string_view entry) {
    std::size_t b = 0, e = entry.size();
    while (b < e && static_cast<unsigned char>(entry[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(entry[e - 1]) <= 32)
        --e;
    // Only the ends are trimmed: a blank between digits stays and fails the check with message 27.
    std::string h(entry.substr(b, e - b));
    for (char& c : h)
        c = static_cast<char>(platform::foldAscii(static_cast<unsigned char>(c)));
    return h;
}

TTextEntryCheck checkTextEntry(const TTextEntry& entry) {
    using F = TTextEntryCheck::TFocus;
    TTextEntryCheck r;
    if (entry.text.empty()) {
        r.message = 26;
    } else if (entry.before && entry.linesBefore < 1) {
        r.message = 30;
        r.focus = F::Before;
    } else if (entry.after && entry.linesAfter < 1) {
        r.message = 30;
        r.focus = F::After;
    } else if (entry.hex) {
        const std::string h = hexDigitsOf(entry.text);
        std::size_t lead = 0; // where h begins in the entry
        while (lead < entry.text.size() && static_cast<unsigned char>(entry.text[lead]) <= 32)
            ++lead;
        for (std::size_t i = 0; i < h.size() && r.message == 0; ++i)
            if (hexValue(h[i]) < 0) {
                r.message = 27;
                // i counts in the trimmed text, so the blanks cut off in front are added back:
                // with two blanks before "1G" the position is 2 + 1 = 3.
                r.badChar = lead + i;
            }
        if (r.message == 0 && h.size() % 2 != 0) r.message = 28;
        r.tooLong = r.message == 0 && h.size() > kMaxText;
    } else {
        r.tooLong = entry.text.size() > kMaxText;
    }
    return r;
}

void buildTextPar(const TTextEntry& entry, TextPar& out) {
    std::memset(&out, 0, sizeof out);
    setFixedText(out.searchText, entry.text);
    // Measured on the stored field, so that the length matches what the block really holds.
    out.textLength = static_cast<std::uint8_t>(fixedText(out.searchText).size());
    out.hexMode = entry.hex;
    out.wholeWords = entry.wholeWords;
    out.showLinesBefore = entry.before;
    out.showLinesAfter = entry.after;
    out.linesBefore = static_cast<std::uint8_t>(entry.linesBefore);
    out.linesAfter = static_cast<std::uint8_t>(entry.linesAfter);
    out.firstOnly = entry.firstOnly;
    out.showFoundLine = entry.showLine;
    out.showLineNumber = entry.showLineNumber;
    out.caseSensitive = entry.caseSensitive;
    out.fastSearch = entry.fast;
    if (!entry.hex) return;
    const std::string h = hexDigitsOf(entry.text);
    setFixedText(out.hexText, h);
    // The digits as typed were stored here above and must not remain behind the shorter decoded
    // bytes.
    std::memset(out.searchText, 0, sizeof out.searchText);
    const std::size_t n = std::min(h.size() / 2, kMaxText / 2);
    // "4A6F" becomes 4 * 16 + 10 = 74 and 6 * 16 + 15 = 111, with length 2. The length matters
    // because a decoded byte may be 0 and so cannot mark the end.
    for (std::size_t i = 0; i < n; ++i)
        out.searchText[i] = static_cast<char>(hexValue(h[2 * i]) * 16 + hexValue(h[2 * i + 1]));
    out.textLength = static_cast<std::uint8_t>(n);
}

} // namespace ferrant
