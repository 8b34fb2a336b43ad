// The grid's menu items that keep or show the whole list: "Save List..." with its dialog and
// messages, "Print List..." (printed to a PDF and read back with pdftotext), and "List
// Options..." with the "File list options" dialog and what it keeps.
#include "gui_test_support.h"

#include "../core/support/file_size_limit.h"
#include "core/lists/found_record.h"
#include "core/lists/row_texts.h"
#include "core/lists/vlm.h"
#include "core/search/conversions.h"
#include "core/search/messages.h"
#include "core/settings/frn_ini.h"
#include "core/settings/options.h"
#include "core/settings/settings_store.h"
#include "gui/app/main_window.h"
#include "gui/app/qt_host.h"
#include "gui/listview/file_list_model.h"
#include "gui/listview/found_page.h"
#include "gui/listview/hdl_file_list.h"
#include "gui/listview/list_look.h"
#include "gui/listview/list_options_dialog.h"
#include "gui/listview/list_print.h"
#include "gui/listview/list_save.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTableView>

#include <cstring>

using namespace ferrant;
using namespace ferrant::gui;
using ferrant::test::TModalWatcher;

namespace {

// Builds a list without a search, so that a test knows each row: row i is named prefix + i +
// ".txt" and has 1000 + i bytes, as in row-2.txt with 1002. The caller owns the list and declares
// it before the view that shows it, so the view is destroyed first.
std::unique_ptr<TVLM> makeList(int rows, const char* prefix = "row-") {
    auto list = TVLM::make(16, kFoundRecordLength);
    if (!list) qFatal("no list");
    for (int i = 0; i < rows; ++i) {
        TFoundRecord rec{};
        rec.kind = kKindFile;
        rec.group = -1;
        rec.size = 1000 + i;
        rec.date = 45000.5;
        rec.attributes = kAttrArchive;
        setShortString(rec.name, prefix + std::to_string(i) + ".txt");
        setShortString(rec.folder, "/data/folder/");
        list->Add(&rec);
    }
    return list;
}

// A file that cannot be opened gives the same empty result as an empty one, so the tests check
// existence separately where it matters.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Ends the whole run on failure: a QVERIFY in a helper would only return from the helper, and the
// test would go on without its file.
void writeText(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write");
}

// The tests share this folder and nothing here empties it, so each uses file names of its own. The
// path ends in "/" so that a name can be appended directly.
QString tempDir() {
    const QString dir = QString::fromStdString(frnSettings().tempFolder) + "saves/";
    QDir().mkpath(dir);
    return dir;
}

// The file dialog's answer: the name typed into its name field and accepted.
std::function<void(QWidget*)> typeName(const QString& path) {
    // The path is captured by value because the handler runs later, when the menu item has opened
    // the dialog and typeName has long returned. The cast holds only if the handler is registered
    // for a QFileDialog, here "dlgSaveList".
    return [path](QWidget* w) {
        auto* dialog = static_cast<QFileDialog*>(w);
        dialog->setDirectory(QFileInfo(path).absolutePath());
        auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (!edit) qFatal("the file dialog has no name field");
        // Only the last part of the path goes into the field, since the folder was set above. A
        // name without an extension stays so, which leaves the dialog to add its default suffix.
        edit->setText(QFileInfo(path).fileName());
        // Queued: the overwrite question that accept may ask is then answered by the watcher too.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    };
}

} // namespace

class ListOutputTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TFoundPage> page_;

private slots:
    // Qt Test runs this once before the first test. The tests on the list options read and write
    // their block in the store opened here.
    void initTestCase() {
        readIniSettings();
        openSettingsStore();
        loadListOptions();
    }

    // Qt Test calls init before and cleanup after each test function, so none inherits a page with
    // menu items still tied to another's view. The views refer to the page and are locals of the
    // tests, so they are gone before cleanup destroys it.
    void init() {
        page_ = std::make_unique<TFoundPage>();
        page_->resize(900, 500);
        page_->show();
    }
    void cleanup() { page_.reset(); }

