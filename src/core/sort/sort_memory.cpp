#include "core/sort/sort_memory.h"

#include "core/platform/cpus.h"
#include "core/sort/sort_engine.h"
#include "core/sort/sort_io.h"
#include "core/sort/sort_tournament.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

namespace ferrant {

namespace {

constexpr std::int64_t kRecordsPerThread = 1024;
// Reading a record from a file is a system call, far longer than preparing a key.
constexpr std::int64_t kReadsPerThread = 128;

// The blocks that prepareFile reads per thread and that gather fills and writes: small against
// the budget, large enough that a system call moves much.
std::size_t readChunk(std::uint32_t len, std::int64_t budget) {
    return std::clamp<std::size_t>(static_cast<std::size_t>(budget / 64), len, 1u << 20) / len * len;
}

// Threads that stay for the life of the process: a sort of many small batches asks for parallel
// work thousands of times, and starting threads for each would cost more than the work.
class TSortPool {
public:
    static TSortPool& instance() {
        static TSortPool pool;
        return pool;
    }

    ~TSortPool() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }

    // Runs fn(0 .. parts-1) on the pool and this thread; false (nothing run) when the pool is busy
    // with another caller's work.
    bool run(unsigned parts, const std::function<void(unsigned)>& fn) {
        std::unique_lock busy(busy_, std::try_to_lock);
        if (!busy.owns_lock()) return false;
        {
            std::lock_guard lock(mutex_);
            startThreads(parts - 1);
            job_ = &fn;
            parts_ = parts;
            next_ = 0;
            unfinished_ = parts;
            ++generation_;
        }
        wake_.notify_all();
        work();
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return unfinished_ == 0; });
        job_ = nullptr;
        return true;
    }

private:
    void startThreads(unsigned wanted) {
        while (threads_.size() < wanted) {
            try {
                threads_.emplace_back([this] { loop(); });
            } catch (const std::system_error&) {
                return; // fewer helpers: the parts are shared by those there are
            }
        }
    }

    // Takes parts until none is left.
    void work() {
        for (;;) {
            const std::function<void(unsigned)>* job;
            unsigned part;
            {
                std::lock_guard lock(mutex_);
                if (job_ == nullptr || next_ >= parts_) return;
                job = job_;
                part = next_++;
            }
            (*job)(part);
            std::lock_guard lock(mutex_);
            if (--unfinished_ == 0) done_.notify_all();
        }
    }

    void loop() {
        std::uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
                if (stop_) return;
                seen = generation_;
            }
            work();
        }
    }

    std::mutex busy_; // one caller at a time
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::vector<std::thread> threads_;
    const std::function<void(unsigned)>* job_ = nullptr;
    unsigned parts_ = 0, next_ = 0, unfinished_ = 0;
    std::uint64_t generation_ = 0;
    bool stop_ = false;
};

// Runs fn(part) for part = 0 .. parts-1, on the pool's threads when there is more than one part.
template <class Fn> void parallelFor(unsigned parts, Fn fn) {
    if (parts <= 1) {
        fn(0u);
        return;
    }
    const std::function<void(unsigned)> job = [&fn](unsigned p) { fn(p); };
    if (TSortPool::instance().run(parts, job)) return;
    // The pool is busy (another sort at the same time, or a call from inside its work): this
    // thread does every part.
    for (unsigned p = 0; p < parts; ++p)
        fn(p);
}

} // namespace

// The threads for n items of which perThread make a part worth a thread.
static unsigned threadsFor(std::int64_t n, std::int64_t perThread) {
    const unsigned hw = std::max(1u, std::min(8u, platform::usableCpus()));
    return static_cast<unsigned>(std::clamp<std::int64_t>(n / perThread, 1, hw));
}

unsigned sortThreads(std::int64_t n) {
    return threadsFor(n, kRecordsPerThread);
}

void runInParallel(unsigned parts, const std::function<void(unsigned)>& fn) {
    parallelFor(parts, fn);
}

std::size_t TKeyedRecords::overheadPerRecord(const TRecordOrder&) {
    return 2 * sizeof(TEntry);
}

TKeyedRecords::TKeyedRecords(const TRecordOrder& order) : order_(order), len_(order.recordLength()) {}

