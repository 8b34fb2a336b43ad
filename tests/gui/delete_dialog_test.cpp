// The "Delete Files" dialog driven from the found-files grid as a person would: the trash with
// its info files, the attribute questions of TfrmYesNoAll, overwriting, Cancel in the middle of
// a run, empty folders, and what the grid shows afterwards.
#include "gui_test_support.h"

#include "core/fileops/deletefiles.h"
#include "core/host/ui_host.h"
#include "core/lists/row_texts.h"
#include "core/search/conversions.h"
#include "core/search/messages.h"
#include "gui/fileops/del_files.h"
#include "gui/fileops/yes_no_all.h"
#include "list_fixture.h"

#include <QDirIterator>
#include <QFileInfo>

#include <sys/stat.h>

using namespace ferrant;
using namespace ferrant::gui;
using namespace ferrant::test;

namespace {

// The path is read from the environment on each call and ends in a slash, so callers append
// "files" or "info/..." directly. Two tests remove this folder recursively, so XDG_DATA_HOME has
// to point into the private test area.
QString trashDir() {
    return QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + "/Trash/";
}

// Lists only the "files" half of the trash, not "info". The names are sorted, so tests can compare
// with a literal list, and a trash folder that does not exist yet gives an empty list.
QStringList trashed() {
    QStringList names = QDir(trashDir() + "files").entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// Joins the question and the path with "|", so one string shows both what was asked and for which
// file. The cast is unchecked: use it only for windows named frmYesNoAll.
QString describeYesNoAll(QWidget* w) {
    auto* d = static_cast<TfrmYesNoAll*>(w);
    return d->lText1->text() + "|" + d->lText2->text();
}

// The tree of one test below the private HOME.
QString freshTree(const QString& name) {
    // The trailing slash lets tests write root + "a.txt". Anything left by an earlier run is
    // removed first, since the tests count rows and files exactly.
    const QString root = testHome() + name + "/";
    QDir(root).removeRecursively();
    QDir().mkpath(root);
    return root;
}

} // namespace

// Each test builds its own tree, searches it into a TGridFixture and works on the resulting rows.
// The trash is shared by all tests, so those that check its contents empty it first.
class DeleteDialogTest : public QObject {
    Q_OBJECT

    // Opens "Delete..." on the selection; handler sets the dialog up and presses its buttons.
    // Returns whether the dialog was still open when the handler's work was done.
    void runDelete(TGridFixture& f, TModalWatcher& watcher, std::function<void(TfrmDelFIles*)> handler) {
        bool seen = false;
        QPointer<QWidget> handled;
        // The callback holds references to locals of runDelete, while the watcher belongs to the
        // caller and lives longer. That is why it is replaced once the dialog is done.
        watcher.onDialog("frmDelFiles", [&](QWidget* w) {
            if (w == handled) return; // active again after one of its boxes closed
            handled = w;
            seen = true;
            // The handler runs from the event loop, after the watcher's callback has returned.
            // With w as context, the call is dropped if the dialog is destroyed first.
            QTimer::singleShot(0, w, [w, handler] {
                auto* d = static_cast<TfrmDelFIles*>(w);
                handler(d);
                if (d->isVisible()) d->btnCancel->click(); // a person closes what stays open
            });
        });
        // This has to block until the dialog has closed: seen is checked straight afterwards, and
        // the tests read their results as soon as runDelete returns.
        f.page->miDelete->trigger();
        watcher.onDialog("frmDelFiles", [](QWidget*) {}); // the handler's locals end here
        // A failing QVERIFY leaves only the function it stands in, here runDelete, and the calling
        // test runs on. The same holds for checks inside the handler lambdas.
        QVERIFY(seen);
    }

private slots:
    void initTestCase() { readIniSettings(); }

