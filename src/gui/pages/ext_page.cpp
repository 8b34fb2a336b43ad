#include "gui/pages/ext_page.h"

#include "core/platform/text.h"
#include "core/search/messages.h"
#include "core/search/search_params.h"
#include "core/settings/frn_ini.h"
#include "core/settings/param_sets.h"
#include "gui/app/widget_names.h"
#include "gui/pages/bold_caption.h"
#include "gui/pages/dup_boxes.h"
#include "gui/pages/ext_rules.h"
#include "gui/pages/file_date.h"
#include "gui/pages/file_size.h"
#include "gui/pages/folder_grid.h"
#include "gui/pages/page_parts.h"
#include "gui/pages/pattern_grid.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cstring>

namespace ferrant::gui {

namespace {

QString qText(const std::string& s) {
    return QString::fromStdString(s);
}

std::string paramIndexPath() {
    return frnSettings().dataFolder + kParamIndexFile;
}

} // namespace

TExtPage::TExtPage(QWidget* parent) : QWidget(parent) {
    setObjectName("pgExtended");
    buildGrids();
    buildFilterGroups();
    buildSaveLoad();
    btnSearch = pageButton(this, "btnSearchExt", "&Search");
    btnSearch->setDefault(true);
    btnSearch->setAutoDefault(true);
    pressOnEnter(this, btnSearch);
    btnDefaults = pageButton(this, "btnExtDefaults", "Restore default entries");
    btnHelp = pageButton(this, "btnExtHelp", "Help");
    layOut();
    grpDuplicates->hide();
    grpText->hide();
    refreshAttrCaption();
}

void TExtPage::buildGrids() {
    extFiles = new TPatternGrid("extFiles", "Search Files", false, this);
    extExclFiles = new TPatternGrid("extExclFiles", "Exclude Files", true, this);
    extPaths = new TFolderGrid("extPaths", "Search Drives/Folders", "Search", true, this);
    extExclPaths = new TFolderGrid("extExclPaths", "Exclude Drives/Folders", "Excl.", true, this);
    btnFilesRemove = pageButton(this, "btnExtFilesRemove", "Remove");
    btnExclFilesRemove = pageButton(this, "btnExtExclFilesRemove", "Remove");
    btnPathsAdd = pageButton(this, "btnExtPathsAdd", "Add");
    btnPathsRemove = pageButton(this, "btnExtPathsRemove", "Remove");
    btnExclPathsAdd = pageButton(this, "btnExtExclPathsAdd", "Add");
    btnExclPathsRemove = pageButton(this, "btnExtExclPathsRemove", "Remove");
    connect(btnFilesRemove, &QPushButton::clicked, extFiles, &TPatternGrid::removeSelectedRows);
    connect(btnExclFilesRemove, &QPushButton::clicked, extExclFiles, &TPatternGrid::removeSelectedRows);
    connect(btnPathsRemove, &QPushButton::clicked, extPaths, &TFolderGrid::removeSelectedRows);
    connect(btnExclPathsRemove, &QPushButton::clicked, extExclPaths, &TFolderGrid::removeSelectedRows);
    connect(btnPathsAdd, &QPushButton::clicked, this, [this] {
        if (pickFolders) extPaths->addFolders(pickFolders());
    });
    connect(btnExclPathsAdd, &QPushButton::clicked, this, [this] {
        if (pickFolders) extExclPaths->addFolders(pickFolders());
    });
}

void TExtPage::buildFilterGroups() {
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    auto summaryLine = [&](QGroupBox* group, const char* objectName) {
        auto* l = new QLabel(group);
        l->setObjectName(objectName);
        l->setFont(fixed);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return l;
    };
    grpSize = new QGroupBox("File Size", this);
    grpSize->setObjectName("grpSize");
    lSize1 = summaryLine(grpSize, "lSize1");
    lSize2 = summaryLine(grpSize, "lSize2");
    btnSizeChange = pageButton(grpSize, "btnSizeChange", "Change...");
    grpDate = new QGroupBox("File Modification Date", this);
    grpDate->setObjectName("grpDate");
    lDate1 = summaryLine(grpDate, "lDate1");
    lDate2 = summaryLine(grpDate, "lDate2");
    btnDateChange = pageButton(grpDate, "btnDateChange", "Change...");
    for (auto [group, a, b, change] : {std::tuple{grpSize, lSize1, lSize2, btnSizeChange},
                                       std::tuple{grpDate, lDate1, lDate2, btnDateChange}}) {
        auto* layout = new QVBoxLayout(group);
        layout->addWidget(a);
        layout->addWidget(b);
        layout->addWidget(change, 0, Qt::AlignLeft);
    }
    connect(btnSizeChange, &QPushButton::clicked, this, &TExtPage::changeSize);
    connect(btnDateChange, &QPushButton::clicked, this, &TExtPage::changeDate);

    grpAttr = new QGroupBox("File Attributes", this);
    grpAttr->setObjectName("grpAttr");
    cbArchive = optionBox(grpAttr, "cbArchive", "archive");
    cbReadOnly = optionBox(grpAttr, "cbReadOnly", "read-only");
    cbHidden = optionBox(grpAttr, "cbHidden", "hidden");
    cbSystem = optionBox(grpAttr, "cbSystem", "system");
    auto* attrLayout = new QGridLayout(grpAttr);
    attrLayout->addWidget(cbArchive, 0, 0);
    attrLayout->addWidget(cbReadOnly, 0, 1);
    attrLayout->addWidget(cbHidden, 1, 0);
    attrLayout->addWidget(cbSystem, 1, 1);
    for (QCheckBox* b : {cbArchive, cbReadOnly, cbHidden, cbSystem})
        connect(b, &QCheckBox::toggled, this, &TExtPage::refreshAttrCaption);

    grpDuplicates = new QGroupBox("Duplicate Files", this);
    grpDuplicates->setObjectName("grpExtDuplicates");
    cbSameContent = optionBox(grpDuplicates, "cbExtSameContent", "Same Content");
    cbSameName = optionBox(grpDuplicates, "cbExtSameName", "Same Filename");
    cbIgnoreExt = optionBox(grpDuplicates, "cbExtIgnoreExt", "Ignore File extension");
    auto* dupLayout = new QHBoxLayout(grpDuplicates);
    for (QCheckBox* b : {cbSameContent, cbSameName, cbIgnoreExt})
        dupLayout->addWidget(b);
    dupLayout->addStretch();
    connectDuplicateBoxes(cbSameContent, cbSameName, cbIgnoreExt);

    grpText = new QGroupBox("Text to be searched", this);
    grpText->setObjectName("grpExtText");
    edTextLine = new QLineEdit(grpText);
    nameWidget(edTextLine, "edExtText", "Text to be searched");
    edTextLine->setReadOnly(true);
    btnTextChange = pageButton(grpText, "btnExtTextChange", "Change...");
    auto* textLayout = new QHBoxLayout(grpText);
    textLayout->addWidget(edTextLine, 1);
    textLayout->addWidget(btnTextChange);
}

void TExtPage::buildSaveLoad() {
    grpSaveLoad = new QGroupBox("Save/Load Parameters", this);
    grpSaveLoad->setObjectName("grpSaveLoad");
    cbParamNames = new QComboBox(grpSaveLoad);
    nameWidget(cbParamNames, "cbParamNames", "Save/Load Parameters");
    cbParamNames->setEditable(true);
    cbParamNames->setInsertPolicy(QComboBox::NoInsert);
    cbParamNames->setMinimumWidth(100);
    auto picture = [&](const char* objectName, const char* hint, const char* icon,
                       QStyle::StandardPixmap fallback) {
        auto* b =
            new QPushButton(QIcon::fromTheme(icon, style()->standardIcon(fallback)), QString(), grpSaveLoad);
        nameWidget(b, objectName, hint);
        b->setToolTip(hint);
        return b;
    };
    btnSavePar = picture("btnSavePar", "Save Parameters", "document-save", QStyle::SP_DialogSaveButton);
    btnLoadPar = picture("btnLoadPar", "Load Parameters", "document-open", QStyle::SP_DialogOpenButton);
    btnDeletePar = picture("btnDeletePar", "Delete Parameters", "edit-delete", QStyle::SP_TrashIcon);
    auto* layout = new QHBoxLayout(grpSaveLoad);
    layout->addWidget(cbParamNames, 1);
    layout->addWidget(btnSavePar);
    layout->addWidget(btnLoadPar);
    layout->addWidget(btnDeletePar);
    connect(btnSavePar, &QPushButton::clicked, this, &TExtPage::saveSearchParam);
    connect(btnLoadPar, &QPushButton::clicked, this, &TExtPage::loadParams);
    connect(btnDeletePar, &QPushButton::clicked, this, &TExtPage::deleteSearchPar);
}

void TExtPage::layOut() {
    // The four grids share the height above the filter groups; each keeps its minimum height.
    auto* grids = new QGridLayout;
    grids->addWidget(gridBlock(this, "Search Files", extFiles, {btnFilesRemove}), 0, 0);
    grids->addWidget(gridBlock(this, "Exclude Files", extExclFiles, {btnExclFilesRemove}), 0, 1);
    grids->addWidget(gridBlock(this, "Search Drives/Folders", extPaths, {btnPathsAdd, btnPathsRemove}), 1, 0);
    grids->addWidget(
        gridBlock(this, "Exclude Drives/Folders", extExclPaths, {btnExclPathsAdd, btnExclPathsRemove}), 1, 1);
    grids->setRowStretch(0, 1);
    grids->setRowStretch(1, 1);
    auto* filters = new QHBoxLayout;
    filters->addWidget(grpSize, 1);
    filters->addWidget(grpDate, 1);
    filters->addWidget(grpAttr, 1);
    auto* bottom = new QHBoxLayout;
    // The names field takes the spare width; a narrow window leaves it 100 pixels.
    bottom->addWidget(grpSaveLoad, 1);
    bottom->addWidget(btnDefaults, 0, Qt::AlignBottom);
    bottom->addWidget(btnHelp, 0, Qt::AlignBottom);
    bottom->addWidget(btnSearch, 0, Qt::AlignBottom);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grids, 1);
    layout->addLayout(filters);
    layout->addWidget(grpDuplicates);
    layout->addWidget(grpText);
    layout->addLayout(bottom);
}

