#pragma once
// ThdlFileList: the controller of the found-files grid for one job. It owns the grid's model over
// the job's result list, answers header clicks with a sort on disk, opens rows, shows their
// folder and properties, keeps the selected-files counter, and draws the text lines of a text
// search as one span over the visible rows. It opens the dialogs that act on the rows (delete,
// copy, move, rename, the selections) and shows their outcome in the grid and its counters.

#include "core/host/modes.h"

#include <QObject>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QDialog;
class QTableView;

namespace ferrant {
class TFunc;
class TVLM;
struct TextPar;
} // namespace ferrant

namespace ferrant::gui {

class TFileListModel;
class TFoundPage;

class ThdlFileList : public QObject {
    Q_OBJECT
public:
    // mode: the job mode; textPar: the job's text block (for the sort rule of mode 3), or nullptr;
    // it is copied.
    ThdlFileList(TMode mode, TFoundPage& page, const TextPar* textPar);
    ~ThdlFileList() override;

    // Attaches the job's result list and makes this the grid's current controller. job, when
    // given, keeps the deleted-files counters (else this controller keeps its own).
    void attachList(TVLM* list, TFunc* job = nullptr);
    // Leaves the grid (another controller takes it, or the job goes).
    void detach();
    TFileListModel& model() { return *model_; }
    QTableView* grid() const;
    TMode mode() const { return mode_; }

    // Each time the "Found Files" page is shown.
    void showListPage();
    // A click on the header of column 2 to 6.
    void headerClick(int column);
    // Opens row (a folder in the file manager, a file or an archive with its application).
    void openRow(int row);
    void openFolder(int row);
    void properties(int row);
    // "Select all Files in Folder" / "... NOT in Folder" on the current row (Ctrl held keeps the
    // selection there is), and the group selections of a duplicates list (keep newest or oldest).
    // Long runs show the small progress window, whose Cancel stops them.
    void selectFolderRows(bool sameFolder);
    void selectGroupRows(bool keepNewest);
    // The number of selected rows, shown in lSelFiles.
    std::int64_t selectedCount() const;
    void updateSelectedCount();
    // Spans the visible text lines of a text search from column 2 to the row's end.
    void mergeVisibleTextLines();
    // Sets the column widths to their texts on screen in the list font; the folder column takes
    // what the others leave (after each font change, resize and new list).
    void fitColumns();
    // The context menu at a point of the grid's viewport (Ctrl+M: the current row).
    void popupAt(const QPoint& viewportPos, bool fromMouse);

    // The rows the grid has selected, as list indices in grid order (files, folders and members).
    std::vector<std::int64_t> gridSelection() const;
    // "Copy..." and "Move...", "Delete...": message 34 when nothing is selected, else the dialog
    // for the selection; afterwards the grid shows the outcome.
    void copyRows(bool move);
    void deleteRows();
    // "Rename..." of a row: message 60 for a row that cannot be renamed, else the dialog.
    void renameRow(int row);
    // "More Selections...": the selections dialog.
    void moreSelections();
    // "List Options...": the list options dialog; when saved, the options are kept and the grid
    // repainted with them.
    void editListOptions();
    // "Save List...": the save dialog, then the list written as the file chosen.
    void saveListDialog();
    // "Print List...": the question for a long list, then the print preview and print dialog.
    void printListDialog();
    // The deleted-files counters (the job's, when it was given).
    std::int64_t deletedFiles() const;
    std::int64_t deletedBytes() const;

    // Told of the modal dialog that is open over the main window (nullptr when it closed), so
    // that the tray icon can show and hide it with the window.
    std::function<void(QWidget*)> modalOpened;

    // The six sort direction flags, shared by all list views: 1 when the next click sorts ascending.
    static std::array<std::uint8_t, 6>& sortFlags();

    // A stop flag that the small progress window's Cancel sets during a selection run.
    bool stopFlag = false;
    bool showSelectedCount = true;

private:
    QByteArray rowPath(int row, bool folderOnly) const;
    // The width each shown column needs for its header and the texts of the rows on screen.
    std::array<int, 5> columnNeeds() const;
    // The frame of a selection run: window disabled, the walk with its progress, the rows selected.
    void
    runSelection(bool keepSelection, std::int64_t smallWindowAbove,
                 const std::function<void(const std::function<void(std::int64_t)>&,
                                          const std::function<bool(std::int64_t, std::int64_t)>&)>& walk);
    int currentRow() const;
    // Runs a dialog modally as the open modal dialog of the main window.
    int runModal(QDialog& dialog);
    void addDeleted(std::int64_t files, std::int64_t bytes);
    void onCurrentRow(void (ThdlFileList::*action)(int));

    const TMode mode_;
    TFoundPage& page_;
    // A copy of the search's text block: the pages load other records while the list lives.
    std::unique_ptr<TextPar> textPar_;
    std::unique_ptr<TFileListModel> model_;
    bool attached_ = false;
    TFunc* job_ = nullptr;
    std::int64_t ownDeletedFiles_ = 0, ownDeletedBytes_ = 0;
    QList<QMetaObject::Connection> connections_;
};

} // namespace ferrant::gui
