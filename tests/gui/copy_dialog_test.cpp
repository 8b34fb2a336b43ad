// The "Copy Files" and "Move Files" dialog driven from the found-files grid as a person would:
// the target checks before anything is copied, the folder structure kept below a new folder, the
// overwrite question TfrmFileInfo, moves within one file system and across two.
#include "gui_test_support.h"

#include "core/fileops/copy_one.h"
#include "core/lists/row_texts.h"
#include "core/platform/date_text.h"
#include "core/platform/oledate.h"
#include "core/search/messages.h"
#include "gui/fileops/copy_files.h"
#include "gui/fileops/file_info.h"
#include "list_fixture.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace ferrant;
using namespace ferrant::gui;
using namespace ferrant::test;

namespace {

// Gives a test an empty folder of its own, removing what an earlier run left there. The path ends
// in a slash, so callers append relative names directly.
QString freshTree(const QString& name) {
    const QString root = testHome() + name + "/";
    QDir(root).removeRecursively();
    QDir().mkpath(root);
    return root;
}

// The file is closed when f goes out of scope, so the text is on hand for a search or copy as soon
// as this returns.
void writeText(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    f.write(text);
}

// Reads the folder from the record behind the row and not from the displayed cell, which shows
// whether a move changed the data itself. The length is passed along, so no terminating zero is
// needed.
QString folderOf(TGridFixture& f, int row) {
    auto folder = shortString(f.model().record(row)->file.folder);
    return QString::fromUtf8(folder.data(), qsizetype(folder.size()));
}

} // namespace

// Each test builds its own tree, searches it into a grid fixture and works the dialog through
// runCopy. Checks inside the handler see the dialog while it is open; checks after runCopy see the
// files, the grid and the texts of the message boxes.
class CopyDialogTest : public QObject {
    Q_OBJECT

    // Opens "Copy..." or "Move..." on the selection; handler fills the dialog and presses its
    // buttons; whatever stays open afterwards is closed with Cancel.
    void runCopy(TGridFixture& f, TModalWatcher& watcher, bool move,
                 std::function<void(TfrmCopyFiles*)> handler) {
        bool seen = false;
        // A QPointer turns null when its dialog is destroyed, so a later dialog at the same
        // address is not taken for one already handled.
        QPointer<QWidget> handled;
        watcher.onDialog("frmCopyFiles", [&](QWidget* w) {
            if (w == handled) return; // active again after one of its boxes closed
            handled = w;
            seen = true;
            // The handler starts from the event loop after the watcher's callback has returned,
            // because it opens further boxes that the watcher must answer in turn. It is captured
            // by value and so does not depend on the callback's own lifetime.
            QTimer::singleShot(0, w, [w, handler] {
                auto* d = static_cast<TfrmCopyFiles*>(w);
                handler(d);
                // A handler that ends with a refused target leaves the dialog open. Without this
                // click trigger() would not come back and the test would hang.
                if (d->isVisible()) d->btnCancel->click();
            });
        });
        (move ? f.page->miMove : f.page->miCopy)->trigger();
        watcher.onDialog("frmCopyFiles", [](QWidget*) {}); // the handler's locals end here
        QVERIFY(seen);
    }

private slots:
    void initTestCase() { readIniSettings(); }

