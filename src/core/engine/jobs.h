#pragma once
// TFunc: the base of every search job. A job owns its scanning workers, collects their counters
// and found-file lists, drives the progress window while it runs, and at the end hands one result
// list to the main window. TFind is the plain file search.
//
// A job runs once (Go). Single-threaded, Go returns after the scan and Finish. Multi-threaded, Go
// returns at once with the workers at work; the supervisor runs Finish on the user-interface
// thread when they are done (runEnded() tells a caller without an event loop when that happened).
// Jobs are made, run, stopped and freed on the user-interface thread.

#include "core/engine/dir_lists.h"
#include "core/host/modes.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ferrant {

struct EasyPar;
struct ExtPar;
class TVLM;
struct TFoundLabels;
class TSearchThread;
class TMyThreadHandler;
class TRowStream;

using TSearchThrArray = std::vector<std::unique_ptr<TSearchThread>>;

// The one process-wide lock under which finished or stopped workers add their counters to their
// job and the largest-files job keeps its list.
std::mutex& scanLock();

class TFunc {
public:
    // mode: set by the subclass. easy and ext are the records the workers read (not owned; they
    // must outlive the job and stay unchanged while it runs).
    TFunc(TMode mode, bool fromSimplePage, const EasyPar& easy, const ExtPar& ext);
    // Frees the supervisor (waiting for its thread), the result list, the directory lists and
    // every worker left.
    virtual ~TFunc();
    TFunc(const TFunc&) = delete;
    TFunc& operator=(const TFunc&) = delete;

    // --- The eight operations, in slot order ---

    // Hides the main window and opens the progress window (percentage reset, Stop handler set).
    virtual void ShowProgress();
    // Called when the workers exist, before any scans: a job installs its own scanner callbacks.
    virtual void PrepareThreads() {}
    // Runs the job: RunThreaded when the options' multi-threaded search is on, else RunSingle.
    // An exception escaping the run is caught here and gives 0. Otherwise the found count of a
    // single-threaded run, or 0 for a multi-threaded run that is still scanning.
    virtual std::int64_t Go();
    // Shows the outcome: the list page with the result list and its labels, or the progress
    // window's "No files found." when nothing was found; first the list failure's message, when
    // the result is incomplete (listError).
    virtual void Finish();
    // Stops the scan: sets the stop flag; in a multi-threaded run the supervisor stops all workers.
    virtual void Stop();
    // Hands the result list to the list view and makes it the main window's current list.
    virtual void ShowList();
    // For a file row (kind 1): writes folder (cut to 255 bytes) and name (cut to 200) into row
    // index of the result list and stores it back. Other rows and bad indexes stay as they are.
    virtual void RenameEntry(std::int64_t index, const std::string& folder, const std::string& name);
    // The kind of row index of the result list; 0 when there is no such row.
    virtual std::uint8_t EntryKind(std::int64_t index);

    // --- Running ---

    // The single-threaded run on the calling (user-interface) thread; returns the found count.
    std::int64_t RunSingle();
    // Starts the multi-threaded run and returns at once.
    void RunThreaded();
    // Prepares the directory lists and creates the workers; false (after its message) when there
    // is nothing to scan.
    bool InitFunc();
    // The progress display of a single-threaded run, called by the scanner at every entry it looks
    // at: each counter is shown at its steps only, and only when it changed since last shown.
    // Pending events are let through after a change is shown, and at every 1024th call.
    void UpdateProgress();

    // What the progress window's Stop button does: in a single-threaded run it stops the worker
    // and then the job at once; in a multi-threaded run it stops the job.
    void stopPressed();

    // The first failure to keep a found record (a list file that could not be made or could not
    // grow), as the message to show; empty while every record was kept. A run with such a
    // failure has an incomplete result. Any thread may set and read it; the first text stays.
    std::string listError() const;
    void setListError(const std::string& text);

    // True when the run is over: Go has returned for a single-threaded run, and for a
    // multi-threaded one the supervisor has run Finish (or the run never started).
    // A job that runs sub-jobs of its own answers for all of them.
    virtual bool runEnded() const;
    // Waits until runEnded() or until timeout has passed (a few milliseconds at most while the
    // end cannot be waited for: before Go returned, or while sub-jobs run); runEnded() then.
    bool waitForRunEnd(std::chrono::milliseconds timeout) const;

    // The result list (none until a scan produced one). The job keeps owning it.
    TVLM* resultList() const { return resultList_.get(); }
    std::unique_ptr<TVLM>& resultListSlot() { return resultList_; }
    // The list the list view shows after the run: the result list, or a job's own list (the
    // duplicates list of a duplicate search). The job keeps owning it.
    virtual TVLM* displayedList() const { return resultList(); }
    TMyThreadHandler* supervisor() const { return supervisor_.get(); }
    // The workers of the run as they are now (user-interface thread): how many, and whether
    // worker index has ended its scan. Read under the lock with which the supervisor frees the
    // workers when the run ends, so that they are safe at any moment (none are left after that).
    std::size_t workerCount() const;
    bool workerDone(std::size_t index) const;

