#include "cli/row_output.h"

#include "cli/cli.h"
#include "cli/job_host.h"
#include "cli/row_format.h"
#include "core/lists/vlm.h"
#include "core/platform/replace_file.h"
#include "core/platform/thread_crew.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace ferrant::cli {
namespace {

// Rows are written in pieces of about this size.
constexpr std::size_t kChunk = 1 << 20;

} // namespace

struct TRowOutput::TState {
    std::string command;
    std::string path; // empty: stdout
    platform::TReplacingFile file;
    std::FILE* stream = stdout;
    std::string buffer;

    [[noreturn]] void failed(int error) {
        if (error == EPIPE) throw TCliExit{kExitOk};
        fail(command + "cannot write " + (path.empty() ? std::string("the output") : path) + ": " +
             std::strerror(error != 0 ? error : EIO));
    }
    void flush() {
        errno = 0;
        if (!buffer.empty() && std::fwrite(buffer.data(), 1, buffer.size(), stream) != buffer.size())
            failed(errno);
        buffer.clear();
    }
};

TRowOutput::TRowOutput(const std::string& command, const std::string& path)
    : state_(std::make_unique<TState>()) {
    state_->command = command.empty() ? std::string() : command + ": ";
    state_->path = path;
    if (!path.empty()) {
        std::string error;
        if (!state_->file.open(path, error))
            fail(state_->command + "--output: cannot write " + path + ": " + error);
        state_->stream = state_->file.stream();
    }
    state_->buffer.reserve(kChunk + 4096);
}

TRowOutput::~TRowOutput() = default;

namespace {

// Rows formatted as one piece of the output: up to 4096, since each piece costs the printing
// threads a hand-over (a wake-up of the writer and of a formatter), which on a busy or virtual
// machine takes longer than formatting a thousand rows; but a shorter list is cut into pieces
// enough for every formatter to have two, as the first line is out only once its piece is. They
// are read a smaller run at a time, so that the records in memory stay few.
constexpr std::int64_t kMaxRowsPerBatch = 4096;
constexpr std::int64_t kMinRowsPerBatch = 256;
constexpr std::int64_t kRowsPerRead = 1024;
constexpr std::int64_t kMaxPrintThreads = 8;

std::int64_t rowsPerBatch(std::int64_t rows) {
    return std::clamp((rows + 2 * kMaxPrintThreads - 1) / (2 * kMaxPrintThreads), kMinRowsPerBatch,
                      kMaxRowsPerBatch);
}

// The lines of a batch of rows [first, first + n): false when a record cannot be read, with
// failedRow the first such row.
bool formatBatch(const TVLM& list, std::int64_t first, std::int64_t n, std::vector<std::uint8_t>& records,
                 std::string& text, std::int64_t& failedRow) {
    const std::uint16_t length = list.recordLength();
    text.clear();
    for (std::int64_t done = 0; done < n; done += kRowsPerRead) {
        const std::int64_t k = std::min(kRowsPerRead, n - done);
        records.resize(static_cast<std::size_t>(k) * length);
        std::int64_t good = k;
        if (!list.readRecords(first + done, k, records.data())) {
            // Which row it is, for the message.
            good = 0;
            while (good < k && list.readRecords(first + done + good, 1, records.data() + good * length))
                ++good;
        }
        for (std::int64_t i = 0; i < good; ++i) {
            appendRow(text, records.data() + i * length, length);
            text += '\n';
        }
        if (good < k) {
            failedRow = first + done + good;
            return false;
        }
    }
    failedRow = first + n;
    return true;
}

// Formats the batches of a long list on a few threads while the calling thread writes them out
// in list order. At most kSlotsPerThread batches per thread wait to be written.
class TBatchPrinter {
public:
    TBatchPrinter(const TVLM& list, int threads)
        : list_(list), rowsPerBatch_(rowsPerBatch(list.Count())),
          batches_((list.Count() + rowsPerBatch_ - 1) / rowsPerBatch_),
          slots_(static_cast<std::size_t>(threads) * kSlotsPerThread) {
        // Fewer formatters only take longer: a thread that cannot be had is done without.
        for (int i = 0; i < threads; ++i) {
            try {
                threads_.run([this] { work(); });
            } catch (const std::system_error&) {
                if (i == 0) throw;
                break;
            }
        }
    }
    ~TBatchPrinter() {
        {
            std::lock_guard lock(mutex_);
            cancel_ = true;
        }
        claimable_.notify_all();
        threads_.wait();
    }
    TBatchPrinter(const TBatchPrinter&) = delete;
    TBatchPrinter& operator=(const TBatchPrinter&) = delete;

