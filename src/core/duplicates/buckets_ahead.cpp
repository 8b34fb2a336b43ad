#include "core/duplicates/buckets_ahead.h"

#include "core/duplicates/name_rule.h"
#include "core/lists/found_record.h"
#include "core/lists/vlm.h"
#include "core/platform/cpus.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>

namespace ferrant {

namespace {

constexpr std::int64_t kWindowFiles = 32768; // files queued ahead
constexpr std::int64_t kLongestRun = 2048;   // a longer run is hashed when the walk comes to it
constexpr std::int64_t kRowBlock = 256;      // records read ahead at a time
// A run with this many bytes may be hashed whole: it takes helpers of its own.
constexpr std::int64_t kManyBytes = std::int64_t{64} << 20;
std::int64_t gWindow = 0, gLongestRun = 0;

} // namespace

void TBucketsAhead::setWindowForTests(std::int64_t files, std::int64_t longestRun) {
    gWindow = files;
    gLongestRun = longestRun;
}

TBucketsAhead::TBucketsAhead(TVLM& list, std::int64_t count, std::int64_t firstBlock, std::int64_t knownUpTo)
    : list_(list), count_(count), firstBlock_(firstBlock), knownUpTo_(knownUpTo),
      window_(gWindow > 0 ? gWindow : kWindowFiles),
      longestRun_(gLongestRun > 0 ? gLongestRun : kLongestRun) {}

TBucketsAhead::~TBucketsAhead() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    cancel_ = true;
    wake_.notify_all();
    group_.reset();
}

const std::uint8_t* TBucketsAhead::row(std::int64_t index) {
    if (index >= rowsFirst_ && index < rowsFirst_ + rowsCount_)
        return rows_.data() + (index - rowsFirst_) * static_cast<std::int64_t>(sizeof(TFoundRecord));
    if (index < 0 || index >= count_) return nullptr;
    const std::int64_t n = std::min(kRowBlock, count_ - index);
    rows_.resize(static_cast<std::size_t>(n) * sizeof(TFoundRecord));
    rowsCount_ = 0;
    if (!list_.readRecords(index, n, rows_.data())) return nullptr;
    rowsFirst_ = index;
    rowsCount_ = n;
    return rows_.data();
}

bool TBucketsAhead::nextRun(TRun& run, bool& ahead) {
    ahead = false;
    const std::uint8_t* first = row(scan_);
    if (!first) return false;
    TFoundRecord rec;
    std::memcpy(&rec, first, sizeof rec);
    run.first = scan_;
    run.size = entrySize(rec);
    if (run.size == 0) return false; // the walk ends at the first empty file
    bool member = false;
    for (std::int64_t k = scan_;; ++k) {
        const std::uint8_t* at = k == scan_ ? first : row(k);
        if (at != nullptr) std::memcpy(&rec, at, sizeof rec);
        if (at == nullptr || entrySize(rec) != run.size) {
            run.n = k - scan_;
            break;
        }
        // A run too long to go ahead waits for the walk, which says where it ends.
        if (k - scan_ >= longestRun_) return false;
        member = member || rec.inArchive;
        if (!member) run.paths.push_back(entryPath(rec));
    }
    scan_ += run.n;
    ahead = run.n >= 2 && !member;
    if (!ahead) run.paths.clear();
    return true;
}

void TBucketsAhead::fill() {
    // Refilled by halves, so that the threads are woken once for many runs.
    if (filesAhead_ >= window_ / 2) return;
    bool queued = false;
    while (!scanEnded_ && filesAhead_ < window_) {
        auto run = std::make_unique<TRun>();
        bool ahead = false;
        if (!nextRun(*run, ahead)) {
            scanEnded_ = true;
            break;
        }
        if (!ahead) continue;
        filesAhead_ += run->n;
        {
            std::lock_guard lock(mutex_);
            todo_.push_back(run.get());
        }
        queue_.push_back(std::move(run));
        queued = true;
    }
    if (!group_ && !queue_.empty()) startWorkers();
    if (queued) wake_.notify_all();
}

