/*
 * Makes the start folders of a search uniform and warns about those that will yield little.
 * folderArgument brings one path into absolute form with a trailing slash; startFolders does so
 * for a list, then sorts it and drops duplicates. checkStartFolders relies on that form when it
 * compares the folders with the excluded ones.
 */
#include "cli/folder_args.h"

#include "cli/cli.h"
#include "core/platform/files.h"
#include "core/search/mask.h"
#include "core/search/search_params.h"
#include "core/settings/options.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace ferrant::cli {

std::string folderArgument(const std::string& command, const std::string& arg) {
    if (arg.empty() || !platform::isDirectory(arg))
        fail(command + (platform::fileExists(arg) ? ": not a folder: " : ": no such folder: ") + arg);
    std::error_code ec;
    // Resolved by text alone: "../x" in /home/a gives /home/x. Symbolic links are not followed.
    std::filesystem::path abs = std::filesystem::absolute(arg, ec).lexically_normal();
    std::string path = ec ? arg : abs.string();
    return platform::withTrailingSlash(path);
}

std::vector<std::string> startFolders(const std::string& command, const std::vector<std::string>& args) {
    std::vector<std::string> folders;
    folders.reserve(args.size());
    for (const std::string& arg : args) {
        folders.push_back(folderArgument(command, arg));
        if (folders.back().size() > kPathBytes - 1) fail(command + ": path too long: " + arg);
    }
    std::sort(folders.begin(), folders.end());
    // unique drops only neighbours that are equal, so it needs the sort before it: "/b", "/a/",
    // "/a" end as "/a/", "/b/".
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    return folders;
}

void checkStartFolders(const std::string& command, const std::vector<std::string>& folders) {
    std::size_t readable = 0;
    for (const std::string& folder : folders) {
        std::string reason;
        if (platform::canReadFolder(folder, reason))
            ++readable;
        else
            std::fprintf(stderr, "ferrant-cli: %s: cannot read the folder %s: %s\n", command.c_str(),
                         folder.c_str(), reason.c_str());
    }
    // One readable folder is enough to go on; an empty list ends the program here too.
    if (readable == 0) fail(command + ": no start folder could be read");
    const TOptions& o = options();
    for (const std::string& folder : folders) {
        // The first empty slot ends the list of excluded folders.
        for (int i = 0; i < kExcludedFolderSlots && o.excludedFolders[i][0] != '\0'; ++i) {
            if (o.excludedFolderInForce[i] == 0) continue;
            const std::string excluded =
                platform::withTrailingSlash(std::string(fixedText(o.excludedFolders[i])));
            // An excluded "/data/" matches the start folder "/data/" itself, and "/data/x/" only
            // when its subfolder flag is set.
            if (excluded != folder && !(o.excludedFolderSubfolders[i] != 0 && isSubFolder(excluded, folder)))
                continue;
            std::fprintf(stderr,
                         "ferrant-cli: %s: %s lies in %s, an excluded folder of the options "
                         "(--no-excluded-folders searches it)\n",
                         command.c_str(), folder.c_str(), excluded.c_str());
            // One message per start folder, even if several exclusions cover it.
            break;
        }
    }
}

} // namespace ferrant::cli
