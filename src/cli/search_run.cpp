#include "cli/search_run.h"

#include "cli/list_actions.h"
#include "core/engine/jobs.h"
#include "core/lists/found_record.h"
#include "core/lists/vlm.h"
#include "core/platform/files.h"
#include "core/platform/oledate.h"
#include "core/platform/process.h"
#include "core/platform/replace_file.h"
#include "core/platform/thread_crew.h"
#include "core/search/mask.h"
#include "core/search/search_params.h"
#include "core/settings/options.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

namespace ferrant::cli {
namespace {

// Rows are written in pieces of about this size.
constexpr std::size_t kChunk = 1 << 20;

} // namespace

// --- Option flags ---------------------------------------------------------------------------

bool TOptionFlags::take(const std::string& arg) {
    if (arg == "--hidden")
        hidden = 1;
    else if (arg == "--no-hidden")
        hidden = 0;
    else if (arg == "--zero-length")
        zeroLength = true;
    else if (arg == "--folders")
        folders = true;
    else if (arg == "--single-thread")
        singleThread = true;
    else if (arg == "--archives")
        archives = 1;
    else if (arg == "--no-archives")
        archives = 0;
    else if (arg == "--no-excluded-folders")
        noExcludedFolders = true;
    else
        return false;
    return true;
}

void TOptionFlags::apply() const {
    TOptions& o = options();
    if (hidden >= 0) o.excludeHidden = hidden ? 0 : 1;
    if (zeroLength) o.ignoreZeroLength = 0;
    if (folders) o.searchFolderNames = 1;
    if (singleThread) o.multiThreaded = 0;
    if (archives >= 0) o.searchArchives = static_cast<std::uint8_t>(archives);
    if (noExcludedFolders) {
        for (int i = 0; i < kExcludedFolderSlots; ++i) {
            o.excludedFolders[i][0] = 0;
            o.excludedFolderInForce[i] = 0;
            o.excludedFolderSubfolders[i] = 0;
        }
    }
}

// --- The job's host -------------------------------------------------------------------------

namespace {

volatile std::sig_atomic_t gInterrupted = 0; // how many stop signals arrived

// Ctrl-C, and the signals a closing terminal or a stopping service sends: each stops the run
// the same way.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void onInterrupt(int signal) {
    gInterrupted = gInterrupted + 1;
    std::signal(signal, SIG_DFL); // a second one ends the program at once
}

using TSignalHandler = void (*)(int);
TSignalHandler gPreviousHandlers[std::size(kStopSignals)] = {};

} // namespace

bool interrupted() {
    return gInterrupted != 0;
}

TJobHost::TJobHost(TTerminalHost& terminal)
    : terminal_(terminal), previous_(&uiHost()), drawLine_(platform::isTerminal(2)) {
    gInterrupted = 0;
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
        gPreviousHandlers[i] = std::signal(kStopSignals[i], onInterrupt);
    setUiHost(this);
}

TJobHost::~TJobHost() {
    clearLine();
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
        std::signal(kStopSignals[i], gPreviousHandlers[i] == SIG_ERR ? SIG_DFL : gPreviousHandlers[i]);
    setUiHost(previous_);
}

// A question takes the progress line away first, so that it stands on a line of its own.
void TJobHost::takeLineAway() {
    std::lock_guard lock(mutex_);
    clearLine();
}

bool TJobHost::askYesNo(const std::string& text) {
    takeLineAway();
    return terminal_.askYesNo(text);
}

int TJobHost::askYesNoAll(const std::string& question, const std::string& path) {
    takeLineAway();
    return terminal_.askYesNoAll(question, path);
}

int TJobHost::askOverwrite(const std::string& fileName, const std::string& sourceDetails,
                           const std::string& targetDetails) {
    takeLineAway();
    return terminal_.askOverwrite(fileName, sourceDetails, targetDetails);
}

void TJobHost::progressOpen(TMode, bool) {
    std::lock_guard lock(mutex_);
    windowOpen_ = true;
}

void TJobHost::progressClose() {
    std::lock_guard lock(mutex_);
    windowOpen_ = false;
    clearLine();
}

void TJobHost::progressSetFoundFiles(std::int64_t count) {
    std::lock_guard lock(mutex_);
    found_ = count;
    redraw(false);
}