    void theTargetIsCheckedBeforeAnythingIsCopied() {
        const QString root = freshTree("checks");
        writeFile(root + "src/a.txt", 4);
        writeFile(root + "plain-file", 1);
        TGridFixture f(searchTree(root + "src/"));
        f.select({0});
        TModalWatcher watcher;
        // Answers in the order of the boxes: Ok to 35, No to the first 63, Yes to the second 63.
        // The boxes 37 and 36 come after these three and are checked by their texts below.
        watcher.script({QMessageBox::Ok, QMessageBox::No, QMessageBox::Yes});
        bool focusOnTarget = false;
        runCopy(f, watcher, false, [&](TfrmCopyFiles* d) {
            QCOMPARE(d->windowTitle(), QString("Copy Files"));
            QCOMPARE(d->btnCopy->text(), QString("&Copy"));
            QCOMPARE(d->ltCopied->text(), QString("Files copied:"));
            QCOMPARE(d->ltNotCopied->text(), QString("Files not copied:"));
            QVERIFY(d->ltText->text().startsWith("All selected files will be copied to the folder below."));
            QVERIFY(d->cbKeepFolders->isChecked());
            QCOMPARE(d->lSelFiles->text(), QString("1"));
            d->btnCopy->click(); // no target: 35
            // Read at once, since the following steps work on the dialog again: a missing target
            // must put the cursor into the path field.
            focusOnTarget = d->focusWidget() == d->edPath;
            d->edPath->setText(root + "new"); // missing: 63, answered No
            d->btnCopy->click();
            // Answering No must leave the disk as it was.
            QVERIFY(!QDir(root + "new").exists());
            // plain-file is a regular file, so no folder can be made below it. The path is missing
            // like the one before, so question 63 comes first, and only its Yes leads to the
            // failure 37.
            d->edPath->setText(root + "plain-file/sub"); // cannot be made: 37
            d->btnCopy->click();
            // /proc exists, so there is no question 63, and the kernel lets nobody create files
            // there, not even root. That makes the check independent of the user who runs the
            // test.
            d->edPath->setText("/proc/"); // cannot be written: 36
            d->btnCopy->click();
        });
        QVERIFY(focusOnTarget);
        // The whole sequence is compared, so an extra box, a missing one or a changed order fails
        // as well.
        QCOMPARE(
            watcher.texts(),
            (QStringList{QString::fromStdString(MessageText(35)), QString::fromStdString(MessageText(63)),
                         QString::fromStdString(MessageText(63)), QString::fromStdString(MessageText(37)),
                         QString::fromStdString(MessageText(36))}));
        QVERIFY(QFile::exists(root + "src/a.txt"));
    }

    void keepsTheStructureBelowANewFolderInGridOrder() {
        const QString root = freshTree("keep");
        writeText(root + "data/x/a.txt", "a");
        writeText(root + "data/b.txt", "b");
        TGridFixture f(searchTree(root));
        const int a = f.row("a.txt"), b = f.row("b.txt");
        // b.txt is selected before a.txt although a selection should have no say in the order of
        // the work.
        f.select({b, a});
        const QString target = testHome() + "keep-target/t";
        // Both levels of the target are gone now, keep-target and t, so the one Yes must create
        // the parent folder too.
        QDir(testHome() + "keep-target").removeRecursively();
        TModalWatcher watcher;
        watcher.script({QMessageBox::Yes}); // create the target
        bool closedItself = false;
        QString browsedFrom;
        runCopy(f, watcher, false, [&](TfrmCopyFiles* d) {
            // Takes the place of the folder dialog and notes where browsing would have started.
            // The path field is still empty at that moment, and the check below expects the home
            // folder then.
            d->chooseFolder = [&](const QString& start) {
                browsedFrom = start;
                return target;
            };
            d->btnBrowse->click();
            QCOMPARE(d->edPath->text(), target);
            d->btnCopy->click();
            // Readable right after the click, because the click returns only when the copy and its
            // closing message are done.
            closedItself = !d->isVisible();
        });
        QCOMPARE(browsedFrom, QDir::homePath());
        QVERIFY(closedItself);
        QCOMPARE(watcher.texts(), (QStringList{QString::fromStdString(MessageText(63)), "Files copied: 2"}));
        // The complete source path is rebuilt below the target, not just the part under the
        // searched folder. With a root of /h/keep/ the copy of data/x/a.txt lies in
        // t/h/keep/data/x/a.txt.
        QCOMPARE(readAll(target + root + "data/x/a.txt"), QString("a"));
        QCOMPARE(readAll(target + root + "data/b.txt"), QString("b"));
        QVERIFY(QFile::exists(root + "data/x/a.txt")); // copied, not moved
        // After a copy the row still stands for the source; only a move gives it a new folder.
        QCOMPARE(folderOf(f, a), root + "data/x/");
        // The grid keeps its selection and its current row after a copy.
        QCOMPARE(int(f.grid()->selectionModel()->selectedRows().size()), 2);
        QCOMPARE(f.page->lSelFiles->text(), QString("2"));

        // Without the structure two files of one name meet in the target: the first in grid order
        // is copied, whatever order they were selected in, and the second is not put over it.
        writeText(root + "p/same.txt", "from p");
        writeText(root + "q/same.txt", "from q");
        // The name limits the search to the two files that collide, as root still holds the files
        // of the first half.
        TGridFixture g(searchTree(root, "same.txt"));
        const int p = g.row("same.txt", root + "p/"), q = g.row("same.txt", root + "q/");
        const int first = std::min(p, q);
        // The later row is put into the selection first. If q is row 0 and p row 1, the selection
        // is {1, 0} and "from q" must arrive; work in selection order would leave "from p".
        g.select({std::max(p, q), first});
        const QString flat = testHome() + "flat/";
        QDir(flat).removeRecursively();
        // The target exists beforehand, so question 63 does not come up in this half.
        QDir().mkpath(flat);
        TModalWatcher watcher2;
        runCopy(g, watcher2, false, [&](TfrmCopyFiles* d) {
            d->edPath->setText(flat);
            d->cbKeepFolders->setChecked(false);
            d->btnCopy->click();
        });
        QCOMPARE(readAll(flat + "same.txt"), first == p ? QString("from p") : QString("from q"));
    }

