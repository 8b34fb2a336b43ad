#pragma once
// A counting semaphore shared by every process of one user that opens it under the same name: the
// turns that bound how many scanning workers read disks at the same time, across all running
// instances of the program.
//
// It is a per-user System V semaphore set whose key is derived from the name and the user id
// (mode 0600). Turns are taken with SEM_UNDO, so a turn held by a process that dies comes back.
// The set also counts the processes that have it open: the first opener (nobody else has it open)
// sets the number of turns to its own limit, later openers share the turns as they are, and the
// last one to close it removes it, so that no stale set outlives the program.
//
// When the shared set cannot be had (no System V IPC, a foreign set under the key), the semaphore
// falls back to a process-local count with the same limit.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace ferrant::platform {

class TSharedSemaphore {
public:
    // Opens (or creates) the semaphore of name for this user with limit turns (at least 1).
    TSharedSemaphore(const std::string& name, int limit);
    ~TSharedSemaphore();
    TSharedSemaphore(const TSharedSemaphore&) = delete;
    TSharedSemaphore& operator=(const TSharedSemaphore&) = delete;

    // True when the turns are shared with other processes, false for the process-local fallback.
    bool isShared() const { return id_ >= 0; }

    // Waits without time limit for one turn, looking at stop every 50 ms: a set stop gives the
    // wait up. True when a turn was taken (give it back with release); false when the wait was
    // given up or the semaphore failed (nothing to give back).
    bool acquire(const std::atomic<bool>* stop = nullptr);
    // Gives back one turn taken by acquire.
    void release();

    // The number of free turns now (for tests and diagnostics); -1 when it cannot be read.
    int freeTurns() const;
    // How many processes have the shared set open now, this one included (for tests and
    // diagnostics); 1 for the process-local fallback, -1 when it cannot be read.
    int openers() const;

    // The key of a name for a user id: the same name and user always give the same key, never 0.
    static std::int32_t keyFor(const std::string& name, unsigned uid);

private:
    bool openShared(const std::string& name, int limit);
    void closeShared();
    bool acquireLocal(const std::atomic<bool>* stop);

    int id_ = -1;
    // The process-local fallback.
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    int localFree_ = 0;
};

} // namespace ferrant::platform
