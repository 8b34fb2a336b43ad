#include "cli/find_args.h"

#include "cli/cli.h"
#include "cli/search_specs.h"
#include "core/disks/drives.h"
#include "core/engine/archive_reader_hook.h"
#include "core/platform/files.h"
#include "core/search/search_params.h"
#include "core/settings/frn_ini.h"

#include <filesystem>

namespace ferrant::cli {
namespace {

void addText(const std::string& kCmd, std::vector<std::string>& list, const std::string& flag, const std::string& text,
             std::size_t room) {
    if (text.empty()) fail(kCmd + ": " + flag + ": empty value");
    if (text.size() > room)
        fail(kCmd + ": " + flag + ": longer than " + std::to_string(room) + " bytes: " + text);
    if (list.size() >= static_cast<std::size_t>(kMaxFolders))
        fail(kCmd + ": " + flag + ": at most 100 values");
    list.push_back(text);
}

// DIR or DIR/** as an absolute folder with a trailing "/" and its subfolder flag.
std::pair<std::string, bool> excludedDir(const std::string& kCmd, const std::string& arg) {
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

} // namespace

TFindArgs parseFindArgs(const std::string& kCmd, std::span<const std::string> args, const TExtraFlag& extra) {
    TFindArgs a;
    bool flagsDone = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (flagsDone || arg.empty() || arg[0] != '-' || arg == "-") {
            a.folders.push_back(arg);
        } else if (arg == "--") {
            flagsDone = true;
        } else if (arg == "-n") {
            addText(kCmd, a.patterns, arg, flagValue(kCmd, args, i), kPatternBytes - 1);
        } else if (arg == "-x") {
            addText(kCmd, a.excluded, arg, flagValue(kCmd, args, i), kPatternBytes - 1);
        } else if (arg == "--exclude-dir") {
            if (a.excludedDirs.size() >= static_cast<std::size_t>(kMaxFolders))
                fail(kCmd + ": --exclude-dir: at most 100 values");
            a.excludedDirs.push_back(excludedDir(kCmd, flagValue(kCmd, args, i)));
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
        } else if (!a.flags.take(arg) && !(extra && extra(args, i))) {
            fail(kCmd + ": unknown flag: " + arg + " (try " + kCmd + " --help)");
        }
    }
    if (a.folders.empty()) fail(kCmd + ": no folder given (try " + kCmd + " --help)");
    if (a.folders.size() > static_cast<std::size_t>(kMaxFolders)) fail(kCmd + ": at most 100 folders");
    return a;
}

std::unique_ptr<ExtPar> buildFindExtPar(const std::string& kCmd, const TFindArgs& a) {
    auto ext = std::make_unique<ExtPar>();
    if (a.patterns.empty()) setFixedText(ext->filePatterns[0], "*");
    for (std::size_t i = 0; i < a.patterns.size(); ++i)
        setFixedText(ext->filePatterns[i], a.patterns[i]);
    for (std::size_t i = 0; i < a.excluded.size(); ++i)
        setFixedText(ext->exclPatterns[i], a.excluded[i]);
    for (std::size_t i = 0; i < a.folders.size(); ++i) {
        std::string folder = folderArgument(kCmd, a.folders[i]);
        if (folder.size() > kPathBytes - 1) fail(kCmd + ": path too long: " + a.folders[i]);
        setFixedText(ext->dirs[i], folder);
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

void prepareSearchRun(TCliContext& ctx, const TFindArgs& a, const EasyPar& easy, const ExtPar& ext) {
    ctx.openStore();
    installArchiveReader();
    readDrives();
    a.flags.apply();
    prepSearchDirs(false, easy, ext, frnSettings().optimizeSearchList);
}

} // namespace ferrant::cli