    // --- Fields shared with the workers, the supervisor and the subclasses ---

    std::atomic<bool> stopFlag{false};
    bool groupedByDrive = false; // the directory lists were grouped by drive (chooses the limit)
    const TMode mode;
    const bool fromSimplePage;
    const EasyPar& easy;
    const ExtPar& ext;
    TDirLists dirLists;                          // groups of folders, one per worker
    bool multiThreaded = false;                  // the current or last run used several workers
    std::unique_ptr<TSearchThread> singleWorker; // while a single-threaded run lasts
    // Where the workers hand their found records as they make them, instead of keeping them
    // (row_stream.h), or nullptr (the default: every record is kept). Not owned; set before Go
    // and kept until the run has ended. Only for jobs whose workers keep plain found records.
    TRowStream* rowStream = nullptr;

    // Counters: changed under scanLock() in a multi-threaded run.
    std::int64_t foundCount = 0;
    std::int64_t foundSize = 0;
    std::int64_t visitedCount = 0;
    std::int64_t folderCount = 0;
    // Folders the scan could not enter for want of file descriptors, and the first of them.
    std::int64_t notEnteredCount = 0;
    std::string firstNotEntered;
    std::int64_t unreadableCount = 0; // folders the scan could not open (counted as empty)
    // The first kKeptUnreadableFolders of them, and the files a text search could not open.
    std::vector<std::string> unreadableFolders;
    std::int64_t unreadableFileCount = 0;
    // Adds the folders another part of the search could not read to unreadableFolders, as far
    // as there is room (the counts are added by the caller).
    void keepUnreadable(const std::vector<std::string>& folders);
    std::int64_t deletedFiles = 0; // added to by the list view's delete operation
    std::int64_t deletedBytes = 0;
    // Found text lines of a text search (TMode::Text), kept by that job; 0 in every other job.
    std::int64_t foundTextLines = 0;

    // "Not searched, could not be read: 3 folders" (with the files before the folders when a
    // text search could not open some); empty when everything could be read.
    std::string unreadableText() const;

protected:
    // The workers of a multi-threaded run, for PrepareThreads (before they start).
    TSearchThrArray& workers() { return workers_; }
    // Finish's step for a scan that left folders out for want of file descriptors: one line in the
    // progress window's info and status texts naming how many and the first.
    void reportNotEntered();
    // The list page's status for a result: that the search was stopped and what could not be
    // read, with the names of the unreadable folders as the details.
    void addScanNotes(TFoundLabels& labels) const;
    // Finish's step for a job that found nothing: text (a catalogue message) as the progress
    // window's info and status texts, Stop hidden and "Main Window" shown, the folder count shown.
    void showNothingFound(const std::string& text);
    // Finish's step for a job that found something: close the progress window, ShowList, show the
    // main window on the list page with the found-files labels.
    void showFoundList();
    // Zeroes the six counters.
    void zeroCounters();
    // For a Go of a subclass that does not call TFunc's: the run is over (runEnded() becomes true
    // for a single-threaded run).
    void markGoReturned() { goReturned_ = true; }
    // Stops a run still going and frees the supervisor and the workers (waiting for their
    // threads). Destructors call it before they free what the workers use.
    void endRun();

    std::unique_ptr<TVLM> resultList_;
    std::unique_ptr<TMyThreadHandler> supervisor_;
    friend class TMyThreadHandler;
    friend void CreateThreads(TFunc& job);

private:
    // The supervisor reads and frees them on its thread: outside it, only through workerCount
    // and workerDone, or before the run starts.
    TSearchThrArray workers_;
    void buildSingleGroup();
    void freeWorkers();

    // The values UpdateProgress showed last (-1: none yet).
    std::int64_t shownFound_ = -1;
    std::int64_t shownFolders_ = -1;
    std::int64_t shownText_ = -1;
    std::uint64_t progressCalls_ = 0;
    std::atomic<bool> goReturned_{false};
    mutable std::mutex listErrorMutex_;
    std::string listError_;
    bool stopHandlerSet_ = false;
};

// The plain file search (TMode::Find).
class TFind : public TFunc {
public:
    TFind(bool fromSimplePage, const EasyPar& easy, const ExtPar& ext);
    // ShowProgress, the status text "Searching Files...", then TFunc's Go.
    std::int64_t Go() override;
};

} // namespace ferrant
