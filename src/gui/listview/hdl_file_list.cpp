/*
 * Connects one job's result list to the found-files page and carries out what the user does there.
 * attachList() puts the handler's model into the grid and wires the signals, showListPage() sets
 * up counters, menu items and columns, and detach() cuts the wiring so that another handler can
 * take the page. Header clicks sort the list, menu items act on the current row or the selection,
 * and the automatic selections run through runSelection(). Merged text lines cover just the rows
 * on screen, so they are set again after scrolling, sorting or a font step.
 */
#include "gui/listview/hdl_file_list.h"

#include "core/lists/row_texts.h"
#include "core/lists/selections.h"
#include "core/lists/vlm.h"
#include "core/platform/date_text.h"
#include "core/search/messages.h"
#include "core/search/search_params.h"
#include "core/settings/frn_ini.h"
#include "core/settings/options.h"
#include "gui/app/platform_services.h"
#include "gui/app/progress_window.h"
#include "gui/listview/file_list_model.h"
#include "gui/listview/found_page.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>

namespace ferrant::gui {

namespace {

constexpr int kWidthShares[] = {20, 40, 14, 18, 8}; // the shown columns in percent

} // namespace

// The array is static, so all handlers share it. A 1 makes the next click on that column pass true
// to sortKindForColumn(); headerClick() then flips it.
std::array<std::uint8_t, 6>& ThdlFileList::sortFlags() {
    static std::array<std::uint8_t, 6> flags{1, 1, 1, 1, 1, 1};
    return flags;
}

// The text parameters are copied into the handler's own object; with nullptr that object keeps its
// defaults. The grid stays untouched until attachList().
ThdlFileList::ThdlFileList(TMode mode, TFoundPage& page, const TextPar* textPar)
    : mode_(mode), page_(page), textPar_(std::make_unique<TextPar>()),
      model_(std::make_unique<TFileListModel>()) {
    if (textPar) *textPar_ = *textPar;
}

// Takes model_ out of the grid before the unique_ptr deletes it.
ThdlFileList::~ThdlFileList() {
    detach();
}

// Signals are connected just when the grid does not hold this model yet, so a second list on the
// same handler does not make one click act twice. The page's menu items are shared, so another
// handler has to detach() first, or its connections would still answer them.
void ThdlFileList::attachList(TVLM* list, TFunc* job) {
    job_ = job;
    QTableView* grid = page_.grid;
    if (grid->model() != model_.get()) {
        // setModel() gives the grid a new selection model and the header its sections, so hiding
        // columns and connecting selectionChanged must come after it.
        grid->setModel(model_.get());
        attached_ = true;
        for (int c : {kColHidden, kColCheck}) {
            grid->setColumnHidden(c, true);
            grid->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Fixed);
        }
        connections_ << connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
                                &ThdlFileList::headerClick);
        connections_ << connect(grid, &QTableView::doubleClicked, this,
                                [this](const QModelIndex& index) { openRow(index.row()); });
        connections_ << connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, this,
                                &ThdlFileList::mergeVisibleTextLines);
        // The columns grow and shrink with the font, so that "+" cuts no text that showed.
        connections_ << connect(&page_, &TFoundPage::listFontStepped, this, [this] {
            fitColumns();
            mergeVisibleTextLines();
        });
        connections_ << connect(grid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                                &ThdlFileList::updateSelectedCount);
        connections_ << connect(grid, &QWidget::customContextMenuRequested, this,
                                [this](const QPoint& p) { popupAt(p, true); });
        connections_ << connect(page_.miOpen, &QAction::triggered, this,
                                [this] { onCurrentRow(&ThdlFileList::openRow); });
        connections_ << connect(page_.miExplore, &QAction::triggered, this,
                                [this] { onCurrentRow(&ThdlFileList::openFolder); });
        connections_ << connect(page_.miSelFolder, &QAction::triggered, this,
                                [this] { selectFolderRows(true); });
        connections_ << connect(page_.miSelNotFolder, &QAction::triggered, this,
                                [this] { selectFolderRows(false); });
        connections_ << connect(page_.miKeepNewest, &QAction::triggered, this,
                                [this] { selectGroupRows(true); });
        connections_ << connect(page_.miKeepOldest, &QAction::triggered, this,
                                [this] { selectGroupRows(false); });
        connections_ << connect(page_.miProperties, &QAction::triggered, this,
                                [this] { onCurrentRow(&ThdlFileList::properties); });
        connections_ << connect(page_.miCopy, &QAction::triggered, this, [this] { copyRows(false); });
        connections_ << connect(page_.miMove, &QAction::triggered, this, [this] { copyRows(true); });
        connections_ << connect(page_.miDelete, &QAction::triggered, this, &ThdlFileList::deleteRows);
        connections_ << connect(page_.miRename, &QAction::triggered, this,
                                [this] { onCurrentRow(&ThdlFileList::renameRow); });
        connections_ << connect(page_.miMoreSel, &QAction::triggered, this, &ThdlFileList::moreSelections);
        connections_ << connect(page_.miListOptions, &QAction::triggered, this,
                                &ThdlFileList::editListOptions);
        connections_ << connect(page_.miSave, &QAction::triggered, this, &ThdlFileList::saveListDialog);
        connections_ << connect(page_.miPrint, &QAction::triggered, this, &ThdlFileList::printListDialog);
    }
    QFont f = grid->font();
    // A size of 0 in the options keeps the grid's present size.
    if (listOptions().fontSize > 0) f.setPointSize(listOptions().fontSize);
    // The row height follows the font before the rows come: resizing the rows of a long list
    // afterwards would touch every row of the view's header.
    model_->setListFont(f);
    page_.applyFontSize(f.pointSize());
    model_->setList(list, mode_);
    // Spans of an earlier text search go; a text search sets its own for the visible rows.
    grid->clearSpans();
    mergeVisibleTextLines();
}

