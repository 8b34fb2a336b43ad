/*
 * Checks the search parameter records and the functions that turn them into lists of folders to
 * search and to leave out. The first test writes fields and reads raw bytes of the record back, so
 * a moved or resized member shows up as a wrong byte. The next ones cover fixed-size text, tables
 * of it and the simple file pattern. The prepSearchDirs tests fill folder tables through
 * fillTable, make the call and read the result from searchDirList and exclDirList. Those two lists
 * are shared state that outlives a call, so a call has to rebuild both.
 */
#include "core/search/search_params.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ferrant {
namespace {

// The offset is not checked and must stay below sizeof(T).
template <typename T> std::uint8_t byteAt(const T& record, std::size_t offset) {
    return reinterpret_cast<const std::uint8_t*>(&record)[offset];
}

TEST(SearchParams, RecordsAreLittleEndianImagesAtTheirOffsets) {
    auto ext = std::make_unique<ExtPar>();
    // Eight different bytes make the order visible: the lowest, 0x08, has to come first at 92726
    // and the highest, 0x01, last at 92726 + 7. The field starts at an offset that is no multiple
    // of 8, so the record has to stay packed.
    ext->sizeValue = 0x0102030405060708;
    ext->sizeCompare = 2;
    ext->date = 1.5; // 0x3FF8000000000000
    // -2.0 is 0xC000000000000000, where just the top byte is set, so 0xC0 at 92803 marks the end
    // of the field.
    ext->timeTo = -2.0;
    ext->textPar.fastSearch = 1;
    setFixedText(ext->exclDirs[1], "/x/");
    EXPECT_EQ(byteAt(*ext, 92726), 0x08);
    EXPECT_EQ(byteAt(*ext, 92733), 0x01);
    EXPECT_EQ(byteAt(*ext, 92734), 2);
    EXPECT_EQ(byteAt(*ext, 92762), 0xF8);
    EXPECT_EQ(byteAt(*ext, 92763), 0x3F);
    EXPECT_EQ(byteAt(*ext, 92803), 0xC0);
    EXPECT_EQ(byteAt(*ext, 92937), 1);
    // exclDirs starts at 66660 with 256 bytes a slot, so this is the second character of slot 1.
    EXPECT_EQ(byteAt(*ext, 66660 + 256 + 1), 'x');

    auto easy = std::make_unique<EasyPar>();
    easy->historyPos = 0x1234;
    easy->textPar.textLength = 60;
    EXPECT_EQ(byteAt(*easy, 20502), 0x34);
    EXPECT_EQ(byteAt(*easy, 20503), 0x12);
    EXPECT_EQ(byteAt(*easy, 46565 + 122), 60);

    auto dup = std::make_unique<DupSetPar>();
    dup->searchDirSubdirs[100] = 1;
    dup->ignoreExt = 1;
    // Flags take one byte a slot, and index 100 is the last of the 101 slots.
    EXPECT_EQ(byteAt(*dup, 92617 + 100), 1);
    EXPECT_EQ(byteAt(*dup, 92720), 1);

    // a value-initialised record is all zero
    auto fresh = std::make_unique<ExtPar>();
    std::vector<std::uint8_t> zero(sizeof(ExtPar), 0);
    EXPECT_EQ(std::memcmp(fresh.get(), zero.data(), sizeof(ExtPar)), 0);
}

TEST(SearchParams, FixedTextFields) {
    char field[8];
    // Filling with 'Z' first makes bytes that setFixedText fails to clear visible.
    std::memset(field, 'Z', sizeof field);
    setFixedText(field, "abc");
    EXPECT_EQ(fixedText(field), "abc");
    EXPECT_EQ(std::string(field + 3, 5), std::string(5, '\0')); // the rest is cleared

    setFixedText(field, "abcdefghij"); // cut to 7 bytes
    EXPECT_EQ(fixedText(field), "abcdefg");
    EXPECT_EQ(field[7], '\0');

    // Six letters and a two-byte character need 8 bytes, but only 7 fit beside the NUL. In the
    // next call five letters and the character fill exactly 7, and the 'z' is dropped.
    setFixedText(field, "abcdef\xc3\xa4"); // "ä" would straddle the limit: cut before it
    EXPECT_EQ(fixedText(field), "abcdef");
    setFixedText(field, "abcde\xc3\xa4z");
    EXPECT_EQ(fixedText(field), "abcde\xc3\xa4");
    setFixedText(field, "abcdef\xff\xfe"); // invalid bytes count one each
    EXPECT_EQ(fixedText(field), "abcdef\xff");

    // With no NUL inside, fixedText has to stop at the array size instead of reading on.
    std::memset(field, 'Q', sizeof field); // a stored field without its NUL
    EXPECT_EQ(fixedText(field), std::string(8, 'Q'));
    setFixedText(field, "");
    EXPECT_EQ(fixedText(field), "");

    auto ext = std::make_unique<ExtPar>();
    setFixedText(ext->filePatterns[0], std::string(300, 'p'));
    EXPECT_EQ(fixedText(ext->filePatterns[0]).size(), 200u);
}

// Slot 2 stays empty below, so "*.d" in slot 3 is not counted. A full table has no empty slot to
// stop at, and there the count ends at kParSlots.
TEST(SearchParams, TableCountStopsAtTheFirstEmptySlot) {
    auto ext = std::make_unique<ExtPar>();
    EXPECT_EQ(tableCount(ext->filePatterns), 0);
    setFixedText(ext->filePatterns[0], "*.a");
    setFixedText(ext->filePatterns[1], "*.b");
    setFixedText(ext->filePatterns[3], "*.d");
    EXPECT_EQ(tableCount(ext->filePatterns), 2);
    for (int k = 0; k < kParSlots; ++k)
        setFixedText(ext->dirs[k], "/x/");
    EXPECT_EQ(tableCount(ext->dirs), 101);
}

// Plain text is wrapped in '*' to match anywhere in a name; text that already holds '*' or '?' is
// taken as it is.
TEST(SearchParams, EasyFilePattern) {
    EXPECT_EQ(easyFilePattern(""), "*");
    EXPECT_EQ(easyFilePattern("report"), "*report*");
    EXPECT_EQ(easyFilePattern("*.txt"), "*.txt");
    EXPECT_EQ(easyFilePattern("a?c"), "a?c");
}

struct TRow {
    const char* path;
    bool search;
    bool subdirs;
};

// Row k goes to slot k of three parallel tables. Slots behind the last row are not cleared, so the
// tables should come from a fresh record, and rows must not outnumber the slots.
void fillTable(TPathTable& paths, TFlagTable& search, TFlagTable& subdirs, const std::vector<TRow>& rows) {
    for (std::size_t k = 0; k < rows.size(); ++k) {
        setFixedText(paths[k], rows[k].path);
        search[k] = rows[k].search;
        subdirs[k] = rows[k].subdirs;
    }
}

// The list as "path" or "path+" (with subfolders) lines.
std::vector<std::string> listed(const TDirList& list) {
    std::vector<std::string> out;
    for (int k = 0; k < dirListCount(list); ++k)
        out.push_back(std::string(fixedText(list.paths[k])) + (list.subdirs[k] ? "+" : ""));
    return out;
}

struct TPrepCase {
    const char* name;
    std::vector<TRow> rows;
    bool optimize;
    std::vector<std::string> expected;
};

// With optimize set, a checked row with subfolders drops later rows whose path begins with its own
// and is longer. The closing slash matters: "/a/" covers "/a/b/" but not "/ab/". Rows ahead of the
// parent stay, as the "nothing is reordered" case shows.
TEST(PrepSearchDirs, BuildsTheSearchListFromTheSimplePage) {
    const TPrepCase cases[] = {
        {"empty slot ends the table",
         {{"/a/", true, false},
          {"/b/", true, true},
          {"", true, true},
          {"/d/", true, true},
          {"/e/", true, true}},
         false,
         {"/a/", "/b/+"}},
        {"unchecked rows are left out, order kept",
         {{"/z/", true, false}, {"/b/", false, true}, {"/a/", true, true}},
         true,
         {"/z/", "/a/+"}},
        {"a parent with subfolders drops its subfolder",
         {{"/a/", true, true}, {"/a/b/", true, true}, {"/a/c/d/", true, false}, {"/ab/", true, true}},
         true,
         {"/a/+", "/ab/+"}},
        {"without optimisation the subfolder stays",
         {{"/a/", true, true}, {"/a/b/", true, true}},
         false,
         {"/a/+", "/a/b/+"}},
        {"a parent without subfolders keeps it",
         {{"/a/", true, false}, {"/a/b/", true, true}},
         true,
         {"/a/", "/a/b/+"}},
        {"nothing is reordered", {{"/a/b/", true, true}, {"/a/", true, true}}, true, {"/a/b/+", "/a/+"}},
        {"identical paths both stay", {{"/a/", true, true}, {"/a/", true, true}}, true, {"/a/+", "/a/+"}},
        {"a folder differing by case is another folder",
         {{"/Data/", true, true}, {"/DATA/old/", true, false}, {"/data/x/", true, true}},
         true,
         {"/Data/+", "/DATA/old/", "/data/x/+"}},
        {"the same case covers", {{"/Data/", true, true}, {"/Data/old/", true, false}}, true, {"/Data/+"}},
        {"an unchecked parent covers nothing",
         {{"/a/", false, true}, {"/a/b/", true, false}},
         true,
         {"/a/b/"}},
    };
    for (const auto& c : cases) {
        auto easy = std::make_unique<EasyPar>();
        auto ext = std::make_unique<ExtPar>();
        fillTable(easy->dirs, easy->dirSearch, easy->dirSubdirs, c.rows);
        // Stale entries from an earlier search must not survive.
        setFixedText(exclDirList().paths[0], "/stale/");
        // Slot 5 lies behind the longest expected list, so it comes out empty only if the whole
        // list is cleared, not just overwritten from the front.
        setFixedText(searchDirList().paths[5], "/stale/");
        prepSearchDirs(true, *easy, *ext, c.optimize);
        EXPECT_EQ(listed(searchDirList()), c.expected) << c.name;
        EXPECT_EQ(dirListCount(exclDirList()), 0) << c.name;
        EXPECT_EQ(fixedText(searchDirList().paths[5]), "") << c.name;
    }
}

TEST(PrepSearchDirs, ExtendedPageBuildsBothLists) {
    auto easy = std::make_unique<EasyPar>();
    auto ext = std::make_unique<ExtPar>();
    // The first argument is false below, so this row must not turn up in either list.
    fillTable(easy->dirs, easy->dirSearch, easy->dirSubdirs, {{"/easy/", true, true}});
    fillTable(ext->dirs, ext->dirSearch, ext->dirSubdirs,
              {{"/home/", true, true}, {"/home/u/", true, false}});
    fillTable(ext->exclDirs, ext->exclDirSearch, ext->exclDirSubdirs,
              {{"/home/u/.cache/", true, true}, {"/home/u/.cache/x/", true, false}, {"/off/", false, true}});
    prepSearchDirs(false, *easy, *ext, true);
    EXPECT_EQ(listed(searchDirList()), std::vector<std::string>{"/home/+"});
    EXPECT_EQ(listed(exclDirList()), std::vector<std::string>{"/home/u/.cache/+"});

    prepSearchDirs(false, *easy, *ext, false);
    EXPECT_EQ(listed(exclDirList()), (std::vector<std::string>{"/home/u/.cache/+", "/home/u/.cache/x/"}));

    // A full table of 101 checked folders fills every slot.
    for (int k = 0; k < kParSlots; ++k) {
        // Slot 0 still has its subfolder flag from fillTable, yet "/f0/" is no prefix of the other
        // paths, so the optimisation drops none of the 101.
        setFixedText(ext->dirs[k], "/f" + std::to_string(k) + "/");
        ext->dirSearch[k] = 1;
    }
    prepSearchDirs(false, *easy, *ext, true);
    EXPECT_EQ(dirListCount(searchDirList()), 101);
    EXPECT_EQ(fixedText(searchDirList().paths[100]), "/f100/");
}

} // namespace
} // namespace ferrant
