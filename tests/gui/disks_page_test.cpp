// "Disks Overview" and the system-information panel, driven as a person drives them: the drive
// grid's filters, colours and sorting over a drive table made here, the number field, the
// largest-files search into the found-files grid, and the panel's lines and "Empty".
#include "gui_test_support.h"

#include "core/disks/drive_grid.h"
#include "core/disks/drives.h"
#include "core/search/messages.h"
#include "gui/app/main_window.h"
#include "gui/app/platform_services.h"
#include "gui/app/qt_host.h"
#include "gui/app/sys_panel.h"
#include "gui/listview/file_list_model.h"
#include "gui/listview/found_page.h"
#include "gui/pages/disks_page.h"
#include "gui/pages/drive_grid_model.h"
#include "gui/pages/drive_properties.h"
#include "gui/pages/easy_page.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTimer>

#include <sys/stat.h>
#include <utime.h>

#include <ctime>

using namespace ferrant;
using namespace ferrant::gui;
using ferrant::test::TModalWatcher;

namespace {

// A 64-bit constant, because the sizes below do not fit in 32 bits: 1000 * kGB is about 1.07e12.
constexpr std::int64_t kGB = 1024LL * 1024 * 1024;

// The table of this test: a fixed disk, a CD-ROM, a network share, a 5 %-free and a 10 %-free
// disk, and a drive whose volume could not be read.
void fillTestTable() {
    // The table is one shared object, cleared and filled again on each call. Pointers to its
    // drives from before a refill must not be kept.
    TDriveTable& t = driveTable();
    t.clear();
    auto add = [&](const char* point, std::uint8_t type, const char* fs, std::int64_t total,
                   std::int64_t free) {
        auto d = std::make_unique<TmyDrive>();
        d->drive = point;
        // Roots end in exactly one slash: "/" stays "/", and "/data5" becomes "/data5/".
        d->root = std::string(point) + (std::string(point) == "/" ? "" : "/");
        d->typeCode = type;
        d->typeText = driveTypeText(type);
        // Only the drive of unknown type counts as unread; its zero sizes below are therefore no
        // measured values.
        d->volumeInfoRead = type != driveUnknown;
        d->fileSystem = fs;
        d->serial = "abcd:0123";
        d->totalBytes = total;
        d->freeBytes = free;
        d->displayName = point;
        d->source = "/dev/test";
        d->mountOptions = "rw,relatime";
        t.add(std::move(d));
    };
    // Tests name rows by number, so the order of these calls matters: with the CD-ROM filtered
    // out, row 1 is /mnt/share and row 2 is /data5.
    add("/", driveFixed, "ext4", 200 * kGB, 150 * kGB);
    add("/media/cdrom", driveCdRom, "iso9660", 4 * kGB, 0);
    add("/mnt/share", driveNetwork, "nfs4", 1000 * kGB, 400 * kGB);
    add("/data5", driveFixed, "xfs", 100 * kGB, 5 * kGB);
    add("/data10", driveFixed, "btrfs", 100 * kGB, 10 * kGB);
    add("/mnt/nodisc", driveUnknown, "unknown", 0, 0);
}

// Reads the rows in the order the model gives them, so one comparison checks both which rows pass
// the filters and how they are sorted.
QStringList columnTexts(const QAbstractItemModel& m, int c) {
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.data(m.index(r, c), Qt::DisplayRole).toString();
    return out;
}

// A cell without a colour of its own gives an invalid variant, which counts as not red. Only the
// "Free" column is looked at.
bool isRed(const QAbstractItemModel& m, int row) {
    const QVariant v = m.data(m.index(row, dcFree), Qt::ForegroundRole);
    return v.isValid() && v.value<QBrush>().color() == QColor(255, 0, 0);
}

// Clicks the middle of the header section with the mouse, so the header's own click handling takes
// part. The column has to lie within the visible width.
void clickHeader(QTableView* grid, int column) {
    QHeaderView* header = grid->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// Sets the access time and the modification time to the same moment.
void setModified(const QString& path, std::time_t when) {
    utimbuf t{when, when};
    ::utime(path.toLocal8Bit().constData(), &t);
}

} // namespace

// Each test makes its own main window through window() and presses the same buttons a user would.
// Searches and size counts finish later, so their results are awaited with QTRY checks.
class DisksPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TfrmMain> window(TModalWatcher& watcher) {
        auto main = ferrant::test::makeMainWindow(watcher);
        // The hook is replaced before any test opens the page, so the grid shows the made-up table
        // and not the drives of the machine running the test.
        main->disksPage->rereadDrives = [] { fillTestTable(); };
        return main;
    }

private slots:
    void gridFiltersAndColours() {
        TModalWatcher watcher;
        auto main = window(watcher);
        TDisksPage* page = main->disksPage;
        QTest::mouseClick(main->mainBtnDisk, Qt::LeftButton);
        QCOMPARE(main->pgMain->currentWidget(), static_cast<QWidget*>(page));
        QVERIFY(!main->sysPanel->isVisible());
        // Read through the view, so the row numbers below are those on screen, after filtering and
        // sorting.
        const QAbstractItemModel& m = *page->driveGrid->model();
        // Ignore CD/DVD drives is ticked (and bold) at start; the unread drive has no type code.
        QVERIFY(page->cbIgnoreCd->isChecked() && page->cbIgnoreCd->font().bold());
        QVERIFY(!page->cbOnlyHard->isChecked() && !page->cbOnlyHard->font().bold());
        QVERIFY(!page->cbAutoRefresh->isChecked());
        // Five of the six drives: only the CD-ROM is filtered out, while the unread drive stays.
        QCOMPARE(columnTexts(m, dcDrive),
                 (QStringList{"/", "/mnt/share", "/data5", "/data10", "/mnt/nodisc"}));
        QCOMPARE(columnTexts(m, dcFree),
                 (QStringList{"150.00 GB", "400.00 GB", "5.00 GB", "10.00 GB", "0.00 GB"}));
        QCOMPARE(columnTexts(m, dcCapacity)[0], QString("200.00 GB"));
        QCOMPARE(m.headerData(dcSerial, Qt::Horizontal).toString(), QString("Volume Serial"));
        QVERIFY(page->driveGrid->isColumnHidden(dcTotalBytes) &&
                page->driveGrid->isColumnHidden(dcFreeBytes));
        // Row 2 is /data5. With the next line this places the limit: 5 % free is red, 10 % is not.
        QVERIFY(isRed(m, 2));  // 5 of 100 GB free
        QVERIFY(!isRed(m, 3)); // 10 of 100 GB free
        // 0 of 0 bytes is no sign of a full disk, so a drive without a size must not be marked.
        QVERIFY(!isRed(m, 4)); // size unknown
        QCOMPARE(m.data(m.index(0, dcLabel), Qt::TextAlignmentRole).toInt(),
                 static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter));
        QCOMPARE(m.data(m.index(0, dcType), Qt::TextAlignmentRole).toInt(),
                 static_cast<int>(Qt::AlignCenter));
        // The folder field got the first drive's root.
        QCOMPARE(page->edLargeFolder->text(), QString("/"));

