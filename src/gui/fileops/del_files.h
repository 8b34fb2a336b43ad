#pragma once
// TfrmDelFIles: the "Delete Files" dialog over the selected rows of a found-files list. Its
// options choose the trash, overwriting or the plain delete, and whether folders left empty go
// too; "&Delete" runs TDeleteFiles, which asks its questions through TfrmYesNoAll and ends each
// run with its summary box. The dialog closes itself after a run that deleted every selected
// entry; it cannot be closed while a run is busy (Cancel then stops the run before its next
// entry). The list view reads the totals after the dialog has closed.

#include "core/fileops/deletefiles.h"
#include "gui/fileops/run_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

#include <memory>

namespace ferrant::gui {

class TfrmDelFIles : public TfrmRunDialog {
    Q_OBJECT
public:
    // The list and the selection (list indices in grid order) stay the caller's.
    TfrmDelFIles(TVLM& list, TSelection selection, QWidget* parent = nullptr);
    ~TfrmDelFIles() override;

    // Summed over all runs while the dialog was open.
    std::int64_t totalDeleted() const { return run_->totalDeleted(); }
    std::int64_t totalDeletedSize() const { return run_->totalDeletedSize(); }
    // Something was deleted: the grid's selection is to be cleared.
    bool refresh() const { return run_->refresh(); }
    bool busy() const override { return run_->busy(); }

    void btnDeleteClick();

    QLabel *ltText, *lSelFiles, *ltDeleted, *labelDeleted, *lRecycleNote, *lNote;
    QCheckBox *cbRecycle, *cbSecureDel, *cbDelEmpty;
    QPushButton *btnDelete, *btnCancel;
    QStatusBar* statusBar;
    QLabel* statusText;
    QProgressBar* statusProgress;

private:
    void cancelRun() override { run_->requestCancel(); }
    void buildControls();
    void setRunning(bool running);

    std::unique_ptr<TDeleteFiles> run_;
};

} // namespace ferrant::gui
