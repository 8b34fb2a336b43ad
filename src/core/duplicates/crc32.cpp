/*
 * Computes a CRC-32 over data given in pieces, taking eight bytes at a time through tables built
 * on first use and the last few bytes singly.
 */
#include "core/duplicates/crc32.h"

#include <array>

namespace ferrant {
namespace {

// Eight tables, so that eight bytes are taken a step (slicing by eight).
using TTables = std::array<std::array<std::uint32_t, 256>, 8>;

TTables makeTables() {
    TTables t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][i] = c;
    }
    // Table s holds what a byte contributes once s more zero bytes have followed it.
    for (std::uint32_t i = 0; i < 256; ++i)
        for (std::size_t s = 1; s < 8; ++s)
            t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    return t;
}

const TTables& tables() {
    static const TTables t = makeTables();
    return t;
}

} // namespace

std::uint32_t crc32Update(std::uint32_t crc, const void* bytes, std::size_t n) {
    const TTables& t = tables();
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    // Undoing the final inversion lets a call carry on from an earlier result.
    std::uint32_t c = ~crc;
    for (; n >= 8; n -= 8, p += 8) {
        // The running value is mixed into the first four bytes only; p[0] goes through t[7]
        // because seven bytes of the step follow it.
        const std::uint32_t lo = c ^ (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                      std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24);
        c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][p[4]] ^
            t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    }
    for (; n > 0; --n, ++p)
        c = t[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    return ~c;
}

} // namespace ferrant
