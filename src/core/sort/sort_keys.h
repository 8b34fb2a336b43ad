#pragma once
// The comparison of records by the keys of a sort. Each record's keys are turned once into a key
// image: a byte string whose plain byte order is the order of the keys (numbers as big-endian
// order-preserving values, texts folded without regard to case and ended by a zero byte, each key
// complemented when descending). Its first eight bytes also form a 64-bit prefix, so that most
// comparisons are one integer compare; the rest is one memcmp. Records whose images are equal
// are ordered by the raw bytes of their texts (case decides last), then by input position.

#include "core/sort/sort_command.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ferrant {

// Storage for key images, in chunks that never move: images stay valid until clear().
class TKeyArena {
public:
    explicit TKeyArena(std::size_t chunkSize = 1 << 20) : chunkSize_(chunkSize) {}
    std::uint8_t* allocate(std::size_t bytes);
    // Bytes handed out since the last clear.
    std::size_t used() const { return used_; }
    // Forgets every image; the first chunk is kept for reuse.
    void clear();
    // Working space for building one image (kept to avoid allocations).
    std::string scratch, rawScratch, foldedScratch;

private:
    std::size_t chunkSize_;
    std::vector<std::unique_ptr<std::uint8_t[]>> chunks_;
    std::size_t chunkUsed_ = 0;
    std::size_t chunkRoom_ = 0;
    std::size_t firstRoom_ = 0;
    std::size_t used_ = 0;
};

// The key image of one record.
// (Trivial, so that large arrays of them are not zero-filled before they are written.)
struct TKeyImage {
    std::uint64_t prefix;      // the first 8 bytes of the image, big-endian, zero-padded
    const std::uint8_t* image; // the whole image when it is longer than 8 bytes, else none
    std::uint32_t length;      // bytes of the image
    bool folded;               // folding changed one of the record's texts
};

class TRecordOrder {
public:
    explicit TRecordOrder(const TSortSpec& spec);

    std::uint32_t recordLength() const { return recordLength_; }
    bool hasTextKeys() const { return hasText_; }

    // Builds the key image of rec; a long image is stored in arena. With withTexts, what the raw
    // texts of the text keys add to the order follows the folded image, so that the image alone
    // orders the record: compare() then never reads it. Records whose texts folding left alone
    // have the folded texts as raw texts, alike for every such record with an equal image: they
    // get one marker byte; the others get a marker that puts them before or after those, then
    // their raw texts (each ended by a zero byte, complemented when descending).
    TKeyImage prepare(const std::uint8_t* rec, TKeyArena& arena, bool withTexts = false) const;

    // Orders two records by their images, then by their raw texts: < 0, 0 or > 0. 0 means equal
    // in every key; the caller then orders by input position.
    int compare(const TKeyImage& a, const std::uint8_t* ra, const TKeyImage& b,
                const std::uint8_t* rb) const {
        if (a.prefix != b.prefix) return a.prefix < b.prefix ? -1 : 1;
        return compareEqualPrefix(a, ra, b, rb);
    }
    int compareEqualPrefix(const TKeyImage& a, const std::uint8_t* ra, const TKeyImage& b,
                           const std::uint8_t* rb) const;

private:
    int compareRaw(const std::uint8_t* ra, const std::uint8_t* rb) const;

    std::vector<TSortKey> keys_;
    std::uint32_t recordLength_ = 0;
    bool hasText_ = false;
};

// Appends the case folding of one text field (the bytes up to the first zero, at most length)
// to out; true when folding changed the text. Exposed for tests, which check it against the
// platform's folding.
bool appendFolded(const std::uint8_t* field, std::uint32_t length, std::string& out);

} // namespace ferrant