// Removes the model only while the grid still shows this handler's own; a model that another
// handler has set meanwhile stays. A second call finds nothing left to do.
void ThdlFileList::detach() {
    for (auto& c : connections_)
        disconnect(c);
    connections_.clear();
    if (attached_ && page_.grid->model() == model_.get()) {
        page_.grid->clearSpans();
        page_.grid->setModel(nullptr);
    }
    attached_ = false;
}

void ThdlFileList::showListPage() {
    const bool dupCounters = !(mode_ == TMode::Find || mode_ == TMode::Text || mode_ == TMode::Large);
    for (QLabel* l : {page_.lDupGroups, page_.lDupFiles, page_.lDupSize})
        page_.showCounter(l, dupCounters);
    page_.showCounter(page_.lFoundText, mode_ == TMode::Text);
    // Both duplicate searches, by content and by folder set, list their rows in groups.
    const bool groups = mode_ == TMode::Same || mode_ == TMode::DupSet;
    page_.miKeepNewest->setVisible(groups);
    page_.miKeepOldest->setVisible(groups);
    // The first click on a column starts from the same direction again for each list shown.
    sortFlags().fill(1);
    page_.lSelFiles->setText("0");
    page_.setStatus("-> Right-click into the list to see all options.");
    page_.grid->clearSelection();
    fitColumns();
    mergeVisibleTextLines();
}

// Returns padded pixel widths, indexed from kFirstShownColumn, for fitColumns() to share out.
// Without rows the headers and the typical texts decide alone.
std::array<int, 5> ThdlFileList::columnNeeds() const {
    // The widest text of each shown column among its header and the rows on screen (never the
    // whole list: it may hold millions); the size, date and attribute columns at least as wide as
    // a typical text, so that scrolling to other rows seldom cuts them.
    const QFontMetrics fm(model_->listFont());
    const int pad = 12;
    std::array<int, 5> need{
        0, 0, fm.horizontalAdvance("10239 bytes"),
        fm.horizontalAdvance(QString::fromStdString(platform::shownDateTimeText(45000.5))),
        fm.horizontalAdvance("Attrib.")};
    QTableView* grid = page_.grid;
    const int rows = model_->rowCount();
    // rowAt() answers -1 where no row lies. The first row then becomes 0, and the last one the end
    // of the list.
    int first = std::max(0, grid->rowAt(0));
    int last = grid->rowAt(std::max(0, grid->viewport()->height() - 1));
    if (last < 0) last = rows - 1;
    // Holds the work to 201 rows, even when no bottom row was found: starting at row 1000, nothing
    // after 1200 is measured.
    last = std::min({last, rows - 1, first + 200});
    for (std::size_t i = 0; i < need.size(); ++i) {
        const int column = kFirstShownColumn + static_cast<int>(i);
        const QString header = model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        // The header can have another font than the rows, so its text is measured with its own
        // metrics.
        need[i] = std::max(need[i], grid->horizontalHeader()->fontMetrics().horizontalAdvance(header));
        for (int r = first; r <= last; ++r) {
            // A text line is merged across the shown columns, so its length must not widen the
            // first of them.
            if (model_->kindOf(r) == kKindTextLine) continue;
            need[i] = std::max(
                need[i],
                fm.horizontalAdvance(model_->data(model_->index(r, column), Qt::DisplayRole).toString()));
        }
        need[i] += pad;
    }
    return need;
}

