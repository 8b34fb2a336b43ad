/*
 * Keeps a list of folders with two check boxes each in a table whose cells are the only store of
 * the data. Folders enter through addFolderRow or changeRowFolder, which add the trailing slash
 * and refuse duplicates, and setRow writes the cells. User actions end in foldersEdited, so that
 * an owner can call collectTable; clearGrid, addFolderRow and showTable stay silent and suit
 * filling by code. One row is kept even when there are no folders, and code that reuses row 0
 * depends on it.
 */
#include "gui/pages/folder_grid.h"

#include "core/search/messages.h"
#include "gui/app/widget_names.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <cstring>

namespace ferrant::gui {

namespace {

constexpr int kColSearch = 1;
constexpr int kColPath = 2;
constexpr int kColSubdirs = 3;
const QColor kGrey(192, 192, 192);

// Gives a folder one spelling, so that /data and /data/ count as the same row when compared.
QString withSlash(QString path) {
    if (!path.endsWith('/')) path += '/';
    return path;
}

QString textOf(const char* field, std::size_t size) {
    const std::string_view t = fixedText(field, size);
    return QString::fromUtf8(t.data(), qsizetype(t.size()));
}

} // namespace

TFolderGrid::TFolderGrid(const char* objectName, const QString& heading, const QString& checkHeading,
                         bool greyWhenClear, QWidget* parent)
    : QTableWidget(0, 4, parent), greyWhenClear_(greyWhenClear) {
    nameWidget(this, objectName, heading);
    setHorizontalHeaderLabels({"", checkHeading, "Drive/Folder", "Subdir."});
    setColumnHidden(0, true);
    setTabKeyNavigation(false); // Tab leaves the grid; the arrow keys move within it

    verticalHeader()->hide();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    horizontalHeader()->setSectionResizeMode(kColPath, QHeaderView::Stretch);
    // One line per folder; a long path is shortened in its middle.
    setWordWrap(false);
    setTextElideMode(Qt::ElideMiddle);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    // The table was built without rows; this makes the one empty row that addFolderRow fills
    // first.
    clearGrid();
    fitColumns();
    connect(this, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == kColSearch || column == kColSubdirs) clickCheck(row, column);
    });
    connect(this, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        if (column == kColPath) changeRowFolder(row);
    });
}

// Serves new and old rows alike: cells missing after insertRow or setRowCount are created,
// existing ones are refilled. The row itself must exist.
void TFolderGrid::setRow(int row, const QString& path, bool search, bool subdirs) {
    for (int c = 0; c < 4; ++c) {
        if (item(row, c)) continue;
        auto* cell = new QTableWidgetItem;
        // The boxes change only through clickCheck, which knows when a click is refused; the
        // view's own toggling would change them a second time, or against those rules.
        cell->setFlags(cell->flags() & ~Qt::ItemIsUserCheckable);
        setItem(row, c, cell);
    }
    item(row, kColPath)->setText(path);
    item(row, kColPath)->setToolTip(path); // the whole path where the cell shows it shortened
    item(row, kColSearch)->setTextAlignment(Qt::AlignCenter);
    item(row, kColSubdirs)->setTextAlignment(Qt::AlignCenter);
    setRowChecks(row, search, subdirs);
}

void TFolderGrid::setRowChecks(int row, bool search, bool subdirs) {
    item(row, kColSearch)->setCheckState(search ? Qt::Checked : Qt::Unchecked);
    item(row, kColSubdirs)->setCheckState(subdirs ? Qt::Checked : Qt::Unchecked);
    if (!greyWhenClear_) return;
    // An empty QVariant removes the cell's own colour, so the text goes back to the palette's.
    if (search)
        item(row, kColPath)->setData(Qt::ForegroundRole, QVariant());
    else
        item(row, kColPath)->setForeground(kGrey);
}

void TFolderGrid::clearGrid() {
    setRowCount(1);
    setRow(0, QString(), false, false);
}

QString TFolderGrid::rowPath(int row) const {
    auto* i = item(row, kColPath);
    return i ? i->text() : QString();
}

bool TFolderGrid::rowSearch(int row) const {
    auto* i = item(row, kColSearch);
    return i && i->checkState() == Qt::Checked;
}

bool TFolderGrid::rowSubdirs(int row) const {
    auto* i = item(row, kColSubdirs);
    return i && i->checkState() == Qt::Checked;
}

int TFolderGrid::folderCount() const {
    int n = 0;
    for (int r = 0; r < rowCount(); ++r)
        if (!rowPath(r).isEmpty()) ++n;
    return n;
}

bool TFolderGrid::anySearchChecked() const {
    for (int r = 0; r < rowCount(); ++r)
        if (!rowPath(r).isEmpty() && rowSearch(r)) return true;
    return false;
}

void TFolderGrid::addFolderRow(const QString& path, bool sort) {
    // The folder limit is not checked here; addFolders and dropPaths test it before they call. A
    // path already listed keeps its row and its ticks.
    const QString p = withSlash(path);
    for (int r = 0; r < rowCount(); ++r)
        if (rowPath(r) == p) return;
    int row = 0;
    if (!rowPath(0).isEmpty()) {
        row = rowCount();
        insertRow(row);
    }
    setRow(row, p, true, true);
    if (sort) sortGrid();
}

void TFolderGrid::addFolders(const QStringList& folders) {
    for (const QString& folder : folders) {
        // The limit is tested before each folder: with 99 folders and three new ones, the first
        // makes 100, the second brings the message and the third is not tried.
        if (folderCount() >= kMaxFolders) {
            ShowError(formatMessage(0, kMaxFolders));
            break;
        }
        addFolderRow(folder, false);
    }
    sortGrid();
    if (!folders.isEmpty()) emit foldersEdited();
}

