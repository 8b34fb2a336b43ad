#include "core/lists/list_identities.h"

#include "core/lists/list_identities_spill.h"

#include <algorithm>
#include <tuple>

namespace ferrant {
namespace {

// FNV-1a, 64 bits, over the folder, a separator no path holds, and the name.
constexpr std::uint64_t kOffset = 14695981039346656037ull;
constexpr std::uint64_t kPrime = 1099511628211ull;

std::uint64_t mix(std::uint64_t h, std::string_view bytes) {
    for (unsigned char c : bytes) {
        h ^= c;
        h *= kPrime;
    }
    return h;
}

auto order(const TListedId& id) {
    return std::tie(id.device, id.inode, id.size, id.mtimeSeconds, id.mtimeNanoseconds);
}

} // namespace

std::uint64_t TListIdentities::keyOf(std::string_view folder, std::string_view name) {
    std::uint64_t h = mix(kOffset, folder);
    h *= kPrime; // a NUL byte between the two fields
    return mix(h, name);
}

TListIdentities::TListIdentities() = default;
TListIdentities::~TListIdentities() = default;
TListIdentities::TListIdentities(TListIdentities&&) noexcept = default;
TListIdentities& TListIdentities::operator=(TListIdentities&&) noexcept = default;

void TListIdentities::add(std::string_view folder, std::string_view name, const TListedId& id) {
    const std::uint64_t key = keyOf(folder, name);
    if ((!entries_.empty() || spill_) && sorted_) {
        // Looked up already: what a file operation learns afterwards (a moved file) goes beside.
        changes_[key] = id;
        return;
    }
    push({key, id});
}

void TListIdentities::push(const TEntry& entry) {
    // Grown by doubling up to the budget, never beyond it.
    const std::size_t budget = memoryBudget();
    if (entries_.size() == entries_.capacity() && entries_.size() < budget)
        entries_.reserve(std::min(budget, std::max<std::size_t>(64, entries_.size() * 2)));
    entries_.push_back(entry);
    tally_.set(entries_.capacity());
    sorted_ = false;
    // Should the file fail, the entries stay in memory: more memory, the same answers.
    const bool crowded = entries_.size() >= std::min<std::size_t>(budget, 4096) && overAllBudget();
    if (entries_.size() >= budget || crowded) (void)spillEntries();
}

void TListIdentities::add(const TFoundRecord& rec, const TListedId& id) {
    add(shortString(rec.folder), shortString(rec.name), id);
}

const TListedId* TListIdentities::find(const TFoundRecord& rec) const {
    return find(shortString(rec.folder), shortString(rec.name));
}

const TListedId* TListIdentities::find(std::string_view folder, std::string_view name) const {
    const std::uint64_t key = keyOf(folder, name);
    if (const auto it = changes_.find(key); it != changes_.end()) return &it->second;
    settle();
    if (std::binary_search(conflicts_.begin(), conflicts_.end(), key)) return nullptr;
    if (spill_) return findSpilled(key);
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                                     [](const TEntry& e, std::uint64_t k) { return e.key < k; });
    return it != entries_.end() && it->key == key ? &it->id : nullptr;
}

void TListIdentities::settle() const {
    if (sorted_) return;
    if (spill_ && !settleSpilled()) loadSpilled();
    if (!spill_) settleInMemory();
    sorted_ = true;
}

void TListIdentities::settleInMemory() const {
    std::sort(entries_.begin(), entries_.end(), [](const TEntry& a, const TEntry& b) {
        return a.key != b.key ? a.key < b.key : order(a.id) < order(b.id);
    });
    // One entry per key: the same file listed twice keeps it, two files under one key lose it.
    std::size_t out = 0;
    for (std::size_t i = 0; i < entries_.size();) {
        std::size_t j = i + 1;
        bool differ = false;
        while (j < entries_.size() && entries_[j].key == entries_[i].key) {
            differ = differ || !(entries_[j].id == entries_[i].id);
            ++j;
        }
        if (differ)
            conflicts_.push_back(entries_[i].key);
        else
            entries_[out++] = entries_[i];
        i = j;
    }
    entries_.resize(out);
    std::sort(conflicts_.begin(), conflicts_.end());
    conflicts_.erase(std::unique(conflicts_.begin(), conflicts_.end()), conflicts_.end());
}

void TListIdentities::addStart(const std::string& folder, std::uint64_t device, std::uint64_t inode) {
    for (TStart& s : starts_) {
        if (s.folder != folder) continue;
        // The same path opened as two different folders: neither can be trusted as the start.
        if (s.device != device || s.inode != inode) s.device = s.inode = ~0ull;
        return;
    }
    starts_.push_back({folder, device, inode});
}

const TListIdentities::TStart* TListIdentities::startOf(std::string_view folder) const {
    const TStart* best = nullptr;
    for (const TStart& s : starts_)
        if (folder.substr(0, s.folder.size()) == s.folder && (!best || s.folder.size() > best->folder.size()))
            best = &s;
    return best;
}

void TListIdentities::merge(const TListIdentities& other) {
    if (&other == this) return;
    if (spill_ || other.spill_ || entries_.size() + other.entries_.size() >= memoryBudget()) {
        mergeSpilling(other);
        return;
    }
    other.settle();
    for (const std::uint64_t key : other.conflicts_) {
        // Two entries that cannot both be true keep the key conflicting here as well.
        entries_.push_back({key, TListedId{}});
        entries_.push_back({key, TListedId{~0ull, ~0ull, 0, 0, 0}});
    }
    entries_.insert(entries_.end(), other.entries_.begin(), other.entries_.end());
    tally_.set(entries_.capacity());
    for (const auto& [key, id] : other.changes_)
        changes_[key] = id;
    sorted_ = entries_.empty();
    for (const TStart& s : other.starts_)
        addStart(s.folder, s.device, s.inode);
}

void TListIdentities::clear() {
    spill_.reset();
    entries_.clear();
    conflicts_.clear();
    changes_.clear();
    starts_.clear();
    sorted_ = true;
}

std::size_t TListIdentities::size() const {
    settle();
    return entries_.size() + changes_.size() + (spill_ ? spill_->unique : 0);
}

} // namespace ferrant
