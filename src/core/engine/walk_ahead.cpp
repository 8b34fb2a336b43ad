#include "core/engine/walk_ahead.h"

#include "core/platform/batch_io.h"
#include "core/platform/process.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>

namespace ferrant {
namespace {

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

std::atomic<int> gHelpers{-1};
// Descriptors held by all walks of the process.
std::atomic<long> gWalkFds{0};

// Descriptors the rest of the program may need while walks run (lists, archives, settings).
long fdBudget() {
    const long soft = platform::openFileLimit();
    if (soft < 0) return 1L << 20;
    return std::max(2L, soft - 24 - soft / 16);
}

} // namespace

namespace {

// Descriptors of the walks closed in batches (one submission each, a batch as big as the ring
// of batch_io) once the kernel is known to take batches; until then, and without, one by one.
constexpr std::size_t kCloseBatch = 64;
std::atomic<bool> gBatchCloses{false};
std::mutex gCloseMutex;
std::vector<int> gToClose;

void closeBatch(std::vector<int>& fds) {
    platform::closeAll(fds);
    gWalkFds.fetch_sub(static_cast<long>(fds.size()), std::memory_order_relaxed);
    fds.clear();
}

void closeWalkFd(platform::TOpenFolder& folder) {
    if (!gBatchCloses.load(std::memory_order_relaxed)) {
        folder.close();
        gWalkFds.fetch_sub(1, std::memory_order_relaxed);
        return;
    }
    std::vector<int> batch;
    {
        std::lock_guard lock(gCloseMutex);
        gToClose.push_back(folder.release());
        if (gToClose.size() < kCloseBatch) return;
        batch.swap(gToClose);
    }
    closeBatch(batch);
}

// Closes what waits to be closed: at the end of a walk, and wherever descriptors run short.
void flushWalkCloses() {
    std::vector<int> batch;
    {
        std::lock_guard lock(gCloseMutex);
        batch.swap(gToClose);
    }
    if (!batch.empty()) closeBatch(batch);
}

} // namespace

// A folder the walk holds open, counted among the walk's descriptors while it lives.
class TWalkFd {
public:
    explicit TWalkFd(platform::TOpenFolder&& folder) : folder_(std::move(folder)) {
        gWalkFds.fetch_add(1, std::memory_order_relaxed);
    }
    ~TWalkFd() { closeWalkFd(folder_); }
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

namespace {

void pauseBriefly() {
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

void lockSpinning(std::mutex& m) {
    for (int i = 0; i < kLockSpins; ++i) {
        if (m.try_lock()) return;
        pauseBriefly();
    }
    m.lock();
}

// The lock, taken after lockSpinning.
void relock(std::unique_lock<std::mutex>& lock) {
    std::mutex* m = lock.release();
    lockSpinning(*m);
    lock = std::unique_lock<std::mutex>(*m, std::adopt_lock);
}

} // namespace

void setWalkHelpers(int n) {
    gHelpers = n;
}

int walkHelpers() {
    const int n = gHelpers.load();
    if (n >= 0) return n;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores <= 1 ? 0 : static_cast<int>(std::min(cores, 8u));
}

TWalkAhead::TWalkAhead(TWalkRules& rules) : rules_(rules) {}

std::unique_lock<std::mutex> TWalkAhead::hold() {
    lockSpinning(mutex_);
    return std::unique_lock<std::mutex>(mutex_, std::adopt_lock);
}

template <class TDone>
void TWalkAhead::waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                         const std::atomic<std::uint64_t>& epoch, TDone done,
                         std::atomic<std::size_t>* sleepers) {
    if (done()) return;
    if (spin_) {
        // Without the lock, so that the thread that brings the work is not held up by it.
        const auto until = std::chrono::steady_clock::now() + kIdleSpin;
        do {
            const std::uint64_t seen = epoch.load(std::memory_order_acquire);
            lock.unlock();
            const bool moved = spinFor(std::chrono::duration_cast<std::chrono::microseconds>(
                                           until - std::chrono::steady_clock::now()),
                                       [&] { return epoch.load(std::memory_order_acquire) != seen; });
            relock(lock);
            if (done()) return;
            if (!moved) break;
        } while (std::chrono::steady_clock::now() < until);
    }
    if (sleepers) ++*sleepers;
    cv.wait(lock, done);
    if (sleepers) --*sleepers;
}

TWalkAhead::~TWalkAhead() {
    {
        const auto lock = hold();
        cancel_ = true;
        workEpoch_.fetch_add(1, std::memory_order_release);
        readyEpoch_.fetch_add(1, std::memory_order_release);
    }
    work_.notify_all();
    ready_.notify_all();
    room_.notify_all();
    if (tasks_) tasks_->wait();
    // Every descriptor of the walk goes here, and none is left waiting to be closed.
    taken_.reset();
    queue_.clear();
    building_.reset();
    levels_.clear();
    offered_.clear();
    retired_.clear();
    retiredShared_.clear();
    flushWalkCloses();
}

void TWalkAhead::start(const std::string& folder, bool withSubfolders, bool shortReadIsEnd) {
    withSubfolders_ = withSubfolders;
    fdBudget_ = fdBudget();
    topPath_ = folder;
    path_ = folder;
    TLevel top;
    top.pathLength = path_.size();
    top.shortReadIsEnd = shortReadIsEnd;
    platform::TOpenFolder handle;
    const TOpen opened = handle.open(folder);
    if (opened == TOpen::Opened) {
        top.fd = std::make_shared<TWalkFd>(std::move(handle));
        levelFds_ = 1;
    } else if (opened == TOpen::NoDescriptors) {
        addEvent(TWalkEvent::TKind::NotEntered, folder);
        top.listed = true; // nothing to list, nothing to enter
    }
    levels_.push_back(std::move(top));
    // Closes wait for a batch only while descriptors are plenty: a walk that is short of them
    // closes at once, and what waits goes now.
    if (fdBudget_ < kMinFdsToReadAhead) {
        gBatchCloses = false;
        flushWalkCloses();
    } else if (!gBatchCloses.load(std::memory_order_relaxed) && platform::batchRingInUse()) {
        gBatchCloses = true;
    }
    const int helpers = walkHelpers();
    threaded_ = helpers > 0;
    if (!threaded_) return;
    // Waiting without sleeping pays only where the walk's threads do not take each other's cores.
    spin_ = std::thread::hardware_concurrency() >= 4;
    helperCount_ = static_cast<std::size_t>(helpers);
    prefetch_ = withSubfolders && helpers > 1 && fdBudget_ >= kMinFdsToReadAhead;
    maxAheadFolders_ = std::min<std::size_t>(kMaxAheadFolders, static_cast<std::size_t>(fdBudget_ / 8));
    tasks_ = std::make_unique<platform::TThreadCrew::TGroup>(platform::TThreadCrew::ofThisThread());
    tasks_->run([this] { plannerLoop(); });
    for (int i = 1; i < helpers; ++i)
        tasks_->run([this] { helperLoop(); });
}

// --- The planner ---------------------------------------------------------------------------

void TWalkAhead::plannerLoop() {
    try {
        while (step()) {
            // Handed over in pieces of some size: a hand-over per folder would cost more in
            // waking threads than the listing itself. A consumer left waiting gets what there is
            // once a piece holds a few entries.
            if (building_ &&
                (building_->entries.size() >= kChunkEntries || building_->events.size() >= kChunkEvents ||
                 (consumerWaiting_.load(std::memory_order_relaxed) &&
                  building_->entries.size() >= kChunkEntries / 8)))
                flush();
            if (cancel_.load(std::memory_order_relaxed)) break;
        }
        flush();
    } catch (...) {
        // The walk ends here; the consumer sees the end of what was queued.
    }
    {
        const auto lock = hold();
        plannerDone_ = true;
        workEpoch_.fetch_add(1, std::memory_order_release);
        readyEpoch_.fetch_add(1, std::memory_order_release);
    }
    ready_.notify_all();
    work_.notify_all();
}

bool TWalkAhead::step() {
    if (ended_) return false;
    if (levels_.empty()) {
        addEvent(TWalkEvent::TKind::End, {}).passedEntries = pending_;
        pending_ = 0;
        ended_ = true;
        flush();
        return true;
    }
    TLevel& top = levels_.back();
    if (!top.listed)
        listSome(top);
    else if (top.nextChild < top.children.size())
        enterNextChild();
    else
        leaveLevel();
    return true;
}

void TWalkAhead::listSome(TLevel& level) {
    const std::size_t depth = levels_.size() - 1;
    if (!listing_) {
        if (!level.listing) {
            reader_.attach(level.fd ? level.fd->fd() : -1);
            reader_.setShortReadIsEnd(level.shortReadIsEnd);
        }
        level.plannerOffersFrom = SIZE_MAX;
        hasEntry_ = level.fd && (level.listing ? !level.listing->entries.empty() : nextEntry(level));
        curExcluded_ = hasEntry_ && rules_.folderExcluded(path_);
        std::string_view name = path_;
        if (depth > 0) {
            const std::size_t from = levels_[depth - 1].pathLength;
            name = name.substr(from, level.pathLength - from - 1);
        }
        TWalkEvent& begin = addEvent(TWalkEvent::TKind::Folder, name);
        begin.depth = static_cast<std::uint32_t>(depth);
        begin.any = hasEntry_;
        begin.excluded = curExcluded_;
        begin.passedEntries = pending_;
        pending_ = 0;
        listing_ = true;
        passed_ = 0;
        if (level.listing) {
            takeListing(level);
            hasEntry_ = nextEntry(level); // what the helper left to read
        }
    }
    for (std::size_t n = 0; hasEntry_ && n < kChunkEntries; ++n) {
        const std::string_view name = curName_;
        const bool folder = curFolder_;
        if (!curExcluded_) {
            TWalkChunk& c = entriesChunk(level);
            TWalkEntry e;
            e.nameOffset = static_cast<std::uint32_t>(c.text.size());
            e.nameLength = static_cast<std::uint32_t>(name.size());
            e.isFolder = folder;
            e.plan = rules_.plan(name, folder);
            if ((e.plan & kPlanKindMask) == kPlanStat) ++c.toStat;
            c.text.append(name).push_back('\0');
            c.entries.push_back(e);
            ++c.events.back().endEntry;
        }
        if (withSubfolders_) {
            ++passed_;
            if (folder) {
                level.children.push_back({static_cast<std::uint32_t>(level.childNames.size()),
                                          static_cast<std::uint32_t>(name.size()), passed_});
                level.childNames.append(name);
                passed_ = 0;
                if (prefetch_) {
                    if (level.plannerOffersFrom == SIZE_MAX) level.plannerOffersFrom = level.offers.size();
                    level.offers.push_back(offer(level.fd, path_, name, level.shortReadIsEnd, level.key,
                                                 static_cast<std::uint32_t>(level.children.size() - 1)));
                }
            }
        } else if (curExcluded_) {
            hasEntry_ = false; // nothing of this folder is wanted
            break;
        }
        hasEntry_ = nextEntry(level);
        if (building_ && building_->entries.size() >= kChunkEntries) flush();
    }
    if (hasEntry_) return;
    level.trailing = passed_;
    level.listed = true;
    listing_ = false;
    entriesOpen_ = false;
    if (level.listing)
        retire(std::move(level.listing)); // its reader only borrowed the descriptor, which the level keeps
    else
        reader_.close();
    if (level.plannerOffersFrom != SIZE_MAX) publish(level.offers, level.plannerOffersFrom);
    if (level.children.empty()) finishChildren(level);
}

// The chunk being built, its last event the Entries of the level being listed.
TWalkChunk& TWalkAhead::entriesChunk(const TLevel& level) {
    if (!building_) building_ = std::make_unique<TWalkChunk>();
    TWalkChunk& c = *building_;
    if (!entriesOpen_) {
        TWalkEvent e;
        e.kind = TWalkEvent::TKind::Entries;
        e.fdIndex = static_cast<std::uint32_t>(c.fds.size());
        e.firstEntry = e.endEntry = static_cast<std::uint32_t>(c.entries.size());
        c.fds.push_back(level.fd);
        c.events.push_back(e);
        entriesOpen_ = true;
    }
    return c;
}

// The entries a helper read ahead, with their plans, subfolders and offers, taken over whole.
void TWalkAhead::takeListing(TLevel& level) {
    TPrefetch& p = *level.listing;
    for (std::size_t i = 0; !curExcluded_ && i < p.entries.size();) {
        TWalkChunk& c = entriesChunk(level);
        const std::size_t n =
            std::min(p.entries.size() - i,
                     std::max<std::size_t>(1, kChunkEntries - std::min(kChunkEntries, c.entries.size())));
        const std::size_t textFrom = p.entries[i].nameOffset;
        const std::size_t textTo = i + n < p.entries.size() ? p.entries[i + n].nameOffset : p.text.size();
        const std::uint32_t shift = static_cast<std::uint32_t>(c.text.size() - textFrom);
        c.text.append(p.text, textFrom, textTo - textFrom);
        for (std::size_t k = i; k < i + n; ++k) {
            TWalkEntry e = p.entries[k];
            e.nameOffset += shift;
            if ((e.plan & kPlanKindMask) == kPlanStat) ++c.toStat;
            c.entries.push_back(e);
        }
        c.events.back().endEntry += static_cast<std::uint32_t>(n);
        i += n;
        if (c.entries.size() >= kChunkEntries) flush();
    }
    level.children = std::move(p.children);
    level.childNames = std::move(p.childNames);
    level.offers = std::move(p.offers); // handed to the helpers already
    passed_ = p.passed;
}

bool TWalkAhead::nextEntry(TLevel& level) {
    if (level.listing) {
        TPrefetch& p = *level.listing;
        if (!p.rest || !p.rest->next()) return false;
        curName_ = p.rest->name();
        curFolder_ = p.rest->isFolder();
        return true;
    }
    if (!reader_.next()) return false;
    curName_ = reader_.name();
    curFolder_ = reader_.isFolder();
    return true;
}

void TWalkAhead::releaseLevelFd(TLevel& level) {
    if (!level.fd) return;
    level.fd.reset();
    --levelFds_;
}

void TWalkAhead::retireLevelFd(TLevel& level) {
    if (!level.fd) return;
    retire(std::move(level.fd));
    --levelFds_;
}

void TWalkAhead::retire(std::shared_ptr<void>&& garbage) {
    // Closing a folder, or freeing a listing a helper made, costs the planner more than taking
    // the listing: with helpers about, the planner hands such things to them in batches.
    if (!prefetch_) {
        garbage.reset();
        return;
    }
    retired_.push_back(std::move(garbage));
    if (retired_.size() < kRetireBatch) return;
    bool wake = false;
    {
        const auto lock = hold();
        retiredShared_.insert(retiredShared_.end(), std::make_move_iterator(retired_.begin()),
                              std::make_move_iterator(retired_.end()));
        workEpoch_.fetch_add(1, std::memory_order_release);
        wake = idleHelpers_ > 0;
    }
    retired_.clear();
    if (wake) work_.notify_one();
}

void TWalkAhead::finishChildren(TLevel& level) {
    retireLevelFd(level);
    std::string().swap(level.childNames);
    std::vector<TChild>().swap(level.children);
    std::vector<TPrefetchPtr>().swap(level.offers);
    level.nextChild = 0;
}

void TWalkAhead::enterNextChild() {
    TLevel& parent = levels_.back();
    const std::size_t index = parent.nextChild++;
    const TChild child = parent.children[index];
    TPrefetchPtr ahead = index < parent.offers.size() ? std::move(parent.offers[index]) : nullptr;
    const bool last = parent.nextChild == parent.children.size();
    pending_ += child.passedBefore;
    const std::size_t parentLength = path_.size();
    path_.append(parent.childNames, child.offset, child.length).push_back('/');
    bool shortReadIsEnd = parent.shortReadIsEnd;
    TOpen opened = TOpen::Failed;
    platform::TOpenFolder folder;
    // An offer was made only for a subfolder that is entered, and it carries the answer of the
    // same question about its file system; without one, the planner asks.
    bool skip = false;
    if (ahead)
        shortReadIsEnd = ahead->shortReadIsEnd;
    else
        skip = rules_.skipSubfolder(path_, shortReadIsEnd);
    TPrefetchPtr listing = skip ? nullptr : take(ahead);
    if (listing && !listing->fd && listing->noFds) listing.reset();
    if (!skip && !listing)
        opened = openChild(std::string_view(path_).substr(parentLength, child.length), folder);
    if (last) finishChildren(levels_.back());
    if (skip || opened == TOpen::NoDescriptors) {
        if (!skip) addEvent(TWalkEvent::TKind::NotEntered, path_);
        path_.resize(parentLength);
        return;
    }
    TLevel level;
    level.pathLength = path_.size();
    level.shortReadIsEnd = shortReadIsEnd;
    if (listing) {
        level.key = std::move(listing->key);
    } else if (prefetch_ && levels_.back().key.size() < kMaxAheadDepth) {
        level.key.reserve(levels_.back().key.size() + 1);
        level.key = levels_.back().key;
        level.key.push_back(static_cast<std::uint32_t>(index));
    }
    if (listing && listing->fd) {
        level.fd = listing->fd;
        level.listing = std::move(listing);
        ++levelFds_;
    } else if (opened == TOpen::Opened) {
        level.fd = std::make_shared<TWalkFd>(std::move(folder));
        ++levelFds_;
    }
    levels_.push_back(std::move(level));
}

void TWalkAhead::leaveLevel() {
    TLevel& level = levels_.back();
    pending_ += level.trailing;
    retireLevelFd(level);
    levels_.pop_back();
    if (!levels_.empty()) path_.resize(levels_.back().pathLength);
    lowestFd_ = std::min(lowestFd_, levels_.size());
}

TWalkAhead::TOpen TWalkAhead::openChild(std::string_view name, platform::TOpenFolder& folder) {
    const std::size_t top = levels_.size() - 1;
    if (!ensureTopOpen()) return TOpen::NoDescriptors;
    char cname[NAME_MAX + 1];
    if (name.size() > NAME_MAX) return TOpen::Failed;
    std::memcpy(cname, name.data(), name.size());
    cname[name.size()] = '\0';
    const bool overBudget = gWalkFds.load(std::memory_order_relaxed) >= fdBudget_;
    if (overBudget || levelFds_ >= kMaxLevelFds) {
        if (!giveUpOneFd(top) && overBudget) waitForFds();
    }
    // The parent's descriptor is held here, so that giving up levels never closes it.
    const std::shared_ptr<TWalkFd> parent = levels_[top].fd;
    TRoomForFds room(*this, top);
    TOpen opened = folder.openIn(parent->folder(), cname);
    while (opened == TOpen::NoDescriptors && room())
        opened = folder.openIn(parent->folder(), cname);
    return opened;
}

TWalkAhead::TRoomForFds::TRoomForFds(TWalkAhead& walk, std::size_t keep)
    : walk_(walk), keep_(keep), held_(gWalkFds.load(std::memory_order_relaxed)) {}

bool TWalkAhead::TRoomForFds::operator()() {
    // Bounded, as other walks of the process may take and give back descriptors meanwhile.
    if (++tries_ >= 1000) return false;
    flushWalkCloses();
    const bool room = walk_.giveUpOneFd(keep_) || walk_.waitForFds();
    // Without, the helpers may have given theirs back between the try and the wait.
    const long now = gWalkFds.load(std::memory_order_relaxed);
    const bool fewer = now < held_;
    held_ = now;
    return room || fewer;
}

bool TWalkAhead::giveUpOneFd(std::size_t keep) {
    for (std::size_t j = lowestFd_; j < levels_.size(); ++j) {
        TLevel& level = levels_[j];
        if (j == keep || !level.fd) continue;
        if (!level.idKnown) level.idKnown = level.fd->folder().identity(level.id);
        releaseLevelFd(level);
        flushWalkCloses(); // given up to have it back at once
        lowestFd_ = j + 1;
        return true;
    }
    return false;
}

bool TWalkAhead::waitForFds() {
    if (!threaded_) return false;
    flush(); // its descriptors are given back once its metadata is read
    auto lock = hold();
    if (unread_ == 0 || cancel_) return false;
    const std::size_t before = unread_;
    plannerAwaits_ = TAwait::Fds;
    room_.wait(lock, [&] { return cancel_ || unread_ < before; });
    plannerAwaits_ = TAwait::Nothing;
    return !cancel_;
}

bool TWalkAhead::ensureTopOpen() {
    const std::size_t top = levels_.size() - 1;
    return levels_[top].fd != nullptr || reopenLevel(top);
}

// Reopens the folder of levels_[index] from the nearest ancestor that kept its descriptor (or
// from the start folder's path), one name at a time and never through a link, and checks that
// it is the folder that was listed.
bool TWalkAhead::reopenLevel(std::size_t index) {
    TLevel& target = levels_[index];
    if (!target.idKnown) return false;
    std::size_t from = 0;
    std::shared_ptr<TWalkFd> base; // held, so that giving up levels never closes it
    for (std::size_t j = index; j-- > 0;) {
        if (levels_[j].fd) {
            base = levels_[j].fd;
            from = j + 1;
            break;
        }
    }
    // The names from the level below the base (or below the start folder) down to the target.
    const std::size_t start = base ? levels_[from - 1].pathLength : levels_[0].pathLength;
    const std::size_t length = index == 0 ? 0 : target.pathLength - 1 - start;
    const std::string_view relative = std::string_view(path_).substr(start, length);
    TRoomForFds room(*this, index);
    const platform::TOpenFolder::TMakeRoom makeRoom = std::ref(room);
    platform::TOpenFolder folder;
    const TOpen opened = base ? folder.reopen(base->folder(), relative, target.id, makeRoom)
                              : folder.reopen(topPath_, relative, target.id, makeRoom);
    if (opened != TOpen::Opened) return false;
    target.fd = std::make_shared<TWalkFd>(std::move(folder));
    ++levelFds_;
    lowestFd_ = std::min(lowestFd_, index);
    return true;
}

// --- The queue -----------------------------------------------------------------------------

TWalkEvent& TWalkAhead::addEvent(TWalkEvent::TKind kind, std::string_view text) {
    if (!building_) building_ = std::make_unique<TWalkChunk>();
    TWalkChunk& c = *building_;
    TWalkEvent e;
    e.kind = kind;
    e.textOffset = static_cast<std::uint32_t>(c.text.size());
    e.textLength = static_cast<std::uint32_t>(text.size());
    c.text.append(text).push_back('\0');
    c.events.push_back(e);
    entriesOpen_ = false;
    return c.events.back();
}

void TWalkAhead::flush() {
    entriesOpen_ = false;
    if (building_ && !building_->events.empty()) push(std::move(building_));
    building_.reset();
}

void TWalkAhead::push(std::unique_ptr<TWalkChunk> chunk) {
    // Only metadata to read makes work for the helpers; a chunk without needs no descriptor.
    const bool toRead = chunk->toStat > 0;
    chunk->state = toRead ? 0 : 2;
    if (!toRead) {
        for (std::shared_ptr<TWalkFd>& fd : chunk->fds)
            if (fd) retire(std::move(fd));
        chunk->fds.clear();
    }
    bool wakeConsumer = false;
    {
        auto lock = hold();
        if (threaded_) {
            plannerAwaits_ = TAwait::Room;
            room_.wait(lock, [&] {
                return cancel_ || (queuedEntries_ < kMaxQueuedEntries && queue_.size() < kMaxQueuedChunks);
            });
            plannerAwaits_ = TAwait::Nothing;
            if (cancel_) return;
        }
        queuedEntries_ += chunk->entries.size();
        if (toRead) {
            ++unread_;
            workEpoch_.fetch_add(1, std::memory_order_release);
        }
        queue_.push_back(std::move(chunk));
        readyEpoch_.fetch_add(1, std::memory_order_release);
        wakeConsumer = consumerAwaits_ == TAwait::Chunk;
    }
    if (toRead) work_.notify_one();
    if (wakeConsumer) ready_.notify_one();
}

TWalkChunk* TWalkAhead::claimable() {
    readCursor_ = std::max(readCursor_, frontSeq_);
    while (readCursor_ - frontSeq_ < queue_.size()) {
        TWalkChunk* c = queue_[readCursor_ - frontSeq_].get();
        if (c->state == 0) return c;
        ++readCursor_;
    }
    return nullptr;
}

void TWalkAhead::readChunk(TWalkChunk& chunk) const {
    for (const TWalkEvent& ev : chunk.events) {
        if (ev.kind != TWalkEvent::TKind::Entries) continue;
        const TWalkFd* fd = chunk.fds[ev.fdIndex].get();
        for (std::uint32_t i = ev.firstEntry; i < ev.endEntry; ++i) {
            TWalkEntry& e = chunk.entries[i];
            if ((e.plan & kPlanKindMask) == kPlanStat && fd)
                e.statOk = platform::statEntry(fd->fd(), chunk.text.c_str() + e.nameOffset, e.stat);
        }
    }
}

// --- Listings read ahead -------------------------------------------------------------------

TWalkAhead::TPrefetchPtr TWalkAhead::offer(const std::shared_ptr<TWalkFd>& parent, std::string_view path,
                                           std::string_view name, bool shortReadIsEnd,
                                           const std::vector<std::uint32_t>& parentKey,
                                           std::uint32_t ordinal) const {
    if (!parent || name.size() > NAME_MAX || path.size() + name.size() + 1 > kMaxAheadPath ||
        parentKey.size() >= kMaxAheadDepth)
        return nullptr;
    auto p = std::make_shared<TPrefetch>();
    p->path.reserve(path.size() + name.size() + 1);
    p->path.append(path).append(name).push_back('/');
    p->nameOffset = static_cast<std::uint32_t>(path.size());
    p->shortReadIsEnd = shortReadIsEnd;
    if (rules_.skipSubfolder(p->path, p->shortReadIsEnd)) return nullptr;
    p->key.reserve(parentKey.size() + 1);
    p->key = parentKey;
    p->key.push_back(ordinal);
    p->parent = parent;
    return p;
}

// The order of the offers' heap: the first in the walk's order on top.
bool TWalkAhead::comesLater(const TPrefetchPtr& a, const TPrefetchPtr& b) {
    return std::lexicographical_compare(b->key.begin(), b->key.end(), a->key.begin(), a->key.end());
}

void TWalkAhead::publish(std::vector<TPrefetchPtr>& offers, std::size_t from) {
    bool wake = false;
    {
        const auto lock = hold();
        wake = offerLocked(offers, from);
    }
    if (wake) work_.notify_one();
}

bool TWalkAhead::offerLocked(std::vector<TPrefetchPtr>& offers, std::size_t from) {
    std::size_t n = 0;
    for (std::size_t i = from; i < offers.size(); ++i) {
        if (!offers[i]) continue;
        offered_.push_back(offers[i]);
        std::push_heap(offered_.begin(), offered_.end(), comesLater);
        ++n;
    }
    if (n > 0) workEpoch_.fetch_add(1, std::memory_order_release);
    // A helper at work comes back for more by itself; only an idle one is woken, and none while
    // the helpers are as far ahead as they may be. Waking a thread costs the waker some
    // microseconds: a helper woken wakes the next one while work is left (see helperLoop), so
    // that the planner pays for one wake-up at most.
    return n > 0 && aheadFolders_.load(std::memory_order_relaxed) < maxAheadFolders_ &&
           idleHelpers_.load(std::memory_order_relaxed) > 0;
}

bool TWalkAhead::moreForHelpersLocked() {
    if (idleHelpers_.load(std::memory_order_relaxed) == 0) return false;
    if (claimable() != nullptr || !retiredShared_.empty()) return true;
    return prefetch_ && !offered_.empty() && aheadFolders_.load(std::memory_order_relaxed) < maxAheadFolders_;
}

std::size_t TWalkAhead::claimOffers(std::vector<TPrefetchPtr>& batch) {
    // A few at once when there are plenty, so that they are opened in one go; few enough that
    // the other helpers get their share of the first ones.
    const std::size_t want =
        std::clamp<std::size_t>(offered_.size() / std::max<std::size_t>(1, helperCount_), 1, kOpenBatch);
    while (batch.size() < want) {
        TPrefetchPtr p = claimOffer();
        if (!p) break;
        batch.push_back(std::move(p));
    }
    return batch.size();
}

TWalkAhead::TPrefetchPtr TWalkAhead::claimOffer() {
    while (!offered_.empty()) {
        if (aheadFolders_.load(std::memory_order_relaxed) >= maxAheadFolders_ ||
            aheadEntries_.load(std::memory_order_relaxed) >= kMaxAheadEntries ||
            gWalkFds.load(std::memory_order_relaxed) >= fdBudget_ / 2)
            return nullptr;
        std::pop_heap(offered_.begin(), offered_.end(), comesLater);
        TPrefetchPtr p = std::move(offered_.back());
        offered_.pop_back();
        TPrefetch::TState state = TPrefetch::TState::Offered;
        if (!p->state.compare_exchange_strong(state, TPrefetch::TState::Reading, std::memory_order_acq_rel))
            continue; // the planner came first
        aheadFolders_.fetch_add(1, std::memory_order_relaxed);
        return p;
    }
    return nullptr;
}

TWalkAhead::TPrefetchPtr TWalkAhead::take(const TPrefetchPtr& ahead) {
    using TState = TPrefetch::TState;
    if (!ahead) return nullptr;
    // The state moves on by compare-and-swap alone, so that the planner takes a listing without
    // the walk's lock: Offered -> Reading (a helper) or Planner (the planner lists it itself);
    // Reading -> Read (the helper is done) or Planner (the planner gave up waiting).
    TState state = TState::Offered;
    if (ahead->state.compare_exchange_strong(state, TState::Planner, std::memory_order_acq_rel))
        return nullptr;
    if (state == TState::Planner) return nullptr;
    if (state == TState::Reading) {
        // A listing takes some microseconds, a few milliseconds where the disk is read: worth a
        // wait without sleeping (a sleep and a wake-up cost more than most listings). A helper
        // that takes longer was put aside by the system; the planner does not wait for it but
        // lists the folder itself, and the helper's listing is dropped.
        spinFor(std::chrono::microseconds(2000),
                [&] { return ahead->state.load(std::memory_order_acquire) != TState::Reading; });
        state = TState::Reading;
        if (ahead->state.compare_exchange_strong(state, TState::Planner, std::memory_order_acq_rel))
            return nullptr;
    }
    // Read: the listing is the planner's now.
    ahead->state.store(TState::Planner, std::memory_order_relaxed);
    aheadEntries_.fetch_sub(ahead->entries.size(), std::memory_order_relaxed);
    // Helpers that stopped for want of room go on once there is room for a good many listings,
    // not for each one.
    if (aheadFolders_.fetch_sub(1, std::memory_order_acq_rel) == maxAheadFolders_ / 2 + 1) {
        bool idle = false;
        {
            // Under the lock: a helper that found no room a moment ago is asleep or waiting for
            // the epoch to move by now.
            const auto lock = hold();
            workEpoch_.fetch_add(1, std::memory_order_release);
            idle = idleHelpers_ > 0 && !offered_.empty();
        }
        if (idle) work_.notify_one(); // which wakes the next (see helperLoop)
    }
    return ahead;
}

void TWalkAhead::openAhead(std::vector<TPrefetchPtr>& batch) {
    char names[kOpenBatch][NAME_MAX + 1];
    platform::TOpenRequest requests[kOpenBatch];
    std::shared_ptr<TWalkFd> parents[kOpenBatch];
    std::size_t n = 0;
    TPrefetch* opening[kOpenBatch];
    for (const TPrefetchPtr& p : batch) {
        parents[n] = p->parent.lock();
        p->parent.reset();
        if (!parents[n]) {
            p->noFds = true; // the planner gave the parent's descriptor up: it reopens what it needs
            continue;
        }
        const std::size_t length = p->path.size() - p->nameOffset - 1;
        std::memcpy(names[n], p->path.data() + p->nameOffset, length);
        names[n][length] = '\0';
        requests[n] = {parents[n]->fd(), names[n], -1};
        opening[n++] = p.get();
    }
    platform::openFoldersAt(std::span(requests, n));
    for (std::size_t i = 0; i < n; ++i) {
        const int res = requests[i].result;
        if (res >= 0)
            opening[i]->fd = std::make_shared<TWalkFd>(platform::TOpenFolder(res));
        else
            opening[i]->noFds = requests[i].outOfDescriptors();
    }
}

void TWalkAhead::readAhead(TPrefetch& p, std::unique_ptr<platform::TDirReader>& reader) {
    if (!p.fd) return;
    reader->attach(p.fd->fd());
    reader->setShortReadIsEnd(p.shortReadIsEnd);
    while (reader->next()) {
        const std::string_view name = reader->name();
        const bool folder = reader->isFolder();
        TWalkEntry e;
        e.nameOffset = static_cast<std::uint32_t>(p.text.size());
        e.nameLength = static_cast<std::uint32_t>(name.size());
        e.isFolder = folder;
        e.plan = rules_.plan(name, folder);
        p.text.append(name).push_back('\0');
        p.entries.push_back(e);
        ++p.passed;
        if (folder) {
            p.children.push_back({static_cast<std::uint32_t>(p.childNames.size()),
                                  static_cast<std::uint32_t>(name.size()), p.passed});
            p.childNames.append(name);
            p.passed = 0;
            p.offers.push_back(offer(p.fd, p.path, name, p.shortReadIsEnd, p.key,
                                     static_cast<std::uint32_t>(p.offers.size())));
        }
        if (p.entries.size() >= kAheadEntriesPerFolder) {
            p.rest = std::move(reader); // it goes on from here for the planner
            reader = std::make_unique<platform::TDirReader>();
            return;
        }
    }
    reader->close();
}

void TWalkAhead::readAheadBatch(std::vector<TPrefetchPtr>& batch,
                                std::unique_ptr<platform::TDirReader>& reader,
                                std::vector<TPrefetchPtr>& offers) {
    openAhead(batch);
    for (const TPrefetchPtr& ahead : batch) {
        readAhead(*ahead, reader);
        // Once the listing is Read the planner may take its offers at any moment: they are
        // handed to the other helpers from a copy.
        offers.assign(ahead->offers.begin(), ahead->offers.end());
        aheadEntries_.fetch_add(ahead->entries.size(), std::memory_order_relaxed);
        TPrefetch::TState state = TPrefetch::TState::Reading;
        if (!ahead->state.compare_exchange_strong(state, TPrefetch::TState::Read,
                                                  std::memory_order_acq_rel)) {
            // Too late: the planner listed the folder itself.
            aheadEntries_.fetch_sub(ahead->entries.size(), std::memory_order_relaxed);
            aheadFolders_.fetch_sub(1, std::memory_order_relaxed);
        } else if (!offers.empty()) {
            bool wake = false;
            {
                const auto lock = hold();
                wake = offerLocked(offers, 0);
            }
            if (wake) work_.notify_one();
        }
        offers.clear();
    }
}

void TWalkAhead::helperLoop() {
    std::unique_ptr<platform::TDirReader> reader = std::make_unique<platform::TDirReader>();
    std::vector<TPrefetchPtr> offers;
    std::vector<TPrefetchPtr> batch;
    std::vector<std::shared_ptr<void>> closing;
    for (;;) {
        TWalkChunk* chunk = nullptr;
        bool passOn = false; // work is left for an idle helper
        batch.clear();
        {
            auto lock = hold();
            // Metadata first: the consumer waits for it in order; then descriptors to close, a
            // short job that gives descriptors back; then listings to read ahead.
            const auto found = [&] {
                return cancel_ || plannerDone_ || (chunk = claimable()) != nullptr ||
                       !retiredShared_.empty() || (prefetch_ && claimOffers(batch) > 0);
            };
            waitFor(lock, work_, workEpoch_, found, &idleHelpers_);
            if (cancel_) return;
            if (!chunk && batch.empty()) {
                if (!retiredShared_.empty())
                    closing.swap(retiredShared_);
                else if ((chunk = claimable()) == nullptr)
                    return; // the planner is done
            }
            if (chunk) chunk->state = 1;
            passOn = moreForHelpersLocked();
        }
        if (passOn) work_.notify_one();
        if (!closing.empty()) {
            closing.clear();
            continue;
        }
        if (!batch.empty()) {
            try {
                readAheadBatch(batch, reader, offers);
            } catch (...) {
                // Out of memory: what is not read yet goes back to the planner, which lists it.
                for (const TPrefetchPtr& ahead : batch) {
                    TPrefetch::TState state = TPrefetch::TState::Reading;
                    if (ahead->state.compare_exchange_strong(state, TPrefetch::TState::Planner))
                        aheadFolders_.fetch_sub(1, std::memory_order_relaxed);
                }
                offers.clear();
                reader = std::make_unique<platform::TDirReader>();
            }
            continue;
        }
        readChunk(*chunk);
        // The descriptors go before the planner hears of it, as it may be waiting for them; and
        // outside the lock, as letting one go may close a batch of them.
        chunk->fds.clear();
        bool wakeConsumer = false, wakePlanner = false;
        {
            const auto lock = hold();
            chunk->state = 2;
            --unread_;
            readyEpoch_.fetch_add(1, std::memory_order_release);
            // Each is woken only for what it waits for: the consumer for the chunk in front, the
            // planner for descriptors.
            wakeConsumer = consumerAwaits_ == TAwait::Front && queue_.front().get() == chunk;
            wakePlanner = plannerAwaits_ == TAwait::Fds;
        }
        if (wakeConsumer) ready_.notify_one();
        if (wakePlanner) room_.notify_one();
    }
}

const TWalkChunk* TWalkAhead::next() {
    taken_.reset();
    auto lock = hold();
    if (!threaded_) {
        while (queue_.empty()) {
            lock.unlock();
            const bool more = step();
            flush();
            relock(lock);
            if (!more && queue_.empty()) return nullptr;
        }
    } else if (queue_.empty()) {
        consumerWaiting_ = true;
        consumerAwaits_ = TAwait::Chunk;
        waitFor(lock, ready_, readyEpoch_, [&] { return cancel_ || !queue_.empty() || plannerDone_; });
        consumerAwaits_ = TAwait::Nothing;
        consumerWaiting_ = false;
        if (queue_.empty()) return nullptr;
    }
    TWalkChunk* front = queue_.front().get();
    if (front->state == 0) {
        // Not claimed by a helper yet: read it here rather than wait.
        front->state = 1;
        lock.unlock();
        readChunk(*front);
        front->fds.clear();
        relock(lock);
        front->state = 2;
        --unread_;
    } else if (front->state == 1) {
        consumerAwaits_ = TAwait::Front;
        waitFor(lock, ready_, readyEpoch_, [&] { return front->state == 2; });
        consumerAwaits_ = TAwait::Nothing;
    }
    taken_ = std::move(queue_.front());
    queue_.pop_front();
    ++frontSeq_;
    queuedEntries_ -= taken_->entries.size();
    const bool wakePlanner = plannerAwaits_ != TAwait::Nothing;
    lock.unlock();
    if (wakePlanner) room_.notify_one();
    taken_->fds.clear();
    return taken_.get();
}

} // namespace ferrant
