// The found-files grid: its model read without a window, and the controller on a page: header
// sorting with its rules and its warning size, the quick selections, the font buttons, text lines.
#include "gui_test_support.h"

#include "core/lists/found_record.h"
#include "core/lists/row_texts.h"
#include "core/lists/vlm.h"
#include "core/search/messages.h"
#include "core/search/search_params.h"
#include "core/settings/frn_ini.h"
#include "core/settings/options.h"
#include "gui/app/platform_services.h"
#include "gui/app/qt_host.h"
#include "gui/listview/file_list_model.h"
#include "gui/listview/found_page.h"
#include "gui/listview/hdl_file_list.h"

#include <QAccessible>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QTableView>

#include <cstdio>
#include <cstring>
#include <fstream>

using namespace ferrant;
using namespace ferrant::gui;
using ferrant::test::TModalWatcher;

namespace {

// One row of a test list, with just the fields the tests vary. Left out, kind and group make a
// plain file that belongs to no group, which is what -1 stands for.
struct TRow {
    const char* name;
    const char* folder;
    std::int64_t size;
    double date;
    std::uint8_t kind = kKindFile;
    std::int32_t group = -1;
};

// Builds a list in one of two record formats, chosen by length. The found record sits at the start
// of the buffer in both; the longer text format adds the line's own text behind it. The caller
// owns the list and must keep it alive while a view or model reads it.
std::unique_ptr<TVLM> makeList(std::initializer_list<TRow> rows, std::uint16_t length = kFoundRecordLength) {
    auto list = TVLM::make(4, length); // most rows in the list file
    // QVERIFY cannot return from a function with a result, so a list that cannot be made ends the
    // program.
    if (!list) qFatal("no list");
    std::vector<std::uint8_t> buffer(length);
    for (const TRow& r : rows) {
        // One buffer serves all rows. Without the clearing, the text of a line row would run on
        // into the next record.
        std::memset(buffer.data(), 0, length);
        TFoundRecord rec{};
        rec.kind = r.kind;
        rec.group = r.group;
        rec.size = r.size;
        rec.date = r.date;
        rec.attributes = kAttrArchive;
        setShortString(rec.name, r.name);
        setShortString(rec.folder, r.folder);
        std::memcpy(buffer.data(), &rec, sizeof rec);
        if (length == kTextRecordLength && r.kind == kKindTextLine) {
            TTextRecord* t = reinterpret_cast<TTextRecord*>(buffer.data());
            setShortString(t->lineText, std::string("line of ") + r.name);
            // Red is in the lowest byte of these colour numbers, so 0x0000FF is expected as
            // QColor(255, 0, 0) further down.
            t->file.color = 0x0000FF; // red
        }
        list->Add(buffer.data());
    }
    return list;
}

// Counts a row only when it is selected across all its columns. The selection model promises no
// order, so the numbers are sorted and a test can compare them with a fixed list.
QList<int> selectedRows(QTableView* grid) {
    QList<int> rows;
    for (const QModelIndex& i : grid->selectionModel()->selectedRows())
        rows << i.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

QStringList names(TFileListModel& model) {
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r)
        out << model.data(model.index(r, kColName), Qt::DisplayRole).toString();
    return out;
}

} // namespace

class FileListTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TFoundPage> page_;

    // Clicks the middle of a section, away from its edges, where a press would start resizing the
    // column. The click goes to the viewport, the widget that takes the header's mouse events. The
    // column has to be in view for this to hit.
    void clickHeader(int column) {
        QHeaderView* header = page_->grid->horizontalHeader();
        QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                  header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }

