// Multi-threaded runs end to end on fixture trees: the merged list in worker order, the thread
// limit through the shared turns, stopping, the counters with progress off, and a failed start.

#include "core/engine/jobs_support.h"
#include "core/engine/search.h"
#include "core/engine/search_thread.h"
#include "core/platform/semaphore.h"
#include "core/platform/text.h"
#include "core/search/messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>

namespace ferrant::test {
namespace {

using Clock = std::chrono::steady_clock;

// The tree a split run divides: the root's own files and eleven subfolders of perFolder files.
// Returns the subfolder names in the order of the split (sorted ignoring case).
std::vector<std::string> buildElevenFolders(TFixtureTree& tree, int perFolder) {
    std::vector<std::string> names{"Kilo", "alpha", "bravo", "Charlie", "delta", "Echo",
                                   "fox",  "golf",  "Hotel", "india",   "juliet"};
    for (const auto& n : names)
        for (int i = 0; i < perFolder; ++i)
            tree.addFile(n + "/f" + std::to_string(i) + ".txt", 1);
    tree.addFile("own1.txt", 1);
    tree.addFile("own2.txt", 1);
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return platform::compareNoCase(a, b) < 0; });
    return names;
}

// The folders of the rows in the order they first appear ("" for the root).
std::vector<std::string> folderOrder(const std::vector<std::string>& rows) {
    std::vector<std::string> order;
    for (const auto& row : rows) {
        auto slash = row.find('/');
        std::string folder = slash == std::string::npos ? "" : row.substr(0, slash);
        if (order.empty() || order.back() != folder) order.push_back(folder);
    }
    return order;
}

// A job whose workers report each found entry to the test and take their time over it.
class TObservedJob : public TFunc {
public:
    TObservedJob(TMode mode, TJobEnv& env, std::chrono::milliseconds perEntry)
        : TFunc(mode, true, *env.easy, *env.ext), perEntry(perEntry) {}
    std::int64_t Go() override {
        ShowProgress();
        return TFunc::Go();
    }
    void PrepareThreads() override {
        for (auto& w : workers()) {
            TSearchThread* worker = w.get();
            TmySearch& s = *worker->scanner;
            s.setCallbacks(
                {},
                [this, worker, &s](const std::string&) {
                    s.folderCount.add();
                    std::lock_guard lock(mutex);
                    auto& span = spans[worker->index];
                    if (span.first == Clock::time_point{}) span.first = Clock::now();
                    span.second = Clock::now();
                },
                {},
                [this, worker](const std::string& folder, const FoundEntry& entry, TArchiveHdl*) {
                    worker->addFound(folder, entry);
                    ++foundBy[worker->index];
                    {
                        std::lock_guard lock(mutex);
                        spans[worker->index].second = Clock::now();
                    }
                    std::this_thread::sleep_for(perEntry);
                });
            s.useNameGate();
        }
    }

    std::chrono::milliseconds perEntry;
    std::mutex mutex;
    std::map<int, std::pair<Clock::time_point, Clock::time_point>> spans; // first and last event
    std::atomic<int> foundBy[2] = {0, 0};
};

// A multi-threaded search of the whole tree of buildElevenFolders; returns its subfolder names.
std::vector<std::string> searchElevenFolders(TJobEnv& env, int perFolder) {
    options().multiThreaded = 1;
    auto names = buildElevenFolders(env.tree, perFolder);
    env.searchIn({{"", true}});
    return names;
}

