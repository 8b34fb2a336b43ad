#pragma once
// TfrmYesNoAll: the question the delete run asks before it deletes a file with the system,
// read-only or hidden attribute: the question and the file's path in two labels, and five buttons
// with their fixed results (Yes 6, No 7, Yes to All 10, No to All 9, Cancel 2). Escape and the
// window's close box answer Cancel.

#include "gui/fileops/answer_dialog.h"

#include <QLabel>
#include <QPushButton>

namespace ferrant::gui {

class TfrmYesNoAll : public TfrmAnswerDialog {
    Q_OBJECT
public:
    explicit TfrmYesNoAll(QWidget* parent = nullptr);

    // Sets the two labels, shows the dialog modally and answers the button's result.
    int ask(const QString& question, const QString& path);

    QLabel *lText1, *lText2;
    QPushButton *btnYes, *btnNo, *btnYesAll, *btnNoAll, *btnCancel;
};

// Asks through a TfrmYesNoAll over the active window.
int askYesNoAllDialog(const QString& question, const QString& path);

} // namespace ferrant::gui
