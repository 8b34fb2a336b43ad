#pragma once
// Ferrant's sort engine for fixed-length record files. A job is prepared from a command text and a
// control block (the same texts and block that TVLM::Sort builds), then sorts its input file into
// its output file: in memory when the file and its keys fit the memory budget, otherwise as sorted
// runs in the output file's folder (the temporary folder) that are then merged, so that memory
// stays bounded however long the file is. Records with equal keys keep their input order. The
// output must not be the input file.
//
// Command text: lines ended by "\r\n" (a bare "\n" is accepted, and the last line may lack it):
//   FILETYPE(FIXED,<record length>)
//   KEY(<type>, <ASC|DESC>, 0, <offset>)            for Longint64, LongInt and Double
//   KEY(StringN, <ASC|DESC>, 0, <offset>, <length>)
// Words are compared without regard to case and blanks may stand between all tokens. Keys take
// precedence in the order of their lines. Longint64 is a signed 64-bit integer, LongInt a signed
// 32-bit integer, Double an IEEE 754 double (all little-endian; doubles in the total order, -0
// before +0); StringN is the text of length bytes up to its first zero byte, compared without
// regard to case (Unicode simple case folding, bytewise on the folded text). Records equal in
// every key are ordered by the raw bytes of their texts (in key order and direction), so that
// texts differing only in case still come out in a fixed order, next to each other.
//
// Every call returns a code: 0 success, anything else an error that SSIGetErrorMessage explains.
// The engine writes a log to the control block's log file only when the environment variable
// FERRANT_SORT_LOG is set to a value other than "" or "0"; it writes nothing else anywhere except
// the output file and its own run files (which it deletes).

#include <cstdint>

namespace ferrant {

using SSIHandle = std::int32_t;

enum TSortCode : std::int32_t {
    kSortOk = 0,
    kSortBadArgument = 1,     // a null pointer, or a handle that names no job
    kSortBadControlBlock = 2, // wrong size field or a file name without its terminating zero
    kSortBadFileType = 3,     // missing, repeated or malformed FILETYPE line
    kSortBadKey = 4,          // malformed KEY line, unknown type or direction, key outside record
    kSortNoKey = 5,           // no KEY line
    kSortBadStatement = 6,    // a line that is neither FILETYPE nor KEY
    kSortOpenInput = 7,       // the input file cannot be opened or read
    kSortInputLength = 8,     // the input's length is not a multiple of the record length
    kSortCreateOutput = 9,    // the output file cannot be created
    kSortWrite = 10,          // a write to the output or a run file failed (disk full?)
    kSortRunFile = 11,        // a run file cannot be made in the output's folder
    kSortNoMemory = 12,       // the memory for the budget cannot be had
    kSortAlreadyRun = 13,     // SSISort called twice on one job
};

// Prepares a sort job. On success *handle names it (release it with SSIFree).
std::int32_t SSICreateFromCommandString(SSIHandle* handle, const char* commandText, const void* controlBlock);
// Runs the job: on success the output file holds every record of the input exactly once,
// unchanged, in key order.
std::int32_t SSISort(SSIHandle handle);
// Releases the job.
std::int32_t SSIFree(SSIHandle handle);
// Writes the NUL-terminated text of code into buffer; *length is the room in (the buffer holds
// *length + 1 bytes) and the length of the text out. The text of the last error of that code on
// this thread carries its details (the line, the file).
std::int32_t SSIGetErrorMessage(std::int32_t code, char* buffer, std::int32_t* length);

// The memory budget of a sort in bytes. A budget set here wins; 0 (the default) means the
// environment variable FERRANT_SORT_MEMORY (bytes, at least 64 KiB; a value that is not a plain
// positive number is ignored), else a quarter of the available memory, at most 1 GiB and at least
// 16 MiB. Tests set small budgets to force many runs.
void setSortMemoryBudget(std::int64_t bytes);
std::int64_t sortMemoryBudget();

// The largest input (in bytes) whose records a sort may read back from it at random, in their
// sorted order, after sorting their keys alone: fast only while the input stays in the page cache.
// Larger inputs are sorted with runs of whole records. A limit set here wins; -1 (the default)
// means half the available memory, 0 never. Tests set 0 to sort with runs of records.
void setSortGatherLimit(std::int64_t bytes);
std::int64_t sortGatherLimit();

// Whether a sort that gathers its records from the input copies them from a read-only mapping of
// it (true, the default) or reads them with a system call for each stretch of neighbouring
// records (as it does where no mapping can be had). Both write the same bytes; tests compare
// them.
void setSortGatherMapped(bool mapped);
bool sortGatherMapped();

// For the sorts the constructing thread runs while it lives: a memory budget of at most bytes,
// and records gathered by reading, not from a mapping of the input (the pages of a mapping count
// as the process's own while they are mapped). For a caller that must stay small whatever the
// length of its list (the duplicate search).
class TSortMemoryScope {
public:
    explicit TSortMemoryScope(std::int64_t bytes);
    ~TSortMemoryScope();
    TSortMemoryScope(const TSortMemoryScope&) = delete;
    TSortMemoryScope& operator=(const TSortMemoryScope&) = delete;

private:
    std::int64_t saved_;
};

} // namespace ferrant
