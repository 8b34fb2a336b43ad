#pragma once
// TVLM: a found-file list of fixed-length records. The first records (up to the capacity) live in
// one memory block, all further records in a list file of their own in the temporary folder, so a
// list of millions of records works in bounded memory.
//
// Where record i lives: in memory at i * recordLength of the block when i < capacity; otherwise in
// the list file at (i - capacity + mirroredCount) * recordLength. Before the first sort the file
// holds only the records beyond the capacity, in the order added; after a sort it holds all records
// in list order and its first ones are mirrored in memory.
//
// A list is not synchronised: one thread uses it at a time (each scanning thread owns its list;
// lists are merged after all scanning threads have ended).
//
// The file is reached in blocks, not a record at a time, without changing any of the above:
// - Write-behind: records added beyond the memory part are collected in a buffer (growing up to
//   about 1 MiB) and appended to the file as one block when the buffer is full, and before the
//   list is sorted, appended to another list or from one, or its file is read by anything else
//   (Flush). Get and Put reach a buffered record in the buffer.
// - A failed block write loses nothing: the file is cut back to its last whole block, the records
//   stay in the buffer (Get and Put still reach them, Count still counts them), and the operation
//   that needed the write reports it: the Add that finds the buffer full returns false and leaves
//   the count unchanged (so a job that stops at a failed Add keeps every record it was told was
//   stored); Sort, AppendList, MergeLists and Flush return false. A later Add tries the block
//   write again.
// - Read-ahead: a Get that continues a run of ascending indexes reads a window of about 1 MiB of
//   the file at once; the next Gets of that run are served from it.
//
// The file may be in pieces: TakeOverList appends a list that is not needed any more by taking its
// list file over instead of copying it. What is said above of "the file" then holds of the list
// file followed by the taken-over pieces, each read and written where it lies (Get, Put,
// readRecords, the read-ahead window). Whatever needs the records in one file first joins the
// pieces onto the list file, in blocks (copy_file_range where the file system allows it): Flush
// (and so Sort), Add beyond the memory part, and AppendList and MergeLists from or to the list. A
// failed join is reported by the operation that needed it, as a failed block write is, and loses
// nothing: the list file is cut back and the piece stays. Clear and Destroy delete the pieces.

#include "core/platform/rawfile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ferrant {

class TVLM;
class TListIdentities;
using TVLMArray = std::vector<TVLM*>;

class TVLM {
public:
    TVLM() = default;
    ~TVLM(); // Destroy
    TVLM(const TVLM&) = delete;
    TVLM& operator=(const TVLM&) = delete;

    // Makes and opens the list file (a new unique "FRN" file in the temporary folder of
    // frnSettings(), or in tempFolder when given) and requests the memory block for capacity
    // records. False when the list file cannot be made or opened: then no list exists. A memory
    // block that cannot be had is not a failure: the capacity shrinks, down to 0 (all records in
    // the file). Found-file lists use capacity ItemsInMem and record length 804 (955 for text
    // search lists); member-name lists capacity 2000 and length 256.
    bool Create(std::int64_t capacity, std::uint16_t recordLength, const std::string& tempFolder = {});
    // The same as a new object: nullptr when Create fails.
    static std::unique_ptr<TVLM> make(std::int64_t capacity, std::uint16_t recordLength,
                                      const std::string& tempFolder = {});

    // A found-file list as the searches make it: capacity [MAIN] ItemsInMem of frnSettings(), record
    // length kFoundRecordLength, or kTextRecordLength for the lists of a text search. nullptr when
    // the list file cannot be made.
    static std::unique_ptr<TVLM> makeFoundList(std::uint16_t recordLength);

    // Closes and deletes the list file, frees the memory block. Safe to call twice.
    void Destroy();

    // Appends a copy of one record (recordLength bytes). False when it could not be stored: the
    // write-behind buffer is full and writing it to the list file fell short (disk full). The count
    // is then unchanged, the records added before stay in the list, and lastError() tells why.
    bool Add(const void* record);

