#include "core/lists/batch_printer.h"

#include "core/lists/vlm.h"
#include "core/platform/cpus.h"

#include <algorithm>
#include <system_error>
#include <thread>

namespace ferrant {
namespace {

// Rows formatted as one batch: up to 4096, since each batch costs the threads a hand-over (a
// wake-up of the taker and of a formatter), which on a busy or virtual machine takes longer than
// formatting a thousand rows; but a shorter list is cut into batches enough for every formatter
// to have two, as the first line is out only once its batch is. They are read a smaller run at a
// time, so that the records in memory stay few.
constexpr std::int64_t kMaxRowsPerBatch = 4096;
constexpr std::int64_t kMinRowsPerBatch = 256;
constexpr std::int64_t kRowsPerRead = 1024;
constexpr std::int64_t kMaxPrintThreads = 8;

std::int64_t rowsPerBatch(std::int64_t rows) {
    return std::clamp((rows + 2 * kMaxPrintThreads - 1) / (2 * kMaxPrintThreads), kMinRowsPerBatch,
                      kMaxRowsPerBatch);
}

} // namespace

bool forEachRecord(const TVLM& list, std::int64_t first, std::int64_t n, std::vector<std::uint8_t>& scratch,
                   std::int64_t& failedRow, const std::function<void(const std::uint8_t*)>& row) {
    const std::uint16_t length = list.recordLength();
    for (std::int64_t done = 0; done < n; done += kRowsPerRead) {
        const std::int64_t k = std::min(kRowsPerRead, n - done);
        scratch.resize(static_cast<std::size_t>(k) * length);
        std::int64_t good = k;
        if (!list.readRecords(first + done, k, scratch.data())) {
            // Which row it is, for the message.
            good = 0;
            while (good < k && list.readRecords(first + done + good, 1, scratch.data() + good * length))
                ++good;
        }
        for (std::int64_t i = 0; i < good; ++i)
            row(scratch.data() + i * length);
        if (good < k) {
            failedRow = first + done + good;
            return false;
        }
    }
    failedRow = first + n;
    return true;
}

int TBatchPrinter::threadsFor(std::int64_t rows) {
    const unsigned cores = platform::usableCpus();
    const std::int64_t per = rowsPerBatch(rows);
    const std::int64_t batches = (rows + per - 1) / per;
    return static_cast<int>(
        std::min<std::int64_t>({cores > 1 ? cores - 1 : 0, kMaxPrintThreads, batches > 1 ? batches : 0}));
}

TBatchPrinter::TBatchPrinter(std::int64_t rows, int threads, TFormat format)
    : rows_(rows), rowsPerBatch_(rowsPerBatch(rows)), batches_((rows + rowsPerBatch_ - 1) / rowsPerBatch_),
      format_(std::move(format)), slots_(static_cast<std::size_t>(std::max(threads, 1)) * kSlotsPerThread) {
    // Fewer formatters only take longer: a thread that cannot be had is done without.
    for (int i = 0; i < threads; ++i) {
        try {
            threads_.run([this] { work(); }, "frn-print");
        } catch (const std::system_error&) {
            break;
        }
    }
}

TBatchPrinter::~TBatchPrinter() {
    {
        std::lock_guard lock(mutex_);
        cancel_ = true;
    }
    claimable_.notify_all();
    threads_.wait();
}

bool TBatchPrinter::formatBatch(std::int64_t k, std::vector<std::uint8_t>& scratch, std::string& text,
                                std::int64_t& failedRow) {
    const std::int64_t first = k * rowsPerBatch_;
    text.clear();
    return format_(first, std::min(rowsPerBatch_, rows_ - first), scratch, text, failedRow);
}

bool TBatchPrinter::take(std::int64_t k, std::string& text, std::int64_t& failedRow) {
    TSlot& slot = slots_[static_cast<std::size_t>(k) % slots_.size()];
    std::unique_lock lock(mutex_);
    if (claimed_ == k) {
        // No formatter has come to it yet (they are still waking up, or there are none): it is
        // formatted here rather than waited for.
        ++claimed_;
        lock.unlock();
        const bool ok = formatBatch(k, scratch_, text, failedRow);
        lock.lock();
        ++taken_;
        lock.unlock();
        claimable_.notify_one();
        return ok;
    }
    ready_.wait(lock, [&slot] { return slot.ready; });
    text.swap(slot.text);
    failedRow = slot.failedRow;
    const bool ok = slot.ok;
    slot.ready = false;
    ++taken_;
    lock.unlock();
    claimable_.notify_one(); // one slot is free: one formatter can go on
    return ok;
}

void TBatchPrinter::work() {
    std::vector<std::uint8_t> scratch;
    std::string text;
    for (;;) {
        std::int64_t k = 0;
        {
            std::unique_lock lock(mutex_);
            claimable_.wait(lock, [this] {
                return cancel_ || claimed_ >= batches_ ||
                       claimed_ < taken_ + static_cast<std::int64_t>(slots_.size());
            });
            if (cancel_ || claimed_ >= batches_) return;
            k = claimed_++;
        }
        std::int64_t failedRow = 0;
        const bool ok = formatBatch(k, scratch, text, failedRow);
        {
            std::lock_guard lock(mutex_);
            TSlot& slot = slots_[static_cast<std::size_t>(k) % slots_.size()];
            slot.text.swap(text);
            slot.failedRow = failedRow;
            slot.ok = ok;
            slot.ready = true;
        }
        ready_.notify_all();
    }
}

} // namespace ferrant
