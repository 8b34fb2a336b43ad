#include "gui/pages/easy_page.h"

#include "core/disks/drives.h"
#include "core/search/messages.h"
#include "core/search/search_params.h"
#include "gui/app/widget_names.h"
#include "gui/pages/easy_rules.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace ferrant::gui {

namespace {

constexpr int kColSearch = 1;
constexpr int kColPath = 2;
constexpr int kColSubdirs = 3;
const QColor kGrey(192, 192, 192);

QString withSlash(QString path) {
    if (!path.endsWith('/')) path += '/';
    return path;
}

} // namespace

TEasyPage::TEasyPage(QWidget* parent) : QWidget(parent) {
    setObjectName("pgEasy");
    auto* lFile = new QLabel("Filename", this);
    cbFileName = new QComboBox(this);
    nameWidget(cbFileName, "cbFileName", "Filename");
    cbFileName->setEditable(true);
    cbFileName->setInsertPolicy(QComboBox::NoInsert);
    cbFileName->setMaxCount(kMaxHistory);
    cbFileName->setToolTip(
        "Wildcards * and ? can be used. Examples: <ul><li>*.doc will find all files with the "
        "extension doc, letter.doc, template.doc etc.</li><li>T???.* will find files starting "
        "with T followed by 3 letters with any extension, Tabc.txt, temp.tmp etc.</li></UL>");
    lFile->setBuddy(cbFileName);

    auto* heading = new QLabel("Drives/Folders to be searched", this);
    easyGrid = new QTableWidget(0, 4, this);
    nameWidget(easyGrid, "easyGrid", "Drives/Folders to be searched");
    easyGrid->setHorizontalHeaderLabels({"", "Search", "Drive/Folder", "Subdir."});
    easyGrid->setColumnHidden(0, true);
    easyGrid->verticalHeader()->hide();
    easyGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    easyGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    easyGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    easyGrid->horizontalHeader()->setSectionResizeMode(kColPath, QHeaderView::Stretch);
    easyGrid->viewport()->setAcceptDrops(true);
    easyGrid->viewport()->installEventFilter(this);
    easyGrid->installEventFilter(this);
    heading->setBuddy(easyGrid);

    btnAdd = new QPushButton("Add", this);
    nameWidget(btnAdd, "btnEasyAdd", "Add");
    btnRemove = new QPushButton("Remove", this);
    nameWidget(btnRemove, "btnEasyRemove", "Remove");

    grpDuplicates = new QGroupBox("Duplicate Files", this);
    grpDuplicates->setObjectName("grpEasyDuplicates");
    cbSameContent = new QCheckBox("Same Content", grpDuplicates);
    nameWidget(cbSameContent, "cbEasySameContent", "Same Content");
    cbSameName = new QCheckBox("Same Filename", grpDuplicates);
    nameWidget(cbSameName, "cbEasySameName", "Same Filename");
    cbIgnoreExt = new QCheckBox("Ignore File extension", grpDuplicates);
    nameWidget(cbIgnoreExt, "cbEasyIgnoreExt", "Ignore File extension");
    auto* dupLayout = new QHBoxLayout(grpDuplicates);
    dupLayout->addWidget(cbSameContent);
    dupLayout->addWidget(cbSameName);
    dupLayout->addWidget(cbIgnoreExt);
    dupLayout->addStretch();

    grpText = new QGroupBox("Text to be searched", this);
    grpText->setObjectName("grpEasyText");
    edTextLine = new QLineEdit(grpText);
    nameWidget(edTextLine, "edEasyText", "Text to be searched");
    edTextLine->setReadOnly(true);
    btnTextChange = new QPushButton("Change...", grpText);
    nameWidget(btnTextChange, "btnEasyTextChange", "Change...");
    auto* textLayout = new QHBoxLayout(grpText);
    textLayout->addWidget(edTextLine, 1);
    textLayout->addWidget(btnTextChange);

    btnSearch = new QPushButton("&Search", this);
    nameWidget(btnSearch, "btnSearch", "&Search");
    btnSearch->setDefault(true);
    btnSearch->setAutoDefault(true);
    btnHelp = new QPushButton("Help", this);
    nameWidget(btnHelp, "btnEasyHelp", "Help");

    auto* fileLine = new QHBoxLayout;
    fileLine->addWidget(lFile);
    fileLine->addWidget(cbFileName, 1);
    auto* gridButtons = new QVBoxLayout;
    gridButtons->addWidget(btnAdd);
    gridButtons->addWidget(btnRemove);
    gridButtons->addStretch();
    auto* gridLine = new QHBoxLayout;
    gridLine->addWidget(easyGrid, 1);
    gridLine->addLayout(gridButtons);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btnHelp);
    bottom->addWidget(btnSearch);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fileLine);
    layout->addWidget(heading);
    layout->addLayout(gridLine, 1);
    layout->addWidget(grpDuplicates);
    layout->addWidget(grpText);
    layout->addLayout(bottom);

    grpDuplicates->hide();
    grpText->hide();
    clearGrid();

    connect(btnAdd, &QPushButton::clicked, this, [this] {
        if (pickFolders) addFolders(pickFolders(), false);
    });
    connect(btnRemove, &QPushButton::clicked, this, &TEasyPage::removeSelectedRows);
    connect(easyGrid, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == kColSearch || column == kColSubdirs) clickCheck(row, column);
    });
    connect(easyGrid, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        if (column == kColPath) changeRowFolder(row);
    });
    connect(cbSameContent, &QCheckBox::clicked, this, &TEasyPage::sameContentClick);
    connect(cbSameName, &QCheckBox::clicked, this, &TEasyPage::sameNameClick);
}

