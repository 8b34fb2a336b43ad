// The simple page, the text options dialog and the folder picker, each on its own.
#include "gui_test_support.h"

#include "core/search/messages.h"
#include "core/search/search_params.h"
#include "gui/app/qt_host.h"
#include "gui/pages/easy_page.h"
#include "gui/pages/easy_rules.h"
#include "gui/pages/sel_dir.h"
#include "gui/pages/text_options.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

#include <cstring>

using namespace ferrant;
using namespace ferrant::gui;
using ferrant::test::TModalWatcher;

// Drives the simple search page, its folder grid, the text options dialog and the folder picker
// through their public widgets, and checks what they store, show and refuse. Settings travel in
// plain records: collect writes the page into an EasyPar, showRecord brings one back to the
// widgets, and TfrmText takes a TextPar and offers its result after a confirmed press of btnCont.
// Refusals are judged by the texts a TModalWatcher has gathered, so the tests that expect a
// message create it before the widgets. The tests build their own widgets and share no members, so
// they do not depend on the order they run in.
class PagesTest : public QObject {
    Q_OBJECT

private slots:
    // A name without wildcards is trimmed and wrapped in stars, so "  spaced  " is stored as
    // "*spaced*", while one that holds * or ? is stored as typed. The stored form goes to the
    // record and to its history; the edit field must still show what the user typed.
    void collectStoresThePatternFormsAndKeepsTheTypedText() {
        struct {
            const char* typed;
            const char* stored;
        } cases[] = {{"report", "*report*"},
                     {"*.txt", "*.txt"},
                     {"file?.doc", "file?.doc"},
                     {"", "*"},
                     {"  spaced  ", "*spaced*"}};
        // A new page and a new record for each case keep the history empty, which is why the
        // stored pattern is expected in slot 0 every time.
        for (const auto& c : cases) {
            TEasyPage page;
            auto easy = std::make_unique<EasyPar>();
            page.cbFileName->setEditText(c.typed);
            page.collect(*easy);
            QCOMPARE(QString(fixedText(easy->filePattern).data()), QString(c.stored));
            QCOMPARE(page.cbFileName->currentText(), QString(c.typed));
            QCOMPARE(QString(fixedText(easy->patternHistory[0]).data()), QString(c.stored));
            QVERIFY(easy->sameContent); // neither duplicate box ticked: same content
        }
    }

    // The history is a list with a write position. While it has fewer than kMaxHistory (100)
    // entries, new ones are added and the position stays 0; once it is full, an entry is written
    // over the one at the position, which then moves on by one.
    void historyReplacesFromItsPositionOnceFull() {
        std::vector<std::string> items;
        std::uint16_t pos = 0;
        for (int i = 0; i < kMaxHistory; ++i)
            addToHistory(items, pos, "*p" + std::to_string(i) + "*");
        QCOMPARE(int(items.size()), 100);
        QCOMPARE(pos, std::uint16_t(0));
        addToHistory(items, pos, "*P5*"); // known, in another case
        QCOMPARE(int(items.size()), 100);
        // 100 is one past the last slot, so the next entry must wrap to slot 0 and leave the
        // position at 1; the one after it goes to slot 1 and leaves 2.
        pos = 100;
        addToHistory(items, pos, "*new*");
        QCOMPARE(items[0], std::string("*new*"));
        QCOMPARE(pos, std::uint16_t(1));
        addToHistory(items, pos, "*newer*");
        QCOMPARE(items[1], std::string("*newer*"));
        QCOMPARE(pos, std::uint16_t(2));
        QCOMPARE(int(items.size()), 100);

        // Through the page: the stored history position moves with the replacement.
        TEasyPage page;
        auto easy = std::make_unique<EasyPar>();
        // The history entries are the items of the combo box, while the position comes from the
        // record. With 100 items and position 100, collect must replace item 0 and write the new
        // position 1 back to the record.
        for (int i = 0; i < kMaxHistory; ++i)
            page.cbFileName->addItem(QString("*p%1*").arg(i));
        easy->historyPos = 100;
        page.cbFileName->setEditText("fresh");
        page.collect(*easy);
        QCOMPARE(easy->historyPos, std::uint16_t(1));
        QCOMPARE(QString(fixedText(easy->patternHistory[0]).data()), QString("*fresh*"));
        QCOMPARE(page.cbFileName->itemText(0), QString("*fresh*"));
        // Rewriting an item of an editable combo box can change its edit field as well, so the
        // typed text is checked after the replacement.
        QCOMPARE(page.cbFileName->currentText(), QString("fresh"));
    }

