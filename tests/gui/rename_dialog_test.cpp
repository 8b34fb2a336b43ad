// The "Rename" dialog driven from the found-files grid as a person would: rows that cannot be
// renamed, entries that name no file of the row's folder, a name in use, a change of case, a
// folder moved on its own drive and refused onto another, Escape, and the row afterwards.
#include "gui_test_support.h"

#include "core/fileops/myrename.h"
#include "core/lists/row_texts.h"
#include "core/search/messages.h"
#include "gui/fileops/rename_dialog.h"
#include "list_fixture.h"

using namespace ferrant;
using namespace ferrant::gui;
using namespace ferrant::test;

namespace {

// Drives TfrmRename through the found-files grid and checks both the disk and the row afterwards.
// Each test builds a fresh folder under the test home, deleting what an earlier run left, and
// lists it in a TGridFixture. runRename then makes a row current, triggers the menu item and lets
// a handler work the open dialog. What can be seen only while the dialog is open is stored in
// locals by the handler or checked there.
QString freshTree(const QString& name) {
    const QString root = testHome() + name + "/";
    QDir(root).removeRecursively();
    QDir().mkpath(root);
    return root;
}

QString cell(TGridFixture& f, int row, int column) {
    return f.model().data(f.model().index(row, column), Qt::DisplayRole).toString();
}

} // namespace

class RenameDialogTest : public QObject {
    Q_OBJECT

    // Opens "Rename..." on row; handler works the dialog; whatever stays open is cancelled.
    void runRename(TGridFixture& f, TModalWatcher& watcher, int row,
                   std::function<void(TfrmRename*)> handler) {
        bool seen = false;
        QPointer<QWidget> handled;
        watcher.onDialog("frmRename", [&](QWidget* w) {
            // A dialog already handled is ignored, so the handler runs once for it. QPointer turns
            // null when that dialog is destroyed, so a later one at the same address is not
            // mistaken for it.
            if (w == handled) return;
            handled = w;
            seen = true;
            // Runs the handler after this callback has returned; with w as context the shot is
            // dropped if the dialog is destroyed first.
            QTimer::singleShot(0, w, [w, handler] {
                auto* d = static_cast<TfrmRename*>(w);
                handler(d);
                // A failed QCOMPARE inside the handler returns only from the handler, so this
                // click still closes the dialog and lets trigger() return.
                if (d->isVisible()) d->AdvGlowButton1->click();
            });
        });
        f.grid()->setCurrentIndex(f.model().index(row, kColName));
        f.page->miRename->trigger();
        // The first callback refers to locals of this function, so it is replaced before they go
        // out of scope.
        watcher.onDialog("frmRename", [](QWidget*) {});
        QVERIFY(seen);
    }

private slots:
    void initTestCase() { readIniSettings(); }

    void aFileRowKeepsItsFolderAndRenamesOnlyToAFreeName() {
        const QString root = freshTree("file");
        writeFile(root + "a.txt", 1);
        writeFile(root + "other.txt", 1);
        QDir().mkpath(root + "sub");
        TGridFixture f(searchTree(root, "*.txt"));
        const int a = f.row("a.txt");
        TModalWatcher watcher;
        QList<QWidget*> registered;
        // Records what the view passes: the dialog when it opens and nullptr once it has closed,
        // hence the two entries checked below.
        f.view->modalOpened = [&](QWidget* w) { registered << w; };
        struct TCase {
            const char* entry;
            QString message; // empty: nothing is said
        };
        const QString badName = kRenameBadNameText;
        // Each entry leaves the dialog open. A path, "." or ".." is a bad name, a name in use is
        // refused with another text, and blanks, control characters or the unchanged name are
        // passed over in silence.
        const TCase refused[] = {{"sub/a.txt", badName},
                                 {".", badName},
                                 {"..", badName},
                                 {"other.txt", "Cannot rename file."},
                                 {"   ", {}},
                                 {" \t\x01 ", {}},
                                 {"a.txt", {}}};
        QString pickerStart;
        bool registeredWhileOpen = false;
        runRename(f, watcher, a, [&](TfrmRename* d) {
            registeredWhileOpen = registered.value(0) == d;
            QCOMPARE(d->windowTitle(), QString("Rename"));
            QCOMPARE(d->ltSearchedDir->text(), QString("Rename file:"));
            QCOMPARE(d->lFile->text(), QString("a.txt"));
            QCOMPARE(d->edFile->text(), QString("a.txt"));
            QCOMPARE(d->AdvGlowButton2->text(), QString("&Rename"));
            QCOMPARE(d->AdvGlowButton1->text(), QString("Can&cel"));
            QCOMPARE(d->edFile->maxLength(), 149);
            // Takes the place of the file picker. A file row must ask with folder false; asked for
            // a folder, this returns an empty string and "picked.txt" would not reach the field.
            d->choose = [&](const QString& start, bool folder) {
                pickerStart = start;
                return folder ? QString() : QString("picked.txt");
            };
            d->btnBrowse->click();
            QCOMPARE(d->edFile->text(), QString("picked.txt"));
            for (const TCase& c : refused) {
                watcher.clear();
                d->edFile->setText(c.entry);
                d->AdvGlowButton2->click();
                QVERIFY2(d->isVisible(), c.entry);
                QCOMPARE(watcher.texts(), c.message.isEmpty() ? QStringList{} : QStringList{c.message});
            }
            watcher.clear();
            d->edFile->setText("A.TXT"); // a change of case alone is a rename
            d->AdvGlowButton2->click();
        });
        QVERIFY(registeredWhileOpen);
        QCOMPARE(registered.size(), 2);
        QCOMPARE(registered.value(1), nullptr);
        QCOMPARE(pickerStart, root);
        QCOMPARE(watcher.texts(), QStringList{"file renamed."});
        // Both halves hold only on a file system that tells upper from lower case.
        QVERIFY(QFile::exists(root + "A.TXT") && !QFile::exists(root + "a.txt"));
        QVERIFY(QFile::exists(root + "other.txt") && QDir(root + "sub").entryList(QDir::Files).isEmpty());
        QCOMPARE(cell(f, a, 2), QString("A.TXT"));
        QCOMPARE(cell(f, a, 3), root);
    }

