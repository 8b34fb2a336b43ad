/*
 * Asks about one path and returns the number of the button pressed. askYesNoAllDialog() builds a
 * new dialog for each question, ask() fills the two labels, and execAnswer() shows it and gives
 * the result. Nothing is remembered between questions, so acting on an "all" answer is up to the
 * caller.
 */
#include "gui/fileops/yes_no_all.h"

#include "core/host/ui_host.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ferrant::gui {

TfrmYesNoAll::TfrmYesNoAll(QWidget* parent) : TfrmAnswerDialog(parent) {
    setObjectName("frmYesNoAll");
    setWindowTitle("Ferrant");
    lText1 = new QLabel(this);
    lText1->setObjectName("lText1");
    lText1->setWordWrap(true);
    lText2 = new QLabel(this);
    lText2->setObjectName("lText2");
    lText2->setWordWrap(true);
    // A path may hold characters that look like markup; as plain text they are shown as they are.
    lText2->setTextFormat(Qt::PlainText);
    lText2->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = lText2->font();
    bold.setBold(true);
    lText2->setFont(bold);
    btnYes = button("btnYes", "&Yes", kAnswerYes);
    btnYesAll = button("btnYesAll", "Yes to &All", kAnswerYesToAll);
    // The underlined letters differ: N here, O for "No to All".
    btnNo = button("btnNo", "&No", kAnswerNo);
    btnNoAll = button("btnNoAll", "N&o to All", kAnswerNoToAll);
    btnCancel = button("btnCancel", "Cancel", kAnswerCancel);
    btnNo->setDefault(true); // Enter never deletes a file by accident

    QHBoxLayout* buttons = buttonRow({btnYes, btnYesAll, btnNo, btnNoAll, btnCancel});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lText1);
    layout->addWidget(lText2);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    setMinimumWidth(480);
}

int TfrmYesNoAll::ask(const QString& question, const QString& path) {
    lText1->setText(question);
    lText2->setText(path);
    return execAnswer();
}

int askYesNoAllDialog(const QString& question, const QString& path) {
    TfrmYesNoAll dialog(questionParent());
    return dialog.ask(question, path);
}

} // namespace ferrant::gui
