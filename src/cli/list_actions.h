#pragma once
// What the listing commands (find, dups, text) do with the list they found: delete the files
// (--delete trash|plain|overwrite), copy or move them into a folder (--copy-to, --move-to, with
// --keep-structure), and for a duplicates list choose which copies to act on (--select). The same
// runs as the desktop program's dialogs do the work; their questions are asked on the terminal
// (or answered by --yes, else No), their summary goes to stderr.

#include "cli/cli.h"

#include <cstdint>
#include <span>
#include <string>

namespace ferrant {
class TVLM;
} // namespace ferrant

namespace ferrant::cli {

struct TListActions {
    enum class TDelete : std::uint8_t { None, Trash, Plain, Overwrite };
    enum class TSelect : std::uint8_t { All, KeepNewest, KeepOldest };

    TDelete deleteMode = TDelete::None;
    std::string copyTo; // absolute, as given (need not exist yet)
    std::string moveTo;
    bool keepStructure = false;
    bool overwrite = false; // existing targets are replaced: --yes never agrees to that
    bool removeEmptyFolders = false;
    TSelect select = TSelect::All;
    bool selectGiven = false;
    // The selection by patterns of the desktop's "Selections" dialog: the rows whose name matches
    // selectName (ignoring case) and whose folder, with its trailing "/", matches selectFolder
    // (as it is); empty: not given. On a duplicates list they narrow what --select picks.
    std::string selectName;
    std::string selectFolder;
    // The terminal that asks the questions; set by the command before the action runs.
    TTerminalHost* terminal = nullptr;

    // Takes the action flag at args[i] (moving i past its value); false when args[i] is none of
    // them. --select is taken only when withSelect is set (duplicates lists).
    bool take(const std::string& command, std::span<const std::string> args, std::size_t& i, bool withSelect);
    // Ends the program for flags that do not go together. On a duplicates list an action needs
    // --select: acting on every row would leave a group without any of its copies.
    void check(const std::string& command, bool duplicates) const;
    bool any() const { return deleteMode != TDelete::None || !copyTo.empty() || !moveTo.empty(); }
};

// The action flags that take a value (for TCliCommand::valueFlags), and --select of the duplicates
// commands.
#define FERRANT_ACTION_VALUE_FLAGS "--delete --copy-to --move-to --select-name --select-folder "
#define FERRANT_SELECT_VALUE_FLAG "--select "

// The help lines of the action flags, and of --select for the duplicates commands.
#define FERRANT_ACTION_FLAGS_HELP                                                                            \
    "Acting on the found files (after the search; the list printed afterwards shows the outcome:\n"          \
    "deleted rows as kind 4, moved files in their new folder):\n"                                            \
    "  --delete MODE          delete them: trash (the desktop's trash), plain, or overwrite (35 passes,\n"   \
    "                         then deleted); hidden and read-only files are asked about\n"                   \
    "  --remove-empty-folders with --delete: remove a file's folder once it is empty, and folder rows\n"     \
    "                         that are empty\n"                                                              \
    "  --copy-to DIR          copy them into DIR (archive members are extracted); DIR may not lie inside\n"  \
    "                         the searched folders\n"                                                        \
    "  --move-to DIR          move them into DIR (the same rule)\n"                                          \
    "  --keep-structure       with --copy-to or --move-to: below DIR in their own folder path\n"             \
    "                         (/data/x/a.txt to /t lands as /t/data/x/a.txt)\n"                              \
    "  --overwrite            with --copy-to or --move-to: replace files that exist in DIR already;\n"       \
    "                         without it they are asked about on a terminal and kept otherwise. A\n"         \
    "                         file the run placed itself is never replaced by a later one of its name\n"     \
    "  --select-name PATTERN  act only on the rows whose name matches PATTERN (* and ?, any case; an\n"      \
    "                         archive member by its archive's name)\n"                                       \
    "  --select-folder PATTERN act only on the rows whose folder matches PATTERN, as it is: the folder\n"    \
    "                         ends in \"/\", so /data/ takes the files of /data, /data/* also those\n"       \
    "                         below it; with --select-name both must match\n"                                \
    "Questions are asked on the terminal; without one they are answered no, and --yes (before the\n"         \
    "command) answers yes, except the question to replace a file (that is --overwrite). Rows whose\n"        \
    "name or folder was cut short in the list are never acted on. The summary goes to stderr; exit\n"        \
    "status 2 when any file failed, was kept for a name taken in this run, or was copied but its source\n"   \
    "kept."
#define FERRANT_SELECT_FLAG_HELP                                                                             \
    "  --select RULE          which files of each group to act on: keep-newest (all but the newest of\n"     \
    "                         each group) or keep-oldest; an action needs it"

// Runs the action of actions over the finished list: every row, or the rows the --select rule
// picks, narrowed to those that --select-name and --select-folder choose. True when no selected entry failed
// (declined ones are not failures). Does nothing and answers true when no action was asked for.
bool actOnList(TTerminalHost& terminal, TVLM& list, const TListActions& actions);

} // namespace ferrant::cli
