#pragma once
// Printing a long list: its rows are formatted in batches on a few threads while the calling
// thread takes the batches' texts in list order and writes them out. Used by the command line's
// rows and by the list exports.

#include "core/platform/thread_crew.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace ferrant {

class TVLM;

class TBatchPrinter {
public:
    // Formats rows [first, first + n) of the list into text (which it finds empty); scratch is the
    // calling thread's own, for the records it reads. False when a record cannot be read, with
    // failedRow the first such row (the text then holds the rows before it).
    using TFormat = std::function<bool(std::int64_t first, std::int64_t n, std::vector<std::uint8_t>& scratch,
                                       std::string& text, std::int64_t& failedRow)>;

    // Formats the batches of rows rows on up to threads threads (a thread that cannot be had is
    // done without; none at all when threads is 0: the taker formats every batch itself).
    TBatchPrinter(std::int64_t rows, int threads, TFormat format);
    // Stops the formatters and waits for them (the batches not taken are dropped).
    ~TBatchPrinter();
    TBatchPrinter(const TBatchPrinter&) = delete;
    TBatchPrinter& operator=(const TBatchPrinter&) = delete;

    std::int64_t batches() const { return batches_; }
    // The text of batch k (taken in order from 0, each once), once formatted: the result and
    // failedRow as the format's.
    bool take(std::int64_t k, std::string& text, std::int64_t& failedRow);

    // The threads worth starting for rows rows: one fewer than the cores, at most 8, none when
    // the rows make a single batch.
    static int threadsFor(std::int64_t rows);

private:
    static constexpr std::int64_t kSlotsPerThread = 2;
    struct TSlot {
        std::string text;
        std::int64_t failedRow = 0;
        bool ok = false;
        bool ready = false;
    };

    bool formatBatch(std::int64_t k, std::vector<std::uint8_t>& scratch, std::string& text,
                     std::int64_t& failedRow);
    void work();

    const std::int64_t rows_;
    const std::int64_t rowsPerBatch_;
    const std::int64_t batches_;
    const TFormat format_;
    std::vector<std::uint8_t> scratch_; // the taker's, for the batches it formats itself
    std::vector<TSlot> slots_;
    std::mutex mutex_;
    std::condition_variable claimable_; // formatters: a slot was taken, or the end
    std::condition_variable ready_;     // taker: a batch was formatted
    std::int64_t claimed_ = 0;
    std::int64_t taken_ = 0;
    bool cancel_ = false;
    platform::TThreadCrew::TGroup threads_{platform::TThreadCrew::shared()};
};

// Reads the n records from first on of list into scratch, in runs of at most 1024 records, and
// calls row(record) for each in order. False when a record cannot be read: failedRow is then the
// first such row and the rows before it were handed over; otherwise failedRow is first + n.
bool forEachRecord(const TVLM& list, std::int64_t first, std::int64_t n, std::vector<std::uint8_t>& scratch,
                   std::int64_t& failedRow, const std::function<void(const std::uint8_t*)>& row);

} // namespace ferrant
