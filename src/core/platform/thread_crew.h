#pragma once
// TThreadCrew: threads kept for short-lived parallel work (a walk's planner and
// helpers, a worker's record writer, the printing of a list). A scan walks one start folder after
// another, and making a thread, and ending it, cost about as much as walking a small folder: an
// ending thread hands its stack back, which stops every core the process runs on to flush its
// address translations. A crew keeps its threads, asleep while they have nothing to do.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ferrant::platform {

class TThreadCrew {
public:
    // Tasks run side by side: wait() returns once every task run with the group has returned.
    class TGroup {
    public:
        explicit TGroup(TThreadCrew& crew) : crew_(crew) {}
        // Waits for the group's tasks.
        ~TGroup() { wait(); }
        TGroup(const TGroup&) = delete;
        TGroup& operator=(const TGroup&) = delete;
        // Runs task on a thread of its own (an idle one, or one made for it) next to the group's
        // other tasks. Throws std::system_error when no thread can be made; the tasks already
        // started go on. The thread carries name while the task runs (what ps, top and a debugger
        // show; at most 15 bytes, a string that outlives the task), "frn-crew" when none is given.
        void run(std::function<void()> task, const char* name = nullptr);
        void wait();

    private:
        friend class TThreadCrew;
        TThreadCrew& crew_;
        std::size_t running_ = 0; // under the crew's lock
    };

    TThreadCrew() = default;
    ~TThreadCrew();
    TThreadCrew(const TThreadCrew&) = delete;
    TThreadCrew& operator=(const TThreadCrew&) = delete;

    // The process's crew, made on first use. It is never destroyed: its idle threads end with the
    // process, and a task still running at exit is not waited for.
    static TThreadCrew& shared();
    // The calling thread's own crew, made on first use and ended with the thread (which waits
    // for its tasks then). A thread's walks run on it, so that the threads of two scans never mix.
    static TThreadCrew& ofThisThread();
    // Threads made so far (for tests).
    std::size_t threadCount() const;

private:
    struct TMember {
        std::thread thread;
        std::condition_variable wake;
        std::function<void()> task;
        const char* name = nullptr;       // the task's
        const char* threadName = nullptr; // the name the thread carries now
        TGroup* group = nullptr;
    };
    void loop(TMember& m);

    mutable std::mutex mutex_;
    std::condition_variable done_;
    std::vector<std::unique_ptr<TMember>> members_;
    std::vector<TMember*> idle_;
    bool stop_ = false;
};

// Names the calling thread (at most 15 bytes; longer names are cut) for ps, top and debuggers.
void setThreadName(const char* name);

} // namespace ferrant::platform
