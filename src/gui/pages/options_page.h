#pragma once
// "Options": the inner pages "General", "Archives" and "Exclusions" over the options record,
// "Restore ALL previous settings" and "Help". Every control writes its flag into the record at
// once; the record reaches the settings store when the program closes.

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QWidget>

#include <functional>

namespace ferrant {
struct TOptions;
}

namespace ferrant::gui {

class TFolderGrid;
class TPatternGrid;

class TOptionsPage : public QWidget {
    Q_OBJECT
public:
    // Works on the record o (the process-wide options).
    explicit TOptionsPage(TOptions& o, QWidget* parent = nullptr);

    QTabWidget* pgOptionsInner;
    // General
    QCheckBox *cbShowProgress, *cbTray, *cbMultiThread;
    // Archives
    QCheckBox* cbArchives;
    QTableWidget* gridArchives;
    // Exclusions
    TFolderGrid* gridExcl;
    QPushButton *btnExclDefaults, *btnExclAdd, *btnExclRemove;
    TPatternGrid* exclFilesOpt;
    QPushButton *btnExclFilesDefaults, *btnExclFilesRemove;
    QLabel* lExclNote;
    QCheckBox *cbExclSystem, *cbExclHidden, *cbIgnoreZero, *cbFolderNames;
    QPushButton *btnRestoreAll, *btnHelp;

    // Picks folders for "Add" of gridExcl; set by the main window, replaceable in tests.
    std::function<QStringList()> pickFolders;
    // Runs after "Minimize to System Tray" changed, so that the tray icon follows at once.
    std::function<void()> trayChanged;
    // "Restore ALL previous settings": re-reads the record (its show step follows).
    std::function<void()> rereadOptions;

    // Shows the record on the page.
    void showOptionsPage();
    // gridExcl, or exclFilesOpt, into the record.
    void collectExclFolders();
    void collectExclFiles();
    // A click on a cell of the archives grid (row 0..6, column 1..3; column 0 refused).
    void archiveCellClick(int row, int column);
    void archivesBoxClick();

private:
    QWidget* buildGeneral();
    QWidget* buildArchives();
    QWidget* buildExclusions();
    QCheckBox* optionBox(QWidget* parent, const char* objectName, const QString& caption, std::uint8_t& flag);
    void refreshArchiveStyles();
    bool allArchivesClear() const;

    TOptions& o_;
    bool filling_ = false; // showOptionsPage sets the boxes: no flag is written back meanwhile
};

} // namespace ferrant::gui
