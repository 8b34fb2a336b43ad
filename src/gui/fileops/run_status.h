#pragma once
// The status bar of the dialogs that run a job over the list: a text on the left and a progress
// bar on the right, below the dialog's own controls.

#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QStatusBar>

namespace ferrant::gui {

struct TRunStatus {
    QStatusBar* bar;
    QLabel* text;
    QProgressBar* progress;
};

// The status bar with its text and an empty progress bar, owned by parent.
TRunStatus makeRunStatus(QWidget* parent);

// Gives dialog the body, with the usual margins, above the status bar, which spans the full width.
void layOutAboveStatus(QDialog* dialog, QLayout* body, QStatusBar* bar);

} // namespace ferrant::gui
