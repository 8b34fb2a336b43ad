#pragma once
// TSameFilesThread: the comparison worker of a duplicate search. It sorts the job's scan list,
// walks it, decides which entries are duplicates of which, writes group numbers into the records
// and copies every member of every group into the job's duplicates list. It runs on the
// user-interface thread (Execute is called directly) and lets events through at fixed points, at
// which the Stop button can set its stop flag.
//
// A run of equal-size files is split into buckets by content hashes first (see contentBuckets), and
// each leader compares only the later files of its bucket, in the walk's order, so that the groups
// and their numbers are those of comparing every later entry of the run. Contents are compared
// block by block through the job's two read buffers, stopping at the first difference. Archive
// members are hashed and copied out archive by archive when the walk meets the first run that
// holds one (see TMemberContents), and their runs are split by the same buckets. Without the
// buckets (a switch for tests) runs compare leader by leader instead: a 20-byte signature
// per record (the last bytes of its first block) lets most repeated comparisons reject a pair
// without opening a file, and large groups of small files of one size are read once into the
// group content store and compared there. In name mode entries are grouped by name alone.
//
// Rows that are the same file (same device and inode, or the same member of the same archive
// file) are never duplicates of each other, and a group holds each file once: a later row of a
// file already in the group, whichever row led it, stays out of every group. A file whose length
// is no longer the one the scan recorded is unequal to every other. The counters count what
// deleting all but one file of each group could free (see TGroupTally).

#include "core/duplicates/content_buckets.h"
#include "core/duplicates/group_tally.h"
#include "core/duplicates/member_contents.h"
#include "core/duplicates/name_rule.h"
#include "core/lists/found_record.h"
#include "core/lists/vlm_opt.h"
#include "core/platform/file_identity.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace ferrant {

class TBucketsAhead;
class TDupFunc;
class TVLM;

// The group number of a scan-list row found to be the same file as a row compared before it (the
// leader, or a member of the leader's group): it is in no group and is compared neither as a
// partner nor as a leader again.
inline constexpr std::int32_t kSameFileGroup = 0;

class TSameFilesThread {
public:
    // input: the job's scan list, sorted and updated in place. The job and the list must outlive
    // the worker's Execute.
    TSameFilesThread(TDupFunc& job, TVLM& input);
    ~TSameFilesThread();

    // The whole comparison; ends by calling the job's FinishCompare, except when the sort of a
    // content comparison fails (after its message).
    void Execute();

    std::atomic<bool> stopFlag{false};

    // For tests: the most records of a run held at once (0: the default).
    static void setHeldRecordsForTests(std::int64_t n);

private:
    bool stopped() const;
    // Sort kind 1 of the scan list, in a memory budget that does not grow with the list.
    bool sortBySize();
    TFoundRecord record(std::int64_t index);
    void put(const TFoundRecord& rec, std::int64_t index);
    void append(const TFoundRecord& rec);

