/*
 * Searches byte blocks for one pattern in two alternating modes. While nothing is matched, next()
 * lets candidate() jump to a place where the first two pattern bytes fit, compares the whole
 * pattern there, and on failure drops to a byte-by-byte automaton driven by fallback_. state_
 * holds the matched length between calls, so it links consecutive blocks, and setup() must run
 * before the first search. The scans only propose places; next() decides what is a hit.
 */
#include "core/textsearch/text_matcher.h"

#include <algorithm>
#include <cstring>
#include <string>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ferrant {

void TTextMatcher::setup(std::string_view pattern, bool fold, bool skipNul) {
    pattern_.assign(pattern.begin(), pattern.end());
    fold_ = fold;
    skipNul_ = skipNul;
    state_ = 0;
    fallback_.assign(pattern_.size(), 0);
    // k is the border length of the prefix before i. For "AABAAA" the table becomes 0 1 0 1 2 2:
    // at i = 5, k = 2 fails against 'B', drops to fallback_[1] = 1, matches 'A' and ends as 2.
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
    // The second byte may lie in the next block, so a match on the last byte still counts as a
    // possible start.
    if (pattern_.size() == 1 || p + 1 == end) return true;
    return key(p[1]) == pattern_[1] || (skipNul_ && p[1] == 0);
}

#if defined(__x86_64__)
namespace {

// The vector scan for two pattern bytes that fold: 32 places per step where the processor has
// AVX2, 16 with SSE2. Returns the first place in [p, end - 16) that may begin an occurrence, or
// the place where fewer than 17 (33) bytes are left.
struct TScanKeys {
    std::uint8_t or0, target0, or1, target1;
    bool two, skipNul;
};

__attribute__((target("avx2"))) const std::uint8_t* scanAvx2(const std::uint8_t* p, const std::uint8_t* end,
                                                             const TScanKeys& k) {
    const __m256i or0 = _mm256_set1_epi8(static_cast<char>(k.or0));
    const __m256i t0 = _mm256_set1_epi8(static_cast<char>(k.target0));
    const __m256i or1 = _mm256_set1_epi8(static_cast<char>(k.or1));
    const __m256i t1 = _mm256_set1_epi8(static_cast<char>(k.target1));
    const __m256i zero = _mm256_setzero_si256();
    // The second load reads p[1] to p[32], so 33 bytes must be left.
    while (end - p > 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        __m256i m = _mm256_cmpeq_epi8(_mm256_or_si256(a, or0), t0);
        if (k.two) {
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
            __m256i m1 = _mm256_cmpeq_epi8(_mm256_or_si256(b, or1), t1);
            // A 0 byte after the first pattern byte keeps the place, as in "A", 0, "B".
            if (k.skipNul) m1 = _mm256_or_si256(m1, _mm256_cmpeq_epi8(b, zero));
            m = _mm256_and_si256(m, m1);
        }
        const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(m));
        // Bit i stands for p + i, so the lowest set bit is the earliest place; __builtin_ctz is
        // undefined for 0, hence the test.
        if (mask != 0) return p + __builtin_ctz(mask);
        p += 32;
    }
    return p;
}

const std::uint8_t* scanSse2(const std::uint8_t* p, const std::uint8_t* end, const TScanKeys& k) {
    const __m128i or0 = _mm_set1_epi8(static_cast<char>(k.or0));
    const __m128i t0 = _mm_set1_epi8(static_cast<char>(k.target0));
    const __m128i or1 = _mm_set1_epi8(static_cast<char>(k.or1));
    const __m128i t1 = _mm_set1_epi8(static_cast<char>(k.target1));
    const __m128i zero = _mm_setzero_si128();
    while (end - p > 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i m = _mm_cmpeq_epi8(_mm_or_si128(a, or0), t0);
        if (k.two) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
            __m128i m1 = _mm_cmpeq_epi8(_mm_or_si128(b, or1), t1);
            if (k.skipNul) m1 = _mm_or_si128(m1, _mm_cmpeq_epi8(b, zero));
            m = _mm_and_si128(m, m1);
        }
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(m));
        if (mask != 0) return p + __builtin_ctz(mask);
        p += 16;
    }
    return p;
}

// scanAvx2 may run only where this is true; elsewhere its instructions would fault.
const bool gHasAvx2 = __builtin_cpu_supports("avx2");

} // namespace
#endif

const std::uint8_t* TTextMatcher::candidate(const std::uint8_t* p, const std::uint8_t* end) const {
    const bool two = pattern_.size() > 1;
    if (!two && or0_ == 0) {
        // One byte of one form: the C library's memchr is the fastest scan for it.
        const void* a = std::memchr(p, target0_, static_cast<std::size_t>(end - p));
        return a ? static_cast<const std::uint8_t*>(a) : end;
    }
#if defined(__x86_64__)
    const TScanKeys keys{or0_, target0_, or1_, target1_, two, skipNul_};
    const std::uint8_t* q = gHasAvx2 ? scanAvx2(p, end, keys) : p;
    // Starts where the AVX2 scan stopped: a place found there with more than 16 bytes left is
    // found again at bit 0.
    q = scanSse2(q, end, keys);
    if (q < end && end - q > 16) return q; // a place the vector scan found
    p = q;
#endif
    // With 16 bytes or fewer left, q may be a match or just the rest, so each place is tested
    // singly.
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
        // A 0 byte leaves state_ as it is, so a partial match survives it.
        if (skipNul_ && c0 == 0) {
            ++p;
            continue;
        }
        const std::uint8_t c = key(c0);
        // For "AAB" in "AAAB", the third 'A' fails at state 2, falls back to 1 and rises to 2
        // again; 'B' then completes the hit.
        while (state_ > 0 && pattern_[state_] != c)
            state_ = fallback_[state_ - 1];
        if (pattern_[state_] == c) ++state_;
        if (state_ == len) {
            state_ = 0;
            return p;
        }
        ++p;
    }
    // state_ stays set here: with "AB" and a block ending in 'A' it is 1, and a 'B' opening the
    // next block completes the hit.
    return nullptr;
}

} // namespace ferrant
