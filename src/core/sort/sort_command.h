#pragma once
// The parsed form of a sort command and the control block that comes with it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ferrant {

#pragma pack(push, 1)
// The 1069-byte control block of a sort job: sizes, the input, output and log file names.
struct TSortControlBlock {
    std::int32_t blockSize; // 1069
    std::uint8_t zero1[260];
    std::int32_t allBits; // -1
    char inputFile[260];  // NUL-terminated
    std::int32_t zero2;
    char outputFile[260];
    std::int32_t zero3;
    char logFile[268];
    std::int32_t zero4;
    std::uint8_t zero5;
};
#pragma pack(pop)

static_assert(sizeof(TSortControlBlock) == 1069);
static_assert(offsetof(TSortControlBlock, blockSize) == 0);
static_assert(offsetof(TSortControlBlock, zero1) == 4);
static_assert(offsetof(TSortControlBlock, allBits) == 264);
static_assert(offsetof(TSortControlBlock, inputFile) == 268);
static_assert(offsetof(TSortControlBlock, zero2) == 528);
static_assert(offsetof(TSortControlBlock, outputFile) == 532);
static_assert(offsetof(TSortControlBlock, zero3) == 792);
static_assert(offsetof(TSortControlBlock, logFile) == 796);
static_assert(offsetof(TSortControlBlock, zero4) == 1064);
static_assert(offsetof(TSortControlBlock, zero5) == 1068);

// Fills a control block for the given files: zero-filled, size 1069, -1 at 264. False when a
// name does not fit its field (with its terminating zero).
bool makeSortControlBlock(TSortControlBlock& block, const std::string& input, const std::string& output,
                          const std::string& logFile);

enum class TKeyType : std::uint8_t { Int64, Int32, Double, String };

struct TSortKey {
    TKeyType type = TKeyType::Int64;
    bool descending = false;
    std::uint32_t offset = 0;
    std::uint32_t length = 0; // bytes; 8, 4, 8 or the StringN length
};

struct TSortSpec {
    std::uint32_t recordLength = 0;
    std::vector<TSortKey> keys;
};

// Parses a command text. Returns 0 (kSortOk) and fills spec, or an error code with a description
// of the fault in error.
std::int32_t parseSortCommand(std::string_view text, TSortSpec& spec, std::string& error);

} // namespace ferrant
