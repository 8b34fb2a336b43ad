/*
 * Builds the found-files page and handles its font steps, while a list handler fills the rest. The
 * constructor creates the grid, the counters, the hint line, the status bar and the popup menu,
 * and connects the two font buttons. A press on one runs stepFont(), which goes through
 * applyFontSize() to the grid, the model and the row height, stores the size in the list options
 * and then emits listFontStepped(), so that the columns can be fitted again.
 */
#include "gui/listview/found_page.h"

#include "core/settings/options.h"
#include "gui/app/value_label.h"
#include "gui/app/widget_names.h"
#include "gui/listview/file_list_model.h"
#include "gui/listview/list_look.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

namespace ferrant::gui {

namespace {} // namespace

// Changes the texts alone; whether a counter is visible is left to showCounter().
void TFoundPage::resetCounters() {
    for (QLabel* value : {lFoundFiles, lTotalSize, lDupGroups, lDupFiles, lDupSize, lDelFiles, lDelSize,
                          lFoundText, lSelFiles})
        value->setText("0");
}

// Makes a caption and its value side by side and returns the value. One counter column takes two
// columns of the layout: column 1 puts the caption in layout column 2 and the value in 3.
QLabel* TFoundPage::counter(const char* objectName, const QString& caption, QGridLayout* layout, int row,
                            int column) {
    auto* title = new QLabel(caption + ":", this);
    title->setObjectName(QString(objectName) + "Caption");
    // A caption stands apart from the value before it.
    if (column > 0) title->setContentsMargins(title->fontMetrics().averageCharWidth() * 2, 0, 0, 0);
    auto* value = new QLabel("0", this);
    nameValueLabel(value, objectName, caption);
    QFont bold = value->font();
    bold.setBold(true);
    value->setFont(bold);
    // Ties the caption to the value, so that showCounter() can switch both when given the value
    // alone.
    value->setProperty("caption", QVariant::fromValue(static_cast<QObject*>(title)));
    layout->addWidget(title, row, column * 2);
    layout->addWidget(value, row, column * 2 + 1);
    return value;
}

TFoundPage::TFoundPage(QWidget* parent) : QWidget(parent) {
    setObjectName("pgList");
    grid = new QTableView(this);
    nameWidget(grid, "fileList", "Found files");
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Tab leaves the grid for the next control; the arrow keys move within it.
    grid->setTabKeyNavigation(false);
    // Long folder paths lose their middle, so that two folders below one tree stay apart; the
    // tooltip holds the whole text.
    grid->setTextElideMode(Qt::ElideMiddle);
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Makes the grid emit customContextMenuRequested, from which the list handler opens the popup.
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    grid->setWordWrap(false);
    grid->setAlternatingRowColors(false);
    grid->verticalHeader()->hide();
    // Fixed rows take their height from the default section size, which applyFontSize() sets.
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->horizontalHeader()->setSectionsClickable(true);
    grid->horizontalHeader()->setStretchLastSection(true);
    // The style's own minimum would otherwise hold a narrow column wider than asked.
    grid->horizontalHeader()->setMinimumSectionSize(0);
    grid->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    // Three rows of three: the duplicate counters keep the middle, which stays empty where they
    // are hidden, so that every caption and its value keep their whole width.
    auto* counters = new QGridLayout;
    lFoundFiles = counter("lFoundFiles", "Found Files", counters, 0, 0);
    lTotalSize = counter("lTotalSize", "Total Size", counters, 1, 0);
    lSelFiles = counter("lSelFiles", "Selected Files", counters, 2, 0);
    lDupGroups = counter("lDupGroups", "Duplicate Groups", counters, 0, 1);
    lDupFiles = counter("lDupFiles", "Duplicate Files", counters, 1, 1);
    lDupSize = counter("lDupSize", "Duplicate Size", counters, 2, 1);
    lDelFiles = counter("lDelFiles", "Deleted Files", counters, 0, 2);
    lDelSize = counter("lDelSize", "Deleted Size", counters, 1, 2);
    lFoundText = counter("lFoundText", "Found Text", counters, 2, 2);
    // The counters fill layout columns 0 to 5. The stretch on the empty column 6 takes the spare
    // width, so values stay next to their captions.
    counters->setColumnStretch(6, 1);

    auto* hint = new QLabel("-> Right-click into the list to see all available functions.", this);
    hint->setObjectName("lHint");
    btnHelp = new QPushButton("Help", this);
    nameWidget(btnHelp, "btnHelpList", "Help");
    auto* fontCaption = new QLabel("Font", this);
    btnFontPlus = new QPushButton("+", this);
    nameWidget(btnFontPlus, "btnFontPlus", "Larger font");
    btnFontMinus = new QPushButton("-", this);
    nameWidget(btnFontMinus, "btnFontMinus", "Smaller font");
    // Both widths are measured on "+", so that the two buttons come out equal.
    for (QPushButton* b : {btnFontPlus, btnFontMinus})
        b->setFixedWidth(b->fontMetrics().horizontalAdvance("+") * 3 + 16);

    statusBar = new QStatusBar(this);
    nameWidget(statusBar, "listStatusBar", "Status");
    statusBar->setSizeGripEnabled(false);
    statusText = new QLabel(statusBar);
    statusText->setObjectName("listStatusText");
    // A long status (a stopped search, folders that could not be read) takes a second line
    // rather than widening the window.
    statusText->setWordWrap(true);
    statusProgress = new QProgressBar(statusBar);
    statusProgress->setObjectName("listStatusProgress");
    statusProgress->setRange(0, 100);
    statusProgress->setFixedWidth(140);
    statusProgress->setValue(0);
    statusProgress->setTextVisible(false);
    statusBar->addWidget(statusText, 1);
    statusBar->addPermanentWidget(statusProgress);

    // The hint shares its line with the font buttons and "Help", so that the counters have the
    // page's whole width.
    auto* hintLine = new QHBoxLayout;
    hintLine->addWidget(hint, 1);
    hintLine->addWidget(fontCaption);
    hintLine->addWidget(btnFontMinus);
    hintLine->addWidget(btnFontPlus);
    hintLine->addWidget(btnHelp);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid, 1);
    layout->addLayout(counters);
    layout->addLayout(hintLine);
    layout->addWidget(statusBar);