bool TKeyedRecords::less(const TEntry& a, const TEntry& b) const {
    if (a.key.prefix != b.key.prefix) return a.key.prefix < b.key.prefix;
    // Detached images hold the raw texts: the records are never read then.
    const auto record = [this](std::uint32_t index) {
        return records_ != nullptr ? records_ + std::size_t{index} * len_ : nullptr;
    };
    const int c = order_.compareEqualPrefix(a.key, record(a.index), b.key, record(b.index));
    return c != 0 ? c < 0 : a.index < b.index;
}

template <class Records>
std::int64_t TKeyedRecords::prepareParts(std::int64_t count, std::size_t arenaAllowance, std::int64_t chunk,
                                         Records records, std::int64_t base, bool sortEach) {
    if (static_cast<std::size_t>(count) > room_) {
        entries_.reset();
        other_.reset();
        entries_ = std::make_unique_for_overwrite<TEntry[]>(static_cast<std::size_t>(count));
        room_ = static_cast<std::size_t>(count);
    }
    const unsigned parts = sortThreads(count);
    arenas_.clear();
    for (unsigned p = 0; p < parts; ++p)
        arenas_.push_back(
            std::make_unique<TKeyArena>(std::clamp<std::size_t>(arenaAllowance / 16, 4096, 1u << 20)));
    std::vector<std::int64_t> done(parts, 0);
    std::atomic<std::size_t> arenaBytes{0};
    std::atomic<bool> full{false}, failed{false};
    const std::int64_t step = (count + parts - 1) / std::max(1u, parts);
    // Growth is accounted in steps, so that the threads rarely touch the shared counter; the steps
    // are small enough that the allowance is not overrun by much.
    const std::size_t accountStep = std::clamp<std::size_t>(arenaAllowance / (4 * parts), 1, 64u << 10);
    // Prepares the part's records; false when they cannot be read.
    const auto preparePart = [&](unsigned p, std::int64_t from, std::int64_t to) {
        TKeyArena& arena = *arenas_[p];
        std::size_t counted = 0;
        for (std::int64_t first = from; first < to; first += chunk) {
            const std::int64_t n = std::min(chunk, to - first);
            const std::uint8_t* rec = records(p, first, n);
            if (rec == nullptr) return false;
            for (std::int64_t i = first; i < first + n; ++i, rec += len_) {
                entries_[i] = {order_.prepare(rec, arena, detached_), static_cast<std::uint32_t>(base + i)};
                if (const std::size_t grown = arena.used() - counted; grown >= accountStep) {
                    counted = arena.used();
                    if (arenaBytes.fetch_add(grown) + grown > arenaAllowance) full = true;
                }
                if (full.load(std::memory_order_relaxed)) {
                    done[p] = i + 1 - from;
                    return true;
                }
            }
        }
        done[p] = to - from;
        return true;
    };
    parallelFor(parts, [&](unsigned p) {
        const std::int64_t from = std::min<std::int64_t>(count, p * step);
        const std::int64_t to = std::min<std::int64_t>(count, from + step);
        if (!preparePart(p, from, to)) {
            failed = true;
            return;
        }
        // Sorted at once, while its entries are still in this core's cache.
        if (sortEach)
            std::sort(entries_.get() + from, entries_.get() + from + done[p],
                      [this](const TEntry& a, const TEntry& b) { return less(a, b); });
    });
    if (failed) return -1;
    std::int64_t prepared = 0;
    bounds_.clear();
    for (unsigned p = 0; p < parts; ++p) {
        bounds_.push_back(static_cast<std::size_t>(prepared));
        prepared += done[p];
        if (done[p] < std::min<std::int64_t>(count, (p + 1) * step) - std::min<std::int64_t>(count, p * step))
            break;
    }
    bounds_.push_back(static_cast<std::size_t>(prepared));
    partsSorted_ = sortEach;
    count_ = static_cast<std::size_t>(prepared);
    return prepared;
}

std::int64_t TKeyedRecords::prepare(const std::uint8_t* records, std::int64_t count,
                                    std::size_t arenaAllowance) {
    records_ = records;
    detached_ = false;
    return prepareParts(
        count, arenaAllowance, std::max<std::int64_t>(count, 1),
        [&](unsigned, std::int64_t first, std::int64_t) { return records + first * len_; }, 0, false);
}

std::size_t TKeyedRecords::gatherBlock(std::uint32_t len, std::int64_t budget) {
    return std::clamp<std::size_t>(static_cast<std::size_t>(budget / 16), len, 16u << 20) / len * len;
}

std::size_t TKeyedRecords::gatherBuffers(std::uint32_t recordLength, std::int64_t budget) {
    const std::size_t block = gatherBlock(recordLength, budget);
    return TGatherPipeline::kSlots * block +
           sortThreads(std::numeric_limits<std::int32_t>::max()) * readChunk(recordLength, budget);
}

