/*
 * Lays out the page for finding duplicates of one set of files within another and moves its
 * contents to and from a DupSetPar. Two folder grids and two pattern grids hold the lists, and the
 * buttons beside them act directly on their grid. Collecting reads the widgets into the record and
 * fills in a usable value where the file filters or the duplicate choice are missing; showing does
 * the reverse. The folder pickers come from outside and are set after construction.
 */
#include "gui/pages/dupset_page.h"

#include "core/search/search_params.h"
#include "gui/app/widget_names.h"
#include "gui/pages/bold_caption.h"
#include "gui/pages/dup_boxes.h"
#include "gui/pages/folder_grid.h"
#include "gui/pages/page_parts.h"
#include "gui/pages/pattern_grid.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ferrant::gui {

TDupSetPage::TDupSetPage(QWidget* parent) : QWidget(parent) {
    setObjectName("pgDupSet");
    const QString sourceHeading = "SOURCE: Find duplicates of files within these folders";
    const QString searchHeading = "SEARCH: Folders to be searched for duplicates of above files";
    dupSourcePaths = new TFolderGrid("dupSourcePaths", sourceHeading, "Search", false, this);
    dupSearchPaths = new TFolderGrid("dupSearchPaths", searchHeading, "Search", true, this);
    for (TFolderGrid* g : {dupSourcePaths, dupSearchPaths}) {
        // Drops are refused on the grid and on its viewport, because a scroll area's viewport is a
        // widget with a drop setting of its own and is the part under the mouse.
        g->setAcceptDrops(false);
        g->viewport()->setAcceptDrops(false);
    }
    dupFiles = new TPatternGrid("dupFiles", "Source File Filters", false, this);
    dupFilesExcl = new TPatternGrid("dupFilesExcl", "Exclude Files", false, this);
    btnSourceAdd = pageButton(this, "btnDupSourceAdd", "Add");
    btnSourceRemove = pageButton(this, "btnDupSourceRemove", "Remove");
    btnFilesRemove = pageButton(this, "btnDupFilesRemove", "Remove");
    btnSearchAdd = pageButton(this, "btnDupSearchAdd", "Add");
    btnSearchRemove = pageButton(this, "btnDupSearchRemove", "Remove");
    btnExclRemove = pageButton(this, "btnDupExclRemove", "Remove");

    grpDuplicates = new QGroupBox("Duplicate Files", this);
    grpDuplicates->setObjectName("grpDupSetDuplicates");
    cbSameContent = optionBox(grpDuplicates, "cbDupSameContent", "Same Content");
    cbSameName = optionBox(grpDuplicates, "cbDupSameName", "Same Filename");
    cbIgnoreExt = optionBox(grpDuplicates, "cbDupIgnoreExt", "Ignore File extension");
    auto* dupLayout = new QHBoxLayout(grpDuplicates);
    for (QCheckBox* b : {cbSameContent, cbSameName, cbIgnoreExt})
        dupLayout->addWidget(b);
    dupLayout->addStretch();
    // The rules between the boxes react to clicks, not to setChecked(), so code that sets the
    // boxes must set the enabled state of cbIgnoreExt itself.
    connectDuplicateBoxes(cbSameContent, cbSameName, cbIgnoreExt);

    btnSearch = pageButton(this, "btnSearchDup", "&Search");
    btnSearch->setDefault(true);
    pressOnEnter(this, btnSearch);
    btnHelp = pageButton(this, "btnDupSetHelp", "Help");

    auto* grids = new QGridLayout;
    grids->addWidget(gridBlock(this, sourceHeading, dupSourcePaths, {btnSourceAdd, btnSourceRemove}), 0, 0);
    grids->addWidget(gridBlock(this, "Source File Filters", dupFiles, {btnFilesRemove}), 0, 1);
    grids->addWidget(gridBlock(this, searchHeading, dupSearchPaths, {btnSearchAdd, btnSearchRemove}), 1, 0);
    // The design's caption "(Applies to Source && Search Folders)" shows a single "&".
    grids->addWidget(gridBlock(this, "Exclude Files", dupFilesExcl, {btnExclRemove},
                               "(Applies to Source & Search Folders)"),
                     1, 1);
    // Spare width is shared 3 to 2: of 500 extra pixels the folder column gets about 300 and the
    // pattern column 200.
    grids->setColumnStretch(0, 3);
    grids->setColumnStretch(1, 2);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(grpDuplicates, 1);
    bottom->addWidget(btnHelp, 0, Qt::AlignBottom);
    bottom->addWidget(btnSearch, 0, Qt::AlignBottom);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grids, 1);
    layout->addLayout(bottom);

    connect(btnSourceAdd, &QPushButton::clicked, this, [this] {
        // The picker is looked up at click time, so it may be set or replaced after the page
        // exists. Until then the button does nothing; calling an empty std::function would throw.
        if (pickFolders) dupSourcePaths->addFolders(pickFolders());
    });
    connect(btnSearchAdd, &QPushButton::clicked, this, [this] {
        if (pickFolders) dupSearchPaths->addFolders(pickFolders());
    });
    connect(btnSourceRemove, &QPushButton::clicked, dupSourcePaths, &TFolderGrid::removeSelectedRows);
    connect(btnSearchRemove, &QPushButton::clicked, dupSearchPaths, &TFolderGrid::removeSelectedRows);
    connect(btnFilesRemove, &QPushButton::clicked, dupFiles, &TPatternGrid::removeSelectedRows);
    connect(btnExclRemove, &QPushButton::clicked, dupFilesExcl, &TPatternGrid::removeSelectedRows);
    // Runs last because it needs the three boxes to exist, and it brings the enabled state of
    // cbIgnoreExt into line with them.
    applyDefaults();
}

