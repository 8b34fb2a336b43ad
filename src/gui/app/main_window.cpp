/*
 * Builds the main window and carries a search from the chosen mode to its result. Choosing a mode
 * saves the old mode's pages, sets mode_ and shows the matching tabs, whose show steps read that
 * mode's parameter record from the settings store. A search button collects and checks the record,
 * frees the previous job, makes a new one with a list view for it and calls Go(). hideForJob()
 * takes the window off the screen for a job; showFoundPage() or returnFromProgress() brings it
 * back.
 */
#include "gui/app/main_window.h"

#include "core/disks/drives.h"
#include "core/duplicates/dup_set.h"
#include "core/engine/find_large.h"
#include "core/engine/jobs.h"
#include "core/lists/vlm.h"
#include "core/platform/file_ops.h"
#include "core/platform/folders.h"
#include "core/platform/oledate.h"
#include "core/search/messages.h"
#include "core/search/search_params.h"
#include "core/settings/frn_ini.h"
#include "core/settings/options.h"
#include "core/settings/settings_store.h"
#include "gui/app/app_style.h"
#include "gui/app/job_factory.h"
#include "gui/app/least_size.h"
#include "gui/app/platform_services.h"
#include "gui/app/program_icon.h"
#include "gui/app/progress_window.h"
#include "gui/app/qt_host.h"
#include "gui/app/sys_panel.h"
#include "gui/app/widget_names.h"
#include "gui/listview/found_page.h"
#include "gui/listview/hdl_file_list.h"
#include "gui/listview/list_look.h"
#include "gui/pages/disks_page.h"
#include "gui/pages/dup_notice.h"
#include "gui/pages/dupset_page.h"
#include "gui/pages/easy_page.h"
#include "gui/pages/ext_page.h"
#include "gui/pages/folder_grid.h"
#include "gui/pages/options_page.h"
#include "gui/pages/sel_dir.h"
#include "gui/pages/text_options.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace ferrant::gui {

namespace {

// The places of the pages in pgMain that the code turns to, in the order they are added.
constexpr int kTabEasy = 0, kTabExt = 1, kTabList = 2;

// The cast yields null when the installed host is not a TQtHost, so every caller tests the result.
TQtHost* qtHost() {
    return dynamic_cast<TQtHost*>(&uiHost());
}

} // namespace

// The name is part of the settings keys ("EasyPar" and "Text" give "EasyParText"), so changing one
// loses touch with the stored records. An empty result marks a mode with nothing to store, such as
// TMode::Large, and the save functions return on it.
QString modeName(TMode mode) {
    switch (mode) {
    case TMode::Find: return "Find";
    case TMode::Same: return "Same";
    case TMode::Text: return "Text";
    case TMode::DupSet: return "DupSet";
    case TMode::Disk: return "Disk";
    default: return {};
    }
}

TfrmMain::TfrmMain()
    : easy_(std::make_unique<EasyPar>()), ext_(std::make_unique<ExtPar>()),
      dupSet_(std::make_unique<DupSetPar>()), largeEasy_(std::make_unique<EasyPar>()),
      largeExt_(std::make_unique<ExtPar>()) {
    setObjectName("frmMain");
    // The name is joined on without a separator, so programFolder() has to end in a slash.
    helpFile = QString::fromStdString(platform::programFolder()) + "Ferrant.html";
    buildWindow();
    // openTextOptions() reaches the dialog through this function. The dialog lives on the stack,
    // so openModal_, which the tray code uses to hide and show it, must be cleared before it goes
    // out of scope. result is written only after an accepted and confirmed dialog.
    textDialog = [this](bool simpleActive, const EasyPar& easy, const ExtPar& ext, TextPar& result) {
        TfrmText dialog(simpleActive ? easy.textPar : ext.textPar, this);
        openModal_ = &dialog;
        bool ok = dialog.exec() == QDialog::Accepted && dialog.confirmed();
        openModal_ = nullptr;
        if (ok) result = dialog.result();
        return ok;
    };
    pgEasy->pickFolders = [this] { return TfrmSelDir::pick(this); };
    pgEasy->easyGrid->chooseFolder = [this](const QString& start) {
        return QFileDialog::getExistingDirectory(this, "Directories", start);
    };
    extPage->pickFolders = pgEasy->pickFolders;
    extPage->setChooseFolder(pgEasy->easyGrid->chooseFolder);
    extPage->setRecord(ext_.get());
    optionsPage->pickFolders = pgEasy->pickFolders;
    dupSetPage->pickFolders = pgEasy->pickFolders;
    dupSetPage->setChooseFolder(pgEasy->easyGrid->chooseFolder);
    optionsPage->trayChanged = [this] { updateTray(); };
    optionsPage->rereadOptions = [] { loadOptions(); };
    for (QWidget* w : findChildren<QWidget*>())
        if (!w->toolTip().isEmpty()) w->setToolTipDuration(kHintDuration);
    if (auto* host = qtHost()) host->setMainWindow(this);
    FormCreate();
}

// The application filter goes first, so that events sent during the teardown no longer reach
// eventFilter(). FormClose() runs here only if no close event ran it. The jobs are freed while the
// pages still exist, because freeJobs() resets the counters on pgList.
TfrmMain::~TfrmMain() {
    qApp->removeEventFilter(this);
    if (!closed_) FormClose();
    freeJobs();
    if (auto* host = qtHost()) host->setMainWindow(nullptr);
}

