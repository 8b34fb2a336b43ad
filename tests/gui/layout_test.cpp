// The main window's layout as a person sees it: every caption and value shown whole at the start
// size and at the smallest size the window allows, with the desktop's font and with one half as
// large again, and the found-files grid's columns fitting their texts when the list font grows.
#include "gui_test_support.h"

#include "core/lists/row_texts.h"
#include "core/settings/options.h"
#include "gui/app/main_window.h"
#include "gui/app/qt_host.h"
#include "gui/listview/file_list_model.h"
#include "gui/listview/found_page.h"
#include "gui/pages/easy_page.h"
#include "gui/pages/folder_grid.h"
#include "gui/pages/options_page.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTableView>

using namespace ferrant;
using namespace ferrant::gui;
using ferrant::test::TModalWatcher;

namespace {

// The width a caption needs to show its whole text: a label's text with its margins, a check
// box's or radio button's indicator and text, a push button's text and icon inside its bevel
// (a push button may be narrower than its hint, whose least width is only the style's taste).
int neededWidth(QWidget* w, int& has) {
    if (auto* label = qobject_cast<QLabel*>(w)) {
        has = label->width();
        return label->wordWrap() ? label->minimumSizeHint().width() : label->sizeHint().width();
    }
    if (auto* button = qobject_cast<QPushButton*>(w)) {
        QStyleOptionButton opt;
        opt.initFrom(button);
        opt.text = button->text();
        has = button->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, button).width();
        QString text = button->text();
        text.remove(QRegularExpression("&(?!&)"));
        int need = button->fontMetrics().horizontalAdvance(text);
        if (!button->icon().isNull()) need += button->iconSize().width() + (text.isEmpty() ? 0 : 4);
        return need;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) { // check boxes and radio buttons
        has = button->width();
        return button->sizeHint().width();
    }
    return 0;
}

QString textOf(QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
    return {};
}

// Every shown caption below root that is narrower than its text or reaches out of one of its
// parents (so that the window cuts it), as "name 'text' has/needs".
QStringList cutCaptions(QWidget* root) {
    QStringList cut;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        if (!w->isVisible() || w->inherits("QTabBar") || w->inherits("QToolButton")) continue;
        auto* label = qobject_cast<QLabel*>(w);
        if (!label && !qobject_cast<QAbstractButton*>(w)) continue;
        if (label && (label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()))))
            continue;
        auto* push = qobject_cast<QPushButton*>(w);
        if (textOf(w).isEmpty() && (!push || push->icon().isNull())) continue;
        int has = 0;
        const int need = neededWidth(w, has);
        // The part of the widget its parents leave visible.
        QRect shown = w->rect();
        for (QWidget* p = w; p != root->window(); p = p->parentWidget()) {
            shown.translate(p->pos());
            shown &= p->parentWidget()->rect();
        }
        const bool clipped = shown.width() < w->width() || shown.height() < w->height();
        // A label that wraps its words needs their longest and the height of all its lines.
        const bool tooLow =
            label && label->wordWrap() && label->height() < label->heightForWidth(label->width());
        if (has < need || clipped || tooLow)
            cut << QString("%1 '%2' %3/%4%5%6")
                       .arg(w->objectName(), textOf(w))
                       .arg(has)
                       .arg(need)
                       .arg(clipped ? " clipped" : "")
                       .arg(tooLow ? " too low" : "");
    }
    return cut;
}

// Lets the window lay itself out after a change of size, font or page.
void settle(QWidget* window) {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        if (window->layout()) window->layout()->activate();
    }
}

// The application font one half as large again while it lives.
class TLargerFont {
public:
    explicit TLargerFont(double factor) : saved_(QApplication::font()) {
        QFont f = saved_;
        f.setPointSizeF(saved_.pointSizeF() * factor);
        QApplication::setFont(f);
    }
    ~TLargerFont() { QApplication::setFont(saved_); }

private:
    QFont saved_;
};

