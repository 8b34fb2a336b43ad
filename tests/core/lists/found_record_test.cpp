/*
 * Pins down the byte layout of a found record and the rules for filling it. makeFoundRecord turns
 * an item, with an optional archive member block, into a packed record, and the tests read the
 * result both through its fields and as raw bytes at fixed offsets. Texts are stored as a length
 * byte followed by the characters and zero fill. The truncation tests cover the edges of the name,
 * folder and member path fields, where a text is cut at a character boundary and the record is
 * flagged.
 */
#include "core/lists/found_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace ferrant {
namespace {

// Raw view of the record, so that the offsets are checked independently of how the struct declares
// its fields.
const std::uint8_t* bytes(const TFoundRecord& r) {
    return reinterpret_cast<const std::uint8_t*>(&r);
}

TEST(FoundRecord, PlainFileFieldsAtTheirOffsets) {
    TFoundRecord rec;
    TFoundItem item{"report.txt", "/home/u/docs", 1234, 45000.5, kAttrArchive | kAttrReadOnly,
                    false,        nullptr};
    makeFoundRecord(rec, item);
    const std::uint8_t* b = bytes(rec);

    // Copied out with memcpy because several fields lie at odd offsets, such as 477 and 487, where
    // reading through a cast pointer would be misaligned.
    double date;
    std::int64_t size;
    std::uint32_t attr;
    std::memcpy(&date, b + 0, 8);
    std::memcpy(&size, b + 8, 8);
    std::memcpy(&attr, b + 16, 4);
    EXPECT_EQ(date, 45000.5);
    EXPECT_EQ(size, 1234);
    // Archive 0x20 and read-only 0x01 combined.
    EXPECT_EQ(attr, 0x21u);
    EXPECT_EQ(b[20], 10);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 21), 10), "report.txt");
    // Twelve characters were passed in; the thirteenth is the closing slash that makeFoundRecord
    // adds.
    EXPECT_EQ(b[221], 13);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 222), 13), "/home/u/docs/");
    // The sort compares the fields whole: everything after the texts is zero.
    for (int i = 21 + 10; i <= 220; ++i)
        ASSERT_EQ(b[i], 0) << i;
    for (int i = 222 + 13; i <= 476; ++i)
        ASSERT_EQ(b[i], 0) << i;
    std::int32_t reserved, group;
    std::int64_t memberIndex;
    std::memcpy(&reserved, b + 477, 4);
    std::memcpy(&group, b + 487, 4);
    std::memcpy(&memberIndex, b + 796, 8);
    // These three hold -1 and not 0 when unset, so zeroing a record is not enough to make an empty
    // one.
    EXPECT_EQ(reserved, -1);
    EXPECT_EQ(group, -1);
    EXPECT_EQ(memberIndex, -1);
    EXPECT_EQ(b[485], kKindFile);
    EXPECT_EQ(b[486], 1);
    EXPECT_EQ(b[491], 0);
    EXPECT_EQ(b[766], 0);
    EXPECT_EQ(b[767], 0);
}

TEST(FoundRecord, FolderEntryHasEmptyNameAndItsOwnPath) {
    TFoundRecord rec;
    makeFoundRecord(rec, {"sub", "/base/", 0, 1.0, kAttrDirectory, false, nullptr});
    EXPECT_EQ(shortString(rec.name), "");
    EXPECT_EQ(shortString(rec.folder), "/base/sub/");
    EXPECT_EQ(rec.kind, kKindFolder);
    // The slash may come with the name, with the parent, with both or with neither: the path gets
    // exactly one at each joint.
    makeFoundRecord(rec, {"sub/", "/base", 0, 1.0, kAttrDirectory, false, nullptr});
    EXPECT_EQ(shortString(rec.folder), "/base/sub/");
}

TEST(FoundRecord, ArchiveMemberTakesTheMembersValues) {
    TMemberBlock member{};
    setShortString(member.memberPath, "dir/inner.doc");
    member.memberSize = 777;
    member.memberDate = 39000.25;
    member.memberAttributes = 0x20;
    TFoundRecord rec;
    // The archive's own size 5000 and date 44000.0 are passed on purpose, to show that the
    // member's values replace them.
    makeFoundRecord(rec, {"pack.zip", "/a/", 5000, 44000.0, kAttrArchive | kAttrDirectory, true, &member});
    EXPECT_EQ(rec.kind, kKindArchiveMember); // 6 wins over the directory bit
    EXPECT_EQ(shortString(rec.name), "pack.zip");
    EXPECT_EQ(shortString(rec.folder), "/a/");
    EXPECT_EQ(std::int64_t{rec.size}, 777);
    EXPECT_EQ(double{rec.date}, 39000.25);
    EXPECT_EQ(std::uint32_t{rec.attributes}, 0x20u);
    EXPECT_EQ(rec.inArchive, 1);
    // The block is copied whole: 274 bytes from 492 end at 765, directly before the byte at 766.
    EXPECT_EQ(std::memcmp(bytes(rec) + 492, &member, 274), 0);
    EXPECT_EQ(rec.truncated, 0);
}

