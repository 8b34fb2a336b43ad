#pragma once
// TfrmMain: the main window. It owns the start-up and shut-down order, reads the command line,
// holds the current mode and the job slots, shows the pages of the mode, and turns "&Search"
// into a running job. While a job runs the job hides this window behind its progress window and
// brings it back on the "Found Files" page.

#include "core/host/modes.h"
#include "core/host/ui_host.h"
#include "gui/app/sys_panel.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QWidget>

#include <functional>
#include <memory>

namespace ferrant {
class TFunc;
struct EasyPar;
struct ExtPar;
struct DupSetPar;
struct TextPar;
} // namespace ferrant

namespace ferrant::gui {

class TEasyPage;
class TExtPage;
class TOptionsPage;
class TDupSetPage;
class TFoundPage;
class ThdlFileList;
class TDisksPage;

// The mode name of a mode, the suffix of its stored blocks: "Find", "Same", "Text", "DupSet",
// "Disk"; empty for any other mode.
QString modeName(TMode mode);

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    // Builds the window and runs FormCreate's start-up steps.
    TfrmMain();
    ~TfrmMain() override;

    // --- Modes and pages ---
    TMode mode() const { return mode_; }
    void chooseMode(TMode mode); // the left buttons and the duplicates menu
    void enterOptions();
    void leaveMode();
    void showParamPages();
    void showDupSetPages();
    void saveSearchActivePage(const QString& pageName);
    QString loadSearchActivePage();
    void pgEasyShow();
    void closePageArea();
    void saveEasyPar();
    // Collects the extended page into the record when the page shows the current mode's record,
    // then, with store, writes block "ExtPar" + mode name.
    void SaveExtPar(bool store);
    // The show step of "Ext.Parameters".
    void pgExtendedShow();
    // "Restore default entries": the extended defaults on the record (its text block kept) and
    // the page.
    void restoreExtDefaults();
    // Opens the text options dialog for the active page; on OK its block goes into both records,
    // both text lines are refreshed and both pages stored.
    void openTextOptions();

    // --- Searches ---
    void btnSearchClick();
    void btnSearchExtClick();
    // Collects "Dup.Files by Set", checks it, and starts the comparison of the two folder sets.
    void btnSearchDupClick();
    // "Find" of "Disks Overview": the largest files below the page's folder, in mode 6. Nothing
    // is stored while in mode 6: it has no pages of its own, and the pages of the mode left
    // before were stored when it was left.
    void btnFindLargeClick();
    // Collects "Dup.Files by Set" into its record and writes block "DupSet".
    void saveDupSetPar();
    // The show step of "Dup.Files by Set": its record read (or its defaults) and shown.
    void pgDupSetShow();
    DupSetPar& dupSet() { return *dupSet_; }
    void freeJobs();
    TFunc* currentJob() const { return current_; }
    bool currentJobThreaded() const;
    ThdlFileList* listView() const { return listView_.get(); }

    // --- What the jobs ask (through the host) ---
    void hideForJob();
    void attachList(TFunc& job);
    void showFoundPage(const TFoundLabels& labels);
    // "Main Window" of the progress window.
    void returnFromProgress();

    // Reads the command line (switch and folder; args without the program's name).
    void readCommandLine(const QStringList& args);

    // Widgets by the design's names.
    QPushButton *mainBtnSame, *mainBtnText, *mainBtnSearch, *mainBtnDisk, *mainBtnOptions, *mainBtnHelp;
    QTabWidget* pgMain;
    TEasyPage* pgEasy;
    TExtPage* extPage = nullptr;         // the page of pgExtended
    TOptionsPage* optionsPage = nullptr; // the page of pgOptions
    TDupSetPage* dupSetPage = nullptr;   // the page of pgDupSet
    QWidget *pgExtended, *pgOptions, *pgDupSet, *pgDisks;
    TDisksPage* disksPage = nullptr; // the page of pgDisks
    TFoundPage* pgList;
    TSysPanel* sysPanel;
    QLabel* logo;
    QMenu *dupMenu, *helpMenu;
    QSystemTrayIcon* tray = nullptr;

    // The text options dialog; replaceable in tests. Returns true with the new block on OK.
    std::function<bool(bool simpleActive, const EasyPar&, const ExtPar&, TextPar& result)> textDialog;

    EasyPar& easy() { return *easy_; }
    ExtPar& ext() { return *ext_; }

    // Shows or hides the tray icon after the option "Minimize to System Tray".
    void updateTray();
    void trayDoubleClick();
    void trayShow();
    void showAbout();
    void openHelp(int context);
    // The help context of what is shown: the current page's (the inner page's on Options), or 1
    // for the window as a whole while no page is shown. F1 opens it.
    int helpContext() const;
    // The user guide, "Ferrant.html" in the program's folder; replaceable in tests.
    QString helpFile;
    void openDataFolder();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    void FormCreate();
    void FormClose();
    void escapePressed();
    void setTabShown(QWidget* page, bool shown);
    bool foundTabKept() const;
    void gridMenuAtCurrentRow();
    void pressModeButton(TMode mode);
    void applyExtDefaults();

    TMode mode_ = TMode::None;
    std::unique_ptr<EasyPar> easy_;
    std::unique_ptr<ExtPar> ext_;
    std::unique_ptr<DupSetPar> dupSet_;
    // The records of the largest-files search, built afresh by each "Find".
    std::unique_ptr<EasyPar> largeEasy_;
    std::unique_ptr<ExtPar> largeExt_;
    // The job slots, freed in this order.
    std::unique_ptr<TFunc> jobFind_, jobSame_, jobText_, jobLarge_, jobDupSet_;
    TFunc* current_ = nullptr;
    std::unique_ptr<ThdlFileList> listView_;
    QButtonGroup* modeButtons_;
    bool commandLineRead_ = false;
    bool easyShown_ = false;
    bool extShown_ = false;
    bool easyActive_ = false;
    TMode easyPageMode_ = TMode::None;  // the mode whose record the simple page shows
    TMode extPageMode_ = TMode::None;   // the mode whose record the extended page shows
    TMode extRecordMode_ = TMode::None; // the mode whose record ext_ holds
    bool closed_ = false;
    QWidget* openModal_ = nullptr;
};

} // namespace ferrant::gui
