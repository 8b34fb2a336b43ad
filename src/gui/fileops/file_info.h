#pragma once
// TfrmFileInfo: the overwrite question of the copy and move run. A file of the same name exists
// in the target folder: the dialog names it and shows the size and date of the source and of the
// existing target, and answers Yes 6, No 7, Yes to All 10, No to All 9 or Cancel 2 (also for
// Escape and the close box).

#include "gui/fileops/answer_dialog.h"

#include <QLabel>
#include <QPushButton>

namespace ferrant::gui {

class TfrmFileInfo : public TfrmAnswerDialog {
    Q_OBJECT
public:
    explicit TfrmFileInfo(QWidget* parent = nullptr);

    // Fills the labels, shows the dialog modally and answers the button's result.
    int ask(const QString& fileName, const QString& sourceDetails, const QString& targetDetails);

    QLabel *lHeading, *lQuestion, *lFile, *ltSource, *lSource, *ltDest, *lDest;
    QPushButton *btnYes, *btnNo, *btnYesAll, *btnNoAll, *btnCancel;
};

// Asks through a TfrmFileInfo over the active window.
int askOverwriteDialog(const QString& fileName, const QString& sourceDetails, const QString& targetDetails);

} // namespace ferrant::gui
