// "Ext.Parameters" driven as a person drives it: the pattern and folder grids, the filter groups
// and their summaries, the saved parameter sets, the modes' own records, and a search to the grid.
#include "gui_test_support.h"

#include "core/platform/oledate.h"
#include "core/search/messages.h"
#include "core/search/search_params.h"
#include "core/settings/frn_ini.h"
#include "core/settings/param_sets.h"
#include "gui/app/main_window.h"
#include "gui/app/qt_host.h"
#include "gui/listview/found_page.h"
#include "gui/pages/easy_page.h"
#include "gui/pages/ext_page.h"
#include "gui/pages/ext_rules.h"
#include "gui/pages/file_size.h"
#include "gui/pages/folder_grid.h"
#include "gui/pages/pattern_grid.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>

#include <cstring>
#include <memory>

using namespace ferrant;
using namespace ferrant::gui;
using ferrant::test::TModalWatcher;

namespace {

// Types text into a pattern cell the way a person does: F2, the text, Return. Answers the editor.
QLineEdit* typeCell(TPatternGrid* grid, int row, const QString& text) {
    grid->setCurrentCell(row, 1);
    QTest::keyClick(grid, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(grid->currentIndex()));
    // QVERIFY cannot stand in a function that returns a value, as it expands to a plain return.
    // The helper answers null instead, and the callers do the check.
    if (!editor) return nullptr;
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the view takes the entry on its next turn
    // The pointer is of use only after a refused entry, when the editor is still open. Once an
    // entry is accepted the view disposes of the editor, so callers then test the pointer for null
    // and no more.
    return editor;
}

// Builds the record a collect should give: the patterns sit without gaps from index 0 and the
// remaining entries keep their initial state. The list must fit into filePatterns, as the index is
// not checked.
std::unique_ptr<ExtPar> patternsRecord(std::initializer_list<const char*> patterns) {
    auto ext = std::make_unique<ExtPar>();
    int i = 0;
    for (const char* p : patterns)
        setFixedText(ext->filePatterns[i++], p);
    return ext;
}

} // namespace

class ExtPageTest : public QObject {
    Q_OBJECT

    QString fixture_;

    // Reads the filled cells from top to bottom and skips empty ones, so the answer shows the
    // order of the patterns but not the rows they stand in.
    QStringList patterns(TPatternGrid* grid) {
        QStringList out;
        for (int r = 0; r < grid->rowCount(); ++r)
            if (!grid->cellText(r).isEmpty()) out << grid->cellText(r);
        return out;
    }

private slots:
    // The last test counts on these names: of the three files "*.txt" drops c.log, and the
    // exclusion "b*" drops b.txt, which leaves one. Two of them lie in sub, so they come up only
    // when subfolders are searched.
    void initTestCase() {
        fixture_ = ferrant::test::testHome() + "tree/";
        ferrant::test::writeFile(fixture_ + "a.txt", 10);
        ferrant::test::writeFile(fixture_ + "sub/b.txt", 2000);
        ferrant::test::writeFile(fixture_ + "sub/c.log", 5);
    }