    void saveDialogOffersTheThreeFormsAndAddsTxt() {
        auto dialog = makeSaveListDialog(page_.get());
        QCOMPARE(dialog->windowTitle(), QString("Save List"));
        QCOMPARE(dialog->nameFilters(),
                 QStringList({"Web-page (*.html)", "CSV (comma delimited) (*.csv)", "ASCII (*.txt)"}));
        // The first filter shown is the web page, but the suffix added to a bare name is txt
        // whatever the filter: "plain" becomes plain.txt in the next test.
        QCOMPARE(dialog->selectedNameFilter(), QString("Web-page (*.html)"));
        QCOMPARE(dialog->defaultSuffix(), QString("txt"));
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        // The overwrite question must stay on: the full-disk test answers it with a scripted Yes
        // and counts it among its messages.
        QVERIFY(!dialog->testOption(QFileDialog::DontConfirmOverwrite));
        QVERIFY(page_->miSave->isEnabled() && page_->miPrint->isEnabled() &&
                page_->miListOptions->isEnabled());
    }

    void saveListWritesTheFormOfTheExtensionAndSaysSo() {
        auto list = makeList(3);
        ThdlFileList view(TMode::Find, *page_, nullptr);
        view.attachList(list.get());
        const QString dir = tempDir();
        // FF FE is the byte order mark of little-endian UTF-16. The CSV beginning gives its
        // length, 8, because a QByteArray made from a bare literal stops at the first zero byte:
        // two bytes of mark, then two quotes and a comma of two bytes each. LIST.TXT shows that
        // the case of the extension does not matter, and page.htm that an extension outside the
        // three forms is refused and leaves no file.
        const struct {
            QString typed;
            QString written;
            QByteArray begins;
            bool saved;
        } cases[] = {
            {dir + "plain", dir + "plain.txt", "\xFF\xFE \0 \0 \0F\0", true},
            {dir + "LIST.TXT", dir + "LIST.TXT", "\xFF\xFE \0 \0 \0F\0", true},
            {dir + "list.csv", dir + "list.csv", QByteArray("\xFF\xFE\"\0\"\0,\0", 8), true},
            {dir + "page.html", dir + "page.html", "<!DOCTYPE html>", true},
            {dir + "page.htm", dir + "page.htm", "", false},
        };
        // A new watcher for each case keeps its texts to that case, and comparing the whole list
        // also proves that exactly one message appeared: 54 when the file was saved, 55 when it
        // was not.
        for (const auto& c : cases) {
            TModalWatcher watcher;
            watcher.onDialog("dlgSaveList", typeName(c.typed));
            page_->miSave->trigger();
            QCOMPARE(watcher.texts(), QStringList(QString::fromStdString(MessageText(c.saved ? 54 : 55))));
            QCOMPARE(QFileInfo::exists(c.written), c.saved);
            if (c.saved) QVERIFY2(readFile(c.written).startsWith(c.begins), qPrintable(c.written));
        }
        // The three rows are in the saved table.
        QVERIFY(readFile(dir + "page.html").contains("<td>row-2.txt</td>"));
    }

    void aFullDiskSaysFileNotSavedAndKeepsTheOldFile() {
        // 3000 rows are enough to pass the 32 KB limit below: the shortest name, row-0.txt, has 9
        // characters, or 18 bytes in UTF-16, so the names alone take over 54,000 bytes against
        // 32,768.
        auto list = makeList(3000);
        ThdlFileList view(TMode::Find, *page_, nullptr);
        view.attachList(list.get());
        const QString target = tempDir() + "full.csv";
        writeText(target, "the old list");
        TModalWatcher watcher;
        watcher.onDialog("dlgSaveList", typeName(target));
        watcher.script({QMessageBox::Yes}); // the dialog's question before it overwrites a file
        {
            // The limit covers only the save. The block ends before the checks, so they run
            // without it.
            ferrant::test::TFileSizeLimit limit(32 * 1024);
            page_->miSave->trigger();
        }
        // The first text is the question about overwriting, which names the file, and the second
        // is the failure message. A different count would mean that the question was skipped or
        // the failure went unreported.
        QCOMPARE(watcher.texts().size(), 2);
        QVERIFY2(watcher.texts()[0].contains("full.csv"), qPrintable(watcher.texts()[0]));
        QCOMPARE(watcher.texts()[1], QString::fromStdString(MessageText(55)));
        QCOMPARE(readFile(target), QByteArray("the old list"));
        // The pattern also matches hidden files and longer names around "full.csv", so a partly
        // written file left beside the target under such a name would raise the count above 1.
        QCOMPARE(QDir(tempDir()).entryList(QStringList("*full.csv*"), QDir::Files | QDir::Hidden).size(), 1);
    }

    void cancellingTheSaveDialogWritesNothing() {
        auto list = makeList(3);
        ThdlFileList view(TMode::Find, *page_, nullptr);
        view.attachList(list.get());
        TModalWatcher watcher; // rejects the dialog
        page_->miSave->trigger();
        // After a cancel neither the success message nor the failure message may appear.
        QVERIFY(watcher.texts().isEmpty());
    }

