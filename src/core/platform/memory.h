#pragma once

#include <cstdint>

namespace ferrant::platform {

// MemAvailable of /proc/meminfo, in bytes; 0 when it cannot be read.
std::int64_t availableMemory();
// MemTotal of /proc/meminfo, in bytes; 0 when it cannot be read.
std::int64_t totalMemory();

} // namespace ferrant::platform
