#pragma once
// What the files of the folder walk share, and nothing else includes: the walk's limits, the
// descriptors of all walks, a listing read ahead, and the waits without sleeping. walk_ahead.cpp
// holds the planner and the consumer's next(), walk_queue.cpp the queue of chunks between the
// threads, walk_prefetch.cpp the helpers and the listings they read ahead, walk_fds.cpp the
// descriptors.

#include "core/engine/walk_ahead.h"
#include "core/platform/open_folder.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ferrant {
namespace walk {

// Entries per chunk: enough to keep a helper busy for a while, few enough that the helpers
// share one huge folder.
constexpr std::size_t kChunkEntries = 512;
constexpr std::size_t kChunkEvents = 256;
// How far the planner may run ahead of the consumer.
constexpr std::size_t kMaxQueuedEntries = 64 * 1024;
constexpr std::size_t kMaxQueuedChunks = 4096;
// Descriptors one walk keeps for the levels that still have subfolders to enter; a deeper tree
// gives up the shallowest ones and reopens them when it comes back.
constexpr std::size_t kMaxLevelFds = 64;
// Listings read ahead of the planner: a folder's first entries (the planner reads the rest of a
// bigger one), at most this many folders and entries waiting, and none below this path length
// or depth (a deeper tree is walked by the planner alone). A thousand folders ahead keep the
// helpers going through runs of small folders, where 256 held them up half of the time; two
// walks at once still hold well within the descriptor table reserved at the start.
constexpr std::size_t kAheadEntriesPerFolder = 4096;
constexpr std::size_t kMaxAheadFolders = 1024;
constexpr std::size_t kMaxAheadEntries = 256 * 1024;
constexpr std::size_t kMaxAheadPath = 4096;
constexpr std::size_t kMaxAheadDepth = 256;
// Below this many descriptors for the walks nothing is read ahead: the planner needs them.
constexpr long kMinFdsToReadAhead = 256;
// Listings a helper takes on at a time, their folders opened in one go.
constexpr std::size_t kOpenBatch = 16;
// Descriptors the planner hands to the helpers to close at a time.
constexpr std::size_t kRetireBatch = 32;

// Descriptors held by all walks of the process.
extern std::atomic<long> gWalkFds;
// Descriptors of the walks are closed in batches while this holds (see walk_fds.cpp).
extern std::atomic<bool> gBatchCloses;
// Descriptors the rest of the program may need while walks run (lists, archives, settings).
long fdBudget();
// Closes a walk's folder: at once, or with the next batch.
void closeWalkFd(platform::TOpenFolder& folder);
// Closes what waits to be closed: at the end of a walk, and wherever descriptors run short.
void flushWalkCloses();

inline void pauseBriefly() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Waits up to about limit for done() to hold, without sleeping.
template <class TDone> bool spinFor(std::chrono::microseconds limit, TDone done) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (done()) return true;
            pauseBriefly();
        }
        if (std::chrono::steady_clock::now() >= until) return done();
    }
}

// How long a thread of a walk that runs out of work waits for more without sleeping. Work comes
// in bursts a few microseconds apart, and putting a thread to sleep and waking it costs two
// system calls and tens of microseconds (more in a virtual machine); beyond this, it sleeps.
constexpr auto kIdleSpin = std::chrono::microseconds(50);
// Tries at taking the walk's lock before a thread sleeps on it: it is held for short moments.
constexpr int kLockSpins = 200;

inline void lockSpinning(std::mutex& m) {
    for (int i = 0; i < kLockSpins; ++i) {
        if (m.try_lock()) return;
        pauseBriefly();
    }
    m.lock();
}

// The lock, taken after lockSpinning.
inline void relock(std::unique_lock<std::mutex>& lock) {
    std::mutex* m = lock.release();
    lockSpinning(*m);
    lock = std::unique_lock<std::mutex>(*m, std::adopt_lock);
}

} // namespace walk

// A folder the walk holds open, counted among the walk's descriptors while it lives.
class TWalkFd {
public:
    explicit TWalkFd(platform::TOpenFolder&& folder) : folder_(std::move(folder)) {
        walk::gWalkFds.fetch_add(1, std::memory_order_relaxed);
    }
    ~TWalkFd() { walk::closeWalkFd(folder_); }
    TWalkFd(const TWalkFd&) = delete;
    TWalkFd& operator=(const TWalkFd&) = delete;
    const platform::TOpenFolder& folder() const { return folder_; }
    int fd() const { return folder_.descriptor(); }

private:
    platform::TOpenFolder folder_;
};

// A subfolder's listing, read ahead of the planner by a helper.
struct TWalkAhead::TPrefetch {
    // Offered: waits for a helper. Reading: a helper lists it. Read: waits for the planner.
    // Planner: the planner has it, or lists the folder itself.
    enum class TState : std::uint8_t { Offered, Reading, Read, Planner };
    // Moved on by compare-and-swap (see take), so that neither side needs the walk's lock.
    std::atomic<TState> state{TState::Offered};
    // Not held: a pending offer must not keep a descriptor the planner gave up for a deeper level.
    std::weak_ptr<TWalkFd> parent;
    std::string path;             // with a trailing "/"
    std::uint32_t nameOffset = 0; // of the folder's own name in path
    // Its place in the walk's order: the subfolder numbers from the start folder down. The
    // helpers take the offer that comes first.
    std::vector<std::uint32_t> key;
    bool shortReadIsEnd = false;

    // What the helper read.
    std::shared_ptr<TWalkFd> fd; // nullptr: the folder could not be opened
    bool noFds = false;          // nor tried, for want of descriptors: the planner tries itself
    // The entries in the chunks' form (names in text, each followed by a NUL) with their plans,
    // the subfolders among them (as a level keeps them) with an offer each, and the entries seen
    // by the subfolder pass since the last subfolder.
    std::vector<TWalkEntry> entries;
    std::string text;
    std::vector<TChild> children;
    std::string childNames;
    std::vector<TPrefetchPtr> offers;
    std::uint64_t passed = 0;
    std::unique_ptr<platform::TDirReader> rest; // the folder goes on: the planner reads on here
};

// Here rather than in one file: the planner, the helpers and next() all wait with it.
template <class TDone>
void TWalkAhead::waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                         const std::atomic<std::uint64_t>& epoch, TDone done,
                         std::atomic<std::size_t>* sleepers) {
    if (done()) return;
    if (spin_.load(std::memory_order_relaxed)) {
        // Without the lock, so that the thread that brings the work is not held up by it.
        const auto until = std::chrono::steady_clock::now() + walk::kIdleSpin;
        do {
            const std::uint64_t seen = epoch.load(std::memory_order_acquire);
            lock.unlock();
            const bool moved = walk::spinFor(std::chrono::duration_cast<std::chrono::microseconds>(
                                                 until - std::chrono::steady_clock::now()),
                                             [&] { return epoch.load(std::memory_order_acquire) != seen; });
            walk::relock(lock);
            if (done()) return;
            if (!moved) break;
        } while (std::chrono::steady_clock::now() < until);
    }
    if (sleepers) ++*sleepers;
    cv.wait(lock, done);
    if (sleepers) --*sleepers;
}

} // namespace ferrant