    void compareOneLeader();
    // The run the walk is at, by buckets; false (nothing done) when it holds an archive member.
    bool compareRunByBuckets();
    // Leader i compares the files of partners (later files of its bucket, not in a group), and
    // partners keeps those still in none.
    void leadInBucket(std::int64_t i, std::vector<std::int64_t>& partners);
    bool comparePair(TFoundRecord& a, std::int64_t ia, TFoundRecord& b, std::int64_t ib);
    // comparePair for two files the hashing compared byte for byte already.
    bool compareHeld(TFoundRecord& a, std::int64_t ia, TFoundRecord& b, std::int64_t ib, const THeldFile& x,
                     const THeldFile& y);
    // comparePair for two entries of which one at least is a member read ahead (see
    // TMemberContents): members are read from their copies.
    bool compareCopied(TFoundRecord& a, std::int64_t ia, TFoundRecord& b, std::int64_t ib);
    // The bytes of one side of compareCopied.
    struct TSide {
        platform::TRawFile own;
        const platform::TRawFile* file = nullptr;
        std::int64_t base = 0;
        std::int64_t length = -1;
    };
    bool openSide(const TFoundRecord& rec, std::int64_t row, TSide& side, TEntryId& id);
    // Shows the size of a pair about to be compared, with the file's own bar for a large one.
    void showPairSize(std::int64_t size);
    bool compareContents(const std::string& p1, TFoundRecord& a, std::int64_t ia, const std::string& p2,
                         TFoundRecord& b, std::int64_t ib);
    bool readablePath(const TFoundRecord& rec, std::string& path, std::string& tempCopy);
    // The archive members from the run the walk is at to the end of the list; false when stopped.
    bool prepareMembers();
    void updateProgress(std::int64_t i);
    void showCompareSize(std::int64_t size);
    bool decideGroupInMemory(std::int64_t& first, std::int64_t& last, std::int64_t& itemsInMemory);
    void compareGroupInMemory(std::int64_t first, std::int64_t last, std::int64_t itemsInMemory);
    void joinGroup(TFoundRecord& partner, std::int64_t j, const TEntryId& leaderId,
                   const TEntryId& partnerId);
    TEntryId storeEntryId(const TVLMOpt& store, std::int64_t item, const TFoundRecord& rec) const;
    void leaveOut(TFoundRecord& partner, std::int64_t j);
    void nameMode();
    void enterRun();
    // The held records of the run are those from first on, unless they hold first already.
    void holdRunFrom(std::int64_t first);
    void loadRun();
    void flushRun();

    // The leader file of the last pair compared.
    struct TLeaderFile {
        std::int64_t index = -1; // -1: none kept (an archive member's copy is never kept)
        std::string path;
        platform::TRawFile file;
        platform::TFileId id;
        std::uint64_t links = 1;
        std::int64_t size = -1;
        bool blockHeld = false; // the first read buffer holds the whole file
    };
    TLeaderFile leader_;
    // The row whose whole content compareCopied left in the first read buffer; -1: none.
    std::int64_t copiedLeader_ = -1;

    TDupFunc& job_;
    TVLM& list_;
    std::int64_t count_ = 0;
    std::int64_t lastSizeShown_ = -1;
    int interval_ = 50;
    std::int64_t i_ = 0;
    std::int64_t j_ = 1;
    std::int64_t comparisons_ = 0;
    int lastPercent_ = -1;
    std::int64_t groups_ = 0;
    bool newGroup_ = true;
    int openError_ = 0;
    bool fileBarShown_ = false;
    bool sameFile_ = false; // the last pair compared was one file reached twice
    TFoundRecord cur_{};
    // The files of the group being formed, and what deleting its members could free.
    std::unordered_set<TEntryId, TEntryIdHash> groupFiles_;
    TGroupTally tally_;
    // The files of the rows of the last pair compared (known false where not reached).
    TEntryId idA_, idB_;
    std::string tempFolder_;
    // The run of equal sizes the walk is in: entries runFirst_ to runEnd_ - 1 have the size
    // runSize_, with runBudget_ bytes of memory for the group store. Its records from
    // runHeldFirst_ on are held in run_ (changed ones marked in runDirty_), at most
    // heldRecords() of them (20,000 unless a test sets another number).
    static std::int64_t heldRecords();
    std::vector<TFoundRecord> run_;
    std::vector<THeldFile> held_;          // what the hashing learnt of the run's files
    std::unique_ptr<TBucketsAhead> ahead_; // the buckets of the runs to come
    TMemberContents members_;
    std::vector<std::uint8_t> runDirty_;
    std::int64_t runFirst_ = -1;
    std::int64_t runHeldFirst_ = -1;
    std::int64_t runEnd_ = -1;
    std::int64_t runSize_ = -1;
    std::int64_t runBudget_ = 0;
    // The group store could not be had or filled for a leader of this run: the later leaders
    // compare pair by pair, instead of reading the run again for each of them.
    bool runStoreFailed_ = false;
};

// The archive reader as the group store's member source.
const TMemberSource& archiveMemberSource();

} // namespace ferrant
