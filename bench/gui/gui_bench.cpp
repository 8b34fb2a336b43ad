// gui_bench RECORDS: makes a list of RECORDS found-file records directly in a list file, attaches
// it to the found-files grid of an offscreen window and times the paints a person waits for:
// attach and first screen, jump to the last row, and 100 page-downs (each paint on its own). Prints
// "key value" lines; the peak memory (VmHWM) comes last. RECORDS 0 is the baseline run.
#include "core/lists/found_record.h"
#include "core/lists/row_texts.h"
#include "core/lists/selections.h"
#include "core/lists/vlm.h"
#include "core/platform/locale.h"
#include "core/settings/frn_ini.h"
#include "gui/listview/found_page.h"
#include "gui/listview/hdl_file_list.h"
#include "gui/listview/selections_dialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace ferrant;

namespace {

double paintMs(QTableView* grid, const std::function<void()>& step) {
    QElapsedTimer t;
    t.start();
    step();
    grid->viewport()->repaint(); // a synchronous paint of the visible rows
    return t.nsecsElapsed() / 1e6;
}

long peakKiB() {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    platform::initLocale();
    QApplication app(argc, argv);
    const long long records = argc > 1 ? std::atoll(argv[1]) : 2000000;
    readIniSettings();

    auto list = TVLM::makeFoundList(kFoundRecordLength);
    if (!list) {
        std::fprintf(stderr, "cannot make the list file\n");
        return 1;
    }
    TFoundRecord rec;
    QElapsedTimer made;
    made.start();
    for (long long i = 0; i < records; ++i) {
        std::memset(&rec, 0, sizeof rec);
        rec.kind = kKindFile;
        rec.group = -1;
        rec.size = (i * 7919) % 100000000;
        rec.date = 40000.0 + (i % 5000) + (i % 86400) / 86400.0;
        rec.attributes = kAttrArchive | (i % 7 == 0 ? kAttrReadOnly : 0);
        const std::string name = "file-" + std::to_string(i) + ".dat";
        const std::string folder = "/home/user/data/folder-" + std::to_string(i / 1000) + "/";
        setShortString(rec.name, name);
        setShortString(rec.folder, folder);
        if (!list->Add(&rec)) {
            std::fprintf(stderr, "cannot add record %lld\n", i);
            return 1;
        }
    }
    std::printf("records %lld\nmake_ms %.0f\n", records, made.nsecsElapsed() / 1e6);

    gui::TFoundPage page;
    page.resize(945, 597);
    page.show();
    QCoreApplication::processEvents();
    QTableView* grid = page.grid;
    // Five rounds of attach, first screen and last row (a fresh controller each time, as after a
    // new search); the median of each is printed, the noise of a shared machine falls out.
    constexpr int kRounds = 5;
    std::vector<double> attachMs, firstMs, lastMs;
    std::unique_ptr<gui::ThdlFileList> view;
    for (int round = 0; round < kRounds; ++round) {
        view.reset();
        view = std::make_unique<gui::ThdlFileList>(TMode::Find, page, nullptr);
        QElapsedTimer attachClock;
        attachClock.start();
        view->attachList(list.get());
        view->showListPage();
        attachMs.push_back(attachClock.nsecsElapsed() / 1e6);
        firstMs.push_back(paintMs(grid, [] {}));
        lastMs.push_back(paintMs(grid, [&] { grid->scrollToBottom(); }));
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double attachOnly = median(attachMs), firstPaint = median(firstMs), last = median(lastMs);
    std::printf("first_round_attach_paint_ms %.2f\n", attachMs[0] + firstMs[0]);
    std::printf("attach_ms %.2f\nfirst_paint_ms %.2f\nattach_paint_ms %.2f\nlast_row_paint_ms %.2f\n",
                attachOnly, firstPaint, attachOnly + firstPaint, last);

    grid->scrollToTop();
    grid->setCurrentIndex(grid->model()->index(0, kColName));
    grid->setFocus();
    std::vector<double> pages;
    for (int i = 0; i < 100; ++i) {
        pages.push_back(paintMs(grid, [&] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
            QCoreApplication::sendEvent(grid, &press);
        }));
    }
    std::sort(pages.begin(), pages.end());
    double sum = 0;
    for (double ms : pages)
        sum += ms;
    std::printf("page_down_mean_ms %.2f\npage_down_p95_ms %.2f\npage_down_worst_ms %.2f\n", sum / 100,
                pages[94], pages[99]);
    std::printf("first_visible_after_paging %d\n", grid->rowAt(0));

    // "More Selections...": the walk alone, then the dialog selecting in the grid, then a second
    // pattern added to the first selection ("Keep current selections").
    TPatternSelection patterns;
    patterns.namePattern = "*7.dat";
    patterns.folderPattern = "/home/user/data/folder-1*/";
    QElapsedTimer walkClock;
    walkClock.start();
    const TSelectResult walked = selectByPattern(*list, patterns, {});
    std::printf("select_walk_ms %.1f\nselect_walk_rows %lld\n", walkClock.nsecsElapsed() / 1e6,
                static_cast<long long>(walked.selected));
    gui::TfrmSelections dialog(*view, &page);
    dialog.edFile->setText("*7.dat");
    dialog.edPath->setText("/home/user/data/folder-1*/");
    dialog.cbKeepSel->setChecked(false);
    QElapsedTimer dialogClock;
    dialogClock.start();
    dialog.btnSelectClick();
    std::printf("select_dialog_ms %.1f\nselect_dialog_rows %s\n", dialogClock.nsecsElapsed() / 1e6,
                qPrintable(dialog.lSelections->text()));
    dialog.edFile->setText("*3.dat");
    dialog.cbKeepSel->setChecked(true);
    dialogClock.restart();
    dialog.btnSelectClick();
    std::printf("select_dialog_kept_ms %.1f\nselect_dialog_kept_rows %s\n", dialogClock.nsecsElapsed() / 1e6,
                qPrintable(dialog.lSelections->text()));
    std::printf("peak_kib %ld\n", peakKiB());
    view.reset();
    return 0;
}