void TExtPage::setChooseFolder(const std::function<QString(const QString&)>& choose) {
    extPaths->chooseFolder = choose;
    extExclPaths->chooseFolder = choose;
}

void TExtPage::setMode(TMode mode) {
    mode_ = mode;
    grpDuplicates->setVisible(mode == TMode::Same);
    grpText->setVisible(mode == TMode::Text);
}

void TExtPage::setPatternRows() {
    extFiles->setPageRows();
    extExclFiles->setPageRows();
}

// Ticks in the exclude grid do not count, since they name no place to search.
bool TExtPage::anySearchChecked() const {
    return extPaths->anySearchChecked();
}

// --- Records ------------------------------------------------------------------------------------

void TExtPage::collect(ExtPar& ext) {
    // When collectTable returns false, slot 0 becomes "*"; the exclude patterns get no such
    // default. Size, date and text settings are not touched here, because the page's boxes and
    // grids do not hold them.
    if (!extFiles->collectTable(ext.filePatterns)) setFixedText(ext.filePatterns[0], "*");
    extPaths->collectTable(ext.dirs, ext.dirSearch, ext.dirSubdirs);
    extExclFiles->collectTable(ext.exclPatterns);
    extExclPaths->collectTable(ext.exclDirs, ext.exclDirSearch, ext.exclDirSubdirs);
    ext.attrArchive = cbArchive->isChecked() ? 1 : 0;
    ext.attrReadOnly = cbReadOnly->isChecked() ? 1 : 0;
    ext.attrHidden = cbHidden->isChecked() ? 1 : 0;
    ext.attrSystem = cbSystem->isChecked() ? 1 : 0;
    ext.sameContent = cbSameContent->isChecked() ? 1 : 0;
    ext.sameName = cbSameName->isChecked() ? 1 : 0;
    ext.ignoreExt = cbIgnoreExt->isChecked() ? 1 : 0;
    // At least one of the two criteria must be set. With both unticked, sameContent becomes 1 and
    // the box is ticked as well, so page and record agree.
    if (!ext.sameContent && !ext.sameName) {
        ext.sameContent = 1;
        cbSameContent->setChecked(true);
    }
}

