// gui_bench RECORDS: makes a list of RECORDS found-file records directly in a list file, attaches
// it to the found-files grid of an offscreen window and times the paints a person waits for:
// attach and first screen, jump to the last row, and 100 page-downs (each paint on its own). Prints
// "key value" lines; the peak memory (VmHWM) comes last. RECORDS 0 is the baseline run.
#include "core/lists/found_record.h"
#include "core/lists/vlm.h"
#include "core/platform/locale.h"
#include "core/settings/frn_ini.h"
#include "gui/listview/found_page.h"
#include "gui/listview/hdl_file_list.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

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
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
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
    gui::ThdlFileList view(1, page, nullptr);
    QTableView* grid = page.grid;
    QElapsedTimer attachClock;
    attachClock.start();
    view.attachList(list.get());
    view.showListPage();
    const double attachOnly = attachClock.nsecsElapsed() / 1e6;
    const double firstPaint = paintMs(grid, [] {});
    const double attach = attachOnly + firstPaint;
    std::printf("attach_ms %.2f\nfirst_paint_ms %.2f\n", attachOnly, firstPaint);
    const double last = paintMs(grid, [&] { grid->scrollToBottom(); });
    grid->scrollToTop();
    grid->setCurrentIndex(grid->model()->index(0, 2));
    grid->setFocus();
    double worst = 0, sum = 0;
    for (int i = 0; i < 100; ++i) {
        const double ms = paintMs(grid, [&] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
            QCoreApplication::sendEvent(grid, &press);
        });
        worst = std::max(worst, ms);
        sum += ms;
    }
    std::printf("attach_paint_ms %.2f\nlast_row_paint_ms %.2f\npage_down_worst_ms %.2f\npage_down_mean_ms %.2f\n",
                attach, last, worst, sum / 100);
    std::printf("first_visible_after_paging %d\n", grid->rowAt(0));
    std::printf("peak_kib %ld\n", peakKiB());
    view.detach();
    return 0;
}
