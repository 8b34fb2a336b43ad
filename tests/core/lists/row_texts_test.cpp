/*
 * Checks how a found record turns into what a result row shows: its cell texts, attribute letters
 * and background colour, whether its kind can be selected, and which sort number a column maps to.
 * The tests call these functions directly on records built by row, with no list behind them. The
 * size and date test changes the process-wide locale, so it sets "C" first and goes back to it
 * afterwards.
 */
#include "core/lists/row_texts.h"
#include "core/platform/oledate.h"
#include "core/search/search_params.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>

namespace ferrant {
namespace {

// Zeroing the record first gives every field a known value, and group -1 means no group, so a test
// sets only the fields it looks at.
TFoundRecord row(std::uint8_t kind, const std::string& name, const std::string& folder) {
    TFoundRecord rec;
    std::memset(&rec, 0, sizeof rec);
    rec.kind = kind;
    rec.group = -1;
    setShortString(rec.name, name);
    setShortString(rec.folder, folder);
    return rec;
}

TEST(RowTexts, NameColumnByKind) {
    EXPECT_EQ(cellText(row(kKindFile, "a.txt", "/d/"), kColName, true), "a.txt");
    TFoundRecord folder = row(kKindFolder, "", "/d/sub/");
    EXPECT_EQ(cellText(folder, kColName, true), "*Folder*");
    EXPECT_EQ(cellText(folder, kColFolder, true), "/d/sub/");
    TFoundRecord member = row(kKindArchiveMember, "x.zip", "/d/");
    setShortString(member.member.memberPath, "docs/a.txt");
    // The cell takes the last component of memberPath and puts the archive's name in brackets
    // behind it; "/" and "\" both end a component.
    EXPECT_EQ(cellText(member, kColName, true), "a.txt*(x.zip)");
    setShortString(member.member.memberPath, "docs\\b.txt");
    EXPECT_EQ(cellText(member, kColName, true), "b.txt*(x.zip)");
    EXPECT_EQ(cellText(member, kColCheck, true), "");
    EXPECT_EQ(cellText(member, kGridColumns, true), "");
}

// Each letter has a fixed place and "-" marks a clear bit. kAttrDirectory has no letter, so the
// last case still gives four characters.
TEST(RowTexts, AttributeLetters) {
    struct {
        std::uint32_t attributes;
        const char* text;
    } cases[] = {
        {0, "----"},
        {kAttrReadOnly | kAttrHidden, "--rh"},
        {kAttrArchive, "a---"},
        {kAttrArchive | kAttrSystem | kAttrReadOnly | kAttrHidden | kAttrDirectory, "asrh"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(attributeText(c.attributes), c.text) << c.attributes;
}

TEST(RowTexts, SizeInShortFormOrBytesAndDateWithTimeUnlessMidnight) {
    std::setlocale(LC_ALL, "C");
    TFoundRecord rec = row(kKindFile, "a", "/d/");
    rec.size = 1234567;
    EXPECT_EQ(cellText(rec, kColSize, true), " 1.2 MB");
    EXPECT_EQ(cellText(rec, kColSize, false), "1234567");
    rec.date = platform::oleDateFromParts(2024, 3, 9, 0, 0, 0);
    EXPECT_EQ(cellText(rec, kColDate, true), "03/09/2024");
    rec.date = platform::oleDateFromParts(2024, 3, 9, 14, 5, 7);
    EXPECT_EQ(cellText(rec, kColDate, true), "03/09/2024 14:05:07");
    rec.date = 1e300; // beyond every calendar
    EXPECT_EQ(cellText(rec, kColDate, true), "");
    // setlocale returns null where this locale is not installed, and the check of the grouped
    // digits is then skipped.
    if (std::setlocale(LC_ALL, "en_US.UTF-8")) {
        EXPECT_EQ(cellText(rec, kColSize, false), "1,234,567");
        std::setlocale(LC_ALL, "C");
    }
}

TEST(RowTexts, ColoursAndSelectability) {
    TFoundRecord rec = row(kKindFile, "a", "/d/");
    EXPECT_FALSE(rowBackground(rec, TMode::Same, 1, 2)); // no group
    rec.group = 4;
    EXPECT_EQ(rowBackground(rec, TMode::Same, 0x111111, 0x222222), 0x111111u);
    rec.group = 5;
    EXPECT_EQ(rowBackground(rec, TMode::Same, 0x111111, 0x222222), 0x222222u);
    EXPECT_FALSE(
        rowBackground(rec, TMode::Find, 0x111111, 0x222222)); // groups colour the duplicates list only
    // The record still has group 5 here, so the grey of a deleted row is shown to win over the
    // group colour.
    rec.kind = kKindDeleted;
    EXPECT_EQ(rowBackground(rec, TMode::Find, 1, 2), 0xC0C0C0u);
    EXPECT_EQ(rowBackground(rec, TMode::Same, 1, 2), 0xC0C0C0u);

    for (std::uint8_t kind = 0; kind < 8; ++kind)
        EXPECT_EQ(isSelectableKind(kind), kind == 1 || kind == 5 || kind == 6) << int(kind);
}

TEST(RowTexts, HeaderSortRules) {
    TextPar text{};
    for (TMode mode : {TMode::Find, TMode::Large, TMode::Text})
        EXPECT_TRUE(sortOffered(mode, text)) << static_cast<int>(mode);
    for (TMode mode : {TMode::Same, TMode::DupSet, TMode::DupSetSub, TMode::Disk})
        EXPECT_FALSE(sortOffered(mode, text)) << static_cast<int>(mode);
    // Pointers to members let one loop set each flag alone: any single one withdraws sorting in
    // Text mode, while Find ignores it.
    for (std::uint8_t TextPar::*flag : {&TextPar::showLinesBefore, &TextPar::showLinesAfter,
                                        &TextPar::showFoundLine, &TextPar::showLineNumber}) {
        TextPar t{};
        t.*flag = 1;
        EXPECT_FALSE(sortOffered(TMode::Text, t));
        EXPECT_TRUE(sortOffered(TMode::Find, t));
    }
    // One pair per shown column, the value for true first. The third shown column, index 2, gives
    // 0 or 1, so the numbers do not follow column order.
    int expected[][2] = {{2, 3}, {4, 5}, {0, 1}, {6, 7}, {8, 9}};
    for (int column = kFirstShownColumn; column <= kLastShownColumn; ++column) {
        EXPECT_EQ(sortKindForColumn(column, true), expected[column - kFirstShownColumn][0]);
        EXPECT_EQ(sortKindForColumn(column, false), expected[column - kFirstShownColumn][1]);
    }
    EXPECT_EQ(sortKindForColumn(kColCheck, true), -1);
    EXPECT_EQ(sortKindForColumn(kGridColumns, true), -1);
}

} // namespace
} // namespace ferrant
