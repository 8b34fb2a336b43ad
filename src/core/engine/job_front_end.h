#pragma once
// What a job asks of the main window, beyond the progress window and the message boxes of
// TUiHost: hiding the main window while it runs, and showing its result list on the "Found Files"
// page with the page's counters when it ends. The GUI's main window implements it; ferrant-cli
// and the tests install their own. All calls come on the user-interface thread.

#include <string>

namespace ferrant {

class TFunc;

// The labels of the list page that a finished job sets.
struct TFoundLabels {
    std::string foundFiles; // getCountText of the found count
    std::string totalSize;  // getSizeText of the found size
    std::string deletedFiles = "0";
    std::string deletedSize = "0";
    std::string selectedFiles = "0";
    std::string foundText; // text search: getCountText of the found text lines; else empty
};

class TJobFrontEnd {
public:
    virtual ~TJobFrontEnd() = default;
    // A job starts: hide the tab of the list page, then the main window.
    virtual void hideMainWindow() {}
    // Hand the job's result list to the list view and make that view the main window's current
    // list (the job keeps owning the list).
    virtual void showList(TFunc& job) { (void)job; }
    // Show the main window with the list page's tab visible and the list page active, and set
    // the page's labels.
    virtual void showFoundPage(const TFoundLabels& labels) { (void)labels; }
};

// The process-wide front end: a silent one until a program sets its own. The caller keeps
// ownership; setJobFrontEnd(nullptr) restores the silent one.
TJobFrontEnd& jobFrontEnd();
void setJobFrontEnd(TJobFrontEnd* frontEnd);

} // namespace ferrant
