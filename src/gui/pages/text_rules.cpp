/*
 * Checks a search entry and packs it into a TextPar, working on plain values. checkTextEntry()
 * returns at the first problem it meets; buildTextBlock() repeats none of the checks and relies on
 * an entry that passed them. Both read hex input through hexDigitsOf(), so they see the same
 * digits.
 */
#include "gui/pages/text_rules.h"

#include <cstring>
#include <string_view>

namespace ferrant::gui {

namespace {

// Taking the byte as unsigned keeps UTF-8 bytes from 0x80 up from counting as blanks.
bool isTrimmed(unsigned char c) {
    return c <= ' ';
}

// Lower case gives -1, so callers pass digits that hexDigitsOf() has already upper-cased.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::string hexDigitsOf(const std::string& text) {
    std::size_t a = 0, b = text.size();
    while (a < b && isTrimmed(static_cast<unsigned char>(text[a])))
        ++a;
    while (b > a && isTrimmed(static_cast<unsigned char>(text[b - 1])))
        --b;
    std::string h = text.substr(a, b - a);
    for (char& c : h)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return h;
}

TTextCheck checkTextEntry(const TTextEntry& e) {
    TTextCheck r;
    if (e.text.empty()) {
        r.message = 26;
        r.field = TTextField::Text;
        return r;
    }
    if (e.before && e.linesBefore < 1) {
        r.message = 30;
        r.field = TTextField::Before;
        return r;
    }
    if (e.after && e.linesAfter < 1) {
        r.message = 30;
        r.field = TTextField::After;
        return r;
    }
    if (e.hex) {
        std::string h = hexDigitsOf(e.text);
        std::size_t lead = 0;
        while (lead < e.text.size() && isTrimmed(static_cast<unsigned char>(e.text[lead])))
            ++lead;
        for (std::size_t i = 0; i < h.size(); ++i) {
            if (hexValue(h[i]) < 0) {
                r.message = 27;
                r.field = TTextField::Text;
                // For two blanks followed by 4G, lead is 2 and i is 1, which gives 3. Only ASCII
                // can stand before the first bad character, so this byte index is also its
                // character index.
                r.selectFrom = static_cast<int>(lead + i);
                return r;
            }
        }
        if (h.size() % 2 != 0) {
            r.message = 28;
            r.field = TTextField::Text;
            return r;
        }
        if (h.size() > kSearchTextBytes - 1) {
            // message stays -1 here; ok() turns false because text is no longer empty.
            r.text = "Hex text may hold at most 60 digits (30 bytes).";
            r.field = TTextField::Text;
        }
        return r;
    }
    if (e.text.size() > kSearchTextBytes - 1) {
        r.text = "Text to be searched may hold at most 60 bytes.";
        r.field = TTextField::Text;
    }
    return r;
}

TextPar buildTextBlock(const TTextEntry& e) {
    TextPar t;
    // Fields not set below, such as hexText for a plain text entry, stay zero.
    std::memset(&t, 0, sizeof t);
    setFixedText(t.searchText, e.text);
    t.textLength = static_cast<std::uint8_t>(std::strlen(t.searchText));
    t.hexMode = e.hex;
    t.wholeWords = e.word;
    t.showLinesBefore = e.before;
    t.showLinesAfter = e.after;
    t.linesBefore = static_cast<std::uint8_t>(e.linesBefore);
    t.linesAfter = static_cast<std::uint8_t>(e.linesAfter);
    t.firstOnly = e.firstOnly;
    t.showFoundLine = e.foundLine;
    t.showLineNumber = e.lineNumber;
    t.caseSensitive = e.caseSensitive;
    t.fastSearch = e.fast;
    if (e.hex) {
        const std::string h = hexDigitsOf(e.text);
        // The digits were stored as plain text above and are wiped first, since their bytes fill
        // only half as much room.
        std::memset(t.searchText, 0, sizeof t.searchText);
        setFixedText(t.hexText, h);
        // The digits 4A6F give n = 2 and the bytes 0x4A (4 * 16 + 10 = 74) and 0x6F.
        const std::size_t n = h.size() / 2;
        for (std::size_t i = 0; i < n && i < sizeof t.searchText - 1; ++i)
            t.searchText[i] = static_cast<char>(hexValue(h[2 * i]) * 16 + hexValue(h[2 * i + 1]));
        // strlen() would stop at a zero byte, so the length comes from the digit count: 00FF has
        // length 2.
        t.textLength = static_cast<std::uint8_t>(n);
    }
    return t;
}

} // namespace ferrant::gui
