/*
 * Writes small archives into a temporary folder, lists them through TArchiveHdl and compares the
 * members its callback receives with the ones written. Most tests go through listAll, which copies
 * each member block into a TListed row and returns the rows along with the answers of IsArchive
 * and ListMembers. Two tests drive a handle of their own, because they need the member block
 * itself or a second listing on the same handle. Between them the tests pin down recognition by
 * content, member order, damaged data, long paths, early stops and archives without members.
 */
#include "core/archives/archive_hdl.h"
#include "core/lists/found_record.h"
#include "core/platform/oledate.h"
#include "core/support/archive_maker.h"
#include "core/support/temp_dir.h"

#include <gtest/gtest.h>

namespace ferrant {
namespace {

using test::TMemberType;
using test::TTestFormat;
using test::TTestMember;

// One listed member, copied out of the TMemberBlock so that the rows can still be compared after
// the handle inside listAll is gone.
struct TListed {
    std::string path;
    std::int64_t size;
    double date;
    std::uint16_t attributes;
};

// Lists the archive, stopping after stopAfter members when that is not negative.
std::vector<TListed> listAll(const std::string& path, bool* isArchive = nullptr, bool* result = nullptr,
                             int stopAfter = -1) {
    std::vector<TListed> out;
    TArchiveHdl hdl(path, [&](const TMemberBlock& m, bool& goOn) {
        // The flag must arrive as true on each call, so a callback that wants the whole listing
        // can leave it alone.
        EXPECT_TRUE(goOn);
        out.push_back(
            {std::string(shortString(m.memberPath)), m.memberSize, m.memberDate, m.memberAttributes});
        if (stopAfter >= 0 && static_cast<int>(out.size()) >= stopAfter) goOn = false;
    });
    // ListMembers runs even when IsArchive answers false, so a test can check that it then fails
    // and delivers no rows.
    if (isArchive) *isArchive = hdl.IsArchive();
    bool r = hdl.ListMembers();
    if (result) *result = r;
    return out;
}

// The members cover a folder, a 14-byte file, a read-only file with its own date and a name with a
// two-byte UTF-8 character. Files without an explicit date are expected to carry 1700000000.
const std::vector<TTestMember> kSample = {
    test::folderMember("docs/"),
    test::fileMember("docs/readme.txt", "hello archive\n"),
    test::fileMember("docs/locked.txt", "ro", 0444, 1600000000),
    test::fileMember("b\xc3\xa4r.txt", "umlaut name"),
};

// The enum value is used directly as the index, so the names must stand in the order of the
// TTestFormat enumerators, and a new format needs an entry here before it joins the suite.
std::string formatName(const ::testing::TestParamInfo<TTestFormat>& info) {
    static const char* const names[] = {"Zip", "SevenZip", "Tar", "TarGz"};
    return names[static_cast<int>(info.param)];
}

class ListMembersByFormat : public ::testing::TestWithParam<TTestFormat> {};

TEST_P(ListMembersByFormat, ReportsPathSizeDateAndAttributesInArchiveOrder) {
    test::TTempDir tmp;
    std::string path = tmp.file("sample.arc");
    test::writeArchive(path, GetParam(), kSample);
    bool isArchive = false, result = false;
    std::vector<TListed> got = listAll(path, &isArchive, &result);
    EXPECT_TRUE(isArchive);
    EXPECT_TRUE(result);
    // Stops the test here on a wrong count, because the last check indexes into the rows.
    ASSERT_EQ(got.size(), 4u);
    std::vector<std::string> paths;
    for (const TListed& m : got)
        paths.push_back(m.path);
    // 7-Zip stores its folders after the files; the order is the archive's own.
    if (GetParam() == TTestFormat::SevenZip)
        EXPECT_EQ(paths, (std::vector<std::string>{"docs/readme.txt", "docs/locked.txt", "b\xc3\xa4r.txt",
                                                   "docs/"}));
    else
        EXPECT_EQ(paths, (std::vector<std::string>{"docs/", "docs/readme.txt", "docs/locked.txt",
                                                   "b\xc3\xa4r.txt"}));
    // Looks members up by path rather than position, so the same checks serve both archive orders.
    for (const TListed& m : got) {
        if (m.path == "docs/") {
            EXPECT_EQ(m.attributes, kAttrDirectory);
            EXPECT_EQ(m.size, 0);
        } else if (m.path == "docs/locked.txt") {
            // Mode 0444 has no write bit, which adds the read-only flag to the archive flag that
            // plain files get.
            EXPECT_EQ(m.attributes, kAttrArchive | kAttrReadOnly);
            EXPECT_EQ(m.size, 2);
            EXPECT_DOUBLE_EQ(m.date, platform::oleDateFromFileTime(1600000000));
        } else {
            EXPECT_EQ(m.attributes, kAttrArchive) << m.path;
            EXPECT_DOUBLE_EQ(m.date, platform::oleDateFromFileTime(1700000000)) << m.path;
        }
    }
    // The readme comes first in the 7-Zip order and second, behind its folder, in the others. Its
    // text is 14 bytes long, counting the newline.
    EXPECT_EQ(got[GetParam() == TTestFormat::SevenZip ? 0 : 1].size, 14);
}

INSTANTIATE_TEST_SUITE_P(Formats, ListMembersByFormat,
                         ::testing::Values(TTestFormat::Zip, TTestFormat::SevenZip, TTestFormat::Tar,
                                           TTestFormat::TarGz),
                         formatName);

TEST(ListMembers, RecognisesArchivesByContentNotByName) {
    test::TTempDir tmp;
    // A document in the ZIP container is an archive under its own name.
    test::writeArchive(
        tmp.file("report.docx"), TTestFormat::Zip,
        {test::fileMember("[Content_Types].xml", "<Types/>"), test::fileMember("word/document.xml", "<w/>")});
    // A self-extracting archive: an executable stub with a zip appended.
    test::writeArchive(tmp.file("payload.zip"), TTestFormat::Zip,
                       {test::fileMember("setup/inside.txt", "payload")});
    // The stub is 2 + 4094 = 4096 bytes, so the appended zip starts at offset 4096 and is found
    // only by looking beyond the start of the file.
    std::string stub = "MZ" + std::string(4094, '\x90');
    test::writeFile(tmp.file("setup.EXE"), stub + test::readFile(tmp.file("payload.zip")));
    // An executable without an archive, and a text file that only claims to be one.
    test::writeFile(tmp.file("tool.exe"), stub + std::string(8192, '\x33'));
    // The text shares its first two letters with a zip header, but a space follows instead of the
    // rest of the signature.
    test::writeFile(tmp.file("notes.zip"), "PK but nothing else\n");
    test::writeFile(tmp.file("empty.zip"), "");
    // An ARJ header: a format libarchive does not read, so the file is no archive here.
    test::writeFile(tmp.file("old.arj"),
                    std::string("\x60\xea\x22\x00\x1e\x0b\x01\x02", 8) + std::string(200, '\0'));

    bool isArchive = false;
    std::vector<TListed> docx = listAll(tmp.file("report.docx"), &isArchive);
    EXPECT_TRUE(isArchive);
    ASSERT_EQ(docx.size(), 2u);
    EXPECT_EQ(docx[0].path, "[Content_Types].xml");

    std::vector<TListed> sfx = listAll(tmp.file("setup.EXE"), &isArchive);
    EXPECT_TRUE(isArchive);
    ASSERT_EQ(sfx.size(), 1u);
    EXPECT_EQ(sfx[0].path, "setup/inside.txt");
    // The size is that of the text "payload", so the stub in front does not count towards the
    // member.
    EXPECT_EQ(sfx[0].size, 7);

    // The last name was never written, so it covers a file that cannot be opened.
    for (const char* name : {"tool.exe", "notes.zip", "empty.zip", "old.arj", "missing.zip"}) {
        // Starts as true so that the false expected below has to come from ListMembers.
        bool result = true;
        EXPECT_TRUE(listAll(tmp.file(name), &isArchive, &result).empty()) << name;
        EXPECT_FALSE(isArchive) << name;
        EXPECT_FALSE(result) << name;
    }
}

TEST(ListMembers, ACorruptZipReportsNoInventedMembers) {
    test::TTempDir tmp;
    std::vector<TTestMember> members;
    for (int i = 0; i < 20; ++i)
        members.push_back(
            test::fileMember("f" + std::to_string(i) + ".txt", std::string(3000, char('a' + i))));
    test::writeArchive(tmp.file("good.zip"), TTestFormat::Zip, members);
    std::string bytes = test::readFile(tmp.file("good.zip"));
    // Cut off the central directory and damage the middle of the data.
    std::string damaged = bytes.substr(0, bytes.size() / 2);
    // The 64 overwritten bytes begin at the middle of the kept half, a quarter of the way into the
    // good file. With a good file of 4000 bytes, 2000 would be kept and bytes 1000 to 1063
    // overwritten.
    for (std::size_t i = damaged.size() / 2; i < damaged.size() / 2 + 64; ++i)
        damaged[i] = '\xff';
    test::writeFile(tmp.file("bad.zip"), damaged);

    bool isArchive = false, result = true;
    std::vector<TListed> got = listAll(tmp.file("bad.zip"), &isArchive, &result);
    // What can be read stands, in archive order; nothing is made up, and the damaged member and
    // those behind the cut are not reported.
    EXPECT_TRUE(isArchive);
    // At least one member must be missing, since half of the file is gone.
    EXPECT_LT(got.size(), members.size());
    // Only moves forward through the written members, which makes the loop a check for an ordered
    // subset. For rows f0, f1, f3 it steps over f2 and ends at 4. An invented, repeated or
    // misplaced path finds no match ahead, runs it to 20 and fails the assertion.
    std::size_t next = 0;
    for (const TListed& m : got) {
        while (next < members.size() && members[next].path != m.path)
            ++next;
        ASSERT_LT(next, members.size()) << "not a member, or out of order: " << m.path;
        EXPECT_EQ(m.size, 3000);
        ++next;
    }
}

TEST(ListMembers, LongMemberPathIsCutAt255BytesOnACharacterBoundaryAndMarksTheRow) {
    test::TTempDir tmp;
    std::string longPath;
    while (longPath.size() < 300)
        longPath += "\xc3\xa9"; // e-acute: two bytes each
    test::writeArchive(tmp.file("long.tar"), TTestFormat::Tar, {test::fileMember(longPath, "x")});
    std::vector<TListed> got = listAll(tmp.file("long.tar"));
    ASSERT_EQ(got.size(), 1u);
    // 254 bytes are 127 whole characters of two bytes each.
    EXPECT_EQ(got[0].path.size(), 254u); // 255 would split a character
    EXPECT_EQ(got[0].path, longPath.substr(0, 254));

    // An ASCII path of 300 bytes keeps exactly 255.
    std::string ascii(150, 'a');
    // 150 + 1 + 149 makes 300 bytes, so the cut at 255 falls inside the second part and leaves 104
    // of its letters.
    ascii += "/" + std::string(149, 'b');
    test::writeArchive(tmp.file("ascii.tar"), TTestFormat::Tar, {test::fileMember(ascii, "x")});
    got = listAll(tmp.file("ascii.tar"));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].path, ascii.substr(0, 255));

