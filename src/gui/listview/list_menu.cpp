// The items of the grid's menu that keep or show the whole list: its options, saving and
// printing.
#include "core/lists/vlm.h"
#include "core/settings/options.h"
#include "gui/listview/file_list_model.h"
#include "gui/listview/found_page.h"
#include "gui/listview/hdl_file_list.h"
#include "gui/listview/list_options_dialog.h"
#include "gui/listview/list_print.h"
#include "gui/listview/list_save.h"

#include <QFileDialog>

namespace ferrant::gui {

void ThdlFileList::editListOptions() {
    TfrmListOpt dialog(model_->listFont(), listOptions(), page_.window());
    // The dialog works on its own copies, so leaving here after a cancel needs no undoing.
    if (runModal(dialog) != QDialog::Accepted) return;
    keepListOptions(dialog, page_);
    model_->refresh();
    // A new font or size form changes the width of the texts, so the columns are fitted only once
    // the options are in force.
    fitColumns();
    mergeVisibleTextLines();
    page_.grid->viewport()->update();
}

void ThdlFileList::saveListDialog() {
    TVLM* list = model_->list();
    if (!list) return;
    std::unique_ptr<QFileDialog> dialog = makeSaveListDialog(page_.window());
    // The selection is tested as well, since first() must not be called on an empty list.
    if (runModal(*dialog) != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return;
    saveListAs(*list, dialog->selectedFiles().first());
}

void ThdlFileList::printListDialog() {
    TVLM* list = model_->list();
    if (!list) return;
    // Passing runModal along lets the printing code run its dialogs as the main window's open
    // modal dialog.
    printList(*list, mode_, model_->listFont(), page_.window(), [this](QDialog& d) { return runModal(d); });
}

} // namespace ferrant::gui
