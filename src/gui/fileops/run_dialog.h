#pragma once
// TfrmRunDialog: a dialog that runs a job from its own button. While the job is busy, Cancel and
// Escape ask the job to stop and the close box is refused; otherwise they close the dialog.

#include <QDialog>

class QCloseEvent;

namespace ferrant::gui {

class TfrmRunDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;

    virtual bool busy() const = 0;

    void btnCancelClick();
    // Escape: as the Cancel button.
    void reject() override;

protected:
    // Asks the busy job to stop at its next chance.
    virtual void cancelRun() = 0;
    void closeEvent(QCloseEvent* event) override;
};

} // namespace ferrant::gui
