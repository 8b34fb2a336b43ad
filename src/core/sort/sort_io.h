#pragma once
// Inner parts of the file sort, shared by its run and merge steps.

#include "core/platform/rawfile.h"
#include "core/sort/sort_engine.h"
#include "core/sort/sort_keys.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ferrant::sortio {

// One thread that makes every write of several producers to one file, in the order they are
// handed in. Writers of one file that each call pwrite queue on the file's lock in the kernel
// and spend their time spinning there; one writer keeps the disk busy without that.
class TWriteQueue {
public:
    explicit TWriteQueue(const platform::TRawFile& file);
    ~TWriteQueue();
    TWriteQueue(const TWriteQueue&) = delete;
    TWriteQueue& operator=(const TWriteQueue&) = delete;
    // Queues bytes at data (which must stay untouched until waitFor the ticket returns) for
    // offset at; returns the write's ticket.
    std::uint64_t submit(const std::uint8_t* data, std::size_t bytes, std::int64_t at);
    // Waits until the write of ticket is done; false once any write has fallen short.
    bool waitFor(std::uint64_t ticket);

private:
    struct TJob {
        const std::uint8_t* data;
        std::size_t bytes;
        std::int64_t at;
    };
    void run();

    const platform::TRawFile& file_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<TJob> jobs_;
    std::uint64_t submitted_ = 0;
    std::uint64_t completed_ = 0;
    bool failed_ = false;
    bool stop_ = false;
    std::thread thread_; // not joinable when none could be started: then submit writes itself
};

// Writes records to a file through two buffers: while one is being written by a helper thread,
// the other fills.
class TBlockWriter {
public:
    // Writes from byte offset start of file on; through queue when one is given (the writer then
    // never writes itself).
    TBlockWriter(const platform::TRawFile& file, std::size_t bufferBytes, std::uint32_t recordLength,
                 std::int64_t start = 0, TWriteQueue* queue = nullptr);
    ~TBlockWriter();
    TBlockWriter(const TBlockWriter&) = delete;
    TBlockWriter& operator=(const TBlockWriter&) = delete;
    // False once a write has fallen short (disk full or an error); later calls do nothing.
    bool put(const std::uint8_t* record) {
        if (used_ + recordLength_ > room_ && !handOver()) return false;
        std::memcpy(buffers_[current_].get() + used_, record, recordLength_);
        used_ += recordLength_;
        return true;
    }
    // Writes everything put so far and waits for it; false when any write fell short.
    bool flush();

private:
    bool handOver();
    bool wait();

    const platform::TRawFile& file_;
    std::unique_ptr<std::uint8_t[]> buffers_[2];
    int current_ = 0;
    std::size_t room_;
    std::size_t used_ = 0;
    std::uint32_t recordLength_;
    std::int64_t position_ = 0;
    std::thread writer_;
    TWriteQueue* queue_;
    std::uint64_t ticket_ = 0; // the last write handed to queue_
    bool writeOk_ = true;
    bool ok_ = true;
};

// A run file in the temporary folder, deleted when the object goes.
class TRunFile {
public:
    TRunFile() = default;
    ~TRunFile();
    TRunFile(TRunFile&& other) noexcept;
    TRunFile& operator=(TRunFile&& other) noexcept;
    // Makes a new unique run file in folder; false when it cannot be made.
    bool make(const std::string& folder);
    const std::string& path() const { return path_; }
    std::int64_t records = 0;

private:
    void drop();
    std::string path_;
};

// One source of a merge: a run file read through a buffer, with its current record prepared.
class TRunReader {
public:
    TRunReader(const TRecordOrder& order, std::size_t bufferBytes);
    // Opens the run to read its records first .. end-1 (all of them by default), through shared
    // when given (a file of the run open already, read at offsets, so that readers of one run in
    // several threads need one descriptor); false when it cannot be opened.
    bool open(const TRunFile& run, std::int64_t first = 0, std::int64_t end = -1,
              const platform::TRawFile* shared = nullptr);
    // Moves to the next record; false at the end of the run or on a read error (see failed()).
    bool advance();
    bool failed() const { return failed_; }

    const std::uint8_t* record = nullptr;
    TKeyImage key{};

private:
    const TRecordOrder& order_;
    platform::TRawFile own_;
    const platform::TRawFile* file_ = &own_;
    std::int64_t remaining_ = 0; // records not yet read from the file
    std::int64_t filePos_ = 0;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::int64_t bufferRecords_;
    std::int64_t loaded_ = 0;
    std::int64_t at_ = 0;
    TKeyArena arena_;
    bool failed_ = false;
};

// Creates (or truncates) the output file; kSortOk, else kSortCreateOutput with details in error.
std::int32_t openOutput(const std::string& output, platform::TRawFile& out, std::string& error);

// How many runs of records of length len one merge takes at a budget: each needs a read buffer of
// a useful size.
std::size_t fanIn(std::uint32_t len, std::int64_t budget);

// The folder part of a path, with its trailing "/" ("./" when the path has none).
std::string folderOf(const std::string& path);

// Merges groups of up to fanIn runs into longer runs until at most fanIn are left, logging each
// pass as "merge pass: N <what> into M". mergeGroup(first, count, merged) merges
// runs[first, first + count) into the new run merged and returns kSortOk or the failure's code.
template <class Run, class Log, class MergeGroup>
std::int32_t mergeInPasses(std::vector<Run>& runs, std::size_t fanIn, const char* what, Log& log,
                           MergeGroup mergeGroup) {
    while (runs.size() > fanIn) {
        std::vector<Run> next;
        for (std::size_t first = 0; first < runs.size(); first += fanIn) {
            const std::size_t count = std::min(fanIn, runs.size() - first);
            if (count == 1) {
                next.push_back(std::move(runs[first]));
                continue;
            }
            Run merged;
            if (const std::int32_t rc = mergeGroup(first, count, merged); rc != kSortOk) return rc;
            next.push_back(std::move(merged));
        }
        log.line("merge pass: " + std::to_string(runs.size()) + " " + what + " into " +
                 std::to_string(next.size()));
        runs = std::move(next);
    }
    return kSortOk;
}

} // namespace ferrant::sortio
