#include "core/sort/sort_file.h"

#include "core/platform/memory.h"
#include "core/sort/sort_engine.h"
#include "core/sort/sort_io.h"
#include "core/sort/sort_keyruns.h"
#include "core/sort/sort_memory.h"
#include "core/sort/sort_merge.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>

namespace ferrant {

TSortLog::TSortLog(const std::string& path, bool enabled) {
    if (enabled && !path.empty()) out_.open(path, std::ios::app);
}

void TSortLog::line(const std::string& text) {
    if (out_.is_open()) out_ << text << '\n' << std::flush;
}

namespace {

using sortio::openOutput;
using sortio::TRunFile;

std::int64_t msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

// Logs the time of each step of a sort.
class TPhases {
public:
    explicit TPhases(TSortLog& log) : log_(log) {}
    void operator()(const char* what) {
        log_.line(std::string(what) + " " + std::to_string(msSince(step_)) + " ms");
        step_ = std::chrono::steady_clock::now();
    }

private:
    TSortLog& log_;
    std::chrono::steady_clock::time_point step_ = std::chrono::steady_clock::now();
};

// The memory a sort by keys alone needs beside the key images.
std::int64_t gatherFixed(const TRecordOrder& order, std::int64_t total, std::int64_t budget) {
    return total * static_cast<std::int64_t>(TKeyedRecords::overheadPerRecord(order)) +
           static_cast<std::int64_t>(TKeyedRecords::gatherBuffers(order.recordLength(), budget));
}

constexpr std::size_t kReadChunk = 8u << 20;
// Overlapping halves the batches, and twice the runs share the final merge's read buffers.
constexpr std::int64_t kMaxOverlappedRuns = 120;

// The records of one run read into memory, with their prepared keys.
class TBatch {
public:
    // With mapped, the records are taken from the input's mapping and no buffer is needed.
    TBatch(const TRecordOrder& order, std::int64_t budget, std::int64_t totalRecords, bool mapped)
        : len_(order.recordLength()), keyed_(order) {
        const std::size_t perRecord = len_ + TKeyedRecords::overheadPerRecord(order);
        // A quarter of the budget is left for the folded texts.
        capacity_ =
            std::min<std::int64_t>(totalRecords, std::max<std::int64_t>(1, budget / 4 * 3 / perRecord));
        capacity_ = std::min<std::int64_t>(capacity_, 0xFFFFFFFFll);
        arenaAllowance_ = static_cast<std::size_t>(
            std::max<std::int64_t>(0, budget - capacity_ * static_cast<std::int64_t>(perRecord)));
        if (!mapped)
            records_ =
                std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(capacity_) * len_);
        writeBlock_ = std::clamp<std::size_t>(static_cast<std::size_t>(budget / 16), len_, 16u << 20);
    }

    // Reads records from input at *next until the batch is full and prepares their keys; false on
    // a read error.
    bool fill(const platform::TRawFile& input, std::int64_t& next, std::int64_t total) {
        while (used_ < capacity_ && next < total) {
            const std::int64_t room = std::min(capacity_ - used_, total - next);
            const std::int64_t n = std::min<std::int64_t>(room, std::max<std::size_t>(1, kReadChunk / len_));
            const std::size_t bytes = static_cast<std::size_t>(n) * len_;
            if (input.readAt(records_.get() + used_ * len_, bytes, next * len_) !=
                static_cast<std::int64_t>(bytes))
                return false;
            used_ += n;
            next += n;
        }
        keyed_.prepare(records_.get(), used_, arenaAllowance_);
        return true;
    }

    // Prepares the keys of the next records of a mapped input, from *next on, as many as fit; *next
    // moves past them.
    void take(const std::uint8_t* data, std::int64_t& next, std::int64_t total) {
        const std::int64_t n = std::min(capacity_, total - next);
        used_ = keyed_.prepare(data + next * len_, n, arenaAllowance_);
        next += used_;
    }

    void sort() { keyed_.sort(); }
    bool write(const platform::TRawFile& file) const { return keyed_.write(file, writeBlock_); }
    std::int64_t prepared() const { return keyed_.prepared(); }
    // True when every record read is prepared (none is waiting for the next batch).
    bool allPrepared() const { return prepared() == used_; }

