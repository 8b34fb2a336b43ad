#pragma once
// The texts and rules of the disk overview's drive grid, shared by the desktop program's grid and
// ferrant-cli's table for people.

#include "core/disks/drives.h"

#include <array>
#include <cstdint>
#include <string>

namespace ferrant {

// Columns of the drive grid. The first two are hidden and hold the byte counts for sorting.
enum TDriveColumn : int {
    dcTotalBytes = 0,
    dcFreeBytes = 1,
    dcDrive = 2,
    dcType = 3,
    dcCapacity = 4,
    dcFree = 5,
    dcFileSystem = 6,
    dcLabel = 7,
    dcSerial = 8,
    kDriveColumns = 9,
};

// The headers of the columns ("" for the two hidden ones).
const std::array<const char*, kDriveColumns>& driveColumnHeaders();

// bytes / 2^30 with "%4.2f GB".
std::string gigabyteText(std::int64_t bytes);

// The cell texts of one drive, column by column.
std::array<std::string, kDriveColumns> driveRowTexts(const TmyDrive& drive);

// True when the drive gets a row: not a CD-ROM drive while ignoreCdDvd, and only a fixed drive
// while onlyHardDisks.
bool driveShown(const TmyDrive& drive, bool onlyHardDisks, bool ignoreCdDvd);

// True when the "Free" cell is drawn in red: less than a tenth of the capacity free, except on
// CD-ROM drives (always full) and drives whose size could not be read.
bool driveFreeLow(const TmyDrive& drive);

} // namespace ferrant
