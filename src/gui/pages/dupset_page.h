#pragma once
// "Dup.Files by Set": the source folders dupSourcePaths with their file filters dupFiles, the
// search folders dupSearchPaths, the names left out of both sets dupFilesExcl, the three
// duplicate boxes, "&Search" and "Help". The page collects itself into a DupSetPar and shows one;
// the main window decides when.

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QWidget>

#include <functional>

namespace ferrant {
struct DupSetPar;
}

namespace ferrant::gui {

class TFolderGrid;
class TPatternGrid;

class TDupSetPage : public QWidget {
    Q_OBJECT
public:
    explicit TDupSetPage(QWidget* parent = nullptr);

    TFolderGrid *dupSourcePaths, *dupSearchPaths;
    TPatternGrid *dupFiles, *dupFilesExcl;
    QPushButton *btnSourceAdd, *btnSourceRemove, *btnFilesRemove, *btnSearchAdd, *btnSearchRemove,
        *btnExclRemove;
    QGroupBox* grpDuplicates;
    QCheckBox *cbSameContent, *cbSameName, *cbIgnoreExt;
    QPushButton *btnSearch, *btnHelp;

    // Picks folders for the "Add" buttons; set by the main window, replaceable in tests.
    std::function<QStringList()> pickFolders;
    void setChooseFolder(const std::function<QString(const QString&)>& choose);

    // saveDupSetPar's collecting steps (the block write is the caller's).
    void collect(DupSetPar& dup);
    // Shows a stored record, every grid emptied first.
    void showRecord(const DupSetPar& dup);
    // The defaults: no folders or names, "Same Content" only.
    void applyDefaults();
    void setPatternRows();
};

} // namespace ferrant::gui