    void patternGridsCollectAsEnteredAndRefuseCatchAllExclusions() {
        TExtPage page;
        page.setPatternRows();
        page.show();
        QCOMPARE(page.extFiles->rowCount(), 101);
        QVERIFY(typeCell(page.extFiles, 0, "*.txt"));
        // Row 3 with two empty rows above it must end up at index 1, and the leading blank must
        // stay: search patterns are stored as typed.
        QVERIFY(typeCell(page.extFiles, 3, " report ?.doc"));
        auto ext = std::make_unique<ExtPar>();
        page.collect(*ext);
        const auto expected = patternsRecord({"*.txt", " report ?.doc"});
        // The whole table is compared, so anything left behind the second pattern would show as
        // well.
        QVERIFY(std::memcmp(ext->filePatterns, expected->filePatterns, sizeof(TPatternTable)) == 0);

        // Each of these would exclude everything. " *.* " shows that blanks around a mask do not
        // get it past the check. On a refusal the editor stays open and the cell keeps its old,
        // empty text.
        for (const char* refused : {"*", "**", " *.* ", "*?*.*"}) {
            QLineEdit* editor = typeCell(page.extExclFiles, 0, refused);
            QVERIFY(editor);
            QVERIFY2(page.extExclFiles->isEditing(), refused);
            QCOMPARE(page.extExclFiles->cellText(0), QString());
            // Escape closes the editor the refusal left open; the next round's F2 needs the grid
            // out of editing.
            QTest::keyClick(editor, Qt::Key_Escape);
        }
        // Exclusions lose their outer blanks, unlike the search patterns above: " *.tmp " is
        // stored as "*.tmp".
        QVERIFY(typeCell(page.extExclFiles, 0, " *.tmp "));
        QVERIFY(!page.extExclFiles->isEditing());
        QVERIFY(typeCell(page.extExclFiles, 1, "core"));
        page.collect(*ext);
        QCOMPARE(QString(fixedText(ext->exclPatterns[0]).data()), QString("*.tmp"));
        QCOMPARE(QString(fixedText(ext->exclPatterns[1]).data()), QString("core"));

        // Removing patterns keeps 101 rows; an empty list stores "*".
        page.extFiles->selectAll();
        // The button works on the selected rows, hence selectAll just before it.
        QTest::mouseClick(page.btnFilesRemove, Qt::LeftButton);
        QCOMPARE(page.extFiles->rowCount(), 101);
        page.collect(*ext);
        const auto star = patternsRecord({"*"});
        QVERIFY(std::memcmp(ext->filePatterns, star->filePatterns, sizeof(TPatternTable)) == 0);
    }

    // The second text is taken as a plain name, even where it has a star in it. "?" matches the
    // name "*" because that is one character; "*.*" does not, because the name has no dot; "*T"
    // does not match "*t", because case counts.
    void plainMaskRules() {
        struct {
            const char* pattern;
            const char* name;
            bool matches;
        } cases[] = {{"*", "*", true},      {"**", "*.*", true}, {"*.*", "*", false}, {"?", "*", true},
                     {"*.tmp", "*", false}, {"*T", "*t", false}, {"a*", "*", false}};
        for (const auto& c : cases)
            QVERIFY2(plainMaskMatches(c.pattern, c.name) == c.matches, c.pattern);
        // Matching the name "*" is thus not enough for a refusal: "?" does so in the table above
        // and is still accepted. In "*?*" the "?" takes the one character, both stars take
        // nothing, and the mask does hold a star.
        QVERIFY(!exclusionRefused("?")); // no "*": always accepted
        QVERIFY(exclusionRefused("*?*"));
    }

    void summariesInTheirFormats() {
        auto ext = std::make_unique<ExtPar>();
        // A fresh record has no size filter. The pair holds the texts of the two summary lines,
        // and the second is empty unless a range is set.
        QCOMPARE(sizeSummary(*ext), (std::pair<std::string, std::string>{"ignored", ""}));
        ext->sizeKind = 1;
        ext->sizeCompare = 1;
        ext->sizeValue = 10;
        ext->sizeMeasure = 1;
        QCOMPARE(sizeSummary(*ext).first, std::string("larger than 10 KB"));
        // The single size set above stays in the record, but with kind 2 only the two bounds are
        // shown.
        ext->sizeKind = 2;
        ext->sizeFrom = 1;
        ext->fromMeasure = 1;
        ext->sizeTo = 500;
        ext->toMeasure = 2;
        // The numbers are set flush right so that the lines stand under each other: "between" with
        // "1" and "and" with "500" both end at the 14th character.
        QCOMPARE(sizeSummary(*ext),
                 (std::pair<std::string, std::string>{"between      1 KB", "and        500 MB"}));
        ext->dateKind = 1;
        ext->dateCompare = 1;
        ext->date = platform::oleDateFromParts(2024, 3, 5);
        // A time is the part of a day that has passed: 22:30 is 1350 of 1440 minutes, or 0.9375.
        // Date and time are separate fields and are joined only in the summary.
        ext->time = (22 * 60 + 30) / 1440.0;
        QCOMPARE(dateSummary(*ext).first, std::string("after 03/05/2024 22:30"));
        ext->dateKind = 2;
        ext->dateFrom = platform::oleDateFromParts(2024, 1, 1);
        ext->timeFrom = 0;
        ext->dateTo = platform::oleDateFromParts(2024, 1, 31);
        // 1439 / 1440 is no exact binary fraction. The summary must still say 23:59, neither a
        // minute less nor the next day.
        ext->timeTo = (23 * 60 + 59) / 1440.0;
        // "and" is filled up to the width of "between ", which puts the two dates under each
        // other.
        QCOMPARE(dateSummary(*ext), (std::pair<std::string, std::string>{"between 01/01/2024 00:00",
                                                                         "and     01/31/2024 23:59"}));
    }

