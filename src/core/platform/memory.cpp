/*
 * Reads memory figures from /proc/meminfo, scanning it afresh on each call, and lets the C library
 * return freed heap memory.
 */
#include "core/platform/memory.h"

#include <malloc.h>

#include <fstream>
#include <string>

namespace ferrant::platform {

namespace {

// A "Name:   1234 kB" line of /proc/meminfo, in bytes; 0 when absent.
std::int64_t meminfoValue(const std::string& name) {
    std::ifstream in("/proc/meminfo");
    std::string key;
    std::int64_t value = 0;
    std::string unit;
    const std::string wanted = name + ":";
    while (in >> key >> value) {
        // Taking the rest of the line, even when it has no unit, leaves the next read at a key.
        std::getline(in, unit);
        if (key == wanted) return unit.find("kB") != std::string::npos ? value * 1024 : value;
    }
    return 0;
}

} // namespace

std::int64_t availableMemory() {
    return meminfoValue("MemAvailable");
}

std::int64_t totalMemory() {
    return meminfoValue("MemTotal");
}

void releaseFreedMemory() {
    malloc_trim(0);
}

} // namespace ferrant::platform
