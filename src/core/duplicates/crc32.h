#pragma once
// CRC-32 (the polynomial of zip, gzip and PNG), to set a file's content beside the checksum a zip
// file stores for each member.

#include <cstddef>
#include <cstdint>

namespace ferrant {

// The CRC-32 of the bytes that follow those whose CRC is crc (0 for none).
std::uint32_t crc32Update(std::uint32_t crc, const void* bytes, std::size_t n);

} // namespace ferrant
