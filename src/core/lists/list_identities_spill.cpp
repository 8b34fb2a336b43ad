// TListIdentities beyond its memory budget: the entries go to a file in the temporary folder, the
// sort engine sorts it by key on the first look-up, and look-ups search the sorted file mapped
// read-only.

#include "core/lists/list_identities_spill.h"

#include "core/lists/list_identities.h"
#include "core/platform/file_ops.h"
#include "core/platform/files.h"
#include "core/platform/folders.h"
#include "core/settings/frn_ini.h"
#include "core/sort/sort_command.h"
#include "core/sort/sort_engine.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

namespace ferrant {
namespace {

constexpr std::size_t kRecordLength = 48;
static_assert(sizeof(std::uint64_t) + sizeof(TListedId) == kRecordLength);
// 2 MiB of entries in memory in one store, 4 MiB in all; the rest waits in the files. The
// scanning threads free and grow their stores' memory, which their heaps keep: more would raise
// the peak of a large search by several times the budget.
constexpr std::size_t kDefaultBudget = (2u << 20) / kRecordLength;
std::atomic<std::size_t> gBudget{0};
std::atomic<std::size_t> gHeld{0}; // the entries all stores hold in memory

// The engine compares signed 64-bit keys: the top bit flipped, they sort as the unsigned keys do.
constexpr std::uint64_t kSignBit = 1ull << 63;

std::uint64_t keyAt(const std::uint8_t* data, std::int64_t record) {
    std::uint64_t key;
    std::memcpy(&key, data + record * static_cast<std::int64_t>(kRecordLength), sizeof key);
    return key ^ kSignBit;
}

TListedId idAt(const std::uint8_t* data, std::int64_t record) {
    TListedId id;
    std::memcpy(&id, data + record * static_cast<std::int64_t>(kRecordLength) + 8, sizeof id);
    return id;
}

// Sorts input into output by the key at the start of each record.
bool sortByKey(const std::string& input, const std::string& output) {
    static const char kCommand[] = "FILETYPE(FIXED,48)\r\nKEY(Longint64, ASC, 0, 0)\r\n";
    TSortControlBlock block;
    if (!makeSortControlBlock(block, input, output, {})) return false;
    SSIHandle handle = 0;
    if (SSICreateFromCommandString(&handle, kCommand, &block) != kSortOk) return false;
    const bool sorted = SSISort(handle) == kSortOk;
    return SSIFree(handle) == kSortOk && sorted;
}

} // namespace

TListIdentities::TSpill::~TSpill() {
    map.close();
    file.close();
    if (!name.empty()) (void)platform::plainDelete(name);
}

TListIdentities::TTally::TTally(TTally&& other) noexcept : counted(std::exchange(other.counted, 0)) {}

TListIdentities::TTally& TListIdentities::TTally::operator=(TTally&& other) noexcept {
    if (this != &other) {
        set(0);
        counted = std::exchange(other.counted, 0);
    }
    return *this;
}

void TListIdentities::TTally::set(std::size_t entries) {
    if (entries >= counted)
        gHeld.fetch_add(entries - counted, std::memory_order_relaxed);
    else
        gHeld.fetch_sub(counted - entries, std::memory_order_relaxed);
    counted = entries;
}

bool TListIdentities::overAllBudget() {
    return gHeld.load(std::memory_order_relaxed) > 2 * memoryBudget();
}

void TListIdentities::setMemoryBudget(std::size_t entries) {
    gBudget.store(entries, std::memory_order_relaxed);
}

std::size_t TListIdentities::memoryBudget() {
    const std::size_t set = gBudget.load(std::memory_order_relaxed);
    return set > 0 ? set : kDefaultBudget;
}

void TListIdentities::setTempFolder(const std::string& folder) {
    tempFolder_ = folder.empty() ? std::string() : platform::withTrailingSlash(folder);
}

std::string TListIdentities::spillFile() const {
    return spill_ ? spill_->name : std::string();
}

bool TListIdentities::openSpill() const {
    if (spill_ && spill_->file.isOpen()) return true;
    if (spill_) {
        // Settled before: the sorted file takes more records as well as the unsorted one did.
        spill_->map.close();
        spill_->mapped = false;
        spill_->unique = 0;
        return spill_->file.open(spill_->name, platform::TRawFile::Mode::ReadWrite);
    }
    // Where the lists' own files go when the store was given no folder.
    std::string folder = tempFolder_;
    if (folder.empty()) folder = frnSettings().tempFolder;
    if (folder.empty()) folder = platform::platformTempFolder();
    folder = platform::withTrailingSlash(folder);
    auto spill = std::make_unique<TSpill>();
    spill->name = platform::makeUniqueTempFile(folder, "FRN");
    if (spill->name.empty() || !spill->file.open(spill->name, platform::TRawFile::Mode::ReadWrite))
        return false;
    spill_ = std::move(spill);
    return true;
}

bool TListIdentities::spillEntries() const {
    if (entries_.empty()) return spill_ != nullptr;
    if (!openSpill()) return false;
    for (TEntry& e : entries_)
        e.key ^= kSignBit;
    const std::size_t bytes = entries_.size() * kRecordLength;
    const std::int64_t at = spill_->records * static_cast<std::int64_t>(kRecordLength);
    if (spill_->file.writeAt(entries_.data(), bytes, at) != static_cast<std::int64_t>(bytes)) {
        (void)spill_->file.truncate(at);
        for (TEntry& e : entries_)
            e.key ^= kSignBit;
        return false;
    }
    spill_->records += static_cast<std::int64_t>(entries_.size());
    entries_.clear();
    // The memory stays for the next entries unless the stores together hold too much.
    if (overAllBudget()) std::vector<TEntry>().swap(entries_);
    tally_.set(entries_.capacity());
    return true;
}

bool TListIdentities::settleSpilled() const {
    if (!spillEntries()) return false;
    std::vector<TEntry>().swap(entries_);
    tally_.set(0);
    const std::string sorted =
        platform::makeUniqueTempFile(spill_->name.substr(0, spill_->name.rfind('/') + 1), "FRN");
    if (sorted.empty()) return false;
    spill_->file.close();
    if (!sortByKey(spill_->name, sorted) || !spill_->map.open(sorted) ||
        spill_->map.size() != spill_->records * static_cast<std::int64_t>(kRecordLength)) {
        spill_->map.close();
        (void)platform::plainDelete(sorted);
        return false;
    }
    (void)platform::plainDelete(spill_->name);
    spill_->name = sorted;
    spill_->mapped = true;
    // One pass: a key whose records name different files conflicts.
    const std::uint8_t* data = spill_->map.data();
    for (std::int64_t i = 0; i < spill_->records;) {
        const std::uint64_t key = keyAt(data, i);
        const TListedId first = idAt(data, i);
        bool differ = false;
        std::int64_t j = i + 1;
        for (; j < spill_->records && keyAt(data, j) == key; ++j)
            differ = differ || !(idAt(data, j) == first);
        if (differ)
            conflicts_.push_back(key);
        else
            ++spill_->unique;
        i = j;
    }
    std::sort(conflicts_.begin(), conflicts_.end());
    conflicts_.erase(std::unique(conflicts_.begin(), conflicts_.end()), conflicts_.end());
    return true;
}

void TListIdentities::loadSpilled() const {
    // The file could not be sorted: its entries come back to memory, where they are sorted.
    if (!spill_->mapped) {
        spill_->file.close();
        if (!spill_->map.open(spill_->name)) {
            spill_.reset();
            return;
        }
    }
    const std::int64_t n = spill_->map.size() / static_cast<std::int64_t>(kRecordLength);
    entries_.reserve(entries_.size() + static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i)
        entries_.push_back({keyAt(spill_->map.data(), i), idAt(spill_->map.data(), i)});
    tally_.set(entries_.capacity());
    spill_.reset();
}

const TListedId* TListIdentities::findSpilled(std::uint64_t key) const {
    const std::uint8_t* data = spill_->map.data();
    std::int64_t lo = 0, hi = spill_->records;
    while (lo < hi) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        if (keyAt(data, mid) < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo >= spill_->records || keyAt(data, lo) != key) return nullptr;
    return reinterpret_cast<const TListedId*>(data + lo * static_cast<std::int64_t>(kRecordLength) + 8);
}

void TListIdentities::mergeSpilling(const TListIdentities& other) {
    for (const std::uint64_t key : other.conflicts_) {
        // Two entries that cannot both be true keep the key conflicting here as well.
        push({key, TListedId{}});
        push({key, TListedId{~0ull, ~0ull, 0, 0, 0}});
    }
    for (const TEntry& e : other.entries_)
        push(e);
    if (other.spill_ && other.spill_->records > 0) {
        // other's file is appended to this one's inside the kernel, never through memory.
        platform::TRawFile source;
        const platform::TRawFile* from = &other.spill_->file;
        if (!from->isOpen()) {
            if (!source.open(other.spill_->name, platform::TRawFile::Mode::ReadOnly)) return;
            from = &source;
        }
        if (openSpill()) {
            const std::int64_t len = static_cast<std::int64_t>(kRecordLength);
            const std::int64_t at = spill_->records * len;
            const std::int64_t copied = from->copyTo(spill_->file, 0, at, other.spill_->records * len);
            const std::int64_t whole = std::max<std::int64_t>(copied, 0) / len;
            if (whole < other.spill_->records) (void)spill_->file.truncate(at + whole * len);
            spill_->records += whole;
        }
    }
    if (spill_ && spill_->file.isOpen()) sorted_ = false;
    for (const auto& [key, id] : other.changes_)
        changes_[key] = id;
    for (const TStart& s : other.starts_)
        addStart(s.folder, s.device, s.inode);
}

} // namespace ferrant
