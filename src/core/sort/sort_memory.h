#pragma once
// Sorting records by keys that are all in memory: their keys are prepared once (in parallel), an
// array of entries is sorted (in parallel chunks, then merged), and the records are written out
// in that order straight from where they lie, without copying them first; or, when the records
// are not in memory, gathered from their file at the positions the merge of the chunks yields
// (TGatherPipeline).

#include "core/platform/rawfile.h"
#include "core/sort/sort_io.h"
#include "core/sort/sort_keys.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ferrant {

class TKeyedRecords {
public:
    // Memory per record beyond the record itself and its key image: two entries.
    static std::size_t overheadPerRecord(const TRecordOrder& order);

    explicit TKeyedRecords(const TRecordOrder& order);

    // Memory beyond the key images that prepareFile and gatherMerged use at a budget.
    static std::size_t gatherBuffers(std::uint32_t recordLength, std::int64_t budget);
    // The bytes of each of the blocks that gathering fills and writes at a budget (whole
    // records).
    static std::size_t gatherBlock(std::uint32_t recordLength, std::int64_t budget);

    // Prepares the keys of records[0 .. count) (records lie back to back). Folded texts may take
    // up to arenaAllowance bytes; when they would need more, preparing stops. Returns the number of
    // records from the start that are prepared; only they are sorted and written.
    std::int64_t prepare(const std::uint8_t* records, std::int64_t count, std::size_t arenaAllowance);

    // Prepares the keys of the count records of file from record first on, read in chunks by each
    // thread: no record is kept, the images alone order them (see TRecordOrder::prepare). Returns
    // the number prepared as prepare does, or -1 when the file cannot be read. The indices of the
    // entries count from first. Each thread sorts its part once it is prepared, as sortParts
    // would.
    std::int64_t prepareFile(const platform::TRawFile& file, std::int64_t first, std::int64_t count,
                             std::int64_t budget, std::size_t arenaAllowance);

    // Sorts the prepared records; equal keys keep their order.
    void sort();

    // Writes the prepared records in sorted order to file from offset 0, gathered into two blocks
    // of about blockBytes each. False on a short write.
    bool write(const platform::TRawFile& file, std::size_t blockBytes) const;

    // Sorts the prepared records in parts, one on each of the sort's threads, and leaves their
    // merge to gatherMerged.
    void sortParts();

    // After prepareFile and sortParts: merges the parts and writes the records of input in that
    // order to file from offset 0, gathered from input in blocks (see TGatherPipeline) while the
    // merge goes on. kSortOk, kSortOpenInput when input cannot be read, kSortWrite on a short
    // write or kSortNoMemory (see TGatherPipeline::finish).
    std::int32_t gatherMerged(const platform::TRawFile& input, const std::string& inputPath,
                              const platform::TRawFile& file, std::int64_t budget) const;

    std::int64_t prepared() const { return static_cast<std::int64_t>(count_); }
    // Bytes of key images stored beside the entries (the images longer than 8 bytes).
    std::size_t imageBytes() const;

    // After sort: the i-th record in sorted order, its key and its index (from prepare's records,
    // or from prepareFile's first record on: i.e. its position in the file).
    const TKeyImage& sortedKey(std::size_t i) const { return entries_[i].key; }
    std::uint32_t sortedIndex(std::size_t i) const { return entries_[i].index; }

private:
    struct TEntry {
        TKeyImage key;
        std::uint32_t index;
    };
    bool less(const TEntry& a, const TEntry& b) const;
    // Prepares count records with records(part, first, n) giving the records first .. first+n-1
    // (nullptr when they cannot be had), at most chunk records at a time; their indices count from
    // base. With sortEach, each part is sorted by the thread that prepared it (see sortParts).
    template <class Records>
    std::int64_t prepareParts(std::int64_t count, std::size_t arenaAllowance, std::int64_t chunk,
                              Records records, std::int64_t base, bool sortEach);
    // Writes the sorted records to file in blocks of about blockBytes, fill(out, first, n) putting
    // the sorted records first .. first+n-1 at out (false when it cannot). kSortOk, kSortOpenInput
    // when a fill failed, kSortWrite on a short write.
    template <class Fill>
    std::int32_t writeBlocks(const platform::TRawFile& file, std::size_t blockBytes, Fill fill) const;

