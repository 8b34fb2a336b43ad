// The Options page driven as a person drives it: every control writes its flag into the options
// record at once, the archives grid's rules, the exclusion lists, and "Restore ALL previous
// settings".
#include "gui_test_support.h"

#include "core/settings/options.h"
#include "gui/app/main_window.h"
#include "gui/app/qt_host.h"
#include "gui/pages/folder_grid.h"
#include "gui/pages/options_page.h"
#include "gui/pages/pattern_grid.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <cstddef>
#include <cstring>
#include <memory>

using namespace ferrant;
using namespace ferrant::gui;
using ferrant::test::TModalWatcher;

namespace {

std::unique_ptr<TOptions> defaults() {
    auto o = std::make_unique<TOptions>();
    defaultOptions(*o);
    return o;
}

void clickCell(QTableWidget* grid, int row, int column) {
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(row, column)).center());
}

// The centre of a cell's check box as the style places it.
QPoint checkBoxPoint(QTableWidget* grid, int row, int column) {
    QStyleOptionViewItem opt;
    opt.initFrom(grid->viewport());
    opt.rect = grid->visualRect(grid->model()->index(row, column));
    opt.features = QStyleOptionViewItem::HasCheckIndicator;
    opt.displayAlignment = Qt::AlignCenter;
    return grid->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, grid).center();
}

// Takes just the entries the record counts as used, in their stored order, which the tests below
// rely on.
QStringList texts(const TOptions& o) {
    QStringList out;
    for (int i = 0; i < textExclusionCount(o); ++i)
        out << QString::fromUtf8(o.textExclusions[i]);
    return out;
}

// The excluded folders in force with their subfolder flags, sorted: the grid keeps its rows sorted,
// so their order depends on where the program's own folder lies.
QStringList excludedFolders(const TOptions& o) {
    // One text for each folder, such as "/old/ on" or "/aaa/ on sub", so that two records can be
    // compared whatever order their folders are in.
    QStringList out;
    for (int i = 0; i < excludedFolderCount(o); ++i)
        out << QString::fromUtf8(o.excludedFolders[i]) + (o.excludedFolderInForce[i] ? " on" : " off") +
                   (o.excludedFolderSubfolders[i] ? " sub" : "");
    out.sort();
    return out;
}

} // namespace

class OptionsPageTest : public QObject {
    Q_OBJECT

private slots:
    void everyOptionBoxWritesItsFlagAtOnce() {
        auto o = defaults();
        TOptionsPage page(*o);
        page.showOptionsPage();
        page.show();
        int trayCalls = 0;
        page.trayChanged = [&] { ++trayCalls; };
        struct {
            QCheckBox* TOptionsPage::*box;
            std::size_t offset;
            int inner;
        } cases[] = {{&TOptionsPage::cbShowProgress, offsetof(TOptions, showProgress), 0},
                     {&TOptionsPage::cbTray, offsetof(TOptions, minimizeToTray), 0},
                     {&TOptionsPage::cbMultiThread, offsetof(TOptions, multiThreaded), 0},
                     {&TOptionsPage::cbExclSystem, offsetof(TOptions, excludeSystem), 2},
                     {&TOptionsPage::cbExclHidden, offsetof(TOptions, excludeHidden), 2},
                     {&TOptionsPage::cbIgnoreZero, offsetof(TOptions, ignoreZeroLength), 2},
                     {&TOptionsPage::cbFolderNames, offsetof(TOptions, searchFolderNames), 2}};
        for (const auto& c : cases) {
            page.pgOptionsInner->setCurrentIndex(c.inner);
            QCheckBox* b = page.*c.box;
            const bool before = b->isChecked();
            QCOMPARE(b->font().bold(), before);
            auto expected = std::make_unique<TOptions>(*o);
            reinterpret_cast<std::uint8_t*>(expected.get())[c.offset] = before ? 0 : 1;
            QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
            QVERIFY2(b->isChecked() != before, qPrintable(b->objectName()));
            QVERIFY2(std::memcmp(o.get(), expected.get(), sizeof(TOptions)) == 0,
                     qPrintable(b->objectName()));
            QCOMPARE(b->font().bold(), !before);
        }
        QCOMPARE(trayCalls, 1);
    }