    void folderGridRulesAndCheckedBoxes() {
        TModalWatcher watcher;
        TExtPage page;
        // One folder has its closing slash and one does not. The grid adds it only where it is
        // missing and sorts, so "/a/" becomes row 0.
        page.pickFolders = [] { return QStringList{"/b", "/a/"}; };
        QTest::mouseClick(page.btnExclPathsAdd, Qt::LeftButton);
        QCOMPARE(page.extExclPaths->rowPath(0), QString("/a/"));
        QCOMPARE(page.extExclPaths->horizontalHeaderItem(1)->text(), QString("Excl."));
        page.extExclPaths->clickCheck(0, 1);
        QCOMPARE(page.extExclPaths->item(0, 2)->foreground().color(), QColor(192, 192, 192));
        page.extExclPaths->clickCheck(0, 3); // refused below a cleared box
        auto ext = std::make_unique<ExtPar>();
        page.collect(*ext);
        QCOMPARE(QString(fixedText(ext->exclDirs[0]).data()), QString("/a/"));
        QCOMPARE(int(ext->exclDirSearch[0]), 0);
        // The subfolder box keeps its 1 although the folder itself is switched off: clearing
        // column 1 greys the row but does not reset column 3, and the click on column 3 was
        // refused.
        QCOMPARE(int(ext->exclDirSubdirs[0]), 1);
        QCOMPARE(QString(fixedText(ext->exclDirs[1]).data()), QString("/b/"));
        QCOMPARE(int(ext->exclDirSearch[1]), 1);

        // A double-click choosing a folder the grid holds changes nothing; folders differing in case
        // are two folders.
        page.extExclPaths->chooseFolder = [](const QString&) { return QString("/b"); };
        // "/b" becomes "/b/", which row 1 already holds, so row 0 must keep its folder.
        page.extExclPaths->changeRowFolder(0);
        QCOMPARE(page.extExclPaths->rowPath(0), QString("/a/"));
        // The callback is handed the row's present folder, so "/a/" comes back as "/A/".
        page.extExclPaths->chooseFolder = [](const QString& start) { return start.toUpper(); };
        page.extExclPaths->changeRowFolder(0);
        QCOMPARE(page.extExclPaths->rowPath(0), QString("/A/"));
        // Row 0 had its first box cleared before. A newly chosen folder starts with both boxes
        // checked again.
        QVERIFY(page.extExclPaths->rowSearch(0) && page.extExclPaths->rowSubdirs(0));

        QStringList many;
        // This makes /d00 to /d98. With the two folders already in the grid that would be 101, so
        // one finds no room: the count stops at 100 and the message comes once, not once for each
        // folder.
        for (int i = 0; i < 99; ++i)
            many << QString("/d%1").arg(i, 2, 10, QChar('0'));
        page.extExclPaths->dropPaths(many);
        QCOMPARE(page.extExclPaths->folderCount(), 100);
        QCOMPARE(watcher.texts(), QStringList{QString::fromStdString(formatMessage(0, 100))});

        page.extExclPaths->selectAll();
        QTest::keyClick(page.extExclPaths, Qt::Key_Delete);
        // An emptied grid keeps one blank row. It stands for no folder, so the click on its box
        // below must not switch anything on.
        QCOMPARE(page.extExclPaths->rowCount(), 1);
        page.extExclPaths->clickCheck(0, 1);
        QVERIFY(!page.extExclPaths->rowSearch(0));

        // Bold type marks what is in use: the group as soon as one of its boxes is set, and of the
        // boxes only the set one.
        QVERIFY(!page.grpAttr->font().bold());
        QTest::mouseClick(page.cbHidden, Qt::LeftButton);
        QVERIFY(page.grpAttr->font().bold() && page.cbHidden->font().bold() && !page.cbSystem->font().bold());
        page.collect(*ext);
        QCOMPARE(int(ext->attrHidden), 1);
        QCOMPARE(int(ext->attrSystem), 0);
    }

