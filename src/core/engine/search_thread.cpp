/*
 * Runs one worker of a search: it scans the start folders of its group and turns matches into
 * records for its own list or for the job's row stream. Execute leads to scanGroup, which drives
 * the scanner; the scanner calls back into addFound, and addRecord picks the destination. A worker
 * among several adds its counters to the job once, whether the scan ends or stop comes first.
 */
#include "core/engine/search_thread.h"

#include "core/engine/jobs.h"
#include "core/engine/record_writer.h"
#include "core/engine/row_stream.h"
#include "core/engine/search.h"
#include "core/engine/thread_handler.h"
#include "core/host/ui_host.h"
#include "core/lists/found_record.h"
#include "core/lists/list_identities.h"
#include "core/lists/vlm.h"
#include "core/platform/file_identity.h"
#include "core/platform/files.h"
#include "core/platform/thread_crew.h"
#include "core/settings/frn_ini.h"
#include "core/settings/options.h"

#include <cstring>

namespace ferrant {
namespace {

// Records handed to the row stream at a time: few enough that the block stays in the cache
// between the scan that fills it and the printing that reads it.
constexpr std::size_t kStreamRecords = 256;

} // namespace

TSearchThread::TSearchThread(TMode mode, int index, bool singleRun, bool fromSimplePage, const EasyPar& easy,
                             const ExtPar& ext, const TDirGroup* dirList, TFunc* job)
    : index(index), job(job), mode(mode), singleRun(singleRun), dirList(dirList),
      fromSimplePage(fromSimplePage), easy(easy), ext(ext) {
    std::uint16_t recordLength = (job && job->mode == TMode::Text) ? kTextRecordLength : kFoundRecordLength;
    auto made = std::make_unique<TVLM>();
    if (made->Create(frnSettings().ItemsInMem, recordLength))
        list = std::move(made);
    else
        createError_ = listFailureText(*made, true); // reported once the worker has its job
    scanner = std::make_unique<TmySearch>(mode, options(), &ext, &easy, fromSimplePage, singleRun);
    installCallbacks();
}

TSearchThread::~TSearchThread() {
    // The thread works on this object's members, so it must have ended before they go. join asks
    // for no stop: it waits as long as the scan runs.
    join();
}

void TSearchThread::installCallbacks() {
    TmySearch& s = *scanner;
    s.setCallbacks([&s](const std::string&, std::string_view) { s.visitedCount.add(); },
                   [this, &s](const std::string&) {
                       if (!isStopped()) s.folderCount.add();
                   },
                   [this, &s](const FoundEntry& entry) { return !isStopped() && s.standardFilter(entry); },
                   [this](const std::string& folder, const FoundEntry& entry, TArchiveHdl*) {
                       addFound(folder, entry);
                   });
    // Has to follow setCallbacks, which switches the gate off when it installs a filter. The gate
    // fits because the filter is standardFilter, apart from answering false after a stop.
    s.useNameGate();
    if (singleRun) {
        s.setProgress([this, &s] {
            if (!this->job) return;
            // Running totals replace the job's values at each call, so nothing is counted twice;
            // mergeCounters assigns for a single run for the same reason.
            this->job->foundCount = s.foundCount;
            this->job->folderCount = s.folderCount;
            this->job->UpdateProgress();
        });
    }
}

void TSearchThread::addFound(const std::string& folder, const FoundEntry& entry) {
    scanner->foundCount.add();
    if (!entry.isFolder()) scanner->foundSize.add(entry.inArchive ? entry.member.memberSize : entry.size);
    if (isStopped()) return;
    TFoundRecord rec;
    makeFoundRecord(rec, folder, entry, scanner->wholeName(entry));
    noteIdentity(rec);
    addRecord(&rec);
}

void TSearchThread::noteIdentity(const TFoundRecord& rec) {
    // A streamed row is in no list that could be acted on.
    if (streaming_) return;
    TListedId id;
    // entryIdentity answers only while the scanner is handing the entry over, so this must be
    // called from within the found callback.
    if (list && scanner->entryIdentity(id)) list->identities().add(rec, id);
}

void TSearchThread::noteStartFolder(const std::string& folder) {
    platform::TFileId id;
    if (list && platform::fileIdentity(folder, id))
        list->identities().addStart(platform::withTrailingSlash(folder), id.device, id.inode);
}

bool TSearchThread::addRecord(const void* record) {
    if (streaming_) {
        if (streamFailed_) return false;
        std::memcpy(streamBlock_.data() + streamFilled_ * streamLength_, record, streamLength_);
        // Records 1 to 255 only fill the block; the 256th makes the count equal kStreamRecords and
        // sends the block, and the result is then that of the output.
        return ++streamFilled_ < kStreamRecords || streamOut();
    }
    if (list) {
        // A single-threaded run stores its records itself: the option asks for one thread.
        if (!writer_) writer_ = std::make_unique<TRecordWriter>(*list, singleRun);
        if (writer_->add(record)) return true;
    }
    listFailed(list ? listFailureText(*list, false) : createError_);
    return false;
}

void TSearchThread::finishRecords() {
    if (streaming_) {
        // Set only after the last, partly filled block went out. The release order lets a thread
        // that reads it with acquire see the work done before.
        if (streamOut()) streamedAll.store(true, std::memory_order_release);
        return;
    }
    if (writer_ && !writer_->finish()) listFailed(listFailureText(*list, false));
}

// Asked once per scanGroup, so one scan's records do not split between stream and list. The list
// is needed even for streaming, which takes its record length from it.
bool TSearchThread::chooseStreaming() const {
    if (!job || !job->rowStream || !list) return false;
    return singleRun || (supervisor && supervisor->streamedBefore(index));
}

bool TSearchThread::streamOut() {
    const std::size_t n = streamFilled_;
    // Emptied before any return, so the next record starts at the front of the block, whose room
    // ends after 256 records.
    streamFilled_ = 0;
    if (streamFailed_) return false;
    if (n == 0 || job->rowStream->put(streamBlock_.data(), n, streamLength_)) return true;
    // The output failed (its owner tells why): nothing more can go out, so the run ends.
    streamFailed_ = true;
    stop();
    job->stopPressed();
    return false;
}

void TSearchThread::listFailed(const std::string& text) {
    if (listFailed_.exchange(true)) return;
    if (job) {
        job->setListError(text);
        job->stopPressed(); // all workers: no result of this run can be whole any more
    }
    stop();
}

void TSearchThread::scanGroup() {
    running = true;
    done = false;
    scanner->resetCounters();
    if (!list) {
        listFailed(createError_);
        done = true;
        running = false;
        return;
    }
    streaming_ = chooseStreaming();
    if (streaming_) {
        streamLength_ = list->recordLength();
        streamBlock_.resize(kStreamRecords * streamLength_);
    }
    // This block closes before mergeCounters, so the records are finished before done turns true,
    // and the destructor does it also when scanFolder throws.
    if (dirList) {
        // Whatever ends the scan, the records handed over are in the list before it is let go.
        struct TFinish {
            TSearchThread& worker;
            ~TFinish() { worker.finishRecords(); }
        } finish{*this};
        for (int i = 0; i < dirList->Count() && !isStopped(); ++i) {
            const TDirlistEntry* entry = dirList->Objects(i);
            noteStartFolder(entry->path);
            scanner->scanFolder(entry->path, entry->subfolders);
        }
    }
    mergeCounters();
    done = true;
    running = false;
}

void TSearchThread::Execute() {
    if (singleRun) {
        // Exceptions go on to the job's Go.
        if (!isStopped() && scanner) scanGroup();
        running = false;
        return;
    }
    bool turn = false;
    try {
        if (!isStopped() && scanner) {
            if (supervisor) turn = supervisor->takeTurn(index, stopFlag);
            if (!isStopped()) scanGroup();
        }
    } catch (...) {
        // The worker ends as if its scan were done, so that the run can finish by itself.
        try {
            // If the counters were merged before the exception, countersMerged makes this do
            // nothing. Copying the folder names can itself throw, which the inner catch absorbs.
            mergeCounters();
        } catch (...) {
        }
        done = true;
    }
    running = false;
    // Given back only if taken, after a caught exception too. workerEnded is reached even when
    // nothing was scanned.
    if (turn) supervisor->giveTurn(index);
    if (supervisor) supervisor->workerEnded();
}

void TSearchThread::start() {
    if (!thread_.joinable()) {
        thread_ = std::thread([this] {
            platform::setThreadName("frn-scan");
            Execute();
        });
    }
}

void TSearchThread::join() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void TSearchThread::stop() {
    stopFlag = true;
    running = false;
    // The scan may still be under way here. The job gets the counts as they stand now, and the
    // merge at the end of scanGroup then finds countersMerged set.
    mergeCounters();
    if (mode == TMode::Same && job) uiHost().progressSetFoundFiles(job->foundCount);
    if (scanner) scanner->stop();
}

void TSearchThread::mergeCounters() {
    if (!job || !scanner) return;
    if (singleRun) {
        if (countersMerged.exchange(true)) return;
        job->foundCount = scanner->foundCount;
        job->foundSize = scanner->foundSize;
        job->visitedCount = scanner->visitedCount;
        job->folderCount = scanner->folderCount;
        job->notEnteredCount = scanner->notEnteredCount;
        job->firstNotEntered = scanner->firstNotEntered();
        job->unreadableCount = scanner->unreadableCount;
        job->unreadableFolders = scanner->unreadableFolders();
        return;
    }
    std::lock_guard lock(scanLock());
    // Tested under the lock, because stop and the worker's own end can both come here; otherwise
    // the sums could take in the same counters twice.
    if (countersMerged) return;
    job->foundCount += scanner->foundCount;
    job->foundSize += scanner->foundSize;
    job->visitedCount += scanner->visitedCount;
    job->folderCount += scanner->folderCount;
    // Must come before the count is added. With workers that have 2 and 3 such folders, the first
    // to merge sees 0 and stores its path, the second sees 2 and leaves it; the total is 5.
    if (job->notEnteredCount == 0) job->firstNotEntered = scanner->firstNotEntered();
    job->notEnteredCount += scanner->notEnteredCount;
    job->unreadableCount += scanner->unreadableCount;
    job->keepUnreadable(scanner->unreadableFolders());
    countersMerged = true;
}

} // namespace ferrant
