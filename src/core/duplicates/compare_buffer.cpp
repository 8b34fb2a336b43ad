/*
 * Plans a duplicate search's memory from the available amount and allocates the compare buffer,
 * halving the size after a failed try. The two test overrides are shared by the whole process, and
 * a negative value turns them off.
 */
#include "core/duplicates/compare_buffer.h"

#include "core/platform/memory.h"

#include <algorithm>
#include <new>

namespace ferrant {

namespace {
std::int64_t allocationLimit = -1;
std::int64_t memoryForTests = -1;
} // namespace

std::int64_t availablePhysicalMemory() {
    return memoryForTests >= 0 ? memoryForTests : platform::availableMemory();
}

void setAvailableMemoryForTests(std::int64_t bytes) {
    memoryForTests = bytes;
}

void TCompareBuffer::setAllocationLimit(std::int64_t bytes) {
    allocationLimit = bytes;
}

std::int64_t groupStoreBudget(std::int64_t availableMemory, std::int64_t percent) {
    constexpr std::int64_t kMostStoreBytes = std::int64_t{64} << 20;
    return std::min((availableMemory / 100) * percent, kMostStoreBytes);
}

std::int64_t compareBufferSize(std::int64_t availableMemory) {
    // From 1,000,000,000 bytes this gives 100,000,000. Negative input counts as 0 and ends at the
    // lower bound.
    std::int64_t size = (std::max<std::int64_t>(availableMemory, 0) / 100) * 10;
    return std::clamp<std::int64_t>(size, 102'400, 209'715'200);
}

bool TCompareBuffer::allocate(std::int64_t availableMemory) {
    release();
    std::int64_t size = compareBufferSize(availableMemory);
    // A skipped try halves the size too: 209,715,200, then 104,857,600, then 52,428,800. The lower
    // bound is not applied again.
    for (int attempt = 0; attempt < 3; ++attempt, size /= 2) {
        if (allocationLimit >= 0 && size > allocationLimit) continue;
        // Left uninitialised: only the bytes a read returned are ever looked at.
        block_.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size)]);
        if (block_) {
            size_ = size;
            blockSize_ = size / 2;
            return true;
        }
    }
    return false;
}

void TCompareBuffer::release() {
    block_.reset();
    // second() adds blockSize_ to the block's pointer, so it must drop to 0 with the block.
    size_ = blockSize_ = 0;
}

} // namespace ferrant