void TJobHost::progressSetSearchedFolders(std::int64_t count) {
    std::lock_guard lock(mutex_);
    folders_ = count;
    redraw(false);
}

void TJobHost::progressSetStatus(const std::string& text) {
    std::lock_guard lock(mutex_);
    status_ = text;
    redraw(true);
}

void TJobHost::progressSetInfo(const std::string& text) {
    if (text.empty()) return; // clearing the info line shows nothing on a terminal
    std::lock_guard lock(mutex_);
    clearLine();
    terminal_.showInformation(text);
}

void TJobHost::progressSetStopHandler(std::function<void()> onStop) {
    std::lock_guard lock(mutex_);
    onStop_ = std::move(onStop);
}

void TJobHost::processEvents() {
    if (!gInterrupted) return;
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        if (stopRun_) return;
        stopRun_ = true;
        handler = onStop_;
        status_ = "Search stopped.";
        redraw(true);
    }
    if (handler) handler();
}

bool TJobHost::stopped() const {
    return gInterrupted != 0;
}

void TJobHost::runOnUiThreadAndWait(const std::function<void()>& fn) {
    std::lock_guard lock(mutex_);
    fn();
}

void TJobHost::redraw(bool force) {
    if (!drawLine_ || !windowOpen_) return;
    auto now = std::chrono::steady_clock::now();
    if (!force && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    std::fprintf(stderr, "\r%s  found: %lld  folders: %lld\033[K", status_.c_str(),
                 static_cast<long long>(found_), static_cast<long long>(folders_));
    std::fflush(stderr);
    lineShown_ = true;
}

void TJobHost::clearLine() {
    if (!lineShown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    lineShown_ = false;
}

void runToEnd(TFunc& job, TJobHost& host) {
    job.Go();
    // The end of the run wakes the wait; a stop signal is looked at every 50 ms meanwhile.
    while (!job.waitForRunEnd(std::chrono::milliseconds(50)))
        host.processEvents();
}

// --- Output ---------------------------------------------------------------------------------

namespace {

void appendNumber(std::string& out, std::int64_t n) {
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, n);
    out.append(digits, result.ptr);
}

// The list's attribute column: "a" archive, "s" system, "r" read-only, "h" hidden, else "-".
void appendAttributes(std::string& out, std::uint32_t a) {
    out += (a & kAttrArchive) ? 'a' : '-';
    out += (a & kAttrSystem) ? 's' : '-';
    out += (a & kAttrReadOnly) ? 'r' : '-';
    out += (a & kAttrHidden) ? 'h' : '-';
}

// "YYYY-MM-DD HH:MM:SS" with the fraction of a second dropped, as the date filter takes the date;
// nothing for a value that is no date.
void appendDate(std::string& out, double date) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!platform::oleDateToPartsCut(date, year, month, day, hour, minute, second)) return;
    // Every field of a date value has a fixed width (years 100 to 9999): written digit by digit,
    // which a long list notices against a formatted print.
    char text[19];
    const auto two = [&text](int at, int v) {
        text[at] = static_cast<char>('0' + v / 10);
        text[at + 1] = static_cast<char>('0' + v % 10);
    };
    two(0, year / 100);
    two(2, year % 100);
    text[4] = '-';
    two(5, month);
    text[7] = '-';
    two(8, day);
    text[10] = ' ';
    two(11, hour);
    text[13] = ':';
    two(14, minute);
    text[16] = ':';
    two(17, second);
    out.append(text, sizeof text);
}

} // namespace

void appendRow(std::string& out, const std::uint8_t* row, std::uint16_t recordLength) {
    TFoundRecord rec;
    std::memcpy(&rec, row, sizeof rec);
    appendNumber(out, rec.kind);
    out += '\t';
    appendNumber(out, rec.group);
    out += '\t';
    appendNumber(out, rec.size);
    out += '\t';
    appendDate(out, rec.date);
    out += '\t';
    appendAttributes(out, rec.attributes);
    out += '\t';
    appendEscaped(out, shortString(rec.folder));
    out += '\t';
    appendEscaped(out, shortString(rec.name));
    out += '\t';
    if (rec.inArchive) appendEscaped(out, shortString(rec.member.memberPath));
    out += '\t';
    if (recordLength >= kTextRecordLength) {
        TTextRecord text;
        std::memcpy(&text, row, sizeof text);
        appendEscaped(out, shortString(text.lineText));
    }
    out += '\t';
    out += rowWasCut(rec) ? '1' : '0';
}