    void sizeDialogFromThePageRefreshesTheSummary() {
        TModalWatcher watcher;
        auto ext = std::make_unique<ExtPar>();
        TExtPage page;
        // The page works on the caller's record through this pointer. The record is declared
        // before the page and so outlives it.
        page.setRecord(ext.get());
        page.refreshSummaries(*ext);
        QCOMPARE(page.lSize1->text(), QString("ignored"));
        QVERIFY(!page.grpSize->font().bold());
        // The handler has to be in place before the click: the dialog is modal, and mouseClick
        // returns only after the handler has closed it.
        watcher.onDialog("frmFileSize", [](QWidget* w) {
            auto* d = static_cast<TfrmFileSize*>(w);
            d->rbRange->setChecked(true);
            d->edFrom->setText("1");
            d->cbFromUnit->setCurrentIndex(1);
            d->edTo->setText("1024");
            d->cbToUnit->setCurrentIndex(0);
            d->btnOK->click();
        });
        QTest::mouseClick(page.btnSizeChange, Qt::LeftButton);
        QCOMPARE(int(ext->sizeKind), 2);
        // QCOMPARE takes its arguments by reference. The unary plus hands it a copy of the value,
        // so no reference is bound to a field inside the record.
        QCOMPARE(+ext->sizeTo, std::int64_t(1024));
        QCOMPARE(page.lSize1->text(), QString("between      1 KB"));
        // The entry is shown in the unit that was chosen: 1024 bytes are not turned into 1 KB.
        QCOMPARE(page.lSize2->text(), QString("and       1024 byte(s)"));
        QVERIFY(page.grpSize->font().bold());
        QVERIFY(!page.lSize1->font().bold());

        watcher.onDialog("frmFileSize", [](QWidget* w) {
            // The choice is changed before the dialog is rejected, so a page that copied the
            // values back on every close would lose the range set above.
            static_cast<TfrmFileSize*>(w)->rbIgnore->setChecked(true);
            static_cast<QDialog*>(w)->reject();
        });
        QTest::mouseClick(page.btnSizeChange, Qt::LeftButton);
        QCOMPARE(int(ext->sizeKind), 2); // "Can&cel" handed nothing back
    }

    void eachModeShowsItsOwnPatterns() {
        TModalWatcher watcher;
        auto main = ferrant::test::makeMainWindow(watcher);
        main->chooseMode(TMode::Find);
        main->pgMain->setCurrentWidget(main->pgExtended);
        TExtPage* page = main->extPage;
        QCOMPARE(patterns(page->extFiles), QStringList{"*.*"}); // the defaults
        QVERIFY(typeCell(page->extFiles, 1, "*.mode1"));
        // One extPage serves the modes. Changing the mode has to put the entries away in the
        // record of the mode that is left and show those of the new one, so "*.mode1" must be gone
        // here and back again further down.
        main->chooseMode(TMode::Same);
        QCOMPARE(main->pgMain->currentWidget(),
                 static_cast<QWidget*>(main->pgEasy)); // mode 2 keeps its own page
        main->pgMain->setCurrentWidget(main->pgExtended);
        QCOMPARE(patterns(page->extFiles), QStringList{"*.*"});
        QVERIFY(page->grpDuplicates->isVisible());
        QVERIFY(page->cbSameContent->isChecked());
        main->chooseMode(TMode::Find);
        // Which page comes up on the return to this mode is not tested here; only the patterns
        // matter.
        if (main->pgMain->currentWidget() != main->pgExtended)
            main->pgMain->setCurrentWidget(main->pgExtended);
        QCOMPARE(patterns(page->extFiles), (QStringList{"*.*", "*.mode1"}));
        QVERIFY(watcher.texts().isEmpty());
    }

