/*
 * Collects a target folder and the folder option, hands them to a TCopyFiles run and shows how far
 * it has come. The constructor builds the controls first and then ties the run's view callbacks to
 * them. btnCopyClick copies the entries into the run and calls Run(), which works inside that
 * click and lets events through, so Cancel can still be pressed while the other controls are off.
 * Afterwards start() tells whether the run began at all, and allCopied() decides whether the
 * dialog closes.
 */
#include "gui/fileops/copy_files.h"

#include "gui/app/own_window.h"
#include "gui/app/widget_names.h"
#include "gui/fileops/run_status.h"
#include "gui/pages/bold_caption.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>

namespace ferrant::gui {

namespace {

QLabel* label(QWidget* parent, const char* objectName, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(objectName);
    return l;
}

QLabel* countLabel(QWidget* parent, const char* objectName, const QString& caption) {
    auto* l = new QLabel("0", parent);
    nameWidget(l, objectName, caption);
    QFont bold = l->font();
    bold.setBold(true);
    l->setFont(bold);
    return l;
}

} // namespace

TfrmCopyFiles::TfrmCopyFiles(TVLM& list, TSelection selection, bool copyMode, QWidget* parent)
    : TfrmRunDialog(parent), run_(std::make_unique<TCopyFiles>(list, std::move(selection))) {
    giveOwnTaskbarButton(this);
    // Must be set before buildControls, which reads it for the captions: false gives "&Move",
    // "Files moved:" and "Files not moved:".
    run_->copyMode = copyMode;
    setObjectName("frmCopyFiles");
    setWindowTitle(copyMode ? "Copy Files" : "Move Files");
    buildControls();
    chooseFolder = [this](const QString& start) {
        return QFileDialog::getExistingDirectory(this, "Target folder", start);
    };
    // The callbacks write to widgets that buildControls creates, so they are set after it. They
    // hold this, which is sound because the dialog owns run_: as a member it is destroyed before
    // the QWidget base deletes the child widgets.
    run_->view.status = [this](const std::string& name) {
        statusText->setText(QString::fromStdString(name));
    };
    run_->view.progress = [this](int percent) { statusProgress->setValue(percent); };
    run_->view.doneCount = [this](std::int64_t n) { labelCopied->setText(QString::number(n)); };
    showCounts();
}

TfrmCopyFiles::~TfrmCopyFiles() = default;

void TfrmCopyFiles::buildControls() {
    const bool copy = run_->copyMode;
    ltText =
        label(this, "ltText",
              QString("All selected files will be %1 to the folder below. If you want to keep the directory "
                      "structure of the selected files, select the checkbox below.")
                  .arg(copy ? "copied" : "moved"));
    ltText->setWordWrap(true);
    ltTarget = label(this, "ltTarget", "Target folder:");
    edPath = new QLineEdit(this);
    nameWidget(edPath, "edPath", "Target folder");
    ltTarget->setBuddy(edPath);
    btnBrowse = new QToolButton(this);
    nameWidget(btnBrowse, "btnBrowse", "Choose the target folder");
    btnBrowse->setIcon(QIcon::fromTheme("folder-open", style()->standardIcon(QStyle::SP_DirIcon)));
    btnBrowse->setToolTip("Choose the target folder");
    connect(btnBrowse, &QToolButton::clicked, this, &TfrmCopyFiles::browseClick);
    auto* ltSelFiles = label(this, "ltSelFiles", "Selected Files:");
    lSelFiles = countLabel(this, "lSelFiles", "Selected Files");
    ltCopied = label(this, "ltCopied", copy ? "Files copied:" : "Files moved:");
    labelCopied = countLabel(this, "labelCopied", copy ? "Files copied" : "Files moved");
    ltNotCopied = label(this, "ltNotCopied", copy ? "Files not copied:" : "Files not moved:");
    labelNotCopied = countLabel(this, "labelNotCopied", copy ? "Files not copied" : "Files not moved");
    cbKeepFolders = new QCheckBox("Keep directory structure", this);
    nameWidget(cbKeepFolders, "cbKeepFolders", "Keep directory structure");
    cbKeepFolders->setChecked(true);
    boldWhileChecked(cbKeepFolders);
    btnCopy = new QPushButton(copy ? "&Copy" : "&Move", this);
    // The caption goes in with its "&", which nameWidget strips: "&Copy" gives the accessible name
    // "Copy".
    nameWidget(btnCopy, "btnCopy", btnCopy->text());
    btnCopy->setDefault(true);
    btnCancel = new QPushButton("Cancel", this);
    nameWidget(btnCancel, "btnCancel", "Cancel");
    connect(btnCopy, &QPushButton::clicked, this, &TfrmCopyFiles::btnCopyClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmCopyFiles::btnCancelClick);

    const TRunStatus status = makeRunStatus(this);
    statusBar = status.bar;
    statusText = status.text;
    statusProgress = status.progress;

    auto* target = new QHBoxLayout;
    target->addWidget(edPath, 1);
    target->addWidget(btnBrowse);
    auto* counts = new QGridLayout;
    counts->addWidget(ltSelFiles, 0, 0);
    counts->addWidget(lSelFiles, 0, 1);
    counts->addWidget(ltCopied, 1, 0);
    counts->addWidget(labelCopied, 1, 1);
    counts->addWidget(ltNotCopied, 2, 0);
    counts->addWidget(labelNotCopied, 2, 1);
    // Column 2 holds nothing and takes the spare width, which keeps each count right beside its
    // caption.
    counts->setColumnStretch(2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnCopy);
    buttons->addWidget(btnCancel);
    auto* body = new QVBoxLayout;
    body->addWidget(ltText);
    body->addSpacing(4);
    body->addWidget(ltTarget);
    body->addLayout(target);
    body->addWidget(cbKeepFolders);
    body->addSpacing(4);
    body->addLayout(counts);
    body->addStretch(1);
    body->addLayout(buttons);
    layOutAboveStatus(this, body, statusBar);
    setMinimumWidth(460);
    resize(520, sizeHint().height());
}

// Reads all three numbers from the run. During a run only labelCopied has a callback;
// labelNotCopied changes nowhere but here, so this has to be called again once the run is over.
void TfrmCopyFiles::showCounts() {
    lSelFiles->setText(QString::number(run_->selectedCount()));
    labelCopied->setText(QString::number(run_->copiedCount()));
    labelNotCopied->setText(QString::number(run_->notCopiedCount()));
}

// btnCancel is left out on purpose: it has to stay enabled during a run, as it is the way to stop
// it. A new input control that the run depends on belongs in this list.
void TfrmCopyFiles::setRunning(bool running) {
    for (QWidget* w : std::initializer_list<QWidget*>{edPath, btnBrowse, cbKeepFolders, btnCopy})
        w->setEnabled(!running);
}

void TfrmCopyFiles::browseClick() {
    QString start = edPath->text().trimmed();
    // The picker starts in the typed folder only if that exists; an empty entry or a mistyped path
    // starts it in the home folder instead.
    if (start.isEmpty() || !QDir(start).exists()) start = QDir::homePath();
    // An unset chooseFolder counts as a cancelled picker: the result is empty and the typed path
    // stays as it was.
    const QString chosen = chooseFolder ? chooseFolder(start) : QString();
    if (!chosen.isEmpty()) edPath->setText(chosen);
}

void TfrmCopyFiles::btnCopyClick() {
    // Run() lets events through, so this method can be entered again before the first call has
    // returned; the second call must leave the run's settings alone.
    if (run_->busy()) return;
    // The run reads its settings from these fields, so they are filled before Run(). toStdString
    // gives UTF-8.
    run_->targetText = edPath->text().toStdString();
    run_->keepFolders = cbKeepFolders->isChecked();
    setRunning(true);
    run_->Run(); // lets events through before each entry and each block: Cancel acts there
    setRunning(false);
    using TStart = TCopyFiles::TStart;
    // With no usable target the run did not start, so the counts stay as they are and the focus
    // goes back to the path for another try.
    if (run_->start() == TStart::NoTarget || run_->start() == TStart::CannotWrite) {
        edPath->setFocus();
        return;
    }
    // Any other outcome that is not a start leaves the dialog open and unchanged as well.
    if (run_->start() != TStart::Started) return;
    showCounts();
    // After a partial or cancelled run the dialog stays open, with the counts in view and the
    // controls enabled again.
    if (run_->allCopied()) accept();
}

} // namespace ferrant::gui
