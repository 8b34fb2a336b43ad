#include "cli/job_host.h"

#include "core/engine/jobs.h"
#include "core/platform/process.h"
#include "core/search/messages.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iterator>

namespace ferrant::cli {
namespace {

// How many stop signals arrived. The handler runs on whichever thread the kernel picks (often a
// scanning worker) while the main thread reads the count: an atomic makes that hand-over sound,
// and a lock-free one may be written from a signal handler.
std::atomic<int> gInterrupted{0};
static_assert(std::atomic<int>::is_always_lock_free, "the stop signal count is written by a signal handler");

// Ctrl-C, and the signals a closing terminal or a stopping service sends: each stops the run
// the same way.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void onInterrupt(int signal) {
    // The signal may come in the middle of a call whose failure the interrupted code is about to
    // read from errno.
    const int savedErrno = errno;
    gInterrupted.fetch_add(1, std::memory_order_relaxed);
    std::signal(signal, SIG_DFL); // a second one ends the program at once
    errno = savedErrno;
}

using TSignalHandler = void (*)(int);
TSignalHandler gPreviousHandlers[std::size(kStopSignals)] = {};

} // namespace

bool interrupted() {
    return interruptCount() != 0;
}

int interruptCount() {
    return gInterrupted.load(std::memory_order_relaxed);
}

TJobHost::TJobHost(TTerminalHost& terminal)
    : terminal_(terminal), previous_(&uiHost()), drawLine_(platform::isTerminal(2)) {
    gInterrupted.store(0, std::memory_order_relaxed);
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

void TJobHost::showError(const std::string& text) {
    takeLineAway();
    terminal_.showError(text);
}

void TJobHost::showPlain(const std::string& text) {
    takeLineAway();
    terminal_.showPlain(text);
}

void TJobHost::showInformation(const std::string& text) {
    takeLineAway();
    terminal_.showInformation(text);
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
    if (!windowOpen_) opened_ = std::chrono::steady_clock::now();
    windowOpen_ = true;
}

void TJobHost::progressOpenAction(const std::string& doneLabel) {
    std::lock_guard lock(mutex_);
    doneLabel_ = doneLabel;
    if (!windowOpen_) opened_ = std::chrono::steady_clock::now();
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

void TJobHost::progressSetEntry(const std::string& name) {
    std::lock_guard lock(mutex_);
    status_ = name;
    redraw(false);
}

void TJobHost::progressSetFoundText(std::int64_t count) {
    std::lock_guard lock(mutex_);
    hits_ = count;
    redraw(false);
}

void TJobHost::progressSetProgress(int percent) {
    std::lock_guard lock(mutex_);
    percent_ = percent;
    redraw(false);
}

void TJobHost::progressSetCompareSize(const std::string& text) {
    std::lock_guard lock(mutex_);
    const auto from = text.find_first_not_of(' ');
    fileLabel_ = MessageText(29) + " " + (from == std::string::npos ? std::string() : text.substr(from));
    redraw(false);
}

void TJobHost::progressShowCompare(bool visible) {
    std::lock_guard lock(mutex_);
    if (!visible) fileLabel_.clear(), filePercent_ = -1;
}

void TJobHost::progressShowFileProgress(const std::string& label) {
    std::lock_guard lock(mutex_);
    fileLabel_ = label;
    filePercent_ = label.empty() ? -1 : 0;
    redraw(false);
}

void TJobHost::progressSetFileProgress(int percent) {
    std::lock_guard lock(mutex_);
    filePercent_ = percent;
    redraw(false);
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
    if (!interrupted()) return;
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
    return interrupted();
}

void TJobHost::refresh() {
    std::lock_guard lock(mutex_);
    redraw(false);
}

void TJobHost::runOnUiThreadAndWait(const std::function<void()>& fn) {
    std::lock_guard lock(mutex_);
    fn();
}

void TJobHost::redraw(bool force) {
    if (!drawLine_ || !windowOpen_) return;
    auto now = std::chrono::steady_clock::now();
    if (now - opened_ < std::chrono::milliseconds(500)) return;
    if (!force && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    // What moves comes first, so that a narrow terminal still shows it.
    std::string line = status_;
    if (!fileLabel_.empty()) line += "  " + fileLabel_;
    if (filePercent_ >= 0 && !fileLabel_.empty()) line += " " + std::to_string(filePercent_) + "%";
    if (percent_ > 0) line += "  " + std::to_string(percent_) + "%";
    if (!doneLabel_.empty()) {
        line += "  " + doneLabel_ + ": " + std::to_string(found_);
    } else {
        line += "  found: " + std::to_string(found_) + "  folders: " + std::to_string(folders_);
        if (hits_ >= 0) line += "  lines: " + std::to_string(hits_);
    }
    // A line longer than the terminal would wrap, and the carriage return would then redraw only
    // its last part.
    const int width = platform::terminalColumns(2);
    if (width > 1 && line.size() >= static_cast<std::size_t>(width))
        line.resize(static_cast<std::size_t>(width) - 1);
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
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
    while (!job.waitForRunEnd(std::chrono::milliseconds(50))) {
        host.processEvents();
        host.refresh();
    }
    // What could not be read leaves the list incomplete; the text search says so itself.
    if (job.mode != TMode::Text) host.progressSetInfo(job.unreadableText());
}

} // namespace ferrant::cli
