#pragma once
// Archive bombs for tests, written by hand: a tar stream in a zstd frame whose member data are RLE
// blocks, so that a file of a few kilobytes per GiB declares (and unpacks to) members of any size.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace ferrant::test {

struct TBombMember {
    std::string name;
    std::int64_t size; // bytes of zeros
};

namespace bomb_detail {

inline void putLe24(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
    out += static_cast<char>((v >> 16) & 0xFF);
}

// A ustar header; the size in the base-256 form, which holds sizes beyond 8 GiB.
inline std::string tarHeader(const std::string& name, std::int64_t size) {
    std::string h(512, '\0');
    std::memcpy(&h[0], name.data(), name.size() < 100 ? name.size() : 99);
    std::memcpy(&h[100], "0000644", 7);
    std::memcpy(&h[108], "0000000", 7);
    std::memcpy(&h[116], "0000000", 7);
    h[124] = static_cast<char>(0x80);
    for (int i = 0; i < 8; ++i)
        h[135 - i] = static_cast<char>((static_cast<std::uint64_t>(size) >> (8 * i)) & 0xFF);
    std::memcpy(&h[136], "14530000000", 11); // 2023-11-14
    h[156] = '0';
    std::memcpy(&h[257], "ustar", 6);
    std::memcpy(&h[263], "00", 2);
    std::memset(&h[148], ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : h)
        sum += c;
    char digits[8];
    std::snprintf(digits, sizeof digits, "%06o", sum);
    std::memcpy(&h[148], digits, 6);
    h[154] = '\0';
    return h;
}

inline void rawBlock(std::string& out, const std::string& data, bool last) {
    putLe24(out, static_cast<std::uint32_t>(data.size() << 3) | (last ? 1u : 0u));
    out += data;
}

inline void zeroBlocks(std::string& out, std::int64_t size, bool lastFrame) {
    constexpr std::int64_t kBlock = 128 * 1024;
    while (size > 0) {
        const std::int64_t n = size < kBlock ? size : kBlock;
        size -= n;
        putLe24(out, static_cast<std::uint32_t>(n << 3) | (1u << 1) | (lastFrame && size == 0 ? 1u : 0u));
        out += '\0';
    }
}

} // namespace bomb_detail

// A zstd-compressed tar of the members, in order, each holding size zero bytes.
inline std::string zstdTarBomb(const std::vector<TBombMember>& members) {
    using namespace bomb_detail;
    std::string out("\x28\xB5\x2F\xFD", 4);
    out += '\0';                    // no content size, no checksum, no dictionary
    out += static_cast<char>(0x38); // window 2^17: RLE blocks of 128 KiB
    for (const TBombMember& m : members) {
        rawBlock(out, tarHeader(m.name, m.size), false);
        if (m.size % 512 != 0)
            zeroBlocks(out, m.size + (512 - m.size % 512), false);
        else
            zeroBlocks(out, m.size, false);
    }
    zeroBlocks(out, 1024, true); // the two zero records that end a tar
    return out;
}

} // namespace ferrant::test
