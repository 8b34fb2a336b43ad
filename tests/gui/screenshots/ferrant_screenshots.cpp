// ferrant-screenshots DIR TREE: starts the main window (under the platform Qt is given, Xvfb in
// scripts/screenshots), opens each mode, searches TREE from the simple page, and writes a PNG of
// each state into DIR, so that the look can be reviewed. Runs in the HOME it is given.
#include "core/engine/archive_reader_hook.h"
#include "core/fileops/copy_one.h"
#include "core/fileops/deletefiles.h"
#include "core/lists/row_texts.h"
#include "core/platform/locale.h"
#include "core/platform/oledate.h"
#include "core/search/search_params.h"
#include "core/settings/options.h"
#include "core/settings/settings_store.h"
#include "core/textsearch/text_options.h"
#include "gui/app/main_window.h"
#include "gui/app/qt_host.h"
#include "gui/fileops/file_info.h"
#include "gui/fileops/yes_no_all.h"
#include "gui/listview/found_page.h"
#include "gui/pages/disks_page.h"
#include "gui/pages/drive_grid_model.h"
#include "gui/pages/drive_properties.h"
#include "gui/pages/easy_page.h"
#include "gui/pages/ext_page.h"
#include "gui/pages/options_page.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <functional>

using namespace ferrant;
using namespace ferrant::gui;