void TfrmMain::buildWindow() {
    setWindowTitle("Ferrant 4.6");
    resize(945, 597);

    auto* left = new QWidget(this);
    left->setObjectName("leftPanel");
    auto* leftLayout = new QVBoxLayout(left);
    modeButtons_ = new QButtonGroup(this);
    modeButtons_->setExclusive(true);
    // Makes one button of the left panel; the order of the calls below is the order on the screen.
    // All six share the exclusive group, so pressing one releases the others, although Options and
    // Help choose no mode.
    auto button = [&](QPushButton*& b, const char* objectName, const QString& caption, const char* icon) {
        b = new QPushButton(QIcon::fromTheme(icon), caption, left);
        nameWidget(b, objectName, caption);
        b->setCheckable(true);
        b->setMinimumHeight(40);
        b->setStyleSheet("text-align: left; padding-left: 8px;");
        modeButtons_->addButton(b);
        leftLayout->addWidget(b);
    };
    button(mainBtnSame, "mainBtnSame", "Find &Duplicate Files", "edit-copy");
    button(mainBtnText, "mainBtnText", "Search &Text", "edit-find-replace");
    // Alt+S is the pages' "&Search"; this button takes Alt+F.
    button(mainBtnSearch, "mainBtnSearch", "Search &Files", "edit-find");
    button(mainBtnDisk, "mainBtnDisk", "Disks &Overview", "drive-harddisk");
    button(mainBtnOptions, "mainBtnOptions", "O&ptions", "preferences-system");
    button(mainBtnHelp, "mainBtnHelp", "&Help", "help-browser");
    leftLayout->addStretch();
    logo = new QLabel("<b style='font-size:18pt'>Ferrant</b><br>4.6", left);
    logo->setObjectName("logo");
    logo->setAlignment(Qt::AlignCenter);
    logo->installEventFilter(this);
    leftLayout->addWidget(logo);
    // As wide as the design has it, or as the mode buttons need with a larger font.
    left->setFixedWidth(std::max(200, left->sizeHint().width()));

    dupMenu = new QMenu(this);
    dupMenu->setObjectName("dupMenu");
    QAction* within = dupMenu->addAction("&Within drives && folders");
    within->setObjectName("miDupWithin");
    QAction* against = dupMenu->addAction("&Against another set of folders");
    against->setObjectName("miDupAgainst");
    connect(within, &QAction::triggered, this, [this] { chooseMode(TMode::Same); });
    connect(against, &QAction::triggered, this, [this] { chooseMode(TMode::DupSet); });
    mainBtnSame->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(mainBtnSame, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { dupMenu->exec(mainBtnSame->mapToGlobal(p)); });

    helpMenu = new QMenu(this);
    helpMenu->setObjectName("helpMenu");
    QAction* content = helpMenu->addAction("&Content");
    content->setObjectName("miHelpContent");
    QAction* about = helpMenu->addAction("&About Ferrant...");
    about->setObjectName("miHelpAbout");
    QAction* dataPath = helpMenu->addAction("Open &Data-Path in File Manager");
    dataPath->setObjectName("miHelpDataPath");
    connect(content, &QAction::triggered, this, [this] { openHelp(1); });
    connect(about, &QAction::triggered, this, &TfrmMain::showAbout);
    connect(dataPath, &QAction::triggered, this, &TfrmMain::openDataFolder);

    connect(mainBtnSearch, &QPushButton::clicked, this, [this] { chooseMode(TMode::Find); });
    connect(mainBtnSame, &QPushButton::clicked, this, [this] { chooseMode(TMode::Same); });
    connect(mainBtnText, &QPushButton::clicked, this, [this] { chooseMode(TMode::Text); });
    connect(mainBtnDisk, &QPushButton::clicked, this, [this] { chooseMode(TMode::Disk); });
    connect(mainBtnOptions, &QPushButton::clicked, this, &TfrmMain::enterOptions);
    connect(mainBtnHelp, &QPushButton::clicked, this, [this] {
        pressModeButton(mode_); // the help button opens its menu and keeps the mode's button pressed
        // Below the button, wherever the mouse is: it may have been pressed from the keyboard.
        helpMenu->popup(mainBtnHelp->mapToGlobal(QPoint(0, mainBtnHelp->height())));
    });

    pgMain = new QTabWidget(this);
    pgMain->setObjectName("pgMain");
    pgEasy = new TEasyPage(pgMain);
    pgExtended = extPage = new TExtPage(pgMain);
    pgList = new TFoundPage(pgMain);
    pgOptions = optionsPage = new TOptionsPage(options(), pgMain);
    pgDupSet = dupSetPage = new TDupSetPage(pgMain);
    pgDisks = disksPage = new TDisksPage(pgMain);
    // The first three tabs must stay in this order, since kTabEasy, kTabExt and kTabList are their
    // indexes; the other pages are found by pointer.
    pgMain->addTab(pgEasy, "Search Parameters");
    pgMain->addTab(pgExtended, "Ext.Parameters");
    pgMain->addTab(pgList, "Found Files");
    pgMain->addTab(pgOptions, "Options");
    pgMain->addTab(pgDupSet, "Dup.Files by Set");
    pgMain->addTab(pgDisks, "Disks Overview");
    auto* closeArea = new QToolButton(pgMain);
    closeArea->setObjectName("btnClosePages");
    closeArea->setAccessibleName("Close");
    closeArea->setToolTip("Close");
    closeArea->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    closeArea->setAutoRaise(true);
    pgMain->setCornerWidget(closeArea, Qt::TopRightCorner);
    connect(closeArea, &QToolButton::clicked, this, &TfrmMain::closePageArea);
    // Turning to a page runs its show step. The visibility test keeps tab changes made while the
    // page area is hidden from loading records, and listView_ is null while no search has a list.
    connect(pgMain, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == kTabEasy && pgMain->isVisible()) pgEasyShow();
        if (index == kTabExt && pgMain->isVisible()) pgExtendedShow();
        if (index == kTabList && listView_) listView_->showListPage();
    });
    pgMain->hide();

    sysPanel = new TSysPanel(this);

    auto* right = new QVBoxLayout;
    right->addWidget(pgMain, 1);
    right->addWidget(sysPanel, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(left);
    layout->addLayout(right, 1);
    // The smallest window shows every page of every mode whole; 652 x 492 at the least.
    new TLeastSize(this, left, {pgMain, sysPanel}, QSize(652, 492));

    connect(pgEasy->btnSearch, &QPushButton::clicked, this, &TfrmMain::btnSearchClick);
    connect(pgEasy->btnTextChange, &QPushButton::clicked, this, &TfrmMain::openTextOptions);
    connect(pgEasy->btnHelp, &QPushButton::clicked, this, [this] { openHelp(10041); });
    connect(pgList->btnHelp, &QPushButton::clicked, this, [this] { openHelp(10043); });
    connect(dupSetPage->btnSearch, &QPushButton::clicked, this, &TfrmMain::btnSearchDupClick);
    connect(dupSetPage->btnHelp, &QPushButton::clicked, this, [this] { openHelp(10041); });
    connect(optionsPage->btnHelp, &QPushButton::clicked, this, [this] { openHelp(10045); });
    connect(extPage->btnSearch, &QPushButton::clicked, this, &TfrmMain::btnSearchExtClick);
    connect(extPage->btnTextChange, &QPushButton::clicked, this, &TfrmMain::openTextOptions);
    connect(extPage->btnHelp, &QPushButton::clicked, this, [this] { openHelp(10042); });
    connect(extPage->btnDefaults, &QPushButton::clicked, this, &TfrmMain::restoreExtDefaults);
    connect(disksPage->btnFindLarge, &QPushButton::clicked, this, &TfrmMain::btnFindLargeClick);
    connect(disksPage->edLargeFolder, &QLineEdit::returnPressed, this, &TfrmMain::btnFindLargeClick);
    connect(disksPage->btnHelp, &QPushButton::clicked, this, [this] { openHelp(10040); });

    auto* helpKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
    helpKey->setContext(Qt::WindowShortcut);
    connect(helpKey, &QShortcut::activated, this, [this] { openHelp(helpContext()); });

    // Key preview: the window sees Esc before its controls (a field would keep it otherwise).
    qApp->installEventFilter(this);
    // The grid's menu from the keyboard opens at the current row, which it acts on.
    for (QKeySequence keys :
         {QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_M)),
          QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus)),
          QKeySequence(QKeyCombination(Qt::ShiftModifier, Qt::Key_F10)), QKeySequence(Qt::Key_Menu)}) {
        auto* menuKey = new QShortcut(keys, pgList->grid);
        menuKey->setContext(Qt::WidgetWithChildrenShortcut);
        connect(menuKey, &QShortcut::activated, this, &TfrmMain::gridMenuAtCurrentRow);
    }
}