    const TRecordOrder& order_;
    std::uint32_t len_;
    const std::uint8_t* records_ = nullptr;
    // Entries are written before they are read, so their arrays are never filled with zeros.
    std::unique_ptr<TEntry[]> entries_;
    std::unique_ptr<TEntry[]> other_; // the merge's second array
    std::size_t count_ = 0;
    std::size_t room_ = 0;
    std::vector<std::size_t> bounds_; // where the parts of sortParts begin, and the end
    bool partsSorted_ = false;        // prepareFile sorted the parts already
    bool detached_ = false;           // keys from prepareFile: the images carry the raw texts
    std::vector<std::unique_ptr<TKeyArena>> arenas_;
};

// Reads the count records of the input at the positions index(0 .. count-1) into out, one after
// the other, on the sort's threads (records that lie one after the other in the input are read at
// once). inputs[0 .. inputCount-1] are descriptors of the input, shared by the threads in turn.
// False when one cannot be read.
bool readRecordsAt(const platform::TRawFile* inputs, std::size_t inputCount, std::uint32_t recordLength,
                   std::size_t count, std::uint8_t* out,
                   const std::function<std::uint32_t(std::size_t)>& index);

// Copies the count records of the mapped input data at the positions index(0 .. count-1) into
// out, one after the other, on the sort's threads.
void copyRecordsAt(const std::uint8_t* data, std::uint32_t recordLength, std::size_t count, std::uint8_t* out,
                   const std::function<std::uint32_t(std::size_t)>& index);

// Gathers blocks of records from an input at the positions a merge yields and writes them to the
// output from offset 0 on: each block is copied from a read-only mapping of the input (or, where
// none can be had, read from it) by the sort's threads, driven by a thread of its own while the
// merge goes on with the next, and written by a write queue while later ones are gathered.
class TGatherPipeline {
public:
    static constexpr int kSlots = 3;

    // The blocks together take about blockBytes, and no more than the records of the output
    // (total); they are all allocated here. The input is open as in, at inPath.
    TGatherPipeline(const platform::TRawFile& in, const std::string& inPath, const platform::TRawFile& out,
                    std::uint32_t recordLength, std::size_t blockBytes, std::int64_t total);
    ~TGatherPipeline();
    TGatherPipeline(const TGatherPipeline&) = delete;
    TGatherPipeline& operator=(const TGatherPipeline&) = delete;

    // Takes the next position; false once a block could not be read or written (see code()).
    bool put(std::uint32_t index) {
        TSlot& slot = slots_[current_];
        slot.indices.push_back(index);
        return slot.indices.size() < perBlock_ || hand();
    }

    // Gathers and writes what is left and waits for every write: kSortOk, kSortOpenInput when the
    // input could not be read, kSortWrite when a write fell short, kSortNoMemory when the
    // gathering thread could not get the memory it needed.
    std::int32_t finish();
    std::int32_t code() const;
    // True when the records are copied from a mapping of the input, false when they are read.
    bool mapped() const { return map_.data() != nullptr; }

private:
    struct TSlot {
        std::vector<std::uint32_t> indices;
        std::unique_ptr<std::uint8_t[]> records;
        std::int64_t offset = 0;
        std::uint64_t ticket = 0; // its last write
    };
    bool hand();
    void gather(TSlot& slot);
    void gatherLoop();

    const platform::TRawFile& in_;
    // The threads read through descriptors of their own where they can be had: sharing one costs
    // every read an atomic count on the shared open file.
    std::vector<platform::TRawFile> inputs_;
    // The input mapped: a record is copied at the cost of touching its pages, where a read of it
    // costs a system call. Empty when the records are read instead.
    platform::TMappedFile map_;
    std::uint32_t len_;
    std::size_t perBlock_;
    TSlot slots_[kSlots];
    int current_ = 0;
    std::int64_t offset_ = 0;
    std::atomic<bool> readFailed_{false};
    std::atomic<bool> noMemory_{false};
    bool writeFailed_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t queued_ = 0, gathered_ = 0;
    bool stop_ = false;
    sortio::TWriteQueue writer_; // declared after the slots, so that it ends first; see the destructor
    std::thread thread_;
};

// The number of threads a sort uses for n records (1 for small inputs).
unsigned sortThreads(std::int64_t n);

// Runs fn(part) for part = 0 .. parts-1 on the sort's threads (in this thread alone when they are
// busy).
void runInParallel(unsigned parts, const std::function<void(unsigned)>& fn);

} // namespace ferrant
