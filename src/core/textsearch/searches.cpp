/*
 * Searches a memory block for a byte pattern by sliding a window whose last byte lies at
 * position_. The skip table tells how far to slide for the byte found there, and a skip of 0 means
 * that the rest of the window is worth comparing. Changing the pattern or case mode only marks the
 * table stale, and NextMatch rebuilds it. After either change, or a new buffer, FirstMatch must
 * run before NextMatch, because it places position_ for the pattern's length.
 */
#include "core/textsearch/searches.h"

namespace ferrant {

TBaseSearch::TBaseSearch() {
    for (int b = 0; b < 256; ++b)
        fold_[b] = static_cast<std::uint8_t>((b >= 'A' && b <= 'Z') ? b + 32 : b);
}

void TBaseSearch::setPattern(const std::string& pattern) {
    if (pattern == pattern_) return;
    pattern_ = pattern;
    tableValid_ = false;
}

// The table is indexed by folded or raw bytes depending on this mode, so it cannot outlive a
// change.
void TBaseSearch::setCaseSensitive(bool on) {
    if (on == caseSensitive_) return;
    caseSensitive_ = on;
    tableValid_ = false;
}

void TBaseSearch::AttachBuffer(const std::uint8_t* address, std::uint32_t length) {
    start_ = end_ = position_ = nullptr;
    length_ = 0;
    if (address == nullptr || length == 0) return;
    start_ = address;
    length_ = length;
    end_ = start_ + length;
}

void TBaseSearch::buildTable() {
    const auto len = static_cast<std::uint32_t>(pattern_.size());
    if (len == 0) return;
    const auto* p = reinterpret_cast<const std::uint8_t*>(pattern_.data());
    skip_.fill(len);
    // Later positions overwrite earlier ones, leaving the smallest shift. For "abcab" the table
    // gets a=1, b=3, c=2 and 5 for other bytes; then b's 3 moves to lastByteShift_ and its entry
    // becomes 0.
    for (std::uint32_t k = 1; k < len; ++k)
        skip_[key(p[k - 1])] = len - k;
    const std::uint8_t z = key(p[len - 1]);
    lastByteShift_ = skip_[z];
    skip_[z] = 0;
    tableValid_ = true;
}

std::int64_t TBaseSearch::FirstMatch() {
    position_ = start_ + (pattern_.empty() ? 0 : pattern_.size() - 1);
    return NextMatch();
}

std::int64_t TBaseSearch::NextMatch() {
    if (!tableValid_) buildTable();
    const auto len = static_cast<std::uint32_t>(pattern_.size());
    if (len == 0 || length_ < len || position_ == nullptr || position_ >= end_) {
        position_ = end_;
        return -1;
    }
    const auto* p = reinterpret_cast<const std::uint8_t*>(pattern_.data());
    while (position_ < end_) {
        const std::uint32_t s = skip_[key(*position_)];
        if (s != 0) {
            // Compared as distances: the window may leave the buffer far behind its end.
            if (static_cast<std::size_t>(end_ - position_) <= s) break;
            position_ += s;
            continue;
        }
        const std::uint8_t* first = position_ - (len - 1);
        std::uint32_t k = 0;
        // The last byte is not compared again, since a skip of 0 already proved it equal.
        while (k + 1 < len && key(first[k]) == key(p[k]))
            ++k;
        if (k + 1 >= len) {
            if (static_cast<std::size_t>(end_ - position_) <= len)
                position_ = end_;
            else
                position_ += len;
            return first - start_;
        }
        if (static_cast<std::size_t>(end_ - position_) <= lastByteShift_) break;
        position_ += lastByteShift_;
    }
    position_ = end_;
    return -1;
}

bool TFileSearch::MapFile(const std::string& fileName) {
    // Done before opening, so whatever the outcome, no search can still reach the previous file.
    UnmapFile();
    using R = platform::TMappedFile::TLimitedResult;
    switch (view_.openLimited(fileName, 1, kMaxMappedSize)) {
    case R::NoFile: return true;
    case R::OpenFailed:
    case R::SizeRefused: return false;
    case R::MapFailed: return true;
    case R::Mapped: break;
    }
    // The size limit of 2147483647 makes the cast to 32 bits lossless.
    AttachBuffer(view_.data(), static_cast<std::uint32_t>(view_.size()));
    fileName_ = fileName;
    return true;
}

void TFileSearch::UnmapFile() {
    // The buffer is forgotten before the view closes, so its pointers never refer to unmapped
    // memory.
    AttachBuffer(nullptr, 0);
    view_.close();
    fileName_.clear();
}

} // namespace ferrant