std::int64_t TKeyedRecords::prepareFile(const platform::TRawFile& file, std::int64_t first,
                                        std::int64_t count, std::int64_t budget, std::size_t arenaAllowance) {
    records_ = nullptr;
    detached_ = true;
    const std::size_t chunkBytes = readChunk(len_, budget);
    const unsigned parts = sortThreads(count);
    std::vector<std::unique_ptr<std::uint8_t[]>> buffers(parts);
    for (auto& buffer : buffers)
        buffer = std::make_unique_for_overwrite<std::uint8_t[]>(chunkBytes);
    return prepareParts(
        count, arenaAllowance, static_cast<std::int64_t>(chunkBytes / len_),
        [&](unsigned p, std::int64_t at, std::int64_t n) -> const std::uint8_t* {
            const std::size_t bytes = static_cast<std::size_t>(n) * len_;
            const bool ok =
                file.readAt(buffers[p].get(), bytes, (first + at) * len_) == static_cast<std::int64_t>(bytes);
            return ok ? buffers[p].get() : nullptr;
        },
        first, true);
}

std::size_t TKeyedRecords::imageBytes() const {
    std::size_t bytes = 0;
    for (const auto& arena : arenas_)
        bytes += arena->used();
    return bytes;
}

void TKeyedRecords::sortParts() {
    if (partsSorted_) return;
    const auto cmp = [this](const TEntry& a, const TEntry& b) { return less(a, b); };
    const std::size_t n = count_;
    TEntry* entries = entries_.get();
    const unsigned parts = sortThreads(static_cast<std::int64_t>(n));
    bounds_.clear();
    for (unsigned p = 0; p <= parts; ++p)
        bounds_.push_back(n * p / parts);
    parallelFor(parts, [&](unsigned p) { std::sort(entries + bounds_[p], entries + bounds_[p + 1], cmp); });
}

