#pragma once
// "Disks Overview": the drive grid with its filters and refresh timer, and the line that starts
// the largest-files search below a folder.

#include "core/disks/drives.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <functional>

namespace ferrant::gui {

class TDriveGridModel;

// The number of largest files, 1 to 100: typing more than three characters gives 100.
class TLargeCountBox : public QSpinBox {
    Q_OBJECT
public:
    explicit TLargeCountBox(QWidget* parent = nullptr);

protected:
    QValidator::State validate(QString& input, int& pos) const override;
};

class TDisksPage : public QWidget {
    Q_OBJECT
public:
    explicit TDisksPage(QWidget* parent = nullptr);

    // Rebuilds the grid from a fresh drive table (rereadDrives), with the filters.
    void fillDriveGrid();
    // The show step: the grid filled, the timer started when "Auto-refresh every minute" is
    // ticked, and an empty folder field given the root of the table's first drive.
    void showPage();
    // Stops the refresh timer (the main window, when the mode or the page area goes).
    void stopTimer() { refreshTimer->stop(); }
    // The number field's value and the folder field's text.
    int largeCount() const { return edLargeCount->value(); }
    QString largeFolder() const { return edLargeFolder->text(); }

    // Reads the drive table anew; readDrives() of this machine unless a test replaces it.
    std::function<void()> rereadDrives;
    // The folder chooser of the folder field: answers the folder picked, empty on Cancel.
    std::function<QString(const QString& start)> chooseFolder;
    // The drive's properties: the file manager's, or Ferrant's own dialog; replaceable in tests.
    std::function<void(const TmyDrive&)> showDriveProperties;
    // How many times the grid was filled (the timer's ticks among them).
    int fillCount() const { return fillCount_; }

    // Opens the drive of a row in the file manager.
    void openDrive(int row);
    // The right-click menu's "Properties..." for a row.
    void driveProperties(int row);

    TDriveGridModel* model;
    QTableView* driveGrid;
    QCheckBox *cbOnlyHard, *cbAutoRefresh, *cbIgnoreCd;
    QPushButton *btnRefresh, *btnHelp, *btnFindLarge;
    TLargeCountBox* edLargeCount;
    QLineEdit* edLargeFolder;
    QToolButton* btnLargeFolder;
    QLabel* lLargeNote;
    QTimer* refreshTimer;

private:
    void buildGrid();
    QWidget* buildControls();
    QWidget* buildFindLine();
    void gridMenu(const QPoint& pos);

    bool filling_ = false;
    int fillCount_ = 0;
};

} // namespace ferrant::gui
