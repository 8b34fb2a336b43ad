#pragma once
// TRecordWriter: a scanning worker's records on their way into its list. The worker copies each
// record into a block; a full block goes to the list on a thread of the crew's while the
// worker fills the next, so that storing the records (copies, list-file writes, the first touch
// of the list's memory) costs the scan nothing. The records reach the list in the order added.
//
// A record the list cannot take (a full disk) ends the writing: every later add answers false,
// and so does finish. Until finish returns, nothing but the writer may touch the list.

#include "core/platform/thread_crew.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace ferrant {

class TVLM;

class TRecordWriter {
public:
    // onScanThread: the records are stored on the thread that adds them, with no writing thread
    // (as always on a single usable CPU, where such a thread only takes turns with the scan).
    explicit TRecordWriter(TVLM& list, bool onScanThread = false);
    // finish, and the writing task ends.
    ~TRecordWriter();
    TRecordWriter(const TRecordWriter&) = delete;
    TRecordWriter& operator=(const TRecordWriter&) = delete;

    // Takes a copy of one record (the list's record length). False once a block could not be
    // stored; the record is then dropped as well.
    bool add(const void* record);
    // Hands the block being filled to the list and waits until every record added is stored.
    // False when some could not be. The list is the caller's again afterwards.
    bool finish();
    bool failed() const;

private:
    void run();
    // Waits until the writer's block is stored, then gives it the block being filled.
    void handOver();
    // Stores the block being filled on the calling thread; false when a record could not be.
    bool storeHere();

    TVLM& list_;
    const std::size_t length_;
    const std::size_t capacity_; // records per block
    std::unique_ptr<std::uint8_t[]> filling_, writing_;
    std::size_t filled_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::size_t toWrite_ = 0; // records in writing_ still to be stored
    bool failed_ = false;
    std::atomic<bool> ended_{false}; // failed_, for add to look at without the lock
    bool quit_ = false;
    std::unique_ptr<platform::TThreadCrew::TGroup> thread_; // the writing, once the first block is full
    const bool storesHere_;
};

} // namespace ferrant
