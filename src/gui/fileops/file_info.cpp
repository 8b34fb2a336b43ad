/*
 * Builds one question with five answers on top of TfrmAnswerDialog: the constructor makes the
 * fixed texts and leaves lFile, lSource and lDest empty, ask fills these before the dialog is
 * shown, and askOverwriteDialog makes a fresh dialog for a single question.
 */
#include "gui/fileops/file_info.h"

#include "core/host/ui_host.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ferrant::gui {

namespace {

QLabel* label(QWidget* parent, const char* objectName, const QString& text = {}) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(objectName);
    l->setWordWrap(true);
    return l;
}

} // namespace

TfrmFileInfo::TfrmFileInfo(QWidget* parent) : TfrmAnswerDialog(parent) {
    setObjectName("frmFileInfo");
    setWindowTitle("Ferrant");
    lHeading = label(this, "lHeading", "A file with the same name exists in the target directory.");
    QFont bold = lHeading->font();
    bold.setBold(true);
    lHeading->setFont(bold);
    lQuestion = label(this, "lQuestion",
                      "File with the same name exists in the target directory, do you want to overwrite it?");
    lFile = label(this, "lFile");
    // A file name that looks like markup would be taken for rich text by the label's automatic
    // detection; as plain text it is shown character by character.
    lFile->setTextFormat(Qt::PlainText);
    lFile->setFont(bold);
    ltSource = label(this, "ltSource", "File details in source directory:");
    lSource = label(this, "lSource");
    ltDest = label(this, "ltDest", "File details in target directory:");
    lDest = label(this, "lDest");
    for (QLabel* l : {ltSource, ltDest})
        l->setWordWrap(false); // the captions stay on one line; the details wrap beside them
    for (QLabel* l : {lSource, lDest})
        l->setAccessibleName(l == lSource ? "File details in source directory"
                                          : "File details in target directory");

    // The shortcut letters Y, A, N and O must stay distinct, which is why "N&o to All" marks its
    // second letter. The results are those that ask returns.
    btnYes = button("btnYes", "&Yes", kAnswerYes);
    btnYesAll = button("btnYesAll", "Yes to &All", kAnswerYesToAll);
    btnNo = button("btnNo", "&No", kAnswerNo);
    btnNoAll = button("btnNoAll", "N&o to All", kAnswerNoToAll);
    btnCancel = button("btnCancel", "Cancel", kAnswerCancel);
    // The role stays here when the focus moves to another button, since button() turns
    // auto-default off.
    btnNo->setDefault(true); // Enter never replaces a file by accident

    auto* details = new QGridLayout;
    details->addWidget(ltSource, 0, 0);
    details->addWidget(lSource, 0, 1);
    details->addWidget(ltDest, 1, 0);
    details->addWidget(lDest, 1, 1);
    // The details take all the spare width, as they are the texts that wrap; the captions keep
    // their natural width.
    details->setColumnStretch(1, 1);
    QHBoxLayout* buttons = buttonRow({btnYes, btnYesAll, btnNo, btnNoAll, btnCancel});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lHeading);
    layout->addWidget(lQuestion);
    layout->addWidget(lFile);
    layout->addSpacing(6);
    layout->addLayout(details);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    setMinimumWidth(520);
}

// The texts go in before execAnswer, because that fits the dialog's size to its contents before
// showing it.
int TfrmFileInfo::ask(const QString& fileName, const QString& sourceDetails, const QString& targetDetails) {
    lFile->setText(fileName);
    lSource->setText(sourceDetails);
    lDest->setText(targetDetails);
    return execAnswer();
}

int askOverwriteDialog(const QString& fileName, const QString& sourceDetails, const QString& targetDetails) {
    // questionParent() gives null when the application has no active window; the dialog is then
    // shown without a parent.
    TfrmFileInfo dialog(questionParent());
    return dialog.ask(fileName, sourceDetails, targetDetails);
}

} // namespace ferrant::gui