// Waits (10 s at the most) until each of the two workers has reported count found entries.
void waitUntilBothWorkersFound(const TObservedJob& job, int count) {
    auto until = Clock::now() + std::chrono::seconds(10);
    while ((job.foundBy[0] < count || job.foundBy[1] < count) && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(ParallelRun, ResultListHoldsWorkerZerosRecordsFirstThenWorkerOnes) {
    TJobEnv env;
    auto names = searchElevenFolders(env, 3);
    env.pattern("*.txt");

    TFind job(true, *env.easy, *env.ext);
    job.Go();
    ASSERT_TRUE(TJobEnv::waitForEnd(job));
    ASSERT_NE(job.supervisor(), nullptr);
    EXPECT_TRUE(job.supervisor()->finished());
    EXPECT_TRUE(job.supervisor()->combineResult());

    auto rows = env.rows(job.resultList());
    EXPECT_EQ(rows.size(), 35u);
    std::vector<std::string> expected{""};
    expected.insert(expected.end(), names.begin(), names.end());
    EXPECT_EQ(folderOrder(rows), expected);
    EXPECT_EQ(job.foundCount, 35);
    EXPECT_EQ(job.folderCount, 12);
    EXPECT_EQ(job.workerCount(), 0u);

    auto status = env.host.callsOf("status");
    EXPECT_NE(std::find(status.begin(), status.end(), "Combining found files..."), status.end());
    auto progress = env.host.callsOf("progress");
    EXPECT_NE(std::find(progress.begin(), progress.end(), "100"), progress.end()); // the merge of one list
    EXPECT_EQ(env.host.mainWindowCalls().back(), "page 35 / 35 bytes");
    EXPECT_EQ(env.host.calls().back(), "close: ");
}

// Lists that spilled into their files are joined without copying the second worker's file: the
// result list takes it over, reads it in worker order and deletes it with its own.
TEST(ParallelRun, SpilledWorkerListsAreJoinedByTakingTheFilesOver) {
    TJobEnv env;
    auto names = searchElevenFolders(env, 60);
    env.pattern("*.txt");
    const auto listFiles = [&env] {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(env.temp.root()))
            n += entry.path().filename().string().rfind("FRN", 0) == 0 ? 1 : 0;
        return n;
    };
    {
        TFind job(true, *env.easy, *env.ext);
        job.Go();
        ASSERT_TRUE(TJobEnv::waitForEnd(job));
        ASSERT_TRUE(job.supervisor()->combineResult());
        ASSERT_NE(job.resultList(), nullptr);
        EXPECT_EQ(job.resultList()->pieceCount(), 1u);
        EXPECT_EQ(listFiles(), 2);
        auto rows = env.rows(job.resultList());
        EXPECT_EQ(rows.size(), 662u);
        std::vector<std::string> expected{""};
        expected.insert(expected.end(), names.begin(), names.end());
        EXPECT_EQ(folderOrder(rows), expected);
        EXPECT_EQ(job.foundCount, 662);
    }
    EXPECT_EQ(listFiles(), 0);
}

TEST(ParallelRun, WithOneTurnTheWorkersScanOneAfterAnother) {
    TJobEnv env;
    searchElevenFolders(env, 8);
    frnSettings().maxFolderThreads = 1;

    TObservedJob job(TMode::Find, env, std::chrono::milliseconds(1));
    job.Go();
    ASSERT_TRUE(TJobEnv::waitForEnd(job));
    ASSERT_EQ(job.spans.size(), 2u);
    EXPECT_GT(job.spans[1].first, job.spans[0].second); // worker 1 began after worker 0's last entry
    EXPECT_EQ(job.resultList()->Count(), 90);
}

// The second worker starts 100 ms after the first, unless the first has ended before then.
TEST(ParallelRun, TheNextWorkerStartsAfterTheGapOrAsSoonAsTheWorkersBeforeItEnded) {
    struct Case {
        std::chrono::milliseconds perEntry;
        bool startsBeforeTheGap;
    };
    bool quickShown = true;
    for (const Case c :
         {Case{std::chrono::milliseconds(0), true}, Case{std::chrono::milliseconds(20), false}}) {
        SCOPED_TRACE(c.perEntry.count());
        // The quick case shows something only when the first worker ended well inside the gap,
        // which a busy machine may not allow on every try.
        bool shown = false;
        for (int attempt = 0; attempt < 5 && !shown; ++attempt) {
            TJobEnv env;
            searchElevenFolders(env, 3);
            TObservedJob job(TMode::Find, env, c.perEntry);
            const auto start = Clock::now();
            job.Go();
            ASSERT_TRUE(TJobEnv::waitForEnd(job));
            ASSERT_EQ(job.spans.size(), 2u);
            EXPECT_EQ(job.resultList()->Count(), 35);
            if (c.startsBeforeTheGap && job.spans[0].second - start > std::chrono::milliseconds(40)) continue;
            shown = true;
            const auto firstEventOfWorkerOne = job.spans[1].first - start;
            EXPECT_EQ(firstEventOfWorkerOne < std::chrono::milliseconds(100), c.startsBeforeTheGap);
            if (c.startsBeforeTheGap) {
                EXPECT_GT(job.spans[1].first, job.spans[0].second);
            }
        }
        quickShown = quickShown && shown;
    }
    if (!quickShown) GTEST_SKIP() << "the first worker never ended within 40 ms: too busy a machine to tell";
}

TEST(ParallelRun, TurnsAreSharedWithAnotherOpenerOfTheSemaphoreExceptTheFirstWorkers) {
    TJobEnv env;
    searchElevenFolders(env, 2);
    // Another instance holds the only turn of the set it made first.
    platform::TSharedSemaphore other(scanSemaphoreName(), 1);
    ASSERT_TRUE(other.acquire());

    TFind job(true, *env.easy, *env.ext);
    job.Go();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The first worker scanned without a shared turn; the second waits for one.
    EXPECT_FALSE(job.runEnded());
    EXPECT_EQ(job.supervisor()->finished(), false);
    ASSERT_EQ(job.workerCount(), 2u);
    EXPECT_TRUE(job.workerDone(0));
    EXPECT_FALSE(job.workerDone(1));
    other.release();
    ASSERT_TRUE(TJobEnv::waitForEnd(job));
    EXPECT_EQ(job.resultList()->Count(), 24);
}

TEST(ParallelRun, WorkersStoppedWhileWaitingForATurnEndWithoutScanningAndGiveNothingBack) {
    TJobEnv env;
    searchElevenFolders(env, 2);
    platform::TSharedSemaphore other(scanSemaphoreName(), 1);
    ASSERT_TRUE(other.acquire());

    TFind job(true, *env.easy, *env.ext);
    job.Go();
    // The first worker needs no shared turn and ends its scan; the second waits for a turn that
    // never comes. A fixed pause was too short on a busy machine.
    ASSERT_EQ(job.workerCount(), 2u);
    auto until = Clock::now() + std::chrono::seconds(10);
    while (!job.workerDone(0) && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(job.workerDone(0));
    env.host.stopHandler()();
    ASSERT_TRUE(TJobEnv::waitForEnd(job));
    // Only the first worker scanned (it needs no shared turn): the root and five subfolders, with
    // the root's two files and two in each subfolder.
    EXPECT_EQ(job.folderCount, 6);
    ASSERT_NE(job.resultList(), nullptr);
    EXPECT_EQ(job.resultList()->Count(), 12);
    EXPECT_EQ(other.freeTurns(), 0);
    other.release();
    EXPECT_EQ(other.freeTurns(), 1);
}

TEST(ParallelRun, FreeingAJobThatStillScansStopsItsWorkers) {
    TJobEnv env;
    searchElevenFolders(env, 2);
    platform::TSharedSemaphore other(scanSemaphoreName(), 1);
    ASSERT_TRUE(other.acquire()); // the workers wait for a turn that never comes

    auto job = std::make_unique<TFind>(true, *env.easy, *env.ext);
    job->Go();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    auto start = Clock::now();
    job.reset();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(env.host.callsOf("info-line").empty()); // no outcome for a job that is gone
    EXPECT_TRUE(env.host.callsOf("close").empty());
    other.release();
}

// A host with an event loop of its own: requests from other threads wait in a queue until the
// test's thread (the user-interface thread here) carries them out in processEvents.
class TQueuingHost : public TRecordingHost {
public:
    void runOnUiThreadAndWait(const std::function<void()>& fn) override {
        if (std::this_thread::get_id() == uiThread) return TRecordingHost::runOnUiThreadAndWait(fn);
        TRequest request{&fn};
        std::unique_lock lock(mutex);
        queue.push_back(&request);
        carried.wait(lock, [&] { return request.done; });
    }
    void processEvents() override {
        TRecordingHost::processEvents();
        std::unique_lock lock(mutex);
        while (!queue.empty()) {
            TRequest* request = queue.front();
            queue.pop_front();
            lock.unlock();
            TRecordingHost::runOnUiThreadAndWait(*request->fn);
            lock.lock();
            request->done = true;
        }
        carried.notify_all();
    }
    std::size_t waiting() {
        std::lock_guard lock(mutex);
        return queue.size();
    }

private:
    struct TRequest {
        const std::function<void()>* fn;
        bool done = false;
    };
    const std::thread::id uiThread = std::this_thread::get_id();
    std::mutex mutex;
    std::condition_variable carried;
    std::deque<TRequest*> queue;
};

TEST(ParallelRun, FreeingAJobWhileItsSupervisorWaitsForTheUserInterfaceThreadEndsAndShowsNothing) {
    TJobEnv env;
    TQueuingHost host;
    searchElevenFolders(env, 2);
    // If freeing hangs, this lets the requests through after a while so that the test fails
    // instead of hanging.
    std::atomic<bool> freed{false};
    std::thread watchdog([&] {
        auto until = Clock::now() + std::chrono::seconds(5);
        while (!freed && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        while (!freed) {
            host.processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });

    // The supervisor waits with its first request: the counters set to 0.
    auto job = std::make_unique<TFind>(true, *env.easy, *env.ext);
    job->Go();
    auto until = Clock::now() + std::chrono::seconds(5);
    while (host.waiting() == 0 && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(host.waiting(), 1u);
    auto start = Clock::now();
    job.reset();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));

    // The scan is over and the supervisor waits to run Finish.
    job = std::make_unique<TFind>(true, *env.easy, *env.ext);
    job->Go();
    until = Clock::now() + std::chrono::seconds(10);
    while (!job->supervisor()->finished() && Clock::now() < until) {
        host.processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(job->supervisor()->finished());
    start = Clock::now();
    job.reset();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    freed = true;
    watchdog.join();
    EXPECT_TRUE(host.callsOf("close").empty()); // no outcome for a job that is gone
    EXPECT_TRUE(host.mainWindowCalls().size() == 2u && host.mainWindowCalls().back() == "hide");
}

TEST(ParallelRun, StoppingShowsTheRecordsFoundSoFarInWorkerOrder) {
    TJobEnv env;
    auto names = searchElevenFolders(env, 20);

    TObservedJob job(TMode::Find, env, std::chrono::milliseconds(2));
    job.Go();
    waitUntilBothWorkersFound(job, 3);
    ASSERT_GE(job.foundBy[1].load(), 3);
    env.host.stopHandler()();
    ASSERT_TRUE(TJobEnv::waitForEnd(job));

    auto rows = env.rows(job.resultList());
    EXPECT_GE(rows.size(), 6u);
    EXPECT_LT(rows.size(), 222u);
    // Worker 0's folders ("" and the first five), then worker 1's, each in scan order.
    auto order = folderOrder(rows);
    std::vector<std::string> all{""};
    all.insert(all.end(), names.begin(), names.end());
    std::ptrdiff_t last = -1;
    for (const auto& folder : order) {
        std::ptrdiff_t at = std::find(all.begin(), all.end(), folder) - all.begin();
        EXPECT_GT(at, last) << folder;
        last = at;
    }
    EXPECT_NE(std::find(order.begin(), order.end(), names[5]), order.end()) << "worker 1's rows are joined";
    EXPECT_EQ(env.host.mainWindowCalls().at(1), "showList");
}

TEST(ParallelRun, StoppingADuplicatesSearchKeepsOnlyTheFirstWorkersList) {
    TJobEnv env;
    auto names = searchElevenFolders(env, 20);

    TObservedJob job(TMode::Same, env, std::chrono::milliseconds(2));
    job.Go();
    waitUntilBothWorkersFound(job, 3);
    ASSERT_GE(job.foundBy[1].load(), 3);
    env.host.stopHandler()();
    ASSERT_TRUE(TJobEnv::waitForEnd(job));

    std::vector<std::string> firstWorker{"", names[0], names[1], names[2], names[3], names[4]};
    auto rows = env.rows(job.resultList());
    EXPECT_GE(rows.size(), 3u);
    for (const auto& folder : folderOrder(rows))
        EXPECT_NE(std::find(firstWorker.begin(), firstWorker.end(), folder), firstWorker.end()) << folder;
    auto status = env.host.callsOf("status");
    EXPECT_EQ(std::find(status.begin(), status.end(), "Combining found files..."), status.end());
}

TEST(ParallelRun, WithShowProgressOffTheCountersStayZeroUntilTheEnd) {
    TJobEnv env;
    searchElevenFolders(env, 3);
    options().showProgress = 0;
    TFind job(true, *env.easy, *env.ext);
    job.Go();
    ASSERT_TRUE(TJobEnv::waitForEnd(job));
    EXPECT_EQ(env.host.callsOf("found"), std::vector<std::string>{"0"});
    EXPECT_EQ(env.host.callsOf("folders"), std::vector<std::string>{"0"});
    EXPECT_EQ(job.resultList()->Count(), 35);
}

// A host that notes every progress window change made neither on the test's own thread (the
// user-interface thread here) nor inside runOnUiThreadAndWait.
class TUiThreadCheckingHost : public TRecordingHost {
public:
    void runOnUiThreadAndWait(const std::function<void()>& fn) override {
        TRecordingHost::runOnUiThreadAndWait([&] {
            ++depth;
            fn();
            --depth;
        });
    }
    void progressSetFoundFiles(std::int64_t n) override {
        check("found");
        TRecordingHost::progressSetFoundFiles(n);
    }
    void progressSetSearchedFolders(std::int64_t n) override {
        check("folders");
        TRecordingHost::progressSetSearchedFolders(n);
    }
    void progressSetProgress(int percent) override {
        check("progress");
        TRecordingHost::progressSetProgress(percent);
    }
    void progressSetStatus(const std::string& text) override {
        check("status");
        TRecordingHost::progressSetStatus(text);
    }
    std::vector<std::string> offThread() const {
        std::lock_guard lock(mutex);
        return calls;
    }

private:
    void check(const char* what) {
        if (std::this_thread::get_id() == uiThread || depth > 0) return;
        std::lock_guard lock(mutex);
        calls.emplace_back(what);
    }
    inline static thread_local int depth = 0;
    const std::thread::id uiThread = std::this_thread::get_id();
    mutable std::mutex mutex;
    std::vector<std::string> calls;
};

TEST(ParallelRun, TheSupervisorChangesTheProgressWindowOnlyOnTheUserInterfaceThread) {
    TJobEnv env;
    TUiThreadCheckingHost host; // replaces the environment's host for this test
    searchElevenFolders(env, 3);
    TFind job(true, *env.easy, *env.ext);
    job.Go();
    ASSERT_TRUE(TJobEnv::waitForEnd(job));
    EXPECT_EQ(job.resultList()->Count(), 35);
    auto progress = host.callsOf("progress");
    EXPECT_NE(std::find(progress.begin(), progress.end(), "100"), progress.end()); // the merge of one list
    EXPECT_EQ(host.offThread(), std::vector<std::string>{});
}

TEST(ParallelRun, NothingToScanFailsTheStartWithItsMessage) {
    TJobEnv env;
    options().multiThreaded = 1;
    TFind job(true, *env.easy, *env.ext);
    EXPECT_EQ(job.Go(), 0);
    EXPECT_TRUE(job.runEnded());
    EXPECT_EQ(job.supervisor(), nullptr);
    EXPECT_EQ(env.host.callsOf("error"), std::vector<std::string>{MessageText(20)});
    EXPECT_EQ(MessageText(20), "Init. failed.");
}

TEST(ParallelRun, FoldersOnSeveralGroupsNothingFoundShowsTheMessage) {
    TJobEnv env;
    options().multiThreaded = 1;
    env.tree.addFile("a/x.dat", 1);
    env.tree.addFile("b/y.dat", 1);
    env.pattern("*.txt");
    env.searchIn({{"a", true}, {"b", true}});
    TFind job(true, *env.easy, *env.ext);
    job.Go();
    ASSERT_TRUE(TJobEnv::waitForEnd(job));
    auto info = env.host.callsOf("info-line");
    EXPECT_EQ(info, std::vector<std::string>{"No files found."});
    EXPECT_EQ(env.host.callsOf("folders").back(), "2");
    EXPECT_EQ(env.host.callsOf("close").size(), 0u);
}

} // namespace
} // namespace ferrant::test
