#pragma once
// TQtHost: the engine's TUiHost carried out with Qt widgets. Message boxes are QMessageBoxes over
// the active window; the progress window operations go to the progress window; the main-window
// operations to TfrmMain. Work that a worker or supervisor thread hands over runs on the
// user-interface thread through a blocking queued call, which every event loop and every
// processEvents carries out, so a job freed while a worker waits never deadlocks (the job lets
// events through while it waits for its supervisor).

#include "core/host/modes.h"
#include "core/host/ui_host.h"
#include "gui/app/progress_window.h"

#include <QObject>
#include <QPointer>

namespace ferrant::gui {

class TfrmMain;

class TQtHost : public QObject, public TUiHost {
    Q_OBJECT
public:
    // Becomes the process-wide host; the destructor restores the silent one.
    TQtHost();
    ~TQtHost() override;

    void setMainWindow(TfrmMain* main) { main_ = main; }
    TfrmProgress* progressWindow() const { return progress_; }

    void showError(const std::string& text) override;
    void showPlain(const std::string& text) override;
    void showInformation(const std::string& text) override;
    bool askYesNo(const std::string& text) override;
    // Yes, Yes to All, No, No to All and Cancel (closing the box is Cancel).
    int askYesNoAll(const std::string& question, const std::string& path) override;
    int askOverwrite(const std::string& fileName, const std::string& sourceDetails,
                     const std::string& targetDetails) override;

    void progressOpen(TMode mode, bool showProgress) override;
    void progressClose() override;
    void progressSetFoundFiles(std::int64_t count) override;
    void progressSetFoundText(std::int64_t count) override;
    void progressSetSearchedFolders(std::int64_t count) override;
    void progressSetProgress(int percent) override;
    void progressSetStatus(const std::string& text) override;
    void progressSetInfo(const std::string& text) override;
    void progressSetFileProgress(int percent) override;
    void progressSetCompareSize(const std::string& text) override;
    void progressShowCompare(bool visible) override;
    void progressShowFileBar(bool visible) override;
    void progressShowFileProgress(const std::string& label) override;
    void progressSetSearchText(const std::string& text) override;
    void progressFinished() override;
    void progressSetStopHandler(std::function<void()> onStop) override;

    void hideMainWindow() override;
    void showList(TFunc& job) override;
    void showFoundPage(const TFoundLabels& labels) override;

    void processEvents() override;
    void runOnUiThreadAndWait(const std::function<void()>& fn) override;
    void requestTerminate() override;

    // The title of every box: the program's name.
    static QString boxTitle();

private:
    TfrmMain* main_ = nullptr; // cleared by the main window when it goes
    QPointer<TfrmProgress> progress_;
    std::function<void()> onStop_;
};

} // namespace ferrant::gui
