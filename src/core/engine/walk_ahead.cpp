#include "core/engine/walk_ahead.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::atomic<int> gHelpers{-1};
// Descriptors held by all walks of the process.
std::atomic<long> gWalkFds{0};

// Descriptors the rest of the program may need while walks run (lists, archives, settings).
long fdBudget() {
    struct rlimit rl {};
    if (::getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return 1L << 20;
    const long soft = static_cast<long>(rl.rlim_cur);
    return std::max(2L, soft - 24 - soft / 16);
}

} // namespace

class TWalkFd {
public:
    explicit TWalkFd(int fd) : fd(fd) { gWalkFds.fetch_add(1, std::memory_order_relaxed); }
    ~TWalkFd() {
        ::close(fd);
        gWalkFds.fetch_sub(1, std::memory_order_relaxed);
    }
    TWalkFd(const TWalkFd&) = delete;
    TWalkFd& operator=(const TWalkFd&) = delete;
    const int fd;
};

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

TWalkAhead::~TWalkAhead() {
    {
        std::lock_guard lock(mutex_);
        cancel_ = true;
    }
    work_.notify_all();
    ready_.notify_all();
    room_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

void TWalkAhead::start(const std::string& folder, bool withSubfolders, bool shortReadIsEnd) {
    withSubfolders_ = withSubfolders;
    fdBudget_ = fdBudget();
    topPath_ = folder;
    path_ = folder;
    TLevel top;
    top.pathLength = path_.size();
    top.shortReadIsEnd = shortReadIsEnd;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        top.fd = std::make_shared<TWalkFd>(fd);
        levelFds_ = 1;
    } else if (errno == EMFILE || errno == ENFILE) {
        addEvent(TWalkEvent::TKind::NotEntered, folder);
        top.listed = true; // nothing to list, nothing to enter
    }
    levels_.push_back(std::move(top));
    const int helpers = walkHelpers();
    threaded_ = helpers > 0;
    if (!threaded_) return;
    threads_.emplace_back([this] { plannerLoop(); });
    for (int i = 1; i < helpers; ++i)
        threads_.emplace_back([this] { helperLoop(); });
}

// --- The planner ---------------------------------------------------------------------------

void TWalkAhead::plannerLoop() {
    try {
        while (step()) {
            // Handed over in pieces of some size: a hand-over per folder would cost more in
            // waking threads than the listing itself. A consumer left waiting gets what there is
            // once a piece holds a few entries.
            if (building_ && (building_->entries.size() >= kChunkEntries || building_->events.size() >= kChunkEvents ||
                              (consumerWaiting_.load(std::memory_order_relaxed) &&
                               building_->entries.size() >= kChunkEntries / 8)))
                flush();
            std::lock_guard lock(mutex_);
            if (cancel_) break;
        }
        flush();
    } catch (...) {
        // The walk ends here; the consumer sees the end of what was queued.
    }
    {
        std::lock_guard lock(mutex_);
        plannerDone_ = true;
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
        reader_.attach(level.fd ? level.fd->fd : -1);
        reader_.setShortReadIsEnd(level.shortReadIsEnd);
        hasEntry_ = level.fd && reader_.next();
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
    }
    for (std::size_t n = 0; hasEntry_ && n < kChunkEntries; ++n) {
        const std::string_view name = reader_.name();
        const bool folder = reader_.isFolder();
        if (!curExcluded_) {
            if (!building_) building_ = std::make_unique<TWalkChunk>();
            if (!entriesOpen_) {
                TWalkChunk& c = *building_;
                TWalkEvent e;
                e.kind = TWalkEvent::TKind::Entries;
                e.fdIndex = static_cast<std::uint32_t>(c.fds.size());
                e.firstEntry = e.endEntry = static_cast<std::uint32_t>(c.entries.size());
                c.fds.push_back(level.fd);
                c.events.push_back(e);
                entriesOpen_ = true;
            }
            TWalkChunk& c = *building_;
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
            }
        } else if (curExcluded_) {
            hasEntry_ = false; // nothing of this folder is wanted
            break;
        }
        hasEntry_ = reader_.next();
        if (building_ && building_->entries.size() >= kChunkEntries) flush();
    }
    if (hasEntry_) return;
    level.trailing = passed_;
    level.listed = true;
    listing_ = false;
    entriesOpen_ = false;
    reader_.close();
    if (level.children.empty()) finishChildren(level);
}