    // The member row made from it is marked as truncated.
    int rows = 0;
    // Uses its own handle because makeFoundRecord needs the member block, which listAll does not
    // pass on.
    TArchiveHdl hdl(tmp.file("ascii.tar"), [&](const TMemberBlock& m, bool&) {
        TFoundRecord rec;
        TFoundItem item;
        item.name = "ascii.tar";
        item.folder = tmp.folder();
        item.size = 10240;
        item.inArchive = true;
        // The item only points at the block, so the record is made and checked inside the
        // callback.
        item.member = &m;
        makeFoundRecord(rec, item);
        EXPECT_EQ(rec.kind, kKindArchiveMember);
        EXPECT_EQ(rec.truncated, 1);
        EXPECT_EQ(shortString(rec.member.memberPath), ascii.substr(0, 255));
        ++rows;
    });
    EXPECT_TRUE(hdl.ListMembers());
    // The checks above sit in the callback and would pass silently if it never ran; the count
    // proves that it ran once.
    EXPECT_EQ(rows, 1);
}

TEST(ListMembers, StopAnswerEndsTheListingAndARepeatListsAgain) {
    test::TTempDir tmp;
    std::vector<TTestMember> members;
    for (int i = 0; i < 2000; ++i)
        members.push_back(test::fileMember("m" + std::to_string(i), "d"));
    test::writeArchive(tmp.file("big.zip"), TTestFormat::Zip, members);

    std::vector<std::string> seen;
    bool stopAt3 = true;
    // The callback reads stopAt3 by reference, so the same handle can first be stopped and later
    // run to the end.
    TArchiveHdl hdl(tmp.file("big.zip"), [&](const TMemberBlock& m, bool& goOn) {
        seen.emplace_back(shortString(m.memberPath));
        // The test comes after the member is recorded, so the third one, m2, is still in the list
        // when the listing ends.
        if (stopAt3 && seen.size() == 3) goOn = false;
    });
    ASSERT_TRUE(hdl.IsArchive());
    // A stop asked for by the callback still counts as success; Stopped is what tells it from a
    // complete listing.
    EXPECT_TRUE(hdl.ListMembers());
    EXPECT_TRUE(hdl.Stopped());
    EXPECT_EQ(seen, (std::vector<std::string>{"m0", "m1", "m2"}));

    // Listing again reads the archive from its start.
    seen.clear();
    stopAt3 = false;
    EXPECT_TRUE(hdl.ListMembers());
    // The new listing must also clear the stop state left by the first one.
    EXPECT_FALSE(hdl.Stopped());
    EXPECT_EQ(seen.size(), 2000u);
    EXPECT_EQ(seen.back(), "m1999");
}

// An empty row list alone does not mean failure: a valid zip without members gives true for both
// answers, while the zero-byte empty.zip above gives false for both.
TEST(ListMembers, AnArchiveWithoutMembersIsStillAnArchive) {
    test::TTempDir tmp;
    test::writeArchive(tmp.file("none.zip"), TTestFormat::Zip, {});
    bool isArchive = false, result = false;
    EXPECT_TRUE(listAll(tmp.file("none.zip"), &isArchive, &result).empty());
    EXPECT_TRUE(isArchive);
    EXPECT_TRUE(result);
}

} // namespace
} // namespace ferrant