void TBucketsAhead::startWorkers() {
    group_ = std::make_unique<platform::TThreadCrew::TGroup>(platform::TThreadCrew::shared());
    // The walk's thread hashes too, and compares what was hashed.
    const unsigned wanted = std::min(8u, platform::usableCpus()) - 1;
    for (unsigned t = 0; t < wanted; ++t) {
        try {
            group_->run([this] { workerLoop(); });
            ++workers_;
        } catch (const std::system_error&) {
            break; // fewer hands only take longer
        }
    }
}

std::int64_t TBucketsAhead::firstBlockOf(std::int64_t size) const {
    return size <= knownUpTo_ ? firstBlock_ : 0;
}

void TBucketsAhead::hash(TRun& run) const {
    const unsigned threads = run.n * run.size >= kManyBytes ? 0 : 1;
    run.bucket = contentBuckets(
        run.size, run.n, [&](std::int64_t k) { return run.paths[static_cast<std::size_t>(k)]; },
        [this] { return cancel_.load(std::memory_order_relaxed); }, &run.held, threads,
        firstBlockOf(run.size));
    run.paths = {};
}

void TBucketsAhead::workerLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return ending_ || !todo_.empty(); });
        if (ending_) return;
        TRun* run = todo_.front();
        todo_.pop_front();
        run->started = true;
        lock.unlock();
        hash(*run);
        lock.lock();
        run->done = true;
        done_.notify_all();
    }
}

std::vector<std::int32_t> TBucketsAhead::take(std::int64_t first, std::int64_t n, std::int64_t size,
                                              std::vector<THeldFile>& held,
                                              const std::function<bool()>& stopped,
                                              const std::function<void()>& idle) {
    if (scan_ < 0) scan_ = first;
    // Runs queued before this one were compared another way; a run queued under another length
    // (a record that could not be read) is not this one.
    while (!queue_.empty() &&
           (queue_.front()->first < first || (queue_.front()->first == first && queue_.front()->n != n))) {
        std::unique_lock lock(mutex_);
        TRun* front = queue_.front().get();
        if (!front->started) todo_.erase(std::find(todo_.begin(), todo_.end(), front));
        done_.wait(lock, [&] { return !front->started || front->done; });
        lock.unlock();
        filesAhead_ -= front->n;
        queue_.pop_front();
    }
    const auto stop = [&] {
        idle();
        if (stopped()) cancel_ = true;
        return cancel_.load(std::memory_order_relaxed);
    };
    if (queue_.empty() || queue_.front()->first != first) {
        // Not hashed ahead (too long, or not reached yet): the reading ahead goes on after it while
        // this thread hashes it with helpers of its own.
        if (queue_.empty() && scan_ < first + n) {
            scan_ = first + n;
            scanEnded_ = false;
        }
        fill();
        std::vector<std::string> paths;
        return contentBuckets(
            size, n,
            [&](std::int64_t k) {
                TFoundRecord rec{};
                if (const std::uint8_t* at = row(first + k)) std::memcpy(&rec, at, sizeof rec);
                return entryPath(rec);
            },
            stop, &held, 0, firstBlockOf(size));
    }
    TRun& run = *queue_.front();
    fill();
    std::unique_lock lock(mutex_);
    while (!run.done) {
        if (!run.started) {
            todo_.erase(std::find(todo_.begin(), todo_.end(), &run));
            run.started = true;
            lock.unlock();
            hash(run);
            lock.lock();
            run.done = true;
            break;
        }
        if (done_.wait_for(lock, std::chrono::milliseconds(20), [&] { return run.done; })) break;
        lock.unlock();
        stop();
        lock.lock();
    }
    lock.unlock();
    std::vector<std::int32_t> bucket = std::move(run.bucket);
    held = std::move(run.held);
    filesAhead_ -= run.n;
    queue_.pop_front();
    return bucket;
}

} // namespace ferrant
