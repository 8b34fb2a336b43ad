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
    while (p < patLen && pat(p) == U'*') ++p;
    return p == patLen;
}

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char32_t foldAsciiChar(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char32_t>(c + 32) : static_cast<char32_t>(c);
}

std::vector<char32_t> foldedCodePoints(std::string_view text) {
    std::string folded = platform::foldCase(text);
    std::vector<char32_t> out;
    out.reserve(folded.size());
    std::size_t length = 0;
    for (std::size_t pos = 0; pos < folded.size(); pos += length)
        out.push_back(platform::decodeUtf8(folded, pos, length));
    return out;
}

} // namespace

bool matchesMask(std::string_view pattern, std::string_view name) {
    const bool addDot = !name.empty() && name.back() == '.' && pattern.find('.') == std::string_view::npos;
    const std::size_t patLen = pattern.size() + (addDot ? 1 : 0);
    // Plain ASCII names are the common case on the scanner's path: fold on the fly, no copies.
    if (isAscii(pattern) && isAscii(name)) {
        auto pat = [&](std::size_t i) { return i < pattern.size() ? foldAsciiChar(pattern[i]) : U'.'; };
        auto nam = [&](std::size_t i) { return foldAsciiChar(name[i]); };
        return wildMatch(pat, patLen, nam, name.size());
    }
    std::vector<char32_t> pat = foldedCodePoints(pattern);
    if (addDot) pat.push_back(U'.');
    std::vector<char32_t> nam = foldedCodePoints(name);
    return wildMatch([&](std::size_t i) { return pat[i]; }, pat.size(), [&](std::size_t i) { return nam[i]; },
                     nam.size());
}

bool isSubFolder(std::string_view parent, std::string_view child) {
    if (parent.size() >= child.size()) return false;
    std::string p = platform::foldCase(parent);
    std::string c = platform::foldCase(child);
    if (p.empty() || p.back() != '/') p += '/';
    if (c.back() != '/') c += '/';
    return p != c && c.starts_with(p);
}

} // namespace ferrant
