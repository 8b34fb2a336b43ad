#pragma once
// TTextMatcher: finds the occurrences of a byte pattern in a file read block by block. It is a
// Knuth-Morris-Pratt matcher, so an attempt that fails part way falls back to the longest prefix
// of the pattern that is still matched and no occurrence is lost ("aab" in "aaab"); its state is
// carried from one block to the next, so an occurrence across two blocks is found. Hits do not
// overlap: after a hit the match starts afresh behind it. Between attempts a vector scan jumps to
// the next place where the first two pattern bytes stand.
//
// In text mode bytes of value 0 are passed over, so text stored as UTF-16 with ASCII characters
// is found. With folding, the ASCII letters compare without regard to case (the pattern is given
// in upper case).

#include <cstdint>
#include <string_view>
#include <vector>

namespace ferrant {

class TTextMatcher {
public:
    // pattern: at least one byte; when fold is set, already upper-cased (ASCII letters).
    void setup(std::string_view pattern, bool fold, bool skipNul);
    // Forgets a partial match (at the start of a file).
    void reset() { state_ = 0; }

    // The next hit in [p, end): the address of the byte that completes it, or nullptr when none
    // is completed before end (a partial match then waits for the next block).
    const std::uint8_t* next(const std::uint8_t* p, const std::uint8_t* end);

private:
    std::uint8_t key(std::uint8_t c) const { return (fold_ && c >= 'a' && c <= 'z') ? c - 32 : c; }
    // The first position in [p, end) at which an occurrence may begin, or end.
    const std::uint8_t* candidate(const std::uint8_t* p, const std::uint8_t* end) const;
    bool mayBegin(const std::uint8_t* p, const std::uint8_t* end) const;

    std::vector<std::uint8_t> pattern_;
    std::vector<std::uint32_t> fallback_; // fallback_[i]: longest proper border of pattern[0..i]
    std::uint32_t state_ = 0;             // pattern bytes matched so far
    bool fold_ = false;
    bool skipNul_ = false;
    // The vector scan compares (byte | orMask) with target for the first two pattern bytes.
    std::uint8_t or0_ = 0, target0_ = 0, or1_ = 0, target1_ = 0;
};

} // namespace ferrant
