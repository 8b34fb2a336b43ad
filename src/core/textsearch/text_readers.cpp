#include "core/textsearch/text_readers.h"

#include "core/lists/vlm.h"
#include "core/platform/cpus.h"
#include "core/platform/fd_table.h"
#include "core/platform/thread_crew.h"
#include "core/textsearch/text_records.h"

#include <algorithm>
#include <chrono>

namespace ferrant {
namespace {

// Rows a reader gathers before it hands them over: one lock for many rows.
constexpr std::size_t kRowBatch = 64;
constexpr auto kWaitStep = std::chrono::milliseconds(50);
constexpr std::uint64_t kClaimBatch = 16;   // tasks a reader takes at once, at most
constexpr std::uint64_t kPublishBatch = 32; // tasks handed over at once
// Files the job's thread searches while it waits: small, so that it comes back soon and their
// rows are few.
constexpr std::int64_t kHelpSize = 16384;

} // namespace

// One reader thread's own state: its read buffer, its file scan, and the task it searches.
struct TTextReaders::TReader final : TTextSink {
    TReader(TTextReaders& pool, bool isJob) : pool(pool), isJob(isJob) {
        buffer = std::make_unique_for_overwrite<std::uint8_t[]>(TTextFileScan::kBlockSize);
        scan = std::make_unique<TTextFileScan>(pool.options_, *this, buffer.get(), TTextFileScan::kBlockSize);
        // The files of one folder go to several readers: a folder kept open by each of them
        // would be opened again and again (measured slower than whole paths).
        scan->setOpenByPath(true);
    }

    void outputLine(std::string_view text, bool hit) override {
        if (!fileRowMade) {
            fileRowMade = true;
            makeTextFileRecord(fileRow, *task->folder, task->entry);
            rows.push_back(fileRow);
        }
        if (pool.options_.linesWanted) {
            rows.emplace_back();
            makeTextLineRecord(rows.back(), fileRow, text, hit, pool.options_);
        }
        if (rows.size() >= kRowBatch) pool.keepRows(*this);
    }
    void blockRead(std::int64_t done) override { task->bytesRead.store(done, std::memory_order_relaxed); }
    bool stopped() const override { return pool.readerStopped(); }