    void existingTargetsAnsweredThroughFileInfoWithNoToAll() {
        const QString root = freshTree("over");
        writeText(root + "src/a.txt", "new a");
        writeText(root + "src/b.txt", "new b");
        const QString target = root + "t/";
        // The old texts differ from the new ones in content, and this one in length too (13 bytes
        // against 5), so an overwrite could not go unnoticed.
        writeText(target + "a.txt", "old a, longer");
        writeText(target + "b.txt", "old b");
        // Only src/ is searched. The target lies beside it below the same root, and its files must
        // not become rows of their own.
        TGridFixture f(searchTree(root + "src/"));
        f.select({0, 1});
        TModalWatcher watcher;
        QStringList asked;
        QString source0, dest0;
        // This box opens while the click on Copy is still running. Each opening adds a name to
        // asked, so the size of the list later tells how often the question was put.
        watcher.onDialog("frmFileInfo", [&](QWidget* w) {
            auto* d = static_cast<TfrmFileInfo*>(w);
            asked << d->lFile->text();
            QCOMPARE(d->lHeading->text(),
                     QString("A file with the same name exists in the target directory."));
            QCOMPARE(
                d->lQuestion->text(),
                QString(
                    "File with the same name exists in the target directory, do you want to overwrite it?"));
            QCOMPARE(d->ltSource->text(), QString("File details in source directory:"));
            QCOMPARE(d->ltDest->text(), QString("File details in target directory:"));
            // The texts are kept for later, since the dialog is gone by the time they are compared
            // with the details of the two files.
            source0 = d->lSource->text();
            dest0 = d->lDest->text();
            d->btnNoAll->click();
        });
        QString notCopied;
        runCopy(f, watcher, false, [&](TfrmCopyFiles* d) {
            d->edPath->setText(target);
            d->cbKeepFolders->setChecked(false);
            d->btnCopy->click();
            // Read from the label straight after the click, while the dialog object still exists.
            notCopied = d->labelNotCopied->text();
        });
        QCOMPARE(asked.size(), 1); // No to All answers the second one too
        const QString name = asked.value(0);
        // Either file may be asked about first, depending on the order the search found them in;
        // the checks below follow the name that was shown.
        QVERIFY(name == "a.txt" || name == "b.txt");
        QCOMPARE(source0, QString::fromStdString(MyGetFileInfoStr((root + "src/" + name).toStdString())));
        QCOMPARE(dest0, QString::fromStdString(MyGetFileInfoStr((target + name).toStdString())));
        // Size, then the date (as the grid shows it) and time of the file.
        const double when =
            platform::oleDateFromFileTime(QFileInfo(target + name).lastModified().toSecsSinceEpoch(), 0);
        // The blanks around the date pin it down as a field of its own, after the dash and before
        // the time.
        QVERIFY2(dest0.contains(" - " + QString::fromStdString(platform::shownDateText(when)) + " "),
                 qPrintable(dest0));
        // Both files count as not copied: the one answered in the box and the one covered by that
        // answer.
        QCOMPARE(notCopied, QString("2"));
        QCOMPARE(watcher.texts(), QStringList{"Files copied: 0"});
        QCOMPARE(readAll(target + "a.txt"), QString("old a, longer"));
        QCOMPARE(readAll(target + "b.txt"), QString("old b"));
    }

