/*
 * Runs a search job from start to result page, either on the calling thread or through a
 * supervisor with several workers. Go picks the way; the single-threaded one builds one folder
 * group, executes one worker, takes over its list and calls Finish. Finish turns the counters into
 * a list page, a "nothing found" message or an error. Stopping works through stopFlag together
 * with a stop request to the workers. Teardown has a fixed order: threads end first, and only then
 * do the lists they use go.
 */
#include "core/engine/jobs.h"

#include "core/engine/progress_steps.h"
#include "core/engine/search.h"
#include "core/engine/search_thread.h"
#include "core/engine/thread_handler.h"
#include "core/host/ui_host.h"
#include "core/lists/found_record.h"
#include "core/lists/vlm.h"
#include "core/search/conversions.h"
#include "core/search/messages.h"
#include "core/search/search_params.h"
#include "core/settings/options.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace ferrant {

// One mutex for the whole process, so jobs running at the same time would share it. The local
// static is initialised thread-safely on the first call.
std::mutex& scanLock() {
    static std::mutex lock;
    return lock;
}

TFunc::TFunc(TMode mode, bool fromSimplePage, const EasyPar& easy, const ExtPar& ext)
    : mode(mode), fromSimplePage(fromSimplePage), easy(easy), ext(ext) {}

// The stop handler captures this, so it is removed before anything is torn down. The folder lists
// go last because workers are given pointers to their groups.
TFunc::~TFunc() {
    if (stopHandlerSet_) uiHost().progressSetStopHandler({});
    endRun();
    resultList_.reset();
    dirLists.clear();
}