// The text line is left alone here, so a caller that has changed textPar must call refreshTextLine
// too, as loadParams does.
void TExtPage::showRecord(const ExtPar& ext) {
    extFiles->showTable(ext.filePatterns);
    extExclFiles->showTable(ext.exclPatterns);
    extPaths->showTable(ext.dirs, ext.dirSearch, ext.dirSubdirs);
    extExclPaths->showTable(ext.exclDirs, ext.exclDirSearch, ext.exclDirSubdirs);
    cbArchive->setChecked(ext.attrArchive != 0);
    cbReadOnly->setChecked(ext.attrReadOnly != 0);
    cbHidden->setChecked(ext.attrHidden != 0);
    cbSystem->setChecked(ext.attrSystem != 0);
    refreshAttrCaption();
    cbSameContent->setChecked(ext.sameContent != 0);
    cbSameName->setChecked(ext.sameName != 0);
    cbIgnoreExt->setChecked(ext.ignoreExt != 0);
    // This has to follow the setChecked for cbSameName, as it reads the new state. Ignoring the
    // extension has meaning only when names are compared.
    cbIgnoreExt->setEnabled(cbSameName->isChecked());
    refreshSummaries(ext);
}

void TExtPage::refreshSummaries(const ExtPar& ext) {
    const auto [size1, size2] = sizeSummary(ext);
    lSize1->setText(qText(size1));
    lSize2->setText(qText(size2));
    setCaptionBold(grpSize, ext.sizeKind != 0);
    const auto [date1, date2] = dateSummary(ext);
    lDate1->setText(qText(date1));
    lDate2->setText(qText(date2));
    setCaptionBold(grpDate, ext.dateKind != 0);
    // The group's font reaches its children: they keep the normal weight.
    for (QWidget* w :
         std::initializer_list<QWidget*>{lSize1, lSize2, btnSizeChange, lDate1, lDate2, btnDateChange})
        setCaptionBold(w, false);
}

