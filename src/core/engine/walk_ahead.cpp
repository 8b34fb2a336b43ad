#include "core/engine/walk_ahead.h"

#include "core/engine/walk_internals.h"
#include "core/platform/batch_io.h"
#include "core/platform/cpus.h"
#include "core/platform/files.h"

#include <algorithm>

namespace ferrant {
namespace {

std::atomic<int> gHelpers{-1};

} // namespace

using namespace walk;

void setWalkHelpers(int n) {
    gHelpers = n;
}

int walkHelpers() {
    const int n = gHelpers.load();
    if (n >= 0) return n;
    const unsigned cores = platform::usableCpus();
    return cores <= 1 ? 0 : static_cast<int>(std::min(cores, 8u));
}

TWalkAhead::TWalkAhead(TWalkRules& rules) : rules_(rules) {}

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

void TWalkAhead::start(const std::string& folder, bool withSubfolders, bool shortReadIsEnd, bool oneThread,
                       int maxThreads) {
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
    } else if (platform::isDirectory(folder)) {
        // There but not to be listed: unreadable as a subfolder would be (a parallel scan starts
        // a walk at each subfolder of the folder it splits).
        addEvent(TWalkEvent::TKind::Unreadable, folder);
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
    const int helpers = oneThread ? 0 : maxThreads >= 0 ? std::min(walkHelpers(), maxThreads) : walkHelpers();
    threaded_ = helpers > 0;
    if (!threaded_) return;
    helperCount_ = static_cast<std::size_t>(helpers);
    judgeSpinning();
    prefetch_ = withSubfolders && helpers > 1 && fdBudget_ >= kMinFdsToReadAhead;
    maxAheadFolders_ = std::min<std::size_t>(kMaxAheadFolders, static_cast<std::size_t>(fdBudget_ / 8));
    tasks_ = std::make_unique<platform::TThreadCrew::TGroup>(platform::TThreadCrew::ofThisThread());
    tasks_->run([this] { plannerLoop(); }, "frn-walk");
    for (int i = 1; i < helpers; ++i)
        tasks_->run([this] { helperLoop(); }, "frn-walk-ahead");
}

void TWalkAhead::judgeSpinning() {
    // Waiting without sleeping pays only where every thread of the walk (the consumer, the
    // planner and the other helpers) has a core of its own: a spinning thread on a taken core
    // keeps the thread it waits for from running.
    spin_.store(platform::idleCpus() >= helperCount_ + 1, std::memory_order_relaxed);
    spinJudged_ = std::chrono::steady_clock::now();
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
            // The machine's load changes while a long walk runs.
            if (++stepsSinceJudged_ >= kStepsPerSpinCheck) {
                stepsSinceJudged_ = 0;
                if (std::chrono::steady_clock::now() - spinJudged_ >= kSpinCheckEvery) judgeSpinning();
            }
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
    // Entered, but without a descriptor: unreadable, or gone since its parent was listed. It
    // counts as empty.
    if (listing ? !listing->fd : opened != TOpen::Opened) addEvent(TWalkEvent::TKind::Unreadable, path_);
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
