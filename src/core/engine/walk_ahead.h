#pragma once
// TWalkAhead: the directory walk of one scan, run ahead of its consumer. A planner thread walks
// the folders depth-first (each folder's own entries, then its subfolders one by one) and decides
// what the scan needs of each entry, a few helper threads read the metadata (statx) of the
// entries the scan will look at and list the subfolders the planner comes to next, and the
// scanning thread takes the results in exactly the walk's order through next().
//
// The listings read ahead follow the walk's own order: a helper that has listed a folder offers
// its subfolders, and helpers take the newest offer first, so that they crawl depth-first a
// little ahead of the planner. The planner takes a listing that is ready, waits for one that is
// being read, and lists a folder itself when no helper has started it; it never leaves its order.
// How far the helpers may run ahead is bounded in folders, entries and descriptors.
//
// The walk keeps per level only what that level still needs: its place in the path, the names
// of its subfolders not entered yet, and while it has such subfolders an open descriptor (or,
// once the descriptor had to be given up for a deeper level, the folder's identity, so that it
// is reopened from a kept ancestor and checked). It never recurses, so a tree of any depth costs
// neither stack nor a listing buffer per level. A folder that cannot be entered for want of
// descriptors is handed to the consumer as "not entered" instead of being dropped.
//
// With no helper threads the consumer runs the planner itself, one step whenever it has nothing
// left to take; the order and the results are the same.
//
// The class is written in four files: walk_ahead.cpp (the planner and next()), walk_queue.cpp
// (the chunks between the threads), walk_prefetch.cpp (the helpers and the listings they read
// ahead) and walk_fds.cpp (the descriptors), with what they share in walk_internals.h.

#include "core/platform/dirlist.h"
#include "core/platform/open_folder.h"
#include "core/platform/thread_crew.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace ferrant {

// What the scan does with one entry, decided from its name and type alone.
enum : std::uint8_t {
    kPlanSkip = 0,      // not a candidate: nothing is reported
    kPlanVisitOnly = 1, // reported as visited, but its name cannot match: no metadata needed
    kPlanStat = 2,      // its metadata is read
    kPlanKindMask = 3,
    kPlanArchive = 4,      // an archive to look into
    kPlanTextExcluded = 8, // looked into as an archive, but not offered itself
};

// The scan's decisions that the walk needs.
class TWalkRules {
public:
    virtual ~TWalkRules() = default;
    // Planner thread. folder has a trailing "/". True when its own entries are left out.
    virtual bool folderExcluded(const std::string& folder) = 0;
    // Any thread (the helpers ask it before they list a subfolder ahead of the planner): true
    // when the subfolder folder (trailing "/") is not entered at all; otherwise shortReadIsEnd
    // (the parent's on entry) is set for its file system. The answer depends on folder alone.
    virtual bool skipSubfolder(const std::string& folder, bool& shortReadIsEnd) const = 0;
    // Any thread (helpers plan the entries they read ahead): the plan (kPlan... bits) of an entry.
    virtual std::uint8_t plan(std::string_view name, bool isFolder) const = 0;
};

struct TWalkEntry {
    std::uint32_t nameOffset = 0; // into the chunk's text
    std::uint32_t nameLength = 0;
    bool isFolder = false;
    std::uint8_t plan = kPlanSkip;
    bool statOk = false; // plan kPlanStat: the metadata was read
    platform::TDirEntryStat stat;
};

class TWalkFd;