namespace {

QString gDir;
int gShot = 0;

void settle() {
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Lets events through until pred holds or 20 seconds have passed.
void waitUntil(const std::function<bool()>& pred) {
    QElapsedTimer clock;
    clock.start();
    while (!pred() && clock.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

void shoot(QWidget* w, const QString& name) {
    settle();
    const QString file = QString("%1/%2-%3.png").arg(gDir).arg(++gShot, 2, 10, QChar('0')).arg(name);
    if (!w->grab().save(file)) std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
}

// Photographs the next modal dialog when it appears, then closes it with accept or reject.
void shootNextModal(const QString& name, bool accept) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, name, accept] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        timer->stop();
        timer->deleteLater();
        shoot(dialog, name);
        accept ? dialog->accept() : dialog->reject();
    });
    timer->start(50);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: ferrant-screenshots DIR TREE\n");
        return 2;
    }
    platform::initLocale();
    installArchiveReader();
    QApplication app(argc, argv);
    gDir = QString::fromLocal8Bit(argv[1]);
    const QString tree = QString::fromLocal8Bit(argv[2]);
    TQtHost host;
    shootNextModal("note-on-duplicates", true);
    auto main = std::make_unique<TfrmMain>();
    main->show();
    // The panel's folder sizes come from a thread of their own.
    waitUntil([&] { return main->sysPanel->sizesReady(); });
    shoot(main.get(), "start");

    main->mainBtnSearch->click();
    shoot(main.get(), "search-files");
    main->mainBtnSame->click();
    shoot(main.get(), "find-duplicates");
    shootNextModal("text-options", false);
    main->mainBtnText->click();
    shoot(main.get(), "search-text");
    main->chooseMode(TMode::DupSet);
    shoot(main.get(), "duplicates-by-set");
    main->mainBtnDisk->click();
    shoot(main.get(), "disks-overview");
    main->mainBtnOptions->click();
    shoot(main.get(), "options");
    main->optionsPage->pgOptionsInner->setCurrentIndex(1);
    shoot(main.get(), "options-archives");
    main->optionsPage->pgOptionsInner->setCurrentIndex(2);
    shoot(main.get(), "options-exclusions");
    main->optionsPage->pgOptionsInner->setCurrentIndex(0);

    main->mainBtnSearch->click();
    TEasyPage* page = main->pgEasy;
    page->easyGrid->clearGrid();
    page->easyGrid->addFolderRow(tree, true);
    page->cbFileName->setEditText("*");
    page->btnSearch->click();
    waitUntil([&] { return main->isVisible() && main->pgMain->currentWidget() == main->pgList; });
    shoot(main.get(), "found-files");
    // The dialogs of the whole list: its options, saving it and the print preview.
    shootNextModal("list-options", false);
    main->pgList->miListOptions->trigger();
    shootNextModal("save-list", false);
    main->pgList->miSave->trigger();
    shootNextModal("print-preview", false);
    main->pgList->miPrint->trigger();

    // The dialogs that act on the found files, and their two questions.
    main->pgList->grid->setCurrentIndex(main->pgList->grid->model()->index(0, kColName));
    main->pgList->grid->selectAll();
    shootNextModal("delete-files", false);
    main->pgList->miDelete->trigger();
    shootNextModal("copy-files", false);
    main->pgList->miCopy->trigger();
    shootNextModal("move-files", false);
    main->pgList->miMove->trigger();
    shootNextModal("rename", false);
    main->pgList->miRename->trigger();
    shootNextModal("selections", false);
    main->pgList->miMoreSel->trigger();
    shootNextModal("delete-question", false);
    askYesNoAllDialog(kAskReadOnlyText, tree + "notes.md");
    const std::string report = (tree + "Documents/report 2024.txt").toStdString();
    shootNextModal("overwrite-question", false);
    askOverwriteDialog("report 2024.txt", QString::fromStdString(MyGetFileInfoStr(report)),
                       QString::fromStdString(MyGetFileInfoStr((tree + "notes.md").toStdString())));

    // A text search with its found lines, drawn across the row.
    main->textDialog = [](bool, const EasyPar&, const ExtPar&, TextPar& result) {
        TTextEntry entry;
        entry.text = "figures";
        entry.showLine = true;
        buildTextPar(entry, result);
        return true;
    };
    main->mainBtnText->click();
    page->easyGrid->clearGrid();
    page->easyGrid->addFolderRow(tree, true);
    page->cbFileName->setEditText("*.txt");
    page->btnSearch->click();
    waitUntil([&] { return main->isVisible() && main->pgMain->currentWidget() == main->pgList; });
    shoot(main.get(), "found-text");

    // The extended page with a size range and a date filter, and the two dialogs.
    main->mainBtnSearch->click();
    main->pgMain->setCurrentWidget(main->pgExtended);
    ExtPar& ext = main->ext();
    ext.sizeKind = 2;
    ext.sizeFrom = 1;
    ext.fromMeasure = 1;
    ext.sizeTo = 500;
    ext.toMeasure = 2;
    ext.dateKind = 1;
    ext.dateCompare = 1;
    ext.date = platform::oleDateFromParts(2024, 3, 5);
    ext.time = (22 * 60 + 30) / 1440.0;
    main->extPage->refreshSummaries(ext);
    main->extPage->cbHidden->setChecked(true);
    shoot(main.get(), "ext-parameters");
    shootNextModal("file-size-dialog", false);
    main->extPage->btnSizeChange->click();
    shootNextModal("file-date-dialog", false);
    main->extPage->btnDateChange->click();
    main->mainBtnSame->click();
    main->pgMain->setCurrentWidget(main->pgExtended);
    shoot(main.get(), "ext-parameters-duplicates");

    // The largest files below the tree, started from "Disks Overview", and a drive's properties.
    main->mainBtnDisk->click();
    if (const TmyDrive* first = main->disksPage->model->driveAt(0)) {
        TDriveProperties properties(*first, main.get());
        shootNextModal("drive-properties", false);
        properties.exec();
    }
    main->disksPage->edLargeCount->setValue(5);
    main->disksPage->edLargeFolder->setText(tree);
    main->disksPage->btnFindLarge->click();
    waitUntil([&] { return main->isVisible() && main->pgMain->currentWidget() == main->pgList; });
    shoot(main.get(), "largest-files");

    // A duplicates list with all its counters, at the start size and the smallest size; the
    // extended page of the text search at the smallest size.
    QFile::copy(tree + "Documents/report 2024.txt", tree + "photos/report 2024 copy.txt");
    main->mainBtnSame->click();
    main->pgMain->setCurrentWidget(main->pgEasy);
    page->easyGrid->clearGrid();
    page->easyGrid->addFolderRow(tree, true);
    page->cbFileName->setEditText("*");
    page->btnSearch->click();
    waitUntil([&] { return main->isVisible() && main->pgMain->currentWidget() == main->pgList; });
    shoot(main.get(), "found-duplicates");
    const QSize startSize = main->size();
    main->resize(main->minimumSize());
    shoot(main.get(), "found-duplicates-smallest");
    main->pgList->setStatus("The search was stopped: the list is partial. Not searched, could not be read: "
                            "12 folders.");
    shoot(main.get(), "found-duplicates-long-status");
    main->textDialog = [](bool, const EasyPar&, const ExtPar&, TextPar&) { return false; };
    main->mainBtnText->click();
    main->pgMain->setCurrentWidget(main->pgExtended);
    shoot(main.get(), "ext-parameters-text-smallest");
    main->resize(startSize);

    // "Empty" of the temporary folder asks first, with what it would delete.
    main->closePageArea();
    shootNextModal("empty-question", false);
    main->sysPanel->emptyTemp();

    // A search that finds nothing leaves the progress window with its final text.
    main->mainBtnSearch->click();
    page->easyGrid->clearGrid();
    page->easyGrid->addFolderRow(tree, true);
    page->cbFileName->setEditText("no-such-name-*.none");
    page->btnSearch->click();
    waitUntil([&] {
        return host.progressWindow() && host.progressWindow()->findChild<QWidget*>("btnCont")->isVisible();
    });
    if (host.progressWindow()) shoot(host.progressWindow(), "progress-nothing-found");

    main->close();
    main->freeJobs();
    main.reset();
    releaseSettingsStore();
    return 0;
}
