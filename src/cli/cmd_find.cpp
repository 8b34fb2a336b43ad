// ferrant-cli find: the file search of the extended page, from flags, printed as the result list.

#include "cli/cli.h"
#include "cli/find_args.h"
#include "cli/search_run.h"
#include "cli/search_specs.h"
#include "core/engine/jobs.h"
#include "core/lists/vlm.h"
#include "core/search/search_params.h"
#include "core/settings/frn_ini.h"
#include "core/settings/options.h"

#include <memory>
#include <vector>

namespace ferrant::cli {
namespace {

const std::string kCmd = "find";

int runFind(TCliContext& ctx, std::span<const std::string> args) {
    TFindArgs a = parseFindArgs(kCmd, args);
    int sortKind = -1;
    if (!a.sort.empty()) {
        sortKind = sortKindOf(a.sort);
        if (sortKind < 0) fail(kCmd + ": --sort: unknown kind: " + a.sort + " (try find --help)");
    }
    std::unique_ptr<ExtPar> ext = buildFindExtPar(kCmd, a);
    auto easy = std::make_unique<EasyPar>();

    prepareSearchRun(ctx, a, *easy, *ext);

    TJobHost host(ctx.host);
    if (!checkExtPar(kModeFind, *ext, true, options().textExclusions)) return kExitFailure;
    TFind job(false, *easy, *ext);
    runToEnd(job, host);
    TVLM* list = job.resultList();
    if (!list || list->Count() == 0) return kExitNothingFound;
    if (sortKind >= 0) list->Sort(sortKind); // a failed sort has said so and keeps the list order
    writeRows(*list, a.output);
    return kExitOk;
}

} // namespace

extern const TCliCommand kCommand_find{
    "find",
    "search folders for files by name, size, date and attributes",
    "find [FLAGS] FOLDER...\n\n"
    "Searches the folders (and their subfolders) as the extended search page does and prints the\n"
    "found files, one line each, fields separated by tabs: kind (1 file, 5 folder, 6 archive\n"
    "member), group, size in bytes, modification date (YYYY-MM-DD HH:MM:SS, local time),\n"
    "attributes (a archive, s system, r read-only, h hidden; \"-\" where not set), folder, name,\n"
    "member path (archive members), line text (empty here). Backslash, tab and line breaks inside\n"
    "a field are written as \\\\, \\t, \\n and \\r. Names longer than 200 bytes and folders longer\n"
    "than 255 bytes are cut, as in every result list.\n\n"
    FERRANT_FIND_FILTER_HELP "\n"
    "  --sort KIND            sort the list: size, size-desc, name, name-desc, folder, folder-desc,\n"
    "                         date, date-desc, attr, attr-desc (otherwise in the order found)\n"
    "  --output FILE          write the lines to FILE instead of stdout\n"
    "Option flags (override the stored options for this run):\n" FERRANT_OPTION_FLAGS_HELP "\n"
    "Exit status: 0 files found, 1 nothing found, 2 bad input. Ctrl-C stops the search and prints\n"
    "what was found so far.",
    &runFind,
};

} // namespace ferrant::cli