void TExtPage::refreshAttrCaption() {
    const bool any =
        cbArchive->isChecked() || cbReadOnly->isChecked() || cbHidden->isChecked() || cbSystem->isChecked();
    setCaptionBold(grpAttr, any);
    for (QCheckBox* b : {cbArchive, cbReadOnly, cbHidden, cbSystem})
        setCaptionBold(b, b->isChecked());
}

void TExtPage::refreshTextLine(const TextPar& text) {
    const std::string_view shown = fixedText(text.hexMode ? text.hexText : text.searchText);
    QString line = QString::fromUtf8(shown.data(), qsizetype(shown.size()));
    if (text.hexMode) line += " (Hex)";
    // This test comes last and replaces the whole line, so an empty hex text shows the hint and
    // not a lone " (Hex)". A hex text of 4142 gives "4142 (Hex)".
    if (shown.empty()) line = "* click on change to enter text *";
    edTextLine->setText(line);
}

// --- The filter dialogs -------------------------------------------------------------------------

void TExtPage::changeSize() {
    // The dialog needs a record to start from, so without one the click does nothing. The result
    // of exec is not used; what copyBack returns decides whether the summaries are rebuilt.
    if (!record_) return;
    TfrmFileSize dialog(*record_, this);
    dialog.exec();
    if (dialog.copyBack(*record_)) refreshSummaries(*record_);
}

void TExtPage::changeDate() {
    if (!record_) return;
    TfrmFileDate dialog(*record_, this);
    dialog.exec();
    if (dialog.copyBack(*record_)) refreshSummaries(*record_);
}