// One step of the walk as the consumer sees it.
struct TWalkEvent {
    enum class TKind : std::uint8_t {
        Folder,     // a folder begins: depth, text = its name (the start folder's path at depth 0)
        Entries,    // the next entries of the folder that began last: [firstEntry, endEntry)
        NotEntered, // text = the path (trailing "/") of a folder that could not be entered
        Unreadable, // text = the path (trailing "/") of a folder that could not be opened
        End,        // the walk is over
    };
    TKind kind = TKind::End;
    bool any = false;      // Folder: it had at least one entry
    bool excluded = false; // Folder: its own entries are left out (no Entries follow)
    std::uint32_t depth = 0;
    // Entries of the folders above looked at by the subfolder pass since the previous event (the
    // subfolder that begins here included).
    std::uint64_t passedEntries = 0;
    std::uint32_t textOffset = 0, textLength = 0;
    std::uint32_t firstEntry = 0, endEntry = 0;
    std::uint32_t fdIndex = 0; // Entries: the folder's descriptor in the chunk
};

// A run of events, handed over between the walk's threads as one piece.
struct TWalkChunk {
    std::vector<TWalkEvent> events;
    std::vector<TWalkEntry> entries;
    std::string text; // names, each followed by a NUL

    std::string_view textOf(const TWalkEvent& e) const { return {text.data() + e.textOffset, e.textLength}; }
    std::string_view nameOf(const TWalkEntry& e) const { return {text.data() + e.nameOffset, e.nameLength}; }

private:
    friend class TWalkAhead;
    std::vector<std::shared_ptr<TWalkFd>> fds; // the folders, while the metadata is still to be read
    int state = 0;                             // 0 to read, 1 being read, 2 ready
    std::size_t toStat = 0;                    // entries whose metadata is to be read
};

// The number of helper threads a walk uses: the usable CPUs, at most 8, when n < 0 (the default);
// otherwise n (0: the consumer does everything itself). For tests and the single-core case.
void setWalkHelpers(int n);
int walkHelpers();

class TWalkAhead {
public:
    explicit TWalkAhead(TWalkRules& rules);
    // Stops the helpers and waits for them.
    ~TWalkAhead();
    TWalkAhead(const TWalkAhead&) = delete;
    TWalkAhead& operator=(const TWalkAhead&) = delete;

    // Starts the walk of folder (trailing "/"); with withSubfolders the folders below it too.
    // oneThread: the walk runs on the thread that calls next(), with no helpers. maxThreads >= 0:
    // at most that many threads of its own (the planner and its helpers) beside that thread.
    void start(const std::string& folder, bool withSubfolders, bool shortReadIsEnd, bool oneThread = false,
               int maxThreads = -1);
    // The next chunk, valid until the next call; ends with an End chunk, then nullptr.
    const TWalkChunk* next();

private:
    struct TChild {
        std::uint32_t offset;
        std::uint32_t length;
        std::uint64_t passedBefore; // entries of the subfolder pass up to and including this one
    };
    struct TPrefetch;
    using TPrefetchPtr = std::shared_ptr<TPrefetch>;
    struct TLevel {
        std::size_t pathLength = 0; // of the planner's path up to this folder
        std::shared_ptr<TWalkFd> fd;
        TPrefetchPtr listing;              // the folder's listing as a helper read it, if one did
        std::vector<TPrefetchPtr> offers;  // per subfolder (children's order): its listing ahead
        std::size_t plannerOffersFrom = 0; // the offers the planner made, to be published
        std::vector<std::uint32_t> key;    // its place in the walk's order (see TPrefetch)
        platform::TFileId id;              // identity, kept when the descriptor is given up
        bool idKnown = false;
        bool listed = false;
        bool shortReadIsEnd = false;
        std::string childNames;
        std::vector<TChild> children;
        std::size_t nextChild = 0;
        std::uint64_t trailing = 0; // entries of the subfolder pass after the last subfolder
    };