struct TruncCase {
    const char* what;
    std::string name;
    std::string folder;
    std::size_t nameLen; // stored bytes
    std::size_t folderLen;
    int truncated;
};

class FoundRecordTruncation : public ::testing::TestWithParam<TruncCase> {};

TEST_P(FoundRecordTruncation, CutsAtCharacterBoundaryAndFlags) {
    const TruncCase& c = GetParam();
    TFoundRecord rec;
    makeFoundRecord(rec, {c.name, c.folder, 1, 1.0, kAttrArchive, false, nullptr});
    // The length byte counts the bytes taken from the text and can exceed the visible text by one:
    // for 200 it says 200 while the last byte is zero.
    EXPECT_EQ(rec.name[0], c.nameLen);
    EXPECT_EQ(rec.folder[0], c.folderLen);
    EXPECT_EQ(rec.truncated, c.truncated);
    // The name field is 201 bytes, the length at 20 and the text from 21 to 220. Its last byte
    // stays zero, so 199 is the longest name kept whole and 200 is already flagged.
    EXPECT_EQ(rec.name[200], 0);   // byte 220 of the record
    EXPECT_EQ(rec.folder[255], 0); // byte 476
}

const std::string k199 = std::string(199, 'a');
// "é" is two bytes: 199 + 2 does not fit into 200 and must not be split.
INSTANTIATE_TEST_SUITE_P(
    Cases, FoundRecordTruncation,
    ::testing::Values(TruncCase{"short", "a.txt", "/x/", 5, 3, 0},
                      TruncCase{"name199", k199, "/x/", 199, 3, 0},
                      TruncCase{"name200", std::string(200, 'n'), "/x/", 200, 3, 1},
                      TruncCase{"name300", std::string(300, 'n'), "/x/", 200, 3, 1},
                      TruncCase{"nameSplitUtf8", k199 + "\xC3\xA9", "/x/", 199, 3, 1},
                      TruncCase{"folder254", "a", "/" + std::string(252, 'd') + "/", 1, 254, 0},
                      TruncCase{"folder255", "a", "/" + std::string(253, 'd') + "/", 1, 255, 1},
                      TruncCase{"folderLong", "a", "/" + std::string(400, 'd'), 1, 255, 1}),
    [](const auto& info) { return std::string(info.param.what); });

// The last byte of the name and folder fields is always 0. Where the text reaches it, the text
// ends at the character boundary before it, not in the middle of a character.
TEST(FoundRecord, TheClosingZeroNeverSplitsACharacter) {
    std::string cjk;
    for (int i = 0; i < 70; ++i)
        cjk += "\xe6\x96\x87";
    // 2 + 66 * 3 = 200 bytes. The last character would end in byte 200, which must be zero, so all
    // three of its bytes go and 2 + 195 = 197 remain.
    const std::string name = "ab" + cjk.substr(0, 198);                      // 200 bytes
    // 1 + 251 + 3 = 255: here too the last character ends in the closing byte and is dropped
    // whole, leaving 252 bytes of text.
    const std::string folder = "/" + std::string(251, 'd') + "\xe6\x96\x87"; // 255 bytes with its "/"
    TFoundRecord rec;
    makeFoundRecord(rec, {name, folder, 1, 1.0, kAttrArchive, false, nullptr});
    // The length byte keeps 200 although only 197 bytes of text are left. Reading up to the first
    // zero, as the next check does, gives the shortened text.
    EXPECT_EQ(rec.name[0], 200);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec.name + 1)), "ab" + cjk.substr(0, 195));
    // Bytes 198 to 200, the place of the dropped character.
    EXPECT_EQ(std::count(rec.name + 198, rec.name + 201, 0), 3);
    EXPECT_EQ(rec.folder[0], 255);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec.folder + 1)), "/" + std::string(251, 'd'));
    EXPECT_EQ(rec.truncated, 1);
    // Plain ASCII loses only its 200th byte, as always.
    makeFoundRecord(rec, {std::string(200, 'n'), "/x/", 1, 1.0, kAttrArchive, false, nullptr});
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec.name + 1)), std::string(199, 'n'));
}

TEST(FoundRecord, MemberPathOf255IsTruncated) {
    TMemberBlock member{};
    setShortString(member.memberPath, std::string(300, 'm'));
    TFoundRecord rec;
    makeFoundRecord(rec, {"a.zip", "/x/", 1, 1.0, kAttrArchive, true, &member});
    // A member path that fills all 255 bytes raises the same truncated flag as a cut name or
    // folder.
    EXPECT_EQ(rec.member.memberPath[0], 255);
    EXPECT_EQ(rec.truncated, 1);
}

TEST(FoundRecord, ShortStringRewriteZeroFillsTheField) {
    TFoundRecord rec;
    makeFoundRecord(rec, {"a-long-name.txt", "/x/", 1, 1.0, 0, false, nullptr});
    setShortString(rec.name, "b");
    EXPECT_EQ(shortString(rec.name), "b");
    // Index 0 is the length and 1 the letter b. The rest of the earlier 15-character name must be
    // gone, since the sort compares whole fields.
    for (int i = 2; i < 201; ++i)
        ASSERT_EQ(rec.name[i], 0);
}

} // namespace
} // namespace ferrant
