// Listings read ahead of the planner: the offers of the subfolders it comes to next, the
// helpers that take them (newest first, depth-first a little ahead of the planner) and the
// planner's taking of what they read; and the helpers' loop, which also reads the chunks'
// metadata and closes what the planner let go.

#include "core/engine/walk_internals.h"
#include "core/platform/batch_io.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace ferrant {

using namespace walk;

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

} // namespace ferrant