    // An editable QComboBox completes typed text inline by default: "*" would become "*AAA*" with
    // the added part selected, and collect would then store a pattern the user never typed.
    void typedFileNameIsNeverCompletedInPlace() {
        TEasyPage page;
        page.cbFileName->addItem("*AAA*");
        page.cbFileName->addItem("*.txt");
        page.cbFileName->setEditText("");
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Inline completion reacts to key input in a focused field, so the text is typed with key
        // events here; setEditText would not bring it out.
        page.cbFileName->setFocus();
        QTest::keyClicks(page.cbFileName->lineEdit(), "*");
        QCOMPARE(page.cbFileName->currentText(), QString("*"));
        QCOMPARE(page.cbFileName->lineEdit()->selectedText(), QString());
        auto easy = std::make_unique<EasyPar>();
        page.collect(*easy);
        QCOMPARE(QString(fixedText(easy->filePattern).data()), QString("*"));
    }

    // Walks one grid through its rules: the limit of 100 folders, removal, sorting, ticks and
    // changing a row's folder. The steps build on each other, since the row numbers used later
    // depend on the order left by the earlier calls. Column 1 holds the "Search" tick, column 2
    // the path and column 3 the "Subdir." tick.
    void folderGridRules() {
        TModalWatcher watcher;
        TEasyPage page;
        QStringList hundred;
        // The numbers are padded to three digits, as in /f007, so that their text order is also
        // their number order and row 0 must be /f000/.
        for (int i = 0; i < 100; ++i)
            hundred << QString("/f%1").arg(i, 3, 10, QChar('0'));
        page.easyGrid->addFolders(hundred);
        QCOMPARE(page.easyGrid->folderCount(), 100);
        QVERIFY(watcher.texts().isEmpty());
        QCOMPARE(page.easyGrid->rowPath(0), QString("/f000/"));
        // The grid is exactly full, so neither folder is taken, and the two refusals give one
        // message for the whole call.
        page.easyGrid->addFolders({"/g1", "/g2"});
        QCOMPARE(watcher.texts(), QStringList{QString::fromStdString(formatMessage(0, 100))});
        QCOMPARE(page.easyGrid->folderCount(), 100);

        // Removing every row leaves one empty row, so rowCount is 1 while its path is empty. The
        // next folder added takes that row's place.
        page.easyGrid->selectAll();
        page.easyGrid->removeSelectedRows();
        QCOMPARE(page.easyGrid->rowCount(), 1);
        QCOMPARE(page.easyGrid->rowPath(0), QString());
        page.easyGrid->clickCheck(0, 1); // a row without a path takes no tick
        QVERIFY(!page.easyGrid->rowSearch(0));

        // Paths get a closing slash and rows are kept sorted, so /b added first ends up below /a/.
        // The two different folders give two rows, with neither the repeated /a/ nor the former
        // empty row among them.
        page.easyGrid->addFolderRow("/b", true);
        page.easyGrid->addFolderRow("/a/", true);
        page.easyGrid->addFolderRow("/a/", true); // no row twice
        QCOMPARE(page.easyGrid->rowCount(), 2);
        QCOMPARE(page.easyGrid->rowPath(0), QString("/a/"));
        // Long paths are cut in the middle of the cell, so the tooltip has to carry the whole
        // path.
        QCOMPARE(page.easyGrid->item(0, 2)->toolTip(), QString("/a/"));
        QCOMPARE(page.easyGrid->textElideMode(), Qt::ElideMiddle);
        QVERIFY(page.easyGrid->rowSearch(0) && page.easyGrid->rowSubdirs(0));
        // Clearing "Search" also greys the path. The "Subdir." tick of the row stays set and
        // cannot be changed while "Search" is off.
        page.easyGrid->clickCheck(0, 1);
        QVERIFY(!page.easyGrid->rowSearch(0));
        QCOMPARE(page.easyGrid->item(0, 2)->foreground().color(), QColor(192, 192, 192));
        page.easyGrid->clickCheck(0, 3); // "Subdir." refused below a cleared "Search"
        QVERIFY(page.easyGrid->rowSubdirs(0));
        QVERIFY(page.easyGrid->anySearchChecked()); // row /b/ is still ticked

        // A double-click choosing a folder already in the grid changes nothing.
        page.easyGrid->chooseFolder = [](const QString&) { return QString("/b"); };
        page.easyGrid->changeRowFolder(0);
        QCOMPARE(page.easyGrid->rowPath(0), QString("/a/"));
        // Row 0 changes from /a/ to /c/ and is sorted below /b/, so it is looked for in row 1. Its
        // "Search" tick was cleared above; the newly chosen folder has it set again.
        page.easyGrid->chooseFolder = [](const QString&) { return QString("/c"); };
        page.easyGrid->changeRowFolder(0);
        QCOMPARE(page.easyGrid->rowPath(1), QString("/c/"));
        QVERIFY(page.easyGrid->rowSearch(1));
        // Folders compare byte for byte: /C is another folder than /c.
        page.easyGrid->chooseFolder = [](const QString&) { return QString("/C"); };
        page.easyGrid->changeRowFolder(0); // row 0 holds /b/
        // The paths are sorted here so that the check does not depend on the order in which the
        // grid places two names that differ only in case.
        QStringList paths{page.easyGrid->rowPath(0), page.easyGrid->rowPath(1)};
        paths.sort();
        QCOMPARE(paths, (QStringList{"/C/", "/c/"}));
    }

