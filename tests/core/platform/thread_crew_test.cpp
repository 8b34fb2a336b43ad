// The threads kept for parallel work: every task of a group has a thread of its own, the threads
// stay for the next group, and a task that throws leaves the crew working.

#include "core/platform/thread_crew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace ferrant::platform {
namespace {

using namespace std::chrono_literals;

// Waits up to a few seconds for flag, so that a fault shows as a failure rather than a hang.
bool waitForFlag(const std::atomic<bool>& flag) {
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (!flag.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    return flag.load();
}

TEST(ThreadCrew, TasksOfAGroupRunSideBySideAndTheThreadsServeTheNextGroup) {
    TThreadCrew crew;
    for (int round = 0; round < 3; ++round) {
        // Each task waits until every task of the group has started: on a shared thread they could
        // never all end, and as none ends before the last one starts, each needs a thread of its
        // own. (Waiting only for the next task's start let a task end early and lend its thread.)
        constexpr int kTasks = 4;
        std::atomic<int> started{0};
        std::atomic<bool> allStarted{false};
        std::atomic<int> sawAll{0};
        {
            TThreadCrew::TGroup group(crew);
            for (int i = 0; i < kTasks; ++i) {
                group.run([&] {
                    if (++started == kTasks) allStarted = true;
                    if (waitForFlag(allStarted)) ++sawAll;
                });
            }
            group.wait();
            EXPECT_EQ(sawAll.load(), kTasks) << "round " << round;
        }
        // A thread whose task has ended may take a later task of the same group, so a group of
        // four may need fewer than four; but the crew never grows past one thread a task, as it
        // would if each group or task brought threads of its own.
        EXPECT_GE(crew.threadCount(), 2u) << "round " << round;
        EXPECT_LE(crew.threadCount(), static_cast<std::size_t>(kTasks)) << "round " << round;
    }
}

TEST(ThreadCrew, AThrowingTaskEndsItsGroupAndTheCrewGoesOn) {
    TThreadCrew crew;
    {
        TThreadCrew::TGroup group(crew);
        group.run([] { throw std::runtime_error("fault"); });
    } // the group's end waits for its task
    std::atomic<bool> ran{false};
    TThreadCrew::TGroup group(crew);
    group.run([&] { ran = true; });
    group.wait();
    EXPECT_TRUE(ran.load());
    EXPECT_EQ(crew.threadCount(), 1u);
}

TEST(ThreadCrew, TwoGroupsOfOneCrewWaitEachForItsOwnTasks) {
    // A walk may begin while another one's tasks still run (their threads are busy): the new
    // group gets threads of its own, and waiting for it does not wait for the other.
    TThreadCrew crew;
    std::atomic<bool> release{false}, firstDone{false}, secondRan{false};
    TThreadCrew::TGroup first(crew);
    first.run([&] {
        waitForFlag(release);
        firstDone = true;
    });
    {
        TThreadCrew::TGroup second(crew);
        second.run([&] { secondRan = true; });
        second.wait();
        EXPECT_TRUE(secondRan.load());
        EXPECT_FALSE(firstDone.load());
    }
    release = true;
    first.wait();
    EXPECT_TRUE(firstDone.load());
    EXPECT_EQ(crew.threadCount(), 2u);
}

TEST(ThreadCrew, EachThreadHasACrewOfItsOwnAndAllShareOne) {
    TThreadCrew* mine = &TThreadCrew::ofThisThread();
    TThreadCrew* other = nullptr;
    TThreadCrew* otherShared = nullptr;
    std::thread([&] {
        other = &TThreadCrew::ofThisThread();
        otherShared = &TThreadCrew::shared();
        // The crew ends with the thread: its task is done by then.
        TThreadCrew::TGroup group(*other);
        group.run([] {});
    }).join();
    EXPECT_NE(mine, other);
    EXPECT_EQ(mine, &TThreadCrew::ofThisThread());
    EXPECT_EQ(otherShared, &TThreadCrew::shared());
}

// ps, top and a debugger tell the threads apart by the names of their tasks, also when one crew
// thread runs tasks of different kinds one after another.
TEST(ThreadCrew, AThreadCarriesTheNameOfTheTaskItRuns) {
    TThreadCrew crew;
    const auto nameWhileRunning = [&crew](const char* name) {
        std::string seen;
        TThreadCrew::TGroup group(crew);
        group.run(
            [&seen] {
                std::ifstream comm("/proc/thread-self/comm");
                std::getline(comm, seen);
            },
            name);
        group.wait();
        return seen;
    };
    EXPECT_EQ(nameWhileRunning("frn-test-one"), "frn-test-one");
    EXPECT_EQ(nameWhileRunning("frn-test-two"), "frn-test-two");
    EXPECT_EQ(nameWhileRunning(nullptr), "frn-crew");
    EXPECT_EQ(nameWhileRunning("frn-a-much-longer-name"), "frn-a-much-long");
    EXPECT_EQ(crew.threadCount(), 1u) << "one thread ran them all";
}

} // namespace
} // namespace ferrant::platform
