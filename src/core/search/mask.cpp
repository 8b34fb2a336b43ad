#include "core/search/mask.h"

#include "core/platform/text.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ferrant {
namespace {

// Iterative "*"/"?" matching with one backtracking point: when a later "*" is met, an earlier
// one never needs to swallow more, so the last star is the only one to retry. at(i) yields the
// folded character i of the pattern or the name.
template <typename Pattern, typename Name>
bool wildMatch(const Pattern& pat, std::size_t patLen, const Name& name, std::size_t nameLen) {
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::size_t p = 0, n = 0, starP = none, starN = 0;
    while (n < nameLen) {
        if (p < patLen && pat(p) == U'*') {
            starP = p++;
            starN = n;
        } else if (p < patLen && (pat(p) == U'?' || pat(p) == name(n))) {
            ++p;
            ++n;
        } else if (starP != none) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < patLen && pat(p) == U'*')
        ++p;
    return p == patLen;
}

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char32_t foldAsciiChar(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char32_t>(c + 32) : static_cast<char32_t>(c);
}

// The folded code points of a text. File names hold at most 255 bytes and patterns 200, so the
// buffer on the stack serves them without allocating; longer texts spill into the vector.
class TFoldedText {
public:
    explicit TFoldedText(std::string_view text) {
        if (text.size() > kInline) spill_.reserve(text.size() + 1);
        std::size_t length = 0;
        for (std::size_t pos = 0; pos < text.size(); pos += length) {
            char32_t cp = platform::decodeUtf8(text, pos, length);
            if (cp < 0x80) {
                push(foldAsciiChar(static_cast<char>(cp)));
            } else if (length == 1) {
                push(cp); // an invalid byte: folding leaves it alone
            } else {
                // One code point folds to one code point; short texts need no allocation here.
                std::string folded = platform::foldCase(text.substr(pos, length));
                std::size_t used = 0;
                push(platform::decodeUtf8(folded, 0, used));
            }
        }
    }
    void push(char32_t cp) {
        if (spill_.empty() && size_ < kInline) {
            inline_[size_++] = cp;
            return;
        }
        if (spill_.empty()) spill_.assign(inline_, inline_ + size_);
        spill_.push_back(cp);
        ++size_;
    }
    char32_t operator()(std::size_t i) const { return spill_.empty() ? inline_[i] : spill_[i]; }
    std::size_t size() const { return size_; }

private:
    static constexpr std::size_t kInline = 256;
    char32_t inline_[kInline];
    std::size_t size_ = 0;
    std::vector<char32_t> spill_;
};

} // namespace

bool matchesMask(std::string_view pattern, std::string_view name) {
    // Stars alone match every name (the most common pattern of all).
    if (!pattern.empty() && pattern.find_first_not_of('*') == std::string_view::npos) return true;
    const bool addDot = !name.empty() && name.back() == '.' && pattern.find('.') == std::string_view::npos;
    const std::size_t patLen = pattern.size() + (addDot ? 1 : 0);
    // Plain ASCII names are the common case on the scanner's path: fold on the fly, no copies.
    if (isAscii(pattern) && isAscii(name)) {
        auto pat = [&](std::size_t i) { return i < pattern.size() ? foldAsciiChar(pattern[i]) : U'.'; };
        auto nam = [&](std::size_t i) { return foldAsciiChar(name[i]); };
        return wildMatch(pat, patLen, nam, name.size());
    }
    TFoldedText pat(pattern);
    if (addDot) pat.push(U'.');
    TFoldedText nam(name);
    return wildMatch(pat, pat.size(), nam, nam.size());
}

bool matchesPattern(std::string_view pattern, std::string_view text, bool ignoreCase) {
    if (!pattern.empty() && pattern.find_first_not_of('*') == std::string_view::npos) return true;
    if (ignoreCase) {
        if (isAscii(pattern) && isAscii(text)) {
            auto pat = [&](std::size_t i) { return foldAsciiChar(pattern[i]); };
            auto txt = [&](std::size_t i) { return foldAsciiChar(text[i]); };
            return wildMatch(pat, pattern.size(), txt, text.size());
        }
        TFoldedText pat(pattern);
        TFoldedText txt(text);
        return wildMatch(pat, pat.size(), txt, txt.size());
    }
    if (isAscii(pattern) && isAscii(text)) {
        auto pat = [&](std::size_t i) { return static_cast<char32_t>(pattern[i]); };
        auto txt = [&](std::size_t i) { return static_cast<char32_t>(text[i]); };
        return wildMatch(pat, pattern.size(), txt, text.size());
    }
    // "?" still takes one code point; the code points themselves are not folded.
    std::vector<char32_t> pat, txt;
    for (auto [from, to] : {std::pair{pattern, &pat}, std::pair{text, &txt}}) {
        std::size_t length = 0;
        for (std::size_t pos = 0; pos < from.size(); pos += length)
            to->push_back(platform::decodeUtf8(from, pos, length));
    }
    return wildMatch([&](std::size_t i) { return pat[i]; }, pat.size(), [&](std::size_t i) { return txt[i]; },
                     txt.size());
}

bool isSubFolder(std::string_view parent, std::string_view child) {
    if (parent.size() >= child.size()) return false;
    std::string p(parent);
    std::string c(child);
    if (p.empty() || p.back() != '/') p += '/';
    if (c.back() != '/') c += '/';
    return p != c && c.starts_with(p);
}

} // namespace ferrant
