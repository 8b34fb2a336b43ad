/*
 * Sorts fixed-length records in memory by moving small entries (prepared key and input index)
 * instead of the records. The calls go in order: prepare builds the entries for as many records as
 * the arena allowance permits, sort orders them, and write gathers the records in entry order and
 * writes them out. The input is only pointed to, so it must stay in place and unchanged until
 * write returns. Each stage splits its work by sortThreads and runs the parts through parallelFor.
 */
#include "core/lists/sort_memory.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>
#include <thread>

namespace ferrant {

namespace {

constexpr std::int64_t kRecordsPerThread = 8192;

// Runs fn(part) for part = 0 .. parts-1, on threads when there is more than one part.
template <class Fn>
void parallelFor(unsigned parts, Fn fn) {
    if (parts <= 1) {
        fn(0u);
        return;
    }
    std::vector<std::thread> threads;
    threads.reserve(parts - 1);
    for (unsigned p = 1; p < parts; ++p) {
        try {
            threads.emplace_back(fn, p);
        } catch (const std::system_error&) {
            fn(p); // no thread to be had: this thread does the part
        }
    }
    // The calling thread does part 0 itself, which is why only parts - 1 threads are started.
    fn(0u);
    for (std::thread& t : threads)
        t.join();
}

} // namespace

unsigned sortThreads(std::int64_t n) {
    // hardware_concurrency may return 0 when the number is not known, hence the lower bound of 1.
    // Below 16,384 records there is one part; 20,000 give two if the hardware has two threads.
    const unsigned hw = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    return static_cast<unsigned>(std::clamp<std::int64_t>(n / kRecordsPerThread, 1, hw));
}

// One entry in entries_ and one in other_, the second array that the merge rounds of sort need.
std::size_t TKeyedRecords::overheadPerRecord(const TRecordOrder&) { return 2 * sizeof(TEntry); }

TKeyedRecords::TKeyedRecords(const TRecordOrder& order) : order_(order), len_(order.recordLength()) {}

bool TKeyedRecords::less(const TEntry& a, const TEntry& b) const {
    if (a.key.prefix != b.key.prefix)
        return a.key.prefix < b.key.prefix;
    const int c = order_.compareEqualPrefix(a.key, records_ + std::size_t{a.index} * len_, b.key,
                                            records_ + std::size_t{b.index} * len_);
    // The input index decides ties, also under descending keys, so equal records keep their input
    // order although std::sort is not stable.
    return c != 0 ? c < 0 : a.index < b.index;
}

// Returns how many records from the start were prepared, which can be fewer than count when the
// arenas outgrow the allowance; sort and write then handle just those. Every part finishes its
// current record before it stops, so a count above 0 yields at least 1. Entries hold the index in
// 32 bits, which limits count to 2^32.
std::int64_t TKeyedRecords::prepare(const std::uint8_t* records, std::int64_t count, std::size_t arenaAllowance) {
    records_ = records;
    if (static_cast<std::size_t>(count) > room_) {
        // Both arrays are sized by room_, so both go, and they go before the new allocation so
        // that old and new do not take up memory together.
        entries_.reset();
        other_.reset();
        entries_ = std::make_unique_for_overwrite<TEntry[]>(static_cast<std::size_t>(count));
        room_ = static_cast<std::size_t>(count);
    }
    const unsigned parts = sortThreads(count);
    arenas_.clear();
    for (unsigned p = 0; p < parts; ++p)
        arenas_.push_back(std::make_unique<TKeyArena>(std::clamp<std::size_t>(arenaAllowance / 16, 4096, 1u << 20)));
    std::vector<std::int64_t> done(parts, 0);
    std::atomic<std::size_t> arenaBytes{0};
    std::atomic<bool> full{false};
    const std::int64_t step = (count + parts - 1) / std::max(1u, parts);
    // Growth is accounted in steps, so that the threads rarely touch the shared counter; the steps
    // are small enough that the allowance is not overrun by much.
    const std::size_t accountStep = std::clamp<std::size_t>(arenaAllowance / (4 * parts), 1, 64u << 10);
    parallelFor(parts, [&](unsigned p) {
        const std::int64_t from = std::min<std::int64_t>(count, p * step);
        const std::int64_t to = std::min<std::int64_t>(count, from + step);
        TKeyArena& arena = *arenas_[p];
        std::size_t counted = 0;
        for (std::int64_t i = from; i < to; ++i) {
            entries_[i] = {order_.prepare(records + i * len_, arena), static_cast<std::uint32_t>(i)};
            if (const std::size_t grown = arena.used() - counted; grown >= accountStep) {
                counted = arena.used();
                // fetch_add returns the total before the addition, so grown is added again to get
                // the current one.
                if (arenaBytes.fetch_add(grown) + grown > arenaAllowance)
                    full = true;
            }
            if (full.load(std::memory_order_relaxed)) {
                done[p] = i + 1 - from;
                return;
            }
        }
        done[p] = to - from;
    });
    std::int64_t prepared = 0;
    for (unsigned p = 0; p < parts; ++p) {
        prepared += done[p];
        // Only an unbroken stretch from record 0 counts. With three parts of 10,000, if the second
        // stops after 4,000, the result is 14,000 and the entries of the third are ignored.
        if (done[p] < std::min<std::int64_t>(count, (p + 1) * step) - std::min<std::int64_t>(count, p * step))
            break;
    }
    count_ = static_cast<std::size_t>(prepared);
    return prepared;
}

void TKeyedRecords::sort() {
    const auto cmp = [this](const TEntry& a, const TEntry& b) { return less(a, b); };
    const std::size_t n = count_;
    TEntry* entries = entries_.get();
    const unsigned parts = sortThreads(static_cast<std::int64_t>(n));
    if (parts <= 1) {
        std::sort(entries, entries + n, cmp);
        return;
    }
    std::vector<std::size_t> bounds;
    for (unsigned p = 0; p <= parts; ++p)
        bounds.push_back(n * p / parts);
    parallelFor(parts, [&](unsigned p) {
        std::sort(entries + bounds[p], entries + bounds[p + 1], cmp);
    });
    // Merge neighbouring sorted chunks until one is left. Every merge is cut into pieces at
    // points found by binary search, so that all threads work in every round. The order is total
    // (input position decides last), so the pieces join seamlessly.
    if (!other_)
        other_ = std::make_unique_for_overwrite<TEntry[]>(room_);
    while (bounds.size() > 2) {
        std::vector<std::size_t> next;
        for (std::size_t i = 0; i + 2 < bounds.size(); i += 2) {
            // Read from entries_ afresh, since the swap at the end of each round makes the pointer
            // taken before the loop stale.
            const TEntry* a = entries_.get() + bounds[i];
            const std::size_t na = bounds[i + 1] - bounds[i], nb = bounds[i + 2] - bounds[i + 1];
            const TEntry* b = entries_.get() + bounds[i + 1];
            TEntry* out = other_.get() + bounds[i];
            parallelFor(parts, [&](unsigned p) {
                const auto split = [&](std::size_t k) {
                    // Finds how many of the first k merged entries come from a. The bounds keep k
                    // - mid - 1 inside b. For a = 1, 4, 6 and b = 2, 3, 5 with k = 3, the test 4 <
                    // 3 fails and 1 < 5 holds, so the answer is 1: the output starts 1, 2, 3, with
                    // one entry from a and two from b.
                    std::size_t lo = k > nb ? k - nb : 0, hi = std::min(k, na);
                    while (lo < hi) {
                        const std::size_t mid = lo + (hi - lo) / 2;
                        if (cmp(a[mid], b[k - mid - 1]))
                            lo = mid + 1;
                        else
                            hi = mid;
                    }
                    return lo;
                };
                const std::size_t k0 = (na + nb) * p / parts, k1 = (na + nb) * (p + 1) / parts;
                const std::size_t i0 = split(k0), i1 = split(k1);
                // Piece p ends at the split where piece p + 1 begins, so the pieces fill separate
                // ranges of out and need no lock.
                std::merge(a + i0, a + i1, b + (k0 - i0), b + (k1 - i1), out + k0, cmp);
            });
            next.push_back(bounds[i]);
        }
        if ((bounds.size() - 1) % 2 == 1) {
            const std::size_t a = bounds[bounds.size() - 2];
            // A chunk without a partner must be copied too, because after the swap the next round
            // reads only what is in this array.
            std::copy(entries_.get() + a, entries_.get() + n, other_.get() + a);
            next.push_back(a);
        }
        next.push_back(n);
        entries_.swap(other_);
        bounds = std::move(next);
    }
    other_.reset();
}

bool TKeyedRecords::write(const platform::TRawFile& file, std::size_t blockBytes) const {
    // The records are gathered into contiguous blocks by several threads while the previous block
    // is being written: one large write of contiguous memory is far cheaper for the kernel than
    // many small pieces from all over the input.
    const std::size_t n = count_;
    // The record length must not be 0 here, as it divides the block size. A record longer than
    // blockBytes gets a block of its own.
    const std::size_t perBlock = std::max<std::size_t>(1, blockBytes / len_);
    const std::size_t room = std::min(n, perBlock) * len_;
    std::unique_ptr<std::uint8_t[]> buffers[2] = {std::make_unique_for_overwrite<std::uint8_t[]>(room),
                                                  std::make_unique_for_overwrite<std::uint8_t[]>(room)};
    const auto gather = [&](std::size_t first, std::uint8_t* out) {
        const std::size_t count = std::min(perBlock, n - first);
        // Doubling the count makes gathering use a second thread from 8,192 records on, half the
        // number that sorting needs.
        const unsigned parts = sortThreads(static_cast<std::int64_t>(count) * 2);
        parallelFor(parts, [&](unsigned p) {
            const std::size_t from = count * p / parts, to = count * (p + 1) / parts;
            for (std::size_t i = from; i < to; ++i)
                std::memcpy(out + i * len_, records_ + std::size_t{entries_[first + i].index} * len_, len_);
        });
        return count;
    };
    if (n == 0)
        return true;
    std::size_t count = gather(0, buffers[0].get());
    std::int64_t offset = 0;
    bool ok = true;
    for (std::size_t first = 0; first < n; first += perBlock) {
        // Blocks alternate between the buffers. With 2,500 records and 1,000 per block, blocks 0
        // and 2 use buffer 0 and block 1 uses buffer 1, so block 2 is gathered while block 1 is
        // being written.
        std::uint8_t* current = buffers[(first / perBlock) % 2].get();
        const std::size_t nextFirst = first + perBlock;
        std::size_t nextCount = 0;
        std::thread next;
        if (nextFirst < n)
            next = std::thread([&] { nextCount = gather(nextFirst, buffers[(nextFirst / perBlock) % 2].get()); });
        const auto bytes = static_cast<std::int64_t>(count * len_);
        // A write that takes fewer bytes than asked counts as a failure.
        ok = ok && file.writeAt(current, static_cast<std::size_t>(bytes), offset) == bytes;
        offset += bytes;
        // The join must come before nextCount is read and before the return on failure: the thread
        // uses locals of this pass by reference, and destroying a joinable std::thread ends the
        // program.
        if (next.joinable())
            next.join();
        count = nextCount;
        if (!ok)
            return false;
    }
    return true;
}

} // namespace ferrant
