#pragma once
// "Save List...": the save dialog, and the list written in the format its file's extension
// names through the list exports (core/lists/list_export.h).

#include <QString>

#include <memory>

class QFileDialog;
class QWidget;

namespace ferrant {
class TVLM;
}

namespace ferrant::gui {

// The "Save List" dialog (objectName dlgSaveList): the filters "Web-page (*.html)", "CSV (comma
// delimited) (*.csv)" and "ASCII (*.txt)" with the first chosen, the extension "txt" added to a
// name without one, the question before an existing file is overwritten.
std::unique_ptr<QFileDialog> makeSaveListDialog(QWidget* parent);

// Writes list as fileName (in the format its extension names; an unknown one writes nothing)
// under a wait cursor, then shows message 54 "File saved." when the file is complete, else
// message 55 "File not saved." (an existing file of that name then stays as it was). True when
// saved.
bool saveListAs(const TVLM& list, const QString& fileName);

} // namespace ferrant::gui
