/*
 * Builds a fixed note with one check box and an OK button. The dialog stores nothing itself: the
 * tick stays in the box, and the opener has to read it while the dialog object still exists.
 */
#include "gui/pages/dup_notice.h"

#include "gui/app/own_window.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ferrant::gui {

TfrmDupWarning::TfrmDupWarning(QWidget* parent) : QDialog(parent) {
    giveOwnTaskbarButton(this);
    setObjectName("frmDupWarning");
    setWindowTitle("Ferrant");
    auto* heading = new QLabel("<b>NOTE on Find Duplicate File function and file deletions:</b>", this);
    heading->setAlignment(Qt::AlignCenter);
    auto* text =
        new QLabel("Please note that although Ferrant can find duplicate files either by content and/or "
                   "name, it has no means of determining which files can be safely deleted, moved or "
                   "renamed without any negative impact. As a safety measure it is recommended that you "
                   "backup files first before deleting them.",
                   this);
    // Without wrapping, the long text would force the dialog to the width of a single line.
    text->setWordWrap(true);
    cbDontShow = new QCheckBox("Don't show again", this);
    cbDontShow->setObjectName("cbDontShow");
    cbDontShow->setAccessibleName("Don't show again");
    auto* ok = new QPushButton("&OK", this);
    ok->setObjectName("btnOK");
    ok->setAccessibleName("OK");
    // Enter presses this button, so the note can be dismissed from the keyboard.
    ok->setDefault(true);
    // Closing by other means gives a different dialog result, but the tick can be read just the
    // same.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(text);
    layout->addWidget(cbDontShow);
    layout->addWidget(ok, 0, Qt::AlignCenter);
    resize(440, 200);
}

} // namespace ferrant::gui