void TEasyPage::setMode(TMode mode) {
    grpDuplicates->setVisible(mode == TMode::Same);
    grpText->setVisible(mode == TMode::Text);
}

// --- The folder grid ----------------------------------------------------------------------------

void TEasyPage::setRow(int row, const QString& path, bool search, bool subdirs) {
    for (int c = 0; c < 4; ++c) {
        if (!easyGrid->item(row, c)) easyGrid->setItem(row, c, new QTableWidgetItem);
    }
    easyGrid->item(row, kColPath)->setText(path);
    easyGrid->item(row, kColSearch)->setTextAlignment(Qt::AlignCenter);
    easyGrid->item(row, kColSubdirs)->setTextAlignment(Qt::AlignCenter);
    setRowChecks(row, search, subdirs);
}

void TEasyPage::setRowChecks(int row, bool search, bool subdirs) {
    easyGrid->item(row, kColSearch)->setCheckState(search ? Qt::Checked : Qt::Unchecked);
    easyGrid->item(row, kColSubdirs)->setCheckState(subdirs ? Qt::Checked : Qt::Unchecked);
    // An unticked row shows its path in grey.
    if (search)
        easyGrid->item(row, kColPath)->setData(Qt::ForegroundRole, QVariant());
    else
        easyGrid->item(row, kColPath)->setForeground(kGrey);
}

void TEasyPage::clearGrid() {
    easyGrid->setRowCount(1);
    setRow(0, QString(), false, false);
}

QString TEasyPage::rowPath(int row) const {
    auto* item = easyGrid->item(row, kColPath);
    return item ? item->text() : QString();
}

bool TEasyPage::rowSearch(int row) const {
    auto* item = easyGrid->item(row, kColSearch);
    return item && item->checkState() == Qt::Checked;
}

bool TEasyPage::rowSubdirs(int row) const {
    auto* item = easyGrid->item(row, kColSubdirs);
    return item && item->checkState() == Qt::Checked;
}

int TEasyPage::folderCount() const {
    int n = 0;
    for (int r = 0; r < easyGrid->rowCount(); ++r)
        if (!rowPath(r).isEmpty()) ++n;
    return n;
}

bool TEasyPage::anySearchChecked() const {
    for (int r = 0; r < easyGrid->rowCount(); ++r)
        if (!rowPath(r).isEmpty() && rowSearch(r)) return true;
    return false;
}

void TEasyPage::addFolderRow(const QString& path, bool sort) {
    const QString p = withSlash(path);
    for (int r = 0; r < easyGrid->rowCount(); ++r)
        if (rowPath(r) == p) return;
    int row = 0;
    if (!rowPath(0).isEmpty()) {
        row = easyGrid->rowCount();
        easyGrid->insertRow(row);
    }
    setRow(row, p, true, true);
    if (sort) sortGrid();
}

