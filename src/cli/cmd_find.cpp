// ferrant-cli find: the file search of the extended page, from flags, printed as the result list.

#include "cli/cli.h"
#include "cli/list_actions.h"
#include "cli/search_run.h"
#include "cli/search_specs.h"
#include "core/disks/drives.h"
#include "core/engine/archive_reader_hook.h"
#include "core/engine/jobs.h"
#include "core/lists/vlm.h"
#include "core/platform/files.h"
#include "core/search/search_params.h"
#include "core/settings/frn_ini.h"
#include "core/settings/options.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace ferrant::cli {
namespace {

const std::string kCmd = "find";

struct TFindArgs {
    std::vector<std::string> patterns;
    std::vector<std::string> excluded;
    std::vector<std::pair<std::string, bool>> excludedDirs; // folder, with its subfolders
    std::vector<std::string> folders;
    bool subdirs = true;
    std::string size, date, attr, sort, output;
    TOptionFlags flags;
    TListActions actions;
};

void addText(std::vector<std::string>& list, const std::string& flag, const std::string& text,
             std::size_t room) {
    if (text.empty()) fail(kCmd + ": " + flag + ": empty value");
    if (text.size() > room)
        fail(kCmd + ": " + flag + ": longer than " + std::to_string(room) + " bytes: " + text);
    if (list.size() >= static_cast<std::size_t>(kMaxFolders))
        fail(kCmd + ": " + flag + ": at most 100 values");
    list.push_back(text);
}

// DIR or DIR/** as an absolute folder with a trailing "/" and its subfolder flag.
std::pair<std::string, bool> excludedDir(const std::string& arg) {
    std::string dir = arg;
    bool subfolders = false;
    if (dir.size() >= 3 && dir.compare(dir.size() - 3, 3, "/**") == 0) {
        subfolders = true;
        dir.resize(dir.size() - 3);
        if (dir.empty()) dir = "/";
    }
    if (dir.empty()) fail(kCmd + ": --exclude-dir: empty value");
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(dir, ec).lexically_normal();
    std::string path = platform::withTrailingSlash(ec ? dir : abs.string());
    if (path.size() > kPathBytes - 1) fail(kCmd + ": --exclude-dir: path too long: " + arg);
    return {path, subfolders};
}

TFindArgs parseArgs(std::span<const std::string> args) {
    TFindArgs a;
    bool flagsDone = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (flagsDone || arg.empty() || arg[0] != '-' || arg == "-") {
            a.folders.push_back(arg);
        } else if (arg == "--") {
            flagsDone = true;
        } else if (arg == "-n") {
            addText(a.patterns, arg, flagValue(kCmd, args, i), kPatternBytes - 1);
        } else if (arg == "-x") {
            addText(a.excluded, arg, flagValue(kCmd, args, i), kPatternBytes - 1);
        } else if (arg == "--exclude-dir") {
            if (a.excludedDirs.size() >= static_cast<std::size_t>(kMaxFolders))
                fail(kCmd + ": --exclude-dir: at most 100 values");
            a.excludedDirs.push_back(excludedDir(flagValue(kCmd, args, i)));
        } else if (arg == "--no-subdirs") {
            a.subdirs = false;
        } else if (arg == "--size") {
            a.size = flagValue(kCmd, args, i);
        } else if (arg == "--date") {
            a.date = flagValue(kCmd, args, i);
        } else if (arg == "--attr") {
            a.attr = flagValue(kCmd, args, i);
        } else if (arg == "--sort") {
            a.sort = flagValue(kCmd, args, i);
        } else if (arg == "--output") {
            a.output = flagValue(kCmd, args, i);
        } else if (!a.flags.take(arg) && !a.actions.take(kCmd, args, i, false)) {
            fail(kCmd + ": unknown flag: " + arg + " (try find --help)");
        }
    }
    if (a.folders.empty()) fail(kCmd + ": no folder given (try find --help)");
    if (a.folders.size() > static_cast<std::size_t>(kMaxFolders)) fail(kCmd + ": at most 100 folders");
    a.actions.check(kCmd, false);
    return a;
}

