/*
 * Turns the sort keys of a record into forms that compare cheaply: numeric keys become unsigned
 * integers, string keys become folded texts, and the first key also yields a 64-bit prefix.
 * TRecordOrder::prepare folds and builds the prefix once per record; compareRest then settles
 * records whose prefixes tie. A folded text points either into the record itself or into the arena
 * passed in, so both must stay in place while prepared records are compared.
 */
#include "core/lists/sort_keys.h"

#include "core/platform/text.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace ferrant {

char* TFoldArena::allocate(std::size_t bytes) {
    // When a request does not fit, the rest of the current chunk is given up. A request larger
    // than chunkSize_ gets a chunk of exactly its own size.
    if (chunks_.empty() || chunkUsed_ + bytes > chunkRoom_) {
        const std::size_t room = std::max(chunkSize_, bytes);
        chunks_.push_back(std::make_unique_for_overwrite<char[]>(room));
        if (chunks_.size() == 1)
            firstRoom_ = room;
        chunkRoom_ = room;
        chunkUsed_ = 0;
    }
    char* p = chunks_.back().get() + chunkUsed_;
    chunkUsed_ += bytes;
    used_ += bytes;
    return p;
}

void TFoldArena::clear() {
    if (!chunks_.empty()) {
        chunks_.resize(1);
        // chunkRoom_ described the last chunk; the first can differ in size if a large request
        // created it.
        chunkRoom_ = firstRoom_;
    }
    chunkUsed_ = 0;
    used_ = 0;
}

TFoldView foldField(const std::uint8_t* field, std::uint32_t length, TFoldArena& arena) {
    const auto* text = reinterpret_cast<const char*>(field);
    const std::size_t n = ::strnlen(text, length);
    bool ascii = true;
    bool upper = false;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = field[i];
        ascii = ascii && c < 0x80;
        upper = upper || (c >= 'A' && c <= 'Z');
    }
    if (ascii && !upper)
        return {text, static_cast<std::uint32_t>(n)};
    if (ascii) {
        char* out = arena.allocate(n);
        for (std::size_t i = 0; i < n; ++i) {
            const char c = text[i];
            out[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        }
        return {out, static_cast<std::uint32_t>(n)};
    }
    const std::string folded = platform::foldCase(std::string_view(text, n));
    char* out = arena.allocate(folded.size());
    std::memcpy(out, folded.data(), folded.size());
    return {out, static_cast<std::uint32_t>(folded.size())};
}

namespace {

std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

std::uint32_t load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Maps each key type to an unsigned value whose order is the key's ascending order. Doubles get
// the usual total order: negatives reversed below positives, -0 just below +0, NaNs at the ends.
std::uint64_t orderedValue(TKeyType type, const std::uint8_t* p) {
    switch (type) {
    // Flipping the sign bit moves negatives below positives: for Int32, -1 becomes 0x7FFFFFFF and
    // 0 becomes 0x80000000.
    case TKeyType::Int64: return load64(p) ^ (std::uint64_t{1} << 63);
    case TKeyType::Int32: return load32(p) ^ (std::uint32_t{1} << 31);
    case TKeyType::Double: {
        const std::uint64_t bits = load64(p);
        // -2.0 becomes 0x3FFFFFFFFFFFFFFF, -1.0 becomes 0x400FFFFFFFFFFFFF and 1.0 becomes
        // 0xBFF0000000000000, which is their numeric order.
        return (bits >> 63) ? ~bits : bits | (std::uint64_t{1} << 63);
    }
    case TKeyType::String: break;
    }
    return 0;
}

std::uint64_t textPrefix(const TFoldView& v) {
    std::uint64_t p = 0;
    const std::size_t n = std::min<std::size_t>(v.length, 8);
    // The first byte goes to the top, so integer order follows byte order: "ab" gives
    // 0x6162000000000000. Texts that share their first 8 bytes tie here.
    for (std::size_t i = 0; i < n; ++i)
        p |= std::uint64_t{static_cast<unsigned char>(v.text[i])} << (56 - 8 * i);
    return p;
}

// memcmp may return any int; cut down to -1, 0 or 1 it can be negated for a descending key without
// overflow.
int sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

int compareText(const TFoldView& a, const TFoldView& b) {
    const int c = std::memcmp(a.text, b.text, std::min(a.length, b.length));
    if (c != 0)
        return sign(c);
    return a.length == b.length ? 0 : (a.length < b.length ? -1 : 1);
}

} // namespace

TRecordOrder::TRecordOrder(const TSortSpec& spec) : recordLength_(spec.recordLength) {
    for (const TSortKey& k : spec.keys) {
        keys_.push_back({k, k.type == TKeyType::String ? stringKeys_ : 0});
        if (k.type == TKeyType::String)
            ++stringKeys_;
    }
    // A numeric first key lies wholly in the prefix, so compareRest can skip it once prefixes tie.
    // A string prefix covers only 8 bytes, so compareRest must look at that key again.
    firstRestKey_ = (!keys_.empty() && keys_[0].key.type != TKeyType::String) ? 1 : 0;
}

std::uint64_t TRecordOrder::prepare(const std::uint8_t* rec, TFoldView* folds, TFoldArena& arena) const {
    for (const TKey& k : keys_) {
        if (k.key.type == TKeyType::String)
            folds[k.foldSlot] = foldField(rec + k.key.offset, k.key.length, arena);
    }
    if (keys_.empty())
        return 0;
    const TKey& first = keys_[0];
    const std::uint64_t p = first.key.type == TKeyType::String ? textPrefix(folds[first.foldSlot])
                                                                : orderedValue(first.key.type, rec + first.key.offset);
    // The complement reverses unsigned order, so the smaller prefix comes first for descending
    // keys too.
    return first.key.descending ? ~p : p;
}

int TRecordOrder::compareRest(const std::uint8_t* a, const TFoldView* fa, const std::uint8_t* b,
                              const TFoldView* fb) const {
    for (std::size_t i = firstRestKey_; i < keys_.size(); ++i) {
        const TSortKey& k = keys_[i].key;
        int c;
        if (k.type == TKeyType::String) {
            const std::size_t slot = keys_[i].foldSlot;
            c = compareText(fa[slot], fb[slot]);
            // Texts that fold alike are ordered by their raw bytes before any later key is asked:
            // ascending, "README" precedes "Readme" because "E" is 0x45 and "e" is 0x65.
            if (c == 0)
                c = sign(std::memcmp(a + k.offset, b + k.offset, k.length));
        } else {
            const std::uint64_t va = orderedValue(k.type, a + k.offset);
            const std::uint64_t vb = orderedValue(k.type, b + k.offset);
            c = va == vb ? 0 : (va < vb ? -1 : 1);
        }
        if (c != 0)
            return k.descending ? -c : c;
    }
    return 0;
}

} // namespace ferrant