    // The record at index, or nullptr when index is outside 0..count-1. A record in memory is
    // returned as a pointer into the block, through which it may be changed in place. A record in
    // the file is read into this list's read buffer, which the next Get of a file-held record of
    // this list overwrites: a caller that keeps the record copies it. nullptr also when the read
    // fails.
    std::uint8_t* Get(std::int64_t index);

    // Copies the n records from index first on into out (n * recordLength bytes), in blocks, for
    // readers that take a list in pieces. Unlike Get it changes nothing of the list (neither the
    // read buffer nor the read-ahead window), so several threads may read at once, as long as
    // nothing changes the list meanwhile. False when the range is outside 0..count or a read of
    // the file fails or falls short.
    bool readRecords(std::int64_t first, std::int64_t n, std::uint8_t* out) const;

    // Overwrites the record at index (0 <= index < count) with a copy. False for any other index
    // or a short write. A Put into memory does not update the mirrored copy in the file; that copy
    // is brought up to date before the next sort.
    bool Put(const void* record, std::int64_t index);
    // Overwrites the n records from index first on with copies of the n records at records, as n
    // Puts would, but in blocks. False when the range is outside 0..count or a write falls short
    // (the records before it may be written).
    bool putRecords(std::int64_t first, std::int64_t n, const std::uint8_t* records);

    std::int64_t Count() const { return count_; }

    // Writes the write-behind buffer to the list file and joins the pieces onto it, so that the
    // file holds every record beyond the memory part (for whatever reads the file itself). False
    // when the write or a join fell short: the records then stay in the buffer or the piece.
    bool Flush();

    // Empties the list: count 0, mirrored count 0, list file truncated to 0; the memory block stays.
    void Clear();

    // Reorders the whole list by sort kind 0 to 10 through the sort engine, file to file. True when
    // the list is now in that order. On failure the list keeps its records in their old order and
    // stays usable; an engine failure shows "Error in TVLM.dllSort" (for kind 10 the engine's own
    // text first); a failure to write back the memory part shows nothing.
    bool Sort(int kind);

    // Appends all records of source to target, in source order; records of source's file are
    // copied file to file in large blocks (copy_file_range where the file system allows it). False
    // when the record lengths differ, when a record cannot be read or stored (disk full), or on an
    // exception inside; records appended so far stay.
    static bool AppendList(TVLM& target, TVLM& source);
    // Appends all records of source to target, in source order, for a source that is not needed
    // any more: on success source is left destroyed (no records, no file), and the records of its
    // list file are not copied but its file becomes a piece of target's. False (source unchanged,
    // records appended so far stay) as AppendList. A source that is target is appended as by
    // AppendList and stays.
    static bool TakeOverList(TVLM& target, TVLM& source);
    // The pieces taken over (0 when the list is in one file), for tests.
    std::size_t pieceCount() const { return pieces_.size(); }
    // Appends every list of sources to target, in array order. False at once when a list's record
    // length differs from the target's (lists appended so far stay), or on a failure inside. With
    // showProgress the progress bar of the progress window shows (100 div n) * (i + 1) after list i
    // and 0 at the end.
    static bool MergeLists(TVLM& target, const TVLMArray& sources, bool showProgress);

    // Which file each row named when it was listed, and the start folders of the search
    // (list_identities.h). AppendList, TakeOverList and MergeLists take the source's along;
    // Clear and Destroy let them go.
    TListIdentities& identities();
    // This list's rows name files of from's rows (a list made from from's rows): it looks their
    // identities up in from's, which both lists share from now on.
    void shareIdentities(TVLM& from);

    // --- State, for callers and tests ---
    std::uint16_t recordLength() const { return recordLength_; }
    std::int64_t capacity() const { return capacity_; }
    std::int64_t mirroredCount() const { return mirroredCount_; }
    std::int64_t blockCount() const { return blockCount_; }
    bool created() const { return created_; }
    bool fileOpen() const { return file_.isOpen(); }
    const std::string& fileName() const { return fileName_; }
    // The folder the list file is (or was to be) made in, with a trailing "/".
    const std::string& tempFolder() const { return tempFolder_; }
    // The system's error number of the last failure to make the list file or to store records
    // (Create, Add, Put, Sort); 0 when there was none or the system gave no reason.
    int lastError() const { return lastError_; }
    // Why the last Sort failed, in words ("No space left on device", the sort engine's message);
    // empty after a Sort that succeeded.
    const std::string& sortFailure() const { return sortFailure_; }

