#include "core/platform/batch_io.h"

#include <fcntl.h>
#include <linux/io_uring.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace ferrant::platform {
namespace {

constexpr unsigned kRingEntries = 64;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// One submission and completion queue, used by one thread at a time (the pool hands it out).
class TRing {
public:
    ~TRing() {
        if (sq_ != MAP_FAILED) ::munmap(sq_, sqBytes_);
        if (cq_ != MAP_FAILED) ::munmap(cq_, cqBytes_);
        if (sqes_ != MAP_FAILED) ::munmap(sqes_, sqeBytes_);
        if (fd_ >= 0) ::close(fd_);
    }

    bool setUp() {
        io_uring_params p{};
        fd_ = static_cast<int>(::syscall(__NR_io_uring_setup, kRingEntries, &p));
        if (fd_ < 0) return false;
        // Completions must not be dropped: every submission below waits for all of its own.
        if ((p.features & IORING_FEAT_NODROP) == 0 || p.sq_entries < kRingEntries || !supportsOps())
            return false;
        sqBytes_ = p.sq_off.array + p.sq_entries * sizeof(unsigned);
        cqBytes_ = p.cq_off.cqes + p.cq_entries * sizeof(io_uring_cqe);
        sqeBytes_ = p.sq_entries * sizeof(io_uring_sqe);
        sq_ = ::mmap(nullptr, sqBytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd_,
                     IORING_OFF_SQ_RING);
        cq_ = ::mmap(nullptr, cqBytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd_,
                     IORING_OFF_CQ_RING);
        sqes_ = ::mmap(nullptr, sqeBytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd_,
                       IORING_OFF_SQES);
        if (sq_ == MAP_FAILED || cq_ == MAP_FAILED || sqes_ == MAP_FAILED) return false;
        auto* sq = static_cast<char*>(sq_);
        auto* cq = static_cast<char*>(cq_);
        sqTail_ = reinterpret_cast<unsigned*>(sq + p.sq_off.tail);
        sqMask_ = *reinterpret_cast<unsigned*>(sq + p.sq_off.ring_mask);
        sqArray_ = reinterpret_cast<unsigned*>(sq + p.sq_off.array);
        cqHead_ = reinterpret_cast<unsigned*>(cq + p.cq_off.head);
        cqTail_ = reinterpret_cast<unsigned*>(cq + p.cq_off.tail);
        cqMask_ = *reinterpret_cast<unsigned*>(cq + p.cq_off.ring_mask);
        cqes_ = reinterpret_cast<io_uring_cqe*>(cq + p.cq_off.cqes);
        return true;
    }

    // Submits n operations (n <= kRingEntries), prepare(sqe, i) filling operation i, and waits
    // for all of them: result(i, res) gets each one's outcome. False when the submission itself
    // failed; then none of them ran and nothing was reported.
    template <class TPrepare, class TResult> bool run(unsigned n, TPrepare prepare, TResult result) {
        unsigned tail = *sqTail_;
        for (unsigned i = 0; i < n; ++i, ++tail) {
            const unsigned slot = tail & sqMask_;
            io_uring_sqe& sqe = static_cast<io_uring_sqe*>(sqes_)[slot];
            std::memset(&sqe, 0, sizeof sqe);
            prepare(sqe, i);
            sqe.user_data = i;
            sqArray_[slot] = slot;
        }
        __atomic_store_n(sqTail_, tail, __ATOMIC_RELEASE);
        unsigned submitted = 0, done = 0;
        while (done < n) {
            const unsigned toSubmit = n - submitted;
            const long rc =
                ::syscall(__NR_io_uring_enter, fd_, toSubmit, n - done, IORING_ENTER_GETEVENTS, nullptr, 0);
            if (rc < 0) {
                if (errno == EINTR) continue;
                if (submitted == 0 && done == 0) {
                    // Nothing was taken: take the entries back.
                    __atomic_store_n(sqTail_, *sqTail_ - n, __ATOMIC_RELEASE);
                    return false;
                }
                errno = 0; // some ran: wait on for their completions
            } else {
                submitted += static_cast<unsigned>(rc);
            }
            unsigned head = *cqHead_;
            const unsigned ready = __atomic_load_n(cqTail_, __ATOMIC_ACQUIRE);
            for (; head != ready; ++head, ++done) {
                const io_uring_cqe& cqe = cqes_[head & cqMask_];
                result(static_cast<unsigned>(cqe.user_data), cqe.res);
            }
            __atomic_store_n(cqHead_, head, __ATOMIC_RELEASE);
        }
        return true;
    }

private:
    // An older kernel may know io_uring but not every operation used here.
    bool supportsOps() const {
        constexpr unsigned kOps = 64;
        alignas(io_uring_probe) unsigned char
            buffer[sizeof(io_uring_probe) + kOps * sizeof(io_uring_probe_op)] = {};
        auto* probe = reinterpret_cast<io_uring_probe*>(buffer);
        if (::syscall(__NR_io_uring_register, fd_, IORING_REGISTER_PROBE, probe, kOps) < 0) return false;
        const auto has = [&](unsigned op) {
            return op <= probe->last_op && op < probe->ops_len &&
                   (probe->ops[op].flags & IO_URING_OP_SUPPORTED) != 0;
        };
        return has(IORING_OP_CLOSE) && has(IORING_OP_NOP);
    }

