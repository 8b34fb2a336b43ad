#pragma once
// "Ext.Parameters", the extended page: the pattern grids extFiles and extExclFiles, the folder
// grids extPaths and extExclPaths, the groups "File Size", "File Modification Date" (each with
// two summary lines and "Change..."), "File Attributes", "Duplicate Files" (mode 2) and "Text to
// be searched" (mode 3), the saved parameter sets, "&Search", "Restore default entries" and
// "Help". The page collects itself into an ExtPar and shows one; the main window decides when.
// The size and date dialogs and the saved sets work on the record given with setRecord.

#include "core/host/modes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <functional>

namespace ferrant {
struct ExtPar;
struct TextPar;
class TDriveTable;
} // namespace ferrant

namespace ferrant::gui {

class TFolderGrid;
class TPatternGrid;

class TExtPage : public QWidget {
    Q_OBJECT
public:
    explicit TExtPage(QWidget* parent = nullptr);

    TPatternGrid *extFiles, *extExclFiles;
    TFolderGrid *extPaths, *extExclPaths;
    QPushButton *btnFilesRemove, *btnExclFilesRemove, *btnPathsAdd, *btnPathsRemove, *btnExclPathsAdd,
        *btnExclPathsRemove;
    QGroupBox *grpSize, *grpDate, *grpAttr, *grpDuplicates, *grpText, *grpSaveLoad;
    QLabel *lSize1, *lSize2, *lDate1, *lDate2;
    QPushButton *btnSizeChange, *btnDateChange;
    QCheckBox *cbArchive, *cbReadOnly, *cbHidden, *cbSystem;
    QCheckBox *cbSameContent, *cbSameName, *cbIgnoreExt;
    QLineEdit* edTextLine;
    QPushButton* btnTextChange;
    QComboBox* cbParamNames;
    QPushButton *btnSavePar, *btnLoadPar, *btnDeletePar;
    QPushButton *btnSearch, *btnDefaults, *btnHelp;

    // Picks folders for the "Add" buttons; set by the main window, replaceable in tests.
    std::function<QStringList()> pickFolders;
    // Chooses one folder for a double-click on a row of either folder grid.
    void setChooseFolder(const std::function<QString(const QString&)>& choose);

    // The record the dialogs, the summaries and the saved sets work on (the main window's).
    void setRecord(ExtPar* ext) { record_ = ext; }
    // The groups of a mode, and the mode the saved sets are written and read in.
    void setMode(TMode mode);

    // SaveExtPar's collecting steps (the block write is the caller's).
    void collect(ExtPar& ext);
    // Shows a stored record: every grid emptied first, then filled; the boxes; the summaries.
    void showRecord(const ExtPar& ext);
    void refreshSummaries(const ExtPar& ext);
    void refreshTextLine(const TextPar& text);
    // "File Attributes" bold while one of its four boxes is ticked.
    void refreshAttrCaption();
    // Sets both pattern grids to their 101 rows.
    void setPatternRows();

    // "Change..." of the two filter groups: the dialogs on a copy, the filter and its summary
    // taken back on OK.
    void changeSize();
    void changeDate();

    // The saved parameter sets.
    void loadParamNames();
    void saveSearchParam();
    void loadParams();
    void deleteSearchPar();

    // Any "Search" box of extPaths ticked.
    bool anySearchChecked() const;

private:
    void buildGrids();
    void buildFilterGroups();
    void buildSaveLoad();
    void layOut();
    // The name as typed, trimmed; message 8 and the focus on the list when it is empty.
    QString enteredName();
    int nameIndex(const QString& name) const;

    ExtPar* record_ = nullptr;
    TMode mode_ = TMode::None;
};

} // namespace ferrant::gui
