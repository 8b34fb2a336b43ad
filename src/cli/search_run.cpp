/*
 * Surrounds a search job with what comes before and after it. The command collects its flags in a
 * TOptionFlags, prepareSearch lays them over the stored options and readies drives and folders,
 * and endSearch turns the finished job into output and an exit code.
 */
#include "cli/search_run.h"

#include "cli/folder_args.h"
#include "cli/list_actions.h"
#include "core/disks/drives.h"
#include "core/engine/archive_reader_hook.h"
#include "core/engine/jobs.h"
#include "core/lists/vlm.h"
#include "core/search/search_params.h"
#include "core/settings/frn_ini.h"
#include "core/settings/options.h"

namespace ferrant::cli {

// Only records the flag; nothing reaches the options before apply. Of two opposite flags the later
// one wins.
bool TOptionFlags::take(const std::string& arg) {
    if (arg == "--hidden")
        hidden = 1;
    else if (arg == "--no-hidden")
        hidden = 0;
    else if (arg == "--zero-length")
        zeroLength = true;
    else if (arg == "--folders")
        folders = true;
    else if (arg == "--single-thread")
        singleThread = true;
    else if (arg == "--archives")
        archives = 1;
    else if (arg == "--no-archives")
        archives = 0;
    else if (arg == "--no-excluded-folders")
        noExcludedFolders = true;
    else
        return false;
    return true;
}

void TOptionFlags::apply() const {
    TOptions& o = options();
    // The option has the opposite sense to the flag: hidden 1 stores 0. The initial -1 skips the
    // line and keeps the stored choice.
    if (hidden >= 0) o.excludeHidden = hidden ? 0 : 1;
    if (zeroLength) o.ignoreZeroLength = 0;
    if (folders) o.searchFolderNames = 1;
    if (singleThread) o.multiThreaded = 0;
    if (archives >= 0) o.searchArchives = static_cast<std::uint8_t>(archives);
    if (noExcludedFolders) {
        for (int i = 0; i < kExcludedFolderSlots; ++i) {
            o.excludedFolders[i][0] = 0;
            o.excludedFolderInForce[i] = 0;
            o.excludedFolderSubfolders[i] = 0;
        }
    }
}

TJobHost prepareSearch(TCliContext& ctx, const std::string& command, const TOptionFlags& flags,
                       const std::vector<std::string>& folders, EasyPar* easy, ExtPar* ext) {
    ctx.openStore();
    installArchiveReader();
    readDrives();
    // Comes after openStore, so that the flags override the stored options.
    flags.apply();
    if (!folders.empty()) checkStartFolders(command, folders);
    if (easy && ext) prepSearchDirs(false, *easy, *ext, frnSettings().optimizeSearchList);
    return TJobHost(ctx.host);
}

int endSearch(const std::string& command, TFunc& job, TRowOutput& output, int sortKind,
              const TListActions* actions) {
    // The message is out already (the job's Finish showed it); the old output file stays.
    if (!job.listError().empty()) return kExitFailure;
    TVLM* list = job.displayedList();
    // Read once here, so that an interrupt during the action or the printing is still told apart
    // from one that stopped the search.
    const bool stopped = interrupted();
    if (!list || list->Count() == 0) {
        // A saved list has its header row even without records.
        if (list && !output.write(*list)) return kExitInterrupted;
        output.commit();
        if (stopped) return kExitInterrupted;
        // The rows printed as they were found are in no list.
        return output.streamedRows() > 0 ? kExitOk : kExitNothingFound;
    }
    if (sortKind >= 0 && !list->Sort(sortKind))
        fail(command + ": --sort: the list could not be sorted: " + list->sortFailure());
    // A skipped action counts as done, so acted turns false only when actOnList reports failure.
    // The list is printed and committed even then.
    const bool acted = stopped || actions == nullptr || actOnList(*actions->terminal, *list, *actions);
    if (!output.write(*list)) return kExitInterrupted;
    output.commit();
    // Asks again, because an interrupt may have come since stopped was read; it outranks a failed
    // action in the exit code.
    if (stopped || interrupted()) return kExitInterrupted;
    return acted ? kExitOk : kExitFailure;
}

} // namespace ferrant::cli
