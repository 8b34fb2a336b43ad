// The main window driven as a person drives it: modes, the simple page, a search, the found-files
// grid, sorting, Esc.
#include "gui_test_support.h"

#include "core/engine/jobs.h"
#include "core/lists/row_texts.h"
#include "core/lists/vlm.h"
#include "core/search/messages.h"
#include "core/settings/frn_ini.h"
#include "core/settings/options.h"
#include "core/textsearch/text_options.h"
#include "gui/app/main_window.h"
#include "gui/app/platform_services.h"
#include "gui/app/qt_host.h"
#include "gui/listview/file_list_model.h"
#include "gui/listview/found_page.h"
#include "gui/pages/dup_notice.h"
#include "gui/pages/easy_page.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QTableView>
#include <QUrl>

using namespace ferrant;
using namespace ferrant::gui;
using ferrant::test::TModalWatcher;

class MainWindowTest : public QObject {
    Q_OBJECT

    QString fixture_;

    // A new main window with the duplicates note answered by "Don't show again".
    std::unique_ptr<TfrmMain> makeWindow(TModalWatcher& watcher) {
        watcher.onDialog("frmDupWarning", [](QWidget* w) {
            // The box must be ticked before accept() closes the dialog; the first test checks that
            // the option was cleared by it.
            w->findChild<QCheckBox*>("cbDontShow")->setChecked(true);
            static_cast<QDialog*>(w)->accept();
        });
        auto main = std::make_unique<TfrmMain>();
        main->show();
        return main;
    }

    // Leaves exactly the fixture folder in easyGrid, as "Remove" and "Add" would.
    void searchOnlyFixture(TfrmMain& main) {
        TEasyPage* page = main.pgEasy;
        page->easyGrid->selectAll();
        QTest::mouseClick(page->btnRemove, Qt::LeftButton);
        QCOMPARE(page->easyGrid->folderCount(), 0);
        page->pickFolders = [this] { return QStringList{fixture_}; };
        QTest::mouseClick(page->btnAdd, Qt::LeftButton);
        QCOMPARE(page->easyGrid->folderCount(), 1);
    }

    void clickHeader(QTableView* grid, int column) {
        QHeaderView* header = grid->horizontalHeader();
        QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                  header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }

    // Reads the display texts from the top row down, so the result also shows the present sort
    // order.
    QStringList column(TFileListModel& model, int c) {
        QStringList out;
        for (int r = 0; r < model.rowCount(); ++r)
            out << model.data(model.index(r, c), Qt::DisplayRole).toString();
        return out;
    }

private slots:
    void initTestCase() {
        // QtTest calls this once before the first test. The three sizes differ, so sorting by size
        // has one right result, and "needle" stands once, in the second line of notes.md.
        fixture_ = ferrant::test::testHome() + "tree/";
        ferrant::test::writeFile(fixture_ + "small.txt", 10);
        ferrant::test::writeFile(fixture_ + "sub/large.txt", 30000);
        ferrant::test::writeFile(fixture_ + "sub/other.log", 5);
        QFile notes(fixture_ + "notes.md");
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("first line\na needle here\nlast line\n");
    }

    void startsWithNoteAndSystemPanel() {
        TModalWatcher watcher;
        auto main = makeWindow(watcher);
        QCOMPARE(main->windowTitle(), QString("Ferrant 4.6"));
        QVERIFY(!main->pgMain->isVisible());
        QVERIFY(main->sysPanel->isVisible());
        QCOMPARE(main->mode(), TMode::None);
        QCOMPARE(options().showDupNotice, 0); // "Don't show again" cleared the option
        for (const char* name :
             {"mainBtnSame", "mainBtnText", "mainBtnSearch", "mainBtnDisk", "mainBtnOptions", "mainBtnHelp"})
            QVERIFY2(main->findChild<QPushButton*>(name), name);
        QCOMPARE(main->mainBtnSame->text(), QString("Find &Duplicate Files"));
        QCOMPARE(main->mainBtnSearch->accessibleName(), QString("Search Files"));
    }