    void escapeCancelsAndRowsThatCannotBeRenamedSayMessage60() {
        const QString root = freshTree("escape");
        writeFile(root + "a.txt", 1);
        writeFile(root + "b.txt", 1);
        TGridFixture f(searchTree(root));
        TModalWatcher watcher;
        bool closedByEscape = false;
        runRename(f, watcher, f.row("a.txt"), [&](TfrmRename* d) {
            d->edFile->setText("c.txt");
            QTest::keyClick(d, Qt::Key_Escape);
            // Taken here because runRename would afterwards click Cancel on a dialog still open,
            // which would hide an Escape that did nothing.
            closedByEscape = !d->isVisible() && !d->confirmed();
        });
        QVERIFY(closedByEscape);
        QVERIFY(QFile::exists(root + "a.txt") && !QFile::exists(root + "c.txt"));
        QVERIFY(watcher.texts().isEmpty());

        // A deleted row cannot be renamed.
        const int b = f.row("b.txt");
        TTextRecord row{};
        // Copies the stored record whole, changes its kind and puts it back in the same place;
        // recordLength() must not exceed the size of TTextRecord.
        std::memcpy(&row, f.list().Get(b), f.list().recordLength());
        row.file.kind = kKindDeleted;
        QVERIFY(f.list().Put(&row, b));
        f.model().refresh();
        // Triggers the item directly, since runRename would fail when no dialog appears.
        f.grid()->setCurrentIndex(f.model().index(b, kColName));
        f.page->miRename->trigger();
        QCOMPARE(watcher.texts(), QStringList{QString::fromStdString(MessageText(60))});
    }

    void aFolderRowMovesOnItsDriveButNotToAnother() {
        const QString root = freshTree("folder");
        writeFile(root + "dir/inside.txt", 1);
        TGridFixture f(searchTree(root, "dir", true));
        QCOMPARE(f.model().rowCount(), 1);
        QCOMPARE(f.kind(0), kKindFolder);
        TModalWatcher watcher;
        // /dev/shm is normally a memory file system of its own, so a move there crosses drives;
        // where it is absent that half is left out.
        const bool otherDrive = QDir("/dev/shm").exists();
        bool focusAfter56 = false;
        runRename(f, watcher, 0, [&](TfrmRename* d) {
            QCOMPARE(d->lFile->text(), root + "dir/");
            if (otherDrive) {
                d->edFile->setText("/dev/shm/ferrant-never-made/");
                d->AdvGlowButton2->click();
                focusAfter56 = d->isVisible() && d->focusWidget() == d->edFile &&
                               watcher.texts() == QStringList{QString::fromStdString(MessageText(56))};
            }
            watcher.clear();
            d->edFile->setText(root + "moved/");
            d->AdvGlowButton2->click();
        });
        if (otherDrive) {
            QVERIFY(focusAfter56);
            QVERIFY(!QDir("/dev/shm/ferrant-never-made").exists());
        }
        QCOMPARE(watcher.texts(), QStringList{"directory renamed."});
        QVERIFY(QFile::exists(root + "moved/inside.txt") && !QDir(root + "dir").exists());
        QCOMPARE(cell(f, 0, 3), root + "moved/");
    }
};

FERRANT_GUI_TEST_MAIN(RenameDialogTest)
#include "rename_dialog_test.moc"