// --- Start-up and shut-down ---------------------------------------------------------------------

void TfrmMain::FormCreate() {
    QApplication::setApplicationName("Ferrant");
    readIniSettings();
    // Working files go into a locked folder of this run's own (removed at the end, or by the next
    // start when this one is killed).
    openRunFolder();
    // A store that cannot be opened says so itself, with the reason.
    openSettingsStore();
    // updateTray() and the duplicate notice below read these options, so they must be loaded by
    // then.
    loadOptions();
    optionsPage->showOptionsPage();
    // The grid's look: the stored font and selection colour, else the desktop's.
    loadListOptions(settingsStore(), desktopGridDesign(), listOptions());
    pgList->applyListOptions(listOptions());
    readDrives();
    sysPanel->fillSystemPanel();
    updateTray();
    if (options().showDupNotice) {
        TfrmDupWarning notice(this);
        notice.exec();
        // dontShowAgain() is the opposite of the option, so true gives 0. The value stays in
        // memory until FormClose() calls saveOptions().
        options().showDupNotice = notice.dontShowAgain() ? 0 : 1;
    }
}

// Runs once per window: closed_ is set first, and both closeEvent() and the destructor test it.
// The pages are collected here, so they must still exist.
void TfrmMain::FormClose() {
    closed_ = true;
    saveOptions();
    if (mode_ == TMode::DupSet) saveDupSetPar();
    if (hasParamPages(mode_)) {
        saveEasyPar();
        SaveExtPar(true);
    }
    if (auto* host = qtHost()) host->progressClose();
    if (tray) tray->hide();
    (void)platform::removeTree(frnSettings().tempFolder + "arch/"); // silently, as it is
}

void TfrmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The pages' show steps do nothing while pgMain is invisible, so the arguments are read at the
    // first show and not in the constructor. The window is shown again after a job hid it, and the
    // flag keeps the arguments from being applied a second time.
    if (!commandLineRead_) {
        commandLineRead_ = true;
        QStringList args = QCoreApplication::arguments();
        if (!args.isEmpty()) args.removeFirst();
        readCommandLine(args);
    }
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    if (!closed_) FormClose();
    event->accept();
}

