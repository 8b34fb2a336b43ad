#pragma once
// TBucketsAhead: the content buckets of the runs of equal-size files that the comparison's walk
// comes to next, hashed on a few threads while the walk compares the runs before them. Most runs
// of a real tree hold two or three files; hashed one after the other on the walk's thread, their
// opens and reads would take most of the comparison.
//
// The walk asks for each run in its order (take). The runs after it, up to a window of files, are
// found by reading the list ahead on the calling thread (readRecords, which leaves the list's own
// read buffers alone), and their paths are handed to the threads; the buckets of a run are those
// contentBuckets gives, whichever thread took them. A run with an archive member is not hashed
// ahead (its buckets come from TMemberContents), nor is a run too long for the window: take hashes
// that one at once, on all the threads it may use.

#include "core/duplicates/content_buckets.h"
#include "core/platform/thread_crew.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ferrant {

class TVLM;

class TBucketsAhead {
public:
    // list: the sorted scan list, with count records; it must not change in size, order, sizes or
    // paths while this lives (the walk changes only group numbers and signatures). The files of a
    // bucket are also compared byte for byte (see contentBuckets) where they are no longer than
    // knownUpTo; firstBlock is the length of the comparison's first block.
    TBucketsAhead(TVLM& list, std::int64_t count, std::int64_t firstBlock, std::int64_t knownUpTo);
    // Stops the hashing of what was not taken and waits for the threads.
    ~TBucketsAhead();
    TBucketsAhead(const TBucketsAhead&) = delete;
    TBucketsAhead& operator=(const TBucketsAhead&) = delete;

    // The buckets (as contentBuckets) of the n files from index first on, all of length size, with
    // what the byte-for-byte step learnt of them in held. stopped is asked, and idle called, on this thread
    // while it waits; once stopped answers true, the hashing ends and the buckets are incomplete (all -1).
    std::vector<std::int32_t> take(std::int64_t first, std::int64_t n, std::int64_t size,
                                   std::vector<THeldFile>& held, const std::function<bool()>& stopped,
                                   const std::function<void()>& idle);

    // For tests: the most files queued ahead, and the longest run hashed ahead (0 gives the
    // defaults).
    static void setWindowForTests(std::int64_t files, std::int64_t longestRun);

private:
    struct TRun {
        std::int64_t first = 0, n = 0, size = 0;
        std::vector<std::string> paths;
        std::vector<std::int32_t> bucket;
        std::vector<THeldFile> held;
        bool started = false, done = false; // under mutex_
    };

    void fill();
    // The next run from scan_ on; false at the end of what can be hashed ahead.
    bool nextRun(TRun& run, bool& ahead);
    const std::uint8_t* row(std::int64_t index);
    void hash(TRun& run) const;
    std::int64_t firstBlockOf(std::int64_t size) const;
    void workerLoop();
    void startWorkers();

    TVLM& list_;
    std::int64_t count_;
    std::int64_t firstBlock_, knownUpTo_;
    std::int64_t window_, longestRun_;
    std::int64_t scan_ = -1;      // where the reading ahead goes on; -1: not begun
    bool scanEnded_ = false;      // the rest of the list holds nothing to hash ahead
    std::int64_t filesAhead_ = 0; // files in queue_
    std::deque<std::unique_ptr<TRun>> queue_;
    std::vector<std::uint8_t> rows_; // a block of records read ahead, from rowsFirst_ on
    std::int64_t rowsFirst_ = 0, rowsCount_ = 0;

    std::mutex mutex_;
    std::condition_variable wake_; // work queued, or the end
    std::condition_variable done_; // a run hashed
    std::deque<TRun*> todo_;       // under mutex_
    bool ending_ = false;          // under mutex_
    std::atomic<bool> cancel_{false};
    unsigned workers_ = 0;
    std::unique_ptr<platform::TThreadCrew::TGroup> group_;
};

} // namespace ferrant
