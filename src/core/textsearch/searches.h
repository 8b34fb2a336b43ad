#pragma once
// TBaseSearch finds every occurrence of a byte pattern in a block of memory (Boyer-Moore-Horspool
// with one skip table over byte keys); TFileSearch supplies the block as a read-only view of a
// whole file. Matches never overlap: after a match the search goes on behind it.
//
// Without CaseSensitive, bytes are compared through a fold table that maps the ASCII letters A-Z
// onto a-z and every other byte onto itself: folding the bytes of multi-byte UTF-8 characters
// would make unrelated characters equal.

#include "core/platform/rawfile.h"

#include <array>
#include <cstdint>
#include <string>

namespace ferrant {

class TBaseSearch {
public:
    TBaseSearch(); // empty pattern, case-insensitive, no buffer
    virtual ~TBaseSearch() = default;
    TBaseSearch(const TBaseSearch&) = delete;
    TBaseSearch& operator=(const TBaseSearch&) = delete;

    const std::string& Pattern() const { return pattern_; }
    // Nothing when equal to the current pattern; otherwise the skip table is rebuilt at the next
    // search.
    void setPattern(const std::string& pattern);
    bool CaseSensitive() const { return caseSensitive_; }
    void setCaseSensitive(bool on);

    // Forgets the current buffer, then attaches length bytes at address (not owned; they must stay
    // valid while searched). An empty address or a length of 0 leaves no buffer attached.
    virtual void AttachBuffer(const std::uint8_t* address, std::uint32_t length);

    // The first match from the start of the buffer: its offset from the buffer start, or -1.
    std::int64_t FirstMatch();
    // The next match behind the last one: its offset, or -1 (and -1 again at every further call).
    std::int64_t NextMatch();

    std::uint8_t fold(std::uint8_t b) const { return fold_[b]; }

private:
    std::uint8_t key(std::uint8_t b) const { return caseSensitive_ ? b : fold_[b]; }
    void buildTable();

    std::string pattern_;
    bool caseSensitive_ = false;
    bool tableValid_ = false;
    std::array<std::uint32_t, 256> skip_{};
    std::uint32_t lastByteShift_ = 0;
    std::array<std::uint8_t, 256> fold_{};
    const std::uint8_t* start_ = nullptr;
    const std::uint8_t* end_ = nullptr;
    std::uint32_t length_ = 0;
    const std::uint8_t* position_ = nullptr;
};

class TFileSearch : public TBaseSearch {
public:
    // Files longer than this are refused by MapFile (as are empty files).
    static constexpr std::int64_t kMaxMappedSize = 2147483647;

    TFileSearch() = default;
    ~TFileSearch() override { UnmapFile(); }

    // Unmaps the current file, then attaches a read-only view of the whole file. False when the
    // file cannot be opened or its length lies outside 1..kMaxMappedSize; true with no buffer
    // attached when the name is empty, no such file exists, or the mapping fails (every search
    // then yields -1); true with the view attached otherwise.
    bool MapFile(const std::string& fileName);
    // Releases the view, clears the file name and forgets the buffer.
    void UnmapFile();
    const std::string& FileName() const { return fileName_; }

private:
    platform::TMappedFile view_;
    std::string fileName_;
};

} // namespace ferrant