void TfrmMain::changeEvent(QEvent* event) {
    // Minimizing becomes hiding when a visible tray icon can bring the window back. The minimized
    // state is cleared so that a later show does not restore it minimized, and hide() is queued
    // because the state change is still being handled.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) &&
        options().minimizeToTray && tray && tray->isVisible()) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        QMetaObject::invokeMethod(this, &QWidget::hide, Qt::QueuedConnection);
    }
    // The dialogs are windows of their own, which the window system does not keep above the main
    // window: when the blocked main window is activated (a click on it or on its taskbar button),
    // the open dialog comes to the front instead.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        QPointer<QWidget> modal = QApplication::activeModalWidget();
        if (modal && modal != this && modal->isVisible()) {
            // The call is queued, so the dialog may be gone when it runs; the QPointer is then
            // null and nothing happens.
            QMetaObject::invokeMethod(
                modal,
                [modal] {
                    if (!modal) return;
                    modal->raise();
                    modal->activateWindow();
                },
                Qt::QueuedConnection);
        }
    }
    QWidget::changeEvent(event);
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (listView_ && pgMain->currentWidget() == pgList) {
        listView_->fitColumns();
        listView_->mergeVisibleTextLines(); // more or fewer rows are visible now
    }
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    // The filter sits on the application and sees the keys of other windows too; window() == this
    // limits it to this one. An open dialog or menu keeps its own Esc, and Esc with a modifier
    // goes through to the control.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this && !QApplication::activeModalWidget() &&
        !QApplication::activePopupWidget()) {
        escapePressed();
        return true;
    }
    // A menu asked for from the keyboard (the platform's Menu key) opens at the current row, not
    // at the top-left cell the view would hand on.
    if (event->type() == QEvent::ContextMenu && watched == pgList->grid &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
        gridMenuAtCurrentRow();
        return true;
    }
    if (watched == logo && event->type() == QEvent::MouseButtonDblClick) {
        showAbout();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmMain::gridMenuAtCurrentRow() {
    if (!listView_) return;
    const QRect cell = pgList->grid->visualRect(pgList->grid->currentIndex());
    listView_->popupAt(cell.isValid() ? cell.center() : QPoint(10, 10), false);
}

void TfrmMain::readCommandLine(const QStringList& args) {
    if (args.isEmpty()) return;
    // Only the switch is compared in lower case; the folder keeps its spelling. "/TEXT docs"
    // chooses the text search on docs, while an unknown word that is no folder either ends the
    // call without a message.
    const QString s = args[0].toLower();
    TMode newMode = s == "/search"      ? TMode::Find
                    : s == "/text"      ? TMode::Text
                    : s == "/duplicate" ? TMode::Same
                                        : TMode::None;
    // A folder alone (a folder dropped on the launcher) opens the file search on it.
    if (newMode == TMode::None && QFileInfo(args[0]).isDir()) return readCommandLine({"/search", args[0]});
    if (newMode == TMode::None) return;
    const QString folder = args.size() > 1 ? args[1] : QString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        ShowErrorByNumber(62);
        return;
    }
    // The page is loaded before the folder row is added, since loading the stored record
    // afterwards could replace the row. setCurrentIndex() overrides the choice of
    // showParamPages(), which may have turned to the extended page.
    leaveMode();
    mode_ = newMode;
    showParamPages();
    pgMain->setCurrentIndex(kTabEasy);
    pgEasyShow();
    // The folder is made absolute and ends in a slash: "docs" started from /home/me becomes
    // "/home/me/docs/". The loop below compares the row paths with this form and leaves only the
    // matching row checked.
    QString path = QFileInfo(folder).absoluteFilePath();
    if (!path.endsWith('/')) path += '/';
    pgEasy->easyGrid->addFolderRow(path, true);
    for (int r = 0; r < pgEasy->easyGrid->rowCount(); ++r) {
        bool hit = pgEasy->easyGrid->rowPath(r) == path;
        pgEasy->easyGrid->setRowChecks(r, hit, hit ? true : pgEasy->easyGrid->rowSubdirs(r));
    }
    saveEasyPar();
    pressModeButton(mode_);
    if (mode_ == TMode::Text) openTextOptions();
}

// --- Modes --------------------------------------------------------------------------------------

void TfrmMain::pressModeButton(TMode mode) {
    QPushButton* b = mode == TMode::Find                            ? mainBtnSearch
                     : mode == TMode::Same || mode == TMode::DupSet ? mainBtnSame
                     : mode == TMode::Text                          ? mainBtnText
                     : mode == TMode::Disk || mode == TMode::Large  ? mainBtnDisk
                                                                    : nullptr;
    if (b) {
        b->setChecked(true);
    } else if (QAbstractButton* c = modeButtons_->checkedButton()) {
        // An exclusive group refuses to release its checked button, so the rule is lifted for a
        // moment. This is the case for TMode::None, as when Help is pressed before a mode was
        // chosen.
        modeButtons_->setExclusive(false);
        c->setChecked(false);
        modeButtons_->setExclusive(true);
    }
}

void TfrmMain::setTabShown(QWidget* page, bool shown) {
    // Hiding the tab in front makes Qt turn to another one, so currentChanged, and with it a show
    // step, can run inside this call. mode_ must therefore be right before tabs are changed.
    pgMain->setTabVisible(pgMain->indexOf(page), shown);
}

bool TfrmMain::foundTabKept() const {
    // The Found Files tab survives a mode change as long as the last job found something; after
    // freeJobs() current_ is null and the answer is false.
    return current_ && current_->foundCount != 0;
}

// Must run before mode_ changes, because the save functions build their keys from it. Without a
// mode only the system panel is hidden. The page in front is remembered if it is one of the two
// parameter pages.
void TfrmMain::leaveMode() {
    sysPanel->hide();
    if (mode_ == TMode::None) return;
    disksPage->stopTimer();
    if (mode_ == TMode::DupSet) saveDupSetPar();
    if (hasParamPages(mode_)) {
        saveEasyPar();
        SaveExtPar(true);
    }
    QWidget* active = pgMain->currentWidget();
    saveSearchActivePage(active ? active->objectName() : QString());
}

