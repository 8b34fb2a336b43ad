#pragma once
// Cabinet (CAB), LHA (LZH) and zip archives built byte by byte, for the formats (and the odd
// contents) that neither libarchive's writer nor the installed archivers can make. Members are
// stored uncompressed.

#include <cstdint>
#include <string>
#include <vector>

namespace ferrant::test {

struct THandMember {
    std::string path; // "\" or "/" between folders, as the format expects
    std::string data;
};

namespace hand {

inline void put16(std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xff);
    s += static_cast<char>((v >> 8) & 0xff);
}
inline void put32(std::string& s, std::uint32_t v) {
    put16(s, v & 0xffff);
    put16(s, v >> 16);
}
// 2023-11-14 22:13:20 in the DOS date and time fields.
inline constexpr unsigned kDosDate = ((2023 - 1980) << 9) | (11 << 5) | 14;
inline constexpr unsigned kDosTime = (22 << 11) | (13 << 5) | (20 / 2);

// CRC-16 of LHA (polynomial 0xA001, reflected, start 0).
inline unsigned crc16(const std::string& data) {
    unsigned crc = 0;
    for (unsigned char c : data) {
        crc ^= c;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc & 0xffff;
}

// CRC-32 of zlib (polynomial 0xEDB88320, reflected).
inline std::uint32_t crc32(const std::string& data) {
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char c : data) {
        crc ^= c;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

// RAR5 variable-length integer: 7 bits a byte, low bits first, high bit set while more follow.
inline void putVint(std::string& s, std::uint64_t v) {
    do {
        unsigned char b = v & 0x7f;
        v >>= 7;
        if (v != 0) b |= 0x80;
        s += static_cast<char>(b);
    } while (v != 0);
}

// One RAR5 header block: its CRC-32, its size and the fields from the type on.
inline std::string rar5Block(const std::string& fields) {
    std::string sized;
    putVint(sized, fields.size());
    sized += fields;
    std::string block;
    put32(block, crc32(sized));
    return block + sized;
}

} // namespace hand

// A cabinet with one uncompressed folder holding all members in one data block (at most 32 KiB
// of data in all). Data blocks carry no checksum (0 means none).
inline std::string makeCab(const std::vector<THandMember>& members) {
    using namespace hand;
    std::string files, data;
    for (const THandMember& m : members) {
        put32(files, static_cast<std::uint32_t>(m.data.size()));
        put32(files, static_cast<std::uint32_t>(data.size()));
        put16(files, 0); // folder 0
        put16(files, kDosDate);
        put16(files, kDosTime);
        put16(files, 0x20); // archive attribute
        files += m.path;
        files += '\0';
        data += m.data;
    }
    const std::uint32_t headerSize = 36, folderSize = 8;
    const std::uint32_t dataStart = headerSize + folderSize + static_cast<std::uint32_t>(files.size());
    std::string block;
    put32(block, 0);
    put16(block, static_cast<unsigned>(data.size()));
    put16(block, static_cast<unsigned>(data.size()));
    block += data;

    std::string cab = "MSCF";
    put32(cab, 0);
    put32(cab, dataStart + static_cast<std::uint32_t>(block.size()));
    put32(cab, 0);
    put32(cab, headerSize + folderSize); // first file entry
    put32(cab, 0);
    cab += '\x03';
    cab += '\x01'; // version 1.3
    put16(cab, 1); // folders
    put16(cab, static_cast<unsigned>(members.size()));
    put16(cab, 0); // flags
    put16(cab, 0); // set id
    put16(cab, 0); // cabinet number
    put32(cab, dataStart);
    put16(cab, 1); // data blocks
    put16(cab, 0); // no compression
    return cab + files + block;
}

// An LHA archive with level-0 headers and stored ("-lh0-") members.
inline std::string makeLzh(const std::vector<THandMember>& members) {
    using namespace hand;
    std::string out;
    for (const THandMember& m : members) {
        std::string h = "-lh0-";
        put32(h, static_cast<std::uint32_t>(m.data.size()));
        put32(h, static_cast<std::uint32_t>(m.data.size()));
        put16(h, kDosTime);
        put16(h, kDosDate);
        h += '\x20'; // attribute
        h += '\x00'; // level 0
        h += static_cast<char>(m.path.size());
        h += m.path;
        put16(h, crc16(m.data));
        unsigned sum = 0;
        for (unsigned char c : h)
            sum += c;
        out += static_cast<char>(h.size());
        out += static_cast<char>(sum & 0xff);
        out += h + m.data;
    }
    return out + std::string(1, '\0');
}

// A RAR5 archive of stored members ("/" between folders), written by a Unix host with mode 0644
// and the modification time 2023-11-14 22:13:20 UTC, or without any time (withTimes false).
inline std::string makeRar5Timed(const std::vector<THandMember>& members, bool withTimes) {
    using namespace hand;
    std::string out = std::string("Rar!\x1a\x07\x01\x00", 8);
    std::string main;
    putVint(main, 1); // main archive header
    putVint(main, 0); // header flags
    putVint(main, 0); // archive flags
    out += rar5Block(main);
    for (const THandMember& m : members) {
        std::string f;
        putVint(f, 2);      // file header
        putVint(f, 0x0002); // a data area follows
        putVint(f, m.data.size());
        putVint(f, withTimes ? 0x0002 | 0x0004 : 0x0004); // modification time and data CRC present
        putVint(f, m.data.size());                        // unpacked size
        putVint(f, 0100644);                              // attributes: the Unix mode
        if (withTimes) put32(f, 1700000000);
        put32(f, crc32(m.data));
        putVint(f, 0); // compression: version 0, method 0 (stored)
        putVint(f, 1); // host: Unix
        putVint(f, m.path.size());
        f += m.path;
        out += rar5Block(f) + m.data;
    }
    std::string end;
    putVint(end, 5); // end of archive
    putVint(end, 0);
    putVint(end, 0);
    return out + rar5Block(end);
}

inline std::string makeRar5(const std::vector<THandMember>& members) {
    return makeRar5Timed(members, true);
}

// A zip file of stored members, with its central directory. flags is the general-purpose bit
// field of every member (0x0800: the names are UTF-8), whatever bytes the names hold.
inline std::string makeZip(const std::vector<THandMember>& members, unsigned flags) {
    using namespace hand;
    std::string out, directory;
    for (const THandMember& m : members) {
        const auto offset = static_cast<std::uint32_t>(out.size());
        const std::uint32_t crc = crc32(m.data);
        const auto size = static_cast<std::uint32_t>(m.data.size());
        auto common = [&](std::string& s) {
            put16(s, flags);
            put16(s, 0); // stored
            put16(s, kDosTime);
            put16(s, kDosDate);
            put32(s, crc);
            put32(s, size);
            put32(s, size);
            put16(s, static_cast<unsigned>(m.path.size()));
            put16(s, 0); // no extra field
        };
        put32(out, 0x04034b50);
        put16(out, 20);
        common(out);
        out += m.path + m.data;
        put32(directory, 0x02014b50);
        put16(directory, 0x0314); // made by Unix, version 2.0
        put16(directory, 20);
        common(directory);
        put16(directory, 0); // comment
        put16(directory, 0); // disk
        put16(directory, 0); // internal attributes
        put32(directory, 0100644u << 16);
        put32(directory, offset);
        directory += m.path;
    }
    const auto directoryOffset = static_cast<std::uint32_t>(out.size());
    out += directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<unsigned>(members.size()));
    put16(out, static_cast<unsigned>(members.size()));
    put32(out, static_cast<std::uint32_t>(directory.size()));
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}

} // namespace ferrant::test
