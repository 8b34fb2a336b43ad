// The queue of chunks between the walk's threads: the planner builds and pushes them, the helpers
// claim those whose metadata is to be read, and the consumer takes them in order (next(), in
// walk_ahead.cpp). The lock is taken spinning a little; the waits watch an epoch before sleeping.

#include "core/engine/walk_internals.h"

#include <algorithm>

namespace ferrant {

using namespace walk;

std::unique_lock<std::mutex> TWalkAhead::hold() {
    lockSpinning(mutex_);
    return std::unique_lock<std::mutex>(mutex_, std::adopt_lock);
}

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

} // namespace ferrant