void TEasyPage::addFolders(const QStringList& folders, bool sortEach) {
    for (const QString& folder : folders) {
        if (folderCount() >= kMaxFolders) {
            ShowError(formatMessage(0, kMaxFolders));
            break;
        }
        addFolderRow(folder, sortEach);
    }
    sortGrid();
    fitColumns();
}

void TEasyPage::dropPaths(const QStringList& paths) {
    for (const QString& p : paths) {
        if (folderCount() >= kMaxFolders) {
            ShowError(formatMessage(0, kMaxFolders));
            break;
        }
        addFolderRow(p, true);
    }
}

void TEasyPage::sortGrid() {
    struct TRow {
        QString path;
        bool search, subdirs;
    };
    std::vector<TRow> rows;
    for (int r = 0; r < easyGrid->rowCount(); ++r)
        rows.push_back({rowPath(r), rowSearch(r), rowSubdirs(r)});
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TRow& a, const TRow& b) { return a.path.toUtf8() < b.path.toUtf8(); });
    for (int r = 0; r < int(rows.size()); ++r)
        setRow(r, rows[r].path, rows[r].search, rows[r].subdirs);
}

void TEasyPage::removeSelectedRows() {
    QList<int> rows;
    for (const QModelIndex& i : easyGrid->selectionModel()->selectedRows())
        rows << i.row();
    std::sort(rows.begin(), rows.end(), std::greater<>());
    for (int r : rows)
        easyGrid->removeRow(r);
    if (easyGrid->rowCount() == 0) clearGrid();
}

void TEasyPage::clickCheck(int row, int column) {
    if (rowPath(row).isEmpty()) return;                   // a row without a path takes no tick
    if (column == kColSubdirs && !rowSearch(row)) return; // "Subdir." only below a ticked "Search"
    if (column == kColSearch)
        setRowChecks(row, !rowSearch(row), rowSubdirs(row));
    else if (column == kColSubdirs)
        setRowChecks(row, rowSearch(row), !rowSubdirs(row));
}

void TEasyPage::changeRowFolder(int row) {
    if (!chooseFolder) return;
    QString chosen = chooseFolder(rowPath(row));
    if (chosen.isEmpty()) return;
    chosen = withSlash(chosen);
    for (int r = 0; r < easyGrid->rowCount(); ++r)
        if (rowPath(r) == chosen) return; // folders compare byte for byte
    setRow(row, chosen, true, true);
    if (easyGrid->rowCount() > 1) sortGrid();
}

void TEasyPage::fitColumns() {
    for (int c : {kColSearch, kColSubdirs})
        easyGrid->setColumnWidth(c, easyGrid->horizontalHeader()->fontMetrics().horizontalAdvance(
                                        easyGrid->horizontalHeaderItem(c)->text()) +
                                        9 + 12);
}

void TEasyPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitColumns();
}

