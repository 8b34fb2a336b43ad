#include "core/sort/sort_keys.h"

#include "core/platform/text.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace ferrant {

std::uint8_t* TKeyArena::allocate(std::size_t bytes) {
    if (chunks_.empty() || chunkUsed_ + bytes > chunkRoom_) {
        const std::size_t room = std::max(chunkSize_, bytes);
        chunks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(room));
        if (chunks_.size() == 1) firstRoom_ = room;
        chunkRoom_ = room;
        chunkUsed_ = 0;
    }
    std::uint8_t* p = chunks_.back().get() + chunkUsed_;
    chunkUsed_ += bytes;
    used_ += bytes;
    return p;
}

void TKeyArena::clear() {
    if (!chunks_.empty()) {
        chunks_.resize(1);
        chunkRoom_ = firstRoom_;
    }
    chunkUsed_ = 0;
    used_ = 0;
}

namespace {

std::size_t textLength(const std::uint8_t* field, std::uint32_t length) {
    return ::strnlen(reinterpret_cast<const char*>(field), length);
}

void appendOrdered(std::string& out, std::uint64_t v, int bytes, bool descending) {
    if (descending) v = ~v;
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint64_t load(const std::uint8_t* p, int bytes) {
    std::uint64_t v = 0;
    std::memcpy(&v, p, static_cast<std::size_t>(bytes));
    return v;
}

} // namespace

bool appendFolded(const std::uint8_t* field, std::uint32_t length, std::string& out) {
    const std::size_t start = out.size();
    const std::size_t n = textLength(field, length);
    out.resize(start + n);
    // ASCII in one pass without branches, which the compiler turns into vector code; whether a
    // byte beyond ASCII was among them is known at the end.
    char* to = out.data() + start;
    unsigned seen = 0, upper = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned c = field[i];
        const unsigned isUpper = c - 'A' < 26u ? 1u : 0u;
        seen |= c;
        upper |= isUpper;
        to[i] = static_cast<char>(c + (isUpper << 5));
    }
    if (seen < 0x80) return upper != 0;
    // Beyond ASCII: fold the whole text the platform's way.
    out.resize(start);
    const std::string_view text(reinterpret_cast<const char*>(field), n);
    const std::string folded = platform::foldCase(text);
    out += folded;
    return folded != text;
}

TRecordOrder::TRecordOrder(const TSortSpec& spec) : keys_(spec.keys), recordLength_(spec.recordLength) {
    hasText_ =
        std::any_of(keys_.begin(), keys_.end(), [](const TSortKey& k) { return k.type == TKeyType::String; });
}

namespace {

void appendText(std::string& out, const std::uint8_t* field, std::uint32_t length, bool descending) {
    const std::size_t from = out.size();
    out.append(reinterpret_cast<const char*>(field), textLength(field, length));
    out.push_back('\0');
    if (descending)
        for (std::size_t i = from; i < out.size(); ++i)
            out[i] = static_cast<char>(~out[i]);
}

} // namespace

// The marker bytes after a folded image with the raw texts (see prepare).
constexpr char kRawBefore = 1, kRawSame = 2, kRawAfter = 3;

TKeyImage TRecordOrder::prepare(const std::uint8_t* rec, TKeyArena& arena, bool withTexts) const {
    std::string& img = arena.scratch;
    std::string& folded = arena.foldedScratch;
    img.clear();
    folded.clear();
    TKeyImage out{};
    for (const TSortKey& k : keys_) {
        const std::uint8_t* p = rec + k.offset;
        switch (k.type) {
        case TKeyType::Int64:
            appendOrdered(img, load(p, 8) ^ (std::uint64_t{1} << 63), 8, k.descending);
            break;
        case TKeyType::Int32:
            appendOrdered(img, load(p, 4) ^ (std::uint64_t{1} << 31), 4, k.descending);
            break;
        case TKeyType::Double: {
            // The usual total order: negatives reversed below positives, -0 just below +0.
            const std::uint64_t bits = load(p, 8);
            appendOrdered(img, (bits >> 63) ? ~bits : bits | (std::uint64_t{1} << 63), 8, k.descending);
            break;
        }
        case TKeyType::String: {
            const std::size_t from = img.size();
            out.folded = appendFolded(p, k.length, img) || out.folded;
            img.push_back('\0');
            if (k.descending)
                for (std::size_t i = from; i < img.size(); ++i)
                    img[i] = static_cast<char>(~img[i]);
            // The folded texts laid out as the raw ones are below.
            if (withTexts) folded.append(img, from, img.size() - from);
            break;
        }
        }
    }
    // Images that are equal up to here are ordered by the raw texts, key by key, shorter first;
    // every part is ended by a zero byte, which no text holds, so plain byte order does just that.
    // Where folding changed no text the raw texts are the folded ones, so only where they stand
    // against those of other records matters.
    if (withTexts && hasText_) {
        if (!out.folded) {
            img.push_back(kRawSame);
        } else {
            std::string& raw = arena.rawScratch;
            raw.clear();
            for (const TSortKey& k : keys_)
                if (k.type == TKeyType::String) appendText(raw, rec + k.offset, k.length, k.descending);
            const int c = std::memcmp(raw.data(), folded.data(), std::min(raw.size(), folded.size()));
            const bool before = c != 0 ? c < 0 : raw.size() < folded.size();
            img.push_back(before ? kRawBefore : kRawAfter);
            img += raw;
        }
        out.folded = false;
    }
    out.length = static_cast<std::uint32_t>(img.size());
    for (std::size_t i = 0; i < 8 && i < img.size(); ++i)
        out.prefix |= std::uint64_t{static_cast<unsigned char>(img[i])} << (56 - 8 * i);
    if (img.size() > 8) {
        std::uint8_t* stored = arena.allocate(img.size());
        std::memcpy(stored, img.data(), img.size());
        out.image = stored;
    }
    return out;
}

int TRecordOrder::compareEqualPrefix(const TKeyImage& a, const std::uint8_t* ra, const TKeyImage& b,
                                     const std::uint8_t* rb) const {
    // Equal prefixes of images of 8 bytes or less mean equal images: the encoding is prefix-free.
    if (a.image != nullptr && b.image != nullptr) {
        const std::uint32_t n = std::min(a.length, b.length);
        const int c = std::memcmp(a.image + 8, b.image + 8, n - 8);
        if (c != 0) return c < 0 ? -1 : 1;
        if (a.length != b.length) return a.length < b.length ? -1 : 1;
    } else if (a.image != nullptr || b.image != nullptr) {
        return a.length < b.length ? -1 : 1;
    }
    // Texts that fold alike: where neither record's texts changed in folding, they are the same.
    if (!hasText_ || (!a.folded && !b.folded)) return 0;
    return compareRaw(ra, rb);
}

int TRecordOrder::compareRaw(const std::uint8_t* ra, const std::uint8_t* rb) const {
    for (const TSortKey& k : keys_) {
        if (k.type != TKeyType::String) continue;
        const std::size_t la = textLength(ra + k.offset, k.length);
        const std::size_t lb = textLength(rb + k.offset, k.length);
        int c = std::memcmp(ra + k.offset, rb + k.offset, std::min(la, lb));
        if (c == 0 && la != lb) c = la < lb ? -1 : 1;
        if (c != 0) return (c < 0) != k.descending ? -1 : 1;
    }
    return 0;
}

} // namespace ferrant
