/*
 * Shows a modal question and turns the way it is closed into one integer: a pressed button stores
 * its fixed result and ends the showing with done(), and execAnswer hands the stored value to the
 * caller.
 */
#include "gui/fileops/answer_dialog.h"

#include "core/host/ui_host.h"
#include "gui/app/own_window.h"
#include "gui/app/widget_names.h"

#include <QApplication>

namespace ferrant::gui {

TfrmAnswerDialog::TfrmAnswerDialog(QWidget* parent) : QDialog(parent), answer_(kAnswerCancel) {
    giveOwnTaskbarButton(this);
}

QPushButton* TfrmAnswerDialog::button(const char* objectName, const QString& caption, int result) {
    auto* b = new QPushButton(caption, this);
    nameWidget(b, objectName, caption);
    // An auto-default button takes over the default role when it gets the focus; with that off,
    // the role stays where setDefault put it.
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [this, result] {
        answer_ = result;
        done(result);
    });
    return b;
}

QHBoxLayout* TfrmAnswerDialog::buttonRow(std::initializer_list<QPushButton*> buttons) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (QPushButton* b : buttons)
        row->addWidget(b);
    row->addStretch(1);
    return row;
}

// Escape and the close box come here: they answer Cancel.
void TfrmAnswerDialog::reject() {
    answer_ = kAnswerCancel;
    done(kAnswerCancel);
}

int TfrmAnswerDialog::execAnswer() {
    // Set back before each showing, so that an answer from an earlier one cannot come out again.
    answer_ = kAnswerCancel;
    adjustSize();
    exec();
    return answer_;
}

QWidget* questionParent() {
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent) parent = QApplication::activeWindow();
    return parent;
}

} // namespace ferrant::gui