void TKeyedRecords::sort() {
    const auto cmp = [this](const TEntry& a, const TEntry& b) { return less(a, b); };
    const std::size_t n = count_;
    const unsigned parts = sortThreads(static_cast<std::int64_t>(n));
    sortParts();
    std::vector<std::size_t> bounds = bounds_;
    // Merge neighbouring sorted chunks until one is left. Every merge is cut into pieces at
    // points found by binary search, so that all threads work in every round. The order is total
    // (input position decides last), so the pieces join seamlessly.
    if (!other_ && bounds.size() > 2) other_ = std::make_unique_for_overwrite<TEntry[]>(room_);
    while (bounds.size() > 2) {
        std::vector<std::size_t> next;
        for (std::size_t i = 0; i + 2 < bounds.size(); i += 2) {
            const TEntry* a = entries_.get() + bounds[i];
            const std::size_t na = bounds[i + 1] - bounds[i], nb = bounds[i + 2] - bounds[i + 1];
            const TEntry* b = entries_.get() + bounds[i + 1];
            TEntry* out = other_.get() + bounds[i];
            parallelFor(parts, [&](unsigned p) {
                const auto split = [&](std::size_t k) {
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
                std::merge(a + i0, a + i1, b + (k0 - i0), b + (k1 - i1), out + k0, cmp);
            });
            next.push_back(bounds[i]);
        }
        if ((bounds.size() - 1) % 2 == 1) {
            const std::size_t a = bounds[bounds.size() - 2];
            std::copy(entries_.get() + a, entries_.get() + n, other_.get() + a);
            next.push_back(a);
        }
        next.push_back(n);
        entries_.swap(other_);
        bounds = std::move(next);
    }
    other_.reset();
}

template <class Fill>
std::int32_t TKeyedRecords::writeBlocks(const platform::TRawFile& file, std::size_t blockBytes,
                                        Fill fill) const {
    // The records are gathered into contiguous blocks (by the pool's threads) while one writer
    // thread writes the previous block: one large write of contiguous memory is far cheaper for
    // the kernel than many small pieces from all over the input.
    const std::size_t n = count_;
    if (n == 0) return kSortOk;
    file.reserve(static_cast<std::int64_t>(n * len_));
    const std::size_t perBlock = std::max<std::size_t>(1, blockBytes / len_);
    const std::size_t room = std::min(n, perBlock) * len_;
    std::unique_ptr<std::uint8_t[]> buffers[2] = {std::make_unique_for_overwrite<std::uint8_t[]>(room),
                                                  std::make_unique_for_overwrite<std::uint8_t[]>(room)};
    sortio::TWriteQueue writer(file);
    std::uint64_t tickets[2] = {0, 0};
    std::int64_t offset = 0;
    for (std::size_t first = 0, block = 0; first < n; first += perBlock, ++block) {
        std::uint8_t* out = buffers[block % 2].get();
        if (tickets[block % 2] != 0 && !writer.waitFor(tickets[block % 2])) return kSortWrite;
        const std::size_t count = std::min(perBlock, n - first);
        if (!fill(out, first, count)) {
            writer.waitFor(std::max(tickets[0], tickets[1]));
            return kSortOpenInput;
        }
        tickets[block % 2] = writer.submit(out, count * len_, offset);
        offset += static_cast<std::int64_t>(count * len_);
    }
    return writer.waitFor(std::max(tickets[0], tickets[1])) ? kSortOk : kSortWrite;
}

bool TKeyedRecords::write(const platform::TRawFile& file, std::size_t blockBytes) const {
    return writeBlocks(file, blockBytes, [&](std::uint8_t* out, std::size_t first, std::size_t count) {
               const unsigned parts = sortThreads(static_cast<std::int64_t>(count) * 2);
               parallelFor(parts, [&](unsigned p) {
                   const std::size_t from = count * p / parts, to = count * (p + 1) / parts;
                   for (std::size_t i = from; i < to; ++i)
                       std::memcpy(out + i * len_, records_ + std::size_t{entries_[first + i].index} * len_,
                                   len_);
               });
               return true;
           }) == kSortOk;
}

std::int32_t TKeyedRecords::gatherMerged(const platform::TRawFile& input, const std::string& inputPath,
                                         const platform::TRawFile& file, std::int64_t budget) const {
    const std::size_t parts = bounds_.size() - 1;
    std::vector<std::size_t> at(bounds_.begin(), bounds_.end() - 1);
    std::vector<bool> live(parts);
    for (std::size_t p = 0; p < parts; ++p)
        live[p] = at[p] < bounds_[p + 1];
    const TEntry* entries = entries_.get();
    TTournament tree(live,
                     [&](std::size_t a, std::size_t b) { return less(entries[at[a]], entries[at[b]]); });
    file.reserve(static_cast<std::int64_t>(count_ * len_));
    TGatherPipeline pipeline(input, inputPath, file, len_,
                             TGatherPipeline::kSlots * gatherBlock(len_, budget),
                             static_cast<std::int64_t>(count_));
    while (!tree.empty()) {
        const std::size_t p = tree.winner();
        if (!pipeline.put(entries[at[p]].index)) return pipeline.code();
        tree.replay(++at[p] == bounds_[p + 1]);
    }
    return pipeline.finish();
}

bool readRecordsAt(const platform::TRawFile* inputs, std::size_t inputCount, std::uint32_t len,
                   std::size_t count, std::uint8_t* out,
                   const std::function<std::uint32_t(std::size_t)>& index) {
    const unsigned parts = threadsFor(static_cast<std::int64_t>(count), kReadsPerThread);
    std::atomic<bool> ok{true};
    parallelFor(parts, [&](unsigned p) {
        const platform::TRawFile& input = inputs[p % inputCount];
        const std::size_t from = count * p / parts, to = count * (p + 1) / parts;
        for (std::size_t i = from; i < to && ok.load(std::memory_order_relaxed);) {
            const std::uint32_t start = index(i);
            std::size_t j = i + 1;
            while (j < to && index(j) == start + (j - i))
                ++j;
            const std::size_t bytes = (j - i) * len;
            if (input.readAt(out + i * len, bytes, std::int64_t{start} * len) !=
                static_cast<std::int64_t>(bytes))
                ok = false;
            i = j;
        }
    });
    return ok.load();
}

void copyRecordsAt(const std::uint8_t* data, std::uint32_t len, std::size_t count, std::uint8_t* out,
                   const std::function<std::uint32_t(std::size_t)>& index) {
    // The first touch of each page of the mapping faults it in: that, not the copy, is the work
    // that the threads share.
    const unsigned parts = threadsFor(static_cast<std::int64_t>(count), kReadsPerThread);
    parallelFor(parts, [&](unsigned p) {
        const std::size_t from = count * p / parts, to = count * (p + 1) / parts;
        for (std::size_t i = from; i < to; ++i)
            std::memcpy(out + i * len, data + std::size_t{index(i)} * len, len);
    });
}

TGatherPipeline::TGatherPipeline(const platform::TRawFile& in, const std::string& inPath,
                                 const platform::TRawFile& out, std::uint32_t len, std::size_t blockBytes,
                                 std::int64_t total)
    : in_(in), len_(len),
      perBlock_(static_cast<std::size_t>(std::clamp<std::int64_t>(
          static_cast<std::int64_t>(blockBytes / kSlots / len), 1, std::max<std::int64_t>(1, total)))),
      writer_(out) {
    for (TSlot& slot : slots_) {
        slot.indices.reserve(perBlock_);
        slot.records = std::make_unique_for_overwrite<std::uint8_t[]>(perBlock_ * len_);
    }
    if (sortGatherMapped() && map_.open(inPath) && map_.size() != in.size()) map_.close();
    // Without a mapping the threads read through descriptors of their own.
    inputs_.resize(
        map_.data() != nullptr ? 0 : threadsFor(static_cast<std::int64_t>(perBlock_), kReadsPerThread));
    for (platform::TRawFile& file : inputs_) {
        if (!file.open(inPath, platform::TRawFile::Mode::ReadOnly)) {
            inputs_.clear(); // the descriptor open already serves every thread
            break;
        }
    }
    try {
        thread_ = std::thread([this] { gatherLoop(); });
    } catch (const std::system_error&) {
        // No thread to be had: hand() gathers each block itself.
    }
}

TGatherPipeline::~TGatherPipeline() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    // The write queue ends after this, writing what it holds, before the slots go.
}

