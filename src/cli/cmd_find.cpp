// ferrant-cli find: the file search of the extended page, from flags, printed as the result list.

#include "cli/cli.h"
#include "cli/find_args.h"
#include "cli/search_run.h"
#include "core/engine/jobs.h"
#include "core/lists/vlm.h"
#include "core/platform/cpus.h"
#include "core/search/search_params.h"
#include "core/settings/options.h"

#include <memory>

namespace ferrant::cli {
namespace {

// Turns the flags into an ExtPar, runs a TFind job over it and leaves the sorting, the printing,
// the actions on the found files and the exit code to endSearch. All that can be judged from the
// command line alone is parsed first; then come the store, the drives and the option flags, and
// only then the checks that need them. The job and the output exist only once those checks have
// passed.
const std::string kCmd = "find";

// A list that is only printed, unsorted and not acted on, is printed as the scan finds its rows
// instead of being kept first. Where the scan runs on several CPUs at once, keeping the list costs
// it nothing (a thread of its own stores the records) and the rows print on several threads at the
// end, so there the list is kept.
bool printsAsFound(const TFindArgs& a, int sortKind) {
    return sortKind < 0 && !a.actions.any() && (!options().multiThreaded || platform::usableCpus() <= 1);
}

int runFind(TCliContext& ctx, std::span<const std::string> args) {
    TFindArgs a = parseFindArgs(kCmd, args);
    const int sortKind = sortKindArgument(kCmd, a);
    std::vector<std::string> folders;
    std::unique_ptr<ExtPar> ext = buildExtPar(kCmd, a, &folders);
    auto easy = std::make_unique<EasyPar>();

    TJobHost host = prepareSearch(ctx, kCmd, a.flags, folders, easy.get(), ext.get());
    if (!checkExtPar(TMode::Find, *ext, true, options().textExclusions)) return kExitFailure;
    TRowOutput output(kCmd, a.output);
    TFind job(false, *easy, *ext);
    if (printsAsFound(a, sortKind)) job.rowStream = output.stream();
    runToEnd(job, host);
    a.actions.terminal = &ctx.host;
    return endSearch(kCmd, job, output, sortKind, &a.actions);
}

} // namespace

extern const TCliCommand kCommand_find{
    "find",
    "search folders for files by name, size, date and attributes",
    "find [FLAGS] FOLDER...\n\n"
    "Searches the folders (and their subfolders) as the extended search page does and prints the\n"
    "found files, one line each, fields separated by tabs: kind (1 file, 5 folder, 6 archive\n"
    "member), group, size in bytes, modification date (YYYY-MM-DD HH:MM:SS, local time, the\n"
    "fraction of a second dropped; empty when the date is unknown or out of range), attributes\n"
    "(a archive, s system, r read-only, h hidden; \"-\" where not set), folder, name, member path\n"
    "(archive members), line text (empty here), cut. Backslash, tab and line breaks inside a\n"
    "field are written as \\\\, \\t, \\n and \\r, other control bytes as \\xHH. Names of 200 bytes or\n"
    "more and folders of 255 bytes or more are cut, as in every result list: cut is 1 when\n"
    "the row's name or folder (or member path) was cut, so that the row does not name its file\n"
    "exactly (never act on such a row), else 0.\n\n" FERRANT_FIND_FLAGS_HELP
    "Option flags (override the stored options for this run):\n" FERRANT_OPTION_FLAGS_HELP
    "\n" FERRANT_ACTION_FLAGS_HELP "\n"
    "The FILE of --output or --save is replaced only once all rows are written: a run that finds\n"
    "nothing leaves it empty (or with the header row alone, in the forms other than tsv), a search\n"
    "stopped by Ctrl-C leaves what it found, while a failed run or one stopped during the printing\n"
    "leaves the file as it was.\n"
    "Exit status: 0 files found, 1 nothing found, 2 bad input or a failure (also a file that could\n"
    "not be deleted, copied or moved), 130 interrupted: Ctrl-C (or SIGTERM, SIGHUP) stops the search\n"
    "and prints what was found so far, without acting on it; during an action it stops the action\n"
    "before its next file; during the printing it stops the printing.",
    &runFind,
    FERRANT_FIND_VALUE_FLAGS,
};

} // namespace ferrant::cli
