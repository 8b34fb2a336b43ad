#pragma once

#include <cstdint>

namespace ferrant::platform {

// MemAvailable of /proc/meminfo, in bytes; 0 when it cannot be read.
std::int64_t availableMemory();
// MemTotal of /proc/meminfo, in bytes; 0 when it cannot be read.
std::int64_t totalMemory();
// Hands the memory freed in the heaps of all threads back to the system (after work that spread
// many short allocations over helper threads, whose heaps keep what they freed).
void releaseFreedMemory();

} // namespace ferrant::platform
