/*
 * Builds the page that shows the drives in a grid and holds the fields for a search of the largest
 * files. The refresh button, the two filter boxes, the timer and showing the page all lead to
 * fillDriveGrid, which rereads the drive table and passes it to the model with the filters. Row
 * actions then ask the model which drive is at that row. Rereading, picking a folder and showing
 * properties go through callable members, set in the constructor and tested before each call.
 */
#include "gui/pages/disks_page.h"

#include "gui/app/platform_services.h"
#include "gui/app/widget_names.h"
#include "gui/pages/bold_caption.h"
#include "gui/pages/drive_grid_model.h"
#include "gui/pages/drive_properties.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace ferrant::gui {
namespace {

// The "Free" cell: a thin bar of the used share along the bottom, as file managers show it,
// under the text (which keeps its colour).
class TFreeBarDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The bar is 3 pixels high and keeps 4 pixels from each side. In a cell 108 wide the track is
    // 100, and a used share of 0.75 fills 75 of them. The base class paints first, since its
    // background would cover the bar.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        const double used = index.data(TDriveGridModel::UsedShareRole).toDouble();
        const QRect r = option.rect.adjusted(4, option.rect.height() - 5, -4, -2);
        // A column dragged to 8 pixels or less leaves no room for the bar.
        if (r.width() <= 0 || r.height() <= 0) return;
        painter->save();
        painter->setPen(Qt::NoPen);
        painter->setBrush(option.palette.color(QPalette::Mid));
        painter->drawRect(r);
        // Any foreground colour the model gives this cell is taken as the sign of low space and
        // turns the bar red, so a colour set there for another reason would do the same.
        const bool low = index.data(Qt::ForegroundRole).isValid();
        painter->setBrush(low ? QColor(255, 0, 0) : option.palette.color(QPalette::Highlight));
        painter->drawRect(QRect(r.left(), r.top(), static_cast<int>(r.width() * used), r.height()));
        painter->restore();
    }
};

} // namespace

TLargeCountBox::TLargeCountBox(QWidget* parent) : QSpinBox(parent) {
    setRange(1, 100);
    setValue(10);
}

// More than three characters are replaced by the maximum: "1234" becomes "100", and the cursor
// moves to its end because the text got shorter. Shorter input, such as "999", is left to the base
// class and its range check.
QValidator::State TLargeCountBox::validate(QString& input, int& pos) const {
    if (input.size() > 3) {
        input = QString::number(maximum());
        pos = static_cast<int>(input.size());
        return QValidator::Acceptable;
    }
    return QSpinBox::validate(input, pos);
}

TDisksPage::TDisksPage(QWidget* parent) : QWidget(parent) {
    setObjectName("pgDisks");
    rereadDrives = [] { readDrives(); };
    chooseFolder = [this](const QString& start) {
        return QFileDialog::getExistingDirectory(this, "Directories", start);
    };
    showDriveProperties = [this](const TmyDrive& d) { TDriveProperties::show(d, this); };
    // Created stopped, with an interval of 60000 ms, one minute. It runs only once the
    // auto-refresh box is ticked.
    refreshTimer = new QTimer(this);
    refreshTimer->setObjectName("refreshTimer");
    refreshTimer->setInterval(60000);
    connect(refreshTimer, &QTimer::timeout, this, &TDisksPage::fillDriveGrid);

    buildGrid();
    auto* layout = new QVBoxLayout(this);
    // The stretch of 1 gives the page's spare height to the grid.
    layout->addWidget(driveGrid, 1);
    layout->addWidget(buildControls());
    layout->addWidget(buildFindLine());
    lLargeNote =
        new QLabel("Note that all Options - Exclusion apply for this function as well. Under Options  - "
                   "Archives the Find file settings apply.",
                   this);
    lLargeNote->setObjectName("lLargeNote");
    lLargeNote->setWordWrap(true);
    layout->addWidget(lLargeNote);
}

