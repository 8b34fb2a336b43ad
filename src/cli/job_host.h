#pragma once
// The host a search command's job runs under: the progress line on a terminal, and the stop
// signals (Ctrl-C, SIGTERM, SIGHUP) turned into the Stop button.

#include "cli/terminal_host.h"
#include "core/host/modes.h"
#include "core/host/ui_host.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace ferrant {
class TFunc;
}

namespace ferrant::cli {

// A TUiHost for the run of one job: messages go to the program's terminal host; while stderr is
// a terminal a progress line (status, found files, searched folders, found text lines, the
// percentage, the size being compared or the large file being searched and its progress; cut to
// the terminal's width) is redrawn on it at most ten
// times a second, from half a second after the window opened on (a short run shows none), and
// cleared when the progress window would close; the job's info texts (such as
// "No files found.") are written as messages. Ctrl-C presses Stop: at the next processEvents the
// job's stop handler runs (a second Ctrl-C ends the program at once).
class TJobHost : public TUiHost {
public:
    explicit TJobHost(TTerminalHost& terminal);
    ~TJobHost() override;
    TJobHost(const TJobHost&) = delete;
    TJobHost& operator=(const TJobHost&) = delete;

    // A message takes the progress line away first, so that it stands on a line of its own.
    void showError(const std::string& text) override;
    void showPlain(const std::string& text) override;
    void showInformation(const std::string& text) override;
    bool askYesNo(const std::string& text) override;
    int askYesNoAll(const std::string& question, const std::string& path) override;
    int askOverwrite(const std::string& fileName, const std::string& sourceDetails,
                     const std::string& targetDetails) override;

    void progressOpen(TMode mode, bool showProgress) override;
    void progressClose() override;
    void progressSetFoundFiles(std::int64_t count) override;
    void progressSetSearchedFolders(std::int64_t count) override;
    void progressSetStatus(const std::string& text) override;
    void progressSetFoundText(std::int64_t count) override;
    void progressSetProgress(int percent) override;
    void progressSetCompareSize(const std::string& text) override;
    void progressShowCompare(bool visible) override;
    void progressShowFileProgress(const std::string& label) override;
    void progressSetFileProgress(int percent) override;
    void progressSetInfo(const std::string& text) override;
    void progressFinished() override { clearLine(); }
    void progressSetStopHandler(std::function<void()> onStop) override;
    void processEvents() override;
    void runOnUiThreadAndWait(const std::function<void()>& fn) override;

    // Opens the progress line of an action on listed files: the entry being handled, the
    // percentage and "<doneLabel>: N" (for example "deleted: 120") in place of the search's counts.
    // The counts come through progressSetEntry, progressSetProgress and progressSetFoundFiles.
    void progressOpenAction(const std::string& doneLabel);
    // The entry an action handles now: shown at the line's next drawing (at most ten a second),
    // where a search's status text is drawn at once.
    void progressSetEntry(const std::string& name);

    // True once Ctrl-C was pressed.
    bool stopped() const;
    // Redraws the progress line when it is due, also while the job posts nothing new.
    void refresh();

private:
    void redraw(bool force);
    void clearLine();
    void takeLineAway();

    TTerminalHost& terminal_;
    TUiHost* previous_;
    const bool drawLine_;
    std::recursive_mutex mutex_;
    std::function<void()> onStop_;
    bool stopRun_ = false;
    bool lineShown_ = false;
    bool windowOpen_ = false;
    std::string status_;
    std::int64_t found_ = 0;
    std::int64_t folders_ = 0;
    std::int64_t hits_ = -1; // found text lines; -1 until the text search reports them
    int percent_ = 0;        // the status bar's progress; 0: none
    std::string doneLabel_;  // an action's word for its done count; empty for a search
    std::string fileLabel_;  // the compared size or the large file being searched
    int filePercent_ = -1;   // the progress within that file; -1: none
    std::chrono::steady_clock::time_point lastDraw_{};
    std::chrono::steady_clock::time_point opened_{};
};

// Runs job with Go and waits until its run has ended, letting host's events (Ctrl-C) through.
void runToEnd(TFunc& job, TJobHost& host);

// True once Ctrl-C, SIGTERM or SIGHUP arrived while a TJobHost lived.
bool interrupted();
// How many of those signals arrived while the latest TJobHost lived, so that a caller can tell a
// signal that comes during its own step from one that came before it.
int interruptCount();

} // namespace ferrant::cli
