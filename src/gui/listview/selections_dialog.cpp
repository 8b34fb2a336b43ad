/*
 * Selects rows of the file grid by name and folder patterns, in a dialog that still answers while
 * it works. A run notes the rows already selected, walks the list collecting matches, then gives
 * the union of both to the grid in one step. The walk lets events through on the same thread, so
 * the Select button, Escape and closing the window can act in the middle of it: they set a stop
 * flag, and the walk's callbacks then return false. A stopped run goes through the same final
 * steps as a complete one, which put the controls back.
 */
#include "gui/listview/selections_dialog.h"

#include "core/lists/found_record.h"
#include "core/lists/selections.h"
#include "core/lists/vlm.h"
#include "core/search/messages.h"
#include "gui/app/own_window.h"
#include "gui/app/widget_names.h"
#include "gui/fileops/run_status.h"
#include "gui/listview/file_list_model.h"
#include "gui/listview/hdl_file_list.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <vector>

namespace ferrant::gui {

namespace {

// The length comes from the view, so the bytes need no terminating zero.
QString fromBytes(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// The button shows an icon without text, so the caption is used for its name and its tooltip
// instead.
QToolButton* pickerButton(QWidget* parent, const char* objectName, const QString& caption,
                          const QIcon& icon) {
    auto* b = new QToolButton(parent);
    nameWidget(b, objectName, caption);
    b->setIcon(icon);
    b->setToolTip(caption);
    return b;
}

} // namespace

TfrmSelections::TfrmSelections(ThdlFileList& view, QWidget* parent) : QDialog(parent), view_(view) {
    giveOwnTaskbarButton(this);
    setObjectName("frmSelections");
    setWindowTitle("Selections");
    // The controls must exist before the preset at the end, which writes into their fields.
    buildControls();
    chooseFile = [this](const QString& start) {
        return QFileDialog::getOpenFileName(this, "Filename", start);
    };
    chooseFolder = [this](const QString& start) {
        return QFileDialog::getExistingDirectory(this, "Directory", start);
    };
    presetFromCurrentRow();
}

void TfrmSelections::buildControls() {
    auto* ltSelections = new QLabel("Selections:", this);
    lSelections = new QLabel("0", this);
    nameWidget(lSelections, "lSelections", "Selections");
    QFont bold = lSelections->font();
    bold.setBold(true);
    lSelections->setFont(bold);
    lHelp = new QLabel(
        "You can select entries either by matching file name or folder name. Wildcards * and ? can "
        "be used. You can also combine selections by entereing a filename and a directory name.",
        this);
    lHelp->setObjectName("lHelp");
    lHelp->setWordWrap(true);
    auto* ltFile = new QLabel("Filename:", this);
    edFile = new QLineEdit(this);
    nameWidget(edFile, "edFile", "Filename");
    ltFile->setBuddy(edFile);
    auto* ltPath = new QLabel("Directory:", this);
    edPath = new QLineEdit(this);
    nameWidget(edPath, "edPath", "Directory");
    ltPath->setBuddy(edPath);
    btnFile = pickerButton(this, "btnFile", "Choose a file",
                           QIcon::fromTheme("document-open", style()->standardIcon(QStyle::SP_FileIcon)));
    btnPath = pickerButton(this, "btnPath", "Choose a folder",
                           QIcon::fromTheme("folder-open", style()->standardIcon(QStyle::SP_DirIcon)));
    connect(btnFile, &QToolButton::clicked, this, &TfrmSelections::fileButtonClick);
    connect(btnPath, &QToolButton::clicked, this, &TfrmSelections::folderButtonClick);
    cbKeepSel = new QCheckBox("Keep current selections", this);
    nameWidget(cbKeepSel, "cbKeepSel", "Keep current selections");
    cbKeepSel->setChecked(true);
    btnSelect = new QPushButton("&Select", this);
    nameWidget(btnSelect, "btnSelect", "&Select");
    // Enter in one of the fields presses this button, so during a run it stops the selection.
    btnSelect->setDefault(true);
    btnClose = new QPushButton("C&lose", this);
    nameWidget(btnClose, "btnClose", "C&lose");
    connect(btnSelect, &QPushButton::clicked, this, &TfrmSelections::btnSelectClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

    const TRunStatus status = makeRunStatus(this);
    statusBar = status.bar;
    statusText = status.text;
    statusProgress = status.progress;

    auto* count = new QHBoxLayout;
    count->addWidget(ltSelections);
    count->addWidget(lSelections);
    count->addStretch(1);
    auto* fields = new QGridLayout;
    fields->addWidget(ltFile, 0, 0);
    fields->addWidget(edFile, 0, 1);
    fields->addWidget(btnFile, 0, 2);
    fields->addWidget(ltPath, 1, 0);
    fields->addWidget(edPath, 1, 1);
    fields->addWidget(btnPath, 1, 2);
    fields->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cbKeepSel);
    buttons->addStretch(1);
    buttons->addWidget(btnSelect);
    buttons->addWidget(btnClose);
    auto* body = new QVBoxLayout;
    body->addLayout(count);
    body->addWidget(lHelp);
    body->addLayout(fields);
    body->addStretch(1);
    body->addLayout(buttons);
    layOutAboveStatus(this, body, statusBar);
    setMinimumWidth(480);
    resize(540, sizeHint().height());
}

// The name field takes the record's name (an archive member's: the name of its archive, which
// the name test compares), never the grid's text; a folder row leaves it empty.
void TfrmSelections::presetFromCurrentRow() {
    // Without a current row, or when the row has no record, both fields stay as they are, which is
    // empty when the dialog opens.
    const QModelIndex current = view_.grid()->currentIndex();
    if (!current.isValid()) return;
    const TTextRecord* rec = view_.model().record(current.row());
    if (!rec) return;
    if (rec->file.kind != kKindFolder) edFile->setText(fromBytes(shortString(rec->file.name)));
    edPath->setText(fromBytes(shortString(rec->file.folder)));
}

// The start folder the pickers fall back on. An empty result leaves the choice of start to the
// file dialog.
QString TfrmSelections::currentRowFolder() const {
    const QModelIndex current = view_.grid()->currentIndex();
    const TTextRecord* rec = current.isValid() ? view_.model().record(current.row()) : nullptr;
    return rec ? fromBytes(shortString(rec->file.folder)) : QString();
}

void TfrmSelections::fileButtonClick() {
    QString start = edPath->text().trimmed();
    // A typed folder that does not exist, for instance one holding a wildcard, gives way to the
    // current row's folder.
    if (start.isEmpty() || !QDir(start).exists()) start = currentRowFolder();
    const QString chosen = chooseFile ? chooseFile(start) : QString();
    if (!chosen.isEmpty()) edFile->setText(QFileInfo(chosen).fileName()); // the name alone
}

void TfrmSelections::folderButtonClick() {
    QString start = edPath->text().trimmed();
    if (start.isEmpty()) start = currentRowFolder();
    QString chosen = chooseFolder ? chooseFolder(start) : QString();
    if (chosen.isEmpty()) return;
    // The root "/" already ends in a slash and stays as it is, while "/home/data" becomes
    // "/home/data/".
    if (!chosen.endsWith('/')) chosen += '/';
    edPath->setText(chosen);
}

// One button both starts and stops. A click during a run arrives through processEvents, inside
// runSelection, so it may only set the flag: starting again from there would nest a second run in
// the first.
void TfrmSelections::btnSelectClick() {
    if (running_) {
        stop_ = true;
        return;
    }
    // Either field alone is enough for a run; with both blank there is nothing to match, so the
    // user is told and sent back to the first field.
    if (edFile->text().trimmed().isEmpty() && edPath->text().trimmed().isEmpty()) {
        ShowErrorByNumber(32);
        edFile->setFocus();
        return;
    }
    runSelection();
}

void TfrmSelections::runSelection() {
    TVLM* list = view_.model().list();
    // Checked before any control changes, so this early return has nothing to put back.
    if (!list) return;
    QTableView* grid = view_.grid();
    // Close is withheld during the run, because the rest of this method still uses the dialog's
    // widgets.
    btnClose->hide();
    btnClose->setEnabled(false);
    const QString caption = btnSelect->text();
    btnSelect->setText("&STOP");
    edFile->setText(edFile->text().trimmed());
    edPath->setText(edPath->text().trimmed());
    // Set before the walk first lets events through, so that a click then counts as a stop.
    // Clearing stop_ keeps a stop of an earlier run from ending this one.
    running_ = true;
    stop_ = false;
    statusText->setText("Selecting entries...");
    view_.showSelectedCount = false;
    // This must come before the selection is read: with the box unticked, kept is then empty, and
    // the old rows are neither counted nor selected again.
    if (!cbKeepSel->isChecked()) grid->clearSelection();
    // The count shown during the run: the rows selected before and the rows added since. The rows
    // selected before are looked up in a sorted copy: asking the selection model for each row
    // would walk all its ranges every time.
    const std::vector<std::int64_t> kept = view_.gridSelection();
    const auto before = static_cast<std::int64_t>(kept.size());
    std::int64_t added = 0;

    TPatternSelection patterns;
    patterns.namePattern = edFile->text().toStdString();
    patterns.folderPattern = edPath->text().toStdString();
    const std::int64_t rows = list->Count();
    patterns.progressInterval = patternProgressInterval(rows);
    // Like the progress callback below, this lets waiting events through and returns false once
    // one of them has set stop_.
    patterns.onEvents = [this] {
        QCoreApplication::processEvents();
        return !stop_;
    };
    // The rows found go into the grid in one step when the walk ends, also after a stop, which so
    // keeps every row found before it. Selecting in steps would make the grid compare its growing
    // selection with every step's rows.
    std::vector<std::int64_t> found;
    selectByPattern(
        *list, patterns,
        [&](std::int64_t index) {
            found.push_back(index);
            // A match that was already selected is not counted twice: with 5 rows kept and 3
            // found, one of them kept, the label shows 5 + 2 = 7. The binary search needs kept in
            // ascending order.
            if (!std::binary_search(kept.begin(), kept.end(), index)) ++added;
        },
        [&](std::int64_t row, std::int64_t) {
            // Row 250 of 1000 gives 25 percent; the test avoids a division by zero.
            statusProgress->setValue(rows > 0 ? int(row * 100 / rows) : 0);
            lSelections->setText(QString::number(before + added));
            QCoreApplication::processEvents();
            return !stop_;
        });
    selectRows(kept, found);
    // The final number is asked from the view and replaces the running count.
    lSelections->setText(QString::number(view_.selectedCount()));
    running_ = false;
    view_.showSelectedCount = true;
    view_.updateSelectedCount();
    statusProgress->setValue(0);
    statusText->clear();
    btnSelect->setText(caption);
    btnClose->show();
    btnClose->setEnabled(true);
}

// The kept rows and the rows found, both sorted, become the grid's selection as runs of rows. The
// grid is cleared first: a selection added to an empty one is taken in one pass, while one added
// to a selection of many runs is compared with each of them.
void TfrmSelections::selectRows(const std::vector<std::int64_t>& kept,
                                const std::vector<std::int64_t>& found) {
    std::vector<std::int64_t> all;
    all.reserve(kept.size() + found.size());
    // A row present in both lists comes out once, so the ranges built below cannot overlap.
    std::set_union(kept.begin(), kept.end(), found.begin(), found.end(), std::back_inserter(all));
    TFileListModel& model = view_.model();
    QItemSelection selection;
    // Rows 3, 4, 5 and 9 become two ranges, 3 to 5 and 9 alone: j moves on while the next number
    // follows directly, then i jumps past j.
    for (std::size_t i = 0; i < all.size();) {
        std::size_t j = i;
        while (j + 1 < all.size() && all[j + 1] == all[j] + 1)
            ++j;
        selection.select(model.index(int(all[i]), 0), model.index(int(all[j]), model.columnCount() - 1));
        i = j + 1;
    }
    QItemSelectionModel* sel = view_.grid()->selectionModel();
    sel->clearSelection();
    sel->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Escape: stops a run, closes the dialog when nothing runs.
void TfrmSelections::reject() {
    // After a stop the dialog stays open, so closing it takes a second Escape.
    if (running_)
        stop_ = true;
    else
        QDialog::reject();
}

// A close request during a run stops the run and leaves the window open, because runSelection is
// still active further up the call stack and goes on to use the widgets. Once the run is over,
// closing works as usual.
void TfrmSelections::closeEvent(QCloseEvent* event) {
    if (running_) {
        stop_ = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace ferrant::gui