    void moveWithinOneFileSystemShowsTheNewFolder() {
        const QString root = freshTree("move");
        writeText(root + "m/a.txt", "a");
        TGridFixture f(searchTree(root + "m/"));
        f.select({0});
        const QString target = root + "to/";
        QDir().mkpath(target);
        TModalWatcher watcher;
        bool disabledWhileBusy = false;
        runCopy(f, watcher, true, [&](TfrmCopyFiles* d) {
            QCOMPARE(d->windowTitle(), QString("Move Files"));
            QCOMPARE(d->btnCopy->text(), QString("&Move"));
            QCOMPARE(d->ltCopied->text(), QString("Files moved:"));
            QVERIFY(d->ltText->text().startsWith("All selected files will be moved to the folder below."));
            d->edPath->setText(target);
            d->cbKeepFolders->setChecked(false);
            // A timer with interval 0 fires at each turn of the event loop, so it gets its chance
            // only if the move lets events through while it works. The flag therefore proves two
            // things, that the controls are disabled and that the window stays alive.
            QTimer probe;
            probe.setInterval(0);
            QObject::connect(&probe, &QTimer::timeout, d, [&] {
                // Turns before the move begins are passed over; the first one during it takes the
                // reading and ends the probe.
                if (!d->busy()) return;
                disabledWhileBusy = !d->edPath->isEnabled() && !d->cbKeepFolders->isEnabled() &&
                                    !d->btnCopy->isEnabled() && !d->btnBrowse->isEnabled();
                probe.stop();
            });
            // Must run before the click, which returns only after the move is over.
            probe.start();
            d->btnCopy->click();
        });
        QVERIFY(disabledWhileBusy);
        QCOMPARE(watcher.texts(), QStringList{"Files moved: 1"});
        QVERIFY(!QFile::exists(root + "m/a.txt"));
        QCOMPARE(readAll(target + "a.txt"), QString("a"));
        // The row is not dropped after a move: its record now names the target folder, and the
        // folder column shown next agrees with it.
        QCOMPARE(folderOf(f, 0), target);
        QCOMPARE(f.model().data(f.model().index(0, kColFolder), Qt::DisplayRole).toString(), target);
    }

    void moveAcrossTwoFileSystemsKeepsDateAndMode() {
        // /dev/shm is a file system of its own on most machines; the test's HOME lies elsewhere.
        struct stat home {
        }, shm{};
        // Two paths are on different file systems when their st_dev differs. rename() cannot cross
        // that border, so the move has to copy the file and delete the source, and date and mode
        // survive only if they are carried over. Without such a pair the test would repeat the
        // plain move, so it is skipped.
        if (::stat(testHome().toLocal8Bit().constData(), &home) != 0 || ::stat("/dev/shm", &shm) != 0 ||
            home.st_dev == shm.st_dev || ::access("/dev/shm", W_OK) != 0)
            QSKIP("no second writable file system (/dev/shm) beside the test's HOME");
        const QString root = freshTree("across");
        writeText(root + "a.txt", "across");
        // A mode other than the 0644 that a new file gets under the common umask of 022, so that a
        // lost mode shows.
        QVERIFY(::chmod((root + "a.txt").toLocal8Bit().constData(), 0640) == 0);
        {
            // The block closes the file before the search reads it. On Unix the owner may set the
            // times of a file opened for reading only.
            QFile dated(root + "a.txt");
            QVERIFY(dated.open(QIODevice::ReadOnly));
            QVERIFY(dated.setFileTime(QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9)),
                                      QFileDevice::FileModificationTime));
        }
        TGridFixture f(searchTree(root));
        f.select({0});
        // The X's are replaced by a unique ending. The folder is removed with the object, also
        // when a check below leaves the test early.
        QTemporaryDir target("/dev/shm/ferrant-move-XXXXXX");
        QVERIFY(target.isValid());
        TModalWatcher watcher;
        runCopy(f, watcher, true, [&](TfrmCopyFiles* d) {
            d->edPath->setText(target.path());
            d->cbKeepFolders->setChecked(false);
            d->btnCopy->click();
        });
        QCOMPARE(watcher.texts(), QStringList{"Files moved: 1"});
        const QString moved = target.path() + "/a.txt";
        QVERIFY(!QFile::exists(root + "a.txt"));
        QCOMPARE(readAll(moved), QString("across"));
        // The date was set in whole seconds, so it can be compared exactly, without allowance for
        // fractions.
        QCOMPARE(QFileInfo(moved).lastModified(), QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9)));
        struct stat st {};
        QVERIFY(::stat(moved.toLocal8Bit().constData(), &st) == 0);
        // The mask drops the file type and keeps the permission bits: 0100640 for a regular file
        // becomes 0640.
        QCOMPARE(int(st.st_mode & 07777), 0640);
        // The target was entered without a slash at its end; the folder in the record has one.
        QCOMPARE(folderOf(f, 0), target.path() + "/");
    }
};

// The class with Q_OBJECT is declared in a .cpp, so its generated meta-object code is included
// below, after the class it needs to know.
FERRANT_GUI_TEST_MAIN(CopyDialogTest)
#include "copy_dialog_test.moc"