// Duplicates by set and the disks overview have a page of their own and return early. The rest go
// to the parameter pages, which load the new mode's records; the text dialog opens last, so that
// it starts from the parameters just loaded.
void TfrmMain::chooseMode(TMode newMode) {
    leaveMode();
    mode_ = newMode;
    pressModeButton(newMode);
    if (newMode == TMode::DupSet) {
        showDupSetPages();
        return;
    }
    if (newMode == TMode::Disk) {
        pgMain->show();
        for (QWidget* p : {static_cast<QWidget*>(pgEasy), pgExtended, pgOptions, pgDupSet})
            setTabShown(p, false);
        setTabShown(pgList, foundTabKept());
        setTabShown(pgDisks, true);
        pgMain->setCurrentWidget(pgDisks);
        sysPanel->hide();
        disksPage->showPage();
        return;
    }
    showParamPages();
    if (newMode == TMode::Text) openTextOptions();
}

// The options are not a mode: mode_ keeps its value, so later saves and the Help button still
// refer to the mode the user came from. The second button pressed wins, because the group is
// exclusive.
void TfrmMain::enterOptions() {
    leaveMode();
    pressModeButton(mode_);
    mainBtnOptions->setChecked(true);
    pgMain->show();
    for (QWidget* p : {static_cast<QWidget*>(pgEasy), pgExtended, pgDupSet, pgDisks})
        setTabShown(p, false);
    setTabShown(pgList, foundTabKept());
    setTabShown(pgOptions, true);
    pgMain->setCurrentWidget(pgOptions);
    optionsPage->showOptionsPage();
    sysPanel->hide();
}

void TfrmMain::showParamPages() {
    if (mode_ == TMode::None) return;
    pgEasy->setMode(mode_);
    pgMain->show();
    sysPanel->hide();
    for (QWidget* p : {pgOptions, pgDisks, pgDupSet})
        setTabShown(p, false);
    setTabShown(pgList, foundTabKept());
    setTabShown(pgEasy, true);
    setTabShown(pgExtended, true);
    // A stored name other than "pgEasy" leads to the extended page. When the wanted page is
    // already in front, no currentChanged signal comes, so its show step is called directly.
    if (loadSearchActivePage() == "pgEasy") {
        if (pgMain->currentWidget() == pgEasy)
            pgEasyShow();
        else
            pgMain->setCurrentWidget(pgEasy); // its show step runs on the change
    } else if (pgMain->currentWidget() == pgExtended) {
        pgExtendedShow();
    } else {
        pgMain->setCurrentWidget(pgExtended); // its show step runs on the change
    }
}

void TfrmMain::showDupSetPages() {
    pgMain->show();
    sysPanel->hide();
    for (QWidget* p : {static_cast<QWidget*>(pgEasy), pgExtended, pgOptions, pgDisks})
        setTabShown(p, false);
    setTabShown(pgList, foundTabKept());
    setTabShown(pgDupSet, true);
    pgMain->setCurrentWidget(pgDupSet);
    pgDupSetShow();
}

void TfrmMain::pgDupSetShow() {
    if (!pgMain->isVisible() || mode_ != TMode::DupSet) return;
    dupSetPage->setPatternRows();
    TIni* store = settingsStore();
    if (store && store->ReadBlock("DupSet", dupSet_.get(), sizeof(DupSetPar))) {
        dupSetPage->showRecord(*dupSet_);
    } else {
        // The record is cleared so that nothing of a failed read is shown, and the page then puts
        // in its defaults. These reach dupSet_ when saveDupSetPar() collects the page.
        std::memset(dupSet_.get(), 0, sizeof(DupSetPar));
        dupSetPage->showRecord(*dupSet_);
        dupSetPage->applyDefaults();
    }
}

void TfrmMain::saveDupSetPar() {
    dupSetPage->collect(*dupSet_);
    TIni* store = settingsStore();
    if (!store || !store->WriteBlock("DupSet", dupSet_.get(), sizeof(DupSetPar)))
        ShowError("Error in ini.save, saveDupSetPar()");
}

void TfrmMain::saveSearchActivePage(const QString& pageName) {
    if (pageName != "pgEasy" && pageName != "pgExtended") return;
    if (modeName(mode_).isEmpty()) return;
    // The name goes into a block of 31 bytes: strncpy copies at most 30, and the zeroed last byte
    // ends the text. loadSearchActivePage() reads the same size and sets byte 30 itself, in case
    // the stored data has no end.
    char block[31] = {};
    std::strncpy(block, pageName.toUtf8().constData(), sizeof block - 1);
    TIni* store = settingsStore();
    if (!store ||
        !store->WriteBlock(("searchActivePage" + modeName(mode_)).toStdString(), block, sizeof block))
        ShowError("Error in saveSearchActivePage");
}

QString TfrmMain::loadSearchActivePage() {
    char block[31] = {};
    TIni* store = settingsStore();
    if (!store ||
        !store->ReadBlock(("searchActivePage" + modeName(mode_)).toStdString(), block, sizeof block))
        return "pgEasy";
    block[30] = 0;
    return QString::fromUtf8(block);
}

