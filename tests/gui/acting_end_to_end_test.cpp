// From a search to the trash in the whole main window, as a person works it: a duplicate search
// from the simple page, "Select in each group all except newest file", Delete to the trash. Also
// the open dialog over the grid follows the main window when the tray icon hides and shows it.
#include "gui_test_support.h"

#include "core/lists/row_texts.h"
#include "gui/app/main_window.h"
#include "gui/fileops/del_files.h"
#include "gui/fileops/rename_dialog.h"
#include "gui/listview/file_list_model.h"
#include "gui/listview/found_page.h"
#include "gui/pages/easy_page.h"
#include "list_fixture.h"

#include <QDateTime>

using namespace ferrant;
using namespace ferrant::gui;
using namespace ferrant::test;

namespace {

// Makes the missing folders, writes the content and dates the file 4 March of the given year,
// 05:06:07 local time. Which copy counts as the newest rests on this date alone, so a failed write
// or dating ends the whole run through qFatal instead of letting the tests go on with wrong dates.
void writeDated(const QString& path, const QByteArray& content, int year) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    f.write(content);
    f.flush(); // a write after the date would date the file now
    if (!f.setFileTime(QDateTime(QDate(year, 3, 4), QTime(5, 6, 7)), QFileDevice::FileModificationTime))
        qFatal("cannot date %s", qPrintable(path));
}

// Lists the bare names in the trash below XDG_DATA_HOME. The folders the files came from are not
// part of the result.
QStringList trashed() {
    QStringList names =
        QDir(QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + "/Trash/files").entryList(QDir::Files);
    // QStringList::sort compares by character code, so the order is fixed whatever the directory
    // returns: "one-copy.jpg" comes before "one.jpg" because '-' (45) is less than '.' (46).
    names.sort();
    return names;
}

} // namespace

// Both tests share the tree that initTestCase writes once, and Qt Test runs the slots in the order
// of their declaration. The first test takes four files away for good; the second needs only
// alone.jpg, which the first must leave in place.
class ActingEndToEndTest : public QObject {
    Q_OBJECT

    QString tree_;

    // Makes tree_ the only folder of the simple page, starts the search for pattern and comes back
    // once the result page is in front. The caller chooses the kind of search beforehand with a
    // button of the main window.
    void searchFrom(TfrmMain& main, const QString& pattern) {
        TEasyPage* page = main.pgEasy;
        // Remove works on the selected rows, so all are selected first; a folder left in the list
        // would add its own files to the counts.
        page->easyGrid->selectAll();
        QTest::mouseClick(page->btnRemove, Qt::LeftButton);
        // Stands in for the folder dialog, so that Add gets the tree without a person choosing it.
        page->pickFolders = [this] { return QStringList{tree_}; };
        QTest::mouseClick(page->btnAdd, Qt::LeftButton);
        page->cbFileName->setEditText(pattern);
        QTest::mouseClick(page->btnSearch, Qt::LeftButton);
        // Keeps the event loop running until the result page is current, for at most ten seconds.
        // The cast gives both sides one type, as QCOMPARE demands.
        QTRY_COMPARE_WITH_TIMEOUT(main.pgMain->currentWidget(), static_cast<QWidget*>(main.pgList), 10000);
    }

private slots:
    void initTestCase() {
        tree_ = testHome() + "photos/";
        // Three groups of equal content, the newest copy of each in another place, and a file
        // that has no copy at all.
        writeDated(tree_ + "a/one.jpg", "first picture", 2019);
        writeDated(tree_ + "b/one.jpg", "first picture", 2023);
        writeDated(tree_ + "c/one-copy.jpg", "first picture", 2021);
        // The contents of two and three are 15 bytes each. Groups formed by size alone would still
        // give 7 rows, but one group of four, and keeping its newest would select 2 + 3 = 5 files
        // instead of 4.
        writeDated(tree_ + "a/two.jpg", "second picture!", 2024);
        writeDated(tree_ + "b/two (1).jpg", "second picture!", 2018);
        writeDated(tree_ + "a/three.jpg", "third picture..", 2020); // same size as two, other bytes
        writeDated(tree_ + "c/three.jpg", "third picture..", 2022);
        writeDated(tree_ + "c/alone.jpg", "nobody else has it", 2017);
    }