// The extended page's record of the arguments.
std::unique_ptr<ExtPar> buildExtPar(const TFindArgs& a) {
    auto ext = std::make_unique<ExtPar>();
    if (a.patterns.empty()) setFixedText(ext->filePatterns[0], "*");
    for (std::size_t i = 0; i < a.patterns.size(); ++i)
        setFixedText(ext->filePatterns[i], a.patterns[i]);
    for (std::size_t i = 0; i < a.excluded.size(); ++i)
        setFixedText(ext->exclPatterns[i], a.excluded[i]);
    const std::vector<std::string> folders = startFolders(kCmd, a.folders);
    for (std::size_t i = 0; i < folders.size(); ++i) {
        setFixedText(ext->dirs[i], folders[i]);
        ext->dirSearch[i] = 1;
        ext->dirSubdirs[i] = a.subdirs ? 1 : 0;
    }
    for (std::size_t i = 0; i < a.excludedDirs.size(); ++i) {
        setFixedText(ext->exclDirs[i], a.excludedDirs[i].first);
        ext->exclDirSearch[i] = 1;
        ext->exclDirSubdirs[i] = a.excludedDirs[i].second ? 1 : 0;
    }
    std::string error;
    if (!a.size.empty() && !parseSizeSpec(a.size, *ext, error)) fail(kCmd + ": --size: " + error);
    if (!a.date.empty() && !parseDateSpec(a.date, *ext, error)) fail(kCmd + ": --date: " + error);
    if (!a.attr.empty() && !parseAttrLetters(a.attr, *ext, error)) fail(kCmd + ": --attr: " + error);
    return ext;
}

int runFind(TCliContext& ctx, std::span<const std::string> args) {
    TFindArgs a = parseArgs(args);
    int sortKind = -1;
    if (!a.sort.empty()) {
        sortKind = sortKindOf(a.sort);
        if (sortKind < 0) fail(kCmd + ": --sort: unknown kind: " + a.sort + " (try find --help)");
    }
    std::unique_ptr<ExtPar> ext = buildExtPar(a);
    auto easy = std::make_unique<EasyPar>();

    ctx.openStore();
    installArchiveReader();
    readDrives();
    a.flags.apply();
    prepSearchDirs(false, *easy, *ext, frnSettings().optimizeSearchList);

    TJobHost host(ctx.host);
    if (!checkExtPar(kModeFind, *ext, true, options().textExclusions)) return kExitFailure;
    TRowOutput output(kCmd, a.output);
    TFind job(false, *easy, *ext);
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
    "exactly (never act on such a row), else 0.\n\n"
    "  -n PATTERN             a name pattern (\"*\" any run of characters, \"?\" one character, case\n"
    "                         ignored); repeat for more; without -n every name matches\n"
    "  -x PATTERN             leave out names matching PATTERN; repeat for more\n"
    "  --exclude-dir DIR      leave out the files of DIR (its subfolders are still searched)\n"
    "  --exclude-dir DIR/**   leave out DIR and everything below it\n"
    "  --no-subdirs           search only the folders themselves\n"
    "  --size SPEC            +10M larger than, -1K smaller than, =5 or 5 exactly, 1K..2M from..to\n"
    "                         (both included); units none (bytes), K, M, G (1024-based, also KB..)\n"
    "  --date SPEC            modification date: >2024-01-01 after that day (from the next day on),\n"
    "                         <2024-01-01 before it, =2024-01-01 on it; with a time (\"2024-01-01\n"
    "                         12:00\") to the minute; 2024-01-01..2024-02-01 from..to (both days\n"
    "                         included; a time on the first date compares both ends to the minute,\n"
    "                         a missing second time is then 23:59)\n"
    "  --attr LETTERS         only files with at least one of the attributes a, r, h, s\n"
    "  --sort KIND            sort the list: size, size-desc, name, name-desc, folder, folder-desc,\n"
    "                         date, date-desc, attr, attr-desc (otherwise in the order found)\n"
    "  --output FILE          write the lines to FILE instead of stdout\n"
    "Option flags (override the stored options for this run):\n" FERRANT_OPTION_FLAGS_HELP "\n"
    FERRANT_ACTION_FLAGS_HELP "\n"
    "The FILE of --output is replaced only by a run that ends: a run that finds nothing leaves it\n"
    "empty, a failed run leaves it as it was.\n"
    "Exit status: 0 files found, 1 nothing found, 2 bad input or a failure (also a file that could\n"
    "not be deleted, copied or moved), 130 interrupted: Ctrl-C (or SIGTERM, SIGHUP) stops the search\n"
    "and prints what was found so far, without acting on it; during an action it stops the action\n"
    "before its next file; during the printing it stops the printing.",
    &runFind,
};

} // namespace ferrant::cli