void TfrmMain::pgEasyShow() {
    if (!pgMain->isVisible() || !hasParamPages(mode_)) return;
    // The extended page is saved first, because the read below overwrites ext_ and would lose its
    // latest entries. SaveExtPar() itself leaves out a page that still holds another mode.
    if (extShown_) SaveExtPar(true);
    easyActive_ = true;
    easyShown_ = true;
    TIni* store = settingsStore();
    if (store &&
        store->ReadBlock(("EasyPar" + modeName(mode_)).toStdString(), easy_.get(), sizeof(EasyPar))) {
        pgEasy->showRecord(*easy_);
    } else {
        pgEasy->applyDefaults(mode_, driveTable());
    }
    easyPageMode_ = mode_;
    // The extended record of the mode, which the search hands to its job beside this page's.
    if (!store || !store->ReadBlock(("ExtPar" + modeName(mode_)).toStdString(), ext_.get(), sizeof(ExtPar)))
        applyExtDefaults();
    // From here on ext_ may be stored under this mode, although the extended page may still show
    // another. After Find and then Text, extRecordMode_ is Text while extPageMode_ stays Find
    // until the extended page is opened.
    extRecordMode_ = mode_;
    pgEasy->setMode(mode_);
    pgEasy->cbFileName->setFocus();
    pgEasy->refreshTextLine(easy_->textPar);
}

void TfrmMain::applyExtDefaults() {
    // Fields not set below stay zero. Clearing by bytes works only while ExtPar is a plain struct
    // without owning members.
    std::memset(ext_.get(), 0, sizeof(ExtPar));
    setFixedText(ext_->filePatterns[0], "*.*");
    int slot = 0;
    // slot moves on only for a usable drive, so the folders stand without gaps: when the second of
    // three drives could not be read, the third takes slot 1. kMaxFolders ends the list.
    for (int i = 0; i < driveTable().Count() && slot < kMaxFolders; ++i) {
        const TmyDrive& d = driveTable().Objects(i);
        if (!d.volumeInfoRead || d.root.empty()) continue;
        setFixedText(ext_->dirs[slot], d.root);
        ext_->dirSearch[slot] = ext_->dirSubdirs[slot] = 1;
        ++slot;
    }
    const double now = platform::oleDateNow();
    ext_->dateKind = 0;
    ext_->date = ext_->dateFrom = ext_->dateTo = now;
    ext_->sizeKind = 0;
    ext_->sizeCompare = 1;
    if (mode_ == TMode::Same) ext_->sameContent = 1;
}

void TfrmMain::saveEasyPar() {
    // Until its show step ran for this mode the page holds another mode's record, which must not
    // be stored under this mode's name.
    if (easyPageMode_ != mode_) return;
    // The record is stored as the raw bytes of EasyPar, so the struct's layout is part of the
    // stored format.
    pgEasy->collect(*easy_);
    if (modeName(mode_).isEmpty()) return;
    TIni* store = settingsStore();
    if (!store ||
        !store->WriteBlock(("EasyPar" + modeName(mode_)).toStdString(), easy_.get(), sizeof(EasyPar)))
        ShowError("Error in ini.save, saveEasyPar()");
}

// The counterpart of pgEasyShow(): the simple page is saved first, then ext_ is read afresh. Both
// mode marks are set here, since the record is also shown on the page and SaveExtPar() may collect
// it from now on.
void TfrmMain::pgExtendedShow() {
    if (!pgMain->isVisible() || !hasParamPages(mode_)) return;
    if (easyShown_) saveEasyPar();
    easyActive_ = false;
    extShown_ = true;
    extPage->setMode(mode_);
    extPage->setPatternRows();
    TIni* store = settingsStore();
    if (!store || !store->ReadBlock(("ExtPar" + modeName(mode_)).toStdString(), ext_.get(), sizeof(ExtPar)))
        applyExtDefaults();
    extPage->showRecord(*ext_);
    extPageMode_ = extRecordMode_ = mode_;
    extPage->loadParamNames();
    extPage->refreshTextLine(ext_->textPar);
}

void TfrmMain::restoreExtDefaults() {
    // applyExtDefaults() clears the whole record, so the text parameters are set aside and put
    // back: the defaults button leaves the search text alone. The restored defaults are stored
    // with the next SaveExtPar(true).
    const TextPar text = ext_->textPar;
    applyExtDefaults();
    ext_->textPar = text;
    extPage->showRecord(*ext_);
}

void TfrmMain::SaveExtPar(bool store) {
    // The page holds another mode's record until its show step ran for this mode: collecting it
    // then would store that mode's patterns and folders under this mode's name.
    // Likewise the record is stored only under the mode it was read for.
    if (extPageMode_ == mode_) extPage->collect(*ext_);
    // With the extended page still on Find and the mode on Text, the page was skipped above, and
    // the record is stored only if it was read for Text, as pgEasyShow() does. With store false
    // the page is collected into ext_ and nothing is written.
    if (!store || modeName(mode_).isEmpty() || extRecordMode_ != mode_) return;
    TIni* s = settingsStore();
    if (!s || !s->WriteBlock(("ExtPar" + modeName(mode_)).toStdString(), ext_.get(), sizeof(ExtPar)))
        ShowError("Error in ini.save, SaveExtPar()");
}

void TfrmMain::openTextOptions() {
    if (!textDialog) return;
    // The dialog starts from the simple record when that page is in use or the extended one was
    // never shown. Both records get the accepted text, so the two pages agree whichever one starts
    // the search; a cancelled dialog changes nothing.
    TextPar result{};
    if (!textDialog(easyActive_ || !extShown_, *easy_, *ext_, result)) return;
    easy_->textPar = result;
    ext_->textPar = result;
    pgEasy->refreshTextLine(easy_->textPar);
    extPage->refreshTextLine(ext_->textPar);
    saveEasyPar();
    SaveExtPar(true);
}

// The mode stays chosen while the system panel is shown. The entries are stored now, although the
// pages keep their contents.
void TfrmMain::closePageArea() {
    pgMain->hide();
    disksPage->stopTimer();
    if (mode_ == TMode::DupSet) saveDupSetPar();
    if (hasParamPages(mode_)) {
        saveEasyPar();
        SaveExtPar(true);
    }
    sysPanel->show();
}