// May be called more than once: the supervisor, the workers and the single worker are all gone
// after the first call. A derived class whose members the workers use calls it in its own
// destructor, since those members are destroyed before ~TFunc runs.
void TFunc::endRun() {
    if (supervisor_) {
        // A job freed while it still scans does not wait for the whole scan.
        if (!supervisor_->ended()) {
            supervisor_->abandon(); // no Finish on a job that is going
            supervisor_->StopAll();
            // The supervisor may be waiting for this thread to carry out a change of the progress
            // window: such requests are let through until it has ended, or the two would wait
            // for each other.
            while (supervisor_->started() && !supervisor_->ended()) {
                uiHost().processEvents();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        supervisor_->join();
        supervisor_.reset(); // frees the workers it still holds
    }
    freeWorkers();
    singleWorker.reset();
}

void TFunc::freeWorkers() {
    for (auto& worker : workers_) {
        if (worker) worker->join();
    }
    workers_.clear();
}

// While a supervisor exists, the worker array is read through withWorkers and workers_ is not
// consulted.
std::size_t TFunc::workerCount() const {
    if (!supervisor_) return workers_.size();
    std::size_t n = 0;
    supervisor_->withWorkers([&](const TSearchThrArray& workers) { n = workers.size(); });
    return n;
}

// An index past the end and an empty slot both answer false, so false does not prove that a worker
// is still running.
bool TFunc::workerDone(std::size_t index) const {
    const auto doneOf = [index](const TSearchThrArray& workers) {
        return index < workers.size() && workers[index] && workers[index]->done.load();
    };
    if (!supervisor_) return doneOf(workers_);
    bool done = false;
    supervisor_->withWorkers([&](const TSearchThrArray& workers) { done = doneOf(workers); });
    return done;
}

void TFunc::zeroCounters() {
    foundCount = foundSize = visitedCount = folderCount = 0;
    notEnteredCount = 0;
    firstNotEntered.clear();
    unreadableCount = 0;
    unreadableFolders.clear();
    unreadableFileCount = 0;
    deletedFiles = deletedBytes = 0;
}

void TFunc::ShowProgress() {
    uiHost().hideMainWindow();
    TUiHost& host = uiHost();
    host.progressOpen(mode, options().showProgress != 0);
    host.progressSetProgress(0);
    host.progressSetStopHandler([this] { stopPressed(); });
    // Tells the destructor that a handler pointing at this job has to be removed.
    stopHandlerSet_ = true;
    host.processEvents();
}

std::int64_t TFunc::Go() {
    std::int64_t result = 0;
    try {
        if (options().multiThreaded) {
            RunThreaded(); // the workers are at work: nothing is counted yet
        } else {
            result = RunSingle();
        }
    } catch (...) {
        result = 0; // the progress window stays as it was
    }
    // Set after an exception too, so a job whose start failed can still be seen as ended by
    // runEnded.
    goReturned_ = true;
    return result;
}

// Before Go has returned the answer is false, whatever the supervisor says. After that a
// single-threaded run is over, and a threaded one is over when its supervisor has ended or does
// not exist.
bool TFunc::runEnded() const {
    if (!goReturned_) return false;
    if (!multiThreaded) return true;
    return !supervisor_ || supervisor_->ended();
}

// Without a supervisor to wait on, this sleeps 2 ms at most and reports the state, so it can
// return false long before the timeout: with 500 ms given and Go still running, it is back after
// about 2 ms. Callers that want the full wait must loop.
bool TFunc::waitForRunEnd(std::chrono::milliseconds timeout) const {
    if (runEnded()) return true;
    if (TMyThreadHandler* s = supervisor_.get(); goReturned_ && multiThreaded && s && !s->ended()) {
        // The supervisor's end wakes the wait.
        if (!s->waitEnded(timeout)) return false;
        if (runEnded()) return true;
    }
    std::this_thread::sleep_for(std::min(timeout, std::chrono::milliseconds(2)));
    return runEnded();
}

// The first empty path ends the list: with slots 0 and 1 filled, slot 2 empty and slot 3 filled,
// only the first two are scanned. The group is made even when there are no folders, so group(0) in
// RunSingle is valid.
void TFunc::buildSingleGroup() {
    dirLists.clear();
    TDirGroup& group = dirLists.addGroup("0");
    const TDirList& dirs = searchDirList();
    for (int i = 0; i < kParSlots && dirs.paths[i][0] != 0; ++i)
        TDirLists::addEntry(group, fixedText(dirs.paths[i]), dirs.subdirs[i] != 0);
}

std::int64_t TFunc::RunSingle() {
    multiThreaded = false;
    resultList_.reset();
    buildSingleGroup();
    TUiHost& host = uiHost();
    host.progressSetStatus("Searching files...");
    host.progressSetProgress(0);
    host.progressSetFoundFiles(0);
    host.progressSetSearchedFolders(0);
    shownFound_ = shownFolders_ = shownText_ = 0; // the zeros just shown

    // The group and the worker go also when the scan or Finish throws; the exception goes on to Go.
    struct TCleanup {
        TFunc& job;
        ~TCleanup() {
            // The worker goes before the lists because it was constructed with a pointer to group
            // 0.
            job.singleWorker.reset();
            job.dirLists.clear();
        }
    } cleanup{*this};
    singleWorker =
        std::make_unique<TSearchThread>(mode, 0, true, fromSimplePage, easy, ext, &dirLists.group(0), this);
    if (stopFlag) singleWorker->stop(); // Stop was pressed before the worker existed
    PrepareThreads();
    singleWorker->Execute();
    // The list must be moved out before Finish, which works on resultList_, and before the cleanup
    // frees the worker.
    resultList_ = std::move(singleWorker->list);
    Finish();
    // Read after Finish because an override may recount it, as TFindLarge does.
    return foundCount;
}

// Serves single-threaded runs only. The mask lets calls 1024, 2048 and so on process events even
// when no counter is due.
void TFunc::UpdateProgress() {
    if (!singleWorker) return;
    TUiHost& host = uiHost();
    // Counters that stand still show nothing, so events are also let through at a fixed pace:
    // Stop must act inside a long folder without matches too.
    bool shown = (++progressCalls_ & 1023) == 0;
    if (!options().showProgress) {
        if (shown) host.processEvents();
        return;
    }
    // A count is shown only when it differs from the one on display and its step is due; the shown
    // value is then remembered so that the same number is not sent twice.
    if (foundCount != shownFound_ && foundCountDue(foundCount)) {
        host.progressSetFoundFiles(foundCount);
        shownFound_ = foundCount;
        shown = true;
    }
    if (folderCount != shownFolders_ && folderCountDue(folderCount)) {
        host.progressSetSearchedFolders(folderCount);
        shownFolders_ = folderCount;
        shown = true;
    }
    if (mode == TMode::Text && foundTextLines != shownText_ && foundTextDue(foundTextLines)) {
        host.progressSetFoundText(foundTextLines);
        shownText_ = foundTextLines;
        shown = true;
    }
    if (shown) host.processEvents();
}

void TFunc::stopPressed() {
    if (multiThreaded) {
        Stop();
        return;
    }
    // The worker is told directly, as Stop only reaches a supervisor. If it does not exist yet,
    // stopFlag carries the request and RunSingle passes it on.
    if (singleWorker) singleWorker->stop();
    Stop();
}

void TFunc::Stop() {
    stopFlag = true;
    if (multiThreaded && supervisor_) supervisor_->StopAll();
}

void TFunc::showNothingFound(const std::string& text) {
    TUiHost& host = uiHost();
    host.progressSetInfo(text);
    const std::string unreadable = unreadableText();
    host.progressSetStatus(unreadable.empty() ? text : text + " " + unreadable + ".");
    host.progressFinished();
    host.progressSetSearchedFolders(folderCount);
}

// The progress window closes and the list is handed over before the page is shown with its labels.
void TFunc::showFoundList() {
    uiHost().progressClose();
    ShowList();
    TFoundLabels labels;
    labels.foundFiles = getCountText(foundCount);
    labels.totalSize = getSizeText(foundSize);
    if (mode == TMode::Text) labels.foundText = getCountText(foundTextLines);
    addScanNotes(labels);
    uiHost().showFoundPage(labels);
}

// Returns an empty string when everything could be read, which callers use as the test. One file
// and three folders give "Not searched, could not be read: 1 file and 3 folders"; the final period
// is left to the caller.
std::string TFunc::unreadableText() const {
    if (unreadableFileCount <= 0 && unreadableCount <= 0) return {};
    const auto part = [](std::int64_t n, const char* one, const char* many) {
        return getCountText(n) + " " + (n == 1 ? one : many);
    };
    std::string text = "Not searched, could not be read: ";
    if (unreadableFileCount > 0) text += part(unreadableFileCount, "file", "files");
    if (unreadableFileCount > 0 && unreadableCount > 0) text += " and ";
    if (unreadableCount > 0) text += part(unreadableCount, "folder", "folders");
    return text;
}

void TFunc::addScanNotes(TFoundLabels& labels) const {
    if (stopFlag) labels.status = "The search was stopped: the list is partial.";
    const std::string unreadable = unreadableText();
    if (!unreadable.empty()) labels.status += (labels.status.empty() ? "" : " ") + unreadable + ".";
    if (unreadableFolders.empty()) return;
    labels.statusDetails = "Folders that could not be read:";
    for (const std::string& folder : unreadableFolders)
        labels.statusDetails += "\n" + folder;
    // The names are capped but the count is not, so the remainder is stated: with 25 folders
    // counted and 20 named, the last line says "and 5 more".
    const auto named = static_cast<std::int64_t>(unreadableFolders.size());
    if (unreadableCount > named)
        labels.statusDetails += "\nand " + getCountText(unreadableCount - named) + " more";
}

// Names beyond the cap are dropped. The count is not changed here, so it has to be kept
// separately.
void TFunc::keepUnreadable(const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        if (unreadableFolders.size() >= kKeptUnreadableFolders) break;
        unreadableFolders.push_back(folder);
    }
}

void TFunc::reportNotEntered() {
    if (notEnteredCount == 0) return;
    const std::string text =
        "Not entered for want of file descriptors (a tree deeper than the open-file limit): " +
        getCountText(notEnteredCount) + (notEnteredCount == 1 ? " folder: " : " folders, the first: ") +
        firstNotEntered;
    TUiHost& host = uiHost();
    host.progressSetInfo(text);
    host.progressSetStatus(text);
}

std::string TFunc::listError() const {
    std::lock_guard lock(listErrorMutex_);
    return listError_;
}

void TFunc::setListError(const std::string& text) {
    std::lock_guard lock(listErrorMutex_);
    // The first error is kept and later ones are ignored.
    if (listError_.empty()) listError_ = text;
}

// Counters are brought up to date before the outcome is chosen. A text search is judged by its
// found lines, other modes by found files, and DupSetSub shows neither outcome. A list error is
// shown even when some rows were kept; with no rows it also replaces the "nothing found" text.
void TFunc::Finish() {
    if (multiThreaded && supervisor_) supervisor_->ShowCounters();
    reportNotEntered();
    const std::string failure = listError();
    if (!failure.empty()) ShowError(failure);
    if (mode != TMode::DupSetSub) {
        bool nothing = mode == TMode::Text ? foundTextLines == 0 : foundCount == 0;
        if (nothing && !failure.empty()) {
            // Not "nothing found": nothing could be kept.
            uiHost().progressSetStatus(failure);
            uiHost().progressFinished();
        } else if (nothing) {
            const std::string text = MessageText(mode == TMode::Text ? 22 : 5);
            showNothingFound(stopFlag ? "The search was stopped. " + text : text);
        } else {
            showFoundList();
        }
    }
    uiHost().processEvents();
}

void TFunc::ShowList() {
    uiHost().showList(*this);
}

// Only file rows are renamed; a missing list, a missing row or another kind leaves everything as
// it was.
void TFunc::RenameEntry(std::int64_t index, const std::string& folder, const std::string& name) {
    if (!resultList_) return;
    std::uint8_t* row = resultList_->Get(index);
    if (!row) return;
    // The whole row is copied because the list's record length may exceed TFoundRecord; any bytes
    // after the record are put back unchanged.
    std::vector<std::uint8_t> copy(row, row + resultList_->recordLength());
    TFoundRecord rec;
    std::memcpy(&rec, copy.data(), sizeof rec);
    if (rec.kind != kKindFile) return;
    setShortString(rec.name, name);
    setShortString(rec.folder, folder);
    clearLastNameBytes(rec);
    std::memcpy(copy.data(), &rec, sizeof rec);
    resultList_->Put(copy.data(), index);
}

// Answers 0 when there is no list or no such row; otherwise it reads the single kind byte without
// copying the record.
std::uint8_t TFunc::EntryKind(std::int64_t index) {
    if (!resultList_) return 0;
    const std::uint8_t* row = resultList_->Get(index);
    return row ? row[offsetof(TFoundRecord, kind)] : 0;
}

TFind::TFind(bool fromSimplePage, const EasyPar& easy, const ExtPar& ext)
    : TFunc(TMode::Find, fromSimplePage, easy, ext) {}

std::int64_t TFind::Go() {
    // Comes first because it opens the progress window that the status text is written to.
    ShowProgress();
    uiHost().progressSetStatus("Searching Files...");
    return TFunc::Go();
}

} // namespace ferrant