    TTextReaders& pool;
    const bool isJob; // the job's own thread, helping
    std::unique_ptr<std::uint8_t[]> buffer;
    std::unique_ptr<TTextFileScan> scan;
    TTextTask* task = nullptr;
    std::uint64_t seq = 0;
    TTextRecord fileRow{};
    bool fileRowMade = false;
    bool streamed = false; // rows of the task were handed over before its end
    std::vector<TTextRecord> rows;
};

namespace {
std::atomic<int> gReaderCount{-1};
std::mutex gLimitsMutex;
TTextReaders::TLimits gLimits;

TTextReaders::TLimits currentLimits() {
    std::lock_guard lock(gLimitsMutex);
    return gLimits;
}
} // namespace

void TTextReaders::setReaderCount(int n) {
    gReaderCount = n;
}

void TTextReaders::setLimits(const TLimits& limits) {
    std::lock_guard lock(gLimitsMutex);
    gLimits = limits;
}

unsigned TTextReaders::readerCount(bool multiThreaded) {
    if (!multiThreaded) return 0;
    if (const int n = gReaderCount.load(); n >= 0) return static_cast<unsigned>(n);
    // One core stays with the job's thread, which walks and takes the results, where there are
    // cores enough; on two or three the job's thread mostly waits and searches small files itself.
    const unsigned cpus = platform::usableCpus();
    return cpus <= 1 ? 0 : std::min(std::max(cpus - 1, 2u), kMaxReaders);
}

TTextReaders::TTextReaders(const TTextOptions& options, unsigned readers, const std::atomic<bool>& jobStop,
                           TTaker& taker)
    : options_(options), jobStop_(jobStop), taker_(taker), limits_(currentLimits()) {
    slots_.resize(std::max<std::size_t>(limits_.window, 1));
    for (unsigned i = 0; i < readers; ++i)
        readers_.push_back(std::make_unique<TReader>(*this, false));
    jobReader_ = std::make_unique<TReader>(*this, true);
    // Threads of their own rather than a crew's: each reader takes a descriptor table of its
    // own, which a thread kept for other work must not have.
    try {
        for (auto& r : readers_)
            threads_.emplace_back([this, reader = r.get()] {
                platform::setThreadName("frn-text-read");
                // Opens and closes of many threads wait for each other on a shared table.
                (void)platform::usePrivateDescriptorTable();
                readerLoop(*reader);
                // Its descriptors are in this thread's table: closed here, not by the thread
                // that frees the reader, where the same numbers are other files.
                reader->scan.reset();
            });
    } catch (...) {
        closeReaders();
        throw;
    }
}

TTextReaders::~TTextReaders() {
    closeReaders();
    for (auto& t : slots_)
        if (t && !t->converted.empty()) deleteListFile(t->converted);
}

void TTextReaders::closeReaders() {
    stop_.store(true, std::memory_order_relaxed);
    closing_.store(true);
    { std::lock_guard lock(mutex_); }
    work_.notify_all();
    room_.notify_all();
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
}

// --- Readers -----------------------------------------------------------------------------------
//
// The tasks between the threads are numbered: tail_ of them handed over, claimed_ of those taken
// by readers, head_ the oldest not yet taken back. A thread that goes to sleep says so (sleepers_,
// headWaiting_, roomWaiters_) before it looks at what it waits for, and the thread that brings
// it looks at that word after it stored what it brings, so that one of the two sees the other.

void TTextReaders::readerLoop(TReader& reader) {
    for (;;) {
        std::uint64_t first = 0, end = 0;
        if (!claim(first, end)) {
            if (!sleep()) return;
            continue;
        }
        for (std::uint64_t seq = first; seq < end; ++seq)
            runTask(reader, slot(seq), seq);
    }
}

bool TTextReaders::claim(std::uint64_t& first, std::uint64_t& end) {
    std::uint64_t c = claimed_.load(std::memory_order_relaxed);
    for (;;) {
        const std::uint64_t t = tail_.load(std::memory_order_acquire);
        if (c >= t || closing_.load(std::memory_order_relaxed)) return false;
        // Several tasks at a time while many wait: fewer looks at the shared counters for small
        // files. Each reader takes its share, so that none is left idle behind a long claim.
        const std::uint64_t n =
            std::clamp<std::uint64_t>((t - c) / std::max<std::size_t>(readers_.size(), 1), 1, kClaimBatch);
        if (claimed_.compare_exchange_weak(c, c + n, std::memory_order_acq_rel)) {
            first = c;
            end = c + n;
            if (end < t && sleepers_.load() > 0) wakeReader();
            return true;
        }
    }
}

bool TTextReaders::sleep() {
    std::unique_lock lock(mutex_);
    sleepers_.fetch_add(1);
    work_.wait(lock, [this] { return closing_.load() || claimed_.load() < tail_.load(); });
    sleepers_.fetch_sub(1);
    return !closing_.load();
}

void TTextReaders::wakeReader() {
    { std::lock_guard lock(mutex_); }
    work_.notify_one();
}

void TTextReaders::runTask(TReader& reader, TTextTask& task, std::uint64_t seq) {
    reader.task = &task;
    reader.seq = seq;
    reader.rows.clear();
    reader.fileRowMade = false;
    reader.streamed = false;
    try {
        if (!readerStopped()) {
            task.hits = reader.scan->search(task.path);
            task.openFailed = reader.scan->openFailed();
        }
    } catch (...) {
        task.error = std::current_exception();
    }
    // Also a search that ended on its own: the stop may have come after its last look.
    task.interrupted = readerStopped();
    finishTask(reader);
    reader.task = nullptr;
}

bool TTextReaders::overBudget(const TTextTask& task, std::uint64_t seq) const {
    if (closing_.load() || readerStopped()) return false;
    // The oldest task is never held up by the others: its rows go to the job's thread.
    if (seq == head_.load()) return task.rows.size() >= limits_.oldestRows;
    return keptBytes_.load() >= limits_.rowBudget;
}

void TTextReaders::keepRows(TReader& reader) {
    TTextTask& task = *reader.task;
    std::unique_lock lock(mutex_);
    reader.streamed = task.streamed = true;
    task.rows.insert(task.rows.end(), reader.rows.begin(), reader.rows.end());
    keptBytes_.fetch_add(reader.rows.size() * sizeof(TTextRecord));
    reader.rows.clear();
    if (waitedFor(reader.seq)) headCv_.notify_one();
    // The job's thread takes the rows itself: it never waits for the budget (its files are small).
    if (reader.isJob || !overBudget(task, reader.seq)) return;
    roomWaiters_.fetch_add(1);
    if (reader.seq == head_.load()) headHeld_.store(true);
    room_.wait(lock, [&] { return !overBudget(task, reader.seq); });
    roomWaiters_.fetch_sub(1);
}

void TTextReaders::finishTask(TReader& reader) {
    TTextTask& task = *reader.task;
    const std::size_t bytes = reader.rows.size() * sizeof(TTextRecord);
    if (reader.streamed || (bytes > 0 && keptBytes_.load() + bytes >= limits_.rowBudget)) {
        keepRows(reader);
        std::lock_guard lock(mutex_);
        task.done.store(true);
        if (waitedFor(reader.seq)) headCv_.notify_one();
        return;
    }
    // No rows handed over before: the job's thread does not touch the task's rows until done is
    // set, so they need no lock.
    task.rows.swap(reader.rows);
    keptBytes_.fetch_add(bytes);
    task.done.store(true);
    if (waitedFor(reader.seq)) {
        std::lock_guard lock(mutex_);
        headCv_.notify_one();
    }
}

// --- The job's thread --------------------------------------------------------------------------

void TTextReaders::stop() {
    stop_.store(true, std::memory_order_relaxed);
    if (roomWaiters_.load() > 0) {
        std::lock_guard lock(mutex_);
        room_.notify_all();
    }
}

TTextTask& TTextReaders::nextTask() {
    if (taker_.stopRequested()) stop();
    while (filled_ - head_.load(std::memory_order_relaxed) >= slots_.size())
        takeHead(true);
    std::unique_ptr<TTextTask>& t = slots_[filled_ % slots_.size()];
    if (!t) t = std::make_unique<TTextTask>();
    return *t;
}

void TTextReaders::submit() {
    ++filled_;
    // Handed over in small batches: waking a reader per file costs more than a small file's search.
    if (filled_ - tail_.load(std::memory_order_relaxed) >= kPublishBatch) publish();
    takeReady();
}

void TTextReaders::publish() {
    if (filled_ == tail_.load(std::memory_order_relaxed)) return;
    tail_.store(filled_);
    if (sleepers_.load() > 0) wakeReader();
}

void TTextReaders::takeReady() {
    while (head_.load(std::memory_order_relaxed) < filled_) {
        const TTextTask& task = slot(head_.load(std::memory_order_relaxed));
        if (!task.done.load(std::memory_order_acquire) && !headHeld_.load(std::memory_order_relaxed)) return;
        if (!takeHead(false)) return;
    }
}

void TTextReaders::drain() {
    publish();
    while (head_.load(std::memory_order_relaxed) < filled_)
        takeHead(true);
}

// Instead of sleeping, the job's thread searches the next small file itself.
bool TTextReaders::help(TTextTask& head) {
    std::uint64_t c = claimed_.load(std::memory_order_relaxed);
    if (c >= tail_.load(std::memory_order_acquire) || slot(c).size > kHelpSize) return false;
    if (!claimed_.compare_exchange_strong(c, c + 1, std::memory_order_acq_rel)) return false;
    runTask(*jobReader_, slot(c), c);
    // The window's events and the progress go on at the pace of a wait.
    const auto now = std::chrono::steady_clock::now();
    if (now - lastWaiting_ >= kWaitStep) {
        lastWaiting_ = now;
        taker_.waiting(head);
        if (taker_.stopRequested()) stop();
    }
    return true;
}

// Takes the rows the oldest task has ready; false when the task is not done.
bool TTextReaders::takeHeadRows(TTextTask& task, bool wait) {
    bool done = task.done.load(std::memory_order_acquire);
    // Not while the oldest task's reader waits for its rows to be taken.
    if (!done && wait && !headHeld_.load(std::memory_order_relaxed) && help(task)) return false;
    if (done) {
        taking_.swap(task.rows); // the reader is done with the task
    } else {
        std::unique_lock lock(mutex_);
        const auto ready = [&] { return task.done.load() || (task.streamed && !task.rows.empty()); };
        if (!ready() && wait) {
            headWaiting_.store(true);
            const bool woken = headCv_.wait_for(lock, kWaitStep, ready);
            headWaiting_.store(false);
            if (!woken) {
                lock.unlock();
                taker_.waiting(task);
                if (taker_.stopRequested()) stop();
                return false;
            }
        }
        done = task.done.load();
        if (done || task.streamed) taking_.swap(task.rows);
        headHeld_.store(false);
    }
    if (!taking_.empty()) {
        keptBytes_.fetch_sub(taking_.size() * sizeof(TTextRecord));
        if (roomWaiters_.load() > 0) {
            std::lock_guard lock(mutex_);
            room_.notify_all();
        }
        if (!dropping_) taker_.takeRows(task, taking_);
        taking_.clear();
        if (taking_.capacity() > kRowBatch) std::vector<TTextRecord>().swap(taking_);
    }
    return done;
}

bool TTextReaders::takeHead(bool wait) {
    if (wait) publish();
    TTextTask& task = slot(head_.load(std::memory_order_relaxed));
    while (!takeHeadRows(task, wait))
        if (!wait) return false;
    retireHead();
    return true;
}

void TTextReaders::retireHead() {
    TTextTask& task = slot(head_.load(std::memory_order_relaxed));
    const std::exception_ptr error = task.error;
    if (!dropping_ && !error) taker_.takeEnd(task);
    if (task.interrupted) dropping_ = true;
    if (!task.converted.empty()) deleteListFile(task.converted);
    task.converted.clear();
    task.error = nullptr;
    task.hits = 0;
    task.openFailed = task.interrupted = task.fileRowTaken = task.streamed = false;
    // Row vectors go round between the readers and the tasks: none keeps the room of a long run.
    if (task.rows.capacity() > kRowBatch) std::vector<TTextRecord>().swap(task.rows);
    task.bytesRead.store(0, std::memory_order_relaxed);
    task.done.store(false, std::memory_order_relaxed);
    head_.store(head_.load(std::memory_order_relaxed) + 1);
    if (roomWaiters_.load() > 0) { // another task is the oldest now
        std::lock_guard lock(mutex_);
        room_.notify_all();
    }
    if (error && !dropping_) {
        dropping_ = true; // the search ends here, as it would have on the job's thread
        std::rethrow_exception(error);
    }
}

} // namespace ferrant
