// The descriptors of the walks: how many all walks hold, closing them in batches, and the
// planner's opening, giving up and reopening of its levels' folders.

#include "core/engine/walk_internals.h"
#include "core/platform/batch_io.h"
#include "core/platform/process.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>

namespace ferrant {
namespace walk {

std::atomic<long> gWalkFds{0};
std::atomic<bool> gBatchCloses{false};

long fdBudget() {
    const long soft = platform::openFileLimit();
    if (soft < 0) return 1L << 20;
    return std::max(2L, soft - 24 - soft / 16);
}

namespace {

// Descriptors of the walks closed in batches (one submission each, a batch as big as the ring
// of batch_io) once the kernel is known to take batches; until then, and without, one by one.
constexpr std::size_t kCloseBatch = 64;
std::mutex gCloseMutex;
std::vector<int> gToClose;

void closeBatch(std::vector<int>& fds) {
    platform::closeAll(fds);
    gWalkFds.fetch_sub(static_cast<long>(fds.size()), std::memory_order_relaxed);
    fds.clear();
}

} // namespace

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

void flushWalkCloses() {
    std::vector<int> batch;
    {
        std::lock_guard lock(gCloseMutex);
        batch.swap(gToClose);
    }
    if (!batch.empty()) closeBatch(batch);
}

} // namespace walk

using namespace walk;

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

} // namespace ferrant
