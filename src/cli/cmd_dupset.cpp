// ferrant-cli dupset: duplicates of the files of source folders within search folders, as the
// "Dup.Files by Set" page finds them, printed like dups.

#include "cli/cli.h"
#include "cli/dup_output.h"
#include "cli/folder_args.h"
#include "cli/search_run.h"
#include "core/duplicates/dup_set.h"
#include "core/search/search_params.h"

#include <memory>
#include <vector>

namespace ferrant::cli {
namespace {

const std::string kCmd = "dupset";

// The parsed command line. parseArgs checks lengths and counts while filling it, and
// buildDupSetPar relies on that when it copies the lists into numbered slots.
struct TDupSetArgs {
    std::vector<std::string> sources, searches, patterns, excluded;
    TOutputFlags output;
    TDupChoices choices;
    TOptionFlags flags;
};

// Adds a -n or -x value, or ends the program. The length limit is one less than kPatternBytes,
// which leaves room for the end marker. The count is tested before the value goes in: with 99
// values the 100th is accepted, with 100 the next is refused.
void addTo(std::vector<std::string>& list, const std::string& flag, const std::string& value) {
    if (value.empty()) fail(kCmd + ": " + flag + ": empty value");
    if (value.size() > kPatternBytes - 1) fail(kCmd + ": " + flag + ": longer than 200 bytes: " + value);
    if (list.size() >= static_cast<std::size_t>(kMaxFolders))
        fail(kCmd + ": " + flag + ": at most 100 values");
    list.push_back(value);
}

TDupSetArgs parseArgs(std::span<const std::string> args) {
    TDupSetArgs a;
    // Null until the first --source or --search, then it stays on that set until the other flag
    // comes: "--source a b --search c" puts a and b in sources and c in searches. Repeating a flag
    // adds to its set and does not start it anew.
    std::vector<std::string>* folders = nullptr; // the set that plain arguments go to
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--source") {
            folders = &a.sources;
        } else if (arg == "--search") {
            folders = &a.searches;
        } else if (arg == "-n") {
            addTo(a.patterns, arg, flagValue(kCmd, args, i));
        } else if (arg == "-x") {
            addTo(a.excluded, arg, flagValue(kCmd, args, i));
        } else if (a.output.take(kCmd, args, i)) {
        } else if (a.choices.take(arg) || a.flags.take(arg)) {
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            // Comes after the tests for known flags, so a mistyped flag is reported and not taken
            // for a folder. A lone "-" passes on to the folder branches.
            fail(kCmd + ": unknown flag: " + arg + " (try dupset --help)");
        } else if (!folders) {
            fail(kCmd + ": " + arg + ": a folder belongs after --source or --search");
        } else {
            if (folders->size() >= static_cast<std::size_t>(kMaxFolders))
                fail(kCmd + ": at most 100 folders a set");
            // The length is checked on what folderArgument returns, since that is the text stored,
            // while the message shows the argument as typed.
            std::string folder = folderArgument(kCmd, arg);
            if (folder.size() > kPathBytes - 1) fail(kCmd + ": path too long: " + arg);
            folders->push_back(folder);
        }
    }
    // Can only be tested after the loop, as the sets may come in either order. It also catches
    // "--source --search x", where --source is followed by no folder.
    if (a.sources.empty()) fail(kCmd + ": no source folder given (try dupset --help)");
    if (a.searches.empty()) fail(kCmd + ": no search folder given (try dupset --help)");
    return a;
}

std::unique_ptr<DupSetPar> buildDupSetPar(const TDupSetArgs& a) {
    auto par = std::make_unique<DupSetPar>();
    // Without -n the single pattern "*" takes slot 0, and the loop below has nothing to copy. With
    // -n the patterns fill the slots from 0, so "*" must not be set as well.
    if (a.patterns.empty()) setFixedText(par->fileFilters[0], "*");
    for (std::size_t i = 0; i < a.patterns.size(); ++i)
        setFixedText(par->fileFilters[i], a.patterns[i]);
    for (std::size_t i = 0; i < a.excluded.size(); ++i)
        setFixedText(par->exclPatterns[i], a.excluded[i]);
    for (std::size_t i = 0; i < a.sources.size(); ++i) {
        setFixedText(par->srcDirs[i], a.sources[i]);
        // Each folder in use needs both marks, one to be searched and one to include its
        // subfolders; the command has no flag to turn either off.
        par->srcDirSearch[i] = par->srcDirSubdirs[i] = 1;
    }
    for (std::size_t i = 0; i < a.searches.size(); ++i) {
        setFixedText(par->searchDirs[i], a.searches[i]);
        par->searchDirSearch[i] = par->searchDirSubdirs[i] = 1;
    }
    a.choices.applyTo(par->sameContent, par->sameName, par->ignoreExt);
    return par;
}

// Follows the same order as dups: options are prepared before the check, and the output is created
// only for an accepted search. No actions are passed to endDupSearch, so the groups are only
// printed.
int runDupSet(TCliContext& ctx, std::span<const std::string> args) {
    TDupSetArgs a = parseArgs(args);
    std::unique_ptr<DupSetPar> par = buildDupSetPar(a);
    auto easy = std::make_unique<EasyPar>();
    TJobHost host = prepareSearch(ctx, kCmd, a.flags);
    if (!checkDupSetPar(*par, true, true)) return kExitFailure;
    TRowOutput output(kCmd, a.output);
    TDupSet job(*par, *easy);
    runToEnd(job, host);
    return endDupSearch(kCmd, job, output);
}

} // namespace

// The last entry must name the flags that take a value: with "-n " in it, "-n --help" is a pattern
// and not a request for help. --source and --search are not listed, because they only switch the
// set, so "--source --help" shows the help.
extern const TCliCommand kCommand_dupset{
    "dupset",
    "find duplicates of the files of source folders within search folders",
    "dupset --source DIR... --search DIR... [--content] [--name] [--ignore-ext] [-n PATTERN]...\n"
    "       [-x PATTERN]... [FLAGS]\n\n"
    "Scans the source folders (files matching -n, every file without it) and the search folders\n"
    "(every file), both with their subfolders and without the files matching -x, and prints the\n"
    "groups that hold a file of each set, in dups' line format. Source files that only duplicate\n"
    "each other are not listed; a file reached through both sets counts as a source file. The\n"
    "counters go to stderr.\n\n" FERRANT_DUP_CHOICES_HELP
    "  -n PATTERN             a name pattern for the source files; repeat for more\n"
    "  -x PATTERN             leave out names matching PATTERN in both sets; repeat for "
    "more\n" FERRANT_OUTPUT_FLAGS_HELP
    "Option flags (override the stored options for this run):\n" FERRANT_OPTION_FLAGS_HELP "\n"
    "Exit status: 0 duplicates found, 1 none (\"No duplicate files founds.\"), 2 bad input.",
    &runDupSet,
    "-n -x " FERRANT_OUTPUT_VALUE_FLAGS,
};

} // namespace ferrant::cli