    popup = new QMenu(this);
    popup->setObjectName("popupList");
    auto item = [this](const char* objectName, const QString& caption) {
        QAction* a = popup->addAction(caption);
        a->setObjectName(objectName);
        return a;
    };
    miKeepNewest = item("miKeepNewest", "Select in each group all except &newest file");
    miKeepOldest = item("miKeepOldest", "Select in each group all except &oldest file");
    miSelFolder = item("miSelFolder", "Select all Files in &Folder");
    miSelNotFolder = item("miSelNotFolder", "Select all Files NO&T in Folder");
    miMoreSel = item("miMoreSel", "&More Selections...");
    popup->addSeparator();
    miOpen = item("miOpen", "Open/R&un");
    miCopy = item("miCopy", "&Copy...");
    miMove = item("miMove", "Mo&ve...");
    miDelete = item("miDelete", "&Delete...");
    miRename = item("miRename", "&Rename...");
    miProperties = item("miProperties", "Prop&erties...");
    miExplore = item("miExplore", "Open Directory in File M&anager");
    popup->addSeparator();
    miListOptions = item("miListOptions", "&List Options...");
    miSave = item("miSave", "&Save List...");
    miPrint = item("miPrint", "&Print List...");

    connect(btnFontPlus, &QPushButton::clicked, this, &TFoundPage::fontPlusClick);
    connect(btnFontMinus, &QPushButton::clicked, this, &TFoundPage::fontMinusClick);
}

// Expects a value made by counter(), which stored the caption. For a label without that property,
// just the label itself is switched.
void TFoundPage::showCounter(QLabel* value, bool visible) {
    value->setVisible(visible);
    if (auto* caption = qobject_cast<QWidget*>(value->property("caption").value<QObject*>()))
        caption->setVisible(visible);
}

// The model's font comes first, since the cells are painted with what the model answers for the
// font role. A font sized in pixels has a point size of -1, which is returned as 0.
int TFoundPage::fontSize() const {
    auto* model = qobject_cast<TFileListModel*>(grid->model());
    QFont f = model ? model->listFont() : grid->font();
    return f.pointSize() > 0 ? f.pointSize() : 0;
}

namespace {
// "+" goes up to 15 points; a larger size comes only from the list options (up to 16).
constexpr int kFontStepMax = 15;
} // namespace

// Starts from the grid's present font, so name and style stay and the size alone changes; a size
// of 0 or less leaves that too. The grid, the model and the row height change together, because
// the text and its row must keep fitting each other.
void TFoundPage::applyFontSize(int size) {
    QFont f = grid->font();
    if (size > 0) f.setPointSize(size);
    grid->setFont(f);
    if (auto* model = qobject_cast<TFileListModel*>(grid->model())) model->setListFont(f);
    // Four pixels are added to the font's height. An unchanged height is not set again, which
    // spares the header from going over its rows.
    const int rowHeight = QFontMetrics(f).height() + 4;
    if (grid->verticalHeader()->defaultSectionSize() != rowHeight)
        grid->verticalHeader()->setDefaultSectionSize(rowHeight);
    // At 14 points "+" is still enabled, at 15 it is not.
    btnFontPlus->setEnabled(size < kFontStepMax);
    btnFontMinus->setEnabled(size > kListFontSizeMin);
}

void TFoundPage::applyListOptions(const TListOptions& options) {
    const QFont f = listFontOf(options);
    // The grid needs the font before applyFontSize() runs, because that builds on grid->font() and
    // would otherwise hand the old name and style to the model.
    grid->setFont(f);
    if (auto* model = qobject_cast<TFileListModel*>(grid->model())) model->setListFont(f);
    applyFontSize(f.pointSize());
    applySelectionColour(grid, options.selectionColor);
}

void TFoundPage::fontPlusClick() {
    stepFont(+1);
}

void TFoundPage::fontMinusClick() {
    stepFont(-1);
}

void TFoundPage::stepFont(int delta) {
    const int size = fontSize();
    // The size can lie beyond the step limit when it came from the list options: at 16 points "+"
    // does nothing, while "-" goes to 15.
    if (delta > 0 ? size >= kFontStepMax : size <= kListFontSizeMin) return;
    (delta > 0 ? btnFontMinus : btnFontPlus)->setEnabled(true);
    applyFontSize(size + delta);
    // The list options keep the size; a size of 0 is kept as 8.
    listOptions().fontSize = size + delta == 0 ? 8 : size + delta;
    // Emitted last, so that receivers measure their columns with the new font in place.
    emit listFontStepped();
}

} // namespace ferrant::gui
