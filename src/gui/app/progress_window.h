#pragma once
// The progress window that stands in for the main window while a search runs, and the small
// progress window of long selections. Both are passive displays driven by the jobs; their own
// logic is Stop (with its 100 ms timer for threaded runs), "Main Window" and the closing rules.

#include "core/host/modes.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace ferrant::gui {

class TfrmProgress : public QWidget {
    Q_OBJECT
public:
    // mode: the main window's current mode (3 shows the text lines, 6 hides the found-files line).
    TfrmProgress(TMode mode, bool showProgress, QWidget* parent = nullptr);

    void setFoundFiles(std::int64_t count);
    void setFoundText(std::int64_t count);
    void setSearchedFolders(std::int64_t count);
    void setProgress(int percent);
    void setStatus(const QString& text);
    void setInfo(const QString& text);
    void setFileProgress(int percent);
    void setCompareSize(const QString& text);
    void showCompare(bool visible);
    void showFileBar(bool visible);
    // A non-empty label shows the file progress bar and the compare label with exactly that text;
    // an empty one hides both.
    void showFileProgress(const QString& label);
    void setSearchText(const QString& text);
    // The job has ended: Stop hidden, "Main Window" shown.
    void setFinished();

    // Stop's work: tells the job to stop (set by the host).
    std::function<void()> onStop;
    // Whether the running job scans with several threads (Stop then waits 100 ms first).
    std::function<bool()> threadedRun;
    // "Main Window": shows the main window again (set by the host), before this window closes.
    std::function<void()> onMainWindow;

    std::int64_t lastFoundFiles() const { return lastFound_; }
    bool foundAnything() const { return foundAnything_; }

    void btnStopClick();
    void btnContClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QLabel* addLabel(const char* name, const QString& text);

    QLabel* lInfo;
    QPushButton* btnStop;
    QPushButton* btnCont;
    QLabel *ltSearchedDir, *lSearchedDir, *ltFoundFiles, *lFoundFiles;
    QLabel *ltText, *lText, *ltFoundText, *lFoundText;
    QLabel* lShowProgress;
    QLabel* ltCompare;
    QProgressBar* progressFile;
    QStatusBar* statusBar;
    QLabel* statusText;
    QProgressBar* statusProgress;
    QTimer* timerStop;
    QLabel* lnumThreads;
    std::int64_t lastFound_ = 0;
    bool foundAnything_ = false;
    bool closing_ = false;
};

// "Selecting Files:" with a counter and "&Cancel", centred on its owner.
class TfrmSmallProgress : public QWidget {
    Q_OBJECT
public:
    explicit TfrmSmallProgress(QWidget* owner);
    void setCounter(std::int64_t count);
    void setCancelCallback(std::function<void(void*)> callback, void* context);

private:
    QLabel* lCounter;
    std::function<void(void*)> cancel_;
    void* context_ = nullptr;
};

} // namespace ferrant::gui
