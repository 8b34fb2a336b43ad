#pragma once
// Ferrant's dialogs are windows of their own, each with its own taskbar button, as the progress
// windows are. A dialog the window system ties to the main window shares the main window's
// button, and a person who covered or minimised the program cannot find the question that blocks
// it. The opener stays the dialog's widget parent: the dialog is centred on it, blocks it while
// modal, and is released with it; only the window system's tie is cut.

#include <QDialog>
#include <QWindow>

namespace ferrant::gui {

inline void giveOwnTaskbarButton(QDialog* dialog) {
    dialog->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    dialog->winId(); // the native window exists from here on, so its tie can be cut now
    dialog->windowHandle()->setTransientParent(nullptr);
}

} // namespace ferrant::gui