    void printedPdfHoldsTitleRowsAndPageNumbers() {
        if (QStandardPaths::findExecutable("pdftotext").isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        auto list = makeList(150, "printed-name-");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageOrientation(QPageLayout::Landscape);
        const QString pdf = tempDir() + "list.pdf";
        printer.setOutputFileName(pdf);
        QFont font = page_->grid->font();
        font.setPointSize(9);
        // paintList is called directly, without the menu item or the preview, and returns the
        // number of pages it painted. That number is held against the PDF itself below.
        const int pages = paintList(*list, TMode::Find, font, false, printer);
        // With a single page the checks of repeated headings and page numbers would prove little,
        // so the 150 rows must fill at least two.
        QVERIFY(pages >= 2);
        QProcess text;
        // "-layout" keeps the columns where they stand on the page, and "-" sends the text to
        // standard output, where it is read without another file.
        text.start("pdftotext", {"-layout", pdf, "-"});
        QVERIFY(text.waitForFinished(30000));
        const QString out = QString::fromUtf8(text.readAllStandardOutput());
        // pdftotext ends each page with a form feed, so the split leaves an empty piece after the
        // last one, which SkipEmptyParts drops.
        const QStringList pageTexts = out.split('\f', Qt::SkipEmptyParts);
        QCOMPARE(pageTexts.size(), pages);
        for (int k = 0; k < pages; ++k) {
            QVERIFY2(pageTexts[k].trimmed().startsWith("Ferrant"), qPrintable(pageTexts[k].left(200)));
            QVERIFY(pageTexts[k].contains(" Folder"));
            // The loop counts from 0 and the printed pages from 1: with four pages, k = 0 looks
            // for "1/4" and k = 3 for "4/4".
            QVERIFY2(pageTexts[k].contains(QString("%1/%2").arg(k + 1).arg(pages)), qPrintable(pageTexts[k]));
        }
        // Looks for each name in the whole text, so a row lost at a page break is found.
        for (int i = 0; i < 150; ++i)
            QVERIFY2(out.contains(QString("printed-name-%1.txt").arg(i)), qPrintable(QString::number(i)));
        // Landscape: the page is wider than high.
        QProcess info;
        // pdfinfo comes in the same poppler-utils package as pdftotext, so the check at the top of
        // the test serves for both.
        info.start("pdfinfo", {pdf});
        QVERIFY(info.waitForFinished(30000));
        const QString infoText = QString::fromUtf8(info.readAllStandardOutput());
        QRegularExpression size("Page size:\\s+([0-9.]+) x ([0-9.]+)");
        const auto m = size.match(infoText);
        QVERIFY(m.hasMatch());
        QVERIFY(m.captured(1).toDouble() > m.captured(2).toDouble());
    }

    void printAsksFirstFromAThousandRecords() {
        // The cases stand on both sides of the limit: 999 rows go straight to the preview and the
        // scripted No is never used, while 1000 rows bring the question, whose answer decides
        // whether the preview opens.
        const struct {
            int rows;
            QMessageBox::StandardButton answer;
            bool asked, previewed;
        } cases[] = {
            {999, QMessageBox::No, false, true},
            {1000, QMessageBox::No, true, false},
            {1000, QMessageBox::Yes, true, true},
        };
        // List, view and watcher are made anew for each case while the page stays. The view of one
        // case is destroyed before the next is made, so one trigger reaches one view.
        for (const auto& c : cases) {
            auto list = makeList(c.rows);
            ThdlFileList view(TMode::Find, *page_, nullptr);
            view.attachList(list.get());
            TModalWatcher watcher;
            watcher.script({c.answer});
            bool previewed = false;
            watcher.onDialog("dlgPrintPreview", [&previewed](QWidget* w) {
                previewed = true;
                // Closes the preview at once, so that the trigger below can return; the flag set
                // before it is all the test needs.
                static_cast<QDialog*>(w)->reject();
            });
            page_->miPrint->trigger();
            QCOMPARE(watcher.texts().size(), c.asked ? 1 : 0);
            if (c.asked)
                QCOMPARE(
                    watcher.texts()[0],
                    QString("This will produce a lot of pages, are you sure you want to print the list?"));
            QCOMPARE(previewed, c.previewed);
        }
    }

    void listOptionsDialogShowsEveryControl() {
        // The dialog gets a changed copy, so the options in effect stay as they are for the other
        // tests.
        TListOptions o = listOptions();
        o.shortSizes = 0;
        QFont font("DejaVu Sans", 11);
        TfrmListOpt dialog(font, o);
        QCOMPARE(dialog.windowTitle(), QString("File list options"));
        QCOMPARE(dialog.lFont->text(), font.family() + " 11");
        QCOMPARE(dialog.btnChange->text(), QString("Cha&nge"));
        QCOMPARE(dialog.rbGrpSize->title(), QString("File Size"));
        QCOMPARE(dialog.rbBytes->text(), QString("Show file size in bytes (e.g. 102,400)"));
        QCOMPARE(dialog.rbShort->text(), QString("Show short form file size (e.g. 100K)"));
        // The chosen form is marked twice, by the checked button and by its bold caption.
        QVERIFY(dialog.rbBytes->isChecked() && dialog.rbBytes->font().bold() &&
                !dialog.rbShort->font().bold());
        QCOMPARE(dialog.btnSave->text(), QString("&Save"));
        QCOMPARE(dialog.btnCancel->text(), QString("&Cancel"));
        for (const char* name : {"colorGrp1", "colorGrp2", "colorSelLines"})
            QVERIFY(dialog.findChild<QPushButton*>(name));
        QCOMPARE(dialog.colorSelLines->accessibleName(), QString("Color of selected lines"));
        QCOMPARE(dialog.colorGrp1->text(), colorOfBgr(o.groupColor1).name());
    }

    void changeKeepsTheDialogOpenAndTheSizeInRange() {
        TfrmListOpt dialog(QFont("DejaVu Sans", 10), listOptions());
        dialog.show();
        const QString before = dialog.lFont->text();
        // The chooseFont member stands in for the font dialog, and an empty optional means that
        // the person cancelled it, which must leave the label as it was.
        dialog.chooseFont = [](const QFont&) { return std::optional<QFont>(); }; // cancelled
        dialog.btnChange->click();
        QCOMPARE(dialog.lFont->text(), before);
        QVERIFY(dialog.isVisible());
        // Each pair is the size asked for and the size kept: sizes are held between 6 and 16, so
        // 20 becomes 16, 3 becomes 6, and 12 passes unchanged. The label must show the kept size,
        // not the asked one.
        for (const auto& [asked, kept] : {std::pair{20, 16}, {3, 6}, {12, 12}}) {
            const int size = asked; // a structured binding cannot be captured before clang 16
            dialog.chooseFont = [size](const QFont& f) {
                QFont chosen = f;
                chosen.setPointSize(size);
                return std::optional<QFont>(chosen);
            };
            dialog.btnChange->click();
            QCOMPARE(dialog.chosenFont().pointSize(), kept);
            QVERIFY(dialog.lFont->text().endsWith(" " + QString::number(kept)));
        }
        QVERIFY(dialog.isVisible());
    }

    void savedOptionsAreKeptWrittenAndApplied() {
        auto list = makeList(3);
        ThdlFileList view(TMode::Find, *page_, nullptr);
        view.attachList(list.get());
        // Starts from short sizes, so that the 0 expected below can only come from choosing bytes
        // in the dialog.
        listOptions().shortSizes = 1;
        TModalWatcher watcher;
        watcher.onDialog("frmListOpt", [](QWidget* w) {
            auto* d = static_cast<TfrmListOpt*>(w);
            d->chooseFont = [](const QFont& f) {
                QFont chosen = f;
                chosen.setPointSize(13);
                chosen.setItalic(true);
                return std::optional<QFont>(chosen);
            };
            // One function answers for both colour buttons and tells them apart by the title: the
            // one for selected lines begins with "Color of" and gets the dark blue, the group's
            // gets 1, 2, 3.
            d->chooseColour = [](const QColor&, const QString& title) {
                return std::optional<QColor>(title.startsWith("Color of") ? QColor(20, 30, 110)
                                                                          : QColor(1, 2, 3));
            };
            d->btnChange->click();
            d->colorSelLines->click();
            d->colorGrp2->click();
            d->rbBytes->setChecked(true);
            d->btnSave->click();
        });
        page_->miListOptions->trigger();
        QVERIFY(watcher.texts().isEmpty());
        QCOMPARE(listOptions().fontSize, 13);
        // The style is a set of bits: 0x02 is italic here, and 0x01 gives a bold font in the last
        // test.
        QCOMPARE(listOptions().fontStyle, std::uint8_t(0x02));
        QCOMPARE(listOptions().shortSizes, std::uint8_t(0));
        // Colours are kept with blue in the high byte and red in the low one: red 20, green 30 and
        // blue 110 are 14, 1E and 6E in hex, hence 0x6E1E14. In the same way 1, 2, 3 becomes
        // 0x030201.
        QCOMPARE(listOptions().selectionColor, 0x6E1E14u);
        QCOMPARE(listOptions().groupColor2, 0x030201u);
        // The grid shows it: the font, sizes in bytes, the selection colour with white text on it.
        QCOMPARE(view.model().listFont().pointSize(), 13);
        QVERIFY(view.model().listFont().italic());
        // Row 0 has 1000 bytes, so the cell must equal the full count as getCountText writes it.
        QCOMPARE(view.model().data(view.model().index(0, kColSize), Qt::DisplayRole).toString(),
                 QString::fromStdString(getCountText(1000)));
        QCOMPARE(page_->grid->palette().color(QPalette::Active, QPalette::Highlight), QColor(20, 30, 110));
        QCOMPARE(page_->grid->palette().color(QPalette::Active, QPalette::HighlightedText),
                 QColor(Qt::white));
        // and the store has the block.
        TListOptions stored{};
        QVERIFY(settingsStore()->ReadBlock("ListOptions", &stored, sizeof stored));
        // Compares the blocks byte for byte, so a field the dialog does not touch must have
        // reached the store as well.
        QCOMPARE(std::memcmp(&stored, &listOptions(), sizeof stored), 0);
    }

    void aFailedWriteKeepsTheOptionsInEffect() {
        auto list = makeList(3);
        ThdlFileList view(TMode::Find, *page_, nullptr);
        view.attachList(list.get());
        // Without an open store the write must fail, while the dialog's choices still have to
        // reach the options and the grid.
        releaseSettingsStore();
        TModalWatcher watcher;
        watcher.onDialog("frmListOpt", [](QWidget* w) {
            auto* d = static_cast<TfrmListOpt*>(w);
            d->rbShort->setChecked(true);
            d->chooseColour = [](const QColor&, const QString&) {
                return std::optional<QColor>(QColor(250, 250, 200));
            };
            d->colorSelLines->click();
            d->btnSave->click();
        });
        page_->miListOptions->trigger();
        QCOMPARE(watcher.texts(), QStringList("Error in saveOptions (listOpt)"));
        QCOMPARE(listOptions().shortSizes, std::uint8_t(1));
        // The text colour follows the selection's brightness: this pale yellow gets black text,
        // where the dark blue of the previous test got white.
        QCOMPARE(page_->grid->palette().color(QPalette::Active, QPalette::Highlight), QColor(250, 250, 200));
        QCOMPARE(page_->grid->palette().color(QPalette::Active, QPalette::HighlightedText),
                 QColor(Qt::black));
        // Opens the store again for the next test, which writes its block through it.
        openSettingsStore();
    }

    void storedFontAndSelectionColourApplyAtStart() {
        TListOptions o{};
        o.fontSize = 12;
        o.fontStyle = 0x01;
        o.shortSizes = 1;
        setFixedText(o.fontName, "DejaVu Serif");
        o.groupColor1 = kDefaultGroupColor1;
        o.groupColor2 = kDefaultGroupColor2;
        o.selectionColor = 0x00FFFF; // yellow
        // The block must be in the store before the main window is made, because the test expects
        // a new window to take its font and colours from there. It leaves listOptions() alone, so
        // the values can reach the grid only by way of the store.
        QVERIFY(settingsStore()->WriteBlock("ListOptions", &o, sizeof o));
        TModalWatcher watcher;
        auto main = ferrant::test::makeMainWindow(watcher);
        QTableView* grid = main->findChild<QTableView*>("fileList");
        QVERIFY(grid);
        QCOMPARE(grid->font().family(), QString("DejaVu Serif"));
        QCOMPARE(grid->font().pointSize(), 12);
        QVERIFY(grid->font().bold());
        // 0x00FFFF has no blue and full green and red, which is QColor(255, 255, 0). Read in the
        // usual red-first order it would be cyan, so this also checks the byte order.
        QCOMPARE(grid->palette().color(QPalette::Active, QPalette::Highlight), QColor(255, 255, 0));
        QCOMPARE(grid->palette().color(QPalette::Active, QPalette::HighlightedText), QColor(Qt::black));
    }
};

// The .moc file is included below because a class with Q_OBJECT that is defined in a .cpp file
// needs its generated code compiled in the same unit.
FERRANT_GUI_TEST_MAIN(ListOutputTest)
#include "list_output_test.moc"
