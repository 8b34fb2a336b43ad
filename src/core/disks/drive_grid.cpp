/*
 * Turns a drive record into the texts of one grid row and decides which drives get a row and which
 * are short of space; the header and row arrays are filled by position, so both must follow the
 * order of TDriveColumn.
 */
#include "core/disks/drive_grid.h"

#include <cstdio>

namespace ferrant {

const std::array<const char*, kDriveColumns>& driveColumnHeaders() {
    static const std::array<const char*, kDriveColumns> headers = {
        "", "", "Drive", "Type", "Capacity", "Free", "Filesystem", "Label", "Volume Serial"};
    return headers;
}

std::string gigabyteText(std::int64_t bytes) {
    char text[64];
    std::snprintf(text, sizeof text, "%4.2f GB", static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0));
    return text;
}

std::array<std::string, kDriveColumns> driveRowTexts(const TmyDrive& drive) {
    return {std::to_string(drive.totalBytes),
            std::to_string(drive.freeBytes),
            drive.drive,
            drive.typeText,
            gigabyteText(drive.totalBytes),
            gigabyteText(drive.freeBytes),
            drive.fileSystem,
            drive.displayName,
            drive.serial};
}

bool driveShown(const TmyDrive& drive, bool onlyHardDisks, bool ignoreCdDvd) {
    if (ignoreCdDvd && drive.typeCode == driveCdRom) return false;
    if (onlyHardDisks && drive.typeCode != driveFixed) return false;
    return true;
}

bool driveFreeLow(const TmyDrive& drive) {
    if (drive.typeCode == driveCdRom) return false;
    // Strictly less than a tenth: of 100 bytes, 9 free is low and 10 is not. A drive with both
    // sizes 0 compares 0 > 0 and is not flagged.
    return static_cast<double>(drive.totalBytes) / 100.0 * 10.0 > static_cast<double>(drive.freeBytes);
}

} // namespace ferrant
