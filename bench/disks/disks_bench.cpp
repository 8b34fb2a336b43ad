// The disk overview's two measured steps:
//
//   disks_bench size DIR      the system panel's folder-size walk of DIR: prints the bytes and the
//                             wall time in ms
//   disks_bench grid REPS     fills the "Disks Overview" grid from this machine's mounts REPS
//                             times in an offscreen window: prints the drives shown and the median
//                             and worst fill in ms
#include "core/disks/system_info.h"
#include "gui/pages/disks_page.h"
#include "gui/pages/drive_grid_model.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace ferrant;

namespace {

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

int sizeWalk(const char* dir) {
    const auto start = std::chrono::steady_clock::now();
    const std::int64_t bytes = folderSize(dir);
    std::printf("bytes %lld\nms %.1f\n", static_cast<long long>(bytes), msSince(start));
    return 0;
}

int gridFill(int argc, char** argv, int reps) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    gui::TDisksPage page;
    page.resize(900, 600);
    page.show();
    std::vector<double> times;
    for (int i = 0; i < reps; ++i) {
        const auto start = std::chrono::steady_clock::now();
        page.fillDriveGrid();
        page.driveGrid->viewport()->repaint(); // the rows as a person sees them
        times.push_back(msSince(start));
    }
    std::sort(times.begin(), times.end());
    std::printf("drives %d\nmedian_ms %.2f\nworst_ms %.2f\n", page.model->rowCount(), times[times.size() / 2],
                times.back());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 2 ? argv[1] : "";
    if (mode == "size") return sizeWalk(argv[2]);
    if (mode == "grid") return gridFill(argc, argv, std::max(1, std::atoi(argv[2])));
    std::fprintf(stderr, "usage: disks_bench size DIR | grid REPS\n");
    return 2;
}