    void searchFromTheSimplePageShowsTheGridAndSortsBySize() {
        TModalWatcher watcher;
        auto main = makeWindow(watcher);
        QTest::mouseClick(main->mainBtnSearch, Qt::LeftButton);
        QCOMPARE(main->mode(), TMode::Find);
        QVERIFY(main->pgMain->isVisible());
        QVERIFY(main->pgMain->isTabVisible(0) && main->pgMain->isTabVisible(1));
        QVERIFY(!main->pgMain->isTabVisible(2)); // no results yet
        QVERIFY(!main->pgMain->isTabVisible(3) && !main->pgMain->isTabVisible(4) &&
                !main->pgMain->isTabVisible(5));
        QCOMPARE(main->pgMain->currentWidget(), main->pgEasy);

        searchOnlyFixture(*main);
        main->pgEasy->cbFileName->lineEdit()->clear();
        QTest::keyClicks(main->pgEasy->cbFileName->lineEdit(), "*.txt");
        QTest::mouseClick(main->pgEasy->btnSearch, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(main->pgMain->currentWidget(), static_cast<QWidget*>(main->pgList), 10000);
        QVERIFY(main->isVisible());
        QVERIFY(main->pgMain->isTabVisible(2));
        QCOMPARE(main->pgList->lFoundFiles->text(), QString("2"));
        QVERIFY(watcher.texts().isEmpty());

        auto* model = qobject_cast<TFileListModel*>(main->pgList->grid->model());
        QVERIFY(model);
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(model->headerData(kColName, Qt::Horizontal, Qt::DisplayRole).toString(), QString(" File"));
        QVERIFY(main->pgList->grid->isColumnHidden(0) && main->pgList->grid->isColumnHidden(1));
        QStringList names = column(*model, 2);
        names.sort();
        QCOMPARE(names, (QStringList{"large.txt", "small.txt"}));
        QCOMPARE(column(*model, 6), (QStringList{"a---", "a---"}));

        clickHeader(main->pgList->grid, 4); // "Size": ascending, then descending
        QCOMPARE(column(*model, 2), (QStringList{"small.txt", "large.txt"}));
        clickHeader(main->pgList->grid, 4);
        QCOMPARE(column(*model, 2), (QStringList{"large.txt", "small.txt"}));
        QCOMPARE(column(*model, 3), (QStringList{fixture_ + "sub/", fixture_}));

        // The pattern went into the history of mode 1.
        QCOMPARE(main->pgEasy->cbFileName->findText("*.txt"), 0);

        // Esc (here in the grid) closes the page area, the second Esc the program.
        QTest::keyClick(main->pgList->grid, Qt::Key_Escape);
        QVERIFY(!main->pgMain->isVisible());
        QVERIFY(main->sysPanel->isVisible());
        QTest::keyClick(main.get(), Qt::Key_Escape);
        QVERIFY(!main->isVisible());
    }

    void theKeyboardStartsSearchesAndChoosesModes() {
        TModalWatcher watcher;
        auto main = makeWindow(watcher);
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
        QTest::mouseClick(main->mainBtnSame, Qt::LeftButton);
        QTest::keyClick(main.get(), Qt::Key_F, Qt::AltModifier);
        QTRY_COMPARE(main->mode(), TMode::Find);
        main->pgMain->setCurrentWidget(main->pgEasy);
        main->pgEasy->easyGrid->clearGrid(); // no folder: a search ends at once with message 7
        const QString noFolder = QString::fromStdString(MessageText(7));
        QTest::keyClick(main.get(), Qt::Key_S, Qt::AltModifier);
        QTRY_COMPARE(watcher.texts(), QStringList{noFolder});
        watcher.clear();
        // Enter in the "Filename" box is the page's "&Search".
        main->pgEasy->cbFileName->setFocus();
        main->pgEasy->cbFileName->lineEdit()->clear();
        QTest::keyClicks(main->pgEasy->cbFileName->lineEdit(), "*.none");
        QTest::keyClick(main->pgEasy->cbFileName->lineEdit(), Qt::Key_Return);
        QTRY_COMPARE(watcher.texts(), QStringList{noFolder});
        QCOMPARE(main->pgEasy->cbFileName->currentText(), QString("*.none"));
    }

    void everyMenuItemHasItsOwnAcceleratorAndNoWindowsWords() {
        TModalWatcher watcher;
        auto main = makeWindow(watcher);
        for (const char* name : {"helpMenu", "dupMenu", "popupList"}) {
            auto* menu = main->findChild<QMenu*>(name);
            QVERIFY2(menu, name);
            const QString fault = ferrant::test::menuAcceleratorFault(*menu);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
    }

    void theGridsMenuFromTheKeyboardOpensAtTheCurrentRowAndTabLeavesTheGrid() {
        TModalWatcher watcher;
        auto main = makeWindow(watcher);
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
        QTest::mouseClick(main->mainBtnSearch, Qt::LeftButton);
        main->pgMain->setCurrentWidget(main->pgEasy);
        searchOnlyFixture(*main);
        main->pgEasy->cbFileName->setEditText("*");
        QTest::mouseClick(main->pgEasy->btnSearch, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(main->pgMain->currentWidget(), static_cast<QWidget*>(main->pgList), 10000);
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
        QTableView* grid = main->pgList->grid;
        QVERIFY(grid->model()->rowCount() >= 3);
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(2, kColName));
        const QPoint expected =
            grid->viewport()->mapToGlobal(grid->visualRect(grid->currentIndex()).center());
        auto openAndClose = [&](auto press) {
            QPoint shownAt(-1, -1);
            QTimer::singleShot(50, [&] {
                if (QWidget* popup = QApplication::activePopupWidget()) {
                    if (popup == main->pgList->popup) shownAt = popup->pos();
                    popup->close();
                }
            });
            press();
            return shownAt;
        };
        const auto shiftF10 = [&] { QTest::keyClick(grid, Qt::Key_F10, Qt::ShiftModifier); };
        const auto menuKey = [&] {
            QContextMenuEvent e(QContextMenuEvent::Keyboard, QPoint(5, 5), grid->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(grid, &e);
        };
        const auto ctrlM = [&] { QTest::keyClick(grid, Qt::Key_M, Qt::ControlModifier); };
        QCOMPARE(openAndClose(shiftF10), expected);
        QCOMPARE(openAndClose(menuKey), expected);
        QCOMPARE(openAndClose(ctrlM), expected);
        QCOMPARE(grid->currentIndex().row(), 2);
        // Tab goes on to the next control instead of the next cell.
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Tab);
        QVERIFY(!grid->hasFocus());
    }

    void searchWithNoFolderTickedKeepsTheEarlierResults() {
        TModalWatcher watcher;
        auto main = makeWindow(watcher);
        QTest::mouseClick(main->mainBtnSearch, Qt::LeftButton);
        searchOnlyFixture(*main);
        main->pgEasy->cbFileName->setEditText("large");
        QTest::mouseClick(main->pgEasy->btnSearch, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(main->pgMain->currentWidget(), static_cast<QWidget*>(main->pgList), 10000);
        TFunc* first = main->currentJob();
        QCOMPARE(first->foundCount, 1);

        main->pgMain->setCurrentWidget(main->pgEasy);
        main->pgEasy->easyGrid->clickCheck(0, 1); // clear "Search" of the only row
        QVERIFY(!main->pgEasy->easyGrid->rowSearch(0));
        QTest::mouseClick(main->pgEasy->btnSearch, Qt::LeftButton);
        QTRY_COMPARE(watcher.texts().size(), 1);
        QCOMPARE(watcher.texts()[0], QString::fromStdString(MessageText(7)));
        QCOMPARE(main->currentJob(), first);
        QVERIFY(main->pgMain->isTabVisible(2));
        QCOMPARE(main->pgList->grid->model()->rowCount(), 1);
    }

    void eachModeKeepsItsOwnPattern() {
        TModalWatcher watcher;
        auto main = makeWindow(watcher);
        QTest::mouseClick(main->mainBtnSame, Qt::LeftButton);
        QCOMPARE(main->mode(), TMode::Same);
        QVERIFY(main->pgEasy->grpDuplicates->isVisibleTo(main->pgEasy));
        QVERIFY(main->pgEasy->cbSameContent->isChecked());
        QVERIFY(!main->pgEasy->cbIgnoreExt->isEnabled());
        main->pgEasy->cbFileName->setEditText("*.mode2");
        QTest::mouseClick(main->mainBtnSearch, Qt::LeftButton);
        QVERIFY(!main->pgEasy->grpDuplicates->isVisibleTo(main->pgEasy));
        main->pgEasy->cbFileName->setEditText("*.mode1");
        QTest::mouseClick(main->mainBtnSame, Qt::LeftButton);
        QCOMPARE(main->pgEasy->cbFileName->currentText(), QString("*.mode2"));
        QTest::mouseClick(main->mainBtnSearch, Qt::LeftButton);
        QCOMPARE(main->pgEasy->cbFileName->currentText(), QString("*.mode1"));
    }

    void eachModeKeepsItsOwnPagesAcrossTheExtendedPage() {
        TModalWatcher watcher;
        auto main = makeWindow(watcher);
        QTabBar* tabs = main->pgMain->tabBar();
        auto clickTab = [&](QWidget* page) {
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(main->pgMain->indexOf(page)).center());
            QCOMPARE(main->pgMain->currentWidget(), page);
        };
        QTest::mouseClick(main->mainBtnSearch, Qt::LeftButton);
        clickTab(main->pgEasy);
        main->pgEasy->cbFileName->setEditText("*.first");
        clickTab(main->pgExtended);
        QTest::mouseClick(main->mainBtnSame, Qt::LeftButton);
        clickTab(main->pgEasy);
        main->pgEasy->cbFileName->setEditText("*.second");
        main->pgEasy->pickFolders = [] { return QStringList{"/second-mode-folder"}; };
        QTest::mouseClick(main->pgEasy->btnAdd, Qt::LeftButton);
        QTest::mouseClick(main->mainBtnSearch, Qt::LeftButton);
        clickTab(main->pgEasy);
        QCOMPARE(main->pgEasy->cbFileName->currentText(), QString("*.first"));
        for (int r = 0; r < main->pgEasy->easyGrid->rowCount(); ++r)
            QVERIFY(main->pgEasy->easyGrid->rowPath(r) != "/second-mode-folder/");
        QTest::mouseClick(main->mainBtnSame, Qt::LeftButton);
        clickTab(main->pgEasy);
        QCOMPARE(main->pgEasy->cbFileName->currentText(), QString("*.second"));
    }

    void textSearchFromTheSimplePage() {
        TModalWatcher watcher;
        auto main = makeWindow(watcher);
        main->textDialog = [](bool, const EasyPar&, const ExtPar&, TextPar& result) {
            TTextEntry entry;
            entry.text = "needle";
            entry.showLine = true;
            buildTextPar(entry, result);
            return true;
        };
        QTest::mouseClick(main->mainBtnText, Qt::LeftButton); // opens the text options at once
        QCOMPARE(main->mode(), TMode::Text);
        QCOMPARE(main->pgEasy->edTextLine->text(), QString("needle"));
        searchOnlyFixture(*main);
        main->pgEasy->cbFileName->setEditText("*.md");
        QTest::mouseClick(main->pgEasy->btnSearch, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(main->pgMain->currentWidget(), static_cast<QWidget*>(main->pgList), 10000);
        QVERIFY(watcher.texts().isEmpty());
        auto* model = qobject_cast<TFileListModel*>(main->pgList->grid->model());
        QCOMPARE(model->rowCount(), 2); // the file and its found line
        QCOMPARE(model->data(model->index(0, kColName), Qt::DisplayRole).toString(), QString("notes.md"));
        QVERIFY(model->data(model->index(1, kColName), Qt::DisplayRole).toString().contains("a needle here"));
        QCOMPARE(main->pgList->grid->columnSpan(1, 2), 5);
        QVERIFY(main->pgList->lFoundText->isVisibleTo(main->pgList));
        QCOMPARE(main->pgList->lFoundText->text(), QString("1"));
    }

    void duplicateSearchFromTheSimplePageShowsItsGroups() {
        ferrant::test::writeFile(fixture_ + "dups/one.dup", 700);
        ferrant::test::writeFile(fixture_ + "dups/deep/two.dup", 700);
        ferrant::test::writeFile(fixture_ + "dups/alone.dup", 701);
        TModalWatcher watcher;
        auto main = makeWindow(watcher);
        QTest::mouseClick(main->mainBtnSame, Qt::LeftButton);
        QCOMPARE(main->mode(), TMode::Same);
        searchOnlyFixture(*main);
        main->pgEasy->cbFileName->setEditText("*.dup");
        QTest::mouseClick(main->pgEasy->btnSearch, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(main->pgMain->currentWidget(), static_cast<QWidget*>(main->pgList), 10000);
        QVERIFY(watcher.texts().isEmpty());
        auto* model = qobject_cast<TFileListModel*>(main->pgList->grid->model());
        QVERIFY(model);
        QCOMPARE(model->rowCount(), 2); // the two equal files; the one of another size is no duplicate
        QStringList names = column(*model, 2);
        names.sort();
        QCOMPARE(names, (QStringList{"one.dup", "two.dup"}));
        QCOMPARE(main->pgList->lFoundFiles->text(), QString("3")); // every file the scan found
        QCOMPARE(main->pgList->lDupFiles->text(), QString("1"));   // the first of a group is not counted
        QCOMPARE(main->pgList->lDupGroups->text(), QString("1"));
        // A duplicates list keeps its group order: a header click sorts nothing.
        const QStringList before = column(*model, 3);
        clickHeader(main->pgList->grid, 4);
        QCOMPARE(column(*model, 3), before);
    }

    void commandLineForms() {
        TModalWatcher watcher;
        auto main = makeWindow(watcher);
        int textDialogs = 0;
        main->textDialog = [&](bool, const EasyPar&, const ExtPar&, TextPar&) {
            ++textDialogs;
            return false;
        };
        main->readCommandLine({"/unknown", fixture_});
        main->readCommandLine({});
        QCOMPARE(main->mode(), TMode::None);
        QVERIFY(watcher.texts().isEmpty());
        main->readCommandLine({"/search"});
        main->readCommandLine({"/search", fixture_ + "missing/"});
        QTRY_COMPARE(watcher.texts(), (QStringList{QString::fromStdString(MessageText(62)),
                                                   QString::fromStdString(MessageText(62))}));
        QCOMPARE(main->mode(), TMode::None);
        QVERIFY(!main->pgMain->isVisible());

        main->readCommandLine({"/Search", fixture_ + "sub"});
        QCOMPARE(main->mode(), TMode::Find);
        QVERIFY(main->mainBtnSearch->isChecked());
        QCOMPARE(main->pgMain->currentWidget(), main->pgEasy);
        TEasyPage* page = main->pgEasy;
        int ticked = 0;
        for (int r = 0; r < page->easyGrid->rowCount(); ++r) {
            if (page->easyGrid->rowSearch(r)) {
                ++ticked;
                QCOMPARE(page->easyGrid->rowPath(r), fixture_ + "sub/");
                QVERIFY(page->easyGrid->rowSubdirs(r));
            }
        }
        QCOMPARE(ticked, 1);
        QVERIFY(main->currentJob() == nullptr); // nothing is searched until "&Search"
        QCOMPARE(textDialogs, 0);

        QTest::keyClick(main->pgEasy->cbFileName->lineEdit(), Qt::Key_Escape); // Esc in a field
        QVERIFY(!main->pgMain->isVisible());
        // A folder alone, as the desktop's launcher passes a dropped folder, opens the file search.
        main->readCommandLine({fixture_ + "sub"});
        QCOMPARE(main->mode(), TMode::Find);
        QCOMPARE(main->pgMain->currentWidget(), main->pgEasy);
        QStringList tickedPaths;
        for (int r = 0; r < page->easyGrid->rowCount(); ++r)
            if (page->easyGrid->rowSearch(r)) tickedPaths << page->easyGrid->rowPath(r);
        QCOMPARE(tickedPaths, QStringList{fixture_ + "sub/"});
        QVERIFY(main->currentJob() == nullptr);
        QTest::keyClick(main->pgEasy->cbFileName->lineEdit(), Qt::Key_Escape);
        QVERIFY(!main->pgMain->isVisible());
        main->readCommandLine({"/TEXT", fixture_});
        QCOMPARE(main->mode(), TMode::Text);
        QCOMPARE(textDialogs, 1);
        QVERIFY(main->mainBtnText->isChecked());
        QVERIFY(main->pgEasy->grpText->isVisibleTo(main->pgEasy));
    }

    void helpMenuWithoutAnInstalledHelpFile() {
        TModalWatcher watcher;
        auto main = makeWindow(watcher);
        QString asked;
        setShellRecorder(&asked);
        main->findChild<QAction*>("miHelpDataPath")->trigger();
        QCOMPARE(asked,
                 "explore " +
                     QString::fromLatin1(
                         QUrl::fromLocalFile(QString::fromStdString(frnSettings().dataFolder)).toEncoded()) +
                     "\n");
        main->findChild<QAction*>("miHelpContent")->trigger();
        QTRY_COMPARE(watcher.texts().size(), 1);
        QVERIFY(watcher.texts()[0].startsWith("The help file is not installed: "));
        QVERIFY(watcher.texts()[0].endsWith("Ferrant.html"));
        setShellRecorder(nullptr);
    }

    void closingStoresOptionsAndRemovesTheArchiveFolder() {
        TModalWatcher watcher;
        auto main = makeWindow(watcher);
        const QString arch = QString::fromStdString(frnSettings().tempFolder) + "arch/";
        // Puts a file two levels down, so closing has to remove a folder that is not empty.
        ferrant::test::writeFile(arch + "x.zip/member.txt", 3);
        listOptions().fontSize = 11;
        main->close();
        QVERIFY(!QFileInfo::exists(arch));
        QVERIFY(QFileInfo::exists(QString::fromStdString(frnSettings().dataFolder) + "FRN_V450.CFG"));
        // Overwrites the value in memory, so the 11 compared below can only have come from the
        // stored file.
        listOptions().fontSize = 0;
        QVERIFY(loadListOptions());
        QCOMPARE(listOptions().fontSize, 11);
    }
};

FERRANT_GUI_TEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