struct TRowOutput::TState {
    std::string command;
    std::string path; // empty: stdout
    platform::TReplacingFile file;
    std::FILE* stream = stdout;
    std::string buffer;

    [[noreturn]] void failed(int error) {
        if (error == EPIPE) throw TCliExit{kExitOk};
        fail(command + "cannot write " + (path.empty() ? std::string("the output") : path) + ": " +
             std::strerror(error != 0 ? error : EIO));
    }
    void flush() {
        errno = 0;
        if (!buffer.empty() && std::fwrite(buffer.data(), 1, buffer.size(), stream) != buffer.size())
            failed(errno);
        buffer.clear();
    }
};

TRowOutput::TRowOutput(const std::string& command, const std::string& path)
    : state_(std::make_unique<TState>()) {
    state_->command = command.empty() ? std::string() : command + ": ";
    state_->path = path;
    if (!path.empty()) {
        std::string error;
        if (!state_->file.open(path, error))
            fail(state_->command + "--output: cannot write " + path + ": " + error);
        state_->stream = state_->file.stream();
    }
    state_->buffer.reserve(kChunk + 4096);
}

TRowOutput::~TRowOutput() = default;

namespace {

// Rows formatted as one piece of the output: up to 4096, since each piece costs the printing
// threads a hand-over (a wake-up of the writer and of a formatter), which on a busy or virtual
// machine takes longer than formatting a thousand rows; but a shorter list is cut into pieces
// enough for every formatter to have two, as the first line is out only once its piece is. They
// are read a smaller run at a time, so that the records in memory stay few.
constexpr std::int64_t kMaxRowsPerBatch = 4096;
constexpr std::int64_t kMinRowsPerBatch = 256;
constexpr std::int64_t kRowsPerRead = 1024;
constexpr std::int64_t kMaxPrintThreads = 8;

std::int64_t rowsPerBatch(std::int64_t rows) {
    return std::clamp((rows + 2 * kMaxPrintThreads - 1) / (2 * kMaxPrintThreads), kMinRowsPerBatch,
                      kMaxRowsPerBatch);
}

// The lines of a batch of rows [first, first + n): false when a record cannot be read, with
// failedRow the first such row.
bool formatBatch(const TVLM& list, std::int64_t first, std::int64_t n, std::vector<std::uint8_t>& records,
                 std::string& text, std::int64_t& failedRow) {
    const std::uint16_t length = list.recordLength();
    text.clear();
    for (std::int64_t done = 0; done < n; done += kRowsPerRead) {
        const std::int64_t k = std::min(kRowsPerRead, n - done);
        records.resize(static_cast<std::size_t>(k) * length);
        std::int64_t good = k;
        if (!list.readRecords(first + done, k, records.data())) {
            // Which row it is, for the message.
            good = 0;
            while (good < k && list.readRecords(first + done + good, 1, records.data() + good * length))
                ++good;
        }
        for (std::int64_t i = 0; i < good; ++i) {
            appendRow(text, records.data() + i * length, length);
            text += '\n';
        }
        if (good < k) {
            failedRow = first + done + good;
            return false;
        }
    }
    failedRow = first + n;
    return true;
}

// Formats the batches of a long list on a few threads while the calling thread writes them out
// in list order. At most kSlotsPerThread batches per thread wait to be written.
class TBatchPrinter {
public:
    TBatchPrinter(const TVLM& list, int threads)
        : list_(list), rowsPerBatch_(rowsPerBatch(list.Count())),
          batches_((list.Count() + rowsPerBatch_ - 1) / rowsPerBatch_),
          slots_(static_cast<std::size_t>(threads) * kSlotsPerThread) {
        // Fewer formatters only take longer: a thread that cannot be had is done without.
        for (int i = 0; i < threads; ++i) {
            try {
                threads_.run([this] { work(); });
            } catch (const std::system_error&) {
                if (i == 0) throw;
                break;
            }
        }
    }
    ~TBatchPrinter() {
        {
            std::lock_guard lock(mutex_);
            cancel_ = true;
        }
        claimable_.notify_all();
        threads_.wait();
    }
    TBatchPrinter(const TBatchPrinter&) = delete;
    TBatchPrinter& operator=(const TBatchPrinter&) = delete;

