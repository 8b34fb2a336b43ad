#include "core/engine/thread_handler.h"

#include "core/engine/jobs.h"
#include "core/engine/progress_steps.h"
#include "core/engine/search.h"
#include "core/engine/search_thread.h"
#include "core/host/ui_host.h"
#include "core/lists/vlm.h"
#include "core/platform/thread_crew.h"
#include "core/search/messages.h"
#include "core/settings/options.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <string>

namespace ferrant {
namespace {

constexpr auto kStartGap = std::chrono::milliseconds(100);
constexpr auto kPollGap = std::chrono::milliseconds(50);

void onUi(const std::function<void()>& fn) {
    uiHost().runOnUiThreadAndWait(fn);
}

std::mutex gNameMutex;
std::string gSemaphoreName;

} // namespace

std::string scanSemaphoreName() {
    std::lock_guard lock(gNameMutex);
    return gSemaphoreName.empty() ? std::string(kSemaphoreName) : gSemaphoreName;
}

void setScanSemaphoreName(const std::string& name) {
    std::lock_guard lock(gNameMutex);
    gSemaphoreName = name;
}

TMyThreadHandler::TMyThreadHandler(TFunc& job, TSearchThrArray& workers, int limit)
    : semaphore_(scanSemaphoreName(), limit), limit_(limit), freeTurns_(std::max(1, limit)), job_(job),
      workers_(workers) {
    for (auto& worker : workers_) {
        worker->job = &job_;
        worker->supervisor = this;
    }
}

void TMyThreadHandler::start() {
    if (!thread_.joinable()) {
        thread_ = std::thread([this] {
            platform::setThreadName("frn-supervisor");
            Execute();
        });
    }
}

TMyThreadHandler::~TMyThreadHandler() {
    join();
    freeWorkers();
}

void TMyThreadHandler::join() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool TMyThreadHandler::takeTurn(int index, const std::atomic<bool>& workerStopped) {
    {
        std::unique_lock lock(turnsMutex_);
        while (freeTurns_ == 0) {
            if (workerStopped) return false;
            turnFreed_.wait_for(lock, kPollGap);
        }
        if (workerStopped) return false;
        --freeTurns_;
    }
    if (index == 0 || semaphore_.acquire(&workerStopped)) return true;
    giveOwnTurn();
    return false;
}

void TMyThreadHandler::giveTurn(int index) {
    if (index != 0) semaphore_.release();
    giveOwnTurn();
}

void TMyThreadHandler::giveOwnTurn() {
    {
        std::lock_guard lock(turnsMutex_);
        ++freeTurns_;
    }
    turnFreed_.notify_one();
}

void TMyThreadHandler::workerEnded() {
    { std::lock_guard lock(wakeMutex_); }
    wake_.notify_all();
}

void TMyThreadHandler::startWorkers() {
    for (std::size_t i = 0; i < workers_.size(); ++i) {
        // The next worker waits 100 ms, so that each takes its turn before the next asks for one;
        // when every worker started so far has already ended, there is nothing to wait for.
        if (i > 0) {
            std::unique_lock lock(wakeMutex_);
            wake_.wait_for(lock, kStartGap, [this] { return !anyRunning() || stopFlag_; });
        }
        if (stopFlag_) break; // workers not started yet have nothing to stop
        std::lock_guard lock(workersMutex_);
        workers_[i]->running = true;
        workers_[i]->start();
    }
}

bool TMyThreadHandler::anyRunning() const {
    for (const auto& worker : workers_) {
        if (worker->running) return true;
    }
    return false;
}

void TMyThreadHandler::Execute() {
    try {
        onUi([] {
            TUiHost& host = uiHost();
            host.progressSetFoundFiles(0);
            host.progressSetSearchedFolders(0);
            host.progressSetProgress(0);
        });
        startWorkers();
        while (anyRunning() && !stopFlag_) {
            ShowCounters();
            std::unique_lock lock(wakeMutex_);
            wake_.wait_for(lock, kPollGap, [this] { return !anyRunning() || stopFlag_; });
        }
        while (stopping_)
            std::this_thread::sleep_for(kPollGap);
        ShowCounters();
        finishUp();
    } catch (const std::exception& e) {
        std::string text = std::string("ThreadHandler.Execute: ") + e.what();
        onUi([&text] { ShowError(text); });
    } catch (...) {
        onUi([] { ShowError("ThreadHandler.Execute: unknown error"); });
    }
    {
        std::lock_guard lock(endedMutex_);
        ended_ = true;
    }
    endedChanged_.notify_all();
}

bool TMyThreadHandler::waitEnded(std::chrono::milliseconds timeout) {
    std::unique_lock lock(endedMutex_);
    return endedChanged_.wait_for(lock, timeout, [this] { return ended_.load(); });
}

void TMyThreadHandler::finishUp() {
    // Stopped workers may still be between two entries: their lists are read only once every
    // worker's thread has ended.
    for (auto& worker : workers_)
        worker->join();
    if (abandoned_) {
        freeWorkers();
        finished_ = true;
        return;
    }
    if (stopFlag_ && job_.mode == TMode::Same) {
        // A stopped duplicates search compares only what the first worker found.
        if (!workers_.empty() && workers_[0]->list) job_.resultList_ = std::move(workers_[0]->list);
    } else {
        onUi([] { uiHost().progressSetStatus("Combining found files..."); });
        combineResult_ = CombineLists();
        if (!combineResult_) {
            const TVLM* joined = job_.resultList();
            job_.setListError(joined ? listFailureText(*joined, false)
                                     : "The found files could not be combined.");
        }
    }
    freeWorkers();
    finished_ = true;
    onUi([this] {
        // The job may have been freed while this request waited for the user-interface thread.
        if (abandoned_) return;
        // Finish runs on the user-interface thread: what it asks of this supervisor is done there
        // directly, never handed to the user-interface thread a second time.
        onUiThread_ = true;
        job_.Finish();
        onUiThread_ = false;
    });
}

void TMyThreadHandler::withWorkers(const std::function<void(const TSearchThrArray&)>& f) {
    std::lock_guard lock(workersMutex_);
    f(workers_);
}

bool TMyThreadHandler::streamedBefore(int index) {
    std::lock_guard lock(workersMutex_);
    for (int i = 0; i < index && i < static_cast<int>(workers_.size()); ++i)
        if (!workers_[static_cast<std::size_t>(i)]->streamedAll.load(std::memory_order_acquire)) return false;
    return true;
}

void TMyThreadHandler::freeWorkers() {
    std::lock_guard lock(workersMutex_);
    for (auto& worker : workers_)
        worker->join();
    workers_.clear();
}

void TMyThreadHandler::show(const std::function<void()>& fn) {
    if (onUiThread_)
        fn();
    else
        onUi(fn);
}

void TMyThreadHandler::ShowCounters() {
    if (stopFlag_) return;
    std::int64_t found = 0;
    std::int64_t folders = 0;
    if (workers_.empty()) {
        // The workers are gone (the finish): their counters are the job's now.
        std::lock_guard lock(scanLock());
        found = job_.foundCount;
        folders = job_.folderCount;
    } else {
        for (const auto& worker : workers_) {
            if (!worker->scanner) continue;
            found += worker->scanner->foundCount;
            folders += worker->scanner->folderCount;
        }
    }
    if (!options().showProgress) return;
    if (found != lastFound_) {
        lastFound_ = found;
        if (counterDueSince(shownFound_, found) || !shownFoundAboveZero_) {
            if (found > 0) shownFoundAboveZero_ = true;
            shownFound_ = found;
            show([found] { uiHost().progressSetFoundFiles(found); });
        }
    }
    if (folders != lastFolders_) {
        lastFolders_ = folders;
        if (counterDueSince(shownFolders_, folders)) {
            shownFolders_ = folders;
            show([folders] { uiHost().progressSetSearchedFolders(folders); });
        }
    }
}

void TMyThreadHandler::StopAll() {
    stopping_ = true;
    stopFlag_ = true;
    try {
        std::lock_guard lock(workersMutex_);
        for (auto& worker : workers_)
            worker->stop();
    } catch (...) {
    }
    stopping_ = false;
    workerEnded();
}

bool TMyThreadHandler::CombineLists() {
    try {
        if (workers_.empty() || !workers_[0]->list) return false;
        TVLM& target = *workers_[0]->list;
        bool ok = true;
        if (workers_.size() > 1) {
            TVLMArray sources;
            for (std::size_t i = 1; i < workers_.size(); ++i) {
                if (workers_[i]->list) sources.push_back(workers_[i]->list.get());
            }
            // The lists are joined one at a time so that the progress bar, like every other
            // change of the progress window, is set on the user-interface thread. The workers'
            // lists go with the workers: their files are taken over, not copied.
            const int n = static_cast<int>(sources.size());
            for (int i = 0; i < n && ok; ++i) {
                ok = TVLM::TakeOverList(target, *sources[i]);
                const int percent = (100 / n) * (i + 1);
                if (ok) show([percent] { uiHost().progressSetProgress(percent); });
            }
            show([] { uiHost().progressSetProgress(0); });
        }
        job_.resultList_ = std::move(workers_[0]->list);
        return ok;
    } catch (...) {
        return false;
    }
}

} // namespace ferrant
