// ferrant-cli drives: the drive table, one tab-separated line per entry in table order.

#include "cli/cli.h"
#include "core/disks/drives.h"

namespace ferrant::cli {
namespace {

// Reads the drives, then turns each table entry into nine text fields and prints them as one line.
// Arguments are refused before the drives are read. The context is not used, so this command opens
// neither the settings nor the store.
int runDrives(TCliContext&, std::span<const std::string> args) {
    if (!args.empty()) fail("drives: unexpected argument: " + args[0]);
    readDrives();
    const TDriveTable& table = driveTable();
    for (int i = 0; i < table.Count(); ++i) {
        const TmyDrive& d = table.Objects(i);
        const std::string fields[] = {
            d.drive,      d.root,   std::to_string(d.typeCode),   d.typeText,
            d.fileSystem, d.serial, std::to_string(d.totalBytes), std::to_string(d.freeBytes),
            d.displayName};
        // The first field goes in before the loop so that tabs stand only between fields: nine
        // fields, eight tabs, and an empty field still keeps its column.
        std::string line = escapeField(fields[0]);
        for (std::size_t k = 1; k < std::size(fields); ++k)
            line += "\t" + escapeField(fields[k]);
        writeLine(line);
    }
    return kExitOk;
}

} // namespace

// A const object at namespace scope has internal linkage unless it is declared extern, so the word
// is needed for other source files to refer to this entry.
extern const TCliCommand kCommand_drives{
    "drives",
    "show the drive table",
    "drives\n\n"
    "Prints one line per drive, fields separated by tabs: drive, root, type code, type text,\n"
    "file system, serial, total bytes, free bytes, display name. Backslash, tab and line breaks\n"
    "inside a field are written as \\\\, \\t, \\n and \\r.",
    &runDrives,
};

} // namespace ferrant::cli
