#include "core/platform/semaphore.h"

#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <thread>

namespace ferrant::platform {
namespace {

// The members of the set.
constexpr unsigned short kTurns = 0;   // the free turns
constexpr unsigned short kOpeners = 1; // processes that have the set open
constexpr unsigned short kLock = 2;    // guards opening and closing (1 = free)
constexpr int kMembers = 3;

union semun {
    int val;
    semid_ds* buf;
    unsigned short* array;
};

// One operation on one member; false with errno set when it failed.
bool semOp(int id, unsigned short member, short delta, short flags) {
    sembuf op{member, delta, flags};
    while (semop(id, &op, 1) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

bool lockSet(int id) {
    return semOp(id, kLock, -1, SEM_UNDO);
}
void unlockSet(int id) {
    semOp(id, kLock, 1, SEM_UNDO);
}

bool ownedByUs(int id) {
    semid_ds ds{};
    semun arg{};
    arg.buf = &ds;
    if (semctl(id, 0, IPC_STAT, arg) != 0) return false;
    return ds.sem_perm.uid == getuid() && (ds.sem_perm.mode & 077) == 0;
}

// A set made by another process is usable once its maker freed the lock (the first semop also
// sets sem_otime). A maker that died before that leaves sem_otime at 0: after a while the lock is
// freed here instead.
void waitUntilInitialised(int id) {
    for (int i = 0; i < 200; ++i) {
        semid_ds ds{};
        semun arg{};
        arg.buf = &ds;
        if (semctl(id, 0, IPC_STAT, arg) != 0 || ds.sem_otime != 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    semun arg{};
    arg.val = 1;
    semctl(id, kLock, SETVAL, arg);
}

} // namespace

std::int32_t TSharedSemaphore::keyFor(const std::string& name, unsigned uid) {
    std::uint32_t h = 2166136261u; // FNV-1a
    for (unsigned char c : name) {
        h ^= c;
        h *= 16777619u;
    }
    h ^= uid * 0x9E3779B1u;
    h ^= h >> 16;
    auto key = static_cast<std::int32_t>(h);
    return key == IPC_PRIVATE ? 1 : key;
}

TSharedSemaphore::TSharedSemaphore(const std::string& name, int limit) {
    if (limit < 1) limit = 1;
    localFree_ = limit;
    // A set removed by its last user between our semget and our lock is made again.
    for (int attempt = 0; attempt < 5 && !openShared(name, limit); ++attempt) {
        if (errno != EIDRM && errno != EINVAL) break;
    }
}

TSharedSemaphore::~TSharedSemaphore() {
    closeShared();
}

bool TSharedSemaphore::openShared(const std::string& name, int limit) {
    key_t key = keyFor(name, getuid());
    int id = semget(key, kMembers, IPC_CREAT | IPC_EXCL | 0600);
    if (id >= 0) {
        if (!semOp(id, kLock, 1, 0)) return false; // no undo: the lock's free state is permanent
    } else {
        if (errno != EEXIST) return false;
        id = semget(key, kMembers, 0600);
        if (id < 0) return false;
        if (!ownedByUs(id)) {
            errno = EACCES;
            return false;
        }
        waitUntilInitialised(id);
    }
    if (!lockSet(id)) return false;
    int openers = semctl(id, kOpeners, GETVAL);
    if (openers == 0) {
        semun arg{};
        arg.val = limit;
        semctl(id, kTurns, SETVAL, arg);
    }
    bool ok = semOp(id, kOpeners, 1, SEM_UNDO);
    unlockSet(id);
    if (ok) id_ = id;
    return ok;
}

void TSharedSemaphore::closeShared() {
    if (id_ < 0) return;
    int id = id_;
    id_ = -1;
    if (!lockSet(id)) return;
    semOp(id, kOpeners, -1, SEM_UNDO);
    if (semctl(id, kOpeners, GETVAL) == 0) {
        semctl(id, 0, IPC_RMID); // also frees the lock: waiting openers see EIDRM and start again
        return;
    }
    unlockSet(id);
}

bool TSharedSemaphore::acquire(const std::atomic<bool>* stop) {
    if (id_ < 0) return acquireLocal(stop);
    sembuf op{kTurns, -1, SEM_UNDO};
    for (;;) {
        if (stop && stop->load(std::memory_order_relaxed)) return false;
        timespec wait{0, 50'000'000};
        if (semtimedop(id_, &op, 1, &wait) == 0) return true;
        if (errno != EAGAIN && errno != EINTR) return false;
    }
}

void TSharedSemaphore::release() {
    if (id_ >= 0) {
        semOp(id_, kTurns, 1, SEM_UNDO);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        ++localFree_;
    }
    freed_.notify_one();
}

bool TSharedSemaphore::acquireLocal(const std::atomic<bool>* stop) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (stop && stop->load(std::memory_order_relaxed)) return false;
        if (localFree_ > 0) {
            --localFree_;
            return true;
        }
        freed_.wait_for(lock, std::chrono::milliseconds(50));
    }
}

int TSharedSemaphore::openers() const {
    return id_ >= 0 ? semctl(id_, kOpeners, GETVAL) : 1;
}

int TSharedSemaphore::freeTurns() const {
    if (id_ >= 0) return semctl(id_, kTurns, GETVAL);
    std::lock_guard lock(mutex_);
    return localFree_;
}

} // namespace ferrant::platform