    void nothingSelectedShowsMessage34ForEachAction() {
        const QString root = freshTree("none");
        writeFile(root + "a.txt", 3);
        TGridFixture f(searchTree(root));
        TModalWatcher watcher;
        f.grid()->clearSelection();
        for (QAction* a : {f.page->miCopy, f.page->miMove, f.page->miDelete}) {
            // Triggering a disabled QAction does nothing, so without this check a missing message
            // could not be told from a disabled action.
            QVERIFY(a->isEnabled());
            a->trigger();
        }
        QCOMPARE(watcher.texts(), QStringList(3, QString::fromStdString(MessageText(34))));
        QVERIFY(QFile::exists(root + "a.txt"));
    }

    void toTheTrashWithInfoFilesAndTheRowsTurnDeleted() {
        // The trash is later compared as a whole with two names, so files from other tests must
        // not be in it.
        QDir(trashDir()).removeRecursively();
        const QString root = freshTree("trash");
        writeFile(root + "a.txt", 1000);
        writeFile(root + "b.txt", 20);
        writeFile(root + "sub/c.txt", 3000);
        TGridFixture f(searchTree(root));
        QCOMPARE(f.model().rowCount(), 3);
        // The row numbers are taken before the run and used again after it: deleted files keep
        // their rows and only change their kind.
        const int a = f.row("a.txt"), c = f.row("c.txt");
        f.select({c, a});
        QCOMPARE(f.page->lSelFiles->text(), QString("2"));
        TModalWatcher watcher;
        // Recorded inside the handler, because runDelete presses Cancel on a dialog that stayed
        // open. After it returns, the two cases look the same.
        bool closedItself = false;
        runDelete(f, watcher, [&](TfrmDelFIles* d) {
            QCOMPARE(d->windowTitle(), QString("Delete Files"));
            QCOMPARE(d->lSelFiles->text(), QString("2"));
            QVERIFY(d->cbRecycle->isChecked() && !d->cbSecureDel->isChecked() && !d->cbDelEmpty->isChecked());
            QVERIFY(d->lRecycleNote->text().contains("trash"));
            d->btnDelete->click();
            closedItself = !d->isVisible();
        });
        QVERIFY(closedItself);
        QCOMPARE(watcher.texts(), QStringList{QString::fromStdString(MessageText(61)) + " 2"});
        QVERIFY(!QFile::exists(root + "a.txt") && !QFile::exists(root + "sub/c.txt"));
        QVERIFY(QFile::exists(root + "b.txt"));
        QCOMPARE(trashed(), (QStringList{"a.txt", "c.txt"}));
        const QString info = readAll(trashDir() + "info/c.txt.trashinfo");
        // Only the start is compared, as the deletion date differs from run to run.
        QVERIFY2(info.startsWith("[Trash Info]\nPath=" + root + "sub/c.txt\nDeletionDate="),
                 qPrintable(info));
        // The grid: both rows deleted and silver, the counters added, the selection cleared.
        QCOMPARE(f.kind(a), kKindDeleted);
        QCOMPARE(f.kind(c), kKindDeleted);
        QCOMPARE(f.kind(f.row("b.txt")), kKindFile);
        QCOMPARE(f.model().data(f.model().index(a, kColName), Qt::BackgroundRole).value<QBrush>().color(),
                 QColor(192, 192, 192));
        QVERIFY(f.grid()->selectionModel()->selectedRows().isEmpty());
        QCOMPARE(f.page->lSelFiles->text(), QString("0"));
        QCOMPARE(f.page->lDelFiles->text(), QString("2"));
        // 1000 bytes of a.txt and 3000 of c.txt; b.txt was not selected and adds nothing.
        QCOMPARE(f.page->lDelSize->text(), QString::fromStdString(getSizeText(4000)));
        // isVisibleTo asks whether the label would show if the page did, so the page itself need
        // not be on screen.
        QVERIFY(f.page->lDelFiles->isVisibleTo(f.page.get()) && f.page->lDelSize->isVisibleTo(f.page.get()));
        QCOMPARE(f.job->deletedFiles, 2);
        QCOMPARE(f.job->deletedBytes, 4000);
        // A second run adds to the counters.
        f.select({f.row("b.txt")});
        // The same page and job go on counting: 2 + 1 files, and 4000 + 20 bytes.
        runDelete(f, watcher, [](TfrmDelFIles* d) { d->btnDelete->click(); });
        QCOMPARE(f.page->lDelFiles->text(), QString("3"));
        QCOMPARE(f.page->lDelSize->text(), QString::fromStdString(getSizeText(4020)));
    }

