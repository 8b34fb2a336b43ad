/*
 * Turns the argument list of a search command into the ExtPar record the engine takes, in two
 * steps. parseFindArgs sorts the arguments into a TFindArgs and keeps the size, date, attribute
 * and sort values as plain text. buildExtPar interprets the first three and copies names and
 * folders into the fixed tables of the record, while sortKindArgument handles the last. The limits
 * on number and length checked while parsing are what keep the table writes of the second step in
 * range.
 */
#include "cli/find_args.h"

#include "cli/folder_args.h"
#include "cli/search_specs.h"
#include "core/platform/files.h"
#include "core/search/search_params.h"

#include <filesystem>

namespace ferrant::cli {
namespace {

// room is the longest text the table slot can hold; callers pass kPatternBytes - 1, which leaves
// one byte for the terminating zero.
void addText(const std::string& command, std::vector<std::string>& list, const std::string& flag,
             const std::string& text, std::size_t room) {
    if (text.empty()) fail(command + ": " + flag + ": empty value");
    if (text.size() > room)
        fail(command + ": " + flag + ": longer than " + std::to_string(room) + " bytes: " + text);
    // Tested before the push, so a list can reach kMaxFolders entries but not pass it. buildExtPar
    // uses the position in the list as table index without a check of its own.
    if (list.size() >= static_cast<std::size_t>(kMaxFolders))
        fail(command + ": " + flag + ": at most 100 values");
    list.push_back(text);
}

// DIR or DIR/** as an absolute folder with a trailing "/" and its subfolder flag.
std::pair<std::string, bool> excludedDir(const std::string& command, const std::string& arg) {
    std::string dir = arg;
    bool subfolders = false;
    if (dir.size() >= 3 && dir.compare(dir.size() - 3, 3, "/**") == 0) {
        subfolders = true;
        dir.resize(dir.size() - 3);
        if (dir.empty()) dir = "/";
    }
    if (dir.empty()) fail(command + ": --exclude-dir: empty value");
    std::error_code ec;
    // The path is worked out from its text alone: with /home as working folder, "x/../y" becomes
    // /home/y. The folder need not exist, unlike a start folder.
    std::filesystem::path abs = std::filesystem::absolute(dir, ec).lexically_normal();
    // If the absolute path cannot be made, the argument is used as it was given.
    std::string path = platform::withTrailingSlash(ec ? dir : abs.string());
    // Measured after the path is made absolute and has its slash, since that is the form stored in
    // the table.
    if (path.size() > kPathBytes - 1) fail(command + ": --exclude-dir: path too long: " + arg);
    return {path, subfolders};
}

} // namespace

// The order of the tests matters: folders and "--" first, then the command's own flags through
// extra, then find's, then the output, option and action flags. An argument that none of them
// takes is an error.
TFindArgs parseFindArgs(const std::string& command, std::span<const std::string> args,
                        const TExtraFlags& extra, bool duplicatesList) {
    TFindArgs a;
    bool flagsDone = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (flagsDone || arg.empty() || arg[0] != '-' || arg == "-") {
            a.folders.push_back(arg);
        } else if (arg == "--") {
            flagsDone = true;
        } else if (extra && extra(args, i)) {
            continue;
        } else if (arg == "-n") {
            addText(command, a.patterns, arg, flagValue(command, args, i), kPatternBytes - 1);
        } else if (arg == "-x") {
            addText(command, a.excluded, arg, flagValue(command, args, i), kPatternBytes - 1);
        } else if (arg == "--exclude-dir") {
            if (a.excludedDirs.size() >= static_cast<std::size_t>(kMaxFolders))
                fail(command + ": --exclude-dir: at most 100 values");
            a.excludedDirs.push_back(excludedDir(command, flagValue(command, args, i)));
        } else if (arg == "--no-subdirs") {
            a.subdirs = false;
        } else if (arg == "--size") {
            // Given twice, the last value wins, as for --date, --attr and --sort; the patterns and
            // excluded folders collect instead.
            a.size = flagValue(command, args, i);
        } else if (arg == "--date") {
            a.date = flagValue(command, args, i);
        } else if (arg == "--attr") {
            a.attr = flagValue(command, args, i);
        } else if (arg == "--sort") {
            a.sort = flagValue(command, args, i);
        } else if (a.output.take(command, args, i)) {
            continue;
        } else if (!a.flags.take(arg) && !a.actions.take(command, args, i, duplicatesList)) {
            fail(command + ": unknown flag: " + arg + " (try " + command + " --help)");
        }
    }
    if (a.folders.size() > static_cast<std::size_t>(kMaxFolders)) fail(command + ": at most 100 folders");
    // Runs after the loop because whether action flags go together can be judged only when all of
    // them are known.
    a.actions.check(command, duplicatesList);
    return a;
}

// Expects a as parseFindArgs returns it: its lists are already short enough for the tables that
// the loops below index.
std::unique_ptr<ExtPar> buildExtPar(const std::string& command, const TFindArgs& a,
                                    std::vector<std::string>* startFoldersOut) {
    auto ext = std::make_unique<ExtPar>();
    // The values first, so that a value mistaken for a folder ("--size DIR") is named as the
    // value it is.
    std::string error;
    if (!a.size.empty() && !parseSizeSpec(a.size, *ext, error)) fail(command + ": --size: " + error);
    if (!a.date.empty() && !parseDateSpec(a.date, *ext, error)) fail(command + ": --date: " + error);
    if (!a.attr.empty() && !parseAttrLetters(a.attr, *ext, error)) fail(command + ": --attr: " + error);
    if (a.folders.empty()) fail(command + ": no folder given (try " + command + " --help)");
    // Without a pattern, the first slot gets "*", which matches every name.
    if (a.patterns.empty()) setFixedText(ext->filePatterns[0], "*");
    for (std::size_t i = 0; i < a.patterns.size(); ++i)
        setFixedText(ext->filePatterns[i], a.patterns[i]);
    for (std::size_t i = 0; i < a.excluded.size(); ++i)
        setFixedText(ext->exclPatterns[i], a.excluded[i]);
    // May be shorter than a.folders, since duplicates are dropped, so the loop below runs over
    // this list and not over the arguments.
    const std::vector<std::string> folders = startFolders(command, a.folders);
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
    if (startFoldersOut) *startFoldersOut = folders;
    return ext;
}

// Negative results have two meanings that are kept apart here: no --sort returns -1, while a
// negative answer from sortKindOf is an unknown name and ends the program.
int sortKindArgument(const std::string& command, const TFindArgs& a) {
    if (a.sort.empty()) return -1;
    const int kind = sortKindOf(a.sort);
    if (kind < 0) fail(command + ": --sort: unknown kind: " + a.sort + " (try " + command + " --help)");
    return kind;
}

} // namespace ferrant::cli
