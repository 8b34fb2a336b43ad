#pragma once
// The "Found Files" page: the found-files grid, its counters, the hint, the status bar, "Help"
// and the font buttons "+" and "-". The page is passive; the current ThdlFileList drives it.

#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QWidget>

namespace ferrant {
struct TListOptions;
}

namespace ferrant::gui {

class TFoundPage : public QWidget {
    Q_OBJECT
public:
    explicit TFoundPage(QWidget* parent = nullptr);

    QTableView* grid;
    QMenu* popup;
    QLabel *lFoundFiles, *lTotalSize, *lDupGroups, *lDupFiles, *lDupSize, *lDelFiles, *lDelSize, *lFoundText,
        *lSelFiles;
    QStatusBar* statusBar;
    QLabel* statusText;
    QProgressBar* statusProgress;
    QPushButton *btnHelp, *btnFontPlus, *btnFontMinus;

    // The popup's items by their captions.
    QAction *miKeepNewest, *miKeepOldest, *miSelFolder, *miSelNotFolder, *miMoreSel, *miOpen, *miCopy,
        *miMove, *miDelete, *miRename, *miProperties, *miExplore, *miListOptions, *miSave, *miPrint;

    // Every counter back to "0": the list they described is gone.
    void resetCounters();
    // Shows or hides one counter with its caption.
    void showCounter(QLabel* value, bool visible);
    // The grid's font size (that of its columns from column 1 on).
    int fontSize() const;
    // Sets the grid's font size and the enabled state of "+" and "-".
    void applyFontSize(int size);
    // The list options' font (name, size, style) on the grid's columns and their colour of
    // selected rows (at start and after the list options dialog).
    void applyListOptions(const TListOptions& options);
    void fontPlusClick();
    void fontMinusClick();
    // The status line's text; details (the folders a search could not read) become its tooltip
    // and accessible description, and go with the next text.
    void setStatus(const QString& text, const QString& details = {}) {
        statusText->setText(text);
        statusText->setToolTip(details);
        statusText->setAccessibleDescription(details);
    }

signals:
    // "+" or "-" changed the list font.
    void listFontStepped();

private:
    void stepFont(int delta);
    QLabel* counter(const char* name, const QString& caption, QGridLayout* grid, int row, int column);
};

} // namespace ferrant::gui
