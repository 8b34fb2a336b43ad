// The drive grid's texts and rules: the GB format, the red "Free" rule and the two filters.

#include "core/disks/drive_grid.h"

#include <gtest/gtest.h>

namespace ferrant {
namespace {

// Counts in steps of 1024, so one GB here is 1073741824 bytes.
constexpr std::int64_t kGB = 1024LL * 1024 * 1024;

TmyDrive drive(std::uint8_t type, std::int64_t total, std::int64_t free) {
    TmyDrive d;
    d.drive = "/d";
    d.typeCode = type;
    d.typeText = driveTypeText(type);
    d.totalBytes = total;
    d.freeBytes = free;
    return d;
}

TEST(DriveGrid, GigabyteTexts) {
    EXPECT_EQ(gigabyteText(0), "0.00 GB");
    EXPECT_EQ(gigabyteText(100 * kGB), "100.00 GB");
    EXPECT_EQ(gigabyteText(kGB / 2), "0.50 GB");
    // This is 1.234 GB, which two decimals show as 1.23.
    EXPECT_EQ(gigabyteText(kGB * 1234 / 1000), "1.23 GB");
    // The row shows the total as a plain byte count but the free space in GB.
    const auto texts = driveRowTexts(drive(driveFixed, 100 * kGB, 5 * kGB));
    EXPECT_EQ(texts[dcTotalBytes], std::to_string(100 * kGB));
    EXPECT_EQ(texts[dcFree], "5.00 GB");
    EXPECT_EQ(texts[dcType], "fixed");
}

TEST(DriveGrid, FreeIsRedBelowATenthExceptOnCdRomsAndUnreadDrives) {
    // Exactly a tenth free, 10 of 100 GB, is not yet red, while one byte less is. A disc with
    // nothing free stays plain because of its type, and the unread drive, with a total and free
    // space of zero, is not marked either.
    struct Case {
        std::uint8_t type;
        std::int64_t total, free;
        bool red;
    } cases[] = {
        {driveFixed, 100 * kGB, 5 * kGB, true},      {driveFixed, 100 * kGB, 10 * kGB, false},
        {driveFixed, 100 * kGB, 10 * kGB - 1, true}, {driveCdRom, 100 * kGB, 0, false},
        {driveNetwork, 100 * kGB, 1, true},          {driveUnknown, 0, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(driveFreeLow(drive(c.type, c.total, c.free)), c.red) << int(c.type) << " " << c.free;
}

TEST(DriveGrid, Filters) {
    const TmyDrive cd = drive(driveCdRom, 1, 0), fixed = drive(driveFixed, 1, 1),
                   net = drive(driveNetwork, 1, 1), unread = drive(driveUnknown, 0, 0);
    // (onlyHardDisks, ignoreCdDvd) -> shown for cd, fixed, network, unread
    EXPECT_FALSE(driveShown(cd, false, true));
    EXPECT_TRUE(driveShown(cd, false, false));
    EXPECT_TRUE(driveShown(unread, false, true)); // its type was never read
    // The hard disk filter hides the disc even with the CD filter off, and also the unread drive,
    // since its type is not known to be fixed.
    for (const TmyDrive* d : {&cd, &net, &unread})
        EXPECT_FALSE(driveShown(*d, true, false));
    // A fixed drive passes with both filters on.
    EXPECT_TRUE(driveShown(fixed, true, true));
    EXPECT_TRUE(driveShown(net, false, true));
}

} // namespace
} // namespace ferrant
