// ferrant-cli empty: the system panel's clean-up of the temporary or the cache folder.

#include "cli/cli.h"
#include "core/fileops/empty_folder.h"
#include "core/platform/folders.h"
#include "core/platform/oledate.h"
#include "core/search/conversions.h"
#include "core/search/messages.h"

#include <charconv>

namespace ferrant::cli {
namespace {

const std::string kCmd = "empty";

// The whole text must be a number: for "24h" from_chars stops at the h, so ptr is not at the end
// and the value is refused. Writing !(hours >= 0) instead of hours < 0 also refuses "nan", which
// compares false with everything, and the upper limit refuses "inf".
double parseHours(const std::string& text) {
    double hours = -1;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), hours);
    if (ec != std::errc() || ptr != text.data() + text.size() || !(hours >= 0) || hours > 1e6)
        fail(kCmd + ": --keep-recent: a number of hours, 0 or more: " + text);
    return hours;
}

const char* eventText(TEmptyEvent event) {
    switch (event) {
    case TEmptyEvent::Deleted: return "deleted";
    case TEmptyEvent::WouldDelete: return "would delete";
    case TEmptyEvent::NotDeleted: return "not deleted";
    }
    // Reached only for a value outside the enumeration. The switch has no default, so compilers
    // can warn when a new event is not handled.
    return "";
}

int runEmpty(TCliContext& ctx, std::span<const std::string> args) {
    std::string which;
    bool dryRun = false;
    // Negative means that --keep-recent was not given. parseHours never returns a negative number,
    // so the two cannot be confused.
    double hours = -1;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--dry-run")
            dryRun = true;
        else if (arg == "--keep-recent")
            hours = parseHours(flagValue(kCmd, args, i));
        else if (!arg.empty() && arg[0] == '-')
            fail(kCmd + ": unknown flag: " + arg + " (try empty --help)");
        else if (which.empty())
            which = arg;
        else
            fail(kCmd + ": unexpected argument: " + arg);
    }
    // This also catches a missing argument, as which is then still empty.
    if (which != "temp" && which != "cache") fail(kCmd + ": temp or cache expected (try empty --help)");
    // The program's own temporary folder is known, so that the run leaves it alone.
    ctx.readSettings();
    const bool temp = which == "temp";
    const std::string folder = temp ? platform::platformTempFolder() : platform::internetCacheFolder();
    if (folder.empty()) fail(kCmd + ": the " + which + " folder is not available");
    // Only a missing flag gets the default, so an explicit "--keep-recent 0" stays 0 for temp too.
    if (hours < 0) hours = temp ? 24 : 0;

    TEmptyRequest request;
    request.keepRecentFiles = hours > 0;
    // OLE dates count in days, hence the division: 36 hours put the limit 1.5 days back. With 0
    // hours the limit is simply now, and keepRecentFiles is off.
    request.timeLimit = platform::oleDateNow() - hours / 24.0;
    request.dryRun = dryRun;
    std::string line; // one buffer for all the lines: a cache may hold millions of files
    // The listener holds a reference to line, so it must not be called after this function
    // returns. writeLine can end the program from inside emptyFolder, so a closed pipe stops the
    // clean-up partway.
    request.listener = [&line](TEmptyEvent event, std::string_view dir, std::string_view name,
                               std::int64_t size) {
        // assign and the appends reuse the memory that line already has, so a new row rarely
        // allocates.
        line.assign(eventText(event));
        line += '\t';
        // Folder and name make up one output field and nothing is put between them, so dir has to
        // bring its own closing slash.
        appendEscaped(line, dir);
        appendEscaped(line, name);
        line += '\t';
        line += std::to_string(size);
        writeLine(line);
    };
    const TEmptyFolderResult r = emptyFolder(folder, request);
    // For a dry run the length of "Deleted" is cut off the front of this text, so message 59 must
    // go on starting with that word. The exact byte count is added because getSizeText gives a
    // form meant for reading.
    const std::string summary = formatMessage(59, r.deletedCount, getSizeText(r.deletedSize));
    // "Deleted files: ..." becomes "Would delete files: ..." for a dry run.
    writeLine((dryRun ? "Would delete" + summary.substr(std::string("Deleted").size()) : summary) + " (" +
              std::to_string(r.deletedSize) + " bytes) in " + escapeField(folder));
    if (r.notDeletedCount > 0) writeLine("Not deleted: " + std::to_string(r.notDeletedCount));
    // One file that could not be deleted is enough for the failure code, even when the others are
    // gone.
    return r.notDeletedCount > 0 ? kExitFailure : kExitOk;
}

} // namespace

extern const TCliCommand kCommand_empty{
    "empty",
    "empty the temporary or the cache folder",
    "empty temp|cache [--dry-run] [--keep-recent HOURS]\n\n"
    "Deletes the files in the temporary folder ($TMPDIR, else /tmp) or the cache folder\n"
    "($XDG_CACHE_HOME, else ~/.cache) and the folders left empty, as the system panel's \"Empty\"\n"
    "does. Only this user's own regular files are deleted: files of other users, sockets, FIFOs,\n"
    "device nodes and symbolic links stay, links are never followed, other file systems mounted\n"
    "below the folder are not entered, and Ferrant's working folders (FRNTmp, and the FRNRun-\n"
    "folders of running programs) are left alone.\n\n"
    "  --dry-run              delete nothing; list what would be deleted\n"
    "  --keep-recent HOURS    keep files changed within the last HOURS hours (default: 24 for\n"
    "                         temp, 0 for cache; 0 keeps nothing)\n\n"
    "Prints one line per file, fields separated by tabs: \"deleted\" (\"would delete\", \"not\n"
    "deleted\"), the path and the size in bytes; then the totals, and \"Not deleted: N\" when some\n"
    "files could not be deleted.\n\n"
    "Exit status: 0 done, 2 bad input or some files not deleted.",
    &runEmpty,
    "--keep-recent ",
};

} // namespace ferrant::cli