    int fd_ = -1;
    void* sq_ = MAP_FAILED;
    void* cq_ = MAP_FAILED;
    void* sqes_ = MAP_FAILED;
    std::size_t sqBytes_ = 0, cqBytes_ = 0, sqeBytes_ = 0;
    unsigned* sqTail_ = nullptr;
    unsigned* sqArray_ = nullptr;
    unsigned sqMask_ = 0;
    unsigned* cqHead_ = nullptr;
    unsigned* cqTail_ = nullptr;
    unsigned cqMask_ = 0;
    io_uring_cqe* cqes_ = nullptr;
};

std::atomic<bool> gAllowed{true};
std::atomic<bool> gUnavailable{false}; // a ring could not be set up: never try again

std::mutex gPoolMutex;
std::vector<std::unique_ptr<TRing>> gPool;

constexpr std::size_t kMaxRings = 32;
std::size_t gRings = 0; // made, under gPoolMutex

// A ring for the calling thread until it is given back; nullptr when there is none to be had.
// Only with make is a new one made (it takes a descriptor for good): closing, which gives
// descriptors back when they run short, never makes one.
std::unique_ptr<TRing> takeRing(bool make) {
    if (!gAllowed.load(std::memory_order_relaxed) || gUnavailable.load(std::memory_order_relaxed))
        return nullptr;
    {
        std::lock_guard lock(gPoolMutex);
        if (!gPool.empty()) {
            std::unique_ptr<TRing> ring = std::move(gPool.back());
            gPool.pop_back();
            return ring;
        }
        if (!make || gRings >= kMaxRings) return nullptr;
        ++gRings;
    }
    auto ring = std::make_unique<TRing>();
    if (ring->setUp()) return ring;
    gUnavailable = true;
    std::lock_guard lock(gPoolMutex);
    --gRings;
    return nullptr;
}

void giveRing(std::unique_ptr<TRing> ring) {
    if (!ring) return;
    std::lock_guard lock(gPoolMutex);
    gPool.push_back(std::move(ring));
}

void openOne(TOpenRequest& r) {
    int fd;
    do {
        fd = ::openat(r.dirFd, r.name, kFolderFlags);
    } while (fd < 0 && errno == EINTR);
    r.result = fd >= 0 ? fd : -errno;
}

} // namespace

namespace {

// Items 0..count-1 through a ring already made, 64 to a submission (prepare(sqe, i), result(i,
// res)); what no ring takes, and batches of one, by one(i).
template <class TPrepare, class TResult, class TOne>
void inBatches(std::size_t count, TPrepare prepare, TResult result, TOne one) {
    std::size_t from = 0;
    if (count > 1) {
        if (std::unique_ptr<TRing> ring = takeRing(false)) {
            while (from < count) {
                const unsigned n = static_cast<unsigned>(std::min<std::size_t>(kRingEntries, count - from));
                if (!ring->run(
                        n, [&](io_uring_sqe& sqe, unsigned i) { prepare(sqe, from + i); },
                        [&](unsigned i, int res) { result(from + i, res); }))
                    break;
                from += n;
            }
            giveRing(std::move(ring));
        }
    }
    for (; from < count; ++from)
        one(from);
}

} // namespace

bool TOpenRequest::outOfDescriptors() const {
    return result == -EMFILE || result == -ENFILE;
}

void openFoldersAt(std::span<TOpenRequest> requests) {
    // One call each. Folders opened through io_uring answered their first getdents64 with a
    // single entry while the cache was cold (kernel 6.18, several walk threads at once), which a
    // walk that takes a short answer for the end of a folder (ext4 and the like) cannot tell from
    // a folder of one entry.
    for (TOpenRequest& r : requests)
        openOne(r);
}

void closeAll(std::span<const int> fds) {
    inBatches(
        fds.size(),
        [&](io_uring_sqe& sqe, std::size_t i) {
            sqe.opcode = fds[i] >= 0 ? IORING_OP_CLOSE : IORING_OP_NOP;
            sqe.fd = fds[i];
        },
        [&](std::size_t i, int res) {
            // Only an operation the kernel did not take leaves the descriptor open.
            if (res == -EINVAL || res == -EOPNOTSUPP) ::close(fds[i]);
        },
        [&](std::size_t i) {
            if (fds[i] >= 0) ::close(fds[i]);
        });
}

bool batchRingInUse() {
    if (!gAllowed.load(std::memory_order_relaxed)) return false;
    std::unique_ptr<TRing> ring = takeRing(true);
    const bool ok = ring != nullptr;
    giveRing(std::move(ring));
    return ok;
}

void setBatchRingAllowed(bool allowed) {
    gAllowed = allowed;
}

} // namespace ferrant::platform