    std::int64_t batches() const { return batches_; }
    // The text of batch k (taken in order, each once), once formatted; failedRow as formatBatch.
    bool take(std::int64_t k, std::string& text, std::int64_t& failedRow) {
        TSlot& slot = slots_[static_cast<std::size_t>(k) % slots_.size()];
        std::unique_lock lock(mutex_);
        if (claimed_ == k) {
            // No formatter has come to it yet (they are still waking up): it is formatted here
            // rather than waited for.
            ++claimed_;
            lock.unlock();
            const std::int64_t first = k * rowsPerBatch_;
            const bool ok = formatBatch(list_, first, std::min(rowsPerBatch_, list_.Count() - first),
                                        records_, text, failedRow);
            lock.lock();
            ++written_;
            lock.unlock();
            claimable_.notify_one();
            return ok;
        }
        ready_.wait(lock, [&slot] { return slot.ready; });
        text.swap(slot.text);
        failedRow = slot.failedRow;
        const bool ok = slot.ok;
        slot.ready = false;
        ++written_;
        lock.unlock();
        claimable_.notify_one(); // one slot is free: one formatter can go on
        return ok;
    }

private:
    static constexpr std::int64_t kSlotsPerThread = 2;
    struct TSlot {
        std::string text;
        std::int64_t failedRow = 0;
        bool ok = false;
        bool ready = false;
    };

    void work() {
        std::vector<std::uint8_t> records;
        std::string text;
        for (;;) {
            std::int64_t k = 0;
            {
                std::unique_lock lock(mutex_);
                claimable_.wait(lock, [this] {
                    return cancel_ || claimed_ >= batches_ ||
                           claimed_ < written_ + static_cast<std::int64_t>(slots_.size());
                });
                if (cancel_ || claimed_ >= batches_) return;
                k = claimed_++;
            }
            const std::int64_t first = k * rowsPerBatch_;
            std::int64_t failedRow = 0;
            const bool ok = formatBatch(list_, first, std::min(rowsPerBatch_, list_.Count() - first), records,
                                        text, failedRow);
            {
                std::lock_guard lock(mutex_);
                TSlot& slot = slots_[static_cast<std::size_t>(k) % slots_.size()];
                slot.text.swap(text);
                slot.failedRow = failedRow;
                slot.ok = ok;
                slot.ready = true;
            }
            ready_.notify_all();
        }
    }

    const TVLM& list_;
    const std::int64_t rowsPerBatch_;
    const std::int64_t batches_;
    std::vector<std::uint8_t> records_; // the writer's, for the pieces it formats itself
    std::vector<TSlot> slots_;
    std::mutex mutex_;
    std::condition_variable claimable_; // workers: a slot was written out, or the end
    std::condition_variable ready_;     // writer: a batch was formatted
    std::int64_t claimed_ = 0;
    std::int64_t written_ = 0;
    bool cancel_ = false;
    platform::TThreadCrew::TGroup threads_{platform::TThreadCrew::shared()};
};

int printThreads(std::int64_t rows) {
    const unsigned cores = std::thread::hardware_concurrency();
    const std::int64_t per = rowsPerBatch(rows);
    const std::int64_t batches = (rows + per - 1) / per;
    return static_cast<int>(
        std::min<std::int64_t>({cores > 1 ? cores - 1 : 0, kMaxPrintThreads, batches > 1 ? batches : 0}));
}

} // namespace

bool TRowOutput::write(TVLM& list) {
    // An interrupt of the search came before: what it found is printed whole.
    const std::sig_atomic_t before = gInterrupted;
    const std::int64_t count = list.Count();
    const auto failedRead = [&](std::int64_t row) {
        fail(state_->command + "cannot read row " + std::to_string(row + 1) + " of the list file " +
             list.fileName());
    };
    std::string text;
    std::int64_t failedRow = 0;
    // Each batch is written whole or not at all; an interrupt stops the printing between two.
    const auto put = [&](bool ok) {
        state_->buffer.append(text);
        if (!ok) failedRead(failedRow);
        if (state_->buffer.size() >= kChunk) state_->flush();
    };
    bool stopped = false;
    if (const int threads = printThreads(count); threads > 0) {
        TBatchPrinter printer(list, threads);
        for (std::int64_t k = 0; k < printer.batches() && !(stopped = gInterrupted != before); ++k)
            put(printer.take(k, text, failedRow));
    } else {
        std::vector<std::uint8_t> records;
        for (std::int64_t first = 0; first < count && !(stopped = gInterrupted != before);
             first += kMaxRowsPerBatch)
            put(formatBatch(list, first, std::min(kMaxRowsPerBatch, count - first), records, text,
                            failedRow));
    }
    state_->flush();
    return !stopped;
}

