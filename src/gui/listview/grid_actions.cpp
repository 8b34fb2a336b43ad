// The actions of the found-files grid that open a dialog over its rows: delete, copy, move,
// rename and the selections. Each shows the outcome in the grid and its counters afterwards.
#include "core/engine/jobs.h"
#include "core/fileops/myrename.h"
#include "core/lists/row_texts.h"
#include "core/lists/vlm.h"
#include "core/search/conversions.h"
#include "core/search/messages.h"
#include "gui/fileops/copy_files.h"
#include "gui/fileops/del_files.h"
#include "gui/fileops/rename_dialog.h"
#include "gui/listview/file_list_model.h"
#include "gui/listview/found_page.h"
#include "gui/listview/hdl_file_list.h"
#include "gui/listview/selections_dialog.h"

#include <algorithm>

namespace ferrant::gui {

QTableView* ThdlFileList::grid() const {
    return page_.grid;
}

// Collects the selected rows in ascending order, each once. The ranges may come in any order and
// may cross rows that cannot be selected, so each row's kind is checked: ranges 5 to 7 and 2 to 5
// give 2, 3, 4, 5, 6, 7. The result is empty while the grid shows another model.
std::vector<std::int64_t> ThdlFileList::gridSelection() const {
    std::vector<std::int64_t> rows;
    QItemSelectionModel* sel = page_.grid->selectionModel();
    if (!sel || page_.grid->model() != model_.get()) return rows;
    for (const QItemSelectionRange& range : sel->selection())
        for (int r = range.top(); r <= range.bottom(); ++r)
            if (isSelectableKind(model_->kindOf(r))) rows.push_back(r);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// exec() blocks until the dialog closes, so modalOpened has to get the dialog before it; nullptr
// afterwards says that the dialog is no longer open.
int ThdlFileList::runModal(QDialog& dialog) {
    if (modalOpened) modalOpened(&dialog);
    const int result = dialog.exec();
    if (modalOpened) modalOpened(nullptr);
    return result;
}

std::int64_t ThdlFileList::deletedFiles() const {
    return job_ ? job_->deletedFiles : ownDeletedFiles_;
}

std::int64_t ThdlFileList::deletedBytes() const {
    return job_ ? job_->deletedBytes : ownDeletedBytes_;
}

// The conditional yields the counter itself, not a copy, so += adds to the job's totals while
// there is a job and to the handler's own otherwise. The labels then show the new totals.
void ThdlFileList::addDeleted(std::int64_t files, std::int64_t bytes) {
    (job_ ? job_->deletedFiles : ownDeletedFiles_) += files;
    (job_ ? job_->deletedBytes : ownDeletedBytes_) += bytes;
    page_.lDelFiles->setText(QString::number(deletedFiles()));
    page_.lDelSize->setText(QString::fromStdString(getSizeText(deletedBytes())));
    page_.showCounter(page_.lDelFiles, true);
    page_.showCounter(page_.lDelSize, true);
}

void ThdlFileList::deleteRows() {
    TVLM* list = model_->list();
    if (!list) return;
    TSelection selection = gridSelection();
    if (selection.empty()) {
        ShowErrorByNumber(34);
        return;
    }
    TfrmDelFIles dialog(*list, std::move(selection), page_.window());
    runModal(dialog);
    // The cached rows were read before the dialog ran, so they are dropped before the grid paints
    // or counts them again.
    model_->refreshRows();
    if (dialog.refresh()) page_.grid->clearSelection();
    addDeleted(dialog.totalDeleted(), dialog.totalDeletedSize());
    page_.grid->viewport()->update();
    // A changed record sends no selection signal, so the count is renewed by hand.
    updateSelectedCount();
}

void ThdlFileList::copyRows(bool move) {
    TVLM* list = model_->list();
    if (!list) return;
    TSelection selection = gridSelection();
    if (selection.empty()) {
        ShowErrorByNumber(34);
        return;
    }
    // The third argument is true for a copy and false for a move.
    TfrmCopyFiles dialog(*list, std::move(selection), !move, page_.window());
    runModal(dialog);
    model_->refreshRows(); // moved rows show their new folder
    page_.grid->viewport()->update();
    updateSelectedCount();
}

void ThdlFileList::renameRow(int row) {
    TVLM* list = model_->list();
    // rec points into the model's cache, where a repaint during the dialog can reuse its slot. The
    // steps after the dialog therefore work from the row number.
    const TTextRecord* rec = model_->record(row);
    if (!list || !rec) return;
    if (!canRename(rec->file)) {
        ShowPlainByNumber(60);
        return;
    }
    TfrmRename dialog(rec->file, page_.window(), list);
    runModal(dialog);
    if (!dialog.confirmed()) return;
    (void)applyRename(*list, row, dialog.newText());
    model_->refreshRows();
    page_.grid->viewport()->update();
}

void ThdlFileList::moreSelections() {
    if (!model_->list()) return;
    TfrmSelections dialog(*this, page_.window());
    runModal(dialog);
    // Brings the counter in line with whatever the dialog selected.
    updateSelectedCount();
}

} // namespace ferrant::gui
