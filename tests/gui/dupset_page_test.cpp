// "Dup.Files by Set" driven as a person drives it: what it stores, that its "Exclude Files" stay
// across runs, and a comparison of two folder sets from the page to the grid.
#include "gui_test_support.h"

#include "core/lists/row_texts.h"
#include "core/search/messages.h"
#include "core/search/search_params.h"
#include "gui/app/main_window.h"
#include "gui/app/qt_host.h"
#include "gui/listview/file_list_model.h"
#include "gui/listview/found_page.h"
#include "gui/pages/dupset_page.h"
#include "gui/pages/easy_page.h"
#include "gui/pages/folder_grid.h"
#include "gui/pages/pattern_grid.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <cstring>
#include <memory>

using namespace ferrant;
using namespace ferrant::gui;
using ferrant::test::TModalWatcher;

namespace {

// F2 opens the cell's editor, which the view keeps as the index widget of the current cell; that
// is how the helper gets hold of it. QVERIFY returns only from this helper: without an editor the
// test is marked failed, but the caller still goes on with its next line.
void typeCell(TPatternGrid* grid, int row, const QString& text) {
    grid->setCurrentCell(row, 1);
    QTest::keyClick(grid, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(grid->currentIndex()));
    QVERIFY(editor);
    // Selecting first makes the typed text replace a pattern already in the cell instead of adding
    // to it.
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The entry is taken in a later turn of the event loop, so callers may read the cell or
    // collect the page only after this.
    QCoreApplication::processEvents();
}

// QFile creates no folders, so the path has to exist before it is opened here. WriteOnly then cuts
// the file to nothing, and without the Text flag the content goes to disk unchanged, so equal
// arguments give files of equal bytes.
void writeText(const QString& path, const QByteArray& content) {
    ferrant::test::writeFile(path, 0);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

} // namespace

class DupSetPageTest : public QObject {
    Q_OBJECT

    QString tree_;

private slots:
    // Runs once, before the tests. The same text lies in letter.txt, in "letter copy.txt" one
    // folder deeper on the archive side, and in letter.bak, which the patterns keep out. notes.txt
    // and other.txt have no twin, so a comparison by content must list exactly two names.
    void initTestCase() {
        tree_ = ferrant::test::testHome() + "sets/";
        writeText(tree_ + "source/letter.txt", "the same words\n");
        writeText(tree_ + "source/notes.txt", "only here\n");
        writeText(tree_ + "archive/old/letter copy.txt", "the same words\n");
        writeText(tree_ + "archive/other.txt", "something else\n");
        writeText(tree_ + "archive/letter.bak", "the same words\n");
    }

    void collectStoresTheRecordByteForByte() {
        TDupSetPage page;
        page.setPatternRows();
        page.show();
        // The folders come in as b, a and without a closing slash. The record expected below has
        // "/src/a/" at index 0 and "/src/b/" at index 1, so the grid both sorts and completes
        // them, and row 1 is b.
        page.pickFolders = [] { return QStringList{"/src/b", "/src/a"}; };
        QTest::mouseClick(page.btnSourceAdd, Qt::LeftButton);
        page.pickFolders = [] { return QStringList{"/look/"}; };
        QTest::mouseClick(page.btnSearchAdd, Qt::LeftButton);
        page.dupSourcePaths->clickCheck(1, 3); // /src/b/ without its subfolders
        // The filter goes into the third row on purpose: it is expected at fileFilters[0], because
        // collect closes the gaps that empty rows leave.
        typeCell(page.dupFiles, 2, "*.txt");
        typeCell(page.dupFilesExcl, 0, "*.bak");
        // The clicks toggle. "Same content" starts checked, so its click clears it and the
        // comparison is left to go by name alone, which is also what makes cbIgnoreExt available.
        QTest::mouseClick(page.cbSameName, Qt::LeftButton);
        QTest::mouseClick(page.cbSameContent, Qt::LeftButton);
        QVERIFY(page.cbSameName->isChecked() && !page.cbSameContent->isChecked());
        QVERIFY(page.cbIgnoreExt->isEnabled());

        auto dup = std::make_unique<DupSetPar>();
        std::memset(dup.get(), 0x33, sizeof(DupSetPar)); // every byte must be written
        page.collect(*dup);
        auto expected = std::make_unique<DupSetPar>();
        setFixedText(expected->srcDirs[0], "/src/a/");
        expected->srcDirSearch[0] = expected->srcDirSubdirs[0] = 1;
        setFixedText(expected->srcDirs[1], "/src/b/");
        // srcDirSubdirs[1] is left unset here, since the click in column 3 cleared that box for
        // /src/b/.
        expected->srcDirSearch[1] = 1;
        setFixedText(expected->searchDirs[0], "/look/");
        expected->searchDirSearch[0] = expected->searchDirSubdirs[0] = 1;
        setFixedText(expected->fileFilters[0], "*.txt");
        setFixedText(expected->exclPatterns[0], "*.bak");
        expected->sameName = 1;
        // The comparison takes in the bytes behind the end of each text and the unused entries
        // too, so a single 0x33 left by collect fails it.
        QVERIFY(std::memcmp(dup.get(), expected.get(), sizeof(DupSetPar)) == 0);

        // No filter entered: "*"; dupSourcePaths keeps its colours, dupSearchPaths greys.
        page.dupFiles->clearPatterns();
        page.collect(*dup);
        QCOMPARE(QString(fixedText(dup->fileFilters[0]).data()), QString("*"));
        page.dupSourcePaths->clickCheck(0, 1);
        QVERIFY(page.dupSourcePaths->item(0, 2)->data(Qt::ForegroundRole).isNull());
        page.dupSearchPaths->clickCheck(0, 1);
        QCOMPARE(page.dupSearchPaths->item(0, 2)->foreground().color(), QColor(192, 192, 192));
    }