    void archivesGridRules() {
        auto o = defaults();
        TOptionsPage page(*o);
        page.showOptionsPage();
        page.pgOptionsInner->setCurrentIndex(1);
        page.show();
        QTableWidget* grid = page.gridArchives;
        QCOMPARE(grid->item(6, 0)->text(), QString("7Z"));
        clickCell(grid, 0, 0); // the type column takes no click
        QVERIFY(std::all_of(std::begin(o->archiveChoice), std::end(o->archiveChoice),
                            [](auto f) { return f == 1; }));

        // Clearing ZIP's three boxes strikes its name; clearing a whole column strikes its header.
        for (int f = 1; f <= 3; ++f)
            clickCell(grid, 0, f);
        QVERIFY(grid->item(0, 0)->font().strikeOut() && grid->item(0, 0)->font().italic());
        QVERIFY(!grid->item(1, 0)->font().strikeOut());
        QCOMPARE(int(o->archiveChoice[archiveChoiceIndex(1, 1)]), 0);
        QCOMPARE(int(o->archiveChoice[archiveChoiceIndex(1, 2)]), 1);
        for (int t = 1; t < 7; ++t)
            clickCell(grid, t, 2);
        QVERIFY(grid->horizontalHeaderItem(2)->font().strikeOut());
        QVERIFY(!grid->horizontalHeaderItem(1)->font().strikeOut());
        QVERIFY(page.cbArchives->isChecked());

        // The last ticked box cleared clears the archives box; the box then ticks all 21.
        for (int t = 1; t < 7; ++t) {
            clickCell(grid, t, 1);
            clickCell(grid, t, 3);
        }
        QVERIFY(std::all_of(std::begin(o->archiveChoice), std::end(o->archiveChoice),
                            [](auto f) { return f == 0; }));
        QVERIFY(!page.cbArchives->isChecked());
        QTest::mouseClick(page.cbArchives, Qt::LeftButton);
        QVERIFY(page.cbArchives->isChecked());
        QCOMPARE(int(o->searchArchives), 1);
        QVERIFY(std::all_of(std::begin(o->archiveChoice), std::end(o->archiveChoice),
                            [](auto f) { return f == 1; }));
        QCOMPARE(grid->item(3, 2)->checkState(), Qt::Checked);
        QVERIFY(!grid->item(0, 0)->font().strikeOut() && !grid->horizontalHeaderItem(2)->font().strikeOut());

        // Ticking one box again after all were clear ticks the archives box.
        QTest::mouseClick(page.cbArchives, Qt::LeftButton);
        QCOMPARE(int(o->searchArchives), 0);
        clickCell(grid, 2, 3);
        QCOMPARE(int(o->archiveChoice[archiveChoiceIndex(3, 3)]), 0);
        clickCell(grid, 2, 3);
        QVERIFY(page.cbArchives->isChecked());
    }

    void exclusionListsGoIntoTheRecord() {
        TModalWatcher watcher;
        auto o = std::make_unique<TOptions>();
        setFixedText(o->excludedFolders[0], "/old/");
        o->excludedFolderInForce[0] = 1;
        setFixedText(o->textExclusions[0], "*.bak");
        setFixedText(o->textExclusions[1], "*.old");
        setFixedText(o->textExclusions[2], "core");
        TOptionsPage page(*o);
        page.showOptionsPage();
        // Showing the record leaves it whole.
        QCOMPARE(texts(*o), (QStringList{"*.bak", "*.old", "core"}));
        QCOMPARE(page.exclFilesOpt->cellText(2), QString("core"));
        page.pgOptionsInner->setCurrentIndex(2);
        page.show();
        QCOMPARE(page.exclFilesOpt->rowCount(), 101);
        QCOMPARE(page.gridExcl->rowPath(0), QString("/old/"));
        QVERIFY(page.gridExcl->rowSearch(0) && !page.gridExcl->rowSubdirs(0));

        QTest::mouseClick(page.btnExclDefaults, Qt::LeftButton);
        const auto d = defaults();
        QCOMPARE(excludedFolders(*o), excludedFolders(*d));
        page.pickFolders = [] { return QStringList{"/aaa"}; };
        QTest::mouseClick(page.btnExclAdd, Qt::LeftButton);
        QCOMPARE(QString::fromUtf8(o->excludedFolders[0]), QString("/aaa/"));
        page.gridExcl->clickCheck(0, 1);
        QCOMPARE(int(o->excludedFolderInForce[0]), 0);
        QCOMPARE(int(o->excludedFolderSubfolders[0]), 1);
        page.gridExcl->selectRow(0);
        QTest::mouseClick(page.btnExclRemove, Qt::LeftButton);
        QCOMPARE(excludedFolderCount(*o), excludedFolderCount(*d));

        QTest::mouseClick(page.btnExclFilesDefaults, Qt::LeftButton);
        QCOMPARE(texts(*o).size(), 12);
        QCOMPARE(texts(*o).first(), QString("*.so"));
        page.exclFilesOpt->selectRow(0);
        QTest::mouseClick(page.btnExclFilesRemove, Qt::LeftButton);
        QCOMPARE(texts(*o).size(), 11);
        QCOMPARE(texts(*o).first(), QString("*.o"));
        QCOMPARE(page.exclFilesOpt->rowCount(), 101);

        // An entry that would exclude everything stays in editing; a plain one goes in at once.
        page.exclFilesOpt->setCurrentCell(20, 1);
        QTest::keyClick(page.exclFilesOpt, Qt::Key_F2);
        auto* editor =
            qobject_cast<QLineEdit*>(page.exclFilesOpt->indexWidget(page.exclFilesOpt->currentIndex()));
        QVERIFY(editor);
        QTest::keyClicks(editor, "*.*");
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        QVERIFY(page.exclFilesOpt->isEditing());
        QCOMPARE(texts(*o).size(), 11);
        editor->selectAll();
        QTest::keyClicks(editor, " *.bak ");
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(texts(*o).size(), 12);
        QCOMPARE(texts(*o).last(), QString("*.bak"));
        QVERIFY(page.lExclNote->text().contains("<B>not </B>"));
    }

