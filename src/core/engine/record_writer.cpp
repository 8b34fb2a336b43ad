/*
 * Gathers fixed-length records in one block while the other is stored into the list, on the adding
 * thread or on a crew thread started at the first handover. toWrite_ says who holds writing_:
 * above zero it belongs to run, at zero to the adding side. A failed list Add sets failed_ and its
 * lock-free mirror ended_, after which no more records are taken.
 */
#include "core/engine/record_writer.h"

#include "core/lists/vlm.h"
#include "core/platform/cpus.h"

#include <algorithm>
#include <cstring>

namespace ferrant {
namespace {

constexpr std::size_t kBlockBytes = 1 << 20;

} // namespace

// A record longer than kBlockBytes still gets a block of one; 600-byte records give 1747 per
// block.
TRecordWriter::TRecordWriter(TVLM& list, bool onScanThread)
    : list_(list), length_(list.recordLength()), capacity_(std::max<std::size_t>(1, kBlockBytes / length_)),
      filling_(std::make_unique_for_overwrite<std::uint8_t[]>(capacity_ * length_)),
      writing_(std::make_unique_for_overwrite<std::uint8_t[]>(capacity_ * length_)),
      storesHere_(onScanThread || platform::usableCpus() <= 1) {}

TRecordWriter::~TRecordWriter() {
    finish();
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    cv_.notify_all();
    // run uses the blocks, the mutex and the list, so its thread must end before the members are
    // freed.
    if (thread_) thread_->wait();
}

bool TRecordWriter::failed() const {
    return ended_.load(std::memory_order_acquire);
}

bool TRecordWriter::add(const void* record) {
    if (ended_.load(std::memory_order_relaxed)) return false;
    if (filled_ == capacity_) {
        if (storesHere_) {
            if (!storeHere()) return false;
        } else {
            handOver();
        }
        // After a failure handOver returns without swapping or resetting filled_, so the full
        // block is dropped here.
        if (failed()) {
            filled_ = 0;
            return false;
        }
    }
    std::memcpy(filling_.get() + filled_ * length_, record, length_);
    ++filled_;
    return true;
}

bool TRecordWriter::storeHere() {
    for (std::size_t i = 0; i < filled_ && !failed_; ++i)
        if (!list_.Add(filling_.get() + i * length_)) failed_ = true;
    filled_ = 0;
    if (failed_) ended_ = true;
    return !failed_;
}

void TRecordWriter::handOver() {
    if (!thread_) {
        auto group = std::make_unique<platform::TThreadCrew::TGroup>(platform::TThreadCrew::shared());
        group->run([this] { run(); }, "frn-list-write");
        thread_ = std::move(group);
    }
    {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return toWrite_ == 0; });
        if (failed_) return; // nothing more goes in
        std::swap(filling_, writing_);
        toWrite_ = filled_;
    }
    filled_ = 0;
    cv_.notify_all();
}

bool TRecordWriter::finish() {
    if (filled_ > 0) {
        if (!thread_) return storeHere(); // a short run: not worth a thread
        handOver();
        filled_ = 0;
    }
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return toWrite_ == 0; });
    return !failed_;
}

void TRecordWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        cv_.wait(lock, [this] { return quit_ || toWrite_ > 0; });
        if (toWrite_ == 0) return;
        const std::size_t n = toWrite_;
        // toWrite_ stays above zero while the lock is released, which keeps handOver from swapping
        // writing_ during the store.
        lock.unlock();
        bool ok = true;
        for (std::size_t i = 0; i < n && ok; ++i)
            ok = list_.Add(writing_.get() + i * length_);
        lock.lock();
        if (!ok) {
            failed_ = true;
            ended_.store(true, std::memory_order_release);
        }
        // Reset after a failure too, or handOver and finish would wait forever.
        toWrite_ = 0;
        cv_.notify_all();
    }
}

} // namespace ferrant