    void readOnlyFilesAnsweredNoThenYesToAll() {
        const QString root = freshTree("readonly");
        for (const char* n : {"r1.txt", "r2.txt", "r3.txt"}) {
            writeFile(root + n, 5);
            QVERIFY(::chmod((root + n).toLocal8Bit().constData(), 0444) == 0);
        }
        TGridFixture f(searchTree(root));
        f.select({0, 1, 2});
        TModalWatcher watcher;
        // The single btnNo answers all three questions of the first run.
        TDialogAnswers answers(watcher, "frmYesNoAll", {"btnNo"}, describeYesNoAll);
        bool openAfterNo = false, closedAfterYesAll = false;
        QStringList askedFirst;
        // Both runs happen in one dialog: the first deletes nothing and leaves it open, the second
        // deletes all three files and closes it.
        runDelete(f, watcher, [&](TfrmDelFIles* d) {
            d->cbRecycle->setChecked(false); // the plain delete
            d->btnDelete->click();
            openAfterNo = d->isVisible();
            // The questions are copied and then cleared, so those of the second run are counted on
            // their own.
            askedFirst = answers.asked;
            answers.asked.clear();
            answers.answer({"btnYesAll"});
            d->btnDelete->click();
            closedAfterYesAll = !d->isVisible();
        });
        QVERIFY(openAfterNo);
        // A plain No holds for one file only, so each of the three is asked about.
        QCOMPARE(askedFirst.size(), 3);
        // The check stops at the "r" of the file name, so it holds in whatever order the files are
        // asked about.
        for (const QString& q : askedFirst)
            QVERIFY2(q.startsWith(QString(kAskReadOnlyText) + "|" + root + "r"), qPrintable(q));
        QCOMPARE(answers.asked.size(), 1); // Yes to All answers for the other two as well
        QVERIFY(closedAfterYesAll);
        const QString summary = QString::fromStdString(MessageText(61));
        // One summary per run. Files answered with No are not counted, hence 0 and then 3.
        QCOMPARE(watcher.texts(), (QStringList{summary + " 0", summary + " 3"}));
        for (const char* n : {"r1.txt", "r2.txt", "r3.txt"})
            QVERIFY(!QFile::exists(root + n));
    }