void TDisksPage::buildGrid() {
    model = new TDriveGridModel(this);
    driveGrid = new QTableView(this);
    nameWidget(driveGrid, "driveGrid", "Drives");
    // The model is set before the column calls below, since the header has no sections to hide or
    // resize without one.
    driveGrid->setModel(model);
    driveGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    driveGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    driveGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    driveGrid->verticalHeader()->hide();
    // A view does not take ownership of its delegates, so the grid is made the parent to have this
    // one deleted with it.
    driveGrid->setItemDelegateForColumn(dcFree, new TFreeBarDelegate(driveGrid));
    QHeaderView* header = driveGrid->horizontalHeader();
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    driveGrid->hideColumn(dcTotalBytes);
    driveGrid->hideColumn(dcFreeBytes);
    for (int c = dcDrive; c < kDriveColumns; ++c)
        header->setSectionResizeMode(c, QHeaderView::Interactive);
    header->setStretchLastSection(true);
    // Starting widths that fit the page's design width; long mount points and labels are
    // shortened in the middle rather than wrapped.
    driveGrid->setWordWrap(false);
    driveGrid->setTextElideMode(Qt::ElideMiddle);
    // Indexed by the column number itself, so it needs at least kDriveColumns entries; those
    // before dcDrive are not read.
    const int widths[] = {0, 0, 120, 65, 90, 100, 80, 130, 100};
    for (int c = dcDrive; c < kDriveColumns; ++c)
        driveGrid->setColumnWidth(c, widths[c]);
    connect(header, &QHeaderView::sectionClicked, model, &TDriveGridModel::headerClicked);
    connect(driveGrid, &QTableView::doubleClicked, this,
            [this](const QModelIndex& i) { openDrive(i.row()); });
    driveGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(driveGrid, &QWidget::customContextMenuRequested, this, &TDisksPage::gridMenu);
}

QWidget* TDisksPage::buildControls() {
    // The boxes in two rows, so that a narrow window still shows their captions whole.
    auto* row = new QWidget(this);
    auto* h = new QGridLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    int boxes = 0;
    // Places the boxes two to a row: the first three land at (0,0), (0,1) and (1,0). Their
    // starting state is set before the signals are connected further down, so ticking a box here
    // does not fill the grid.
    auto box = [&](QCheckBox*& b, const char* name, const QString& caption, bool on) {
        b = new QCheckBox(caption, row);
        nameWidget(b, name, caption);
        b->setChecked(on);
        boldWhileChecked(b);
        h->addWidget(b, boxes / 2, boxes % 2);
        ++boxes;
    };
    box(cbOnlyHard, "cbOnlyHard", "Only show hard disks", false);
    box(cbAutoRefresh, "cbAutoRefresh", "Auto-refresh every minute", false);
    box(cbIgnoreCd, "cbIgnoreCd", "Ignore CD/DVD drives", true);
    // The empty column 2 takes the spare width and pushes the buttons to the right edge.
    h->setColumnStretch(2, 1);
    btnRefresh = new QPushButton(QIcon::fromTheme("view-refresh"), "&Refresh", row);
    nameWidget(btnRefresh, "btnRefresh", "&Refresh");
    btnHelp = new QPushButton(QIcon::fromTheme("help-contents"), "Help", row);
    nameWidget(btnHelp, "btnDiskHelp", "Help");
    h->addWidget(btnRefresh, 0, 3);
    h->addWidget(btnHelp, 0, 4);
    connect(cbOnlyHard, &QCheckBox::toggled, this, &TDisksPage::fillDriveGrid);
    connect(cbIgnoreCd, &QCheckBox::toggled, this, &TDisksPage::fillDriveGrid);
    // Ticking the box does not refill the grid at once; the first refresh comes a full minute
    // later.
    connect(cbAutoRefresh, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            refreshTimer->start();
        else
            refreshTimer->stop();
    });
    connect(btnRefresh, &QPushButton::clicked, this, &TDisksPage::fillDriveGrid);
    return row;
}