// The cells of the visible rows whose text the grid would shorten, as "row:column".
QSet<QString> shortenedCells(QTableView* grid) {
    QSet<QString> out;
    auto* model = qobject_cast<TFileListModel*>(grid->model());
    const QFontMetrics fm(model->listFont());
    const int margin = (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1) * 2;
    for (int r = 0; r < model->rowCount() && grid->rowViewportPosition(r) < grid->viewport()->height(); ++r)
        for (int c = kColName; c <= kColAttrib; ++c) {
            const QString text = model->data(model->index(r, c), Qt::DisplayRole).toString();
            if (grid->columnWidth(c) < fm.horizontalAdvance(text) + margin)
                out << QString("%1:%2").arg(r).arg(c);
        }
    return out;
}

} // namespace

class LayoutTest : public QObject {
    Q_OBJECT

    QString fixture_;

    void searchOnlyFixture(TfrmMain& main, const QString& pattern) {
        main.pgMain->setCurrentWidget(main.pgEasy);
        TEasyPage* page = main.pgEasy;
        page->easyGrid->clearGrid();
        page->easyGrid->addFolderRow(fixture_, true);
        page->cbFileName->setEditText(pattern);
        QTest::mouseClick(page->btnSearch, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(main.pgMain->currentWidget(), static_cast<QWidget*>(main.pgList), 10000);
    }

    // The duplicates of the fixture on the Found Files page, with counters as wide as a large
    // search gives them.
    void showDuplicates(TfrmMain& main) {
        QTest::mouseClick(main.mainBtnSame, Qt::LeftButton);
        searchOnlyFixture(main, "*.dup");
        TFoundPage* page = main.pgList;
        QCOMPARE(page->lDupGroups->isVisible(), true);
        page->lFoundFiles->setText("720149");
        page->lTotalSize->setText("1023.99 GB");
        page->lDupGroups->setText("218804");
        page->lDupFiles->setText("412202");
        page->lDupSize->setText("511.75 GB");
        page->lSelFiles->setText("412202");
        page->lDelFiles->setText("412202");
        page->lDelSize->setText("511.75 GB");
    }

private slots:
    void initTestCase() {
        fixture_ = ferrant::test::testHome() + "tree/";
        ferrant::test::writeFile(fixture_ + "dups/one.dup", 700);
        ferrant::test::writeFile(fixture_ + "dups/deep/two.dup", 700);
        ferrant::test::writeFile(fixture_ + "small.txt", 10);
    }

    void theDuplicateCountersShowEveryCaptionAndValue_data() {
        QTest::addColumn<double>("fontFactor");
        QTest::newRow("desktop font") << 1.0;
        QTest::newRow("font one half larger") << 1.5;
    }

    void theDuplicateCountersShowEveryCaptionAndValue() {
        QFETCH(double, fontFactor);
        TLargerFont font(fontFactor);
        TModalWatcher watcher;
        auto main = ferrant::test::makeMainWindow(watcher);
        showDuplicates(*main);
        settle(main.get());
        QStringList cut = cutCaptions(main->pgList);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join("; ")));
        // The smallest window keeps them whole too, and a long status line wraps rather than
        // widening the window.
        const QSize least = main->minimumSize();
        main->pgList->setStatus(
            "The search was stopped: the list is partial. Not searched, could not be read: "
            "12,345 folders.");
        settle(main.get());
        QCOMPARE(main->minimumSize().width(), least.width());
        main->resize(main->minimumSize());
        settle(main.get());
        cut = cutCaptions(main->pgList);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join("; ")));
    }

    void theSmallestWindowShowsEveryCaptionOfEveryPage_data() {
        QTest::addColumn<double>("fontFactor");
        QTest::newRow("desktop font") << 1.0;
        QTest::newRow("font one half larger") << 1.5;
    }

    void theSmallestWindowShowsEveryCaptionOfEveryPage() {
        QFETCH(double, fontFactor);
        TLargerFont font(fontFactor);
        TModalWatcher watcher;
        auto main = ferrant::test::makeMainWindow(watcher);
        main->textDialog = [](bool, const EasyPar&, const ExtPar&, TextPar&) { return false; };
        QStringList cut;
        auto look = [&](const QString& where) {
            main->resize(main->minimumSize());
            settle(main.get());
            QCOMPARE(main->size(), main->minimumSize());
            for (const QString& c : cutCaptions(main.get()))
                cut << where + ": " + c;
        };
        look("start");
        for (QPushButton* b : {main->mainBtnSearch, main->mainBtnSame, main->mainBtnText}) {
            QTest::mouseClick(b, Qt::LeftButton);
            main->pgMain->setCurrentWidget(main->pgEasy);
            look(b->objectName() + " simple page");
            main->pgMain->setCurrentWidget(main->pgExtended);
            look(b->objectName() + " extended page");
        }
        main->chooseMode(TMode::DupSet);
        look("duplicates by set");
        QTest::mouseClick(main->mainBtnDisk, Qt::LeftButton);
        look("disks overview");
        QTest::mouseClick(main->mainBtnOptions, Qt::LeftButton);
        for (int i = 0; i < main->optionsPage->pgOptionsInner->count(); ++i) {
            main->optionsPage->pgOptionsInner->setCurrentIndex(i);
            look("options " + main->optionsPage->pgOptionsInner->tabText(i));
        }
        showDuplicates(*main);
        look("found duplicates");
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join("\n")));
    }

    void theColumnsGrowWithTheListFont() {
        TModalWatcher watcher;
        auto main = ferrant::test::makeMainWindow(watcher);
        QTest::mouseClick(main->mainBtnSearch, Qt::LeftButton);
        searchOnlyFixture(*main, "*");
        TFoundPage* page = main->pgList;
        settle(main.get());
        const QSet<QString> before = shortenedCells(page->grid);
        const int least = page->fontSize();
        const auto keptSize = listOptions().fontSize;
        while (page->btnFontPlus->isEnabled())
            QTest::mouseClick(page->btnFontPlus, Qt::LeftButton);
        QCOMPARE(page->fontSize(), 15); // as far as "+" goes
        QVERIFY(page->fontSize() > least);
        settle(main.get());
        // Every text that showed whole, but the long folders', still shows whole: the folders
        // give up the room.
        QStringList cut;
        for (const QString& cell : shortenedCells(page->grid))
            if (!before.contains(cell) && !cell.endsWith(QString(":%1").arg(kColFolder))) cut << cell;
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(" ")));
        listOptions().fontSize = keptSize;
    }

    void theFolderColumnTakesTheSpareWidth() {
        TModalWatcher watcher;
        auto main = ferrant::test::makeMainWindow(watcher);
        QTest::mouseClick(main->mainBtnSearch, Qt::LeftButton);
        searchOnlyFixture(*main, "small.txt"); // lays the grid out at the window's size
        TFoundPage* page = main->pgList;
        // A folder wider than its share of the grid (two fifths), in a grid with room to spare
        // for it.
        const QFontMetrics fm(qobject_cast<TFileListModel*>(page->grid->model())->listFont());
        const int usable = page->grid->viewport()->width();
        QString folder = fixture_ + "deep/";
        while (fm.horizontalAdvance(folder) < usable * 45 / 100)
            folder += "sub/";
        ferrant::test::writeFile(folder + "far.txt", 3);
        searchOnlyFixture(*main, "far.txt");
        settle(main.get());
        auto* model = qobject_cast<TFileListModel*>(page->grid->model());
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->data(model->index(0, kColFolder), Qt::DisplayRole).toString(), folder);
        const QSet<QString> cut = shortenedCells(page->grid);
        QVERIFY2(cut.isEmpty(), qPrintable(QStringList(cut.values()).join(" ")));
        // A folder longer than the grid is wide loses its middle; every other text stays whole.
        QString longer = folder;
        while (fm.horizontalAdvance(longer) < usable)
            longer += "sub/";
        ferrant::test::writeFile(longer + "far.txt", 3);
        searchOnlyFixture(*main, "far.txt");
        settle(main.get());
        model = qobject_cast<TFileListModel*>(page->grid->model()); // the new search's list
        QCOMPARE(model->rowCount(), 2);
        const int longRow =
            model->data(model->index(0, kColFolder), Qt::DisplayRole).toString() == longer ? 0 : 1;
        QCOMPARE(shortenedCells(page->grid), (QSet<QString>{QString("%1:%2").arg(longRow).arg(kColFolder)}));
    }
};

FERRANT_GUI_TEST_MAIN(LayoutTest)
#include "layout_test.moc"
