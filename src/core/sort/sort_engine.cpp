/*
 * Keeps a table of sort jobs under integer handles and runs them through sortFile. A job is
 * created from a command text and a control block, can be sorted once, and stays in the table
 * until it is freed. Failures in creating, running or freeing a job go through one helper that
 * stores the details per thread and code, and the message call later joins them to a fixed text.
 * The tuning values that sorts read are also held here: process-wide atomics, plus a per-thread
 * budget that a scope object sets and restores.
 */
#include "core/sort/sort_engine.h"

#include "core/platform/memory.h"
#include "core/platform/rawfile.h"
#include "core/sort/sort_command.h"
#include "core/sort/sort_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>

namespace ferrant {

namespace {

struct TSortJob {
    TSortSpec spec;
    std::string input;
    std::string output;
    std::string logFile;
    // Set when SSISort starts, not when it succeeds.
    bool ran = false;
};

// Guards gJobs and gNextHandle.
std::mutex gJobsMutex;
std::map<SSIHandle, std::unique_ptr<TSortJob>> gJobs;
SSIHandle gNextHandle = 1;
// 0 means no budget has been set.
std::atomic<std::int64_t> gBudget{0};
// -1 stands for unset here, because 0 is a real limit that turns gathering off.
std::atomic<std::int64_t> gGatherLimit{-1};
std::atomic<bool> gGatherMapped{true};
// Below this a budget would hold too few records to merge runs sensibly.
constexpr std::int64_t kMinSortBudget = 64 << 10;

// The budget of a TSortMemoryScope on this thread; 0: none.
thread_local std::int64_t tScopedBudget = 0;

// The details of the last error of each code on this thread, for SSIGetErrorMessage.
thread_local std::map<std::int32_t, std::string> tLastDetail;

std::int32_t fail(std::int32_t code, const std::string& detail) {
    // Replaces the earlier detail for this code on this thread; details of other codes stay.
    tLastDetail[code] = detail;
    return code;
}

// A null result marks an unknown code, which SSIGetErrorMessage relies on.
const char* baseText(std::int32_t code) {
    switch (code) {
    case kSortOk: return "No error";
    case kSortBadArgument: return "Invalid argument or sort handle";
    case kSortBadControlBlock: return "Invalid sort control block";
    case kSortBadFileType: return "Invalid or missing FILETYPE statement";
    case kSortBadKey: return "Invalid KEY statement";
    case kSortNoKey: return "No KEY statement";
    case kSortBadStatement: return "Unknown statement in sort command";
    case kSortOpenInput: return "Cannot read the input file";
    case kSortInputLength: return "Input file length is not a multiple of the record length";
    case kSortCreateOutput: return "Cannot create the output file";
    case kSortWrite: return "Cannot write sorted records (disk full?)";
    case kSortRunFile: return "Cannot make or read a temporary run file";
    case kSortNoMemory: return "Not enough memory for the sort";
    case kSortAlreadyRun: return "The sort job has already run";
    default: return nullptr;
    }
}

// A file name field of the control block: its text up to the terminating zero, which must be there.
bool fieldText(const char* field, std::size_t size, std::string& out) {
    const std::size_t n = ::strnlen(field, size);
    // strnlen returns size when it meets no zero byte, so this is the unterminated case.
    if (n == size) return false;
    out.assign(field, n);
    return true;
}

bool logWanted() {
    const char* v = std::getenv("FERRANT_SORT_LOG");
    return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
}

// Call with gJobsMutex held. The pointer stays good until the job is erased, as the map owns it
// through a unique_ptr and other insertions do not move it.
TSortJob* findJob(SSIHandle handle) {
    const auto it = gJobs.find(handle);
    return it == gJobs.end() ? nullptr : it->second.get();
}

} // namespace

void setSortMemoryBudget(std::int64_t bytes) {
    // Negative values become 0, which unsets the budget. Small positive values are kept as given,
    // without the kMinSortBudget floor that the environment value and the scope get.
    gBudget.store(std::max<std::int64_t>(bytes, 0));
}

namespace {
// Declared ahead because sortMemoryBudget calls it before its definition below.
std::int64_t unscopedBudget();
} // namespace

TSortMemoryScope::TSortMemoryScope(std::int64_t bytes) : saved_(tScopedBudget) {
    // The floor also keeps the value above 0, which would mean no scope. A nested scope replaces
    // the outer one even when it is larger, and the outer value returns when it ends, so scopes
    // must end in reverse order on the thread that made them.
    tScopedBudget = std::max<std::int64_t>(bytes, kMinSortBudget);
}

TSortMemoryScope::~TSortMemoryScope() {
    tScopedBudget = saved_;
}

std::int64_t sortMemoryBudget() {
    // A scope can only lower the budget: with 64 MiB set and a scope of 1 MiB the result is 1 MiB,
    // and with a scope of 100 MiB it stays 64 MiB.
    if (tScopedBudget > 0) return std::min(tScopedBudget, unscopedBudget());
    return unscopedBudget();
}

namespace {
// The budget without a scope (see sortMemoryBudget).
std::int64_t unscopedBudget() {
    const std::int64_t set = gBudget.load();
    if (set > 0) return set;
    if (const char* env = std::getenv("FERRANT_SORT_MEMORY"); env != nullptr && *env != '\0') {
        char* end = nullptr;
        // strtoll reports overflow through errno but never clears it, so an old value would reject
        // a good number.
        errno = 0;
        const long long bytes = std::strtoll(env, &end, 10);
        // A value that is not a plain number of bytes is ignored rather than guessed at.
        if (errno == 0 && *end == '\0' && bytes > 0) return std::max<std::int64_t>(bytes, kMinSortBudget);
    }
    const std::int64_t quarter = platform::availableMemory() / 4;
    // With 2 GiB available the budget is 512 MiB; with 8 GiB the quarter is 2 GiB and is cut to 1
    // GiB; with 40 MiB it is 10 MiB and is raised to 16 MiB.
    return std::clamp<std::int64_t>(quarter, 16ll << 20, 1ll << 30);
}
} // namespace

void setSortGatherLimit(std::int64_t bytes) {
    gGatherLimit.store(std::max<std::int64_t>(bytes, -1));
}

std::int64_t sortGatherLimit() {
    const std::int64_t set = gGatherLimit.load();
    return set >= 0 ? set : platform::availableMemory() / 2;
}

void setSortGatherMapped(bool mapped) {
    gGatherMapped.store(mapped);
}

bool sortGatherMapped() {
    // Inside a memory scope the answer is false whatever has been set.
    return gGatherMapped.load() && tScopedBudget == 0;
}

std::int32_t SSICreateFromCommandString(SSIHandle* handle, const char* commandText,
                                        const void* controlBlock) {
    if (handle == nullptr || commandText == nullptr || controlBlock == nullptr)
        return fail(kSortBadArgument, "a null argument");
    *handle = 0;
    TSortControlBlock block;
    // Copied into a local block, so the caller's pointer needs no particular alignment.
    std::memcpy(&block, controlBlock, sizeof block);
    auto job = std::make_unique<TSortJob>();
    if (block.blockSize != static_cast<std::int32_t>(sizeof block))
        return fail(kSortBadControlBlock, "size field " + std::to_string(block.blockSize));
    if (!fieldText(block.inputFile, sizeof block.inputFile, job->input) ||
        !fieldText(block.outputFile, sizeof block.outputFile, job->output) ||
        !fieldText(block.logFile, sizeof block.logFile, job->logFile))
        return fail(kSortBadControlBlock, "a file name without its terminating zero");
    if (job->input.empty() || job->output.empty())
        return fail(kSortBadControlBlock, "an empty input or output file name");
    std::string error;
    if (const std::int32_t rc = parseSortCommand(commandText, job->spec, error); rc != kSortOk)
        return fail(rc, error);
    // Taken only after parsing, so a bad command touches neither the table nor the handle counter.
    std::lock_guard lock(gJobsMutex);
    const SSIHandle h = gNextHandle++;
    if (gNextHandle <= 0) gNextHandle = 1;
    gJobs[h] = std::move(job);
    *handle = h;
    return kSortOk;
}

std::int32_t SSISort(SSIHandle handle) {
    TSortJob* job;
    {
        // Held for the lookup alone, so a long sort does not block calls on other jobs. The job is
        // used after the lock is released, so its handle must not be freed until this call
        // returns.
        std::lock_guard lock(gJobsMutex);
        job = findJob(handle);
    }
    if (job == nullptr) return fail(kSortBadArgument, "no sort job " + std::to_string(handle));
    if (job->ran) return fail(kSortAlreadyRun, job->input);
    // Set before the checks and the sort, so a job that fails cannot be retried; the caller has to
    // create a new one.
    job->ran = true;
    // Writing the output would destroy the input while it is being read.
    if (job->input == job->output || platform::isSameFile(job->input, job->output))
        return fail(kSortBadControlBlock, "the output file is the input file");
    TSortLog log(job->logFile, logWanted());
    std::string error;
    std::int32_t rc;
    // Turns running out of memory or threads into a return code, so that these two exceptions do
    // not reach the caller.
    try {
        rc = sortFile(job->spec, job->input, job->output, sortMemoryBudget(), log, error);
    } catch (const std::bad_alloc&) {
        rc = kSortNoMemory;
        error = "budget " + std::to_string(sortMemoryBudget()) + " bytes";
    } catch (const std::system_error& e) {
        // A helper thread that cannot be started: the machine is out of resources.
        rc = kSortNoMemory;
        error = e.what();
    }
    if (rc != kSortOk) log.line(std::string("error ") + std::to_string(rc) + ": " + error);
    return rc == kSortOk ? kSortOk : fail(rc, error);
}

std::int32_t SSIFree(SSIHandle handle) {
    std::lock_guard lock(gJobsMutex);
    // A handle that was already freed is reported like one that never existed.
    if (gJobs.erase(handle) == 0) return fail(kSortBadArgument, "no sort job " + std::to_string(handle));
    return kSortOk;
}

std::int32_t SSIGetErrorMessage(std::int32_t code, char* buffer, std::int32_t* length) {
    // Returns the code directly instead of through fail, so asking for a message does not
    // overwrite a stored detail.
    if (buffer == nullptr || length == nullptr || *length < 0) return kSortBadArgument;
    const char* base = baseText(code);
    std::string text = base != nullptr ? base : "Unknown sort error " + std::to_string(code);
    // A detail outlives later successful calls, so it belongs to the last failure with this code,
    // not necessarily to the latest call.
    if (const auto it = tLastDetail.find(code); base != nullptr && code != kSortOk && it != tLastDetail.end())
        text += ": " + it->second;
    // Longer texts are cut: for "No error" with *length 5 the buffer gets "No er", the zero goes
    // to buffer[5], and *length stays 5.
    const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(*length));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    *length = static_cast<std::int32_t>(n);
    // An unknown code still gets a text, but the result tells the caller that it was not
    // recognised.
    return base != nullptr ? kSortOk : kSortBadArgument;
}

} // namespace ferrant
