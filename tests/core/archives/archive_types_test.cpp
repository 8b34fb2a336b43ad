/*
 * Pins the lookups behind AcceptsExtension: an extension gives an archive type number, a search
 * mode gives a function number, and the two together pick one cell of the options grid. The first
 * two tests check each mapping alone. The third switches cells on through archiveChoice and asks
 * for the combined answer, so it fails too when either mapping shifts. The last one covers cutting
 * the extension off a file name and recognising executables.
 */
#include "core/archives/archive_types.h"

#include <gtest/gtest.h>

namespace ferrant {
namespace {

TEST(ArchiveTypes, ExtensionsMapToTheirTypeIgnoringCase) {
    struct Case {
        const char* ext;
        // 0 means the extension belongs to no archive type.
        int type;
    };
    const Case cases[] = {
        {".zip", 1},
        {".ZIP", 1},
        {".docx", 1},
        {".Jar", 1},
        {".sxw", 1},
        {".war", 1},
        {".xpi", 1},
        {".mmap", 1},
        {".u3i", 1},
        {".dgn", 1},
        {".wmd", 1},
        {".cab", 2},
        {".arj", 3},
        {".lzh", 4},
        {".rar", 5},
        {".tar", 6},
        {".7z", 7},
        {".7Z", 7},
        // Not in the table: compressed tars by their short names, partial and dotless forms.
        {".tgz", 0},
        {".gz", 0},
        {".tar.gz", 0},
        {".exe", 0},
        {"zip", 0},
        {".zipx", 0},
        {".zi", 0},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(archiveTypeOfExtension(c.ext), c.type) << c.ext;
}

TEST(ArchiveTypes, ModesUseTheirGridColumn) {
    EXPECT_EQ(archiveFunctionOfMode(TMode::Find), 1);
    EXPECT_EQ(archiveFunctionOfMode(TMode::Same), 2);
    EXPECT_EQ(archiveFunctionOfMode(TMode::Text), 3);
    EXPECT_EQ(archiveFunctionOfMode(TMode::DupSetSub), 2); // sub-jobs of the duplicates-by-set search
    EXPECT_EQ(archiveFunctionOfMode(TMode::DupSet), 2);
    EXPECT_EQ(archiveFunctionOfMode(TMode::Large), 1); // largest files
    // 0 means no grid column, so a mode that gives 0 has no cell that could switch it on.
    EXPECT_EQ(archiveFunctionOfMode(TMode::Disk), 0);
    EXPECT_EQ(archiveFunctionOfMode(TMode::None), 0);
}

TEST(ArchiveTypes, AcceptsExtensionFollowsTheGridCellOfModeAndType) {
    TOptions opts{};
    // Only ZIP for duplicates and 7Z for text search are on.
    archiveChoice(opts, TArchiveFunction::DuplicateFiles, TArchiveType::ZIP) = 1;
    archiveChoice(opts, TArchiveFunction::SearchText, TArchiveType::SevenZip) = 1;

    // .docx has type 1 just like .zip, and Same, DupSetSub and DupSet share function 2, so one
    // cell answers all three checks.
    EXPECT_TRUE(AcceptsExtension(TMode::Same, ".docx", opts));
    EXPECT_TRUE(AcceptsExtension(TMode::DupSetSub, ".zip", opts));
    EXPECT_TRUE(AcceptsExtension(TMode::DupSet, ".ZIP", opts));
    // Find and Large use column 1 and Text column 3; the ZIP cell of column 2 must not leak into
    // them.
    EXPECT_FALSE(AcceptsExtension(TMode::Find, ".zip", opts));
    EXPECT_FALSE(AcceptsExtension(TMode::Large, ".zip", opts));
    EXPECT_FALSE(AcceptsExtension(TMode::Text, ".zip", opts));
    EXPECT_TRUE(AcceptsExtension(TMode::Text, ".7z", opts));
    EXPECT_FALSE(AcceptsExtension(TMode::Same, ".7z", opts));

    // Every cell on: each table extension is accepted in every scanning mode, others never.
    for (std::uint8_t& cell : opts.archiveChoice)
        cell = 1;
    for (TMode mode :
         {TMode::DupSetSub, TMode::Find, TMode::Same, TMode::Text, TMode::DupSet, TMode::Large}) {
        for (const char* ext : {".zip", ".docx", ".cab", ".arj", ".lzh", ".rar", ".tar", ".7z"})
            EXPECT_TRUE(AcceptsExtension(mode, ext, opts)) << static_cast<int>(mode) << ext;
        for (const char* ext : {".tgz", ".exe", ".txt", ""})
            EXPECT_FALSE(AcceptsExtension(mode, ext, opts)) << ext;
    }
    // Even with every cell set, Disk accepts nothing, because its function is 0.
    EXPECT_FALSE(AcceptsExtension(TMode::Disk, ".zip", opts));
}

TEST(ArchiveTypes, ExtensionOfANameAndExecutables) {
    EXPECT_EQ(fileExtension("report.docx"), ".docx");
    // The extension starts at the last dot, so this name yields .gz, which the first test maps to
    // type 0.
    EXPECT_EQ(fileExtension("a.tar.gz"), ".gz");
    EXPECT_EQ(fileExtension("README"), "");
    EXPECT_TRUE(isExecutableExtension(".EXE"));
    EXPECT_TRUE(isExecutableExtension(".exe"));
    EXPECT_FALSE(isExecutableExtension(".exe2"));
}

} // namespace
} // namespace ferrant