    void savedSetsAreSharedByTheModesAndLimitedTo100() {
        TModalWatcher watcher;
        auto main = ferrant::test::makeMainWindow(watcher);
        main->chooseMode(TMode::Find);
        main->pgMain->setCurrentWidget(main->pgExtended);
        TExtPage* page = main->extPage;
        // The default pattern has to go first, since the list compared after loading holds just
        // these three.
        page->extFiles->clearPatterns();
        QVERIFY(typeCell(page->extFiles, 0, "*.one"));
        QVERIFY(typeCell(page->extFiles, 1, "*.two"));
        QVERIFY(typeCell(page->extFiles, 2, "*.three"));

        // A name of blanks counts as no name: message 8 comes and no set is saved. That the index
        // below holds "Work" alone confirms it.
        page->cbParamNames->setEditText("  ");
        QTest::mouseClick(page->btnSavePar, Qt::LeftButton);
        QCOMPARE(watcher.texts(), QStringList{QString::fromStdString(MessageText(8))});
        watcher.clear();
        page->cbParamNames->setEditText("Work");
        QTest::mouseClick(page->btnSavePar, Qt::LeftButton);
        QCOMPARE(watcher.texts(), QStringList{QString::fromStdString(MessageText(10))});
        const QString data = QString::fromStdString(frnSettings().dataFolder);
        QFile index(data + "frnPar.ini");
        QVERIFY(index.open(QIODevice::ReadOnly));
        // The index links each name to a numbered file, and the first set gets number 000. The
        // files are looked up as dataFolder plus name, so the folder must end in a slash.
        QCOMPARE(QString::fromUtf8(index.readAll()), QString("[ParamNames]\nWork=paramfile_000.ini\n"));
        // Opening a QFile that is already open fails, so the one object is closed after each use.
        index.close();
        // A name the index file cannot hold is refused with the reason, and nothing is written.
        watcher.clear();
        page->cbParamNames->setEditText("a=b");
        QTest::mouseClick(page->btnSavePar, Qt::LeftButton);
        QCOMPARE(watcher.texts(), QStringList{QString(kParamNameRefusedText)});
        QCOMPARE(page->cbParamNames->count(), 1);
        QVERIFY(index.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(index.readAll()), QString("[ParamNames]\nWork=paramfile_000.ini\n"));
        index.close();
        // Names are compared without regard to case, so this saves over "Work" and the list does
        // not grow.
        page->cbParamNames->setEditText("WORK"); // the same name
        QTest::mouseClick(page->btnSavePar, Qt::LeftButton);
        QCOMPARE(page->cbParamNames->count(), 1);

        // Loaded in the text search: the patterns come back and the text to search for is cleared.
        main->chooseMode(TMode::Text);
        if (main->pgMain->currentWidget() != main->pgExtended)
            main->pgMain->setCurrentWidget(main->pgExtended);
        // The text goes straight into the record, behind the page's back, so that there is
        // something for loading to clear.
        setFixedText(main->ext().textPar.searchText, "needle");
        QCOMPARE(page->cbParamNames->currentText(), QString("Work")); // the first name is shown
        watcher.clear();
        page->cbParamNames->setEditText("work");
        QTest::mouseClick(page->btnLoadPar, Qt::LeftButton);
        QCOMPARE(watcher.texts(), QStringList{QString::fromStdString(MessageText(11))});
        QCOMPARE(patterns(page->extFiles), (QStringList{"*.one", "*.two", "*.three"}));
        QCOMPARE(QString(fixedText(main->ext().textPar.searchText).data()), QString());
        QCOMPARE(page->edTextLine->text(), QString("* click on change to enter text *"));
        watcher.clear();
        page->cbParamNames->setEditText("nothing");
        QTest::mouseClick(page->btnLoadPar, Qt::LeftButton);
        QCOMPARE(watcher.texts(), QStringList{QString::fromStdString(MessageText(14))});

        // 100 names fill the list: the 101st is refused and nothing is saved.
        QString names = "[ParamNames]\n";
        // The lines run from "set 0=paramfile_000.ini" to "set 99=paramfile_099.ini". "set 0"
        // points at the file "Work" was saved to, which really exists; the deletion below can
        // therefore be seen on disk.
        for (int i = 0; i < 100; ++i)
            names += QString("set %1=paramfile_%2.ini\n").arg(i).arg(i, 3, 10, QChar('0'));
        QVERIFY(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
        index.write(names.toUtf8());
        index.close();
        // The list of names lives outside the page. It is emptied so that loadParamNames shows the
        // index just written and not the names from before.
        paramNames().clear();
        page->loadParamNames();
        QCOMPARE(page->cbParamNames->count(), 100);
        watcher.clear();
        page->cbParamNames->setEditText("one more");
        QTest::mouseClick(page->btnSavePar, Qt::LeftButton);
        QCOMPARE(watcher.texts(), QStringList{QString::fromStdString(MessageText(9))});
        QCOMPARE(page->cbParamNames->count(), 100);
        // 000 to 099 are taken, so 100 is the number a wrongly accepted set would get.
        QVERIFY(!QFile::exists(data + "paramfile_100.ini"));

        // Deleting asks first, then forgets the name and its file.
        QVERIFY(QFile::exists(data + "paramfile_000.ini"));
        watcher.clear();
        // The answer must be waiting before the click, because the question is modal.
        watcher.script({QMessageBox::Yes});
        page->cbParamNames->setEditText("set 0");
        QTest::mouseClick(page->btnDeletePar, Qt::LeftButton);
        QCOMPARE(watcher.texts(), QStringList{"Delete?"});
        QVERIFY(!QFile::exists(data + "paramfile_000.ini"));
        QCOMPARE(page->cbParamNames->count(), 99);
        QCOMPARE(page->cbParamNames->currentText(), QString());
        QVERIFY(index.open(QIODevice::ReadOnly));
        QVERIFY(!QString::fromUtf8(index.readAll()).contains("set 0="));
        index.close();
        // The names are shared by the whole program; without this the next test's page would start
        // with them.
        paramNames().clear();
    }

    void searchFromTheExtendedPageShowsTheGrid() {
        TModalWatcher watcher;
        auto main = ferrant::test::makeMainWindow(watcher);
        main->chooseMode(TMode::Find);
        main->pgMain->setCurrentWidget(main->pgExtended);
        TExtPage* page = main->extPage;
        // Folders already in the grid would be searched as well, and the count of 1 below holds
        // for the fixture alone.
        page->extPaths->selectAll();
        QTest::mouseClick(page->btnPathsRemove, Qt::LeftButton);
        page->pickFolders = [this] { return QStringList{fixture_}; };
        QTest::mouseClick(page->btnPathsAdd, Qt::LeftButton);
        page->extFiles->clearPatterns();
        QVERIFY(typeCell(page->extFiles, 0, "*.txt"));
        QVERIFY(typeCell(page->extExclFiles, 0, "b*"));
        QTest::mouseClick(page->btnSearch, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(main->pgMain->currentWidget(), static_cast<QWidget*>(main->pgList), 10000);
        QCOMPARE(main->pgList->lFoundFiles->text(), QString("1")); // a.txt; b.txt is excluded
        QVERIFY(watcher.texts().isEmpty());
    }
};

FERRANT_GUI_TEST_MAIN(ExtPageTest)
#include "ext_page_test.moc"
