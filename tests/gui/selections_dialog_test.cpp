// The "Selections" dialog of "More Selections..." driven as a person would: by name, by folder,
// by both, keeping the current selection or not, message 32, the fields taken from the current
// row, and a run stopped with "&STOP" and with Escape.
#include "gui_test_support.h"

#include "core/lists/row_texts.h"
#include "core/search/messages.h"
#include "gui/listview/selections_dialog.h"
#include "list_fixture.h"

using namespace ferrant;
using namespace ferrant::gui;
using namespace ferrant::test;

namespace {

// Runs TfrmSelections against hand-made lists and compares the rows selected in the grid with
// those expected. TRow describes one record; makeList turns the rows into a TVLM, show() attaches
// it to a view on the page, and runDialog opens the dialog on a chosen current row and lets a
// handler work it. A TRow's place in its list is its row number in the grid, which the expected
// values rely on. The page lives for one test: init() builds it, and cleanup() frees page, view
// and list in a set order.
struct TRow {
    const char* name;
    const char* folder;
    std::uint8_t kind = kKindFile;
    const char* member = "";
};

// A list made by hand (the dialog only reads records); most rows in the list file.
std::unique_ptr<TVLM> makeList(const std::vector<TRow>& rows) {
    auto list = TVLM::make(4, kFoundRecordLength);
    // QVERIFY cannot be used in a function that returns a value, so a failure here ends the
    // process.
    if (!list) qFatal("no list");
    for (const TRow& r : rows) {
        TFoundRecord rec{};
        rec.kind = r.kind;
        rec.group = -1;
        rec.attributes = r.kind == kKindFolder ? kAttrDirectory : kAttrArchive;
        setShortString(rec.name, r.name);
        setShortString(rec.folder, r.folder);
        setShortString(rec.member.memberPath, r.member);
        list->Add(&rec);
    }
    return list;
}

QList<int> selectedRows(QTableView* grid) {
    QList<int> rows;
    // selectedRows() lists only rows selected in every column, and in no promised order, so they
    // are sorted before being compared.
    for (const QModelIndex& i : grid->selectionModel()->selectedRows())
        rows << i.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

class SelectionsDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TFoundPage> page_;
    std::unique_ptr<ThdlFileList> view_;
    // Owned here; the view is given only a raw pointer through attachList(), so the list has to
    // outlive the view.
    std::unique_ptr<TVLM> list_;

    void show(const std::vector<TRow>& rows) {
        // The old view goes first, because assigning list_ frees the list it was attached to.
        view_.reset();
        list_ = makeList(rows);
        view_ = std::make_unique<ThdlFileList>(TMode::Find, *page_, nullptr);
        view_->attachList(list_.get());
        view_->showListPage();
    }
    // Opens "More Selections..." with the current row; handler works the dialog, which is closed
    // afterwards.
    void runDialog(TModalWatcher& watcher, int currentRow, std::function<void(TfrmSelections*)> handler) {
        bool seen = false;
        QPointer<QWidget> handled;
        watcher.onDialog("frmSelections", [&](QWidget* w) {
            // A dialog already handled is ignored, so the handler runs once for it; QPointer turns
            // null when that dialog is destroyed.
            if (w == handled) return;
            handled = w;
            seen = true;
            QTimer::singleShot(0, w, [w, handler] {
                auto* d = static_cast<TfrmSelections*>(w);
                handler(d);
                if (d->isVisible()) d->btnClose->click();
            });
        });
        // The current row changes without touching the selection, as a right-click does.
        page_->grid->selectionModel()->setCurrentIndex(
            currentRow >= 0 ? view_->model().index(currentRow, kColName) : QModelIndex(),
            QItemSelectionModel::NoUpdate);
        page_->miMoreSel->trigger();
        watcher.onDialog("frmSelections", [](QWidget*) {});
        QVERIFY(seen);
    }
    void preselect(std::initializer_list<int> rows) {
        page_->grid->clearSelection();
        for (int r : rows)
            page_->grid->selectionModel()->select(view_->model().index(r, kColName),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

private slots:
    void initTestCase() { readIniSettings(); }
    void init() {
        page_ = std::make_unique<TFoundPage>();
        page_->resize(900, 500);
        page_->show();
    }
    // Left to themselves the members would be destroyed in reverse order, the list before the
    // view, so the order is set here by hand. It also runs after a failed test.
    void cleanup() {
        view_.reset();
        page_.reset();
        list_.reset();
    }

    void byNameByFolderByBothKeptOrNot() {
        show({{"a.txt", "/data/"},
              {"B.TXT", "/data/sub/"},
              {"c.doc", "/data/"},
              {"", "/data/", kKindFolder},
              {"x.zip", "/data/", kKindArchiveMember, "docs/a.txt"},
              {"d.txt", "/Data/"}});
        TModalWatcher watcher;
        struct TCase {
            const char* name;
            const char* folder;
            bool keep;
            QList<int> before, after;
        } cases[] = {
            {"*.txt", "", false, {2}, {0, 1, 5}},     // replaces: c.doc goes
            {"*.txt", "", true, {2}, {0, 1, 2, 5}},   // adds to it
            {"", "/data/", false, {}, {0, 2, 4}},     // the folder's files and members
            {"", "/data/*", false, {}, {0, 1, 2, 4}}, // and those below it
            {"*.txt", "/data/*", false, {}, {0, 1}},  // both must hold
            {"x.zip", "", false, {}, {4}},            // a member by its archive's name
            {"", "/data", false, {}, {}},             // folders end in "/"
        };
        for (const TCase& c : cases) {
            // The empty list just clears the selection; c.before is known only at run time and
            // cannot become an initializer_list.
            preselect(std::initializer_list<int>{});
            for (int r : c.before)
                page_->grid->selectionModel()->select(view_->model().index(r, kColName),
                                                      QItemSelectionModel::Select |
                                                          QItemSelectionModel::Rows);
            QString shown;
            runDialog(watcher, -1, [&](TfrmSelections* d) {
                d->edFile->setText(c.name);
                d->edPath->setText(c.folder);
                d->cbKeepSel->setChecked(c.keep);
                d->btnSelect->click();
                shown = d->lSelections->text();
                QVERIFY(d->isVisible()); // the dialog stays open after a run
            });
            QCOMPARE(selectedRows(page_->grid), c.after);
            // The count covers the whole selection, not just the new matches: the second case
            // finds 3 rows, keeps row 2 and shows 4.
            QCOMPARE(shown, QString::number(c.after.size()));
            QCOMPARE(page_->lSelFiles->text(), QString::number(c.after.size()));
        }
        QVERIFY(watcher.texts().isEmpty());
    }

    void controlsMessage32AndTheFieldsOfTheCurrentRow() {
        show({{"a.txt", "/data/"},
              {"", "/data/sub/", kKindFolder},
              {"x.zip", "/arch/", kKindArchiveMember, "d/a.txt"}});
        TModalWatcher watcher;
        runDialog(watcher, -1, [&](TfrmSelections* d) {
            QCOMPARE(d->windowTitle(), QString("Selections"));
            QCOMPARE(d->lSelections->text(), QString("0"));
            QVERIFY(d->lHelp->text().startsWith(
                "You can select entries either by matching file name or folder name."));
            QVERIFY(d->cbKeepSel->isChecked());
            QCOMPARE(d->btnSelect->text(), QString("&Select"));
            QCOMPARE(d->btnClose->text(), QString("C&lose"));
            QVERIFY(d->edFile->text().isEmpty() && d->edPath->text().isEmpty());
            // Blanks count as an empty field: with nothing in either, the click brings message 32
            // and puts the focus in edFile.
            d->edFile->setText("  ");
            d->btnSelect->click();
            QVERIFY(d->focusWidget() == d->edFile);
        });
        QCOMPARE(watcher.texts(), QStringList{QString::fromStdString(MessageText(32))});
        // The current row fills the fields: a member with its archive's name (the name the test
        // compares), a folder row with its folder alone.
        QString file, path, pickedStart;
        runDialog(watcher, 2, [&](TfrmSelections* d) {
            file = d->edFile->text();
            path = d->edPath->text();
        });
        QCOMPARE(file, QString("x.zip"));
        QCOMPARE(path, QString("/arch/"));
        runDialog(watcher, 1, [&](TfrmSelections* d) {
            file = d->edFile->text();
            path = d->edPath->text();
            // Emptied so that the folder picker has to fall back on the row's folder; the chosen
            // "/chosen" then gains its closing slash.
            d->edPath->clear();
            d->chooseFolder = [&](const QString& start) {
                pickedStart = start;
                return QString("/chosen");
            };
            d->btnPath->click();
            QCOMPARE(d->edPath->text(), QString("/chosen/"));
            d->chooseFile = [&](const QString&) { return QString("/some/where/b.txt"); };
            d->btnFile->click();
            QCOMPARE(d->edFile->text(), QString("b.txt")); // the name alone
        });
        QVERIFY(file.isEmpty());
        QCOMPARE(path, QString("/data/sub/"));
        QCOMPARE(pickedStart, QString("/data/sub/")); // a blank field starts in the row's folder
        runDialog(watcher, 1, [&](TfrmSelections* d) {
            d->edPath->setText("  /typed/  ");
            // An empty result means nothing was chosen. The start folder is the typed text without
            // its blanks, while the field keeps them.
            d->chooseFolder = [&](const QString& start) {
                pickedStart = start;
                return QString();
            };
            d->btnPath->click();
            QCOMPARE(d->edPath->text(), QString("  /typed/  ")); // nothing chosen: unchanged
        });
        QCOMPARE(pickedStart, QString("/typed/")); // a typed folder comes first
    }

    void aStoppedRunKeepsWhatItSelected() {
        // Large enough that the run is still going when the stop arrives: 30000 rows at 100 per
        // pass give 300 passes.
        std::vector<TRow> rows(30000, TRow{"a.txt", "/d/"});
        show(rows);
        TModalWatcher watcher;
        for (bool byEscape : {false, true}) {
            // The dialog opens with cbKeepSel checked, so rows left from the first round would be
            // kept and counted in the second.
            page_->grid->clearSelection();
            int selectedAtStop = -1;
            bool closeHidden = false, restored = false, closedByEscape = false;
            runDialog(watcher, -1, [&](TfrmSelections* d) {
                d->edFile->setText("*");
                QTimer stopper; // events come every 100 rows: the first pass stops the run
                stopper.setInterval(0);
                QObject::connect(&stopper, &QTimer::timeout, d, [&] {
                    // The timer can fire before the run has begun; it keeps going until running()
                    // is true, then stops itself so that only one stop is sent.
                    if (!d->running()) return;
                    stopper.stop();
                    closeHidden = d->btnClose->isHidden() && d->btnSelect->text() == "&STOP";
                    if (byEscape)
                        QTest::keyClick(d, Qt::Key_Escape);
                    else
                        d->btnSelect->click();
                });
                stopper.start();
                d->btnSelect->click();
                // click() returns only when the run has ended, so this is the final count.
                selectedAtStop = d->lSelections->text().toInt();
                restored = d->btnSelect->text() == "&Select" && d->btnClose->isVisible() && d->isVisible();
                if (byEscape) {
                    QTest::keyClick(d, Qt::Key_Escape); // idle: closes
                    // Taken here, as runDialog closes a dialog left open.
                    closedByEscape = !d->isVisible();
                }
            });
            QVERIFY(closeHidden);
            QVERIFY(restored);
            QVERIFY(!byEscape || closedByEscape);
            // A stop at the first pass leaves about 100 rows; the bound of 1000 allows a few
            // passes more but not a full run.
            QVERIFY2(selectedAtStop > 0 && selectedAtStop < 1000,
                     qPrintable(QString::number(selectedAtStop)));
            QCOMPARE(int(selectedRows(page_->grid).size()), selectedAtStop);
            QCOMPARE(page_->lSelFiles->text(), QString::number(selectedAtStop));
        }
    }
};

FERRANT_GUI_TEST_MAIN(SelectionsDialogTest)
#include "selections_dialog_test.moc"
