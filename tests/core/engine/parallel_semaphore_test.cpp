// The shared turns of the scanning workers: one System V set per user and name, shared by every
// opener, with turns that come back when their holder dies.

#include "core/platform/semaphore.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace ferrant::platform {
namespace {

// A name no other test run or real instance uses.
std::string uniqueName(const char* tag) {
    return std::string("frnTestSem_") + tag + "_" + std::to_string(getpid());
}

TEST(SharedSemaphore, KeyDependsOnNameAndUser) {
    auto k = TSharedSemaphore::keyFor("mySemaphore_frn", 1000);
    EXPECT_EQ(k, TSharedSemaphore::keyFor("mySemaphore_frn", 1000));
    EXPECT_NE(k, TSharedSemaphore::keyFor("mySemaphore_frn", 1001));
    EXPECT_NE(k, TSharedSemaphore::keyFor("mySemaphore_frm", 1000));
    EXPECT_NE(k, 0);
}

TEST(SharedSemaphore, TwoOpenersShareTheFirstOpenersTurns) {
    auto name = uniqueName("share");
    TSharedSemaphore first(name, 2);
    ASSERT_TRUE(first.isShared());
    TSharedSemaphore second(name, 7); // a later opener keeps the turns as they are
    ASSERT_TRUE(second.isShared());
    EXPECT_EQ(second.freeTurns(), 2);
    EXPECT_EQ(first.openers(), 2);

    ASSERT_TRUE(first.acquire());
    ASSERT_TRUE(second.acquire());
    EXPECT_EQ(first.freeTurns(), 0);
    std::atomic<bool> stop{false};
    std::atomic<bool> got{false};
    std::thread waiter([&] { got = second.acquire(&stop); });
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_FALSE(got.load()); // no turn free: it waits
    first.release();
    waiter.join();
    EXPECT_TRUE(got.load());
    second.release();
    second.release();
    EXPECT_EQ(first.freeTurns(), 2);
}

TEST(SharedSemaphore, StopGivesUpAWaitWithoutTakingATurn) {
    TSharedSemaphore sem(uniqueName("stop"), 1);
    ASSERT_TRUE(sem.acquire());
    std::atomic<bool> stop{false};
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = sem.acquire(&stop) ? 1 : 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    stop = true;
    waiter.join();
    EXPECT_EQ(result.load(), 0);
    sem.release();
    EXPECT_EQ(sem.freeTurns(), 1);
}

TEST(SharedSemaphore, LastCloserRemovesTheSetAndTheNextOpenerSetsItsOwnLimit) {
    auto name = uniqueName("reopen");
    {
        TSharedSemaphore sem(name, 3);
        EXPECT_EQ(sem.freeTurns(), 3);
    }
    TSharedSemaphore again(name, 5);
    EXPECT_EQ(again.freeTurns(), 5);
}

TEST(SharedSemaphore, TurnOfAProcessThatDiesComesBack) {
    auto name = uniqueName("undo");
    auto sem = std::make_unique<TSharedSemaphore>(name, 2);
    ASSERT_TRUE(sem->isShared());
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TSharedSemaphore inChild(name, 2);
        bool taken = inChild.acquire();
        _exit(taken && inChild.freeTurns() == 1 ? 0 : 1); // dies holding the turn
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(sem->freeTurns(), 2);
    // The dead opener no longer counts: closing ours removes the set, so a new limit holds.
    sem.reset();
    TSharedSemaphore fresh(name, 4);
    EXPECT_EQ(fresh.freeTurns(), 4);
}

} // namespace
} // namespace ferrant::platform
