#pragma once
// The folder and filter flags of find, which the text command takes as well: parsing them and
// building the extended page's record from them.

#include "cli/list_actions.h"
#include "cli/search_run.h"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ferrant {
struct ExtPar;
}

namespace ferrant::cli {

struct TFindArgs {
    std::vector<std::string> patterns;
    std::vector<std::string> excluded;
    std::vector<std::pair<std::string, bool>> excludedDirs; // folder, with its subfolders
    std::vector<std::string> folders;                       // every argument that is no flag
    bool subdirs = true;
    std::string size, date, attr, sort;
    TOutputFlags output;
    TOptionFlags flags;
    TListActions actions; // what to do with the found files (--delete, --copy-to, --move-to)
};

// A command's own flags: takes args[i] (moving i on past a value it reads) and answers true, or
// answers false when args[i] is none of them.
using TExtraFlags = std::function<bool(std::span<const std::string> args, std::size_t& i)>;

// Parses find's flags for command (the name its messages start with); extra is asked first for
// every flag. Ends the program (exit 2) on an unknown flag or a bad value, on action flags that
// do not go together, and when more than 100 folders are given.
// For a duplicates list (duplicatesList set) --select is taken as well, and an action without it
// is refused.
TFindArgs parseFindArgs(const std::string& command, std::span<const std::string> args,
                        const TExtraFlags& extra = {}, bool duplicatesList = false);

// The extended page's record of the arguments: the size, date and attribute filters (checked
// first), the folders (which must exist; at least one), patterns, excluded patterns and folders.
// startFoldersOut, when given, gets the start folders as startFolders made them. Ends the program
// on a bad value.
std::unique_ptr<ExtPar> buildExtPar(const std::string& command, const TFindArgs& a,
                                    std::vector<std::string>* startFoldersOut = nullptr);

// The sort kind of --sort, -1 without it; ends the program on an unknown kind.
int sortKindArgument(const std::string& command, const TFindArgs& a);

} // namespace ferrant::cli

// find's flags that take a value, for TCliCommand::valueFlags.
#define FERRANT_FIND_VALUE_FLAGS                                                                             \
    "-n -x --exclude-dir --size --date --attr --sort " FERRANT_OUTPUT_VALUE_FLAGS FERRANT_ACTION_VALUE_FLAGS

// The help lines of find's folder and filter flags.
#define FERRANT_FIND_FLAGS_HELP                                                                              \
    "  -n PATTERN             a name pattern (\"*\" any run of characters, \"?\" one character, case\n"      \
    "                         ignored); repeat for more; without -n every name matches\n"                    \
    "  -x PATTERN             leave out names matching PATTERN; repeat for more\n"                           \
    "  --exclude-dir DIR      leave out the files of DIR (its subfolders are still searched)\n"              \
    "  --exclude-dir DIR/**   leave out DIR and everything below it\n"                                       \
    "  --no-subdirs           search only the folders themselves\n"                                          \
    "  --size SPEC            +10M larger than, -1K smaller than, =5 or 5 exactly, 1K..2M from..to\n"        \
    "                         (both included); units none (bytes), K, M, G (1024-based, also KB..)\n"        \
    "  --date SPEC            modification date: >2024-01-01 after that day (from the next day on),\n"       \
    "                         <2024-01-01 before it, =2024-01-01 on it; with a time (\"2024-01-01\n"         \
    "                         12:00\") to the minute, but a time of 00:00 compares by day;\n"                \
    "                         2024-01-01..2024-02-01 from..to (both days included; a time other\n"           \
    "                         than 00:00 on the first date compares both ends to the minute, a\n"            \
    "                         missing second time is then 23:59). Files without a date never match\n"        \
    "  --attr LETTERS         only files with at least one of the attributes a, r, h, s\n"                   \
    "  --sort KIND            sort the list: size, size-desc, name, name-desc, folder, folder-desc,\n"       \
    "                         date, date-desc, attr, attr-desc (otherwise in the order "                     \
    "found)\n" FERRANT_OUTPUT_FLAGS_HELP
