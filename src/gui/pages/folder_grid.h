#pragma once
// TFolderGrid: a folder list of the parameter pages. Four columns: 0 hidden, 1 a check box
// ("Search", or "Excl." in the grids of excluded folders), 2 the path ("Drive/Folder", always with
// a trailing "/"), 3 a check box "Subdir.". At least one row (an empty grid is one row with an
// empty path and both boxes clear), at most 100 folders, kept sorted by path. Paths are not typed
// in: they come from the folder picker ("Add"), a drop from the file manager, or a double-click.

#include "core/search/search_params.h"

#include <QTableWidget>

#include <functional>

namespace ferrant::gui {

class TFolderGrid : public QTableWidget {
    Q_OBJECT
public:
    // checkHeading: "Search" or "Excl."; greyWhenClear: an unticked row shows its path in grey.
    TFolderGrid(const char* objectName, const QString& heading, const QString& checkHeading,
                bool greyWhenClear, QWidget* parent = nullptr);

    // Chooses one folder for a double-click, starting at a folder (may be empty); set by the
    // main window, replaceable in tests.
    std::function<QString(const QString& start)> chooseFolder;
    // A double-click on gridExcl starts the chooser without a folder.
    bool chooseFromRowFolder = true;

    // A trailing "/"; no row twice (byte for byte); row 0 reused while it has no path; both boxes
    // ticked; sorted when sort is set.
    void addFolderRow(const QString& path, bool sort);
    // The picker's folders through addFolderRow, then sorted; message 0 once the grid is full.
    void addFolders(const QStringList& folders);
    // Dropped paths, each through addFolderRow with sorting; message 0 and stop when full.
    void dropPaths(const QStringList& paths);
    void removeSelectedRows();
    // A click on column 1 or 3: refused while the row has no path, and on column 3 while the
    // row's column 1 is clear.
    void clickCheck(int row, int column);
    void changeRowFolder(int row);
    void clearGrid();
    void sortGrid();

    int folderCount() const;
    QString rowPath(int row) const;
    bool rowSearch(int row) const;
    bool rowSubdirs(int row) const;
    void setRowChecks(int row, bool search, bool subdirs);
    bool anySearchChecked() const;

    // Shows a folder table (from slot 0 until the first empty path), emptying the grid first.
    void showTable(const TPathTable& paths, const TFlagTable& search, const TFlagTable& subdirs);
    // Clears the table and copies row i to slot i: path and both boxes.
    void collectTable(TPathTable& paths, TFlagTable& search, TFlagTable& subdirs) const;
    // The check-box columns as wide as their headers plus 9 pixels.
    void fitColumns();

signals:
    // The rows or their boxes changed through the user (gridExcl collects itself then).
    void foldersEdited();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setRow(int row, const QString& path, bool search, bool subdirs);
    bool greyWhenClear_;
};

} // namespace ferrant::gui
