#pragma once
// The run of a search command (find, text, dups, dupset, largest) around its job: the flags that
// override the options record for one run, the steps before the job and the end of the run.

#include "cli/cli.h"
#include "cli/job_host.h"
#include "cli/row_output.h"

#include <string>
#include <vector>

namespace ferrant {
struct EasyPar;
struct ExtPar;
class TFunc;
} // namespace ferrant

namespace ferrant::cli {

struct TListActions;

// The option flags of a search run; unset ones leave the stored options as they are.
struct TOptionFlags {
    int hidden = -1;         // --hidden 1 (find hidden entries), --no-hidden 0 (exclude them)
    bool zeroLength = false; // --zero-length: find empty files too
    bool folders = false;    // --folders: match folder names as well
    bool singleThread = false;
    int archives = -1; // --archives 1, --no-archives 0
    bool noExcludedFolders = false;

    // Takes a flag of this set; false when arg is none of them.
    bool take(const std::string& arg);
    // Applies the flags to the process-wide options record (for this run only: it is not saved).
    void apply() const;
};

// The help lines of those flags, for the commands' usage texts.
#define FERRANT_OPTION_FLAGS_HELP                                                                            \
    "  --hidden               find hidden files and folders (names beginning with \".\")\n"                  \
    "  --no-hidden            leave out hidden files and folders themselves (the files inside a\n"           \
    "                         hidden folder are still found when their names are not hidden)\n"              \
    "  --zero-length          find empty files too\n"                                                        \
    "  --folders              match folder names as well (folders are listed as rows of kind 5)\n"           \
    "  --archives             look inside archives\n"                                                        \
    "  --no-archives          do not look inside archives\n"                                                 \
    "  --single-thread        scan with one worker; text: search one file after another\n"                   \
    "  --no-excluded-folders  ignore the excluded folders of the options (by default /usr/ is one)\n"        \
    "Without these flags the options stored in the settings store apply."

// The steps of a search command between its arguments and its job, in this order: opens the
// settings store, installs the archive reader, reads the drive table, applies flags to the
// options record, checks the start folders (checkStartFolders; an empty list is not checked) and,
// given both pages, prepares the folder lists from them (prepSearchDirs). Answers the host that
// the checks of the parameter records and the job then run under, which from here on turns the
// stop signals into Stop. Ends the program as checkStartFolders does.
TJobHost prepareSearch(TCliContext& ctx, const std::string& command, const TOptionFlags& flags,
                       const std::vector<std::string>& folders = {}, EasyPar* easy = nullptr,
                       ExtPar* ext = nullptr);

// How a search command ends once its job's run has ended, over the list the job shows
// (displayedList): a list failure (already shown) gives kExitFailure and leaves the output
// untouched; otherwise the list is sorted by sortKind (when not negative; a failed sort ends the
// program naming its cause), written and committed. The
// result: kExitInterrupted when an interrupt stopped the search or the printing, else kExitOk,
// or kExitNothingFound for an empty list and no rows printed by the output's stream.
// With actions, the action runs on the sorted list before it is printed, unless the search was
// interrupted (a partial list is no ground for deleting or moving files); a failed entry then
// gives kExitFailure, an interrupt during the action kExitInterrupted.
int endSearch(const std::string& command, TFunc& job, TRowOutput& output, int sortKind = -1,
              const TListActions* actions = nullptr);

} // namespace ferrant::cli
