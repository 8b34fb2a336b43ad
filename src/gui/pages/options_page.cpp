/*
 * Shows an options record on three tabs and updates it as the user edits, with no OK step. A plain
 * box writes its own flag, a click in the archive table flips one choice, and an edit in an
 * exclusion grid copies that whole grid to the record. In the other direction showOptionsPage
 * fills the widgets, with filling_ and a signal blocker keeping this from being taken for an edit.
 * It also creates the cells of the archive table, so it must run before the archive handlers can
 * work. The callbacks rereadOptions, trayChanged and pickFolders may be left unset.
 */
#include "gui/pages/options_page.h"

#include "core/settings/options.h"
#include "gui/app/widget_names.h"
#include "gui/pages/bold_caption.h"
#include "gui/pages/folder_grid.h"
#include "gui/pages/page_parts.h"
#include "gui/pages/pattern_grid.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include <cstring>
#include <memory>

namespace ferrant::gui {

namespace {

// Name t - 1 belongs to archive type t, and the same index is the table row: TAR is type 6 and
// stands in row 5.
const char* const kArchiveNames[kArchiveTypes] = {"ZIP", "CAB", "ARJ", "LZH", "RAR", "TAR", "7Z"};

void setStruck(QTableWidgetItem* item, bool struck) {
    QFont f = item->font();
    f.setItalic(struck);
    f.setStrikeOut(struck);
    item->setFont(f);
}

} // namespace

// The widgets are built here but not filled; showOptionsPage gives them their values. The boxes
// keep references to fields of the record, so it must stay at its address while the page lives.
TOptionsPage::TOptionsPage(TOptions& o, QWidget* parent) : QWidget(parent), o_(o) {
    setObjectName("pgOptions");
    pgOptionsInner = new QTabWidget(this);
    pgOptionsInner->setObjectName("pgOptionsInner");
    pgOptionsInner->addTab(buildGeneral(), "General");
    pgOptionsInner->addTab(buildArchives(), "Archives");
    pgOptionsInner->addTab(buildExclusions(), "Exclusions");
    btnRestoreAll = pageButton(this, "btnRestoreAll", "Restore ALL previous settings");
    btnHelp = pageButton(this, "btnOptionsHelp", "Help");
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(btnRestoreAll);
    bottom->addStretch();
    bottom->addWidget(btnHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pgOptionsInner, 1);
    layout->addLayout(bottom);
    connect(btnRestoreAll, &QPushButton::clicked, this, [this] {
        // The record has to be reread before it is shown. trayChanged is called by hand because
        // showOptionsPage sets filling_, which stops the handler of cbTray from calling it.
        if (rereadOptions) rereadOptions();
        showOptionsPage();
        if (trayChanged) trayChanged();
    });
    connect(pgOptionsInner, &QTabWidget::currentChanged, this, [this](int index) {
        // Index 2 is "Exclusions", by the order of the addTab calls above; a tab added before it
        // would shift the number.
        if (index == 2) exclFilesOpt->setPageRows();
    });
}

// The handler holds a reference to the one flag byte it was given, so a toggle, by the user or by
// setChecked, is stored at once as 0 or 1. While filling_ is set it stores nothing, because the
// value shown has just come from the record.
QCheckBox* TOptionsPage::optionBox(QWidget* parent, const char* objectName, const QString& caption,
                                   std::uint8_t& flag) {
    auto* b = new QCheckBox(caption, parent);
    nameWidget(b, objectName, caption);
    boldWhileChecked(b);
    connect(b, &QCheckBox::toggled, this, [this, &flag](bool on) {
        if (!filling_) flag = on ? 1 : 0;
    });
    return b;
}

QWidget* TOptionsPage::buildGeneral() {
    auto* page = new QWidget(this);
    page->setObjectName("tabGeneral");
    cbShowProgress = optionBox(
        page, "cbShowProgress",
        "Show search progress. Disabling this options will make searches slightly faster.", o_.showProgress);
    cbTray = optionBox(page, "cbTray", "Minimize to System Tray", o_.minimizeToTray);
    cbMultiThread = optionBox(page, "cbMultiThread", "Enable multi-threaded file search", o_.multiThreaded);
    // Qt calls slots in the order of their connection. The handler from optionBox was connected
    // first, so minimizeToTray already has the new value when trayChanged runs.
    connect(cbTray, &QCheckBox::toggled, this, [this] {
        if (!filling_ && trayChanged) trayChanged();
    });
    auto* layout = new QVBoxLayout(page);
    for (QCheckBox* b : {cbShowProgress, cbTray, cbMultiThread})
        layout->addWidget(b);
    layout->addStretch();
    return page;
}

QWidget* TOptionsPage::buildArchives() {
    auto* page = new QWidget(this);
    page->setObjectName("tabArchives");
    auto* line = new QLabel(
        "In this list you can fine-tune which archives should be considered for which function.", page);
    line->setWordWrap(true);
    cbArchives =
        optionBox(page, "cbArchives",
                  "Search inside archives.  Disabling this option will make searches faster but obviously "
                  "won't find files within archives. You can fine-tune archive searches in the list below.",
                  o_.searchArchives);
    // The caption is long: it wraps in a label beside the box, bold with it.
    auto* archivesCaption = new QLabel(cbArchives->text(), page);
    archivesCaption->setObjectName("lArchives");
    archivesCaption->setWordWrap(true);
    archivesCaption->setBuddy(cbArchives);
    // Cleared only now that the label has copied the text; nameWidget received the full caption
    // earlier, in optionBox.
    cbArchives->setText(QString());
    connect(cbArchives, &QCheckBox::toggled, archivesCaption,
            [archivesCaption](bool on) { setCaptionBold(archivesCaption, on); });
    gridArchives = new QTableWidget(kArchiveTypes, 4, page);
    nameWidget(gridArchives, "gridArchives", "Archive Type");
    gridArchives->setHorizontalHeaderLabels(
        {"Archive Type", "Search Files", "Duplicate Files", "Search Text"});
    gridArchives->verticalHeader()->hide();
    gridArchives->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridArchives->setSelectionMode(QAbstractItemView::NoSelection);
    gridArchives->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    connect(gridArchives, &QTableWidget::cellClicked, this, &TOptionsPage::archiveCellClick);
    // The signal must be clicked, which setChecked does not send. With toggled, clearing the last
    // choice in the table would untick the box, run archivesBoxClick, and that would find all
    // choices clear and set them again.
    connect(cbArchives, &QCheckBox::clicked, this, &TOptionsPage::archivesBoxClick);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(line);
    auto* archivesLine = new QHBoxLayout;
    archivesLine->addWidget(cbArchives, 0, Qt::AlignTop);
    archivesLine->addWidget(archivesCaption, 1);
    layout->addLayout(archivesLine);
    layout->addWidget(gridArchives, 0, Qt::AlignLeft);
    layout->addStretch();
    return page;
}

QWidget* TOptionsPage::buildExclusions() {
    auto* page = new QWidget(this);
    page->setObjectName("tabExclusions");
    auto* heading = new QLabel("Enter folder names which should be excluded from all searches", page);
    gridExcl = new TFolderGrid("gridExcl", heading->text(), "Excl.", true, page);
    // The grid's constructor switched drops on for both the table and its viewport, so both are
    // switched off here.
    gridExcl->setAcceptDrops(false);
    gridExcl->viewport()->setAcceptDrops(false);
    gridExcl->chooseFromRowFolder = false;
    heading->setBuddy(gridExcl);
    btnExclDefaults = pageButton(page, "btnExclDefaults", "Defaults");
    btnExclDefaults->setToolTip("Set default entries");
    btnExclAdd = pageButton(page, "btnExclAdd", "Add");
    btnExclRemove = pageButton(page, "btnExclRemove", "Remove");

    auto* group = new QGroupBox("Files to be excluded from Text Search", page);
    group->setObjectName("grpExclFiles");
    exclFilesOpt = new TPatternGrid("exclFilesOpt", group->title(), true, group);
    btnExclFilesDefaults = pageButton(group, "btnExclFilesDefaults", "Defaults");
    btnExclFilesRemove = pageButton(group, "btnExclFilesRemove", "Remove");
    lExclNote =
        new QLabel("All files or file-extensions listed on the left will be excluded from text searches, "
                   "potentially increasing search speed. Files within archives (e.g. ZIP) will still be "
                   "searched depending on the archive options for text searches. This exclusion-list is "
                   "<B>not </B>considered for Hex-searches.",
                   group);
    lExclNote->setObjectName("lExclNote");
    lExclNote->setTextFormat(Qt::RichText);
    lExclNote->setWordWrap(true);

    cbExclSystem =
        optionBox(page, "cbExclSystem", "Exclude system files/folders from searches.", o_.excludeSystem);
    cbExclHidden =
        optionBox(page, "cbExclHidden", "Exclude hidden files/folders from searches.", o_.excludeHidden);
    cbIgnoreZero =
        optionBox(page, "cbIgnoreZero", "Ignore zero-length files in all functions.", o_.ignoreZeroLength);
    cbFolderNames = optionBox(page, "cbFolderNames", "Search folder names (for File Search function).",
                              o_.searchFolderNames);

    connect(btnExclAdd, &QPushButton::clicked, this, [this] {
        if (pickFolders) gridExcl->addFolders(pickFolders());
    });
    connect(btnExclRemove, &QPushButton::clicked, gridExcl, &TFolderGrid::removeSelectedRows);
    connect(gridExcl, &TFolderGrid::foldersEdited, this, &TOptionsPage::collectExclFolders);
    connect(btnExclDefaults, &QPushButton::clicked, this, [this] {
        // The defaults go into a record of their own, so that only the folder list of o_ is
        // replaced.
        auto defaults = std::make_unique<TOptions>();
        defaultOptions(*defaults);
        gridExcl->clearGrid();
        for (int i = 0; i < excludedFolderCount(*defaults); ++i)
            gridExcl->addFolderRow(QString::fromUtf8(defaults->excludedFolders[i]), true);
        // clearGrid and addFolderRow send no foldersEdited, so the result is collected by hand.
        // The default folders all come with both boxes ticked.
        collectExclFolders();
    });
    connect(btnExclFilesRemove, &QPushButton::clicked, exclFilesOpt, &TPatternGrid::removeSelectedRows);
    connect(exclFilesOpt, &TPatternGrid::patternsEdited, this, &TOptionsPage::collectExclFiles);
    connect(btnExclFilesDefaults, &QPushButton::clicked, this, [this] {
        auto defaults = std::make_unique<TOptions>();
        defaultOptions(*defaults);
        {
            // Without the blocker, filling the cells could collect a list that is only partly
            // there. It ends with this block, and the finished list is then stored once.
            const QSignalBlocker quiet(exclFilesOpt);
            exclFilesOpt->clearPatterns();
            for (int i = 0; i < textExclusionCount(*defaults); ++i)
                exclFilesOpt->setCellText(i, QString::fromUtf8(defaults->textExclusions[i]));
        }
        collectExclFiles();
    });

    auto* gridButtons = new QVBoxLayout;
    for (QPushButton* b : {btnExclDefaults, btnExclAdd, btnExclRemove})
        gridButtons->addWidget(b);
    gridButtons->addStretch();
    auto* gridLine = new QHBoxLayout;
    gridLine->addWidget(gridExcl, 1);
    gridLine->addLayout(gridButtons);
    auto* fileButtons = new QVBoxLayout;
    fileButtons->addWidget(btnExclFilesDefaults);
    fileButtons->addWidget(btnExclFilesRemove);
    fileButtons->addStretch();
    auto* groupLayout = new QHBoxLayout(group);
    groupLayout->addWidget(exclFilesOpt, 1);
    groupLayout->addLayout(fileButtons);
    groupLayout->addWidget(lExclNote, 1);
    // One below the other: side by side their long captions would widen the window.
    auto* boxes = new QVBoxLayout;
    for (QCheckBox* b : {cbExclSystem, cbExclHidden, cbIgnoreZero, cbFolderNames})
        boxes->addWidget(b);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(heading);
    layout->addLayout(gridLine, 1);
    layout->addWidget(group, 1);
    layout->addLayout(boxes);
    return page;
}

// --- Archives -----------------------------------------------------------------------------------

bool TOptionsPage::allArchivesClear() const {
    for (std::uint8_t f : o_.archiveChoice)
        if (f) return false;
    return true;
}

void TOptionsPage::refreshArchiveStyles() {
    // The first pass strikes out an archive type that no function uses, the second a function that
    // uses no type. With nothing ticked for TAR, the name in row 5 is struck; with nothing ticked
    // under "Search Text", header 3 is. A new tick takes the mark off again, as both states are
    // set on each run.
    for (int t = 1; t <= kArchiveTypes; ++t) {
        bool any = false;
        for (int f = 1; f <= kArchiveFunctions; ++f)
            any = any || o_.archiveChoice[archiveChoiceIndex(f, t)];
        setStruck(gridArchives->item(t - 1, 0), !any);
    }
    for (int f = 1; f <= kArchiveFunctions; ++f) {
        bool any = false;
        for (int t = 1; t <= kArchiveTypes; ++t)
            any = any || o_.archiveChoice[archiveChoiceIndex(f, t)];
        setStruck(gridArchives->horizontalHeaderItem(f), !any);
    }
}

void TOptionsPage::archiveCellClick(int row, int column) {
    // Column numbers equal function numbers, but rows count from 0 and types from 1: "Search Text"
    // for RAR is row 4 and column 3, thus function 3 and type 5. Clicks on the name column are
    // ignored.
    if (column < 1 || column > kArchiveFunctions || row < 0 || row >= kArchiveTypes) return;
    std::uint8_t& flag = o_.archiveChoice[archiveChoiceIndex(column, row + 1)];
    flag = flag ? 0 : 1;
    // The cell is set from the flag rather than flipped, so it matches the record even if the view
    // has already toggled the box itself.
    gridArchives->item(row, column)->setCheckState(flag ? Qt::Checked : Qt::Unchecked);
    refreshArchiveStyles();
    // The main box follows the choices: clearing the last one unticks it, setting one ticks it.
    // Its toggled handler then stores searchArchives.
    if (allArchivesClear()) cbArchives->setChecked(false);
    if (flag) cbArchives->setChecked(true);
}

void TOptionsPage::archivesBoxClick() {
    o_.searchArchives = cbArchives->isChecked() ? 1 : 0;
    // With no choice set, a ticked box would search no archives, so all choices are set in the
    // record and in the table. If one or more are left, they are not touched: unticking the box
    // and ticking it again brings back the same selection.
    if (allArchivesClear()) {
        std::memset(o_.archiveChoice, 1, sizeof o_.archiveChoice);
        for (int t = 0; t < kArchiveTypes; ++t)
            for (int f = 1; f <= kArchiveFunctions; ++f)
                gridArchives->item(t, f)->setCheckState(Qt::Checked);
    }
    if (cbArchives->isChecked()) refreshArchiveStyles();
}

// --- The record ---------------------------------------------------------------------------------

void TOptionsPage::showOptionsPage() {
    filling_ = true;
    for (int t = 0; t < kArchiveTypes; ++t) {
        // setItem deletes the item it replaces, so the page can be shown again and again. The
        // cells must be in place before refreshArchiveStyles changes their fonts.
        auto* name = new QTableWidgetItem(kArchiveNames[t]);
        name->setFlags(Qt::ItemIsEnabled);
        gridArchives->setItem(t, 0, name);
        for (int f = 1; f <= kArchiveFunctions; ++f) {
            auto* cell = new QTableWidgetItem;
            cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            cell->setCheckState(o_.archiveChoice[archiveChoiceIndex(f, t + 1)] ? Qt::Checked : Qt::Unchecked);
            gridArchives->setItem(t, f, cell);
        }
    }
    cbArchives->setChecked(o_.searchArchives != 0);
    refreshArchiveStyles();
    cbShowProgress->setChecked(o_.showProgress != 0);
    cbTray->setChecked(o_.minimizeToTray != 0);
    cbMultiThread->setChecked(o_.multiThreaded != 0);
    cbExclSystem->setChecked(o_.excludeSystem != 0);
    cbExclHidden->setChecked(o_.excludeHidden != 0);
    cbIgnoreZero->setChecked(o_.ignoreZeroLength != 0);
    cbFolderNames->setChecked(o_.searchFolderNames != 0);

    gridExcl->clearGrid();
    for (int i = 0; i < excludedFolderCount(o_); ++i) {
        const QString path = QString::fromUtf8(o_.excludedFolders[i]);
        gridExcl->addFolderRow(path, true);
        // addFolderRow ticks both boxes and sorts, so the folder need not be in row i and its
        // stored flags still have to be set. The row is therefore found by path, with and without
        // the added slash: a stored /tmp stands in the grid as /tmp/.
        for (int r = 0; r < gridExcl->rowCount(); ++r)
            if (gridExcl->rowPath(r) == path || gridExcl->rowPath(r) == path + '/')
                gridExcl->setRowChecks(r, o_.excludedFolderInForce[i] != 0,
                                       o_.excludedFolderSubfolders[i] != 0);
    }
    {
        // Filling the grid must not collect it into the record half filled.
        const QSignalBlocker quiet(exclFilesOpt);
        exclFilesOpt->clearPatterns();
        for (int i = 0; i < textExclusionCount(o_); ++i)
            exclFilesOpt->setCellText(i, QString::fromUtf8(o_.textExclusions[i]));
    }
    gridExcl->fitColumns();
    // Measured after filling, because the columns take their width from their contents and would
    // be too narrow with empty cells.
    gridArchives->setFixedWidth(gridArchives->horizontalHeader()->length() + 5);
    gridArchives->setFixedHeight(gridArchives->horizontalHeader()->height() +
                                 gridArchives->verticalHeader()->length() + 5);
    // Cleared last, after all the setChecked calls; from here on a toggle counts as an edit and is
    // stored.
    filling_ = false;
}

void TOptionsPage::collectExclFolders() {
    // Rewrites the paths and both flag tables together, so that a folder and its flags share one
    // slot. The record takes on the grid's sorted order and its trailing slashes.
    gridExcl->collectTable(o_.excludedFolders, o_.excludedFolderInForce, o_.excludedFolderSubfolders);
}

void TOptionsPage::collectExclFiles() {
    exclFilesOpt->collectTable(o_.textExclusions);
}

} // namespace ferrant::gui