    // The command text that Sort hands to the engine for a kind and record length; empty for an
    // unknown kind.
    static std::string sortCommandText(int kind, std::uint16_t recordLength);

private:
    void requestBlock(std::int64_t capacity);
    void freeBlock();
    bool reopen(const std::string& path);
    bool writeBackMemoryPart();
    bool runEngine(int kind, const std::string& output);
    std::int64_t filePosition(std::int64_t index) const;
    // Records that belong in the file (beyond the memory part, plus the mirrored ones), and how many
    // of them are on disk; the others are in the write-behind buffer.
    std::int64_t fileRecords() const;
    std::int64_t flushedRecords() const { return fileRecords() - pending_; }
    bool makeRoomForPending();
    const std::uint8_t* readFileRecord(std::int64_t slot, bool sequential);
    // Where file record slot (slot < flushedRecords()) lies: in which file, at which record of it,
    // and how many records of that file follow from there on.
    struct TSpot {
        const platform::TRawFile* file;
        std::int64_t record;
        std::int64_t left;
    };
    TSpot locate(std::int64_t slot) const;
    // Records in the list file itself; the pieces hold the flushed ones after them.
    std::int64_t ownRecords() const { return flushedRecords() - piecedRecords_; }
    // Copies the pieces onto the end of the list file, one at a time; false (lastError_ set) when
    // one cannot be copied whole: the list file is then cut back and that piece and the later
    // ones stay.
    bool joinPieces();
    void dropPieces();
    void dropReadWindow() { windowCount_ = 0; }

    std::shared_ptr<TListIdentities> identities_;
    std::unique_ptr<std::uint8_t[]> block_; // capacity * recordLength bytes, or none
    std::uint16_t recordLength_ = 0;
    std::int64_t blockSize_ = 0;
    std::int64_t recordsPerBlock_ = 0;
    std::int64_t capacity_ = 0;      // 0 while the list is closed for sorting
    std::int64_t savedCapacity_ = 0; // capacity to restore after a sort
    std::int32_t blockCount_ = 0;    // 1 when the block exists
    std::string fileName_;
    std::int64_t mirroredCount_ = 0;
    std::int64_t count_ = 0;
    bool created_ = false;
    std::string tempFolder_;
    platform::TRawFile file_;
    std::vector<std::uint8_t> readBuffer_; // per list, so that lists of different threads never share it
    // Write-behind buffer: pending_ records that follow the flushed ones in the file.
    std::unique_ptr<std::uint8_t[]> pendingBlock_;
    std::int64_t pendingRoom_ = 0; // records
    std::int64_t pending_ = 0;
    // Read-ahead window: windowCount_ records of the file from record slot windowFirst_ on.
    std::unique_ptr<std::uint8_t[]> window_;
    std::int64_t windowFirst_ = 0;
    std::int64_t windowCount_ = 0;
    std::int64_t lastGet_ = -2; // the index of the last Get of a file-held record
    int lastError_ = 0;
    std::string sortFailure_;
    // Taken-over list files: records first .. first+records-1 of each follow, in order, the list
    // file's records. Only while nothing is in the write-behind buffer.
    struct TPiece {
        platform::TRawFile file;
        std::string name;
        std::int64_t first = 0;
        std::int64_t records = 0;
    };
    std::vector<TPiece> pieces_;
    std::int64_t piecedRecords_ = 0;
};

// The message for a list that could not be made or could not grow: "Disk is full!" when the file
// system (or the user's quota) is full, else what failed, where, and the system's reason.
std::string listFailureText(const TVLM& list, bool creating);

// Deletes a list or spill file the way every temporary file is deleted: a drive root is never
// deleted; otherwise the owner gets write permission and the delete is tried up to three times.
// Failure is silent.
void deleteListFile(const std::string& path);

// For tests: memory block requests above this many bytes fail as if the memory were not there,
// so that the shrinking request can be seen at work. A negative value (the default) sets no limit.
void setBlockRequestLimit(std::int64_t bytes);

} // namespace ferrant