    void excludeFilesAreKeptAcrossRuns() {
        {
            TModalWatcher watcher;
            auto main = ferrant::test::makeMainWindow(watcher);
            main->chooseMode(TMode::DupSet);
            QCOMPARE(main->pgMain->currentWidget(), static_cast<QWidget*>(main->dupSetPage));
            QVERIFY(main->dupSetPage->cbSameContent->isChecked() &&
                    !main->dupSetPage->cbIgnoreExt->isEnabled());
            QCOMPARE(main->dupSetPage->dupFilesExcl->rowCount(), 101);
            typeCell(main->dupSetPage->dupFilesExcl, 0, "*.tmp");
            // Leaving the mode and coming back within one window must not lose the entry either;
            // this is checked apart from the second run below.
            main->chooseMode(TMode::Find);
            main->chooseMode(TMode::DupSet);
            QCOMPARE(main->dupSetPage->dupFilesExcl->cellText(0), QString("*.tmp"));
            // Closing comes before the end of the scope, so the close event arrives while the page
            // still holds the pattern. The scope then destroys this window, and the next one
            // cannot take the text from its widgets.
            main->close();
        }
        TModalWatcher watcher;
        auto main = ferrant::test::makeMainWindow(watcher);
        main->chooseMode(TMode::DupSet);
        QCOMPARE(main->dupSetPage->dupFilesExcl->cellText(0), QString("*.tmp"));
        // The exclusion would otherwise be carried on to the next window a test makes.
        main->dupSetPage->dupFilesExcl->clearPatterns();
        main->close();
    }

    void aSetComparisonRunsFromThePageToTheGrid() {
        TModalWatcher watcher;
        auto main = ferrant::test::makeMainWindow(watcher);
        main->chooseMode(TMode::DupSet);
        TDupSetPage* page = main->dupSetPage;
        page->dupSourcePaths->clearGrid();
        page->dupSearchPaths->clearGrid();
        QTest::mouseClick(page->btnSearch, Qt::LeftButton); // no folders: message 64 first
        // Only the part before the first '\r' is compared, as the box says more than message 64.
        // value(0) gives an empty text when no box came up, so the test then fails instead of
        // reading past the list.
        QCOMPARE(watcher.texts().value(0).split('\r').first(), QString::fromStdString(MessageText(64)));
        watcher.clear();

        // pickFolders takes the place of the folder dialog and must be set before the click that
        // asks for it.
        page->pickFolders = [this] { return QStringList{tree_ + "source"}; };
        QTest::mouseClick(page->btnSourceAdd, Qt::LeftButton);
        page->pickFolders = [this] { return QStringList{tree_ + "archive"}; };
        QTest::mouseClick(page->btnSearchAdd, Qt::LeftButton);
        page->dupFiles->clearPatterns();
        typeCell(page->dupFiles, 0, "*.txt");
        typeCell(page->dupFilesExcl, 0, "*.bak");
        QTest::mouseClick(page->btnSearch, Qt::LeftButton);
        // The search goes on after the click has returned; this keeps events running until the
        // list page is in front, for 10 seconds at the longest.
        QTRY_COMPARE_WITH_TIMEOUT(main->pgMain->currentWidget(), static_cast<QWidget*>(main->pgList), 10000);
        auto* model = qobject_cast<TFileListModel*>(main->pgList->grid->model());
        QVERIFY(model);
        QStringList names;
        for (int r = 0; r < model->rowCount(); ++r)
            names << model->data(model->index(r, kColName), Qt::DisplayRole).toString();
        // The order of the rows is not what is tested, so the names are put in a fixed one.
        names.sort();
        QCOMPARE(names, (QStringList{"letter copy.txt", "letter.txt"})); // letter.bak is excluded
        QVERIFY(watcher.texts().isEmpty());

        // A second comparison that finds nothing: "Main Window" comes back to this mode's page,
        // and nothing of the first comparison stays on the list page.
        page->dupFiles->clearPatterns();
        typeCell(page->dupFiles, 0, "*.none");
        QTest::mouseClick(page->btnSearch, Qt::LeftButton);
        auto* host = dynamic_cast<TQtHost*>(&uiHost());
        QVERIFY(host);
        // The condition is evaluated again and again, at first perhaps before there is a progress
        // window, so the pointer is tested ahead of the button.
        QTRY_VERIFY_WITH_TIMEOUT(host->progressWindow() &&
                                     host->progressWindow()->findChild<QPushButton*>("btnCont")->isVisible(),
                                 10000);
        QTest::mouseClick(host->progressWindow()->findChild<QPushButton*>("btnCont"), Qt::LeftButton);
        QTRY_VERIFY(main->isVisible());
        QCOMPARE(main->pgMain->currentWidget(), main->pgDupSet);
        QVERIFY(main->pgMain->isTabVisible(main->pgMain->indexOf(main->pgDupSet)));
        QVERIFY(!main->pgMain->isTabVisible(main->pgMain->indexOf(static_cast<QWidget*>(main->pgEasy))));
        QVERIFY(!main->pgMain->isTabVisible(main->pgMain->indexOf(main->pgExtended)));
        // Both a grid without a model and an empty model count as a cleared list.
        QVERIFY(!main->pgList->grid->model() || main->pgList->grid->model()->rowCount() == 0);
        for (QLabel* counter : {main->pgList->lFoundFiles, main->pgList->lDupFiles, main->pgList->lDupGroups})
            QCOMPARE(counter->text(), QString("0"));
    }
};

FERRANT_GUI_TEST_MAIN(DupSetPageTest)
#include "dupset_page_test.moc"