void TWalkAhead::releaseLevelFd(TLevel& level) {
    if (!level.fd) return;
    level.fd.reset();
    --levelFds_;
}

void TWalkAhead::finishChildren(TLevel& level) {
    releaseLevelFd(level);
    std::string().swap(level.childNames);
    std::vector<TChild>().swap(level.children);
    level.nextChild = 0;
}

void TWalkAhead::enterNextChild() {
    TLevel& parent = levels_.back();
    const TChild child = parent.children[parent.nextChild++];
    const bool last = parent.nextChild == parent.children.size();
    pending_ += child.passedBefore;
    const std::size_t parentLength = path_.size();
    path_.append(parent.childNames, child.offset, child.length).push_back('/');
    bool shortReadIsEnd = parent.shortReadIsEnd;
    int fd = -1;
    const bool skip = rules_.skipSubfolder(path_, shortReadIsEnd);
    if (!skip) fd = openChild(std::string_view(path_).substr(parentLength, child.length));
    if (last) finishChildren(levels_.back());
    if (skip || fd == -2) {
        if (fd == -2) addEvent(TWalkEvent::TKind::NotEntered, path_);
        path_.resize(parentLength);
        return;
    }
    TLevel level;
    level.pathLength = path_.size();
    level.shortReadIsEnd = shortReadIsEnd;
    if (fd >= 0) {
        level.fd = std::make_shared<TWalkFd>(fd);
        ++levelFds_;
    }
    levels_.push_back(std::move(level));
}

void TWalkAhead::leaveLevel() {
    TLevel& level = levels_.back();
    pending_ += level.trailing;
    releaseLevelFd(level);
    levels_.pop_back();
    if (!levels_.empty()) path_.resize(levels_.back().pathLength);
    lowestFd_ = std::min(lowestFd_, levels_.size());
}

int TWalkAhead::openChild(std::string_view name) {
    const std::size_t top = levels_.size() - 1;
    if (!ensureTopOpen()) return -2;
    char cname[NAME_MAX + 1];
    if (name.size() > NAME_MAX) return -1;
    std::memcpy(cname, name.data(), name.size());
    cname[name.size()] = '\0';
    const bool overBudget = gWalkFds.load(std::memory_order_relaxed) >= fdBudget_;
    if (overBudget || levelFds_ >= kMaxLevelFds) {
        if (!giveUpOneFd(top) && overBudget) waitForFds();
    }
    // The parent's descriptor is held here, so that giving up levels never closes it.
    const std::shared_ptr<TWalkFd> parent = levels_[top].fd;
    return openRetrying(parent->fd, cname, top);
}

int TWalkAhead::openRetrying(int dirFd, const char* name, std::size_t keep) {
    // Bounded, as other walks of the process may take and give back descriptors meanwhile.
    for (int tries = 0; tries < 1000; ++tries) {
        const long held = gWalkFds.load(std::memory_order_relaxed);
        const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) return fd;
        if (errno == EINTR) continue;
        if (errno != EMFILE && errno != ENFILE) return -1; // unreadable or gone: an empty folder
        if (giveUpOneFd(keep) || waitForFds()) continue;
        // The helpers may have given theirs back between the try and the wait.
        if (gWalkFds.load(std::memory_order_relaxed) < held) continue;
        return -2;
    }
    return -2;
}

bool TWalkAhead::giveUpOneFd(std::size_t keep) {
    for (std::size_t j = lowestFd_; j < levels_.size(); ++j) {
        TLevel& level = levels_[j];
        if (j == keep || !level.fd) continue;
        struct stat st {};
        if (!level.idKnown && ::fstat(level.fd->fd, &st) == 0) {
            level.dev = st.st_dev;
            level.ino = st.st_ino;
            level.idKnown = true;
        }
        releaseLevelFd(level);
        lowestFd_ = j + 1;
        return true;
    }
    return false;
}

