// ferrant-cli dups: the duplicate search of the extended page, from flags, printed as the
// duplicates list.

#include "cli/cli.h"
#include "cli/dup_output.h"
#include "cli/find_args.h"
#include "cli/list_actions.h"
#include "cli/search_run.h"
#include "core/duplicates/dup_job.h"
#include "core/engine/jobs.h"
#include "core/search/search_params.h"
#include "core/settings/options.h"

#include <memory>

namespace ferrant::cli {
namespace {

// The prefix of this command's error messages. The unnamed namespace lets other command files have
// a kCmd of their own without a clash at link time.
const std::string kCmd = "dups";

int runDups(TCliContext& ctx, std::span<const std::string> args) {
    TDupChoices choices;
    // The callback passes an argument to choices.take, so the duplicate flags are picked up in the
    // same pass as find's. It captures choices by reference, so choices is complete only when
    // parsing has returned.
    TFindArgs a = parseFindArgs(
        kCmd, args, [&](std::span<const std::string>, std::size_t& i) { return choices.take(args[i]); },
        true);
    // The parser shared with find accepts --sort, so it has to be refused here; fail does not
    // return.
    if (!a.sort.empty()) fail(kCmd + ": --sort: the duplicates list keeps its groups in the order found");
    std::unique_ptr<ExtPar> ext = buildExtPar(kCmd, a);
    // The search block is built as for find, and the duplicate choices are then added to it. This
    // has to precede the check below, which judges the finished block.
    choices.applyTo(ext->sameContent, ext->sameName, ext->ignoreExt);
    auto easy = std::make_unique<EasyPar>();

    TJobHost host = prepareSearch(ctx, kCmd, a.flags, {}, easy.get(), ext.get());
    // Runs after prepareSearch, which is given the option flags of this run, because the check
    // reads options(). A refused search returns before the row output is created.
    if (!checkExtPar(TMode::Same, *ext, true, options().textExclusions)) return kExitFailure;
    TRowOutput output(kCmd, a.output);
    TSame job(false, *easy, *ext);
    runToEnd(job, host);
    // The actions are passed on by address, so the terminal has to be set before endDupSearch,
    // whose result becomes the exit code.
    a.actions.terminal = &ctx.host;
    return endDupSearch(kCmd, job, output, &a.actions);
}

} // namespace

extern const TCliCommand kCommand_dups{
    "dups",
    "find duplicate files by content and/or name",
    "dups [--content] [--name] [--ignore-ext] [FLAGS] FOLDER...\n\n"
    "Searches the folders as find does and prints the files that have duplicates, group by group,\n"
    "in find's line format; the group field carries the group number (1, 2, ...). Without --name\n"
    "the groups come largest size first; with --name alone in name order. A file found twice (a\n"
    "folder reached through a link or a bind mount, overlapping folders) or under two hard-linked\n"
    "names is in its group once. The counters (found files, duplicate groups, duplicate files,\n"
    "duplicate size) go to stderr; files and size count what deleting all but one file of each\n"
    "group would free (a file with another name frees nothing).\n\n" FERRANT_DUP_CHOICES_HELP
        FERRANT_FIND_FLAGS_HELP
    "  (--sort is not taken: the list keeps its groups together)\n" FERRANT_ACTION_FLAGS_HELP
    "\n" FERRANT_SELECT_FLAG_HELP "\n"
    "Option flags (override the stored options for this run):\n" FERRANT_OPTION_FLAGS_HELP "\n"
    "Exit status: 0 duplicates found, 1 none (\"No duplicate files founds.\"), 2 bad input or a\n"
    "failure, 130 interrupted: Ctrl-C stops the search and prints the groups found so far.",
    &runDups,
    FERRANT_FIND_VALUE_FLAGS FERRANT_SELECT_VALUE_FLAG,
};

} // namespace ferrant::cli
