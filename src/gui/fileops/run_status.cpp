/*
 * Builds the status bar with makeRunStatus() and sets it below a dialog's controls with
 * layOutAboveStatus().
 */
#include "gui/fileops/run_status.h"

#include <QVBoxLayout>

namespace ferrant::gui {

TRunStatus makeRunStatus(QWidget* parent) {
    TRunStatus status{};
    status.bar = new QStatusBar(parent);
    status.bar->setObjectName("statusBar");
    status.bar->setSizeGripEnabled(false);
    status.text = new QLabel(status.bar);
    status.text->setObjectName("statusText");
    status.progress = new QProgressBar(status.bar);
    status.progress->setObjectName("statusProgress");
    status.progress->setRange(0, 100);
    status.progress->setValue(0);
    status.progress->setFixedWidth(140);
    status.progress->setTextVisible(false);
    // The stretch of 1 gives the text the width that the fixed progress bar leaves.
    status.bar->addWidget(status.text, 1);
    status.bar->addPermanentWidget(status.progress);
    return status;
}

void layOutAboveStatus(QDialog* dialog, QLayout* body, QStatusBar* bar) {
    // The body sits in a widget of its own, so it keeps its margins while the outer layout has
    // none.
    auto* margins = new QWidget(dialog);
    margins->setLayout(body);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(margins, 1);
    layout->addWidget(bar);
}

} // namespace ferrant::gui
