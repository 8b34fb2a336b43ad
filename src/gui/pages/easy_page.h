#pragma once
// "Search Parameters", the simple page: the "Filename" field with its pattern history, the folder
// grid easyGrid (a TFolderGrid) with "Add" and "Remove", the "Duplicate Files" group (duplicates),
// the "Text to be searched" group (text search), "&Search" and "Help". The page collects itself into an
// EasyPar and shows one; the main window decides when (show step, mode changes, search start).

#include "core/host/modes.h"
#include "gui/pages/folder_grid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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
    TFolderGrid* easyGrid; // "Search" boxes; an unticked row shows its path in grey
    QPushButton *btnAdd, *btnRemove, *btnSearch, *btnHelp, *btnTextChange;
    QGroupBox *grpDuplicates, *grpText;
    QCheckBox *cbSameContent, *cbSameName, *cbIgnoreExt;
    QLineEdit* edTextLine;

    // Picks folders for "Add" (the folder picker); set by the main window, replaceable in tests.
    std::function<QStringList()> pickFolders;

    // The groups of a mode: "Duplicate Files" for duplicates, "Text to be searched" for text.
    void setMode(TMode mode);

    // saveEasyPar's collecting steps (the block write is the caller's).
    void collect(EasyPar& easy);
    // Shows a stored record: the "Filename" list emptied, its text the stored pattern, the
    // history's non-blank slots as items, the grid from the folder table, the duplicate boxes.
    void showRecord(const EasyPar& easy);
    // The simple defaults: one row per drive whose volume could be read; for duplicates "Same
    // Content" only. "Filename" keeps its text and items.
    void applyDefaults(TMode mode, const TDriveTable& drives);
    // The text line of the text search from a text block.
    void refreshTextLine(const TextPar& text);

    // The rules of the duplicate check boxes (at least one of the first two stays ticked).
    void sameContentClick();
    void sameNameClick();
};

} // namespace ferrant::gui
