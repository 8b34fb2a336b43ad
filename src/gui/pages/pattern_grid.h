#pragma once
// TPatternGrid: a list of name patterns of the parameter pages: a hidden column 0 and one column
// "Filename" whose cells are typed into. While its page is shown it has 101 rows. The remove
// button and the Delete key clear the selected rows (the grid keeps its number of rows). A grid
// of exclusions refuses an entry that would exclude every name ("*", "**", "*.*"): the cell then
// stays in editing.

#include "core/search/search_params.h"

#include <QTableWidget>

namespace ferrant::gui {

// The plain pattern test of entered exclusions: characters compared exactly, "*" any run of
// characters (also none), "?" any one character, and at the end of the name only "*" may remain.
bool plainMaskMatches(const QString& pattern, const QString& name);
// An exclusion entry is refused when it holds "*" and, as a pattern, matches "*" or "*.*".
bool exclusionRefused(const QString& trimmedText);

class TPatternGrid : public QTableWidget {
    Q_OBJECT
public:
    TPatternGrid(const char* objectName, const QString& heading, bool checksExclusions,
                 QWidget* parent = nullptr);

    // Sets 101 rows, keeping the cells there are.
    void setPageRows();
    // Empties every cell.
    void clearPatterns();
    // The rows from the last to the first: each selected row deleted and an empty row appended.
    void removeSelectedRows();
    QString cellText(int row) const;
    // A cell's editor is open.
    bool isEditing() const { return state() == QAbstractItemView::EditingState; }
    void setCellText(int row, const QString& text);
    // Rows 0, 1, ... from the table's slots until the first empty one (the grid emptied first).
    void showTable(const TPatternTable& table);
    // Clears the table and copies every non-blank cell, as entered, in row order into the next
    // free slot; false when nothing was copied.
    bool collectTable(TPatternTable& table) const;

signals:
    // An entry was accepted or rows were removed (exclFilesOpt collects itself then).
    void patternsEdited();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool checksExclusions_;
};

} // namespace ferrant::gui