QWidget* TDisksPage::buildFindLine() {
    auto* row = new QWidget(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(new QLabel("Find", row));
    edLargeCount = new TLargeCountBox(row);
    nameWidget(edLargeCount, "edLargeCount", "Number of largest files");
    h->addWidget(edLargeCount);
    h->addWidget(new QLabel("largest files in ", row));
    edLargeFolder = new QLineEdit(row);
    nameWidget(edLargeFolder, "edLargeFolder", "Folder");
    h->addWidget(edLargeFolder, 1);
    btnLargeFolder = new QToolButton(row);
    nameWidget(btnLargeFolder, "btnLargeFolder", "Choose folder");
    btnLargeFolder->setIcon(QIcon::fromTheme("folder-open"));
    // The button shows this text only when the icon theme has no matching icon.
    btnLargeFolder->setText("...");
    btnLargeFolder->setToolTip("Choose folder");
    h->addWidget(btnLargeFolder);
    btnFindLarge = new QPushButton(QIcon::fromTheme("edit-find"), "Find", row);
    nameWidget(btnFindLarge, "btnFindLarge", "Find");
    h->addWidget(btnFindLarge);
    connect(btnLargeFolder, &QToolButton::clicked, this, [this] {
        if (!chooseFolder) return;
        const QString picked = chooseFolder(edLargeFolder->text().trimmed());
        // An empty result means the picker was cancelled, and the folder already entered stays.
        if (!picked.isEmpty()) edLargeFolder->setText(picked);
    });
    return row;
}

void TDisksPage::fillDriveGrid() {
    // A call that arrives while a fill is still going on is dropped, not queued.
    if (filling_) return;
    filling_ = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Its destructor undoes the cursor and the flag however the function is left, also by an
    // exception. Otherwise filling_ would stay set and block every later refresh.
    struct TRestore {
        bool& flag;
        ~TRestore() {
            QApplication::restoreOverrideCursor();
            flag = false;
        }
    } restore{filling_};
    if (rereadDrives) rereadDrives();
    model->fill(driveTable(), cbOnlyHard->isChecked(), cbIgnoreCd->isChecked());
    ++fillCount_;
}

// The fill comes first, so that the drive table is current when its first entry is read below.
// Starting a timer that already runs restarts its minute.
void TDisksPage::showPage() {
    fillDriveGrid();
    if (cbAutoRefresh->isChecked()) refreshTimer->start();
    const TDriveTable& table = driveTable();
    // Only a blank field is filled in, so a folder the user entered survives. The root comes from
    // the whole table, not from the filtered rows of the grid.
    if (table.Count() > 0 && edLargeFolder->text().trimmed().isEmpty())
        edLargeFolder->setText(QString::fromStdString(table.Objects(0).root));
}

void TDisksPage::openDrive(int row) {
    if (const TmyDrive* d = model->driveAt(row)) exploreFolder(QString::fromStdString(d->drive));
}

void TDisksPage::driveProperties(int row) {
    if (const TmyDrive* d = model->driveAt(row); d && showDriveProperties) showDriveProperties(*d);
}

void TDisksPage::gridMenu(const QPoint& pos) {
    const QModelIndex index = driveGrid->indexAt(pos);
    // A click beside the rows belongs to no drive and opens no menu.
    if (!index.isValid()) return;
    // Selecting the row shows which drive the menu acts on.
    driveGrid->selectRow(index.row());
    QMenu menu(this);
    menu.setObjectName("driveMenu");
    QAction* open = menu.addAction("&Open drive in File Manager");
    open->setObjectName("miOpenDrive");
    QAction* props = menu.addAction("&Properties...");
    props->setObjectName("miDriveProperties");
    const int row = index.row();
    connect(open, &QAction::triggered, this, [this, row] { openDrive(row); });
    connect(props, &QAction::triggered, this, [this, row] { driveProperties(row); });
    // The position is relative to the viewport, so mapping it through the grid itself would be off
    // by the header's height. The call blocks until the menu closes, which lets the menu be a
    // local object.
    menu.exec(driveGrid->viewport()->mapToGlobal(pos));
}

} // namespace ferrant::gui