private slots:
    // The settings are read first so that stored values do not replace the two colours. With red
    // in the lowest byte, groupColor1 is green and groupColor2 is red.
    void initTestCase() {
        readIniSettings();
        listOptions().groupColor1 = 0x00FF00;
        listOptions().groupColor2 = 0x0000FF;
    }

    // Each test gets a fresh page, so hidden columns, sort state or a font size left by one test
    // cannot reach the next.
    void init() {
        page_ = std::make_unique<TFoundPage>();
        page_->resize(900, 500);
        page_->show();
    }
    // The views in the tests refer to this page. They are locals of the test functions and are
    // gone by the time this runs.
    void cleanup() { page_.reset(); }

    void modelReadsRowsByIndexWithoutAWindow() {
        auto list = makeList({{"a.txt", "/d/", 10, 45000.5},
                              {"", "/d/sub/", 0, 45000, kKindFolder},
                              {"gone.txt", "/d/", 5, 45000, kKindDeleted, 2},
                              {"b.txt", "/e/", 20, 45000, kKindFile, 3},
                              {"c.txt", "/e/", 30, 45000, kKindFile, 4}});
        TFileListModel model;
        // Mode Same is needed for the colours checked below: rows take a background by group only
        // in lists of duplicates.
        model.setList(list.get(), TMode::Same);
        QCOMPARE(model.rowCount(), 5);
        QCOMPARE(model.columnCount(), 7);
        QCOMPARE(model.data(model.index(1, kColName), Qt::DisplayRole).toString(), QString("*Folder*"));
        QCOMPARE(model.data(model.index(1, kColFolder), Qt::DisplayRole).toString(), QString("/d/sub/"));
        // makeList sets the archive attribute alone, so only the first of the four places is
        // filled.
        QCOMPARE(model.data(model.index(0, kColAttrib), Qt::DisplayRole).toString(), QString("a---"));
        // Colours: deleted rows silver, groups alternate in mode 2, no group keeps the grid's.
        QCOMPARE(model.data(model.index(2, kColName), Qt::BackgroundRole).value<QBrush>().color(),
                 QColor(192, 192, 192));
        // Neighbouring groups get different colours: group 3 shows groupColor2 and group 4
        // groupColor1.
        QCOMPARE(model.data(model.index(3, kColName), Qt::BackgroundRole).value<QBrush>().color(),
                 QColor(255, 0, 0));
        QCOMPARE(model.data(model.index(4, kColName), Qt::BackgroundRole).value<QBrush>().color(),
                 QColor(0, 255, 0));
        // An invalid answer, not some default colour, leaves the background to the view.
        QVERIFY(!model.data(model.index(0, kColName), Qt::BackgroundRole).isValid());
        // Only files, folders and members can be selected.
        QVERIFY(model.flags(model.index(0, kColName)) & Qt::ItemIsSelectable);
        QVERIFY(model.flags(model.index(1, kColName)) & Qt::ItemIsSelectable);
        QVERIFY(!(model.flags(model.index(2, kColName)) & Qt::ItemIsSelectable));
        QCOMPARE(model.headerData(kColSize, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Size"));
        // Asking a row again comes from the cache, not from the list.
        const auto reads = model.listReads();
        for (int c = 0; c < 7; ++c)
            model.data(model.index(4, c), Qt::DisplayRole);
        QCOMPARE(model.listReads(), reads);
        // The list has five rows. An index past them is invalid, and the model must answer with
        // nothing and not go to the list.
        QVERIFY(!model.data(model.index(9, kColName), Qt::DisplayRole).isValid());
    }

    void headerSortsTwiceAndNeverInDuplicateLists() {
        auto list = makeList({{"m", "/d/", 50, 45000}, {"s", "/d/", 5, 45000}, {"l", "/d/", 500, 45000}});
        ThdlFileList view(TMode::Find, *page_, nullptr);
        view.attachList(list.get());
        view.showListPage();
        clickHeader(4);
        // Column 4 is the size: 5, 50, 500 gives s, m, l. The second click on the same column
        // turns the order round.
        QCOMPARE(names(view.model()), (QStringList{"s", "m", "l"}));
        clickHeader(4);
        QCOMPARE(names(view.model()), (QStringList{"l", "m", "s"}));
        clickHeader(2); // another column starts ascending: flags are per column
        QCOMPARE(names(view.model()), (QStringList{"l", "m", "s"}));
        // The views in this test share one page, so each gives it up before the next takes over.
        view.detach();

        // By size these two would change places, so an unchanged order shows that the click did
        // nothing. A sort could tear the members of a group apart.
        auto dups = makeList({{"m", "/d/", 50, 45000, kKindFile, 1}, {"s", "/d/", 5, 45000, kKindFile, 1}});
        ThdlFileList dupView(TMode::Same, *page_, nullptr);
        dupView.attachList(dups.get());
        clickHeader(4);
        QCOMPARE(names(dupView.model()), (QStringList{"m", "s"}));
        dupView.detach();

        TextPar text{};
        // With the found lines shown, a text list is not sorted by a header click either.
        text.showFoundLine = 1;
        auto lines = makeList({{"m", "/d/", 50, 45000}, {"s", "/d/", 5, 45000}}, kTextRecordLength);
        ThdlFileList textView(TMode::Text, *page_, &text);
        textView.attachList(lines.get());
        clickHeader(4);
        QCOMPARE(names(textView.model()), (QStringList{"m", "s"}));
        // The record the page loads later is not the search's: the list keeps the block it ran with.
        text.showFoundLine = 0;
        clickHeader(4);
        QCOMPARE(names(textView.model()), (QStringList{"m", "s"}));
        textView.detach();
        ThdlFileList plainView(TMode::Text, *page_, &text);
        // plainView was made while the field was 0, and it is changed before the list is attached.
        // That the list then sorts shows that the value counts from the moment of construction,
        // not from attachList.
        text.showFoundLine = 1;
        plainView.attachList(lines.get());
        clickHeader(4);
        QCOMPARE(names(plainView.model()), (QStringList{"s", "m"}));
    }

    void sortWarningAboveTheSetting() {
        // The list below has exactly three rows, the largest number that is still sorted without
        // asking.
        frnSettings().sortWarningSize = 3;
        TModalWatcher watcher;
        auto list = makeList({{"c", "/d/", 3, 45000}, {"a", "/d/", 1, 45000}, {"b", "/d/", 2, 45000}});
        ThdlFileList view(TMode::Find, *page_, nullptr);
        view.attachList(list.get());
        view.showListPage(); // the direction flags start ascending
        clickHeader(4);      // exactly the setting: no question
        QCOMPARE(names(view.model()), (QStringList{"a", "b", "c"}));
        QVERIFY(watcher.texts().isEmpty());
        view.detach();

        auto longer = makeList(
            {{"c", "/d/", 3, 45000}, {"a", "/d/", 1, 45000}, {"b", "/d/", 2, 45000}, {"d", "/d/", 4, 45000}});
        ThdlFileList view2(TMode::Find, *page_, nullptr);
        view2.attachList(longer.get());
        view2.showListPage();
        // The answers are used up in this order, one for each question: the first click gets No,
        // the second Yes.
        watcher.script({QMessageBox::No, QMessageBox::Yes});
        clickHeader(4);
        QTRY_COMPARE(watcher.texts().size(), 1);
        QCOMPARE(watcher.texts()[0], QString::fromStdString(MessageText(46)));
        QCOMPARE(names(view2.model()), (QStringList{"c", "a", "b", "d"})); // No: unsorted
        // The refused click must not have turned the direction, so this one sorts ascending and
        // not descending.
        clickHeader(4);
        QCOMPARE(watcher.texts().size(), 2);
        QCOMPARE(names(view2.model()), (QStringList{"a", "b", "c", "d"}));
        // The setting is shared by the program; left at 3 it would bring up the question in other
        // tests.
        frnSettings().sortWarningSize = 300000;
    }

    void groupSelectionsKeepNewestOrOldestPastADeletedRow() {
        // Group 1: dates 5, 7, 9 with a deleted row second; group 2: two files of one date.
        auto list = makeList({{"g1a", "/d/", 1, 45005, kKindFile, 1},
                              {"g1x", "/d/", 1, 45020, kKindDeleted, 1},
                              {"g1b", "/d/", 1, 45007, kKindFile, 1},
                              {"g1c", "/d/", 1, 45009, kKindFile, 1},
                              {"g2a", "/e/", 2, 45001, kKindFile, 2},
                              {"g2b", "/e/", 2, 45001, kKindFile, 2}});
        // Duplicates by content and by folder set carry groups alike.
        for (TMode mode : {TMode::Same, TMode::DupSet}) {
            ThdlFileList view(mode, *page_, nullptr);
            view.attachList(list.get());
            view.showListPage();
            QVERIFY(page_->miKeepNewest->isVisible() && page_->miKeepOldest->isVisible());
            // Selects what may go and leaves the newest of each group. In group 1 row 3 (45009)
            // stays, so rows 0 and 2 are selected. Row 1 has the later date 45020 but is deleted,
            // so it neither counts as newest nor gets selected. In group 2 the dates are equal:
            // the first file stays and row 5 is selected.
            page_->miKeepNewest->trigger();
            QCOMPARE(selectedRows(page_->grid), (QList<int>{0, 2, 5}));
            QCOMPARE(page_->lSelFiles->text(), QString("3"));
            // Now row 0 (45005) stays, and rows 2 and 3 are selected. The new selection replaces
            // the old one. Equal dates are settled as before, so never is a whole group selected.
            page_->miKeepOldest->trigger();
            QCOMPARE(selectedRows(page_->grid), (QList<int>{2, 3, 5}));
            QVERIFY(page_->isEnabled());
            auto colour = [&](int row) {
                return view.model()
                    .data(view.model().index(row, kColName), Qt::BackgroundRole)
                    .value<QBrush>()
                    .color();
            };
            // Group 1 and group 2 must differ in colour, while the deleted row between rows 0 and
            // 2 does not change the colour within their group.
            QVERIFY(colour(0) != colour(4));
            QCOMPARE(colour(0), colour(2));
            // The list and the page are used again in the next round, so the view must let go of
            // both.
            view.detach();
        }
    }

    void folderSelections() {
        auto one = makeList({{"a", "/d/", 1, 45000}});
        ThdlFileList view(TMode::Find, *page_, nullptr);
        view.attachList(one.get());
        view.showListPage();
        QVERIFY(!page_->miKeepNewest->isVisible());
        // The folder actions take their folder from the current row, so one has to be set before
        // they are triggered.
        page_->grid->setCurrentIndex(view.model().index(0, kColName));
        page_->miSelNotFolder->trigger();
        // Every file is in the current folder, so nothing is left to select, and the selection
        // that came with the current row has to go too.
        QVERIFY(selectedRows(page_->grid).isEmpty());
        page_->miSelFolder->trigger();
        QCOMPARE(selectedRows(page_->grid), (QList<int>{0}));
        view.detach();

        auto list = makeList({{"a", "/d/", 1, 45000},
                              {"b", "/e/", 1, 45000},
                              {"c", "/d/", 1, 45000},
                              {"", "/d/", 0, 45000, kKindFolder}});
        ThdlFileList view2(TMode::Find, *page_, nullptr);
        view2.attachList(list.get());
        // Row 2 lies in /d/, so row 0 goes with it. The current row stays where it is, and the
        // opposite action below starts from the same folder.
        page_->grid->setCurrentIndex(view2.model().index(2, kColName));
        page_->miSelFolder->trigger();
        QCOMPARE(selectedRows(page_->grid), (QList<int>{0, 2})); // folder rows take no part
        page_->miSelNotFolder->trigger();
        QCOMPARE(selectedRows(page_->grid), (QList<int>{1}));
        QCOMPARE(page_->lSelFiles->text(), QString("1"));
    }

    void openExploreAndPropertiesOfTheCurrentRow() {
        QString asked;
        // From here on requests to the desktop are written to asked, one line each, and no program
        // is started.
        setShellRecorder(&asked);
        auto list = makeList({{"a b.txt", "/d/x/", 1, 45000},
                              {"", "/d/sub/", 0, 45000, kKindFolder},
                              {"x.zip", "/d/", 1, 45000, kKindArchiveMember},
                              {"gone", "/d/", 1, 45000, kKindDeleted},
                              {"caf\xe9 \xff.txt", "/d/l\xe4tin/", 1, 45000}});
        ThdlFileList view(TMode::Find, *page_, nullptr);
        view.attachList(list.get());
        page_->miOpen->trigger(); // no current row: nothing
        QCOMPARE(asked, QString());
        auto at = [&](int row) { page_->grid->setCurrentIndex(view.model().index(row, kColFolder)); };
        at(0);
        page_->miOpen->trigger();
        page_->miExplore->trigger();
        page_->miProperties->trigger();
        at(1);
        page_->miOpen->trigger();
        page_->miProperties->trigger();
        at(2);
        page_->miOpen->trigger(); // a member opens its archive
        at(3);
        page_->miOpen->trigger(); // a deleted row opens nothing
        // The direct call, without the menu, has to leave a deleted row alone as well.
        view.openRow(3);
        // The whole record is compared at once, so a request by the deleted row would show as an
        // extra line.
        QCOMPARE(
            asked,
            QString("open file:///d/x/a%20b.txt\nexplore file:///d/x/\nproperties file:///d/x/a%20b.txt\n"
                    "explore file:///d/sub/\nproperties file:///d/sub\nopen file:///d/x.zip\n"));
        // A name that is no valid UTF-8 reaches the desktop byte for byte.
        asked.clear();
        at(4);
        page_->miOpen->trigger();
        page_->miExplore->trigger();
        page_->miProperties->trigger();
        // Each byte is encoded as it is in the record: \xe9 becomes %E9. Had the name gone through
        // a conversion to UTF-8, it would be %C3%A9 and name another file.
        QCOMPARE(asked, QString("open file:///d/l%E4tin/caf%E9%20%FF.txt\nexplore file:///d/l%E4tin/\n"
                                "properties file:///d/l%E4tin/caf%E9%20%FF.txt\n"));
        // The recorder holds a pointer to the local asked, so it must be taken off before the test
        // returns.
        setShellRecorder(nullptr);
        // The actions on the selection work: with nothing selected each says so.
        TModalWatcher watcher;
        page_->grid->clearSelection();
        // The three actions stay enabled without a selection, and each brings message 34 once,
        // hence three equal texts.
        for (QAction* a : {page_->miCopy, page_->miMove, page_->miDelete}) {
            QVERIFY(a->isEnabled());
            a->trigger();
        }
        QCOMPARE(watcher.texts(), QStringList(3, QString::fromStdString(MessageText(34))));
    }

    void countersTellTheirCaptionAndValue() {
        page_->lFoundFiles->setText("70011");
        page_->lSelFiles->setText("2");
        QAccessibleInterface* found = QAccessible::queryAccessibleInterface(page_->lFoundFiles);
        QAccessibleInterface* selected = QAccessible::queryAccessibleInterface(page_->lSelFiles);
        QVERIFY(found && selected);
        QCOMPARE(found->text(QAccessible::Name), QString("Found Files: 70011"));
        QCOMPARE(selected->text(QAccessible::Name), QString("Selected Files: 2"));
        // The interface obtained earlier is asked again: the name must follow the label's present
        // text and not be fixed at the first query.
        page_->lFoundFiles->setText("5");
        QCOMPARE(found->text(QAccessible::Name), QString("Found Files: 5"));
    }

    void whatNothingCouldOpenIsNamed() {
        QString asked;
        // With false the recorder reports each request as failed, which is the case in which the
        // user has to be told.
        setShellRecorder(&asked, false);
        auto list = makeList({{"a.txt", "/d/x/", 1, 45000}, {"", "/d/sub/", 0, 45000, kKindFolder}});
        ThdlFileList view(TMode::Find, *page_, nullptr);
        view.attachList(list.get());
        TModalWatcher watcher;
        page_->grid->setCurrentIndex(view.model().index(0, kColName));
        page_->miOpen->trigger();
        page_->miExplore->trigger();
        page_->grid->setCurrentIndex(view.model().index(1, kColName));
        page_->miOpen->trigger();
        // Taken off before the comparison, because a failing QCOMPARE returns at once and would
        // leave the recorder with a pointer to a dead local.
        setShellRecorder(nullptr);
        // Each message names what was asked for: the file for "open", its folder for "explore",
        // and for the folder row the folder itself.
        QCOMPARE(watcher.texts(), (QStringList{"No program is registered to open \"/d/x/a.txt\".",
                                               "No program is registered to open \"/d/x/\".",
                                               "No program is registered to open \"/d/sub/\"."}));
    }

    void ownPropertiesOfANameThatIsNoUtf8() {
        // The path stays a std::string throughout, since a QString would not keep the lone byte
        // \xe9.
        const std::string path = ferrant::test::testHome().toStdString() + "caf\xe9.bin";
        {
            // The inner scope closes the file, so its 5 bytes are on disk before the dialog reads
            // the size.
            std::ofstream out(path, std::ios::binary);
            out << "12345";
        }
        TModalWatcher watcher;
        QStringList shown;
        // The handler must be known before showOwnProperties runs, since the dialog waits until
        // accept() is called on it.
        watcher.onDialog("frmProperties", [&](QWidget* w) {
            for (QLabel* l : w->findChildren<QLabel*>())
                if (l->buddy() == nullptr && l->objectName().startsWith('l')) {
                    // What a screen reader hears: the caption and the value together.
                    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(l);
                    QVERIFY(a);
                    // "Type: file" becomes "Type=file", the form the checks below look for.
                    shown << a->text(QAccessible::Name).replace(": ", "=");
                }
            static_cast<QDialog*>(w)->accept();
        });
        showOwnProperties(QByteArray::fromStdString(path), nullptr);
        QVERIFY2(shown.contains("Type=file"), qPrintable(shown.join(", ")));
        QVERIFY2(shown.contains("Size=" + QLocale().toString(5) + " bytes"), qPrintable(shown.join(", ")));
        std::remove(path.c_str());
    }

    void fontButtonsStopAtSixAndFifteen() {
        auto list = makeList({{"a", "/d/", 1, 45000}});
        // The size is taken over when the view is set up, so it has to be stored before that. One
        // step below the top leaves room for exactly one click.
        listOptions().fontSize = 14;
        ThdlFileList view(TMode::Find, *page_, nullptr);
        view.attachList(list.get());
        QVERIFY(page_->btnFontPlus->isEnabled());
        QTest::mouseClick(page_->btnFontPlus, Qt::LeftButton);
        QCOMPARE(page_->fontSize(), 15);
        QCOMPARE(listOptions().fontSize, 15);
        QVERIFY(!page_->btnFontPlus->isEnabled());
        // The slot is called directly because a disabled button would swallow the click; the limit
        // must hold in the slot itself.
        page_->fontPlusClick(); // at the end of the range nothing changes
        QCOMPARE(page_->fontSize(), 15);
        QCOMPARE(view.model().data(view.model().index(0, kColName), Qt::FontRole).value<QFont>().pointSize(),
                 15);
        // Twelve steps down from 15 would end at 3, so the lower limit stops the last three.
        for (int i = 0; i < 12; ++i)
            page_->fontMinusClick();
        QCOMPARE(page_->fontSize(), 6);
        QCOMPARE(listOptions().fontSize, 6);
        QVERIFY(!page_->btnFontMinus->isEnabled());
        QVERIFY(page_->btnFontPlus->isEnabled());
        // A stored 16 (the list options allow it) shows as it is, and "+" cannot go further.
        listOptions().fontSize = 16;
        ThdlFileList large(TMode::Find, *page_, nullptr);
        large.attachList(list.get());
        QCOMPARE(page_->fontSize(), 16);
        QVERIFY(!page_->btnFontPlus->isEnabled());
        page_->fontPlusClick();
        QCOMPARE(page_->fontSize(), 16);
        QCOMPARE(listOptions().fontSize, 16);
        // The options are shared, so the size set here is taken back for the tests that follow.
        listOptions().fontSize = 0;
    }

    void textLinesSpanFromTheNameColumnInTheirColour() {
        auto list =
            makeList({{"hit.txt", "/d/", 1, 45000}, {"one", "/d/", 0, 0, kKindTextLine}}, kTextRecordLength);
        TextPar text{};
        ThdlFileList view(TMode::Text, *page_, &text);
        view.attachList(list.get());
        view.showListPage();
        // Row 1 is the text line: starting at column 2 it covers the five columns 2 to 6 of the
        // grid's seven. Row 0 is an ordinary file and keeps one column for each cell.
        QCOMPARE(page_->grid->columnSpan(1, 2), 5);
        QCOMPARE(page_->grid->columnSpan(0, 2), 1);
        QCOMPARE(view.model().data(view.model().index(1, kColName), Qt::DisplayRole).toString(),
                 QString("line of one"));
        QCOMPARE(
            view.model().data(view.model().index(1, kColName), Qt::ForegroundRole).value<QBrush>().color(),
            QColor(255, 0, 0));
        QVERIFY(!(view.model().flags(view.model().index(1, kColName)) & Qt::ItemIsSelectable));
        // isVisibleTo asks whether the label would show along with the page, so the answer does
        // not depend on the window itself. A text search has its own counter and no use for the
        // one of duplicate groups.
        QVERIFY(page_->lFoundText->isVisibleTo(page_.get()));
        QVERIFY(!page_->lDupGroups->isVisibleTo(page_.get()));
    }
};

FERRANT_GUI_TEST_MAIN(FileListTest)
#include "file_list_test.moc"
