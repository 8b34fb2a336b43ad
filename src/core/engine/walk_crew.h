#pragma once
// TWalkCrew: the threads a scanning thread's walks run their planner and helpers on. A scan walks
// one start folder after another; making and joining a walk's threads each time cost about as
// much as walking a small folder. A crew keeps its threads between walks, asleep while no walk
// runs, and ends them when it goes (the crew of a scanning thread goes with that thread).

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ferrant {

class TWalkCrew {
public:
    // The tasks of one walk: wait() returns once every task run with it has returned.
    class TGroup {
    public:
        explicit TGroup(TWalkCrew& crew) : crew_(crew) {}
        // Waits for the group's tasks.
        ~TGroup() { wait(); }
        TGroup(const TGroup&) = delete;
        TGroup& operator=(const TGroup&) = delete;
        // Runs task on a thread of its own (an idle one, or one made for it) next to the group's
        // other tasks. Throws std::system_error when no thread can be made; the tasks already
        // started go on.
        void run(std::function<void()> task);
        void wait();

    private:
        friend class TWalkCrew;
        TWalkCrew& crew_;
        std::size_t running_ = 0; // under the crew's lock
    };

    TWalkCrew() = default;
    ~TWalkCrew();
    TWalkCrew(const TWalkCrew&) = delete;
    TWalkCrew& operator=(const TWalkCrew&) = delete;

    // The crew of the calling thread, made on first use.
    static TWalkCrew& ofThisThread();
    // Threads made so far (for tests).
    std::size_t threadCount() const;

private:
    struct TMember {
        std::thread thread;
        std::condition_variable wake;
        std::function<void()> task;
        TGroup* group = nullptr;
    };
    void loop(TMember& m);

    mutable std::mutex mutex_;
    std::condition_variable done_;
    std::vector<std::unique_ptr<TMember>> members_;
    std::vector<TMember*> idle_;
    bool stop_ = false;
};

} // namespace ferrant
