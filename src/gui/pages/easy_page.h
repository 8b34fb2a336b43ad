#pragma once
// "Search Parameters", the simple page: the "Filename" field with its pattern history, the folder
// grid easyGrid with "Add" and "Remove", the "Duplicate Files" group (mode 2), the "Text to be
// searched" group (mode 3), "&Search" and "Help". The page collects itself into an EasyPar and
// shows one; the main window decides when (show step, mode changes, search start).

#include "core/host/modes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>

#include <functional>

namespace ferrant {
struct EasyPar;
struct TextPar;
class TDriveTable;
} // namespace ferrant

namespace ferrant::gui {

class TEasyPage : public QWidget {
    Q_OBJECT
public:
    explicit TEasyPage(QWidget* parent = nullptr);

    QComboBox* cbFileName;
    QTableWidget* easyGrid;
    QPushButton *btnAdd, *btnRemove, *btnSearch, *btnHelp, *btnTextChange;
    QGroupBox *grpDuplicates, *grpText;
    QCheckBox *cbSameContent, *cbSameName, *cbIgnoreExt;
    QLineEdit* edTextLine;

    // Picks folders for "Add" (the folder picker); set by the main window, replaceable in tests.
    std::function<QStringList()> pickFolders;
    // Chooses one folder for a double-click on a row, starting at a folder (may be empty).
    std::function<QString(const QString& start)> chooseFolder;

    // The groups of a mode: "Duplicate Files" in mode 2, "Text to be searched" in mode 3.
    void setMode(TMode mode);

    // saveEasyPar's collecting steps (the block write is the caller's).
    void collect(EasyPar& easy);
    // Shows a stored record: the "Filename" list emptied, its text the stored pattern, the
    // history's non-blank slots as items, the grid from the folder table, the duplicate boxes.
    void showRecord(const EasyPar& easy);
    // The simple defaults: one row per drive whose volume could be read; in mode 2 "Same
    // Content" only. "Filename" keeps its text and items.
    void applyDefaults(TMode mode, const TDriveTable& drives);
    // The text line of mode 3 from a text block.
    void refreshTextLine(const TextPar& text);

    // --- The folder grid ---
    // addFolderRow: a trailing "/", no row twice (byte for byte), both boxes ticked.
    void addFolderRow(const QString& path, bool sort);
    // Folders from the picker or a drop, each through addFolderRow; message 0 when the grid is
    // full (the picker's remaining folders are dropped, a drop stops).
    void addFolders(const QStringList& folders, bool sortEach);
    // Paths dropped from the file manager, each through addFolderRow with sorting; message 0 and
    // stop when the grid is full.
    void dropPaths(const QStringList& paths);
    void removeSelectedRows();
    // The rules of a click on a check box cell (column 1 "Search" or 3 "Subdir.").
    void clickCheck(int row, int column);
    void changeRowFolder(int row);
    // Empties the grid to its one empty row.
    void clearGrid();
    int folderCount() const;
    QString rowPath(int row) const;
    bool rowSearch(int row) const;
    bool rowSubdirs(int row) const;
    void setRowChecks(int row, bool search, bool subdirs);
    bool anySearchChecked() const;
    void sortGrid();

    // The rules of the duplicate check boxes (at least one of the first two stays ticked).
    void sameContentClick();
    void sameNameClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setRow(int row, const QString& path, bool search, bool subdirs);
    void fitColumns();
};

} // namespace ferrant::gui