    // Planner: one step (list part of a folder, enter a subfolder, or leave a level). False once
    // the End chunk was queued.
    bool step();
    void listSome(TLevel& level);
    TWalkChunk& entriesChunk(const TLevel& level);
    void takeListing(TLevel& level);
    // The next entry of the level being listed (curName_, curFolder_): from the reader that
    // continues its listing, or from reader_.
    bool nextEntry(TLevel& level);
    // Sets up the listing ahead of the subfolder name of a folder (path: the folder's, trailing
    // "/"), or returns nullptr where none is wanted.
    TPrefetchPtr offer(const std::shared_ptr<TWalkFd>& parent, std::string_view path, std::string_view name,
                       bool shortReadIsEnd, const std::vector<std::uint32_t>& parentKey,
                       std::uint32_t ordinal) const;
    static bool comesLater(const TPrefetchPtr& a, const TPrefetchPtr& b);
    // Hands offers to the helpers, the first one to be taken first.
    void publish(std::vector<TPrefetchPtr>& offers, std::size_t from);
    // Lock held: adds offers[from...] to offered_; true when an idle helper is to be woken (one at
    // most, who wakes the next).
    bool offerLocked(std::vector<TPrefetchPtr>& offers, std::size_t from);
    // Lock held: an idle helper would find something to do.
    bool moreForHelpersLocked();
    // Planner: the listing of an offer once it is read, or nullptr when the planner is to list the
    // folder itself.
    TPrefetchPtr take(const TPrefetchPtr& offer);
    // Helper, lock held: an offer to list now, or nullptr; or a few of them, into batch.
    TPrefetchPtr claimOffer();
    std::size_t claimOffers(std::vector<TPrefetchPtr>& batch);
    // Helper: opens the folders of the batch's offers, all at once.
    void openAhead(std::vector<TPrefetchPtr>& batch);
    void readAhead(TPrefetch& p, std::unique_ptr<platform::TDirReader>& reader);
    // Helper: opens and lists the batch's folders, each handed to the planner once read.
    void readAheadBatch(std::vector<TPrefetchPtr>& batch, std::unique_ptr<platform::TDirReader>& reader,
                        std::vector<TPrefetchPtr>& offers);
    void enterNextChild();
    void leaveLevel();
    using TOpen = platform::TOpenFolder::TOpen;
    // Opens the subfolder name of the top level into folder; Failed when it cannot be opened (an
    // empty folder), NoDescriptors when there are none for it even after giving up other levels'
    // descriptors and waiting for the helpers'.
    TOpen openChild(std::string_view name, platform::TOpenFolder& folder);
    // What the planner does when an open finds no descriptor: closes what waits to be closed,
    // gives up another level's descriptor (all but keep's) or waits for the helpers to give
    // theirs back. True when it is worth trying again.
    class TRoomForFds {
    public:
        TRoomForFds(TWalkAhead& walk, std::size_t keep);
        bool operator()();

