#include "core/platform/text.h"

#include <utf8proc.h>

#include <clocale>
#include <cstring>

namespace ferrant::platform {

namespace {

constexpr char32_t invalidBase = 0xDC00;

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Strict decoding: overlong forms, surrogates and values above U+10FFFF are invalid.
char32_t decodeStrict(std::string_view text, std::size_t pos, std::size_t& length) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + pos;
    const std::size_t left = text.size() - pos;
    const unsigned char c = p[0];
    length = 1;
    if (c < 0x80) return c;
    std::size_t need;
    char32_t cp;
    char32_t minimum;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 2, cp = c & 0x1F, minimum = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 3, cp = c & 0x0F, minimum = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 4, cp = c & 0x07, minimum = 0x10000;
    } else {
        return invalidBase + c;
    }
    if (left < need) return invalidBase + c;
    for (std::size_t i = 1; i < need; ++i) {
        if (!isContinuation(p[i])) return invalidBase + c;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return invalidBase + c;
    length = need;
    return cp;
}

// Simple case folding: the one-to-one fold. utf8proc stores the full fold; where that is a
// single code point it is the simple fold too, and where it expands (U+1E9E, U+1F88) the simple
// fold is the lower-case mapping. U+0130 has no simple fold at all.
char32_t foldCodePoint(char32_t cp) {
    if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
    utf8proc_int32_t out[4];
    int last = 0;
    const auto n =
        utf8proc_decompose_char(static_cast<utf8proc_int32_t>(cp), out, 4, UTF8PROC_CASEFOLD, &last);
    if (n == 1) return static_cast<char32_t>(out[0]);
    if (cp == 0x130) return cp;
    return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp)));
}

std::size_t encodeUtf8(char32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

// Folds the unit at pos into out (an invalid byte is copied as it is); returns its folded length
// and advances pos.
std::size_t foldUnit(std::string_view text, std::size_t& pos, char* out) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
        out[0] = static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
        ++pos;
        return 1;
    }
    std::size_t length = 0;
    const char32_t cp = decodeStrict(text, pos, length);
    pos += length;
    if (length == 1) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    return encodeUtf8(foldCodePoint(cp), out);
}

// The bytes of the folded text, produced one unit at a time without building the whole text.
class TFoldedBytes {
public:
    explicit TFoldedBytes(std::string_view text) : text_(text) {}
    // The next byte (0 to 255), or -1 at the end.
    int next() {
        if (at_ == len_) {
            if (pos_ >= text_.size()) return -1;
            len_ = foldUnit(text_, pos_, buf_);
            at_ = 0;
        }
        return static_cast<unsigned char>(buf_[at_++]);
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    char buf_[4] = {};
    std::size_t len_ = 0;
    std::size_t at_ = 0;
};

} // namespace

std::string_view utf8Cut(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    if (maxBytes == 0) return text.substr(0, 0);
    // Only the character that straddles the cut matters: find its lead byte (at most three
    // continuation bytes back) and see whether it is a valid sequence running past the cut.
    std::size_t i = maxBytes - 1;
    while (i > 0 && maxBytes - i < 4 && isContinuation(static_cast<unsigned char>(text[i])))
        --i;
    if (!isContinuation(static_cast<unsigned char>(text[i]))) {
        std::size_t length = 0;
        decodeStrict(text, i, length);
        if (i + length > maxBytes) return text.substr(0, i);
    }
    return text.substr(0, maxBytes);
}

std::string foldCase(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    std::size_t pos = 0;
    char buf[4];
    while (pos < text.size()) {
        const std::size_t n = foldUnit(text, pos, buf);
        result.append(buf, n);
    }
    return result;
}

int compareNoCase(std::string_view a, std::string_view b) {
    TFoldedBytes fa(a);
    TFoldedBytes fb(b);
    for (;;) {
        const int ca = fa.next();
        const int cb = fb.next();
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca < 0) return 0;
    }
}

int collateNoCase(std::string_view a, std::string_view b) {
    const std::string fa = foldCase(a);
    const std::string fb = foldCase(b);
    const int r = std::strcoll(fa.c_str(), fb.c_str());
    if (r != 0) return r < 0 ? -1 : 1;
    // Keep the order total where collation calls different texts equal.
    const int c = fa.compare(fb);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

char32_t decodeUtf8(std::string_view text, std::size_t pos, std::size_t& length) {
    if (pos >= text.size()) {
        length = 0;
        return 0;
    }
    return decodeStrict(text, pos, length);
}

} // namespace ferrant::platform

namespace ferrant::platform {

int charColumns(char32_t cp) {
    if (cp >= 0xDC00 && cp <= 0xDCFF) return 1;
    const int width = utf8proc_charwidth(static_cast<utf8proc_int32_t>(cp));
    return width < 0 ? 1 : width;
}

} // namespace ferrant::platform
