/*
 * Pins down the byte layout of the option records and how they travel through a block store. The
 * first tests read `TOptions` as raw bytes, so a moved or resized field fails them even where code
 * that uses field names still works. The store tests save through `saveOptions` or write blocks by
 * hand with `TIni`, then load and compare. Loading also mends: a missing block gives defaults, and
 * out-of-range sizes, blank font names and unterminated texts are put right in the loaded record.
 */
#include "core/platform/folders.h"
#include "core/settings/options.h"
#include "core/settings/settings_store.h"
#include "core/support/recording_host.h"
#include "core/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>

namespace ferrant {
namespace {

using test::TRecordingHost;
using test::TTempDir;

const unsigned char* bytesOf(const TOptions& o) {
    return reinterpret_cast<const unsigned char*>(&o);
}

// Reads up to the first zero byte, so a text that filled its field without a terminator would run
// on into the next field.
std::string textAt(const TOptions& o, std::size_t offset) {
    return reinterpret_cast<const char*>(bytesOf(o) + offset);
}

TEST(Options, DefaultsByteByByte) {
    TOptions o;
    // A fill that is neither 0 nor 1 exposes the bytes that `defaultOptions` leaves unwritten.
    std::memset(&o, 0xAB, sizeof o);
    defaultOptions(o);
    const unsigned char* b = bytesOf(o);

    // Every byte that the defaults do not name must be 0; collect the named ones as we check.
    std::vector<bool> named(sizeof o, false);
    auto expectByte = [&](std::size_t at, unsigned v) {
        EXPECT_EQ(b[at], v) << "offset " << at;
        named[at] = true;
    };
    // The terminator is not marked as named, so the sweep at the end also checks that it is 0.
    auto expectText = [&](std::size_t at, const std::string& text) {
        EXPECT_EQ(textAt(o, at), text) << "offset " << at;
        for (std::size_t i = 0; i < text.size(); ++i)
            named[at + i] = true;
    };

    expectByte(0, 1);
    for (std::size_t i = 1; i <= 21; ++i)
        expectByte(i, 1);
    const unsigned flags[] = {1, 0, 0, 1, 0, 1, 1, 1, 0, 1, 1, 1, 1}; // offsets 22 to 34
    for (std::size_t i = 0; i < 13; ++i)
        expectByte(22 + i, flags[i]);

    const std::string folders[] = {"/usr/", "/usr/lib/", platform::programFolder()};
    // An empty folder would look like a cleared slot, and the check of the third text would prove
    // nothing.
    ASSERT_FALSE(folders[2].empty());
    // Folder texts take 256 bytes each, which gives (25891 - 35) / 256 = 101 slots. Two tables
    // with one flag byte per slot follow: 25891 + 101 = 25992 and 25992 + 101 = 26093.
    for (std::size_t k = 0; k < 3; ++k) {
        expectText(35 + 256 * k, folders[k]);
        expectByte(25891 + k, 1);
        expectByte(25992 + k, 1);
    }
    const char* patterns[] = {"*.so",  "*.o",   "*.a",   "*.ko",  "*.TMP", "*.ZIP",
                              "*.CAB", "*.ARJ", "*.LZH", "*.RAR", "*.TAR", "*.7Z"};
    for (std::size_t k = 0; k < 12; ++k)
        expectText(26093 + 201 * k, patterns[k]);

    // ASSERT stops at the first stray byte, where EXPECT could print thousands of lines.
    for (std::size_t i = 0; i < sizeof o; ++i) {
        if (!named[i]) {
            ASSERT_EQ(b[i], 0) << "offset " << i;
        }
    }

    EXPECT_EQ(excludedFolderCount(o), 3);
    EXPECT_EQ(textExclusionCount(o), 12);
    EXPECT_EQ(archiveChoice(o, TArchiveFunction::SearchText, TArchiveType::SevenZip), 1);
}

TEST(Options, ArchiveChoiceGridIndex) {
    TOptions o{};
    archiveChoice(o, TArchiveFunction::DuplicateFiles, TArchiveType::RAR) = 1;
    // byte 1 + 7 * (2 - 1) + (5 - 1) of the record
    EXPECT_EQ(bytesOf(o)[12], 1);
    // The last cell is 7 * (3 - 1) + (7 - 1) = 20, counted from 0, which is byte 21 of the record.
    EXPECT_EQ(archiveChoiceIndex(3, 7), 20);
}

TEST(Options, FieldTextCutsAtACharacterBoundary) {
    TOptions o{};
    const std::string longPath = "/" + std::string(253, 'a') + "\xC3\xA9/"; // 257 bytes
    // The field holds 255 bytes and a terminator. The slash and 253 letters take 254 bytes, so a
    // plain cut at 255 would keep 0xC3 and lose 0xA9.
    setFixedText(o.excludedFolders[0], longPath);
    EXPECT_EQ(fixedText(o.excludedFolders[0]), longPath.substr(0, 254))
        << "the two-byte character is dropped whole";
    EXPECT_EQ(o.excludedFolders[0][255], 0);
    // The shorter text must also wipe the old letters behind it, or comparisons of whole records
    // would still see them.
    setFixedText(o.excludedFolders[0], "/x/");
    EXPECT_EQ(fixedText(o.excludedFolders[0]), "/x/");
    EXPECT_EQ(o.excludedFolders[0][10], 0) << "the rest of the field is cleared";
}

class OptionsStore : public ::testing::Test {
protected:
    TRecordingHost host;
    TTempDir dir;
    // Members are built in declaration order, so `dir` has to stand before the path made from it.
    std::string path = dir.file("FRN_V450.CFG");
};

TEST_F(OptionsStore, SavedRecordsLoadBackByteForByte) {
    TOptions saved;
    defaultOptions(saved);
    saved.excludeHidden = 1;
    archiveChoice(saved, TArchiveFunction::SearchFiles, TArchiveType::CAB) = 0;
    // Slots 3 and 12 are the first free ones behind the three default folders and the twelve
    // default patterns.
    setFixedText(saved.excludedFolders[3], "/home/me/cache/");
    setFixedText(saved.textExclusions[12], "*.ISO");
    saved.reserved[1024] = 0x5A;
    TListOptions list{};
    list.fontSize = 0;
    setFixedText(list.fontName, "DejaVu Sans");
    list.groupColor1 = 0x123456;
    {
        TIni store(path);
        EXPECT_TRUE(saveOptions(&store, saved, list));
    }
    // `saveOptions` mends the caller's own record, so the comparison further down runs against a
    // size of 8. The unary plus passes a copy of the number instead of a reference to the field.
    EXPECT_EQ(+list.fontSize, 8) << "a size of 0 is stored as 8";
    EXPECT_TRUE(host.calls().empty());

    TIni store(path);
    TOptions loaded;
    ASSERT_TRUE(loadOptions(&store, loaded));
    EXPECT_EQ(std::memcmp(&loaded, &saved, sizeof saved), 0);
    TListOptions l{};
    ASSERT_TRUE(loadListOptions(&store, TGridDesign{}, l));
    EXPECT_EQ(std::memcmp(&l, &list, sizeof l), 0);
}

TEST_F(OptionsStore, MissingBlocksGiveDefaults) {
    TIni store(path);
    TOptions o;
    std::memset(&o, 0x77, sizeof o);
    // False reports the missing block, but the record is filled completely all the same.
    EXPECT_FALSE(loadOptions(&store, o));
    TOptions d;
    defaultOptions(d);
    EXPECT_EQ(std::memcmp(&o, &d, sizeof o), 0);

    TListOptions l;
    std::memset(&l, 0x77, sizeof l);
    TGridDesign design;
    design.fontName = "Liberation Sans";
    design.fontSize = 0;
    design.fontStyle = 2;
    design.selectionColor = 0x00FF8800;
    EXPECT_FALSE(loadListOptions(&store, design, l));
    EXPECT_EQ(+l.fontSize, 8);
    EXPECT_EQ(l.fontStyle, 2);
    EXPECT_EQ(l.shortSizes, 1);
    EXPECT_EQ(fixedText(l.fontName), "Liberation Sans");
    EXPECT_EQ(+l.groupColor1, 0xC0DCC0u);
    EXPECT_EQ(+l.groupColor2, 0xF0FBFFu);
    EXPECT_EQ(+l.selectionColor, 0x00FF8800u);
}

TEST_F(OptionsStore, StoredListOptionsAreMended) {
    struct Case {
        std::int32_t size;
        const char* font;
        std::int32_t expectedSize;
        const char* expectedFont;
    };
    // Sizes from 6 to 16 pass, smaller ones become 8 and larger ones 10. A font name made of
    // blanks counts as empty, yet the spaces around " Mono " stay.
    const Case cases[] = {
        {4, "Courier", 8, "Courier"},   {5, "Courier", 8, "Courier"},   {6, "Courier", 6, "Courier"},
        {16, "Courier", 16, "Courier"}, {17, "Courier", 10, "Courier"}, {20, "", 10, "Arial"},
        {-1, "   ", 8, "Arial"},        {9, " Mono ", 9, " Mono "},
    };
    for (const Case& c : cases) {
        TListOptions stored{};
        stored.fontSize = c.size;
        stored.fontStyle = 5;
        stored.selectionColor = 0x42;
        setFixedText(stored.fontName, c.font);
        TIni store(path);
        // Goes around `saveOptions`, which would replace a size such as 0 before it is stored.
        ASSERT_TRUE(store.WriteBlock("ListOptions", &stored, sizeof stored));
        TListOptions l{};
        ASSERT_TRUE(loadListOptions(&store, TGridDesign{}, l));
        EXPECT_EQ(+l.fontSize, c.expectedSize) << c.size;
        EXPECT_EQ(fixedText(l.fontName), c.expectedFont) << "'" << c.font << "'";
        EXPECT_EQ(l.fontStyle, 5);
        EXPECT_EQ(+l.selectionColor, 0x42u);
    }
}

TEST_F(OptionsStore, TextsOfADamagedStoreAreTerminated) {
    TOptions bad;
    std::memset(&bad, 'A', sizeof bad);
    TListOptions badList;
    std::memset(&badList, 'B', sizeof badList);
    badList.fontSize = 8;
    TIni store(path);
    ASSERT_TRUE(store.WriteBlock("frnOptions", &bad, sizeof bad));
    ASSERT_TRUE(store.WriteBlock("ListOptions", &badList, sizeof badList));
    TOptions o;
    ASSERT_TRUE(loadOptions(&store, o));
    // Slot 100 is the last of each table, so termination has to reach the end of both: 256 - 1 =
    // 255 bytes of folder, 201 - 1 = 200 bytes of pattern.
    EXPECT_EQ(std::strlen(o.excludedFolders[100]), 255u);
    EXPECT_EQ(std::strlen(o.textExclusions[100]), 200u);
    EXPECT_EQ(o.excludeHidden, 'A') << "other bytes stay as stored";
    TListOptions l;
    ASSERT_TRUE(loadListOptions(&store, TGridDesign{}, l));
    EXPECT_EQ(std::strlen(l.fontName), 200u);
}

TEST_F(OptionsStore, SaveWithoutAStoreReportsBothBlocks) {
    TOptions o;
    defaultOptions(o);
    TListOptions l{};
    EXPECT_FALSE(saveOptions(nullptr, o, l));
    TIni closed(dir.file("missing/FRN_V450.CFG"));
    // Opening the store in a folder that does not exist has already reported an error, which must
    // not mix with those of the save.
    host.clear();
    // The list block is still tried after the first block fails, hence two messages.
    EXPECT_FALSE(saveOptions(&closed, o, l));
    EXPECT_EQ(host.callsOf("error"),
              (std::vector<std::string>{"Error in saveOptions", "Error in saveOptions (listOpt)"}));
}

} // namespace
} // namespace ferrant