void TDupSetPage::setChooseFolder(const std::function<QString(const QString&)>& choose) {
    // Both grids receive their own copy, so a later change of the chooser has to go through this
    // method again.
    dupSourcePaths->chooseFolder = choose;
    dupSearchPaths->chooseFolder = choose;
}

void TDupSetPage::setPatternRows() {
    dupFiles->setPageRows();
    dupFilesExcl->setPageRows();
}

void TDupSetPage::collect(DupSetPar& dup) {
    dupSourcePaths->collectTable(dup.srcDirs, dup.srcDirSearch, dup.srcDirSubdirs);
    dupSearchPaths->collectTable(dup.searchDirs, dup.searchDirSearch, dup.searchDirSubdirs);
    // With no file filter collected the first slot becomes "*", so an empty filter grid means that
    // files of any name are looked at. Exclusions get no such fallback: an empty list is a valid
    // choice there.
    if (!dupFiles->collectTable(dup.fileFilters)) setFixedText(dup.fileFilters[0], "*");
    dupFilesExcl->collectTable(dup.exclPatterns);
    dup.sameContent = cbSameContent->isChecked() ? 1 : 0;
    dup.sameName = cbSameName->isChecked() ? 1 : 0;
    dup.ignoreExt = cbIgnoreExt->isChecked() ? 1 : 0;
    // Clicks keep one of the two boxes ticked, but a record shown with both off gets past that
    // rule. The record and the box are corrected together so that the page shows what is
    // collected.
    if (!dup.sameContent && !dup.sameName) {
        dup.sameContent = 1;
        cbSameContent->setChecked(true);
    }
}

void TDupSetPage::showRecord(const DupSetPar& dup) {
    dupSourcePaths->showTable(dup.srcDirs, dup.srcDirSearch, dup.srcDirSubdirs);
    dupSearchPaths->showTable(dup.searchDirs, dup.searchDirSearch, dup.searchDirSubdirs);
    dupFiles->showTable(dup.fileFilters);
    dupFilesExcl->showTable(dup.exclPatterns);
    cbSameContent->setChecked(dup.sameContent != 0);
    cbSameName->setChecked(dup.sameName != 0);
    cbIgnoreExt->setChecked(dup.ignoreExt != 0);
    // Has to follow the setting of cbSameName, whose new state it reads; setChecked() doesn't
    // trigger the click rule.
    cbIgnoreExt->setEnabled(cbSameName->isChecked());
}

void TDupSetPage::applyDefaults() {
    cbSameContent->setChecked(true);
    cbSameName->setChecked(false);
    cbIgnoreExt->setChecked(false);
    // Goes with "Same Filename" being off; the extension choice has a meaning only when names are
    // compared.
    cbIgnoreExt->setEnabled(false);
}

} // namespace ferrant::gui