    void folderGridBoxesTakeOneClickAndTheRecordFollows() {
        TModalWatcher watcher;
        auto o = defaults();
        std::memset(o->excludedFolders, 0, sizeof o->excludedFolders);
        TOptionsPage page(*o);
        page.showOptionsPage();
        page.pgOptionsInner->setCurrentIndex(2);
        page.resize(700, 500);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        TFolderGrid* grid = page.gridExcl;
        QCOMPARE(grid->rowPath(0), QString());
        // A click on the box of the empty row is refused, on the box itself as on the cell.
        for (int column : {1, 3}) {
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, checkBoxPoint(grid, 0, column));
            QVERIFY(!grid->rowSearch(0) && !grid->rowSubdirs(0));
        }
        page.pickFolders = [] { return QStringList{"/aaa"}; };
        QTest::mouseClick(page.btnExclAdd, Qt::LeftButton);
        QVERIFY(grid->rowSearch(0) && grid->rowSubdirs(0));
        // One click on the box itself changes it once, and the record says what the screen shows.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, checkBoxPoint(grid, 0, 3));
        QVERIFY(grid->rowSearch(0) && !grid->rowSubdirs(0));
        QCOMPARE(int(o->excludedFolderSubfolders[0]), 0);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, checkBoxPoint(grid, 0, 1));
        QVERIFY(!grid->rowSearch(0));
        QCOMPARE(int(o->excludedFolderInForce[0]), 0);
        // "Subdir." stays clear below a cleared "Excl.", on the box and beside it.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, checkBoxPoint(grid, 0, 3));
        clickCell(grid, 0, 3);
        QVERIFY(!grid->rowSubdirs(0));
        QCOMPARE(int(o->excludedFolderSubfolders[0]), 0);
        clickCell(grid, 0, 1);
        QVERIFY(grid->rowSearch(0));
        QCOMPARE(int(o->excludedFolderInForce[0]), 1);
        // Space on the current cell is the same click.
        grid->setCurrentCell(0, 3);
        QTest::keyClick(grid, Qt::Key_Space);
        QVERIFY(grid->rowSubdirs(0));
        QCOMPARE(int(o->excludedFolderSubfolders[0]), 1);
    }

    void restoreAllRereadsTheStoredRecord() {
        TModalWatcher watcher;
        auto main = ferrant::test::makeMainWindow(watcher);
        main->enterOptions();
        TOptionsPage* page = main->optionsPage;
        QCOMPARE(main->pgMain->currentWidget(), static_cast<QWidget*>(page));
        const std::uint8_t stored = options().multiThreaded;
        QTest::mouseClick(page->cbMultiThread, Qt::LeftButton, {},
                          QPoint(6, page->cbMultiThread->height() / 2));
        QCOMPARE(options().multiThreaded, std::uint8_t(stored ? 0 : 1));
        QTest::mouseClick(page->btnRestoreAll, Qt::LeftButton);
        QCOMPARE(options().multiThreaded, stored);
        QCOMPARE(page->cbMultiThread->isChecked(), stored != 0);
        QVERIFY(watcher.texts().isEmpty());
    }
};

FERRANT_GUI_TEST_MAIN(OptionsPageTest)
#include "options_page_test.moc"
