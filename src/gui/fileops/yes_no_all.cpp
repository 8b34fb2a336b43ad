#include "gui/fileops/yes_no_all.h"

#include "core/host/ui_host.h"
#include "gui/app/widget_names.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ferrant::gui {

TfrmYesNoAll::TfrmYesNoAll(QWidget* parent) : QDialog(parent), answer_(kAnswerCancel) {
    setObjectName("frmYesNoAll");
    setWindowTitle("Ferrant");
    lText1 = new QLabel(this);
    lText1->setObjectName("lText1");
    lText1->setWordWrap(true);
    lText2 = new QLabel(this);
    lText2->setObjectName("lText2");
    lText2->setWordWrap(true);
    lText2->setTextFormat(Qt::PlainText);
    lText2->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = lText2->font();
    bold.setBold(true);
    lText2->setFont(bold);
    btnYes = button("btnYes", "&Yes", kAnswerYes);
    btnYesAll = button("btnYesAll", "Yes to &All", kAnswerYesToAll);
    btnNo = button("btnNo", "&No", kAnswerNo);
    btnNoAll = button("btnNoAll", "N&o to All", kAnswerNoToAll);
    btnCancel = button("btnCancel", "Cancel", kAnswerCancel);
    btnNo->setDefault(true); // Enter never deletes a file by accident

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {btnYes, btnYesAll, btnNo, btnNoAll, btnCancel})
        buttons->addWidget(b);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lText1);
    layout->addWidget(lText2);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    setMinimumWidth(480);
}

QPushButton* TfrmYesNoAll::button(const char* objectName, const QString& caption, int result) {
    auto* b = new QPushButton(caption, this);
    nameWidget(b, objectName, caption);
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [this, result] {
        answer_ = result;
        done(result);
    });
    return b;
}

// Escape and the close box come here: they answer Cancel.
void TfrmYesNoAll::reject() {
    answer_ = kAnswerCancel;
    done(kAnswerCancel);
}

int TfrmYesNoAll::ask(const QString& question, const QString& path) {
    lText1->setText(question);
    lText2->setText(path);
    answer_ = kAnswerCancel;
    adjustSize();
    exec();
    return answer_;
}

int askYesNoAllDialog(const QString& question, const QString& path) {
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent) parent = QApplication::activeWindow();
    TfrmYesNoAll dialog(parent);
    return dialog.ask(question, path);
}

} // namespace ferrant::gui