std::int32_t TGatherPipeline::finish() {
    if (!slots_[current_].indices.empty() && !hand()) return code();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return queued_ == gathered_; });
    lock.unlock();
    bool written = true;
    for (TSlot& slot : slots_)
        if (slot.ticket != 0) written = writer_.waitFor(slot.ticket) && written;
    if (!written) writeFailed_ = true;
    return code();
}

std::int32_t TGatherPipeline::code() const {
    return noMemory_ ? kSortNoMemory : readFailed_ ? kSortOpenInput : writeFailed_ ? kSortWrite : kSortOk;
}

// Hands the current block to the gathering and makes the next slot current once the block it
// held before has been gathered and written.
bool TGatherPipeline::hand() {
    TSlot& slot = slots_[current_];
    slot.offset = offset_;
    offset_ += static_cast<std::int64_t>(slot.indices.size() * len_);
    if (!thread_.joinable()) {
        gather(slot);
    } else {
        std::lock_guard lock(mutex_);
        ++queued_;
    }
    changed_.notify_all();
    current_ = (current_ + 1) % kSlots;
    TSlot& next = slots_[current_];
    {
        std::unique_lock lock(mutex_);
        // The next slot's block has been gathered once fewer than kSlots blocks wait.
        changed_.wait(lock, [&] { return queued_ - gathered_ < kSlots || readFailed_ || noMemory_; });
    }
    if (readFailed_ || writeFailed_ || noMemory_) return false;
    if (next.ticket != 0 && !writer_.waitFor(next.ticket)) {
        writeFailed_ = true;
        return false;
    }
    next.indices.clear();
    return true;
}

void TGatherPipeline::gather(TSlot& slot) {
    if (readFailed_ || noMemory_) return;
    const std::vector<std::uint32_t>& at = slot.indices;
    try {
        const bool own = !inputs_.empty();
        if (map_.data() != nullptr) {
            copyRecordsAt(map_.data(), len_, at.size(), slot.records.get(),
                          [&at](std::size_t i) { return at[i]; });
        } else if (!readRecordsAt(own ? inputs_.data() : &in_, own ? inputs_.size() : 1, len_, at.size(),
                                  slot.records.get(), [&at](std::size_t i) { return at[i]; })) {
            readFailed_ = true;
            return;
        }
        slot.ticket = writer_.submit(slot.records.get(), at.size() * len_, slot.offset);
    } catch (const std::exception&) {
        // On the gathering thread nothing may escape: the merge learns of it at its next block.
        noMemory_ = true;
    }
}

void TGatherPipeline::gatherLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stop_ || queued_ > gathered_; });
        if (queued_ == gathered_) return; // stopped, and every block gathered
        TSlot& slot = slots_[gathered_ % kSlots];
        lock.unlock();
        gather(slot);
        lock.lock();
        ++gathered_;
        changed_.notify_all();
    }
}

} // namespace ferrant