    void noToAllSkipsTheRestAndCancelStopsTheRun() {
        const QString root = freshTree("noall");
        for (const char* n : {"r1.txt", "r2.txt", "r3.txt"}) {
            writeFile(root + n, 5);
            QVERIFY(::chmod((root + n).toLocal8Bit().constData(), 0444) == 0);
        }
        TGridFixture f(searchTree(root));
        f.select({0, 1, 2});
        TModalWatcher watcher;
        TDialogAnswers answers(watcher, "frmYesNoAll", {"btnNoAll"}, describeYesNoAll);
        runDelete(f, watcher, [&](TfrmDelFIles* d) {
            d->cbRecycle->setChecked(false);
            d->btnDelete->click();
            // No to All at the first file also settles the other two, so one question is enough.
            QCOMPARE(answers.asked.size(), 1);
            answers.answer({"btnCancel"}); // Cancel in the question ends the run at once
            d->btnDelete->click();
            // One more question than before: No to All was forgotten when the first run ended, and
            // Cancel at the first file kept the other two from being asked about.
            QCOMPARE(answers.asked.size(), 2);
            QVERIFY(d->isVisible());
            d->btnCancel->click(); // idle: closes
        });
        for (const char* n : {"r1.txt", "r2.txt", "r3.txt"})
            QVERIFY(QFile::exists(root + n));
        QCOMPARE(f.page->lDelFiles->text(), QString("0"));
        // Nothing was deleted: the grid keeps its selection.
        QCOMPARE(int(f.grid()->selectionModel()->selectedRows().size()), 3);
        QCOMPARE(f.page->lSelFiles->text(), QString("3"));
        // Escape and the close box of the question answer Cancel.
        TfrmYesNoAll box;
        // The key press is queued before ask() is called, because ask() returns only when the box
        // has been answered.
        QTimer::singleShot(0, &box, [&] { QTest::keyClick(&box, Qt::Key_Escape); });
        QCOMPARE(box.ask("q", "/p"), kAnswerCancel);
        QTimer::singleShot(0, &box, [&] { box.close(); });
        QCOMPARE(box.ask("q", "/p"), kAnswerCancel);
        // One box is asked again for each of the five buttons, so a result left from an earlier
        // question would show up here.
        const std::pair<QPushButton*, int> results[] = {
            {box.btnYes, 6}, {box.btnNo, 7}, {box.btnYesAll, 10}, {box.btnNoAll, 9}, {box.btnCancel, 2}};
        for (const auto& [button, result] : results) {
            QPushButton* const toClick = button; // a structured binding cannot be captured before clang 16
            QTimer::singleShot(0, toClick, [toClick] { toClick->click(); });
            QCOMPARE(box.ask("q", "/p"), result);
        }
        // The ampersands set the shortcut letters: A for Yes to All, and O for No to All.
        QCOMPARE(box.btnYesAll->text(), QString("Yes to &All"));
        QCOMPARE(box.btnNoAll->text(), QString("N&o to All"));
    }

    void overwriteExcludesTheTrashAndWritesOverTheData() {
        QDir(trashDir()).removeRecursively();
        const QString root = freshTree("overwrite");
        writeFile(root + "secret.txt", 5000);
        // A descriptor held open keeps the data in sight after the name is gone.
        QFile held(root + "secret.txt");
        // Nothing may be read through this handle before the run: QFile buffers, and the position
        // would no longer be at the start for the readAll below.
        QVERIFY(held.open(QIODevice::ReadOnly));
        TGridFixture f(searchTree(root));
        f.select({0});
        TModalWatcher watcher;
        // Ticking either box unticks the other, tested in both directions. The last step leaves
        // overwriting on for the run.
        runDelete(f, watcher, [&](TfrmDelFIles* d) {
            d->cbSecureDel->setChecked(true);
            QVERIFY(!d->cbRecycle->isChecked());
            d->cbRecycle->setChecked(true);
            QVERIFY(!d->cbSecureDel->isChecked());
            d->cbSecureDel->setChecked(true);
            d->btnDelete->click();
        });
        QCOMPARE(watcher.texts(), QStringList{QString::fromStdString(MessageText(61)) + " 1"});
        QVERIFY(!QFile::exists(root + "secret.txt"));
        QVERIFY(trashed().isEmpty());
        const QByteArray left = held.readAll();
        // The full 5000 bytes are still there, so the file was overwritten in place and not cut
        // short. The next check relies on writeFile filling files with 'x'.
        QCOMPARE(left.size(), 5000);
        QVERIFY(!left.contains('x'));
    }

