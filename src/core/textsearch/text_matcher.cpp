#include "core/textsearch/text_matcher.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ferrant {

void TTextMatcher::setup(std::string_view pattern, bool fold, bool skipNul) {
    pattern_.assign(pattern.begin(), pattern.end());
    fold_ = fold;
    skipNul_ = skipNul;
    state_ = 0;
    fallback_.assign(pattern_.size(), 0);
    for (std::size_t i = 1, k = 0; i < pattern_.size(); ++i) {
        while (k > 0 && pattern_[i] != pattern_[k])
            k = fallback_[k - 1];
        if (pattern_[i] == pattern_[k]) ++k;
        fallback_[i] = static_cast<std::uint32_t>(k);
    }
    // (b | 0x20) == lower-case letter holds exactly for that letter in either case.
    auto scanKey = [fold](std::uint8_t p, std::uint8_t& orMask, std::uint8_t& target) {
        const bool letter = fold && p >= 'A' && p <= 'Z';
        orMask = letter ? 0x20 : 0;
        target = letter ? static_cast<std::uint8_t>(p | 0x20) : p;
    };
    if (!pattern_.empty()) scanKey(pattern_[0], or0_, target0_);
    if (pattern_.size() > 1) scanKey(pattern_[1], or1_, target1_);
}

bool TTextMatcher::mayBegin(const std::uint8_t* p, const std::uint8_t* end) const {
    if (key(p[0]) != pattern_[0]) return false;
    if (pattern_.size() == 1 || p + 1 == end) return true;
    return key(p[1]) == pattern_[1] || (skipNul_ && p[1] == 0);
}

const std::uint8_t* TTextMatcher::candidate(const std::uint8_t* p, const std::uint8_t* end) const {
#if defined(__SSE2__)
    const __m128i or0 = _mm_set1_epi8(static_cast<char>(or0_));
    const __m128i t0 = _mm_set1_epi8(static_cast<char>(target0_));
    const __m128i or1 = _mm_set1_epi8(static_cast<char>(or1_));
    const __m128i t1 = _mm_set1_epi8(static_cast<char>(target1_));
    const __m128i zero = _mm_setzero_si128();
    const bool two = pattern_.size() > 1;
    // 17 bytes are read per step: 16 first bytes and the byte after each.
    while (end - p > 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i m = _mm_cmpeq_epi8(_mm_or_si128(a, or0), t0);
        if (two) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
            __m128i m1 = _mm_cmpeq_epi8(_mm_or_si128(b, or1), t1);
            if (skipNul_) m1 = _mm_or_si128(m1, _mm_cmpeq_epi8(b, zero));
            m = _mm_and_si128(m, m1);
        }
        const int mask = _mm_movemask_epi8(m);
        if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    for (; p < end; ++p)
        if (mayBegin(p, end)) return p;
    return end;
}

const std::uint8_t* TTextMatcher::next(const std::uint8_t* p, const std::uint8_t* end) {
    const std::size_t len = pattern_.size();
    if (len == 0) return nullptr;
    while (p < end) {
        if (state_ == 0) {
            p = candidate(p, end);
            if (p == end) return nullptr;
            // The common case, an occurrence without 0 bytes inside, is checked in one go.
            if (static_cast<std::size_t>(end - p) >= len) {
                std::size_t k = 1;
                while (k < len && key(p[k]) == pattern_[k])
                    ++k;
                if (k == len) return p + len - 1;
            }
            state_ = 1; // p[0] matches the first pattern byte (and len > 1, or it was a hit)
            ++p;
            continue;
        }
        const std::uint8_t c0 = *p;
        if (skipNul_ && c0 == 0) {
            ++p;
            continue;
        }
        const std::uint8_t c = key(c0);
        while (state_ > 0 && pattern_[state_] != c)
            state_ = fallback_[state_ - 1];
        if (pattern_[state_] == c) ++state_;
        if (state_ == len) {
            state_ = 0;
            return p;
        }
        ++p;
    }
    return nullptr;
}

} // namespace ferrant