    // Keeps the records read but not prepared for the next batch and forgets the rest.
    void carryOver() {
        const std::int64_t done = prepared();
        std::memmove(records_.get(), records_.get() + done * len_,
                     static_cast<std::size_t>(used_ - done) * len_);
        used_ -= done;
    }

private:
    std::uint32_t len_;
    std::int64_t capacity_;
    std::size_t arenaAllowance_;
    std::size_t writeBlock_;
    std::int64_t used_ = 0;
    std::unique_ptr<std::uint8_t[]> records_;
    TKeyedRecords keyed_;
};

// Sorts the prepared records (only in parts, without merge, unless merged) and writes them to
// output with write(file), which returns a TSortCode.
template <class Write>
std::int32_t sortAndWrite(TKeyedRecords& keyed, TPhases& phase, const std::string& output, std::string& error,
                          bool merged, Write write) {
    phase("keys");
    if (merged)
        keyed.sort();
    else
        keyed.sortParts();
    phase("sort");
    platform::TRawFile out;
    if (const std::int32_t rc = openOutput(output, out, error); rc != kSortOk) return rc;
    const std::int32_t rc = write(out);
    if (rc == kSortWrite)
        error = "write failed";
    else if (rc == kSortNoMemory)
        error = "no memory for gathering the records";
    else if (rc != kSortOk)
        error = "cannot read the input";
    phase("write");
    return rc;
}

// Sorts the whole input in memory, straight from its mapping. Returns kSortOk, an error code, or
// -1 when the folded texts would not fit the budget (the caller then sorts with runs).
std::int32_t sortMapped(const TRecordOrder& order, const std::string& input, const std::string& output,
                        std::int64_t total, std::int64_t budget, TSortLog& log, std::string& error) {
    const std::uint32_t len = order.recordLength();
    TPhases phase(log);
    platform::TMappedFile map;
    if (!map.open(input) || map.size() != total * len) return -1;
    phase("map");
    TKeyedRecords keyed(order);
    const std::int64_t fixed =
        total * static_cast<std::int64_t>(len + TKeyedRecords::overheadPerRecord(order));
    if (keyed.prepare(map.data(), total, static_cast<std::size_t>(budget - fixed)) < total) return -1;
    return sortAndWrite(keyed, phase, output, error, true, [&](const platform::TRawFile& out) {
        return keyed.write(out, 16u << 20) ? kSortOk : kSortWrite;
    });
}

// Sorts an input whose records do not fit the budget but whose keys do: the keys are prepared
// from the input read in chunks and sorted, and the output is gathered from the input in sorted
// order. Only the output is written, as a copy would. Returns kSortOk, an error code, or -1 when
// the keys would not fit after all (the caller then sorts with runs).
std::int32_t sortGathered(const TRecordOrder& order, const platform::TRawFile& in, const std::string& input,
                          const std::string& output, std::int64_t total, std::int64_t budget, TSortLog& log,
                          std::string& error) {
    TPhases phase(log);
    const std::int64_t fixed = gatherFixed(order, total, budget);
    TKeyedRecords keyed(order);
    const std::int64_t prepared =
        keyed.prepareFile(in, 0, total, budget, static_cast<std::size_t>(budget - fixed));
    if (prepared < 0) {
        error = "cannot read the input";
        return kSortOpenInput;
    }
    if (prepared < total) return -1;
    return sortAndWrite(keyed, phase, output, error, false, [&](const platform::TRawFile& out) {
        return keyed.gatherMerged(in, input, out, budget);
    });
}

// Forms runs from the input's mapping with two batches of half the budget each: while one batch's
// run is written on a helper thread, the next batch's keys are prepared and sorted. Sets *single
// when the first batch held every record and went straight to the output.
std::int32_t formRunsOverlapped(const TRecordOrder& order, const platform::TMappedFile& map,
                                const std::string& output, const std::string& folder, std::int64_t total,
                                std::int64_t budget, std::vector<TRunFile>& runs, bool& single,
                                std::string& error) {
    const std::uint32_t len = order.recordLength();
    TBatch first(order, budget / 2, total, true), second(order, budget / 2, total, true);
    TBatch* batches[2] = {&first, &second};
    platform::TRawFile files[2];
    std::thread writer;
    bool writeOk = true;
    std::int64_t writingFirst = 0, writingCount = 0;
    // Declared last, so that the write in flight ends before anything it uses goes.
    struct TJoin {
        std::thread& thread;
        ~TJoin() {
            if (thread.joinable()) thread.join();
        }
    } join{writer};
    const auto finishWrite = [&] {
        if (writer.joinable()) writer.join();
        if (writingCount > 0) map.release(writingFirst * len, writingCount * len);
        writingCount = 0;
        return writeOk;
    };
    single = false;
    std::int64_t next = 0;
    for (int cur = 0; next < total; cur = 1 - cur) {
        const std::int64_t start = next;
        TBatch& batch = *batches[cur];
        batch.take(map.data(), next, total);
        batch.sort();
        if (start == 0 && next == total) {
            single = true;
            if (const std::int32_t rc = openOutput(output, files[cur], error); rc != kSortOk) return rc;
            if (!batch.write(files[cur])) {
                error = "write failed";
                return kSortWrite;
            }
            return kSortOk;
        }
        TRunFile run;
        if (!run.make(folder) || !files[cur].open(run.path(), platform::TRawFile::Mode::ReadWrite)) {
            error = "cannot make a run file in " + folder;
            return kSortRunFile;
        }
        if (!finishWrite()) {
            error = "write failed";
            return kSortWrite;
        }
        run.records = batch.prepared();
        runs.push_back(std::move(run));
        writingFirst = start;
        writingCount = next - start;
        const auto write = [&writeOk, &batch, &file = files[cur]] { writeOk = batch.write(file); };
        try {
            writer = std::thread(write);
        } catch (const std::system_error&) {
            write(); // no thread to be had: this thread writes the run
        }
    }
    if (!finishWrite()) {
        error = "write failed";
        return kSortWrite;
    }
    return kSortOk;
}

// Sorts with sorted runs in the output's folder, merged at the end (one run goes straight to the
// output).
std::int32_t sortWithRuns(const TRecordOrder& order, const platform::TRawFile& in, const std::string& input,
                          const std::string& output, std::int64_t total, std::int64_t budget, TSortLog& log,
                          std::string& error) {
    const auto started = std::chrono::steady_clock::now();
    const std::uint32_t len = order.recordLength();
    const std::string folder = sortio::folderOf(output);
    std::vector<TRunFile> runs;
    // Batches are taken straight from the input's mapping where it can be had, and its pages are
    // given back once their run is written: no copy, no buffer to fault in.
    platform::TMappedFile map;
    const bool mapped = map.open(input) && map.size() == total * len;
    // Writing one run while the next is sorted halves the batches: worth it while the runs stay
    // few enough for the final merge to be cut into its full number of pieces.
    const auto perRecord = static_cast<std::int64_t>(len + TKeyedRecords::overheadPerRecord(order));
    const std::int64_t halfBatch = std::max<std::int64_t>(1, budget / 2 / 4 * 3 / perRecord);
    if (mapped && total > 0 && total / halfBatch < kMaxOverlappedRuns) {
        bool single = false;
        if (const std::int32_t rc =
                formRunsOverlapped(order, map, output, folder, total, budget, runs, single, error);
            rc != kSortOk || single)
            return rc;
    } else {
        std::int64_t next = 0;
        TBatch batch(order, budget, total, mapped);
        for (;;) {
            const std::int64_t first = next;
            if (mapped) {
                batch.take(map.data(), next, total);
            } else if (!batch.fill(in, next, total)) {
                error = "cannot read the input";
                return kSortOpenInput;
            }
            batch.sort();
            const bool last = next == total && batch.allPrepared();
            platform::TRawFile file;
            TRunFile run;
            if (last && runs.empty()) {
                if (const std::int32_t rc = openOutput(output, file, error); rc != kSortOk) return rc;
            } else if (!run.make(folder) || !file.open(run.path(), platform::TRawFile::Mode::ReadWrite)) {
                error = "cannot make a run file in " + folder;
                return kSortRunFile;
            }
            if (!batch.write(file)) {
                error = "write failed";
                return kSortWrite;
            }
            if (last && runs.empty()) return kSortOk;
            run.records = batch.prepared();
            runs.push_back(std::move(run));
            if (mapped)
                map.release(first * len, (next - first) * len);
            else
                batch.carryOver();
            if (last) break;
        }
    }
    log.line(std::to_string(runs.size()) + " runs in " + std::to_string(msSince(started)) + " ms");
    if (const std::int32_t rc =
            mergePasses(order, runs, sortio::fanIn(len, budget), folder, budget, log, error);
        rc != kSortOk)
        return rc;
    platform::TRawFile out;
    std::int32_t rc = openOutput(output, out, error);
    if (rc == kSortOk) rc = mergeFinal(order, runs, out, budget, error);
    // Deleting a run gives back its pages: much work for the kernel, shared by the threads.
    const auto count = static_cast<unsigned>(runs.size());
    const unsigned parts = std::min(count, sortThreads(std::numeric_limits<std::int32_t>::max()));
    runInParallel(parts, [&](unsigned p) {
        for (unsigned i = p; i < count; i += parts)
            runs[i] = TRunFile();
    });
    return rc;
}

} // namespace