        // Changing a box refills the grid at once, without a click on Refresh.
        page->cbIgnoreCd->setChecked(false);
        QVERIFY(!page->cbIgnoreCd->font().bold());
        QCOMPARE(columnTexts(m, dcDrive).size(), 6);
        QCOMPARE(columnTexts(m, dcDrive)[1], QString("/media/cdrom"));
        QVERIFY(!isRed(m, 1)); // a full CD-ROM is never red
        page->cbOnlyHard->setChecked(true);
        QVERIFY(page->cbOnlyHard->font().bold());
        // The network share and the unread drive go as well: only drives of the fixed type are
        // left.
        QCOMPARE(columnTexts(m, dcDrive), (QStringList{"/", "/data5", "/data10"}));
        // Compared with the count just before the click, because opening the page and ticking
        // boxes may have filled the grid too. Refresh must add exactly one fill.
        const int fills = page->fillCount();
        QTest::mouseClick(page->btnRefresh, Qt::LeftButton);
        QCOMPARE(page->fillCount(), fills + 1);
    }

    void sortingByBytes() {
        TModalWatcher watcher;
        auto main = window(watcher);
        TDisksPage* page = main->disksPage;
        QTest::mouseClick(main->mainBtnDisk, Qt::LeftButton);
        const QAbstractItemModel& m = *page->driveGrid->model();
        clickHeader(page->driveGrid, dcCapacity); // first click: largest first
        // Compared as text, "200.00 GB" would come before "1000.00 GB". The order of the two 100
        // GB disks is left open, as their texts are equal.
        QCOMPARE(columnTexts(m, dcCapacity),
                 (QStringList{"1000.00 GB", "200.00 GB", "100.00 GB", "100.00 GB", "0.00 GB"}));
        clickHeader(page->driveGrid, dcCapacity);
        QCOMPARE(columnTexts(m, dcCapacity).first(), QString("0.00 GB"));
        // "Free" by bytes, not by text ("5.00 GB" would sort after "400.00 GB" as text).
        clickHeader(page->driveGrid, dcFree);
        // A newly chosen column starts with the largest again, although the column before it was
        // last sorted smallest first.
        QCOMPARE(columnTexts(m, dcFree),
                 (QStringList{"400.00 GB", "150.00 GB", "10.00 GB", "5.00 GB", "0.00 GB"}));
        clickHeader(page->driveGrid, dcDrive);
        // Unlike the size columns, the first click on this one does not put the greatest value on
        // top: "/" comes before every other path here.
        QCOMPARE(columnTexts(m, dcDrive).first(), QString("/"));
    }

    void timerRunsOnlyWhileThePageIsOpen() {
        TModalWatcher watcher;
        auto main = window(watcher);
        TDisksPage* page = main->disksPage;
        QTest::mouseClick(main->mainBtnDisk, Qt::LeftButton);
        // Opening the page alone does not start the timer; the box has to be ticked too.
        QVERIFY(!page->refreshTimer->isActive());
        page->cbAutoRefresh->setChecked(true);
        QVERIFY(page->refreshTimer->isActive());
        QCOMPARE(page->refreshTimer->interval(), 60000);
        // Each tick fills the grid (a short interval here, so the test need not wait a minute).
        const int fills = page->fillCount();
        page->refreshTimer->setInterval(5);
        // Several ticks may pass before the check, so any rise in the count will do.
        QTRY_VERIFY(page->fillCount() > fills);
        // The normal interval is put back, so that no quick refills disturb the steps below.
        page->refreshTimer->setInterval(60000);
        main->closePageArea();
        QVERIFY(!page->refreshTimer->isActive());
        QTest::mouseClick(main->mainBtnDisk, Qt::LeftButton); // the show step starts it again
        QVERIFY(page->refreshTimer->isActive());
        // Going to another page has to stop the timer just as closing the page area does.
        QTest::mouseClick(main->mainBtnSearch, Qt::LeftButton);
        QVERIFY(!page->refreshTimer->isActive());
        page->cbAutoRefresh->setChecked(false);
    }

    void driveActions() {
        TModalWatcher watcher;
        auto main = window(watcher);
        TDisksPage* page = main->disksPage;
        QTest::mouseClick(main->mainBtnDisk, Qt::LeftButton);
        QString shell;
        // Shell requests are written into this local string, so nothing is really opened. The
        // recorder has to be taken off before the string goes out of scope.
        setShellRecorder(&shell);
        // Row 1 of the grid, not of the table: the CD-ROM is second in the table but hidden by the
        // filter.
        page->openDrive(1);
        QCOMPARE(shell, QString("explore file:///mnt/share\n"));
        // Emptied, so that the next comparison sees only the properties request.
        shell.clear();
        TDriveProperties::show(*page->model->driveAt(0), page); // the recorder stands for a file manager
        QCOMPARE(shell, QString("properties file:///\n"));
        setShellRecorder(nullptr);
        // Built directly instead of through show(), which passed its request to the file manager
        // above. This way the dialog's own values can be read.
        TDriveProperties own(*page->model->driveAt(2), page);
        QCOMPARE(own.value("Mount point"), QString("/data5"));
        QCOMPARE(own.value("File system"), QString("xfs"));
        QCOMPARE(own.value("Device"), QString("/dev/test"));
        // Used is the total less the free space, 100 - 5 GB. Only the start is compared, as more
        // text may follow.
        QVERIFY(own.value("Used").startsWith("95.00 GB"));
        QVERIFY(own.value("Free").startsWith("5.00 GB"));
        QCOMPARE(own.value("Mount options"), QString("rw,relatime"));
    }

    void theDriveMenuOpensOnTheRowWithItsOwnAccelerators() {
        TModalWatcher watcher;
        auto main = window(watcher);
        TDisksPage* page = main->disksPage;
        QTest::mouseClick(main->mainBtnDisk, Qt::LeftButton);
        QTableView* grid = page->driveGrid;
        QTRY_VERIFY(grid->model()->rowCount() > 1);
        // Starts as a failure text. If no popup opens, nothing replaces it and the test fails with
        // this reason; an empty string means all is well.
        QString fault = "no menu opened";
        QString shell;
        setShellRecorder(&shell);
        // The menu runs its own loop: look at it and choose "Open" with its accelerator from there.
        QTimer::singleShot(100, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            // The name is checked first, so that another popup is reported as such and its
            // accelerators are not judged.
            fault = menu->objectName() == "driveMenu" ? ferrant::test::menuAcceleratorFault(*menu)
                                                      : "the menu is " + menu->objectName();
            QTest::keyClick(menu, Qt::Key_O);
            // If the key did not choose an entry, the menu has to be closed here, or its loop
            // would hold the test for ever.
            if (menu->isVisible()) menu->close();
        });
        QTRY_VERIFY(grid->isVisible());
        // A cell away from the first column, to show that the menu works for the whole row. The
        // position is only meaningful once the grid is laid out, hence the wait above.
        const QPoint at = grid->visualRect(grid->model()->index(1, dcFree)).center();
        emit grid->customContextMenuRequested(at);
        setShellRecorder(nullptr);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        // No mouse button was pressed on the grid, so it is the menu request itself that has to
        // select the row under the point.
        const QModelIndexList rows = grid->selectionModel()->selectedRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().row(), 1);
        QCOMPARE(shell, QString("explore file:///mnt/share\n"));
    }

    void numberFieldAndFolderMessages() {
        TModalWatcher watcher;
        auto main = window(watcher);
        TDisksPage* page = main->disksPage;
        QTest::mouseClick(main->mainBtnDisk, Qt::LeftButton);
        QCOMPARE(page->edLargeCount->value(), 10);
        QCOMPARE(page->edLargeCount->minimum(), 1);
        // With the old value selected, typing replaces it. 1, 10 and 100 are taken, and the last 0
        // is refused because 1000 is above the limit, so 100 stays.
        page->edLargeCount->selectAll();
        QTest::keyClicks(page->edLargeCount, "1000");
        QCOMPARE(page->edLargeCount->value(), 100);

        // A field with nothing but blanks counts as empty and gives message 38, and the focus goes
        // back to the field.
        page->edLargeFolder->setText("   ");
        QTest::mouseClick(page->btnFindLarge, Qt::LeftButton);
        QTRY_COMPARE(watcher.texts(), QStringList{QString::fromStdString(MessageText(38))});
        QCOMPARE(main->focusWidget(), static_cast<QWidget*>(page->edLargeFolder));
        page->edLargeFolder->setText(ferrant::test::testHome() + "no such folder");
        QTest::mouseClick(page->btnFindLarge, Qt::LeftButton);
        // The watcher keeps the earlier message, so the new one is the second entry.
        QTRY_COMPARE(watcher.texts().size(), 2);
        QCOMPARE(watcher.texts()[1], QString::fromStdString(MessageText(47)));
        // A refused folder leaves the mode and the job untouched. The mode turns to Large only
        // when a search starts.
        QCOMPARE(main->mode(), TMode::Disk); // nothing started
        QVERIFY(main->currentJob() == nullptr);
    }

    void largestFilesIntoTheGrid() {
        const QString tree = ferrant::test::testHome() + "large/";
        const int sizes[] = {500, 7000, 30, 12000, 900, 1};
        // Files with an odd number go into "sub", so the largest ones have to be gathered from
        // both folders.
        for (int i = 0; i < 6; ++i)
            ferrant::test::writeFile(tree + (i % 2 ? "sub/" : "") + QString("f%1.bin").arg(i), sizes[i]);
        TModalWatcher watcher;
        auto main = window(watcher);
        TDisksPage* page = main->disksPage;
        QTest::mouseClick(main->mainBtnDisk, Qt::LeftButton);
        page->edLargeCount->setValue(3);
        // The blanks around the path have to be trimmed, or the folder would not be found.
        page->edLargeFolder->setText("  " + tree + "  ");
        QTest::mouseClick(page->btnFindLarge, Qt::LeftButton);
        // The search needs time, so the switch to the found-files page is awaited for up to ten
        // seconds.
        QTRY_COMPARE_WITH_TIMEOUT(main->pgMain->currentWidget(), static_cast<QWidget*>(main->pgList), 10000);
        QCOMPARE(main->mode(), TMode::Large);
        // The results are on another page, but the button of the page that started the search
        // stays pressed.
        QVERIFY(main->mainBtnDisk->isChecked());
        auto* grid = main->pgList->findChild<QTableView*>();
        QVERIFY(grid);
        const QAbstractItemModel& m = *grid->model();
        QCOMPARE(m.rowCount(), 3);
        QStringList names;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < m.columnCount(); ++c)
                if (m.data(m.index(r, c)).toString().endsWith(".bin"))
                    names << m.data(m.index(r, c)).toString();
        // The three largest in falling order: 12000 (f3), 7000 (f1) and 900 (f4). f0 with 500
        // bytes just misses the limit of 3.
        QCOMPARE(names, (QStringList{"f3.bin", "f1.bin", "f4.bin"}));
        QCOMPARE(main->pgList->lFoundFiles->text(), QString("3"));
        QVERIFY(watcher.texts().isEmpty());
    }

    void aSearchThatFindsNothingComesBackToThePage() {
        const QString empty = ferrant::test::testHome() + "nothing-here/";
        // A folder inside but no files: the search has something to walk through and still finds
        // nothing.
        QDir().mkpath(empty + "sub");
        TModalWatcher watcher;
        auto main = window(watcher);
        TDisksPage* page = main->disksPage;
        QTest::mouseClick(main->mainBtnDisk, Qt::LeftButton);
        page->edLargeCount->setValue(1);
        page->edLargeFolder->setText(empty);
        QTest::mouseClick(page->btnFindLarge, Qt::LeftButton);
        auto* host = dynamic_cast<TQtHost*>(&uiHost());
        QVERIFY(host);
        // With no results the progress window stays open until its button is pressed. The window
        // may not exist yet, so the pointer is tested before the button is looked up.
        QTRY_VERIFY_WITH_TIMEOUT(host->progressWindow() &&
                                     host->progressWindow()->findChild<QPushButton*>("btnCont")->isVisible(),
                                 10000);
        QTest::mouseClick(host->progressWindow()->findChild<QPushButton*>("btnCont"), Qt::LeftButton);
        QTRY_VERIFY(main->isVisible());
        QCOMPARE(main->pgMain->currentWidget(), static_cast<QWidget*>(page));
        // Neither the empty result list nor the easy search page may be left showing as a tab.
        QVERIFY(!main->pgMain->isTabVisible(main->pgMain->indexOf(main->pgList)));
        QVERIFY(!main->pgMain->isTabVisible(main->pgMain->indexOf(static_cast<QWidget*>(main->pgEasy))));
        // The mode stays Large, since a search did run, unlike after a refused folder.
        QCOMPARE(main->mode(), TMode::Large);
    }

    void panelLinesAndNotAvailable() {
        TModalWatcher watcher;
        auto main = window(watcher);
        TSysPanel* panel = main->sysPanel;
        QVERIFY(panel->isVisible());
        const QString cache = ferrant::test::testHome() + "cache-here/";
        ferrant::test::writeFile(cache + "a/blob", 2048);
        // The folder is captured by value: main is declared before cache and so destroyed after
        // it, and the panel may still hold this function then.
        panel->cacheFolder = [cache] { return cache.toStdString(); };
        // An empty string stands for a folder that is not known, and the panel shows it as not
        // available.
        panel->tempFolder = [] { return std::string(); };
        panel->resize(900, 300);
        panel->fillSystemPanel();
        // The sizes are counted after fillSystemPanel returns. The line shows the ellipsis until
        // then, but a small folder may already be done, so both states pass.
        QVERIFY(panel->lCacheValue->text().endsWith(QString::fromUtf8("(\u2026)")) || panel->sizesReady());
        QTRY_VERIFY(panel->sizesReady());
        // The tooltip holds the full path and the exact size, and the 2048 bytes lie one folder
        // down, so subfolders are counted.
        QCOMPARE(panel->lCacheValue->toolTip(), cache + " - (2048 bytes)");
        QVERIFY(panel->btnCacheOpen->isEnabled() && panel->btnCacheEmpty->isEnabled());
        QCOMPARE(panel->lTempValue->text(), QString("* not available *"));
        QVERIFY(!panel->btnTempOpen->isEnabled() && !panel->btnTempEmpty->isEnabled());
        QCOMPARE(panel->lWinDirValue->text(), QString("/usr/"));
        QCOMPARE(panel->lSysDirValue->text(), QString("/usr/lib/"));
        QVERIFY(!panel->lOsValue->text().isEmpty());
        // A missing folder is not available either.
        panel->cacheFolder = [cache] { return (cache + "gone/").toStdString(); };
        panel->fillSystemPanel();
        // Checked without waiting: a missing folder has to be noticed during the fill itself, not
        // by the later count.
        QCOMPARE(panel->lCacheValue->text(), QString("* not available *"));
        QVERIFY(!panel->btnCacheEmpty->isEnabled());
        // A long folder is shortened in the middle to the label's width.
        const QString deep = ferrant::test::testHome() + QString("very-long-folder-name/").repeated(12);
        // Twelve times 22 characters make 264 below the test home, too long for the panel narrowed
        // to 500 pixels.
        QDir().mkpath(deep);
        panel->cacheFolder = [deep] { return deep.toStdString(); };
        panel->resize(500, 300);
        panel->fillSystemPanel();
        QTRY_VERIFY(panel->sizesReady());
        const QString shown = panel->lCacheValue->text();
        QVERIFY(shown.contains(QString::fromUtf8("\u2026")));
        // The start of the path and the size at the end both have to survive, so the cut lies
        // between them.
        QVERIFY(shown.startsWith(ferrant::test::testHome().left(5)));
        QVERIFY(shown.endsWith("(0 bytes)"));
    }

    void emptyAsksWithTheCountsAndKeepsTheLastDay() {
        TModalWatcher watcher;
        auto main = window(watcher);
        TSysPanel* panel = main->sysPanel;
        const QString temp = ferrant::test::testHome() + "temp-here/";
        ferrant::test::writeFile(temp + "old.log", 100);
        ferrant::test::writeFile(temp + "new.log", 10);
        // 25 and 23 hours lie one hour on either side of the one-day limit, so a slow run does not
        // change the outcome.
        setModified(temp + "old.log", std::time(nullptr) - 25 * 3600);
        setModified(temp + "new.log", std::time(nullptr) - 23 * 3600);
        panel->tempFolder = [temp] { return temp.toStdString(); };
        panel->fillSystemPanel();
        QTRY_VERIFY(panel->sizesReady());
        // The answer is set before the click, because the question opens during it.
        watcher.script({QMessageBox::No});
        QTest::mouseClick(panel->btnTempEmpty, Qt::LeftButton);
        QTRY_COMPARE(watcher.texts().size(), 1);
        // The question counts what would really go: one file of 100 bytes, though the folder holds
        // two files with 110.
        QCOMPARE(watcher.texts()[0],
                 "Delete all files in: \n" + temp + "\n\nFiles to delete: 1, size: 100 bytes");
        QVERIFY(QFileInfo::exists(temp + "old.log"));
        watcher.clear();
        watcher.script({QMessageBox::Yes});
        QTest::mouseClick(panel->btnTempEmpty, Qt::LeftButton);
        // Two texts this time, the question and then the report; after No there was only the
        // question.
        QTRY_COMPARE(watcher.texts().size(), 2);
        QCOMPARE(watcher.texts()[1], QString("Deleted files: 1, size: 100 bytes"));
        QVERIFY(!QFileInfo::exists(temp + "old.log"));
        QVERIFY(QFileInfo::exists(temp + "new.log"));
        // The panel counts again by itself after emptying, and the 10 bytes of new.log remain.
        QTRY_VERIFY(panel->sizesReady());
        QCOMPARE(panel->lTempValue->toolTip(), temp + " - (10 bytes)");
    }
};

// As the class with Q_OBJECT stands in this .cpp, the moc output is included after it.
FERRANT_GUI_TEST_MAIN(DisksPageTest)
#include "disks_page_test.moc"
