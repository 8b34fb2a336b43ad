// ferrant-cli largest: the disk overview's largest-files search below one folder.

#include "cli/cli.h"
#include "cli/folder_args.h"
#include "cli/search_run.h"
#include "core/engine/find_large.h"
#include "core/lists/vlm.h"
#include "core/platform/files.h"
#include "core/search/search_params.h"

#include <charconv>
#include <memory>

namespace ferrant::cli {
namespace {

// Every message of the command starts with this word, and the helpers for flags and folders are
// handed it for the same purpose.
const std::string kCmd = "largest";

// from_chars takes no leading blank or "+", so " 5" and "+5" fail, and a number too big for int
// comes back as an error in ec. For "12x" it stores 12 and stops at the "x", which the comparison
// of ptr with the end of the text then refuses.
int parseCount(const std::string& text) {
    int n = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // The message and the help spell the upper limit out as 100, so a change of
    // TFindLarge::kMaxCount has to be made there too.
    if (ec != std::errc() || ptr != text.data() + text.size() || n < 1 || n > TFindLarge::kMaxCount)
        fail(kCmd + ": -n: a number from 1 to 100: " + text);
    return n;
}

int runLargest(TCliContext& ctx, std::span<const std::string> args) {
    int count = 10;
    TOutputFlags output;
    std::vector<std::string> folders;
    TOptionFlags flags;
    bool flagsDone = false;
    // A flag with a value moves i on while it is read, so in "-n 5 DIR" the 5 never reaches the
    // folder list.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (flagsDone || arg.empty() || arg[0] != '-' || arg == "-")
            folders.push_back(arg);
        else if (arg == "--")
            flagsDone = true;
        else if (arg == "-n")
            count = parseCount(flagValue(kCmd, args, i));
        else if (output.take(kCmd, args, i))
            continue;
        else if (!flags.take(arg))
            fail(kCmd + ": unknown flag: " + arg + " (try largest --help)");
    }
    if (folders.size() != 1) fail(kCmd + ": one folder expected (try largest --help)");

    // A relative folder is taken from the working folder; a missing one gets the page's message.
    const bool isFolder = platform::isDirectory(folders[0]);
    // An argument that is no folder stays as typed and goes to prepareLargestSearch, while
    // prepareSearch gets an empty folder list for it.
    const std::string folder = isFolder ? folderArgument(kCmd, folders[0]) : folders[0];
    TJobHost host =
        prepareSearch(ctx, kCmd, flags, isFolder ? std::vector{folder} : std::vector<std::string>{});
    // Declared before job, both records are destroyed after it, so they stay valid for as long as
    // job exists.
    auto easy = std::make_unique<EasyPar>();
    auto ext = std::make_unique<ExtPar>();
    if (!prepareLargestSearch(folder, *easy, *ext)) return kExitFailure;
    TRowOutput rows(kCmd, output);
    TFindLarge job(true, count, *ext, *easy);
    runToEnd(job, host);
    return endSearch(kCmd, job, rows);
}

} // namespace

// A const object at namespace scope is local to its source file unless declared extern;
// commands.cpp needs the outside name to link.
extern const TCliCommand kCommand_largest{
    "largest",
    "list the largest files below a folder",
    "largest [-n N] [FLAGS] FOLDER\n\n"
    "Lists the N largest files (1 to 100, default 10) in FOLDER and all folders below it, largest\n"
    "first, in the line format of find (see find --help).\n\n"
    "  -n N                   how many files to list\n" FERRANT_OUTPUT_FLAGS_HELP
    "Option flags (override the stored options for this run):\n" FERRANT_OPTION_FLAGS_HELP "\n"
    "Exit status: 0 files found, 1 nothing found, 2 bad input or a failure, 130 interrupted: Ctrl-C\n"
    "(or SIGTERM, SIGHUP) stops the search and prints the largest files found so far.",
    &runLargest,
    "-n " FERRANT_OUTPUT_VALUE_FLAGS,
};

} // namespace ferrant::cli