void TfrmMain::escapePressed() {
    if (QApplication::activeModalWidget()) return;
    if (pgMain->isVisible())
        closePageArea();
    else
        close();
}

// --- Searches -----------------------------------------------------------------------------------

void TfrmMain::freeJobs() {
    // Each job leaves the grid before it goes, since its controller reads its list.
    listView_.reset();
    pgList->resetCounters();
    // Each search empties all slots before it fills one, so at most one job exists at a time.
    // current_ points to that job and must not outlast it.
    for (auto* slot : {&jobFind_, &jobSame_, &jobText_, &jobLarge_, &jobDupSet_})
        slot->reset();
    current_ = nullptr;
}

bool TfrmMain::currentJobThreaded() const {
    return current_ && current_->multiThreaded;
}

void TfrmMain::btnSearchClick() {
    // The pages are collected and stored first, so that prepSearchDirs(), the check and the job
    // work on what the user sees. Each early return comes before freeJobs(), so a refused search
    // leaves the earlier results in place.
    saveSearchActivePage("pgEasy");
    saveEasyPar();
    SaveExtPar(true);
    prepSearchDirs(true, *easy_, *ext_, frnSettings().optimizeSearchList);
    if (!checkEasyPar(mode_, *easy_, pgEasy->easyGrid->anySearchChecked())) return;
    // This points to the member slot and not to a job, so it stays valid when freeJobs() empties
    // the slots.
    std::unique_ptr<TFunc>* slot = mode_ == TMode::Find   ? &jobFind_
                                   : mode_ == TMode::Same ? &jobSame_
                                   : mode_ == TMode::Text ? &jobText_
                                                          : nullptr;
    if (!slot) return;
    std::unique_ptr<TFunc> job = makeSearchJob(mode_, true, *easy_, *ext_);
    if (!job) return;
    freeJobs();
    *slot = std::move(job);
    // attachList() turns a job away unless it is current_ and a list view exists, so both are set
    // before Go(). Only a text search gives the list its text parameters, which lie in the
    // window's own record.
    current_ = slot->get();
    listView_ = std::make_unique<ThdlFileList>(current_->mode, *pgList,
                                               mode_ == TMode::Text ? &easy_->textPar : nullptr);
    current_->Go();
}

// Takes the same course as btnSearchClick(), but collects and stores only the extended page, and
// the job is told that it does not come from the simple one. A mode without a job is reported to
// the user here.
void TfrmMain::btnSearchExtClick() {
    saveSearchActivePage("pgExtended");
    SaveExtPar(true);
    prepSearchDirs(false, *easy_, *ext_, frnSettings().optimizeSearchList);
    if (!checkExtPar(mode_, *ext_, extPage->anySearchChecked(), options().textExclusions)) return;
    std::unique_ptr<TFunc>* slot = mode_ == TMode::Find   ? &jobFind_
                                   : mode_ == TMode::Same ? &jobSame_
                                   : mode_ == TMode::Text ? &jobText_
                                                          : nullptr;
    if (!slot) return;
    std::unique_ptr<TFunc> job = makeSearchJob(mode_, false, *easy_, *ext_);
    if (!job) {
        ShowInformation("The duplicate file search is not available in this version yet.");
        return;
    }
    freeJobs();
    *slot = std::move(job);
    current_ = slot->get();
    listView_ = std::make_unique<ThdlFileList>(current_->mode, *pgList,
                                               mode_ == TMode::Text ? &ext_->textPar : nullptr);
    current_->Go();
}

void TfrmMain::btnSearchDupClick() {
    saveDupSetPar();
    if (!checkDupSetPar(*dupSet_, dupSetPage->dupSourcePaths->anySearchChecked(),
                        dupSetPage->dupSearchPaths->anySearchChecked()))
        return;
    freeJobs();
    jobDupSet_ = std::make_unique<TDupSet>(*dupSet_, *easy_);
    current_ = jobDupSet_.get();
    listView_ = std::make_unique<ThdlFileList>(current_->mode, *pgList, nullptr);
    current_->Go();
}

void TfrmMain::btnFindLargeClick() {
    // New records are filled on the side, so a refused folder leaves the mode, the earlier results
    // and the last such search's records untouched.
    auto easy = std::make_unique<EasyPar>();
    auto ext = std::make_unique<ExtPar>();
    if (!prepareLargestSearch(disksPage->largeFolder().toStdString(), *easy, *ext)) {
        disksPage->edLargeFolder->setFocus();
        return;
    }
    disksPage->stopTimer();
    // modeName() has no name for Large, so leaving this mode stores no parameters. The old job is
    // then freed before largeEasy_ and largeExt_ are exchanged, so that it does not outlive the
    // records it was built from.
    mode_ = TMode::Large;
    freeJobs();
    largeEasy_ = std::move(easy);
    largeExt_ = std::move(ext);
    jobLarge_ = std::make_unique<TFindLarge>(true, disksPage->largeCount(), *largeExt_, *largeEasy_);
    current_ = jobLarge_.get();
    listView_ = std::make_unique<ThdlFileList>(current_->mode, *pgList, nullptr);
    current_->Go();
}

void TfrmMain::hideForJob() {
    setTabShown(pgList, false);
    hide();
}

void TfrmMain::attachList(TFunc& job) {
    // A job that is no longer the current one must not put its list into the grid. modalOpened
    // records the dialog that the list opens, so that the tray can hide and show it with the
    // window.
    if (&job != current_ || !listView_) return;
    listView_->modalOpened = [this](QWidget* dialog) { openModal_ = dialog; };
    listView_->attachList(job.displayedList(), &job);
}

