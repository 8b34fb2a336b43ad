#pragma once
// TUiHost: everything the engine asks of a person or a window. The GUI implements it with Qt
// widgets, ferrant-cli with a terminal, the tests with a recording host. The engine never shows
// anything by itself: it calls the process-wide host.

#include "core/host/modes.h"

#include <cstdint>
#include <functional>
#include <string>

namespace ferrant {

class TFunc; // a search job (engine); the host only passes it on to the list view

// The results of the Yes/No/All questions (the buttons' fixed results).
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;
inline constexpr int kAnswerYesToAll = 10;
inline constexpr int kAnswerNoToAll = 9;
inline constexpr int kAnswerCancel = 2;

// The labels of the "Found Files" page that a finished job sets.
struct TFoundLabels {
    std::string foundFiles; // getCountText of the found count
    std::string totalSize;  // getSizeText of the found size
    std::string deletedFiles = "0";
    std::string deletedSize = "0";
    std::string selectedFiles = "0";
    std::string foundText; // text search: getCountText of the found text lines; else empty
    // Duplicate searches: getCountText of the duplicate files and groups, getSizeText of the
    // duplicate size; empty for every other search.
    std::string dupFiles;
    std::string dupGroups;
    std::string dupSize;
    // The list page's status line: why the list may be incomplete (a stopped search, folders that
    // could not be read); empty else. Its details, shown on demand: the names of those folders,
    // one a line after a heading line; empty when there are none.
    std::string status;
    std::string statusDetails;
};

class TUiHost {
public:
    virtual ~TUiHost() = default;

    // --- Message boxes (all modal; called on the user-interface thread only) ---

    // An error box: error icon, one OK button.
    virtual void showError(const std::string& text) = 0;
    // A plain message box with an OK button.
    virtual void showPlain(const std::string& text) = 0;
    // An information box: information icon, OK.
    virtual void showInformation(const std::string& text) = 0;
    // A confirmation box with Yes and No. True only when the user chose Yes; closing the box is No.
    virtual bool askYesNo(const std::string& text) = 0;
    // The Yes/No/All question of the delete run: the question and the file's path, answered with
    // kAnswerYes, kAnswerNo, kAnswerYesToAll, kAnswerNoToAll or kAnswerCancel (also for closing
    // the box). A host without such a box answers No.
    virtual int askYesNoAll(const std::string& question, const std::string& path) {
        (void)question, (void)path;
        return kAnswerNo;
    }
    // The overwrite question of the copy and move run: a file named fileName exists in the target
    // folder; the details (size and date) of the source and of the existing target. Answered as
    // askYesNoAll; a host without such a box answers No.
    virtual int askOverwrite(const std::string& fileName, const std::string& sourceDetails,
                             const std::string& targetDetails) {
        (void)fileName, (void)sourceDetails, (void)targetDetails;
        return kAnswerNo;
    }

    // --- Progress window (one at a time). Each operation sets one control. ---

    // Creates and shows the progress window for a job of the given mode (1 file search,
    // 2 duplicates, 3 text search, 4 duplicates by set, 5 disk overview, 6 largest files).
    // showProgress is the options' "show search progress" flag.
    virtual void progressOpen(TMode mode, bool showProgress) { (void)mode, (void)showProgress; }
    // Hides and releases the progress window, if one exists.
    virtual void progressClose() {}
    virtual void progressSetFoundFiles(std::int64_t count) { (void)count; }
    virtual void progressSetFoundText(std::int64_t count) { (void)count; }
    virtual void progressSetSearchedFolders(std::int64_t count) { (void)count; }
    // Above 0: the status bar's progress at that value with the percentage shown; 0 or below:
    // the percentage hidden and its panel cleared.
    virtual void progressSetProgress(int percent) { (void)percent; }
    virtual void progressSetStatus(const std::string& text) { (void)text; }
    virtual void progressSetInfo(const std::string& text) { (void)text; }
    virtual void progressSetFileProgress(int percent) { (void)percent; }
    // Sets the compare label to message 29, a blank, and the text.
    virtual void progressSetCompareSize(const std::string& text) { (void)text; }
    // The duplicate search shows or hides the compare label, and the file progress bar alone.
    virtual void progressShowCompare(bool visible) { (void)visible; }
    virtual void progressShowFileBar(bool visible) { (void)visible; }
    virtual void progressSetSearchText(const std::string& text) { (void)text; }
    // The text search's display of one large file: a non-empty label shows the file progress bar
    // and the compare label with exactly that text; an empty label hides both.
    virtual void progressShowFileProgress(const std::string& label) { (void)label; }
    // The job has ended: Stop is hidden and "Main Window" shown.
    virtual void progressFinished() {}
    // The handler the Stop button (Esc, Ctrl-C in a terminal) calls, on the user-interface thread.
    // An empty function removes it.
    virtual void progressSetStopHandler(std::function<void()> onStop) { (void)onStop; }

    // --- Main window (user-interface thread) ---

    // A job starts: hide the tab of the list page, then the main window.
    virtual void hideMainWindow() {}
    // Hand the job's result list to the list view and make that view the main window's current
    // list (the job keeps owning the list).
    virtual void showList(TFunc& job) { (void)job; }
    // Show the main window with the list page's tab visible and the list page active, and set
    // the page's labels.
    virtual void showFoundPage(const TFoundLabels& labels) { (void)labels; }

    // --- Threads and events ---

    // Lets pending window events through (the fixed points of long runs on the user-interface
    // thread); Stop and Cancel act only here.
    virtual void processEvents() {}
    // Runs fn on the user-interface thread and waits until it has run. Called from worker and
    // supervisor threads; a host without its own event loop runs fn at once under a lock.
    virtual void runOnUiThreadAndWait(const std::function<void()>& fn) = 0;
    // Asks the application to terminate through its normal close path.
    virtual void requestTerminate() {}
};

// The process-wide host. Before any host is set this is a silent host that answers No to every
// question. The caller keeps ownership of the host it sets; setUiHost(nullptr) restores the
// silent host.
TUiHost& uiHost();
void setUiHost(TUiHost* host);

} // namespace ferrant
