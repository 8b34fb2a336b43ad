// ferrant-cli drives: the drive table, one tab-separated line per entry in table order, or with
// --human the disk overview's columns aligned under a header.

#include "cli/cli.h"
#include "core/disks/drive_grid.h"
#include "core/disks/drives.h"

#include <algorithm>
#include <vector>

namespace ferrant::cli {
namespace {

// The width of a cell as a terminal shows it: UTF-8 characters, not bytes.
std::size_t shownWidth(std::string_view text) {
    std::size_t n = 0;
    // Counts the bytes that start a character. UTF-8 continuation bytes have the form 10xxxxxx, so
    // masking with 0xC0 gives 0x80 for them alone: "é" is 0xC3 0xA9, where 0xC3 counts and 0xA9
    // does not, giving 1.
    for (const unsigned char c : text)
        n += (c & 0xC0u) != 0x80u;
    return n;
}

// Works in two passes, because a column's width depends on its longest cell in the whole table:
// first all the texts are collected, then the lines are padded and written.
void printHuman(const TDriveTable& table) {
    const auto& headers = driveColumnHeaders();
    std::vector<std::vector<std::string>> rows;
    // Columns before dcDrive are left out here and in the loop below, so cell c of a row is column
    // c + dcDrive of the table.
    rows.emplace_back(headers.begin() + dcDrive, headers.end());
    for (int i = 0; i < table.Count(); ++i) {
        auto texts = driveRowTexts(table.Objects(i));
        std::vector<std::string> row;
        for (int c = dcDrive; c < kDriveColumns; ++c)
            row.push_back(escapeField(texts[c]));
        rows.push_back(std::move(row));
    }
    // The header is row 0, so rows[0] exists even when there are no drives. It also sets the
    // number of columns, so no drive row may hold more cells than the header.
    std::vector<std::size_t> width(rows[0].size(), 0);
    for (const auto& row : rows)
        for (std::size_t c = 0; c < row.size(); ++c)
            width[c] = std::max(width[c], shownWidth(row[c]));
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            // The sizes are right-aligned, so that their decimal points line up.
            const bool right = c + dcDrive == dcCapacity || c + dcDrive == dcFree;
            // width[c] is the largest shownWidth in the column, so the subtraction cannot wrap
            // below zero. In a column 8 wide, a cell showing 5 characters gets 3 blanks.
            const std::string pad(width[c] - shownWidth(row[c]), ' ');
            // A left-aligned last column gets no padding, so lines do not end in blanks.
            line += right ? pad + row[c] : row[c] + (c + 1 < row.size() ? pad : "");
            if (c + 1 < row.size()) line += "  ";
        }
        writeLine(line);
    }
}

int runDrives(TCliContext&, std::span<const std::string> args) {
    bool human = false;
    for (const std::string& arg : args) {
        if (arg == "--human")
            human = true;
        else
            fail("drives: unexpected argument: " + arg);
    }
    // Comes after the argument check, so that a bad argument ends the program before the drives
    // are read, and before the table is used below.
    readDrives();
    const TDriveTable& table = driveTable();
    if (human) {
        printHuman(table);
        return kExitOk;
    }
    for (int i = 0; i < table.Count(); ++i) {
        const TmyDrive& d = table.Objects(i);
        // The order is the output format that the usage text promises, so a change here must be
        // made there too.
        const std::string fields[] = {
            d.drive,      d.root,   std::to_string(d.typeCode),   d.typeText,
            d.fileSystem, d.serial, std::to_string(d.totalBytes), std::to_string(d.freeBytes),
            d.displayName};
        std::string line = escapeField(fields[0]);
        for (std::size_t k = 1; k < std::size(fields); ++k)
            line += "\t" + escapeField(fields[k]);
        writeLine(line);
    }
    return kExitOk;
}

} // namespace

// A const object at namespace scope is local to its source file by default; extern makes it
// visible to the others.
extern const TCliCommand kCommand_drives{
    "drives",
    "show the drive table",
    "drives [--human]\n\n"
    "Prints one line per drive, fields separated by tabs: drive, root, type code, type text,\n"
    "file system, serial, total bytes, free bytes, display name. Backslash, tab and line breaks\n"
    "inside a field are written as \\\\, \\t, \\n and \\r.\n\n"
    "  --human                the disk overview's columns for people: drive, type, capacity and\n"
    "                         free space in GB, file system, label and serial, aligned under a\n"
    "                         header",
    &runDrives,
};

} // namespace ferrant::cli