    private:
        TWalkAhead& walk_;
        std::size_t keep_;
        long held_; // the walks' descriptors at the last try
        int tries_ = 0;
    };
    bool ensureTopOpen();
    bool reopenLevel(std::size_t index);
    bool giveUpOneFd(std::size_t keep);
    bool waitForFds();
    TWalkEvent& addEvent(TWalkEvent::TKind kind, std::string_view text);
    // Hands the chunk being built to the queue (when it holds anything).
    void flush();
    void push(std::unique_ptr<TWalkChunk> chunk);
    void plannerLoop();
    void helperLoop();
    void readChunk(TWalkChunk& chunk) const;
    TWalkChunk* claimable();
    // The walk's lock, taken spinning a little before sleeping.
    std::unique_lock<std::mutex> hold();
    // Lock held: waits on cv until done(), first without sleeping for a little while, watching
    // epoch for a change; sleepers counts the threads asleep.
    template <class TDone>
    void waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 const std::atomic<std::uint64_t>& epoch, TDone done,
                 std::atomic<std::size_t>* sleepers = nullptr);
    void releaseLevelFd(TLevel& level);
    // The same, the descriptor closed later by a helper.
    void retireLevelFd(TLevel& level);
    void retire(std::shared_ptr<void>&& garbage);
    void finishChildren(TLevel& level);

    TWalkRules& rules_;
    bool withSubfolders_ = false;
    bool threaded_ = false;

    // Planner state (planner thread, or the consumer when not threaded).
    std::vector<TLevel> levels_;
    std::string path_;
    std::string topPath_;
    platform::TDirReader reader_;
    platform::TDirReader* current_ = &reader_; // the reader of the level being listed
    std::string_view curName_;
    bool curFolder_ = false;
    bool listing_ = false;  // the top level's folder is being listed
    bool hasEntry_ = false; // reader_ has a current entry
    bool curExcluded_ = false;
    std::uint64_t passed_ = 0;  // subfolder-pass entries counted for the level being listed
    std::uint64_t pending_ = 0; // subfolder-pass entries not yet handed out
    bool ended_ = false;
    std::size_t lowestFd_ = 0; // no level below this one holds a descriptor
    std::size_t levelFds_ = 0;

    std::unique_ptr<TWalkChunk> building_;
    bool entriesOpen_ = false; // the last event of building_ is the listed folder's Entries
    std::atomic<bool> consumerWaiting_{false};

    // The queue between planner, helpers and consumer.
    std::mutex mutex_;
    std::condition_variable work_;  // helpers: a chunk to read, or the end
    std::condition_variable ready_; // consumer: a chunk added or read, or the planner done
    std::condition_variable room_;  // planner: a chunk taken or read
    std::deque<std::unique_ptr<TWalkChunk>> queue_;
    std::uint64_t frontSeq_ = 0;   // sequence number of queue_.front()
    std::uint64_t readCursor_ = 0; // every chunk before this one is claimed or ready
    std::size_t queuedEntries_ = 0;
    std::size_t unread_ = 0; // chunks whose metadata is still to be read
    bool plannerDone_ = false;
    std::atomic<bool> cancel_{false};
    // Moved on, under mutex_, with anything that may give the helpers work or the consumer a
    // chunk: threads that wait watch them for a while before they sleep.
    std::atomic<std::uint64_t> workEpoch_{0};
    std::atomic<std::uint64_t> readyEpoch_{0};
    // Whether waits spin before they sleep: judged at the start and again now and then.
    std::atomic<bool> spin_{false};
    std::chrono::steady_clock::time_point spinJudged_;
    std::size_t stepsSinceJudged_ = 0; // planner
    static constexpr std::size_t kStepsPerSpinCheck = 256;
    static constexpr auto kSpinCheckEvery = std::chrono::milliseconds(20);
    void judgeSpinning();
    // What the consumer and the planner sleep for (under mutex_): each is woken only for that.
    enum class TAwait : std::uint8_t { Nothing, Chunk, Front, Room, Fds };
    TAwait consumerAwaits_ = TAwait::Nothing;              // a chunk queued, or the front one read
    TAwait plannerAwaits_ = TAwait::Nothing;               // room in the queue, or descriptors
    std::unique_ptr<TWalkChunk> taken_;                    // the chunk the consumer holds
    std::unique_ptr<platform::TThreadCrew::TGroup> tasks_; // the planner and the helpers
    long fdBudget_ = 0;

    // Listings read ahead: the offers not taken up yet (under mutex_, a heap with the first in
    // the walk's order on top); how many are being read or wait for the planner, with their
    // entries.
    bool prefetch_ = false;
    std::size_t helperCount_ = 0; // the walk's threads, set before they start
    std::vector<TPrefetchPtr> offered_;
    std::atomic<std::size_t> aheadFolders_{0};
    std::atomic<std::size_t> aheadEntries_{0};
    std::size_t maxAheadFolders_ = 0;
    std::atomic<std::size_t> idleHelpers_{0};
    std::vector<std::shared_ptr<void>> retired_;       // planner: descriptors and listings to be let go
    std::vector<std::shared_ptr<void>> retiredShared_; // under mutex_: handed to the helpers
};

} // namespace ferrant