void TFolderGrid::dropPaths(const QStringList& paths) {
    for (const QString& p : paths) {
        if (folderCount() >= kMaxFolders) {
            ShowError(formatMessage(0, kMaxFolders));
            break;
        }
        // A dropped file stands for the folder it lies in.
        const QFileInfo info(p);
        // /data/a.txt adds /data/, while a path that does not exist is passed on as it is.
        addFolderRow(info.exists() && !info.isDir() ? info.absolutePath() : p, true);
    }
    emit foldersEdited();
}

void TFolderGrid::sortGrid() {
    struct TRow {
        QString path;
        bool search, subdirs;
    };
    // The rows are copied out first, because writing them back in order overwrites the cells in
    // place. The order goes by UTF-8 bytes, so /Data/ comes before /data/. A selection stays on
    // its row numbers and does not follow the paths.
    std::vector<TRow> rows;
    for (int r = 0; r < rowCount(); ++r)
        rows.push_back({rowPath(r), rowSearch(r), rowSubdirs(r)});
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TRow& a, const TRow& b) { return a.path.toUtf8() < b.path.toUtf8(); });
    for (int r = 0; r < int(rows.size()); ++r)
        setRow(r, rows[std::size_t(r)].path, rows[std::size_t(r)].search, rows[std::size_t(r)].subdirs);
}

void TFolderGrid::removeSelectedRows() {
    QList<int> rows;
    for (const QModelIndex& i : selectionModel()->selectedRows())
        rows << i.row();
    // Highest row first, since a removal moves up the rows below it: with 1 and 3 selected,
    // removing 1 first would turn 3 into 2.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    for (int r : rows)
        removeRow(r);
    if (rowCount() == 0) clearGrid();
    emit foldersEdited();
}

void TFolderGrid::clickCheck(int row, int column) {
    if (rowPath(row).isEmpty()) return;
    // Unticking column 1 leaves the "Subdir." tick as it was; it just cannot be changed until
    // column 1 is ticked again.
    if (column == kColSubdirs && !rowSearch(row)) return;
    if (column == kColSearch)
        setRowChecks(row, !rowSearch(row), rowSubdirs(row));
    else if (column == kColSubdirs)
        setRowChecks(row, rowSearch(row), !rowSubdirs(row));
    else
        return;
    emit foldersEdited();
}

void TFolderGrid::changeRowFolder(int row) {
    // This also works on the empty row, where a double-click enters a first folder. Without a
    // chooser, or with an empty answer, the row stays as it is.
    if (!chooseFolder) return;
    QString chosen = chooseFolder(chooseFromRowFolder ? rowPath(row) : QString());
    if (chosen.isEmpty()) return;
    // Choosing the row's own folder again counts as a duplicate below, so its ticks survive; a new
    // folder gets both ticks.
    chosen = withSlash(chosen);
    // Folder paths compare byte for byte: /data and /Data are two folders.
    for (int r = 0; r < rowCount(); ++r)
        if (rowPath(r) == chosen) return;
    setRow(row, chosen, true, true);
    if (rowCount() > 1) sortGrid();
    emit foldersEdited();
}

void TFolderGrid::showTable(const TPathTable& paths, const TFlagTable& search, const TFlagTable& subdirs) {
    // The rows keep the order of the table: there is no sorting and no signal here.
    clearGrid();
    for (int i = 0; i < kParSlots; ++i) {
        const QString path = textOf(paths[i], kPathBytes);
        if (path.isEmpty()) break;
        int row = 0;
        if (i > 0) {
            row = rowCount();
            insertRow(row);
        }
        setRow(row, path, search[i] != 0, subdirs[i] != 0);
    }
}

void TFolderGrid::collectTable(TPathTable& paths, TFlagTable& search, TFlagTable& subdirs) const {
    // Unused slots must end up empty, because showTable takes the first empty path as the end of
    // the list.
    std::memset(paths, 0, sizeof(TPathTable));
    std::memset(search, 0, sizeof(TFlagTable));
    std::memset(subdirs, 0, sizeof(TFlagTable));
    for (int r = 0; r < rowCount() && r < kParSlots; ++r) {
        setFixedText(paths[r], rowPath(r).toStdString());
        search[r] = rowSearch(r) ? 1 : 0;
        subdirs[r] = rowSubdirs(r) ? 1 : 0;
    }
}

void TFolderGrid::fitColumns() {
    for (int c : {kColSearch, kColSubdirs})
        setColumnWidth(
            c, horizontalHeader()->fontMetrics().horizontalAdvance(horizontalHeaderItem(c)->text()) + 9 + 12);
}

void TFolderGrid::resizeEvent(QResizeEvent* event) {
    QTableWidget::resizeEvent(event);
    fitColumns();
}

void TFolderGrid::keyPressEvent(QKeyEvent* event) {
    // Keys handled here do not reach the base class, so the view cannot act on them as well. Space
    // on the path column changes nothing, as clickCheck ignores that column.
    if (event->key() == Qt::Key_Delete) {
        removeSelectedRows();
        return;
    }
    if (event->key() == Qt::Key_Space && currentIndex().isValid()) {
        clickCheck(currentRow(), currentColumn());
        return;
    }
    QTableWidget::keyPressEvent(event);
}

void TFolderGrid::dragEnterEvent(QDragEnterEvent* event) {
    // The decision rests on URLs alone. The base class is not called, as it would judge the drag
    // by the formats its model accepts.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TFolderGrid::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TFolderGrid::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    dropPaths(paths);
    event->acceptProposedAction();
}

} // namespace ferrant::gui