bool TEasyPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == easyGrid && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        removeSelectedRows();
        return true;
    }
    if (watched == easyGrid->viewport()) {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto* e = static_cast<QDropEvent*>(event);
            if (e->mimeData()->hasUrls()) {
                e->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto* e = static_cast<QDropEvent*>(event);
            QStringList paths;
            for (const QUrl& url : e->mimeData()->urls())
                if (url.isLocalFile()) paths << url.toLocalFile();
            dropPaths(paths);
            e->acceptProposedAction();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- Duplicate boxes ----------------------------------------------------------------------------

void TEasyPage::sameContentClick() {
    if (!cbSameContent->isChecked() && !cbSameName->isChecked()) cbSameName->setChecked(true);
    cbIgnoreExt->setEnabled(cbSameName->isChecked());
}

void TEasyPage::sameNameClick() {
    if (!cbSameName->isChecked() && !cbSameContent->isChecked()) cbSameContent->setChecked(true);
    cbIgnoreExt->setEnabled(cbSameName->isChecked());
}

// --- Records ------------------------------------------------------------------------------------

void TEasyPage::collect(EasyPar& easy) {
    QString text = cbFileName->currentText().trimmed();
    if (text.isEmpty()) text = "*";
    const std::string pattern = easyFilePattern(text.toStdString());
    setFixedText(easy.filePattern, pattern);

    std::vector<std::string> items;
    for (int i = 0; i < cbFileName->count(); ++i)
        items.push_back(cbFileName->itemText(i).toStdString());
    const std::size_t before = items.size();
    std::vector<std::string> old = items;
    addToHistory(items, easy.historyPos, pattern);
    if (items != old) {
        // The field keeps the text as typed while its list changes.
        const QString typed = cbFileName->currentText();
        if (items.size() > before)
            cbFileName->addItem(QString::fromStdString(items.back()));
        else
            for (int i = 0; i < int(items.size()); ++i)
                cbFileName->setItemText(i, QString::fromStdString(items[i]));
        cbFileName->setEditText(typed);
    }
    std::memset(easy.patternHistory, 0, sizeof easy.patternHistory);
    for (int i = 0; i < int(items.size()) && i < kParSlots; ++i)
        setFixedText(easy.patternHistory[i], items[i]);

    std::memset(easy.dirs, 0, sizeof easy.dirs);
    std::memset(easy.dirSearch, 0, sizeof easy.dirSearch);
    std::memset(easy.dirSubdirs, 0, sizeof easy.dirSubdirs);
    for (int r = 0; r < easyGrid->rowCount() && r < kParSlots; ++r) {
        setFixedText(easy.dirs[r], rowPath(r).toStdString());
        easy.dirSearch[r] = rowSearch(r) ? 1 : 0;
        easy.dirSubdirs[r] = rowSubdirs(r) ? 1 : 0;
    }

    easy.sameContent = cbSameContent->isChecked() ? 1 : 0;
    easy.sameName = cbSameName->isChecked() ? 1 : 0;
    easy.ignoreExt = cbIgnoreExt->isChecked() ? 1 : 0;
    if (!easy.sameContent && !easy.sameName) {
        easy.sameContent = 1;
        cbSameContent->setChecked(true);
    }
}

void TEasyPage::showRecord(const EasyPar& easy) {
    cbFileName->clear();
    for (int i = 0; i < kMaxHistory; ++i) {
        QString item = QString::fromStdString(std::string(fixedText(easy.patternHistory[i])));
        if (!item.trimmed().isEmpty()) cbFileName->addItem(item);
    }
    cbFileName->setEditText(QString::fromStdString(std::string(fixedText(easy.filePattern))));
    clearGrid();
    for (int i = 0; i < kParSlots; ++i) {
        QString path = QString::fromStdString(std::string(fixedText(easy.dirs[i])));
        if (path.isEmpty()) break;
        int row = 0;
        if (i > 0) {
            row = easyGrid->rowCount();
            easyGrid->insertRow(row);
        }
        setRow(row, path, easy.dirSearch[i] != 0, easy.dirSubdirs[i] != 0);
    }
    cbSameContent->setChecked(easy.sameContent != 0);
    cbSameName->setChecked(easy.sameName != 0);
    cbIgnoreExt->setChecked(easy.ignoreExt != 0);
    cbIgnoreExt->setEnabled(cbSameName->isChecked());
    fitColumns();
}

void TEasyPage::applyDefaults(TMode mode, const TDriveTable& drives) {
    clearGrid();
    for (int i = 0; i < drives.Count(); ++i) {
        const TmyDrive& d = drives.Objects(i);
        if (!d.volumeInfoRead || d.root.empty()) continue;
        addFolderRow(QString::fromStdString(d.root), false);
    }
    if (mode == TMode::Same) {
        cbSameContent->setChecked(true);
        cbSameName->setChecked(false);
        cbIgnoreExt->setChecked(false);
        cbIgnoreExt->setEnabled(false);
    }
    fitColumns();
}

void TEasyPage::refreshTextLine(const TextPar& text) {
    QString line;
    if (text.hexMode)
        line = QString::fromStdString(std::string(fixedText(text.hexText))) + " (Hex)";
    else
        line = QString::fromStdString(std::string(fixedText(text.searchText)));
    if (fixedText(text.hexMode ? text.hexText : text.searchText).empty())
        line = "* click on change to enter text *";
    edTextLine->setText(line);
}

} // namespace ferrant::gui
