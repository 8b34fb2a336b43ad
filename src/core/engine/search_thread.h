#pragma once
// TSearchThread: the scanning worker. It owns a scanner and a found-file list, scans the folders
// of one group of its job's directory lists, and adds its counters to the job when it ends.
//
// A single-run worker runs Execute on the user-interface thread, without supervisor and without
// turns. The workers of a multi-threaded run are created suspended, adopted by the supervisor
// (which gives them their job), started on a thread of their own, and wait for a turn of the
// shared semaphore before they scan.

#include "core/engine/dir_lists.h"
#include "core/host/modes.h"
#include "core/lists/found_record.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ferrant {

struct EasyPar;
struct ExtPar;
struct FoundEntry;
class TArchiveHdl;
class TFunc;
class TMyThreadHandler;
class TmySearch;
class TVLM;
class TRecordWriter;

class TSearchThread {
public:
    // The worker of group dirList (not owned). job may be nullptr (a multi-threaded job's worker
    // before the supervisor adopts it); its result list uses 955-byte records when job has mode 3,
    // else 804-byte ones, with capacity ItemsInMem.
    TSearchThread(TMode mode, int index, bool singleRun, bool fromSimplePage, const EasyPar& easy,
                  const ExtPar& ext, const TDirGroup* dirList, TFunc* job);
    // Waits for the thread (if started) and frees the scanner and the list.
    ~TSearchThread();
    TSearchThread(const TSearchThread&) = delete;
    TSearchThread& operator=(const TSearchThread&) = delete;

    // Scans the group: waits for a turn (multi-threaded), scans every entry in order while not
    // stopped, merges the counters into the job, gives the turn back. Never throws.
    void Execute();
    // Starts Execute on a thread of its own (once).
    void start();
    // Waits until the thread has ended (nothing when it was never started).
    void join();

    // Stopping a worker: stop flag, running cleared, counters merged, the scanner stopped.
    void stop();
    // Adds (multi-threaded, under the scan lock) or copies (single run) the scanner's four
    // counters into the job's, at most once and only when the worker has a job.
    void mergeCounters();

    // The found callback of a plain search: counts the entry and adds its record to the list.
    void addFound(const std::string& folder, const FoundEntry& entry);
    // Adds one record to the worker's list (through a TRecordWriter, on a thread of its own;
    // the list holds every record once the scan of the group has ended). When the list cannot
    // take it (or could not be made), the run cannot give a whole result any more: the job gets
    // the failure's message (TFunc::setListError) and is stopped, and the answer is false.
    bool addRecord(const void* record);
    // Notes in the list which file the record names: the entry the scanner is handing over now.
    void noteIdentity(const TFoundRecord& rec);
    // Notes a start folder of the group in the list, as it is about to be scanned.
    void noteStartFolder(const std::string& folder);

    bool isStopped() const { return stopFlag.load(std::memory_order_relaxed); }

    const int index;
    TFunc* job;
    const TMode mode;
    TMyThreadHandler* supervisor = nullptr;
    const bool singleRun;
    std::atomic<bool> stopFlag{false};
    std::atomic<bool> countersMerged{false};
    std::atomic<bool> running{false}; // has work to do or waits for its turn
    std::atomic<bool> done{false};
    // The worker streamed every record of its scan to the job's row stream (set once its last
    // records are out): the next worker may stream too.
    std::atomic<bool> streamedAll{false};
    std::unique_ptr<TmySearch> scanner;
    std::unique_ptr<TVLM> list;
    const TDirGroup* dirList;
    const bool fromSimplePage;
    const EasyPar& easy;
    const ExtPar& ext;

private:
    void installCallbacks();
    void scanGroup();
    void listFailed(const std::string& text);
    // Waits until every record handed to the writer is in the list, or puts the last records
    // out to the row stream.
    void finishRecords();
    // Whether this worker's records go to the job's row stream (row_stream.h), decided as its
    // scan begins.
    bool chooseStreaming() const;
    bool streamOut();
    bool streaming_ = false;
    bool streamFailed_ = false;
    std::vector<std::uint8_t> streamBlock_; // records waiting for the row stream
    std::size_t streamFilled_ = 0;
    std::uint16_t streamLength_ = 0;
    std::string createError_; // why the list could not be made
    std::atomic<bool> listFailed_{false};
    std::unique_ptr<TRecordWriter> writer_; // declared after the list: gone before it
    std::thread thread_;
};

} // namespace ferrant