bool TWalkAhead::waitForFds() {
    if (!threaded_) return false;
    flush(); // its descriptors are given back once its metadata is read
    std::unique_lock lock(mutex_);
    if (unread_ == 0 || cancel_) return false;
    const std::size_t before = unread_;
    room_.wait(lock, [&] { return cancel_ || unread_ < before; });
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
    int cur = -1;
    if (base) {
        cur = base->fd;
    } else {
        cur = ::open(topPath_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (cur < 0) return false;
        from = 1;
    }
    bool owned = !base;
    char cname[NAME_MAX + 1];
    for (std::size_t k = from; k <= index; ++k) {
        const std::size_t start = levels_[k - 1].pathLength;
        const std::size_t length = levels_[k].pathLength - start - 1;
        std::memcpy(cname, path_.data() + start, length);
        cname[length] = '\0';
        const int fd = openRetrying(cur, cname, index);
        if (owned) ::close(cur);
        if (fd < 0) return false;
        cur = fd;
        owned = true;
    }
    struct stat st {};
    if (::fstat(cur, &st) != 0 || st.st_dev != target.dev || st.st_ino != target.ino) {
        ::close(cur);
        return false;
    }
    target.fd = std::make_shared<TWalkFd>(cur);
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
    if (!toRead) chunk->fds.clear();
    {
        std::unique_lock lock(mutex_);
        if (threaded_) {
            room_.wait(lock, [&] {
                return cancel_ || (queuedEntries_ < kMaxQueuedEntries && queue_.size() < kMaxQueuedChunks);
            });
            if (cancel_) return;
        }
        queuedEntries_ += chunk->entries.size();
        if (toRead) ++unread_;
        queue_.push_back(std::move(chunk));
    }
    if (toRead) work_.notify_one();
    ready_.notify_one();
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
                e.statOk = platform::statEntry(fd->fd, chunk.text.c_str() + e.nameOffset, e.stat);
        }
    }
}

void TWalkAhead::helperLoop() {
    for (;;) {
        TWalkChunk* chunk = nullptr;
        {
            std::unique_lock lock(mutex_);
            work_.wait(lock, [&] { return cancel_ || plannerDone_ || (chunk = claimable()) != nullptr; });
            if (!chunk) chunk = claimable();
            if (cancel_ || !chunk) return;
            chunk->state = 1;
        }
        readChunk(*chunk);
        {
            // The descriptors go before the planner hears of it: it may be waiting for them.
            std::lock_guard lock(mutex_);
            chunk->fds.clear();
            chunk->state = 2;
            --unread_;
        }
        ready_.notify_one();
        room_.notify_one();
    }
}

const TWalkChunk* TWalkAhead::next() {
    taken_.reset();
    std::unique_lock lock(mutex_);
    if (!threaded_) {
        while (queue_.empty()) {
            lock.unlock();
            const bool more = step();
            flush();
            lock.lock();
            if (!more && queue_.empty()) return nullptr;
        }
    } else if (queue_.empty()) {
        consumerWaiting_ = true;
        ready_.wait(lock, [&] { return cancel_ || !queue_.empty() || plannerDone_; });
        consumerWaiting_ = false;
        if (queue_.empty()) return nullptr;
    }
    TWalkChunk* front = queue_.front().get();
    if (front->state == 0) {
        // Not claimed by a helper yet: read it here rather than wait.
        front->state = 1;
        lock.unlock();
        readChunk(*front);
        lock.lock();
        front->fds.clear();
        front->state = 2;
        --unread_;
    } else if (front->state == 1) {
        ready_.wait(lock, [&] { return front->state == 2; });
    }
    taken_ = std::move(queue_.front());
    queue_.pop_front();
    ++frontSeq_;
    queuedEntries_ -= taken_->entries.size();
    lock.unlock();
    room_.notify_one();
    taken_->fds.clear();
    return taken_.get();
}

} // namespace ferrant