    void cancelBetweenFilesAndNoCloseWhileBusy() {
        const QString root = freshTree("many");
        // The number is padded to three digits, f000.txt to f399.txt.
        for (int i = 0; i < 400; ++i)
            writeFile(root + QString("f%1.txt").arg(i, 3, 10, QChar('0')), 1);
        TGridFixture f(searchTree(root));
        f.grid()->selectAll();
        f.view->updateSelectedCount();
        QCOMPARE(f.page->lSelFiles->text(), QString("400"));
        TModalWatcher watcher;
        bool openDuringRun = false, openAfter = false;
        QString labelAfter;
        runDelete(f, watcher, [&](TfrmDelFIles* d) {
            d->cbRecycle->setChecked(false);
            QTimer poke; // runs at every pass of events, as the run lets them through per file
            poke.setInterval(0);
            QObject::connect(&poke, &QTimer::timeout, d, [&] {
                // The label counts while the run goes on, so it serves as the signal to step in
                // after 50 files.
                if (d->labelDeleted->text().toInt() < 50) return;
                poke.stop();
                QVERIFY(!d->btnDelete->isEnabled() && !d->cbRecycle->isEnabled() &&
                        !d->cbDelEmpty->isEnabled());
                d->close(); // refused while busy
                openDuringRun = d->isVisible();
                // During a run Cancel only asks it to stop; the same button closes the dialog when
                // idle, as used at the end of the handler.
                d->btnCancel->click();
            });
            poke.start();
            // The click returns only when the run is over. The timer fires inside it, so its
            // references to the handler's locals stay valid.
            d->btnDelete->click();
            openAfter = d->isVisible();
            labelAfter = d->labelDeleted->text();
            QVERIFY(d->btnDelete->isEnabled());
            d->btnCancel->click();
        });
        QVERIFY(openDuringRun);
        QVERIFY(openAfter); // not all were deleted: the dialog stays
        const int deleted = labelAfter.toInt();
        // At most one more file may go between the click on Cancel and the stop.
        QVERIFY2(deleted >= 50 && deleted <= 51, qPrintable(labelAfter));
        QCOMPARE(watcher.texts(), QStringList{QString::fromStdString(MessageText(61)) + " " + labelAfter});
        // Label, disk and page have to agree: if the label says 50, then 350 files are left.
        QCOMPARE(int(QDir(root).entryList(QDir::Files).size()), 400 - deleted);
        QCOMPARE(f.page->lDelFiles->text(), labelAfter);
    }

    void removeEmptyFoldersTakesTheFilesFolderNotItsParent() {
        const QString root = freshTree("empty");
        writeFile(root + "p/e/only.txt", 1);
        writeFile(root + "p/keep/k.txt", 1);
        QDir().mkpath(root + "p/hollow");
        TGridFixture f(searchTree(root, "*", true)); // folder rows too
        // Folder rows have an empty name and are found by their path; a negative row means not
        // found.
        const int hollow = f.row("", root + "p/hollow/"), keep = f.row("", root + "p/keep/");
        QVERIFY(hollow >= 0 && keep >= 0);
        QCOMPARE(f.kind(hollow), kKindFolder);
        // The row of p/keep is selected but its file k.txt is not, so the folder is still full
        // when its turn comes.
        f.select({f.row("only.txt"), hollow, keep});
        TModalWatcher watcher;
        runDelete(f, watcher, [&](TfrmDelFIles* d) {
            d->cbRecycle->setChecked(false);
            d->cbDelEmpty->setChecked(true);
            d->btnDelete->click();
        });
        QVERIFY(!QDir(root + "p/e").exists());
        QVERIFY(!QDir(root + "p/hollow").exists()); // an empty folder row goes
        QCOMPARE(f.kind(hollow), kKindDeleted);
        QVERIFY(QDir(root + "p").exists() && QFile::exists(root + "p/keep/k.txt")); // a full one stays
        QCOMPARE(f.kind(keep), kKindFolder);
        // The count is 2 although three things went: only.txt, its folder p/e, and p/hollow.
        QCOMPARE(watcher.texts(), QStringList{QString::fromStdString(MessageText(61)) + " 2"});
    }
};

// The class with Q_OBJECT is declared in this .cpp, so its moc output has to be included here,
// after the class.
FERRANT_GUI_TEST_MAIN(DeleteDialogTest)
#include "delete_dialog_test.moc"
