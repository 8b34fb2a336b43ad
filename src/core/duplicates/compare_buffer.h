#pragma once
// The compare buffer of a duplicate search: one block, sized from the available memory, whose two
// halves are the read buffers of the content comparison.

#include <cstdint>
#include <memory>

namespace ferrant {

// The size for a given amount of available memory: a tenth of it (the division by 100 done
// first), at least 102,400 and at most 209,715,200 bytes.
std::int64_t compareBufferSize(std::int64_t availableMemory);

// The memory the group content store may fill: percent of the available memory ([OPT]
// useMemoryPercent, the division by 100 done first), at most 64 MiB, so that a duplicate search
// stays small beside whatever else runs.
std::int64_t groupStoreBudget(std::int64_t availableMemory, std::int64_t percent);

// The available physical memory the duplicate search plans with (MemAvailable), or the amount a
// test set with setAvailableMemoryForTests.
std::int64_t availablePhysicalMemory();
// For tests: plan with this many bytes of available memory (negative: measure it again).
void setAvailableMemoryForTests(std::int64_t bytes);

class TCompareBuffer {
public:
    // Allocates compareBufferSize(availableMemory) bytes; when that fails, half of it, and when
    // that fails too, half again. False when all three tries failed (then nothing is held).
    bool allocate(std::int64_t availableMemory);
    bool allocated() const { return block_ != nullptr; }
    void release();

    std::uint8_t* first() const { return block_.get(); }
    std::uint8_t* second() const { return block_.get() + blockSize_; }
    // Half of the allocated size: the bytes each read buffer holds.
    std::int64_t blockSize() const { return blockSize_; }
    std::int64_t size() const { return size_; }

    // For tests: allocations above this many bytes fail (negative: no limit).
    static void setAllocationLimit(std::int64_t bytes);

private:
    std::unique_ptr<std::uint8_t[]> block_;
    std::int64_t size_ = 0;
    std::int64_t blockSize_ = 0;
};

} // namespace ferrant
