#pragma once
// The flags of the find command, shared by every command that searches like the extended page
// (find, dups): name patterns, excluded names and folders, the subfolder switch, size, date and
// attribute filters, the sort kind, the output file, the option flags and the folders.

#include "cli/search_run.h"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ferrant {
struct EasyPar;
struct ExtPar;
} // namespace ferrant

namespace ferrant::cli {

struct TFindArgs {
    std::vector<std::string> patterns;
    std::vector<std::string> excluded;
    std::vector<std::pair<std::string, bool>> excludedDirs; // folder, with its subfolders
    std::vector<std::string> folders;
    bool subdirs = true;
    std::string size, date, attr, sort, output;
    TOptionFlags flags;
};

// A command's own flags besides find's: true when it took args[i] (moving i on past a value).
using TExtraFlag = std::function<bool(std::span<const std::string> args, std::size_t& i)>;

// Parses find's flags and the folders of command; ends the program with a message on a bad flag
// or value, or when no folder is given.
TFindArgs parseFindArgs(const std::string& command, std::span<const std::string> args,
                        const TExtraFlag& extra = {});

// The extended page's record of the arguments (folders made absolute); ends the program on a bad
// value.
std::unique_ptr<ExtPar> buildFindExtPar(const std::string& command, const TFindArgs& a);

// The steps before a search over ext runs: the settings store opened, the archive reader
// installed, the drive table read, the option flags applied and the folder lists prepared.
void prepareSearchRun(TCliContext& ctx, const TFindArgs& a, const EasyPar& easy, const ExtPar& ext);

// The help lines of find's flags (without --sort and --output), for the commands' usage texts.
#define FERRANT_FIND_FILTER_HELP                                                                             \
    "  -n PATTERN             a name pattern (\"*\" any run of characters, \"?\" one character, case\n" \
    "                         ignored); repeat for more; without -n every name matches\n" \
    "  -x PATTERN             leave out names matching PATTERN; repeat for more\n" \
    "  --exclude-dir DIR      leave out the files of DIR (its subfolders are still searched)\n" \
    "  --exclude-dir DIR/**   leave out DIR and everything below it\n" \
    "  --no-subdirs           search only the folders themselves\n" \
    "  --size SPEC            +10M larger than, -1K smaller than, =5 or 5 exactly, 1K..2M from..to\n" \
    "                         (both included); units none (bytes), K, M, G (1024-based, also KB..)\n" \
    "  --date SPEC            modification date: >2024-01-01 after that day (from the next day on),\n" \
    "                         <2024-01-01 before it, =2024-01-01 on it; with a time (\"2024-01-01\n" \
    "                         12:00\") to the minute; 2024-01-01..2024-02-01 from..to (both days\n" \
    "                         included; a time on the first date compares both ends to the minute,\n" \
    "                         a missing second time is then 23:59)\n" \
    "  --attr LETTERS         only files with at least one of the attributes a, r, h, s\n"

} // namespace ferrant::cli