// Say 1000 pixels are usable, the file name needs 300 but is capped at 200, the folder needs 400
// and the other three columns take 280. Then 1000 - 5 - 480 leaves 515 for the folder, 115 more
// than it needs. The name gets its missing 100 back, which ends in 300 for the name and 415 for
// the folder.
void ThdlFileList::fitColumns() {
    QTableView* grid = page_.grid;
    int usable = grid->viewport()->width();
    if (usable <= 0) usable = grid->width();
    grid->setColumnWidth(kColHidden, 0);
    grid->setColumnWidth(kColCheck, 0);
    // The size, date and attribute columns get their texts' width, the file column its share of
    // the grid at most, and the folder column the rest: its long paths need the room most. When
    // the folders fit with room to spare, the file names get it; only then are the shares of a
    // narrow grid (at least 40 pixels for the folder) what cuts the texts, and the folder first.
    // Both tables are indexed by column - kFirstShownColumn.
    const std::array<int, 5> need = columnNeeds();
    constexpr int kName = kColName - kFirstShownColumn;
    constexpr int kFolder = kColFolder - kFirstShownColumn;
    std::array<int, 5> widths = need;
    // The division comes first and drops the remainder, so 1050 usable pixels count as 10 times
    // the share.
    widths[kName] = std::min(need[kName], usable / 100 * kWidthShares[kName]);
    widths[kFolder] = 0;
    int rest = usable - 5;
    for (int w : widths)
        rest -= w;
    // In a narrow grid the rest can be small or negative; the folder keeps 40 pixels even if the
    // columns then run wider than the grid.
    widths[kFolder] = std::max(40, rest);
    const int spare = widths[kFolder] - need[kFolder];
    if (spare > 0) {
        // The name takes no more than it lacks; if the cap did not cut it, this is 0.
        const int more = std::min(spare, need[kName] - widths[kName]);
        widths[kName] += more;
        widths[kFolder] -= more;
    }
    for (std::size_t i = 0; i < widths.size(); ++i)
        grid->setColumnWidth(kFirstShownColumn + static_cast<int>(i), widths[i]);
}

void ThdlFileList::mergeVisibleTextLines() {
    if (mode_ != TMode::Text || !attached_) return;
    QTableView* grid = page_.grid;
    // Spans belong to row numbers, so those of rows scrolled out of sight are dropped before the
    // visible ones are set. Their number stays small however long the list is.
    grid->clearSpans();
    int first = grid->rowAt(0);
    if (first < 0) first = 0;
    int last = grid->rowAt(grid->viewport()->height() - 1);
    // An empty model gives -1 here, and the loop does not run.
    if (last < 0) last = std::min(model_->rowCount() - 1, first + 200);
    for (int r = first; r <= last; ++r) {
        if (model_->kindOf(r) == kKindTextLine)
            grid->setSpan(r, kFirstShownColumn, 1, kGridColumns - kFirstShownColumn);
    }
}

