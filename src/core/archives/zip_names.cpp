/*
 * Reads the central directory of a zip file straight from its bytes and returns its entries or
 * only their names. zipCentralEntries finds the end record in the file's tail, takes the
 * directory's entry count, length and offset from it, loads the directory in one read and walks
 * its records. zipCentralNames sorts that result into the order of the local headers.
 */
#include "core/archives/zip_names.h"

#include "core/platform/rawfile.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

namespace ferrant {
namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kEntrySignature = 0x02014b50;
constexpr std::size_t kEndLength = 22;
constexpr std::size_t kEntryLength = 46;
constexpr std::size_t kLongestComment = 0xffff;
// A central directory larger than this is not read: names beyond it are not worth the memory.
constexpr std::uint32_t kLargestDirectory = 64u << 20;

// Little-endian, put together byte by byte, so host byte order and alignment do not matter. The
// casts keep bytes from 0x80 up from being sign-extended. The bytes 0x34 0x12 give 0x1234. The
// caller must make sure that at + 1 is in range.
std::uint32_t get16(std::string_view s, std::size_t at) {
    return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8;
}

std::uint32_t get32(std::string_view s, std::size_t at) {
    return get16(s, at) | get16(s, at + 2) << 16;
}

bool readAt(const platform::TRawFile& file, std::string& out, std::size_t length, std::int64_t offset) {
    out.resize(length);
    return file.readAt(out.data(), length, offset) == static_cast<std::int64_t>(length);
}

} // namespace

std::vector<TZipEntry> zipCentralEntries(const std::string& path) {
    platform::TRawFile file;
    if (!file.open(path, platform::TRawFile::Mode::ReadOnly)) return {};
    const std::int64_t size = file.size();
    if (size < static_cast<std::int64_t>(kEndLength)) return {};
    // A comment of up to 65535 bytes may follow the 22-byte end record, so the record starts
    // within the last 65557 bytes. A smaller file is read whole.
    const std::size_t tailLength =
        static_cast<std::size_t>(std::min<std::int64_t>(size, kEndLength + kLongestComment));
    std::string tail;
    if (!readAt(file, tail, tailLength, size - static_cast<std::int64_t>(tailLength))) return {};
    // One past the last position where a whole end record fits, because the loop decrements before
    // it tests. With a tail of 22 bytes it starts at 1 and tries position 0 only.
    std::size_t end = tailLength - kEndLength + 1;
    do {
        --end;
    } while (end > 0 && get32(tail, end) != kEndSignature);
    // The loop also stops at position 0 without a match, so the signature is tested again.
    if (get32(tail, end) != kEndSignature) return {};
    const std::uint32_t count = get16(tail, end + 10);
    const std::uint32_t length = get32(tail, end + 12);
    const std::uint32_t offset = get32(tail, end + 16);
    // Checked before the directory is read, so that a huge stated length never reaches the resize
    // in readAt.
    if (count == 0xffff || offset == 0xffffffff || length > kLargestDirectory) return {}; // zip64

    std::string dir;
    if (!readAt(file, dir, length, offset)) return {};
    std::vector<TZipEntry> entries;
    for (std::size_t at = 0; entries.size() < count && at + kEntryLength <= dir.size();) {
        if (get32(dir, at) != kEntrySignature) return {};
        const std::size_t nameLength = get16(dir, at + 28);
        // The name, the extra field and the comment follow the fixed 46 bytes. Only the name is
        // kept, but all three count towards the next record: lengths 5, 4 and 0 put it 55 bytes
        // further on.
        const std::size_t rest = nameLength + get16(dir, at + 30) + get16(dir, at + 32);
        const std::uint32_t local = get32(dir, at + 42);
        if (at + kEntryLength + rest > dir.size() || local == 0xffffffff) return {};
        const std::uint32_t uncompressed = get32(dir, at + 24);
        entries.push_back({local, dir.substr(at + kEntryLength, nameLength), get32(dir, at + 16),
                           uncompressed == 0xffffffff ? -1 : std::int64_t{uncompressed}});
        at += kEntryLength + rest;
    }
    return entries;
}

std::vector<std::string> zipCentralNames(const std::string& path) {
    std::vector<TZipEntry> entries = zipCentralEntries(path);
    // Stable, so entries that state the same offset keep their directory order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TZipEntry& a, const TZipEntry& b) { return a.localOffset < b.localOffset; });
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (TZipEntry& e : entries)
        names.push_back(std::move(e.name));
    return names;
}

} // namespace ferrant
