// The multi-threaded run of a job: grouping the folders, making the workers, starting the
// supervisor.

#include "core/disks/drives.h"
#include "core/engine/dir_grouping.h"
#include "core/engine/jobs.h"
#include "core/engine/search_thread.h"
#include "core/engine/thread_handler.h"
#include "core/host/ui_host.h"
#include "core/platform/cpus.h"
#include "core/search/messages.h"
#include "core/settings/frn_ini.h"

#include <algorithm>
#include <exception>

namespace ferrant {

// Gives false both when the grouping yields no group and when a standard exception was caught. In
// the second case the user sees two messages, this one and RunThreaded's error 20.
bool TFunc::InitFunc() {
    try {
        zeroCounters();
        int groups = groupFoldersForRun(dirLists, searchFolders(), platform::readMounts(), driveTable(),
                                        frnSettings().MTByPhysical, groupedByDrive);
        if (groups < 1) return false;
        CreateThreads(*this);
        uiHost().processEvents();
        return true;
    } catch (const std::exception& e) {
        ShowError(std::string("TFunc.InitFunc: ") + e.what());
        return false;
    }
}

void TFunc::RunThreaded() {
    multiThreaded = true;
    if (!InitFunc()) {
        ShowErrorByNumber(20);
        return;
    }
    int limit = groupedByDrive ? frnSettings().maxThreads : frnSettings().maxFolderThreads;
    limit = std::clamp(limit, 1, 10);
    // Folders of one drive divided among workers share its reads and the CPUs: more of them at
    // once than the process has CPUs only take turns, and keep the later ones from streaming
    // their records (row_stream.h). Workers of different drives still read side by side.
    if (!groupedByDrive) limit = std::min(limit, static_cast<int>(platform::usableCpus()));
    PrepareThreads();
    supervisor_ = std::make_unique<TMyThreadHandler>(*this, workers_, limit);
    if (stopFlag) supervisor_->StopAll(); // Stop was pressed before the supervisor existed
    supervisor_->start();
}

} // namespace ferrant
