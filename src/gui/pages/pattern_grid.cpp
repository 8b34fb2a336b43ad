/*
 * Edits a list of name patterns in a table and moves it to and from the fixed slots of a
 * TPatternTable. Typed entries pass through the column's delegate, which for exclusion grids trims
 * them and holds back refused ones; an accepted change then reaches the outside as patternsEdited.
 * Methods that change many cells block the grid's signals, so loading a table reports nothing and
 * removing rows reports once.
 */
#include "gui/pages/pattern_grid.h"

#include "gui/app/widget_names.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>

#include <cstring>

namespace ferrant::gui {

namespace {

constexpr int kColPattern = 1;

// Matches p from i against n from j, recursing only at "*". For "a*c" and "abc", "a" matches, then
// "*" tries the rest "bc", which fails on "c", and then the rest "c", which succeeds.
bool matchFrom(const QString& p, int i, const QString& n, int j) {
    while (i < p.size()) {
        if (p[i] == '*') {
            // k runs up to and including n.size(), so that "*" can also take the whole rest of the
            // name, or nothing at its end.
            for (int k = j; k <= n.size(); ++k)
                if (matchFrom(p, i + 1, n, k)) return true;
            return false;
        }
        if (j >= n.size()) return false;
        if (p[i] != '?' && p[i] != n[j]) return false;
        ++i;
        ++j;
    }
    return j == n.size();
}

// Trims an exclusion when its editor is left and keeps the editor open on a refused one.
class TExclusionDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        auto* line = qobject_cast<QLineEdit*>(editor);
        if (!line) return QStyledItemDelegate::setModelData(editor, model, index);
        model->setData(index, line->text().trimmed());
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* line = qobject_cast<QLineEdit*>(object);
        // These are the events on which the base class would store the text and close the editor.
        // Escape is not among them, so a refused entry can still be abandoned.
        const bool leaving =
            event->type() == QEvent::FocusOut ||
            (event->type() == QEvent::KeyPress && (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                                                   static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter ||
                                                   static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab ||
                                                   static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backtab));
        if (line && leaving && exclusionRefused(line->text().trimmed())) {
            // The entry is refused: the cell stays in editing and nothing is stored.
            if (event->type() == QEvent::FocusOut)
                QMetaObject::invokeMethod(
                    line, [line] { line->setFocus(); }, Qt::QueuedConnection);
            // The base class never sees the event, so it neither commits the text nor closes the
            // editor.
            return true;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }
};

} // namespace

bool plainMaskMatches(const QString& pattern, const QString& name) {
    return matchFrom(pattern, 0, name, 0);
}

// The entry is used as the pattern and "*" and "*.*" are the literal names: "**" matches "*" and
// is refused, "*.txt" matches neither and is accepted. The test for "*" comes first because "?"
// alone would also match the one-character name "*".
bool exclusionRefused(const QString& text) {
    return text.contains('*') && (plainMaskMatches(text, "*") || plainMaskMatches(text, "*.*"));
}

TPatternGrid::TPatternGrid(const char* objectName, const QString& heading, bool checksExclusions,
                           QWidget* parent)
    : QTableWidget(1, 2, parent), checksExclusions_(checksExclusions) {
    nameWidget(this, objectName, heading);
    setHorizontalHeaderLabels({"", "Filename"});
    setColumnHidden(0, true);
    setTabKeyNavigation(false); // Tab leaves the grid; the arrow keys move within it
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(kColPattern, QHeaderView::Stretch);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    if (checksExclusions) setItemDelegateForColumn(kColPattern, new TExclusionDelegate(this));
    // itemChanged also fires for setCellText from code, so a caller that wants no patternsEdited
    // must block the grid's signals, as showTable does.
    connect(this, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* i) {
        if (i->column() == kColPattern && !signalsBlocked()) emit patternsEdited();
    });
}

void TPatternGrid::setPageRows() {
    setRowCount(kParSlots);
}

QString TPatternGrid::cellText(int row) const {
    // A cell that was never filled has no item and reads as empty text.
    auto* i = item(row, kColPattern);
    return i ? i->text() : QString();
}

void TPatternGrid::setCellText(int row, const QString& text) {
    if (row >= rowCount()) setRowCount(row + 1);
    if (auto* i = item(row, kColPattern))
        i->setText(text);
    else
        setItem(row, kColPattern, new QTableWidgetItem(text));
}

void TPatternGrid::clearPatterns() {
    const QSignalBlocker quiet(this);
    for (int r = 0; r < rowCount(); ++r)
        if (auto* i = item(r, kColPattern)) i->setText(QString());
}

void TPatternGrid::removeSelectedRows() {
    QList<int> rows;
    for (const QModelIndex& i : selectionModel()->selectedRows())
        rows << i.row();
    // Without a selected row the current row is removed.
    if (rows.isEmpty() && currentRow() >= 0) rows << currentRow();
    // Going from the bottom up keeps the remaining numbers valid: with rows 2 and 5, removing 2
    // first would move row 5 to 4. The empty rows are appended at the end and shift nothing.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    {
        const QSignalBlocker quiet(this);
        for (int r : rows) {
            removeRow(r);
            insertRow(rowCount());
        }
    }
    // Emitted after the blocker's scope has ended, since inside it the signal would be lost.
    emit patternsEdited();
}

void TPatternGrid::showTable(const TPatternTable& table) {
    // The blocker inside clearPatterns restores the state it found, so the signals stay blocked
    // for the rest of this method.
    const QSignalBlocker quiet(this);
    clearPatterns();
    for (int i = 0; i < kParSlots; ++i) {
        const std::string_view t = fixedText(table[i]);
        if (t.empty()) break;
        setCellText(i, QString::fromUtf8(t.data(), qsizetype(t.size())));
    }
}

bool TPatternGrid::collectTable(TPatternTable& table) const {
    // Every slot is zeroed first, so the slots behind the last copied pattern are empty and
    // showTable stops there. Blank rows leave no gap: rows "a", "", "b" fill slots 0 and 1.
    std::memset(table, 0, sizeof(TPatternTable));
    int slot = 0;
    for (int r = 0; r < rowCount() && slot < kParSlots; ++r) {
        const QString text = cellText(r);
        if (text.trimmed().isEmpty()) continue;
        setFixedText(table[slot++], text.toStdString());
    }
    return slot > 0;
}

void TPatternGrid::keyPressEvent(QKeyEvent* event) {
    // While a cell is being edited, Delete must not remove its row.
    if (event->key() == Qt::Key_Delete && state() != QAbstractItemView::EditingState) {
        removeSelectedRows();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

} // namespace ferrant::gui