    std::int64_t batches() const { return batches_; }
    // The text of batch k (taken in order, each once), once formatted; failedRow as formatBatch.
    bool take(std::int64_t k, std::string& text, std::int64_t& failedRow) {
        TSlot& slot = slots_[static_cast<std::size_t>(k) % slots_.size()];
        std::unique_lock lock(mutex_);
        if (claimed_ == k) {
            // No formatter has come to it yet (they are still waking up): it is formatted here
            // rather than waited for.
            ++claimed_;
            lock.unlock();
            const std::int64_t first = k * rowsPerBatch_;
            const bool ok = formatBatch(list_, first, std::min(rowsPerBatch_, list_.Count() - first),
                                        records_, text, failedRow);
            lock.lock();
            ++written_;
            lock.unlock();
            claimable_.notify_one();
            return ok;
        }
        ready_.wait(lock, [&slot] { return slot.ready; });
        text.swap(slot.text);
        failedRow = slot.failedRow;
        const bool ok = slot.ok;
        slot.ready = false;
        ++written_;
        lock.unlock();
        claimable_.notify_one(); // one slot is free: one formatter can go on
        return ok;
    }

private:
    static constexpr std::int64_t kSlotsPerThread = 2;
    struct TSlot {
        std::string text;
        std::int64_t failedRow = 0;
        bool ok = false;
        bool ready = false;
    };

    void work() {
        std::vector<std::uint8_t> records;
        std::string text;
        for (;;) {
            std::int64_t k = 0;
            {
                std::unique_lock lock(mutex_);
                claimable_.wait(lock, [this] {
                    return cancel_ || claimed_ >= batches_ ||
                           claimed_ < written_ + static_cast<std::int64_t>(slots_.size());
                });
                if (cancel_ || claimed_ >= batches_) return;
                k = claimed_++;
            }
            const std::int64_t first = k * rowsPerBatch_;
            std::int64_t failedRow = 0;
            const bool ok = formatBatch(list_, first, std::min(rowsPerBatch_, list_.Count() - first), records,
                                        text, failedRow);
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

    const TVLM& list_;
    const std::int64_t rowsPerBatch_;
    const std::int64_t batches_;
    std::vector<std::uint8_t> records_; // the writer's, for the pieces it formats itself
    std::vector<TSlot> slots_;
    std::mutex mutex_;
    std::condition_variable claimable_; // workers: a slot was written out, or the end
    std::condition_variable ready_;     // writer: a batch was formatted
    std::int64_t claimed_ = 0;
    std::int64_t written_ = 0;
    bool cancel_ = false;
    platform::TThreadCrew::TGroup threads_{platform::TThreadCrew::shared()};
};

int printThreads(std::int64_t rows) {
    const unsigned cores = std::thread::hardware_concurrency();
    const std::int64_t per = rowsPerBatch(rows);
    const std::int64_t batches = (rows + per - 1) / per;
    return static_cast<int>(
        std::min<std::int64_t>({cores > 1 ? cores - 1 : 0, kMaxPrintThreads, batches > 1 ? batches : 0}));
}

} // namespace

bool TRowOutput::write(TVLM& list) {
    // An interrupt of the search came before: what it found is printed whole.
    const int before = interruptCount();
    const std::int64_t count = list.Count();
    const auto failedRead = [&](std::int64_t row) {
        fail(state_->command + "cannot read row " + std::to_string(row + 1) + " of the list file " +
             list.fileName());
    };
    std::string text;
    std::int64_t failedRow = 0;
    // Each batch is written whole or not at all; an interrupt stops the printing between two.
    const auto put = [&](bool ok) {
        state_->buffer.append(text);
        if (!ok) failedRead(failedRow);
        if (state_->buffer.size() >= kChunk) state_->flush();
    };
    bool stopped = false;
    if (const int threads = printThreads(count); threads > 0) {
        TBatchPrinter printer(list, threads);
        for (std::int64_t k = 0; k < printer.batches() && !(stopped = interruptCount() != before); ++k)
            put(printer.take(k, text, failedRow));
    } else {
        std::vector<std::uint8_t> records;
        for (std::int64_t first = 0; first < count && !(stopped = interruptCount() != before);
             first += kMaxRowsPerBatch)
            put(formatBatch(list, first, std::min(kMaxRowsPerBatch, count - first), records, text,
                            failedRow));
    }
    state_->flush();
    return !stopped;
}

void TRowOutput::commit() {
    state_->flush();
    if (state_->path.empty()) {
        errno = 0;
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) state_->failed(errno);
        return;
    }
    std::string error;
    if (!state_->file.commit(error)) fail(state_->command + "cannot write " + state_->path + ": " + error);
}

void writeRows(TVLM& list, const std::string& outputFile) {
    TRowOutput output({}, outputFile);
    if (output.write(list)) output.commit();
}

} // namespace ferrant::cli