// --- Saved parameter sets -----------------------------------------------------------------------

void TExtPage::loadParamNames() {
    // Clearing first keeps a second call from listing the names twice.
    cbParamNames->clear();
    for (const std::string& name : readParamNames(paramIndexPath(), paramNames()))
        cbParamNames->addItem(qText(name));
    if (cbParamNames->count() > 0) cbParamNames->setCurrentIndex(0);
}

// An empty result means the message has been shown and the focus set, so callers simply return.
// Trimming makes a name of blanks count as empty, and " Photos " the same as "Photos".
QString TExtPage::enteredName() {
    const QString name = cbParamNames->currentText().trimmed();
    if (name.isEmpty()) {
        ShowErrorByNumber(8);
        cbParamNames->setFocus();
    }
    return name;
}

// Both sides are folded, so "PHOTOS" finds an item "Photos". The result is the item's position,
// which deleteSearchPar uses to remove it, or -1 when no item matches.
int TExtPage::nameIndex(const QString& name) const {
    const std::string folded = platform::foldCase(name.toStdString());
    for (int i = 0; i < cbParamNames->count(); ++i)
        if (platform::foldCase(cbParamNames->itemText(i).toStdString()) == folded) return i;
    return -1;
}

void TExtPage::saveSearchParam() {
    if (!record_) return;
    const QString name = enteredName();
    if (name.isEmpty()) return;
    const std::string key = name.toStdString();
    if (const std::string problem = paramNameProblem(key); !problem.empty()) {
        ShowError(problem);
        cbParamNames->setFocus();
        return;
    }
    if (nameIndex(name) < 0) {
        if (cbParamNames->count() >= kMaxParamNames) {
            ShowErrorByNumber(9);
            return;
        }
        cbParamNames->addItem(name);
        cbParamNames->setEditText(name);
        const std::string file = paramFileName(nextParamNumber(paramNames()));
        paramNames().add(key, file);
        if (!addParamName(paramIndexPath(), key, file)) {
            ShowError(formatMessage(6, MessageText(52), paramIndexPath()));
            return;
        }
    }
    const std::string path = frnSettings().dataFolder + paramNames().fileOf(key);
    collect(*record_);
    if (saveParams(mode_, path, *record_))
        ShowPlainByNumber(10);
    else
        ShowError(formatMessage(6, MessageText(52), path));
}

// Entries on the page are replaced without a question once the file has been read. After a failed
// read the widgets go on showing what they had.
void TExtPage::loadParams() {
    if (!record_) return;
    const QString name = enteredName();
    if (name.isEmpty()) return;
    if (nameIndex(name) < 0) {
        ShowErrorByNumber(14);
        return;
    }
    const std::string path = frnSettings().dataFolder + paramNames().fileOf(name.toStdString());
    if (readParams(mode_, path, *record_)) {
        showRecord(*record_);
        refreshTextLine(record_->textPar);
        ShowPlainByNumber(11);
    } else {
        ShowError(formatMessage(6, MessageText(53), path));
    }
}

void TExtPage::deleteSearchPar() {
    if (cbParamNames->count() == 0) return;
    const QString name = enteredName();
    if (name.isEmpty()) return;
    const int index = nameIndex(name);
    // The question is asked only for a listed name, because || stops at the first true part; an
    // unlisted name ends here without a message.
    if (index < 0 || !AskYesNo("Delete?")) return;
    const std::string key = name.toStdString();
    // The path is taken while the table still has the entry, as the name's file is looked up
    // there.
    const std::string path = frnSettings().dataFolder + paramNames().fileOf(key);
    const bool deleted = deleteParamFile(path);
    removeParamName(paramIndexPath(), key);
    // A failed deletion is reported, but the name still goes from the table and the list.
    if (!deleted) ShowError(formatMessage(13, path));
    paramNames().remove(key);
    cbParamNames->removeItem(index);
    // Removing the current item makes the combo box move to a neighbour, whose name would then
    // stand in the field.
    cbParamNames->setEditText(QString());
}

} // namespace ferrant::gui
