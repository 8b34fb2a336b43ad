/*
 * Cancel, Escape and the close box share one test, busy(); btnCancelClick() names
 * QDialog::reject() because the override would call it back endlessly.
 */
#include "gui/fileops/run_dialog.h"

#include <QCloseEvent>

namespace ferrant::gui {

void TfrmRunDialog::btnCancelClick() {
    if (busy())
        cancelRun();
    else
        QDialog::reject();
}

void TfrmRunDialog::reject() {
    btnCancelClick();
}

void TfrmRunDialog::closeEvent(QCloseEvent* event) {
    if (busy()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace ferrant::gui
