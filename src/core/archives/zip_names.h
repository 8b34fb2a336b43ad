#pragma once
// The member names of a zip file exactly as its central directory stores them. libarchive gives
// no name at all for a member whose name is marked as UTF-8 but is not valid UTF-8; file names
// on Linux are bytes, so such a member keeps the bytes it has, taken from here.

#include <cstdint>
#include <string>
#include <vector>

namespace ferrant {

// The names of the central directory of the zip file at path, in the order of their members'
// local headers (the order in which libarchive lists the members of a zip file it can seek in).
// Empty when the file has no central directory that can be read, or one of the zip64 form.
std::vector<std::string> zipCentralNames(const std::string& path);

// One member of a zip file as its central directory describes it.
struct TZipEntry {
    std::uint32_t localOffset = 0; // of its local header
    std::string name;              // as stored
    std::uint32_t crc = 0;         // CRC-32 of its uncompressed data
    std::int64_t size = -1;        // its uncompressed size; -1 when stored in the zip64 form
};
// The central directory of the zip file at path, in directory order; empty as for zipCentralNames.
std::vector<TZipEntry> zipCentralEntries(const std::string& path);

} // namespace ferrant
