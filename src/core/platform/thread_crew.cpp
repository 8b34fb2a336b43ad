#include "core/platform/thread_crew.h"

#include <pthread.h>

#include <cstring>

namespace ferrant::platform {

namespace {

constexpr const char* kCrewName = "frn-crew";

} // namespace

void setThreadName(const char* name) {
    char cut[16] = {};
    std::strncpy(cut, name, sizeof cut - 1);
    pthread_setname_np(pthread_self(), cut);
}

void TThreadCrew::TGroup::run(std::function<void()> task, const char* name) {
    TThreadCrew& crew = crew_;
    std::unique_lock lock(crew.mutex_);
    TMember* m = nullptr;
    if (!crew.idle_.empty()) {
        m = crew.idle_.back();
        crew.idle_.pop_back();
    } else {
        // The member is made whole before its thread starts; a thread that cannot be made leaves
        // no member behind.
        auto made = std::make_unique<TMember>();
        m = made.get();
        crew.members_.push_back(std::move(made));
        try {
            m->thread = std::thread([&crew, m] { crew.loop(*m); });
        } catch (...) {
            crew.members_.pop_back();
            throw;
        }
    }
    m->task = std::move(task);
    m->name = name ? name : kCrewName;
    m->group = this;
    ++running_;
    lock.unlock();
    m->wake.notify_one();
}

void TThreadCrew::TGroup::wait() {
    std::unique_lock lock(crew_.mutex_);
    crew_.done_.wait(lock, [this] { return running_ == 0; });
}

TThreadCrew::~TThreadCrew() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    for (const auto& m : members_)
        m->wake.notify_one();
    for (const auto& m : members_)
        m->thread.join();
}

TThreadCrew& TThreadCrew::ofThisThread() {
    thread_local TThreadCrew crew;
    return crew;
}

TThreadCrew& TThreadCrew::shared() {
    static TThreadCrew* const crew = new TThreadCrew;
    return *crew;
}

std::size_t TThreadCrew::threadCount() const {
    std::lock_guard lock(mutex_);
    return members_.size();
}

void TThreadCrew::loop(TMember& m) {
    std::unique_lock lock(mutex_);
    for (;;) {
        m.wake.wait(lock, [&] { return stop_ || m.task; });
        if (!m.task) return; // stopped, nothing left to run
        std::function<void()> task = std::move(m.task);
        m.task = nullptr;
        const char* name = m.name;
        lock.unlock();
        if (!m.threadName || std::strcmp(m.threadName, name) != 0) {
            setThreadName(name);
            m.threadName = name;
        }
        // The tasks catch what they mean to; one that throws still ends its part of the group.
        try {
            task();
        } catch (...) {
        }
        task = nullptr; // what the task holds goes before the group hears it is done
        lock.lock();
        TGroup* group = m.group;
        m.group = nullptr;
        idle_.push_back(&m);
        if (--group->running_ == 0) done_.notify_all();
    }
}

} // namespace ferrant::platform
