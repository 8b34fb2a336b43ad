/*
 * Offers the ways to delete the selected entries, passes the choice to a TDeleteFiles run and
 * shows its progress. The constructor builds the controls before it ties the run's callbacks to
 * them. btnDeleteClick copies the check boxes into the run and calls Delete(), which works inside
 * the click and lets events through, so that Cancel can reach it. cbRecycle and cbSecureDel switch
 * each other off, so the run gets at most one of the two.
 */
#include "gui/fileops/del_files.h"

#include "gui/app/own_window.h"
#include "gui/app/widget_names.h"
#include "gui/fileops/run_status.h"
#include "gui/pages/bold_caption.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ferrant::gui {

namespace {

QCheckBox* optionBox(QWidget* parent, const char* objectName, const QString& caption, bool checked) {
    auto* b = new QCheckBox(caption, parent);
    nameWidget(b, objectName, caption);
    b->setChecked(checked);
    boldWhileChecked(b);
    return b;
}

QLabel* noteLabel(QWidget* parent, const char* objectName, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(objectName);
    l->setWordWrap(true);
    QFont f = l->font();
    // Nine tenths of the label's own size, so a 10 point font gives notes of 9 points.
    f.setPointSizeF(f.pointSizeF() * 0.9);
    l->setFont(f);
    return l;
}

} // namespace

TfrmDelFIles::TfrmDelFIles(TVLM& list, TSelection selection, QWidget* parent)
    : TfrmRunDialog(parent), run_(std::make_unique<TDeleteFiles>(list, std::move(selection))) {
    giveOwnTaskbarButton(this);
    setObjectName("frmDelFiles");
    setWindowTitle("Delete Files");
    buildControls();
    // Set after buildControls, since the callbacks write to the widgets made there. The names
    // arrive as UTF-8 bytes, which fromStdString expects.
    run_->view.status = [this](const std::string& name) {
        statusText->setText(QString::fromStdString(name));
    };
    run_->view.progress = [this](int percent) { statusProgress->setValue(percent); };
    run_->view.doneCount = [this](std::int64_t n) { labelDeleted->setText(QString::number(n)); };
    labelDeleted->setText(QString::number(run_->deletedCount()));
    lSelFiles->setText(QString::number(run_->selectedCount()));
}

TfrmDelFIles::~TfrmDelFIles() = default;

void TfrmDelFIles::buildControls() {
    ltText = new QLabel("All selected files will be deleted.", this);
    ltText->setObjectName("ltText");
    QFont bold = ltText->font();
    bold.setBold(true);
    ltText->setFont(bold);
    auto* ltSelFiles = new QLabel("Selected Files:", this);
    ltSelFiles->setObjectName("ltSelFiles");
    lSelFiles = new QLabel("0", this);
    nameWidget(lSelFiles, "lSelFiles", "Selected Files");
    ltDeleted = new QLabel("Deleted Files:", this);
    ltDeleted->setObjectName("ltDeleted");
    labelDeleted = new QLabel("0", this);
    nameWidget(labelDeleted, "labelDeleted", "Deleted Files");
    // Both counts share the bold font made for ltText above.
    for (QLabel* l : {lSelFiles, labelDeleted})
        l->setFont(bold);

    cbRecycle = optionBox(this, "cbRecycle", "Move deleted files to recycle bin", true);
    lRecycleNote = noteLabel(this, "lRecycleNote",
                             "Files go to the trash of their own drive. Where no trash can be made there "
                             "(read-only media such as CD-ROMs, some network drives), they are not "
                             "deleted.");
    cbSecureDel = optionBox(this, "cbSecureDel", "Overwrite deleted files", false);
    cbDelEmpty = optionBox(this, "cbDelEmpty", "Remove empty folders", false);
    lNote = noteLabel(this, "lNote",
                      "Overwritten files are written over 35 times before they are deleted, which takes a "
                      "while for large files; they cannot be restored. On SSDs and on file systems that "
                      "keep snapshots, older copies of the data may remain.");
    // Checking one of the two boxes unchecks the other. Each handler acts only on being switched
    // on, so the change does not bounce back: checking cbSecureDel unchecks cbRecycle, whose
    // toggled(false) then does nothing. Unchecking a box does not check the other, so both can be
    // off, which leaves the plain delete.
    connect(cbRecycle, &QCheckBox::toggled, this, [this](bool on) {
        if (on) cbSecureDel->setChecked(false);
    });
    connect(cbSecureDel, &QCheckBox::toggled, this, [this](bool on) {
        if (on) cbRecycle->setChecked(false);
    });

    btnDelete = new QPushButton("&Delete", this);
    nameWidget(btnDelete, "btnDelete", "&Delete");
    btnCancel = new QPushButton("Cancel", this);
    nameWidget(btnCancel, "btnCancel", "Cancel");
    btnDelete->setDefault(true);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmDelFIles::btnDeleteClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmDelFIles::btnCancelClick);

    const TRunStatus status = makeRunStatus(this);
    statusBar = status.bar;
    statusText = status.text;
    statusProgress = status.progress;

    auto* counts = new QGridLayout;
    counts->addWidget(ltSelFiles, 0, 0);
    counts->addWidget(lSelFiles, 0, 1);
    counts->addWidget(ltDeleted, 1, 0);
    counts->addWidget(labelDeleted, 1, 1);
    // The empty column 2 takes the spare width, so the counts stay next to their captions.
    counts->setColumnStretch(2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnDelete);
    buttons->addWidget(btnCancel);

    auto* body = new QVBoxLayout;
    body->addWidget(ltText);
    body->addLayout(counts);
    body->addSpacing(6);
    body->addWidget(cbRecycle);
    body->addWidget(lRecycleNote);
    body->addWidget(cbSecureDel);
    body->addWidget(cbDelEmpty);
    body->addWidget(lNote);
    body->addStretch(1);
    body->addLayout(buttons);
    layOutAboveStatus(this, body, statusBar);
    resize(460, sizeHint().height());
    setMinimumWidth(400);
}

// Locks the options and btnDelete for the length of a run. btnCancel is not in the list, because
// it must be able to stop the run.
void TfrmDelFIles::setRunning(bool running) {
    for (QWidget* w : std::initializer_list<QWidget*>{cbRecycle, cbSecureDel, cbDelEmpty, btnDelete})
        w->setEnabled(!running);
}

void TfrmDelFIles::btnDeleteClick() {
    // Delete() lets events through, so a second call can arrive while the first is still at work;
    // it returns before it touches the run's options.
    if (run_->busy()) return;
    // The options are copied once, before the start; the boxes are then disabled, so what they
    // show stays in step with what the run was given.
    run_->recycle = cbRecycle->isChecked();
    run_->overwrite = cbSecureDel->isChecked();
    run_->removeEmptyFolders = cbDelEmpty->isChecked();
    // The dialog may still be open from an earlier run that left entries undeleted; without this
    // the new run would begin under the old number.
    labelDeleted->setText("0");
    setRunning(true);
    run_->Delete(); // lets events through before each entry: Cancel acts there
    setRunning(false);
    // Taken from the run itself at the end, so the label is right whatever the last progress
    // callback showed.
    labelDeleted->setText(QString::number(run_->deletedCount()));
    // accept() hides the dialog but leaves run_ alive, so totalDeleted(), totalDeletedSize() and
    // refresh() can still be read by the caller. If some entries are left, the dialog stays open
    // for another run with other options.
    if (run_->allDeleted()) accept();
}

} // namespace ferrant::gui
