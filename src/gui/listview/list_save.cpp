/*
 * Builds the dialog that asks for a file name and, as a separate step, exports the list to that
 * name and reports the outcome to the user.
 */
#include "gui/listview/list_save.h"

#include "core/lists/list_export.h"
#include "core/search/messages.h"
#include "core/settings/options.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>

namespace ferrant::gui {

std::unique_ptr<QFileDialog> makeSaveListDialog(QWidget* parent) {
    auto dialog = std::make_unique<QFileDialog>(parent, "Save List");
    dialog->setObjectName("dlgSaveList");
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    const QStringList filters{"Web-page (*.html)", "CSV (comma delimited) (*.csv)", "ASCII (*.txt)"};
    dialog->setNameFilters(filters);
    dialog->selectNameFilter(filters.first());
    dialog->setDefaultSuffix("txt");
    return dialog;
}

bool saveListAs(const TVLM& list, const QString& fileName) {
    // The name is turned into the file system's own encoding once, and both the choice of format
    // and the writing use that form. The filter picked in the dialog plays no part here.
    const std::string name = QFile::encodeName(fileName).toStdString();
    TExportSettings settings;
    settings.shortSizes = listOptions().shortSizes != 0;
    std::string error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool saved = saveListFile(list, name, listFormatOfFile(name), settings, error);
    // Restored before the message, which would otherwise appear under the wait cursor.
    QApplication::restoreOverrideCursor();
    if (saved)
        ShowPlainByNumber(54);
    else
        ShowErrorByNumber(55);
    return saved;
}

} // namespace ferrant::gui
