#pragma once
// TMyThreadHandler: the supervisor of a multi-threaded run. It owns the turns (the semaphore
// "mySemaphore_frn" shared with every running instance of the program) and starts the workers one
// after the other: each next one 100 ms after the one before it, or at once when every worker
// started so far has already ended. It shows their counters every 50 ms, and when all have ended
// joins their lists into the job's result list in worker order and runs the job's Finish on the
// user-interface thread.

#include "core/platform/semaphore.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ferrant {

class TFunc;
class TSearchThread;
using TSearchThrArray = std::vector<std::unique_ptr<TSearchThread>>;

// The name of the shared turns.
inline constexpr const char* kSemaphoreName = "mySemaphore_frn";
// The name the supervisors open: kSemaphoreName unless a test chose a private one (set it before
// a run starts; an empty name restores kSemaphoreName).
std::string scanSemaphoreName();
void setScanSemaphoreName(const std::string& name);

class TMyThreadHandler {
public:
    // Opens the semaphore with limit turns and adopts the workers (gives each the job and this
    // supervisor). The job starts the supervisor's thread with start() as soon as it holds the
    // supervisor, so that the thread never sees the job without it.
    TMyThreadHandler(TFunc& job, TSearchThrArray& workers, int limit);
    // Starts the supervisor's thread (once).
    void start();
    // Waits for the thread, closes the semaphore and frees any workers left.
    ~TMyThreadHandler();
    TMyThreadHandler(const TMyThreadHandler&) = delete;
    TMyThreadHandler& operator=(const TMyThreadHandler&) = delete;

    // The supervisor's thread: start, poll, combine, Finish.
    void Execute();
    // Shows the workers' summed found and folder counts in the progress window, at the steps of
    // their bands and only when they changed.
    void ShowCounters();
    // Stops every worker (user-interface thread).
    void StopAll();
    // The job is being freed: the run ends without combining the lists and without Finish.
    void abandon() { abandoned_ = true; }
    // Makes the job's result list: worker 0's list, with the lists of the other workers appended
    // in index order. False when that failed; the job then keeps its previous result list.
    bool CombineLists();

    // A worker's turn: waits until one is free (true, give it back with giveTurn) or the worker
    // was stopped while waiting (false). At most limit workers of this job scan at once; all but
    // the first (index 0) also take a turn of the shared semaphore, so that a job always makes
    // progress however many turns other running instances hold.
    bool takeTurn(int index, const std::atomic<bool>& workerStopped);
    void giveTurn(int index);
    // A worker tells that it has ended its scan, so that the poll need not wait out its 50 ms.
    void workerEnded();

    // Calls f with the workers, under the lock with which they are freed at the end of the run
    // (f then sees none).
    void withWorkers(const std::function<void(const TSearchThrArray&)>& f);
    // True when every worker before worker index has ended its scan and streamed all of its
    // records to the job's row stream (row_stream.h): worker index may stream its own then.
    bool streamedBefore(int index);

    int limit() const { return limit_; }
    bool finished() const { return finished_.load(); }
    // The thread has done its last step (Finish has returned, or an error was reported).
    bool ended() const { return ended_.load(); }
    // Waits until ended() or until timeout has passed; ended() then.
    bool waitEnded(std::chrono::milliseconds timeout);
    // The thread was started (user-interface thread only).
    bool started() const { return thread_.joinable(); }
    bool combineResult() const { return combineResult_; }
    // Waits until the supervisor's thread has ended.
    void join();

private:
    void giveOwnTurn();
    void startWorkers();
    bool anyRunning() const;
    void finishUp();
    void freeWorkers();
    // Runs a progress window change on the user-interface thread.
    void show(const std::function<void()>& fn);

    platform::TSharedSemaphore semaphore_;
    const int limit_;
    // This job's own turns (limit of them).
    std::mutex turnsMutex_;
    std::condition_variable turnFreed_;
    int freeTurns_;
    TFunc& job_;
    TSearchThrArray& workers_;
    std::mutex workersMutex_; // StopAll and the freeing of the workers never overlap
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    std::atomic<bool> finished_{false};
    std::atomic<bool> stopFlag_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> ended_{false};
    std::mutex endedMutex_;
    std::condition_variable endedChanged_;
    std::atomic<bool> abandoned_{false};
    std::int64_t lastFound_ = -1;
    std::int64_t lastFolders_ = -1;
    bool shownFoundAboveZero_ = false;
    std::int64_t shownFound_ = -1; // the counts the progress window shows now
    std::int64_t shownFolders_ = -1;
    bool combineResult_ = false;
    std::atomic<bool> onUiThread_{false}; // the job's Finish is running on the user-interface thread
    std::thread thread_;
};

} // namespace ferrant
