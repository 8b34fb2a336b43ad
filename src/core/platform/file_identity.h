#pragma once
// Which file a path names (device and inode).

#include "core/platform/rawfile.h"

#include <cstdint>
#include <string>

namespace ferrant::platform {

// The identity of a file: two paths name the same file when both numbers are equal.
struct TFileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const TFileId&, const TFileId&) = default;
};

// The identity of the file at path (symbolic links followed). False when it cannot be had.
bool fileIdentity(const std::string& path, TFileId& id);
// The identity and the length of an open file. False when the file is not open or the query fails.
bool fileIdentity(const TRawFile& file, TFileId& id, std::int64_t& length);
// The same with the number of names (hard links) of the file.
bool fileIdentity(const std::string& path, TFileId& id, std::uint64_t& links);
bool fileIdentity(const TRawFile& file, TFileId& id, std::int64_t& length, std::uint64_t& links);

} // namespace ferrant::platform
