#pragma once
// TTextReaders: the reader threads of a text search. The job's thread walks the folders and hands
// each file to search, in walk order, to a window of numbered tasks; the reader threads take the
// tasks in that order, open, read and search the files side by side, and keep the rows they
// produce with the task. The job's thread takes the results back strictly by number, so its list
// holds the files and their lines in the order, and with the rows, of a search of one file after
// another.
//
// Memory stays bounded (TLimits): the window holds at most 1024 tasks, the rows kept for tasks
// that are not the oldest one may hold about 16 MiB (a reader waits before it keeps more), and
// the rows of the oldest task are handed over while its reader still produces them.
//
// A stop keeps a prefix: results are taken in order up to the first task that the stop
// interrupted (its rows so far are taken, as a search of one file after another keeps them); the
// tasks behind it are dropped.

#include "core/engine/found_entry.h"
#include "core/lists/found_record.h"
#include "core/lists/list_identities.h"
#include "core/textsearch/text_scan.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace ferrant {

// One file to search and, once a reader has searched it, its result.
struct TTextTask {
    // Set by the job's thread before the task is handed over.
    std::string path;      // the file to search
    std::string converted; // a document's text made for the search, deleted with the task
    std::shared_ptr<const std::string> folder;
    FoundEntry entry{};
    std::int64_t size = 0; // the entry's size, for the counters and the progress
    TListedId id;          // the file as the scan examined it
    bool hasId = false;

    // Written by the reader; read by the job's thread once done is set, or under the lock while
    // the task has streamed.
    std::int64_t hits = 0;
    bool openFailed = false;
    bool interrupted = false; // a stop came while the task waited or was searched
    std::exception_ptr error;
    std::vector<TTextRecord> rows; // produced, not yet taken
    bool streamed = false;         // rows were handed over before the end (under the lock)
    std::atomic<std::int64_t> bytesRead{0};
    std::atomic<bool> done{false};

    // The job's thread: the file row was taken (and its identity noted).
    bool fileRowTaken = false;
};

class TTextReaders {
public:
    // What the job's thread does with the results, in task order.
    class TTaker {
    public:
        virtual ~TTaker() = default;
        // Rows of task, in order; the first row of a task is its file row.
        virtual void takeRows(TTextTask& task, std::span<const TTextRecord> rows) = 0;
        // The task is complete (its hits, its open failure).
        virtual void takeEnd(TTextTask& task) = 0;
        // The job's stop flags.
        virtual bool stopRequested() const = 0;
        // Called about every 50 ms while the job's thread waits for task, the oldest one.
        virtual void waiting(TTextTask& task) = 0;
    };

    // How far the readers may run ahead of the job's thread.
    struct TLimits {
        std::size_t window = 8192;                     // tasks handed over and not taken back
        std::size_t rowBudget = std::size_t{16} << 20; // bytes of rows kept for the later tasks
        std::size_t oldestRows = 1024;                 // rows of the oldest task kept before waiting
    };
    static constexpr unsigned kMaxReaders = 8;

    // How many readers a search uses: one per usable CPU but the job's (two on two CPUs), at most
    // kMaxReaders; none with one CPU or when multiThreaded is off (the job then searches each
    // file itself).
    static unsigned readerCount(bool multiThreaded);
    // For tests: n readers whenever multiThreaded is on (-1: by the CPUs again), and other limits
    // (TLimits{}: the usual ones). Read when a search starts.
    static void setReaderCount(int n);
    static void setLimits(const TLimits& limits);

    // Starts readers threads, each with its own read buffer and file scan. options, jobStop and
    // taker must outlive the object. Throws when no thread can be made.
    TTextReaders(const TTextOptions& options, unsigned readers, const std::atomic<bool>& jobStop,
                 TTaker& taker);
    // Stops the readers and waits for them; the results not taken are dropped.
    ~TTextReaders();
    TTextReaders(const TTextReaders&) = delete;
    TTextReaders& operator=(const TTextReaders&) = delete;

    // The task to fill for the next file. While the window is full it waits for the oldest task
    // and takes its result. Call submit() after filling it.
    TTextTask& nextTask();
    void submit();
    // Takes the results that are ready at the head of the window, without waiting.
    void takeReady();
    // Waits for every task handed over and takes the results. Rethrows, in task order, an
    // exception that a reader met.
    void drain();
    // Makes the readers stop at their next look at the flag (the job's thread saw a stop).
    void stop();

private:
    struct TReader;
    void closeReaders();
    TTextTask& slot(std::uint64_t seq) { return *slots_[seq % slots_.size()]; }

    // Readers.
    void readerLoop(TReader& reader);
    bool claim(std::uint64_t& first, std::uint64_t& end); // false: nothing to take
    bool sleep();                                         // false: the readers close
    void wakeReader();
    void runTask(TReader& reader, TTextTask& task, std::uint64_t seq);
    // Hands the reader's rows over; waits while they are over budget.
    void keepRows(TReader& reader);
    void finishTask(TReader& reader);
    bool overBudget(const TTextTask& task, std::uint64_t seq) const; // under the lock
    // The job's thread sleeps until task seq has rows or is done (it waits only for the oldest).
    bool waitedFor(std::uint64_t seq) const { return headWaiting_.load() && seq == head_.load(); }
    bool readerStopped() const {
        return stop_.load(std::memory_order_relaxed) || jobStop_.load(std::memory_order_relaxed);
    }

    // The job's thread.
    void publish(); // hands the filled tasks over
    // Takes what the oldest task has produced; when wait is set, until it is done. False when it
    // is not done.
    bool takeHead(bool wait);
    bool takeHeadRows(TTextTask& task, bool wait);
    bool help(TTextTask& head);
    void retireHead();

    const TTextOptions& options_;
    const std::atomic<bool>& jobStop_;
    TTaker& taker_;
    const TLimits limits_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> closing_{false};
    std::vector<std::unique_ptr<TTextTask>> slots_;
    std::vector<std::unique_ptr<TReader>> readers_;
    std::unique_ptr<TReader> jobReader_;
    std::vector<std::thread> threads_;

    std::atomic<std::uint64_t> head_{0};    // the oldest task not taken back (job's thread)
    std::atomic<std::uint64_t> claimed_{0}; // tasks taken by readers
    std::atomic<std::uint64_t> tail_{0};    // tasks handed over
    std::uint64_t filled_ = 0;              // tasks filled (job's thread), handed over in batches
    std::atomic<std::size_t> keptBytes_{0}; // rows kept with tasks, not yet taken back

    std::mutex mutex_;               // for the sleeps below, and the rows of tasks that hand them over early
    std::condition_variable work_;   // readers wait for tasks
    std::condition_variable room_;   // readers wait for the budget
    std::condition_variable headCv_; // the job's thread waits for the oldest task
    std::atomic<unsigned> sleepers_{0};
    std::atomic<unsigned> roomWaiters_{0};
    std::atomic<bool> headWaiting_{false};
    std::atomic<bool> headHeld_{false}; // the oldest task's reader waits for its rows to be taken

    bool dropping_ = false; // a stop interrupted a task: later ones are dropped (job's thread)
    std::chrono::steady_clock::time_point lastWaiting_{}; // the last wait step while the job helps
    std::vector<TTextRecord> taking_;                     // the job's thread's copy of rows being taken
};

} // namespace ferrant
