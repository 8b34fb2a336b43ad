#include "plugins/rtf_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace ferrant::filters {
namespace {

// Windows-1252 at 0x80..0x9F (0 where the code page has no character).
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

constexpr std::string_view kSkippedDestinations[] = {
    "fonttbl", "colortbl",  "stylesheet",         "info",      "pict",         "object",
    "fldinst", "listtable", "listoverridetable",  "rsidtbl",   "generator",    "filetbl",
    "revtbl",  "themedata", "colorschememapping", "datastore", "latentstyles", "xmlnstbl",
    "private", "nonshppict"};

// The range of the code point decides the number of bytes: 0x20AC takes three and becomes E2 82
// AC.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Outside 0x80..0x9F the byte value is already the Unicode code point. Inside, 0x93 reads entry 19
// and gives 0x201C, while bytes with a 0 entry are dropped.
void appendCp1252(std::string& out, unsigned char b) {
    if (b >= 0x80 && b < 0xA0) {
        if (kCp1252High[b - 0x80] != 0) appendUtf8(out, kCp1252High[b - 0x80]);
    } else {
        appendUtf8(out, b);
    }
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Copied at '{' and discarded at '}', so a nested group inherits both values and its own changes
// end with it.
struct TGroup {
    bool skip = false;
    int unicodeSkip = 1; // \ucN: fallback characters after \uN
};

class TRtfReader {
public:
    TRtfReader(const std::string& rtf, std::string& out) : s_(rtf), out_(out) {}

    void run() {
        // This bottom entry is never popped, so group() has an element to return even after
        // surplus closing braces.
        groups_.push_back({});
        while (pos_ < s_.size()) {
            const char c = s_[pos_++];
            if (c == '{') {
                groups_.push_back(groups_.back());
                destinationStart_ = true;
            } else if (c == '}') {
                if (groups_.size() > 1) groups_.pop_back();
                // Fallback characters still owed are not looked for beyond the end of the group.
                pendingSkip_ = 0;
            } else if (c == '\\') {
                controlWord();
                continue; // destinationStart_ is decided inside
            } else if (c != '\r' && c != '\n') {
                // Raw line breaks are not text in RTF; they do not get here and so do not count as
                // fallback characters either.
                character(static_cast<unsigned char>(c));
            }
            if (c != '{') destinationStart_ = false;
        }
    }

private:
    TGroup& group() { return groups_.back(); }

    // A character of the text; the fallback characters after \uN are dropped.
    void character(unsigned char c) {
        if (pendingSkip_ > 0) {
            --pendingSkip_;
            return;
        }
        if (!group().skip) appendCp1252(out_, c);
    }

    void controlWord() {
        if (pos_ >= s_.size()) return;
        const char c = s_[pos_];
        // Kept before the flag is cleared, because only the first control after '{' counts as the
        // start of a destination.
        const bool atStart = destinationStart_;
        destinationStart_ = false;
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++pos_;
            controlSymbol(c, atStart);
            return;
        }
        const std::size_t begin = pos_;
        while (pos_ < s_.size() && std::isalpha(static_cast<unsigned char>(s_[pos_])))
            ++pos_;
        const std::string_view word(s_.data() + begin, pos_ - begin);
        bool hasParam = false;
        long param = 0;
        const std::size_t numBegin = pos_;
        if (pos_ < s_.size() && (s_[pos_] == '-' || std::isdigit(static_cast<unsigned char>(s_[pos_])))) {
            ++pos_;
            while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_])))
                ++pos_;
            param = std::strtol(s_.substr(numBegin, pos_ - numBegin).c_str(), nullptr, 10);
            hasParam = true;
        }
        if (pos_ < s_.size() && s_[pos_] == ' ') ++pos_; // the delimiter belongs to the word
        apply(word, hasParam, param, atStart);
    }

    void controlSymbol(char c, bool atStart) {
        switch (c) {
        case '\\':
        case '{':
        case '}': character(static_cast<unsigned char>(c)); break;
        case '~': character(' '); break;
        case '_': character('-'); break;
        case '*':
            // \* marks a destination that a reader may ignore; the whole group is skipped here,
            // whatever word follows.
            if (atStart) group().skip = true;
            break;
        case '\'': {
            // Both hex digits must be present: \'e9 gives 14 * 16 + 9 = 233. A pair that is not
            // hexadecimal is consumed without output.
            if (pos_ + 2 > s_.size()) return;
            const int hi = hexDigit(s_[pos_]), lo = hexDigit(s_[pos_ + 1]);
            pos_ += 2;
            if (hi >= 0 && lo >= 0) character(static_cast<unsigned char>(hi * 16 + lo));
            break;
        }
        // A backslash before a line break ends a paragraph. Of a CR LF pair the CR arrives here
        // and run() drops the LF, so one break comes out.
        case '\r':
        case '\n': text("\n"); break;
        default: break; // \- optional hyphen, \| and the others carry no text
        }
    }

    // Unlike character(), this leaves pendingSkip_ alone, so breaks and tabs do not use up
    // fallback characters.
    void text(std::string_view t) {
        if (!group().skip) out_ += t;
    }

    void apply(std::string_view word, bool hasParam, long param, bool atStart) {
        if (word == "par" || word == "line" || word == "sect" || word == "page" || word == "row") {
            text("\n");
        } else if (word == "tab" || word == "cell") {
            text("\t");
        } else if (word == "u" && hasParam) {
            if (!group().skip) appendUtf8(out_, static_cast<char32_t>(param < 0 ? param + 65536 : param));
            pendingSkip_ = group().unicodeSkip;
        } else if (word == "uc" && hasParam) {
            group().unicodeSkip = static_cast<int>(std::max(0L, param));
        } else if (word == "bin" && hasParam) {
            pos_ += static_cast<std::size_t>(
                std::max(0L, std::min<long>(param, static_cast<long>(s_.size() - pos_))));
        } else if (atStart || word == "pict") {
            for (std::string_view d : kSkippedDestinations)
                if (word == d) group().skip = true;
        }
    }

    // Both strings are held by reference and have to outlive the reader.
    const std::string& s_;
    std::string& out_;
    std::size_t pos_ = 0;
    std::vector<TGroup> groups_;
    bool destinationStart_ = false;
    int pendingSkip_ = 0;
};

} // namespace

bool rtfToText(const std::string& rtf, std::string& text) {
    // Input shorter than five bytes fails this comparison too. On success the result is appended
    // to whatever text already holds.
    if (rtf.compare(0, 5, "{\\rtf") != 0) return false;
    TRtfReader(rtf, text).run();
    return true;
}

} // namespace ferrant::filters
