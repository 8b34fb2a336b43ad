#pragma once
// Sorting records that are all in memory: their keys are prepared once (in parallel), an array
// of 16-byte entries is sorted (in parallel chunks, then merged), and the records are written out
// in that order straight from where they lie, without copying them first.

#include "core/lists/sort_keys.h"
#include "core/platform/rawfile.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ferrant {

class TKeyedRecords {
public:
    // Memory per record beyond the record itself and its key image: two entries.
    static std::size_t overheadPerRecord(const TRecordOrder& order);

    explicit TKeyedRecords(const TRecordOrder& order);

    // Prepares the keys of records[0 .. count) (records lie back to back). Folded texts may take
    // up to arenaAllowance bytes; when they would need more, preparing stops. Returns the number of
    // records from the start that are prepared; only they are sorted and written.
    std::int64_t prepare(const std::uint8_t* records, std::int64_t count, std::size_t arenaAllowance);

    // Sorts the prepared records; equal keys keep their order.
    void sort();

    // Writes the prepared records in sorted order to file from offset 0, gathered into two blocks
    // of about blockBytes each. False on a short write.
    bool write(const platform::TRawFile& file, std::size_t blockBytes) const;

    std::int64_t prepared() const { return static_cast<std::int64_t>(count_); }

private:
    struct TEntry {
        TKeyImage key;
        std::uint32_t index;
    };
    bool less(const TEntry& a, const TEntry& b) const;

    const TRecordOrder& order_;
    std::uint32_t len_;
    const std::uint8_t* records_ = nullptr;
    // Entries are written before they are read, so their arrays are never filled with zeros.
    std::unique_ptr<TEntry[]> entries_;
    std::unique_ptr<TEntry[]> other_; // the merge's second array
    std::size_t count_ = 0;
    std::size_t room_ = 0;
    std::vector<std::unique_ptr<TKeyArena>> arenas_;
};

// The number of threads a sort uses for n records (1 for small inputs).
unsigned sortThreads(std::int64_t n);

} // namespace ferrant