void TfrmMain::showFoundPage(const TFoundLabels& labels) {
    show();
    raise();
    activateWindow();
    pgMain->show();
    sysPanel->hide();
    setTabShown(pgList, true);
    pgList->lFoundFiles->setText(QString::fromStdString(labels.foundFiles));
    pgList->lTotalSize->setText(QString::fromStdString(labels.totalSize));
    pgList->lDelFiles->setText(QString::fromStdString(labels.deletedFiles));
    pgList->lDelSize->setText(QString::fromStdString(labels.deletedSize));
    pgList->lSelFiles->setText(QString::fromStdString(labels.selectedFiles));
    pgList->lFoundText->setText(QString::fromStdString(labels.foundText));
    pgList->lDupFiles->setText(QString::fromStdString(labels.dupFiles));
    pgList->lDupGroups->setText(QString::fromStdString(labels.dupGroups));
    pgList->lDupSize->setText(QString::fromStdString(labels.dupSize));
    if (pgMain->currentWidget() == pgList) {
        if (listView_) listView_->showListPage();
    } else {
        pgMain->setCurrentWidget(pgList); // the list page's show step runs on the change
    }
    if (!labels.status.empty())
        pgList->setStatus(QString::fromStdString(labels.status),
                          QString::fromStdString(labels.statusDetails));
    if (auto* host = qtHost()) host->progressClose();
}

// Brings the window back to the pages the search came from. It is shown first, because the show
// steps return at once while pgMain is invisible. The largest-files search is known by its job's
// mode and returns to the disks page; the others go by mode_.
void TfrmMain::returnFromProgress() {
    show();
    if (current_ != nullptr && current_->mode == TMode::Large) {
        // Back to the page the search was started from.
        pgMain->show();
        sysPanel->hide();
        setTabShown(pgDisks, true);
        setTabShown(pgList, foundTabKept());
        pgMain->setCurrentWidget(pgDisks);
    } else if (mode_ == TMode::DupSet) {
        showDupSetPages();
    } else {
        showParamPages();
    }
    if (auto* host = qtHost()) host->progressClose();
}

// --- Tray, help, about --------------------------------------------------------------------------

void TfrmMain::updateTray() {
    // The icon is made on first need and afterwards only shown or hidden, so its menu and
    // connections are made once. Where the desktop has no tray, minimizing stays ordinary, since
    // changeEvent() asks for a visible icon.
    const bool wanted = options().minimizeToTray != 0 && QSystemTrayIcon::isSystemTrayAvailable();
    if (wanted && !tray) {
        tray = new QSystemTrayIcon(programIcon(), this);
        tray->setObjectName("trayIcon");
        tray->setToolTip("Ferrant");
        auto* menu = new QMenu(this);
        QAction* showItem = menu->addAction("Show");
        showItem->setObjectName("miTrayShow");
        connect(showItem, &QAction::triggered, this, &TfrmMain::trayShow);
        tray->setContextMenu(menu);
        connect(tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
            if (r == QSystemTrayIcon::DoubleClick || r == QSystemTrayIcon::Trigger) trayDoubleClick();
        });
    }
    if (tray) tray->setVisible(wanted);
}

void TfrmMain::trayDoubleClick() {
    auto* host = qtHost();
    // While a progress window exists the icon acts on that window alone, and the main window stays
    // hidden for the job. Otherwise an open dialog follows the main window, since it is a window
    // of its own.
    if (host && host->progressWindow()) {
        QWidget* p = static_cast<QWidget*>(host->progressWindow());
        p->setVisible(!p->isVisible());
        return;
    }
    const bool show = !isVisible();
    setVisible(show);
    if (openModal_) openModal_->setVisible(show);
}

void TfrmMain::trayShow() {
    auto* host = qtHost();
    if (host && host->progressWindow()) {
        static_cast<QWidget*>(host->progressWindow())->show();
        return;
    }
    showNormal();
    raise();
    activateWindow();
    if (openModal_) openModal_->show();
}

void TfrmMain::showAbout() {
    QMessageBox::about(
        this, "About Ferrant",
        "<b>Ferrant 4.6</b><p>A disk utility: find files, duplicates and text, list the largest "
        "files, and act on what was found.</p>");
}

int TfrmMain::helpContext() const {
    if (!pgMain->isVisible()) return 1;
    QWidget* page = pgMain->currentWidget();
    if (page == pgEasy || page == pgDupSet) return 10041;
    if (page == pgExtended) return 10042;
    if (page == pgList) return 10043;
    if (page == pgDisks) return 10040;
    if (page == pgOptions) {
        // The inner pages "General", "Archives" and "Exclusions" carry 10045 to 10047.
        auto* inner = pgOptions->findChild<QTabWidget*>("pgOptionsInner");
        // With the second inner page in front currentIndex() is 1 and the result 10046; an index
        // of -1, from an empty tab widget, is raised to 0.
        return 10045 + (inner ? std::max(0, inner->currentIndex()) : 0);
    }
    return 1;
}

void TfrmMain::openHelp(int context) {
    const QString file = helpFile;
    if (!QFileInfo::exists(file)) {
        ShowInformation("The help file is not installed: " + file.toStdString());
        return;
    }
    QUrl url = QUrl::fromLocalFile(file);
    // The context becomes the fragment, so 10041 opens the help file at #10041.
    url.setFragment(QString::number(context));
    openUrlOrSay(url);
}

void TfrmMain::openDataFolder() {
    // The folder is handed over as raw bytes, so a name that is not valid UTF-8 is not altered by
    // a conversion to QString here.
    exploreFolderOrSay(QByteArray::fromStdString(frnSettings().dataFolder));
}

} // namespace ferrant::gui