    // Two folders are in the grid before the large drop, so 98 of the 99 new ones fill it to 100
    // and the last is refused with a single message.
    void droppedFoldersAreAddedSortedUpToTheLimit() {
        TModalWatcher watcher;
        TEasyPage page;
        page.show();
        auto drop = [&](const QStringList& paths) { page.easyGrid->dropPaths(paths); };
        drop({"/z", "/m/"});
        QCOMPARE(page.easyGrid->rowPath(0), QString("/m/"));
        QCOMPARE(page.easyGrid->rowPath(1), QString("/z/"));
        QStringList many;
        for (int i = 0; i < 99; ++i)
            many << QString("/d%1").arg(i);
        drop(many);
        QCOMPARE(page.easyGrid->folderCount(), 100);
        QCOMPARE(watcher.texts(), QStringList{QString::fromStdString(formatMessage(0, 100))});
    }

    // Sends real drag events instead of calling dropPaths, so the way from file URLs to folders is
    // covered too. The file a.txt stands for the folder it lies in, and sub for itself.
    void aDroppedFileAddsItsFolder() {
        const QString folder = ferrant::test::testHome() + "dropped/";
        ferrant::test::writeFile(folder + "a.txt", 3);
        QDir().mkpath(folder + "sub");
        TModalWatcher watcher;
        TEasyPage page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.easyGrid->clearGrid();
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(folder + "a.txt"), QUrl::fromLocalFile(folder + "sub")});
        // An item view gets its drag events through its viewport, so they are sent there and not
        // to the grid.
        QWidget* target = page.easyGrid->viewport();
        const QPoint at = target->rect().center();
        // Neither event owns the mime data; sendEvent delivers at once, so data on the stack lives
        // long enough. The enter event comes first, as in a real drag.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(target, &drop);
        QCOMPARE(page.easyGrid->folderCount(), 2);
        QCOMPARE(page.easyGrid->rowPath(0), folder);
        QCOMPARE(page.easyGrid->rowPath(1), folder + "sub/");
    }

    // At least one of the two boxes must stay ticked, or there would be nothing to compare by.
    // Unticking the last one therefore ticks the other, and cbIgnoreExt is usable only while
    // cbSameName is ticked.
    void duplicateBoxesKeepOneTicked() {
        TEasyPage page;
        page.cbSameContent->setChecked(true);
        page.cbSameName->setChecked(false);
        // Clicked while it is the only one ticked, so cbSameName has to take over.
        QTest::mouseClick(page.cbSameContent, Qt::LeftButton);
        QVERIFY(!page.cbSameContent->isChecked());
        QVERIFY(page.cbSameName->isChecked());
        QVERIFY(page.cbIgnoreExt->isEnabled());
        QTest::mouseClick(page.cbSameName, Qt::LeftButton);
        QVERIFY(page.cbSameContent->isChecked());
        QVERIFY(!page.cbIgnoreExt->isEnabled());
        // Their captions are bold exactly while they are ticked, as every option box's.
        for (QCheckBox* box : {page.cbSameContent, page.cbSameName, page.cbIgnoreExt})
            QCOMPARE(box->font().bold(), box->isChecked());
        // Ticking the second box leaves the first alone: both may be ticked together.
        QTest::mouseClick(page.cbSameName, Qt::LeftButton);
        QVERIFY(page.cbSameName->isChecked() && page.cbSameName->font().bold());
        // Filling the boxes from a record involves no mouse click, yet the bold captions must
        // follow here as well.
        auto easy = std::make_unique<EasyPar>();
        easy->sameContent = 0;
        easy->sameName = 1;
        easy->ignoreExt = 1;
        page.showRecord(*easy);
        for (QCheckBox* box : {page.cbSameContent, page.cbSameName, page.cbIgnoreExt})
            QCOMPARE(box->font().bold(), box->isChecked());
    }

    // Covers the boxes that switch each other on and off first, then what btnCont refuses, and
    // last an entry it accepts. The second dialog is used to the end, so each refusal is cleared
    // before the next one is tried.
    void textDialogRules() {
        TModalWatcher watcher;
        TextPar start{};
        start.fastSearch = 1;
        start.firstOnly = 1;
        {
            TfrmText dialog(start);
            // Opened with the fast search: "First occurrence" is cleared and disabled too.
            QVERIFY(!dialog.cbOne->isEnabled() && !dialog.cbOne->isChecked());
            QTest::mouseClick(dialog.cbFast, Qt::LeftButton); // clear: all usable again
            QVERIFY(dialog.cbOne->isEnabled() && dialog.cbHex->isEnabled() && dialog.edBefore->isEnabled());
            // Opening with the fast search set drops "First occurrence", but ticking the fast
            // search by hand does not: only the hex, line and before options are disabled then.
            dialog.cbOne->setChecked(true);
            QTest::mouseClick(dialog.cbFast, Qt::LeftButton); // tick: First occurrence stays usable
            QVERIFY(dialog.cbOne->isEnabled() && dialog.cbOne->isChecked());
            QVERIFY(!dialog.cbHex->isEnabled() && !dialog.cbLine->isEnabled() &&
                    !dialog.cbBefore->isEnabled());
        }
        TfrmText dialog(TextPar{});
        // A count of 0 leaves cbBefore unticked, while 3 ticks it without a click.
        dialog.edBefore->setText("0");
        QVERIFY(!dialog.cbBefore->isChecked());
        dialog.edBefore->setText("3");
        QVERIFY(dialog.cbBefore->isChecked());
        // Line numbers need the line, so ticking cbLineNr ticks cbLine. Unticking cbLine disables
        // cbLineNr but leaves its tick in place.
        QTest::mouseClick(dialog.cbLineNr, Qt::LeftButton);
        QVERIFY(dialog.cbLine->isChecked());
        QTest::mouseClick(dialog.cbLine, Qt::LeftButton);
        QVERIFY(!dialog.cbLineNr->isEnabled() && dialog.cbLineNr->isChecked());

        dialog.show();
        dialog.edBefore->setText("0");
        // The box is ticked after the count is set, because a change of the count can itself
        // change the tick. A ticked box with a count of 0 must be refused, with the focus put on
        // the count.
        dialog.cbBefore->setChecked(true);
        dialog.edText->setText("x");
        QTest::mouseClick(dialog.btnCont, Qt::LeftButton);
        QTRY_COMPARE(watcher.texts(), QStringList{QString::fromStdString(MessageText(30))});
        QVERIFY(!dialog.confirmed());
        QCOMPARE(dialog.focusWidget(), static_cast<QWidget*>(dialog.edBefore));

        // Clearing cbBefore takes away the reason for the first message, so the next press can
        // only fail on the hex text. The blank between the bytes is not accepted there and gets
        // selected.
        dialog.cbBefore->setChecked(false);
        dialog.cbHex->setChecked(true);
        dialog.edText->setText("0d 0a");
        QTest::mouseClick(dialog.btnCont, Qt::LeftButton);
        QTRY_COMPARE(watcher.texts().size(), 2);
        QCOMPARE(watcher.texts()[1], QString::fromStdString(MessageText(27)));
        QCOMPARE(dialog.edText->selectedText(), QString(" "));

        // Blanks at the ends are dropped and the digits stored in capitals. The length counts
        // bytes, not digits: the four digits 0D0A give 2.
        dialog.edText->setText(" 0d0a ");
        QTest::mouseClick(dialog.btnCont, Qt::LeftButton);
        QVERIFY(dialog.confirmed());
        QCOMPARE(int(dialog.result().textLength), 2);
        QCOMPARE(QString(fixedText(dialog.result().hexText).data()), QString("0D0A"));
    }

    // The selection has to fit the text as typed, although leading blanks and tabs are skipped
    // when it is checked: in "   x0" the x is at position 3, not 0. The last case ends in a
    // character of four UTF-8 bytes and two UTF-16 units, which must be selected whole.
    void hexEntryMessageSelectsTheCharacterThatIsNoDigit() {
        struct {
            const char* typed;
            const char* selected;
        } cases[] = {{"0d 0a", " "},
                     {"  0d 0a", " "},
                     {"   x0", "x"},
                     {"\t 0dG0", "G"},
                     {" 0dé0", "é"},
                     {"é 0d", "é"},
                     {"  0d\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"}};
        TModalWatcher watcher;
        TfrmText dialog(TextPar{});
        dialog.show();
        dialog.cbHex->setChecked(true);
        // The watcher keeps the texts of all earlier cases, so the expected number grows by one
        // per press and the newest text is the last.
        int messages = 0;
        for (const auto& c : cases) {
            dialog.edText->setText(QString::fromUtf8(c.typed));
            QTest::mouseClick(dialog.btnCont, Qt::LeftButton);
            ++messages;
            QTRY_COMPARE(watcher.texts().size(), messages);
            QCOMPARE(watcher.texts().back(), QString::fromStdString(MessageText(27)));
            QVERIFY2(dialog.edText->selectedText() == QString::fromUtf8(c.selected), c.typed);
            QVERIFY(!dialog.confirmed());
        }
    }

    // The picker reads subfolders only when a branch is opened, so b shows no children until it is
    // expanded although b/inner exists on disk.
    void folderPickerReturnsTheTickedFoldersInTreeOrder() {
        const QString root = ferrant::test::testHome() + "picker/";
        // Created as b, a, c, but the tree lists them by name, so b is child 1.
        for (const char* d : {"b/inner", "a", "c"})
            QDir().mkpath(root + d);
        TfrmSelDir picker;
        picker.show();
        picker.showRoot(root);
        QTreeWidgetItem* top = picker.tree->topLevelItem(0);
        QCOMPARE(top->childCount(), 3); // filled when opened
        QTreeWidgetItem* b = top->child(1);
        QCOMPARE(b->text(0), QString("b"));
        QCOMPARE(b->childCount(), 0); // not opened yet
        b->setExpanded(true);
        QCOMPARE(b->childCount(), 1);
        // Ticked from the bottom up to show that the result follows the tree and not the order of
        // the ticks. b itself is not ticked and is left out, though its child is returned.
        top->child(2)->setCheckState(0, Qt::Checked);
        b->child(0)->setCheckState(0, Qt::Checked);
        top->child(0)->setCheckState(0, Qt::Checked);
        QCOMPARE(picker.checkedFolders(), (QStringList{root + "a/", root + "b/inner/", root + "c/"}));
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so the code moc generates for it has to be
// included at the end of that same file.
FERRANT_GUI_TEST_MAIN(PagesTest)
#include "pages_test.moc"
