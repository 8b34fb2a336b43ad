#pragma once
// TfrmCopyFiles: the "Copy Files" and "Move Files" dialog over the selected rows of a found-files
// list. The target folder is typed or chosen with the folder picker; "Keep directory structure"
// places each file below the target in its own folder path. "&Copy" or "&Move" runs TCopyFiles,
// which checks the target before anything is copied, asks before replacing a file through
// TfrmFileInfo and ends each run with its summary box. The dialog closes itself after a run that
// did every selected entry; it cannot be closed while a run is busy (Cancel then stops the run).

#include "core/fileops/cpyfiles.h"
#include "gui/fileops/run_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>

#include <functional>
#include <memory>

namespace ferrant::gui {

class TfrmCopyFiles : public TfrmRunDialog {
    Q_OBJECT
public:
    // copyMode false: move. The list and the selection stay the caller's.
    TfrmCopyFiles(TVLM& list, TSelection selection, bool copyMode, QWidget* parent = nullptr);
    ~TfrmCopyFiles() override;

    bool copyMode() const { return run_->copyMode; }
    bool busy() const override { return run_->busy(); }
    std::int64_t copiedCount() const { return run_->copiedCount(); }

    void btnCopyClick();
    void browseClick();
    // The folder picker of the browse button (start folder in, the chosen folder or empty out);
    // replaceable in tests.
    std::function<QString(const QString& start)> chooseFolder;

    QLabel *ltText, *ltTarget, *lSelFiles, *ltCopied, *labelCopied, *ltNotCopied, *labelNotCopied;
    QLineEdit* edPath;
    QToolButton* btnBrowse;
    QCheckBox* cbKeepFolders;
    QPushButton *btnCopy, *btnCancel;
    QStatusBar* statusBar;
    QLabel* statusText;
    QProgressBar* statusProgress;

private:
    void cancelRun() override { run_->requestCancel(); }
    void buildControls();
    void setRunning(bool running);
    void showCounts();

    std::unique_ptr<TCopyFiles> run_;
};

} // namespace ferrant::gui