void ThdlFileList::headerClick(int column) {
    TVLM* list = model_->list();
    if (!list || column < kFirstShownColumn || column > kLastShownColumn) return;
    if (!sortOffered(mode_, *textPar_)) return;
    if (list->Count() > frnSettings().sortWarningSize && !AskYesNo(MessageText(46))) return;
    page_.setStatus("Sorting, please wait...");
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The selection is held by row number and the sort moves records between rows, so the old
    // selection would mark other files.
    page_.grid->clearSelection();
    // Lets the message appear before Sort() keeps the event loop waiting.
    QCoreApplication::processEvents();
    int flag = sortFlagIndex(column);
    list->Sort(sortKindForColumn(column, sortFlags()[flag] == 1));
    sortFlags()[flag] = sortFlags()[flag] == 1 ? 0 : 1;
    // The cache still holds the old order, so it has to be dropped before mergeVisibleTextLines()
    // asks for the kinds of the rows.
    model_->refresh();
    mergeVisibleTextLines();
    page_.grid->viewport()->update();
    page_.setStatus(QString());
    QApplication::restoreOverrideCursor();
}

// Joins folder and name with nothing between them, so the folder must end in its separator:
// "/data/" and "a.txt" give "/data/a.txt". A row without a record gives an empty path.
QByteArray ThdlFileList::rowPath(int row, bool folderOnly) const {
    const TTextRecord* rec = model_->record(row);
    if (!rec) return {};
    // The record's bytes as they are: a name that is no valid UTF-8 must reach the desktop whole.
    const auto folder = shortString(rec->file.folder);
    QByteArray path(folder.data(), qsizetype(folder.size()));
    if (folderOnly) return path;
    const auto name = shortString(rec->file.name);
    return path + QByteArray(name.data(), qsizetype(name.size()));
}

// A folder row opens its folder, a file or archive member its full path; text lines do nothing.
void ThdlFileList::openRow(int row) {
    std::uint8_t kind = model_->kindOf(row);
    if (kind == kKindFolder)
        exploreFolderOrSay(rowPath(row, true));
    else if (kind == kKindFile || kind == kKindArchiveMember)
        openPathOrSay(rowPath(row, false));
}

void ThdlFileList::openFolder(int row) {
    if (!model_->record(row)) return;
    exploreFolderOrSay(rowPath(row, true));
}

void ThdlFileList::properties(int row) {
    const TTextRecord* rec = model_->record(row);
    if (!rec) return;
    // A record without a name stands for its folder. rec stays valid across rowPath(), which asks
    // for the same row and finds it in the cache.
    QByteArray path = shortString(rec->file.name).empty() ? rowPath(row, true) : rowPath(row, false);
    // "/data/" becomes "/data", but a lone "/" stays, since cutting it would leave an empty path.
    if (shortString(rec->file.name).empty() && path.size() > 1 && path.endsWith('/')) path.chop(1);
    showProperties(path, page_.window());
}