void TRowOutput::commit() {
    state_->flush();
    if (state_->path.empty()) {
        errno = 0;
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) state_->failed(errno);
        return;
    }
    std::string error;
    if (!state_->file.commit(error)) fail(state_->command + "cannot write " + state_->path + ": " + error);
}

int endSearch(const std::string& command, TFunc& job, TRowOutput& output, int sortKind,
              const TListActions* actions) {
    // The message is out already (the job's Finish showed it); the old output file stays.
    if (!job.listError().empty()) return kExitFailure;
    TVLM* list = job.displayedList();
    const bool stopped = interrupted();
    if (!list || list->Count() == 0) {
        output.commit();
        return stopped ? kExitInterrupted : kExitNothingFound;
    }
    if (sortKind >= 0 && !list->Sort(sortKind))
        fail(command + ": --sort: the list could not be sorted: " + list->sortFailure());
    const bool acted = stopped || actions == nullptr || actOnList(*actions->terminal, *list, *actions);
    if (!output.write(*list)) return kExitInterrupted;
    output.commit();
    if (stopped || interrupted()) return kExitInterrupted;
    return acted ? kExitOk : kExitFailure;
}

void writeRows(TVLM& list, const std::string& outputFile) {
    TRowOutput output({}, outputFile);
    if (output.write(list)) output.commit();
}

std::string folderArgument(const std::string& command, const std::string& arg) {
    if (arg.empty() || !platform::isDirectory(arg))
        fail(command + (platform::fileExists(arg) ? ": not a folder: " : ": no such folder: ") + arg);
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(arg, ec).lexically_normal();
    std::string path = ec ? arg : abs.string();
    return platform::withTrailingSlash(path);
}

std::vector<std::string> startFolders(const std::string& command, const std::vector<std::string>& args) {
    std::vector<std::string> folders;
    folders.reserve(args.size());
    for (const std::string& arg : args) {
        folders.push_back(folderArgument(command, arg));
        if (folders.back().size() > kPathBytes - 1) fail(command + ": path too long: " + arg);
    }
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    return folders;
}

const std::string& flagValue(const std::string& command, std::span<const std::string> args, std::size_t& i) {
    if (i + 1 >= args.size()) fail(command + ": " + args[i] + ": missing value");
    if (args[i + 1].empty()) fail(command + ": " + args[i] + ": empty value");
    return args[++i];
}

void checkStartFolders(const std::string& command, const std::vector<std::string>& folders) {
    std::size_t readable = 0;
    for (const std::string& folder : folders) {
        std::string reason;
        if (platform::canReadFolder(folder, reason))
            ++readable;
        else
            std::fprintf(stderr, "ferrant-cli: %s: cannot read the folder %s: %s\n", command.c_str(),
                         folder.c_str(), reason.c_str());
    }
    if (readable == 0) fail(command + ": no start folder could be read");
    const TOptions& o = options();
    for (const std::string& folder : folders) {
        for (int i = 0; i < kExcludedFolderSlots && o.excludedFolders[i][0] != '\0'; ++i) {
            if (o.excludedFolderInForce[i] == 0) continue;
            const std::string excluded =
                platform::withTrailingSlash(std::string(fixedText(o.excludedFolders[i])));
            if (excluded != folder && !(o.excludedFolderSubfolders[i] != 0 && isSubFolder(excluded, folder)))
                continue;
            std::fprintf(stderr,
                         "ferrant-cli: %s: %s lies in %s, an excluded folder of the options "
                         "(--no-excluded-folders searches it)\n",
                         command.c_str(), folder.c_str(), excluded.c_str());
            break;
        }
    }
}

} // namespace ferrant::cli