std::int32_t sortFile(const TSortSpec& spec, const std::string& input, const std::string& output,
                      std::int64_t budget, TSortLog& log, std::string& error) {
    const auto started = std::chrono::steady_clock::now();
    const TRecordOrder order(spec);
    const std::uint32_t len = spec.recordLength;
    platform::TRawFile in;
    if (!in.open(input, platform::TRawFile::Mode::ReadOnly)) {
        error = "cannot open " + input;
        return kSortOpenInput;
    }
    const std::int64_t bytes = in.size();
    if (bytes < 0 || bytes % len != 0) {
        error =
            input + " is " + std::to_string(bytes) + " bytes long, not a multiple of " + std::to_string(len);
        return bytes < 0 ? kSortOpenInput : kSortInputLength;
    }
    const std::int64_t total = bytes / len;
    log.line("sort " + input + " -> " + output + ": " + std::to_string(total) + " records of " +
             std::to_string(len) + " bytes, " + std::to_string(spec.keys.size()) + " keys, budget " +
             std::to_string(budget));
    const auto perRecord = static_cast<std::int64_t>(len + TKeyedRecords::overheadPerRecord(order));
    if (total > 0 && total <= 0xFFFFFFFFll && total <= budget / perRecord) {
        const std::int32_t rc = sortMapped(order, input, output, total, budget, log, error);
        if (rc >= 0) {
            log.line("sorted in memory in " + std::to_string(msSince(started)) + " ms");
            return rc;
        }
    }
    // Gathering reads every record once more, at random: only while the input can stay in the
    // page cache.
    const bool gather = total > 0 && total <= 0xFFFFFFFFll && bytes <= sortGatherLimit();
    if (gather && gatherFixed(order, total, budget) < budget / 2) {
        const std::int32_t rc = sortGathered(order, in, input, output, total, budget, log, error);
        if (rc >= 0) {
            log.line("sorted by keys in " + std::to_string(msSince(started)) + " ms");
            return rc;
        }
    }
    // Runs of keys write and read far fewer bytes than runs of records, as long as the images
    // are much shorter than the records.
    if (gather) {
        const double keyBytes = sampleKeyBytes(order, in, total);
        if (keyBytes < 0) {
            error = "cannot read the input";
            return kSortOpenInput;
        }
        if (keyBytes < len / 2.0) {
            const std::int32_t rc =
                sortByKeyRuns(order, in, input, output, total, budget, keyBytes, log, error);
            if (rc == kSortOk)
                log.line("sorted by runs of keys in " + std::to_string(msSince(started)) + " ms");
            return rc;
        }
    }
    in.adviseSequential();
    const std::int32_t rc = sortWithRuns(order, in, input, output, total, budget, log, error);
    if (rc == kSortOk) log.line("sorted in " + std::to_string(msSince(started)) + " ms");
    return rc;
}

} // namespace ferrant