// walk gets two callbacks: the first takes a chosen row, the second takes the progress and answers
// false once the user has cancelled. The chosen rows are gathered and handed to the grid together,
// which avoids a selection signal for each row.
void ThdlFileList::runSelection(
    bool keepSelection, std::int64_t smallWindowAbove,
    const std::function<void(const std::function<void(std::int64_t)>&,
                             const std::function<bool(std::int64_t, std::int64_t)>&)>& walk) {
    QTableView* grid = page_.grid;
    QWidget* window = page_.window();
    // The progress callback handles events during the walk, so the window is disabled to keep the
    // user from sorting or deleting rows meanwhile.
    window->setEnabled(false);
    page_.setStatus("Selecting entries...");
    // Mutes updateSelectedCount(), which would otherwise walk the whole selection at each signal.
    showSelectedCount = false;
    stopFlag = false;
    if (!keepSelection) grid->clearSelection();
    const std::int64_t rows = model_->rowCount();
    std::unique_ptr<TfrmSmallProgress> small;
    if (rows > smallWindowAbove) {
        small = std::make_unique<TfrmSmallProgress>(window);
        // A lambda without captures gets the handler back through the void pointer and sets the
        // flag that the progress callback reads.
        small->setCancelCallback([](void* self) { static_cast<ThdlFileList*>(self)->stopFlag = true; }, this);
        small->show();
    }
    // The selected rows as runs, selected in one step at the end.
    QItemSelection selection;
    // -1 means that no run is open. Rows 3, 4, 5 and 9 become the runs 3 to 5 and 9 to 9, two
    // ranges instead of four.
    std::int64_t runStart = -1, runEnd = -1;
    auto flush = [&] {
        if (runStart < 0) return;
        selection.select(model_->index(int(runStart), 0), model_->index(int(runEnd), kGridColumns - 1));
    };
    walk(
        [&](std::int64_t index) {
            // runEnd starts at -1, so row 0 would pass the first test with no run open; the test
            // of runStart makes it open one.
            if (index == runEnd + 1 && runStart >= 0) {
                runEnd = index;
                return;
            }
            flush();
            runStart = runEnd = index;
        },
        [&](std::int64_t walked, std::int64_t selected) {
            if (small) small->setCounter(selected);
            // 250 of 1000 rows give 25; an empty list gives 0 instead of a division by zero.
            page_.statusProgress->setValue(rows > 0 ? int(walked * 100 / rows) : 0);
            // A click on cancel is handled here, so this has to come before stopFlag is read.
            QCoreApplication::processEvents();
            return !stopFlag;
        });
    // No later row closes the last run, so it would be lost without this call.
    flush();
    // Select adds to the present selection, so one kept by the caller survives. The rows gathered
    // before a cancel are selected too.
    grid->selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Must be on again before the recount, which otherwise returns at once.
    showSelectedCount = true;
    updateSelectedCount();
    small.reset();
    page_.statusProgress->setValue(0);
    page_.setStatus(QString());
    window->setEnabled(true);
    // A widget in a disabled window cannot take the focus, so the window is enabled first.
    grid->setFocus();
}

void ThdlFileList::selectFolderRows(bool sameFolder) {
    TVLM* list = model_->list();
    const int row = currentRow();
    if (!list || row < 0) return;
    // With Ctrl held, the folder's rows are added to the present selection instead of replacing
    // it.
    const bool keep = QApplication::keyboardModifiers() & Qt::ControlModifier;
    runSelection(keep, 10000, [&](const auto& onSelect, const auto& onProgress) {
        selectFolder(*list, row, sameFolder ? TFolderMatch::sameFolder : TFolderMatch::otherFolders, onSelect,
                     onProgress);
    });
}

void ThdlFileList::selectGroupRows(bool keepNewest) {
    TVLM* list = model_->list();
    if (!list) return;
    // Starts from an empty selection; the progress window shows from 1001 rows on, against 10001
    // for the folder selection.
    runSelection(false, 1000, [&](const auto& onSelect, const auto& onProgress) {
        selectGroups(*list, keepNewest ? TGroupKeep::newest : TGroupKeep::oldest, onSelect, onProgress);
    });
}

// Counts over the ranges without collecting rows, and skips kinds that cannot be selected but lie
// inside a range.
std::int64_t ThdlFileList::selectedCount() const {
    QItemSelectionModel* sel = page_.grid->selectionModel();
    if (!sel || page_.grid->model() != model_.get()) return 0;
    std::int64_t n = 0;
    for (const QItemSelectionRange& range : sel->selection()) {
        for (int r = range.top(); r <= range.bottom(); ++r)
            if (isSelectableKind(model_->kindOf(r))) ++n;
    }
    return n;
}

void ThdlFileList::updateSelectedCount() {
    if (!showSelectedCount) return;
    page_.lSelFiles->setText(QString::number(selectedCount()));
}

int ThdlFileList::currentRow() const {
    QModelIndex i = page_.grid->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void ThdlFileList::popupAt(const QPoint& viewportPos, bool fromMouse) {
    if (fromMouse) {
        QModelIndex at = page_.grid->indexAt(viewportPos);
        // NoUpdate moves the current row without touching the selection, so a right-click keeps
        // the marked rows while the items for a single row act on the one clicked.
        if (at.isValid()) page_.grid->selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
    }
    page_.popup->exec(page_.grid->viewport()->mapToGlobal(viewportPos));
}

void ThdlFileList::onCurrentRow(void (ThdlFileList::*action)(int)) {
    const int row = currentRow();
    if (row >= 0) (this->*action)(row); // nothing without a current row
}

} // namespace ferrant::gui
