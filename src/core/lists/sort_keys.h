#pragma once
// The comparison of records by the keys of a sort. The keys of a record are prepared once
// (TPreparedKeys: the folded texts of its string keys and a 64-bit prefix of its first key) so that
// most comparisons are one integer compare and the rest never fold text again.

#include "core/lists/sort_command.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ferrant {

// A folded text: either the record's own bytes (when folding leaves them as they are) or a copy
// in a TFoldArena.
struct TFoldView {
    const char* text;
    std::uint32_t length;
};

// Storage for folded texts, in chunks that never move: views into it stay valid until clear().
class TFoldArena {
public:
    explicit TFoldArena(std::size_t chunkSize = 1 << 20) : chunkSize_(chunkSize) {}
    char* allocate(std::size_t bytes);
    // Bytes handed out since the last clear.
    std::size_t used() const { return used_; }
    // Forgets every text; the first chunk is kept for reuse.
    void clear();

private:
    std::size_t chunkSize_;
    std::vector<std::unique_ptr<char[]>> chunks_;
    std::size_t chunkUsed_ = 0;
    std::size_t chunkRoom_ = 0;
    std::size_t firstRoom_ = 0;
    std::size_t used_ = 0;
};

// The comparison of one sort specification.
class TRecordOrder {
public:
    explicit TRecordOrder(const TSortSpec& spec);

    std::size_t stringKeyCount() const { return stringKeys_; }
    std::uint32_t recordLength() const { return recordLength_; }

    // Folds the string keys of rec into folds[0 .. stringKeyCount()-1] (texts the fold changes go
    // to arena) and returns the prefix of the first key.
    std::uint64_t prepare(const std::uint8_t* rec, TFoldView* folds, TFoldArena& arena) const;

    // Orders two prepared records whose prefixes are equal: < 0, 0 or > 0. 0 means all keys equal;
    // the caller then orders by input position.
    int compareRest(const std::uint8_t* a, const TFoldView* fa, const std::uint8_t* b, const TFoldView* fb) const;

    // Full comparison of two prepared records including the prefix.
    int compare(std::uint64_t pa, const std::uint8_t* a, const TFoldView* fa, std::uint64_t pb,
                const std::uint8_t* b, const TFoldView* fb) const {
        if (pa != pb)
            return pa < pb ? -1 : 1;
        return compareRest(a, fa, b, fb);
    }

private:
    struct TKey {
        TSortKey key;
        std::size_t foldSlot; // index into the fold views, for string keys
    };
    std::vector<TKey> keys_;
    std::size_t stringKeys_ = 0;
    std::uint32_t recordLength_ = 0;
    std::size_t firstRestKey_ = 0; // 1 when the prefix decides the first key completely
};

// Folds one string field: the bytes up to the first zero (at most length), Unicode simple case
// folding. Exposed for tests, which check it against the platform's folding.
TFoldView foldField(const std::uint8_t* field, std::uint32_t length, TFoldArena& arena);

} // namespace ferrant