    void duplicatesKeepTheirNewestCopyAndTheOthersGoToTheTrash() {
        TModalWatcher watcher;
        auto main = makeMainWindow(watcher);
        QTest::mouseClick(main->mainBtnSame, Qt::LeftButton);
        searchFrom(*main, "*.jpg");
        auto* model = qobject_cast<TFileListModel*>(main->pgList->grid->model());
        QVERIFY(model);
        // Of the eight files 3 + 2 + 2 have a copy; alone.jpg must not be listed.
        QCOMPARE(model->rowCount(), 7);
        QVERIFY(main->pgList->miKeepNewest->isVisible());
        main->pgList->miKeepNewest->trigger();
        // All but one of each group: 2 + 1 + 1.
        QCOMPARE(main->pgList->lSelFiles->text(), QString("4"));
        bool seen = false;
        QPointer<QWidget> handled;
        watcher.onDialog("frmDelFiles", [&](QWidget* w) {
            if (w == handled) return;
            handled = w;
            seen = true;
            // The click waits for the next turn of the event loop, so the watcher's callback has
            // returned before the dialog begins to delete and close.
            QTimer::singleShot(0, w, [w] {
                auto* d = static_cast<TfrmDelFIles*>(w);
                QVERIFY(d->cbRecycle->isChecked()); // the trash is the default
                d->btnDelete->click();
            });
        });
        main->pgList->miDelete->trigger();
        QVERIFY(seen);
        QCOMPARE(watcher.texts(), QStringList{"Deleted files: 4"});
        // The four names differ, so none had to be changed to fit into the one trash folder.
        QCOMPARE(trashed(), (QStringList{"one-copy.jpg", "one.jpg", "three.jpg", "two (1).jpg"}));
        for (const char* kept : {"b/one.jpg", "a/two.jpg", "c/three.jpg", "c/alone.jpg"})
            QVERIFY2(QFile::exists(tree_ + kept), kept);
        for (const char* gone : {"a/one.jpg", "c/one-copy.jpg", "b/two (1).jpg", "a/three.jpg"})
            QVERIFY2(!QFile::exists(tree_ + gone), gone);
        QCOMPARE(main->pgList->lDelFiles->text(), QString("4"));
        int deletedRows = 0;
        // Deleted files stay in the grid as rows of another kind, so they are counted by kind and
        // not by a smaller row count.
        for (int r = 0; r < model->rowCount(); ++r)
            deletedRows += model->kindOf(r) == kKindDeleted;
        QCOMPARE(deletedRows, 4);
        QCOMPARE(main->pgList->lSelFiles->text(), QString("0"));
    }

    void theOpenRenameDialogHidesAndShowsWithTheMainWindow() {
        TModalWatcher watcher;
        auto main = makeMainWindow(watcher);
        QTest::mouseClick(main->mainBtnSearch, Qt::LeftButton);
        searchFrom(*main, "alone.jpg");
        bool hiddenWithWindow = false, shownWithWindow = false;
        QPointer<QWidget> handled;
        TfrmMain* window = main.get();
        watcher.onDialog("frmRename", [&](QWidget* w) {
            if (w == handled) return;
            handled = w;
            QTimer::singleShot(0, w, [&hiddenWithWindow, &shownWithWindow, main = window, w] {
                // The first double click hides the main window and the second brings it back; the
                // dialog has to go along both times. It is closed afterwards so that trigger()
                // below can return.
                main->trayDoubleClick();
                hiddenWithWindow = !main->isVisible() && !w->isVisible();
                main->trayDoubleClick();
                shownWithWindow = main->isVisible() && w->isVisible();
                static_cast<TfrmRename*>(w)->AdvGlowButton1->click();
            });
        });
        main->pgList->grid->setCurrentIndex(main->pgList->grid->model()->index(0, kColName));
        main->pgList->miRename->trigger();
        // The handler above refers to locals of this test, so an empty one takes its place before
        // they go out of scope.
        watcher.onDialog("frmRename", [](QWidget*) {});
        QVERIFY(hiddenWithWindow);
        QVERIFY(shownWithWindow);
    }
};

FERRANT_GUI_TEST_MAIN(ActingEndToEndTest)
#include "acting_end_to_end_test.moc"
