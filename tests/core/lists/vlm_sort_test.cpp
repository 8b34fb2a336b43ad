/*
 * Checks that sorting a TVLM puts its records in the right order and leaves the list usable, with
 * a consistent memory part, file part and file on disk. The helpers fill a list in a fixed
 * scrambled order and read the sizes back, so that a test can compare the result with a plain
 * range. After a sort the file holds the whole list and the memory part repeats its first records;
 * mirroredCount tells how many. The memory budget, the gather mode and the data folder are global,
 * so a test puts them back before an ASSERT can leave it. Temporary folders are declared before
 * the lists, which are therefore destroyed first.
 */
#include "core/lists/vlm.h"
#include "core/platform/text.h"
#include "core/settings/frn_ini.h"
#include "core/sort/sort_command.h"
#include "core/sort/sort_engine.h"
#include "core/support/env_var.h"
#include "core/support/recording_host.h"
#include "lists_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

namespace ferrant {
namespace {

using test::createUnderBlockLimit;
using test::fileRecord;
using test::numbered;
using test::sizeAt;
using test::TListTempDir;

// Reads through Get, so the values come from the memory part below the capacity and from the file
// above it.
std::vector<std::int64_t> sizes(TVLM& list) {
    std::vector<std::int64_t> out;
    for (std::int64_t i = 0; i < list.Count(); ++i)
        out.push_back(sizeAt(list, i));
    return out;
}

// Adds the numbers in a scrambled but fixed order.
void addScrambled(TVLM& list, int n, int base = 0) {
    // 7919 is prime, so each number from 0 to n - 1 comes once as long as n is no multiple of it.
    // With n = 5 the order is 0, 4, 3, 2, 1. The product must stay within int, which holds for the
    // few hundred records used here.
    for (int i = 0; i < n; ++i) {
        TFoundRecord r = numbered(base + (i * 7919) % n);
        // A failed ASSERT leaves only this helper; the calling test goes on with a shorter list.
        ASSERT_TRUE(list.Add(&r));
    }
}

// The start is included and the end is not, in both directions: range(49, -1, -1) runs from 49
// down to 0. The step must not be 0, or a start above the end would loop forever.
std::vector<std::int64_t> range(int from, int to, int step = 1) {
    std::vector<std::int64_t> v;
    for (int i = from; step > 0 ? i < to : i > to; i += step)
        v.push_back(i);
    return v;
}

TEST(VlmSort, CommandTextOfEveryKind) {
    // The text is compared byte for byte, spaces included. The record length appears only in the
    // FILETYPE line, and the offsets in the keys are the same for both lengths: 8 is the size, 21
    // the name and 222 the folder.
    EXPECT_EQ(TVLM::sortCommandText(4, 804), "FILETYPE(FIXED,804)\r\nKEY(StringN, ASC, 0, 222, 255)\r\n");
    EXPECT_EQ(TVLM::sortCommandText(2, 955),
              "FILETYPE(FIXED,955)\r\nKEY(StringN, ASC,  0, 21, 200)\r\n"
              "KEY(StringN, ASC, 0, 222, 255)\r\nKEY(Longint64, DESC, 0, 8)\r\n");
    EXPECT_EQ(TVLM::sortCommandText(3, 804),
              "FILETYPE(FIXED,804)\r\nKEY(StringN, DESC, 0, 21, 200)\r\n"
              "KEY(StringN, ASC, 0, 222, 255)\r\nKEY(Longint64, DESC, 0, 8)\r\n");
    EXPECT_EQ(TVLM::sortCommandText(0, 804), "FILETYPE(FIXED,804)\r\nKEY(Longint64, ASC, 0, 8)\r\n");
    EXPECT_EQ(TVLM::sortCommandText(1, 804), "FILETYPE(FIXED,804)\r\nKEY(Longint64, DESC, 0, 8)\r\n");
    EXPECT_EQ(TVLM::sortCommandText(5, 804), "FILETYPE(FIXED,804)\r\nKEY(StringN, DESC, 0, 222, 255)\r\n");
    EXPECT_EQ(TVLM::sortCommandText(6, 804), "FILETYPE(FIXED,804)\r\nKEY(Double, ASC,    0, 0)\r\n");
    EXPECT_EQ(TVLM::sortCommandText(7, 804), "FILETYPE(FIXED,804)\r\nKEY(Double, DESC,   0, 0)\r\n");
    EXPECT_EQ(TVLM::sortCommandText(8, 804), "FILETYPE(FIXED,804)\r\nKEY(LongInt, ASC,    0, 16)\r\n");
    EXPECT_EQ(TVLM::sortCommandText(9, 804), "FILETYPE(FIXED,804)\r\nKEY(LongInt, DESC,   0, 16)\r\n");
    // Kind 10 ends without a line end.
    EXPECT_EQ(TVLM::sortCommandText(10, 804),
              "FILETYPE(FIXED,804)\r\nKEY(StringN, ASC, 0, 21, 200)\r\nKEY(LongInt64, DESC, 0, 8)");
    // Outside 0 to 10 the text is empty.
    EXPECT_EQ(TVLM::sortCommandText(11, 804), "");
    EXPECT_EQ(TVLM::sortCommandText(-1, 804), "");
}

TEST(VlmSort, TheEngineTakesTheTextOfEveryKind) {
    for (int kind = 0; kind <= 10; ++kind) {
        // Both record lengths run through the parser with each kind, so the uneven spacing, the
        // spelling LongInt64 and the missing last line end of kind 10 must all be accepted.
        for (const std::uint16_t length : {kFoundRecordLength, kTextRecordLength}) {
            TSortSpec spec;
            std::string error;
            ASSERT_EQ(parseSortCommand(TVLM::sortCommandText(kind, length), spec, error), kSortOk)
                << "kind " << kind << ": " << error;
            EXPECT_EQ(spec.recordLength, length) << "kind " << kind;
        }
    }
}

TEST(VlmSort, EmptyListSortsToAnEmptyFile) {
    TListTempDir dir;
    test::TRecordingHost host;
    TVLM list;
    ASSERT_TRUE(list.Create(20, kFoundRecordLength));
    // The name is kept because a successful sort moves the list to a new file and deletes the old
    // one, even with no records to sort.
    const std::string before = list.fileName();
    ASSERT_TRUE(list.Sort(1));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_NE(list.fileName(), before);
    EXPECT_FALSE(std::filesystem::exists(before));
    EXPECT_EQ(std::filesystem::file_size(list.fileName()), 0u);
    EXPECT_EQ(dir.files().size(), 1u);
    EXPECT_TRUE(host.calls().empty());
    // The list keeps its memory part after the sort.
    EXPECT_EQ(list.capacity(), 20);
    addScrambled(list, 3);
    // Three records fit into the memory part of 20, so nothing reaches the file.
    EXPECT_EQ(std::filesystem::file_size(list.fileName()), 0u);
}

TEST(VlmSort, ListThatNeverOverflowedComesBackIntoMemory) {
    TListTempDir dir;
    TVLM list;
    ASSERT_TRUE(list.Create(20, kFoundRecordLength));
    addScrambled(list, 12);
    ASSERT_TRUE(list.Sort(0));
    EXPECT_EQ(sizes(list), range(0, 12));
    // All 12 records are now both in memory and in the file, which is why the file has 12 records
    // although the list never overflowed.
    EXPECT_EQ(list.mirroredCount(), 12);
    EXPECT_EQ(std::filesystem::file_size(list.fileName()), 12u * 804);
    // Records 12..19 go into memory, the next ones after the mirrored ones in the file.
    for (int i = 12; i < 26; ++i) {
        TFoundRecord r = numbered(i);
        ASSERT_TRUE(list.Add(&r));
    }
    EXPECT_EQ(sizes(list), range(0, 26));
    ASSERT_TRUE(list.Flush());
    // 12 mirrored records plus the 6 numbered 20 to 25 make 18. Records 12 to 19 are in memory
    // only, so record 20 lies in slot 12 of the file, not in slot 20.
    EXPECT_EQ(std::filesystem::file_size(list.fileName()), 18u * 804);
}

TEST(VlmSort, GetPutAndAddAboveAndBelowTheCapacityAfterASort) {
    TListTempDir dir;
    TVLM list;
    ASSERT_TRUE(list.Create(20, kFoundRecordLength));
    addScrambled(list, 50);
    ASSERT_TRUE(list.Sort(1));
    // Index i now holds 49 - i, so the Puts below at 5 and 35 replace the values 44 and 14.
    EXPECT_EQ(sizes(list), range(49, -1, -1));
    EXPECT_EQ(list.mirroredCount(), 20);

    TFoundRecord low = numbered(1000), high = numbered(2000);
    ASSERT_TRUE(list.Put(&low, 5));   // memory
    ASSERT_TRUE(list.Put(&high, 35)); // file
    EXPECT_EQ(sizeAt(list, 5), 1000);
    EXPECT_EQ(sizeAt(list, 35), 2000);
    TFoundRecord added = numbered(-7);
    ASSERT_TRUE(list.Add(&added));
    EXPECT_EQ(list.Count(), 51);
    EXPECT_EQ(sizeAt(list, 50), -7);
    // The old last record is still in its place, so Add went behind it and overwrote nothing.
    EXPECT_EQ(sizeAt(list, 49), 0);

    // The Put into memory reaches the next sort although its mirrored copy was stale.
    ASSERT_TRUE(list.Sort(0));
    // The expected order is -7, then 0 to 49 without the two replaced values, then the two large
    // ones: 1 + 48 + 2 = 51 records.
    std::vector<std::int64_t> want = {-7};
    for (int i = 0; i < 50; ++i)
        if (i != 44 && i != 14) // the values replaced by the two Puts
            want.push_back(i);
    want.push_back(1000);
    want.push_back(2000);
    EXPECT_EQ(sizes(list), want);
}

TEST(VlmSort, ShortSortedListThatGrowsPastItsCapacityKeepsEveryRecord) {
    TListTempDir dir;
    TVLM list;
    ASSERT_TRUE(list.Create(20, kFoundRecordLength));
    addScrambled(list, 5);
    ASSERT_TRUE(list.Sort(0));
    addScrambled(list, 20, 5); // 15 into memory, 5 into the file after the 5 mirrored ones
    ASSERT_EQ(list.Count(), 25);
    // Of the 20 records in memory, 5 have a copy in the file and 15 have none. The sort must take
    // each of them once; a lost or doubled one would show in the range.
    ASSERT_TRUE(list.Sort(1));
    EXPECT_EQ(sizes(list), range(24, -1, -1));
}

TEST(VlmSort, ListWithoutMemoryBlockSortsInItsFile) {
    TListTempDir dir;
    TVLM list;
    // With a block limit of 0 the list gets no memory part, so the sort has nothing to write back
    // beforehand and nothing to load afterwards.
    ASSERT_TRUE(createUnderBlockLimit(list, 0));
    addScrambled(list, 30);
    ASSERT_TRUE(list.Sort(1));
    EXPECT_EQ(list.capacity(), 0);
    EXPECT_EQ(list.mirroredCount(), 0);
    EXPECT_EQ(sizes(list), range(29, -1, -1));
}

TEST(VlmSort, DataFolderTooLongForTheLogFieldStillSorts) {
    TListTempDir dir;
    const std::string savedData = frnSettings().dataFolder;
    // 302 characters in all. Only the setting is changed; the list file stays in the temporary
    // folder.
    frnSettings().dataFolder = "/" + std::string(300, 'd') + "/";
    TVLM list;
    ASSERT_TRUE(list.Create(20, kFoundRecordLength));
    addScrambled(list, 25);
    const bool sorted = list.Sort(0);
    // Put back before the ASSERT, which would otherwise leave the long folder in the global
    // settings for the tests that follow.
    frnSettings().dataFolder = savedData;
    ASSERT_TRUE(sorted);
    EXPECT_EQ(sizes(list), range(0, 25));
}

// The control block has 260 bytes for each file name; a longer temporary folder must not make
// every sort fail, whether the list is sorted in memory or through run files beside it.
TEST(VlmSort, TemporaryFolderLongerThanTheControlBlocksNamesStillSorts) {
    TListTempDir dir;
    test::TRecordingHost host;
    // The two parts add 322 characters, so the path passes 260 wherever the temporary folder lies.
    // They are two because Linux allows at most 255 bytes for one name in a path.
    const std::string folder = dir.path() + std::string(200, 'a') + "/" + std::string(120, 'b') + "/";
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    // 300 records of 804 bytes are 241200 bytes, far above the 65536 of the second budget, so that
    // pass needs run files. A budget of 0 is also what the tests set to end a limit.
    for (const std::int64_t budget : {std::int64_t{0}, std::int64_t{64} << 10}) {
        setSortMemoryBudget(budget);
        TVLM list;
        ASSERT_TRUE(list.Create(20, kFoundRecordLength, folder));
        ASSERT_GE(list.fileName().size(), 260u);
        addScrambled(list, 300);
        const bool sorted = list.Sort(1);
        setSortMemoryBudget(0);
        ASSERT_TRUE(sorted) << "budget " << budget;
        EXPECT_EQ(sizes(list), range(299, -1, -1));
        // rfind with position 0 looks only at the start, so this asks whether the new list file is
        // still in the long folder.
        EXPECT_EQ(list.fileName().rfind(folder, 0), 0u) << list.fileName();
        std::size_t files = 0;
        // The list is still alive here, so its own file is the one that counts; a run file or the
        // replaced list file would make it two.
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder))
            ++files;
        EXPECT_EQ(files, 1u) << "only the list file stays";
    }
    EXPECT_TRUE(host.calls().empty());
}

TEST(VlmSort, KindsZeroAndOneGiveReversedOrders) {
    TListTempDir dir;
    TVLM list;
    ASSERT_TRUE(list.Create(20, kFoundRecordLength));
    // All 97 sizes differ. With equal sizes the two orders would not be exact mirror images, since
    // records with equal keys keep their order in both directions.
    addScrambled(list, 97);
    ASSERT_TRUE(list.Sort(0));
    std::vector<std::int64_t> up = sizes(list);
    ASSERT_TRUE(list.Sort(1));
    std::vector<std::int64_t> down = sizes(list);
    std::reverse(down.begin(), down.end());
    EXPECT_EQ(up, down);
    EXPECT_EQ(up, range(0, 97));
}

std::vector<std::string> namesAndSizes(TVLM& list) {
    std::vector<std::string> out;
    for (std::int64_t i = 0; i < list.Count(); ++i) {
        // For a record in the file, Get returns a buffer that the next Get overwrites, so the
        // strings are copied out before the loop goes on.
        const auto* r = reinterpret_cast<const TFoundRecord*>(list.Get(i));
        out.push_back(std::string(shortString(r->name)) + std::string(shortString(r->folder)) +
                      std::to_string(r->size));
    }
    return out;
}

TEST(VlmSort, KindTwoNameThenFolderThenLargerFirst) {
    TListTempDir dir;
    TVLM list;
    // A capacity of 2 for five records makes the sort gather from both the memory part and the
    // file.
    ASSERT_TRUE(list.Create(2, kFoundRecordLength));
    const TFoundRecord recs[] = {fileRecord("a.txt", "/c/", 1), fileRecord("b.txt", "/a/", 2),
                                 fileRecord("a.txt", "/b/", 3), fileRecord("A.TXT", "/b/", 7),
                                 fileRecord("a.txt", "/b/", 7)};
    for (const auto& r : recs)
        list.Add(&r);
    ASSERT_TRUE(list.Sort(2));
    // "A.TXT" folds like "a.txt": same name and folder, the larger first; where even the size is
    // the same, the raw bytes decide.
    EXPECT_EQ(namesAndSizes(list),
              (std::vector<std::string>{"A.TXT/b/7", "a.txt/b/7", "a.txt/b/3", "a.txt/c/1", "b.txt/a/2"}));
    // Equal folders keep the order they had.
    ASSERT_TRUE(list.Sort(4));
    // Only the folder counts here: "/a/" moves to the front, and the other four stay as the sort
    // by kind 2 left them.
    EXPECT_EQ(namesAndSizes(list),
              (std::vector<std::string>{"b.txt/a/2", "A.TXT/b/7", "a.txt/b/7", "a.txt/b/3", "a.txt/c/1"}));
    // Only the name is descending; folders still ascend and sizes still descend. The raw bytes
    // follow the direction of the name, so "a.txt" now comes before "A.TXT". Keeping the earlier
    // order would have given the opposite.
    ASSERT_TRUE(list.Sort(3));
    EXPECT_EQ(namesAndSizes(list),
              (std::vector<std::string>{"b.txt/a/2", "a.txt/b/7", "A.TXT/b/7", "a.txt/b/3", "a.txt/c/1"}));
}

TEST(VlmSort, TextModeListsSortTheirLongRecords) {
    TListTempDir dir;
    TVLM list;
    ASSERT_TRUE(list.Create(3, kTextRecordLength));
    for (int i = 0; i < 8; ++i) {
        // The found record lies at the start of the text record, so the same key offsets serve
        // both lengths. As 5 and 8 share no factor, the sizes 0, 5, 2, 7, 4, 1, 6, 3 come once
        // each, and the text carries the same number to show that the whole record moved.
        TTextRecord r{};
        r.file = numbered((i * 5) % 8);
        setShortString(r.lineText, "line " + std::to_string((i * 5) % 8));
        list.Add(&r);
    }
    ASSERT_TRUE(list.Sort(1));
    for (int i = 0; i < 8; ++i) {
        const auto* r = reinterpret_cast<const TTextRecord*>(list.Get(i));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(std::int64_t{r->file.size}, 7 - i);
        EXPECT_EQ(shortString(r->lineText), "line " + std::to_string(7 - i));
    }
}

// Stray bytes at the end of the list file, beyond where the memory part is written back, make
// its length no multiple of the record length, which the engine refuses.
void spoilListFile(TVLM& list) {
    // Records still waiting in the buffer must reach the file first, so that the stray bytes come
    // after them.
    ASSERT_TRUE(list.Flush());
    // The one byte beyond a full memory part is what survives the write-back. With 33 records and
    // a capacity of 20, the file has 13 * 804 = 10452 bytes and grows to 26533; the list written
    // out ends at 33 * 804 = 26532, which leaves one byte too many. The temporary stream closes at
    // the end of the statement, so the bytes are on disk before the sort.
    std::ofstream(list.fileName(), std::ios::app | std::ios::binary)
        << std::string(static_cast<std::size_t>(list.capacity()) * list.recordLength() + 1, 'x');
}

TEST(VlmSort, FailedEngineRunLeavesTheListAsItWas) {
    TListTempDir dir;
    test::TRecordingHost host;
    TVLM list;
    ASSERT_TRUE(list.Create(20, kFoundRecordLength));
    addScrambled(list, 33);
    const std::vector<std::int64_t> before = sizes(list);
    const std::vector<std::string> filesBefore = dir.files();
    spoilListFile(list);
    EXPECT_FALSE(list.Sort(0));
    EXPECT_EQ(host.calls(), (std::vector<std::string>{"error: Error in TVLM.dllSort"}));
    EXPECT_EQ(sizes(list), before);
    EXPECT_EQ(dir.files(), filesBefore); // the unused output file is gone
    // The file is cut back to the 13 records beyond the capacity, without the stray bytes and
    // without the memory part. That is why the next sort succeeds.
    EXPECT_EQ(std::filesystem::file_size(list.fileName()), 13u * 804);
    // Still a working list.
    TFoundRecord r = numbered(500);
    ASSERT_TRUE(list.Add(&r));
    ASSERT_TRUE(list.Sort(1));
    EXPECT_EQ(sizeAt(list, 0), 500);
    EXPECT_EQ(list.Count(), 34);
}

TEST(VlmSort, FailedSortAfterAnEarlierSortRestoresTheMirroredLayout) {
    TListTempDir dir;
    test::TRecordingHost host;
    TVLM list;
    ASSERT_TRUE(list.Create(20, kFoundRecordLength));
    addScrambled(list, 30);
    ASSERT_TRUE(list.Sort(0));
    TFoundRecord r = numbered(-1);
    // This changes the memory part only; the copy of record 3 in the file is stale until a sort
    // writes it back. The failed sort must not bring the old value back.
    list.Put(&r, 3);
    const std::vector<std::int64_t> before = sizes(list);
    spoilListFile(list);
    EXPECT_FALSE(list.Sort(1));
    EXPECT_EQ(sizes(list), before);
    // Were the count lost, the records from 20 on would be looked for in the wrong slots of the
    // file.
    EXPECT_EQ(list.mirroredCount(), 20);
}

TEST(VlmSort, KindTenFailureShowsTheEngineTextFirst) {
    TListTempDir dir;
    test::TRecordingHost host;
    TVLM list;
    ASSERT_TRUE(list.Create(20, kFoundRecordLength));
    addScrambled(list, 4);
    spoilListFile(list);
    EXPECT_FALSE(list.Sort(10));
    const auto calls = host.calls();
    ASSERT_EQ(calls.size(), 2u);
    // Only the start is compared, since more text may follow the message. The other kinds report
    // just the general error.
    EXPECT_EQ(calls[0].rfind("plain: Input file length is not a multiple of the record length", 0), 0u)
        << calls[0];
    EXPECT_EQ(calls[1], "error: Error in TVLM.dllSort");
}

TEST(VlmSort, UnknownKindSortsNothing) {
    TListTempDir dir;
    test::TRecordingHost host;
    TVLM list;
    ASSERT_TRUE(list.Create(20, kFoundRecordLength));
    addScrambled(list, 25);
    const auto before = sizes(list);
    // Kind 11 has an empty command text, so the sort fails and the list must keep its order.
    EXPECT_FALSE(list.Sort(11));
    EXPECT_EQ(host.callsOf("error"), (std::vector<std::string>{"Error in TVLM.dllSort"}));
    EXPECT_EQ(sizes(list), before);
}

TEST(VlmSort, SortOfAListBeyondTheSortBudgetUsesRunsAndKeepsOrderStable) {
    TListTempDir dir;
    setSortMemoryBudget(64 * 1024);
    TVLM list;
    ASSERT_TRUE(list.Create(20, kFoundRecordLength));
    // Sizes repeat: equal keys keep their order in the list file.
    for (int i = 0; i < 600; ++i) {
        // The sizes take ten values, 60 records each, and the name carries the index, so the order
        // among equals can be checked. The 600 records are 482400 bytes against a budget of 65536.
        TFoundRecord r = fileRecord("n" + std::to_string(i), "/d/", (i * 37) % 10);
        list.Add(&r);
    }
    const bool sorted = list.Sort(0);
    setSortMemoryBudget(0);
    ASSERT_TRUE(sorted);
    // The run files and the replaced list file are gone.
    EXPECT_EQ(dir.files().size(), 1u);
    // The file held records 20..599 followed by 0..19, and the sort keeps that order among equals.
    std::vector<int> order;
    for (int i = 20; i < 600; ++i)
        order.push_back(i);
    for (int i = 0; i < 20; ++i)
        order.push_back(i);
    // For size 0 this gives 20, 30 and so on to 590, then 0 and 10, because the memory part was
    // written behind the rest.
    std::stable_sort(order.begin(), order.end(), [](int a, int b) { return (a * 37) % 10 < (b * 37) % 10; });
    for (int i = 0; i < 600; ++i) {
        const auto* r = reinterpret_cast<const TFoundRecord*>(list.Get(i));
        ASSERT_EQ(shortString(r->name), "n" + std::to_string(order[i])) << i;
    }
}

std::vector<std::uint8_t> fileBytes(const std::string& path) {
    // Reads raw bytes without skipping white space. A file that cannot be opened gives an empty
    // vector.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Random records with names and folders that repeat, differ only in case, or share prefixes.
std::vector<TFoundRecord> randomRecords(int n, unsigned seed) {
    const char* const names[] = {"readme",     "README", "a.txt", "A.TXT", "libz.so.1",
                                 "libz.so.10", "Ärger",  "ärger", ""};
    const char* const folders[] = {"/usr/lib/", "/usr/LIB/", "/home/été/", "/"};
    // The seed is fixed, so a failing run can be repeated with the same records.
    std::mt19937 rng(seed);
    std::vector<TFoundRecord> out;
    for (int i = 0; i < n; ++i) {
        std::string name = names[rng() % std::size(names)];
        if (rng() % 2 == 0) name += std::to_string(rng() % 40);
        out.push_back(
            fileRecord(name, folders[rng() % std::size(folders)], static_cast<std::int64_t>(rng() % 50)));
    }
    return out;
}

// The order of kind 2 written plainly: name, then folder without regard to case, the larger
// first, then the names and folders as they are; equal records keep their order.
std::vector<std::uint8_t> sortedByName(std::vector<TFoundRecord> records) {
    const auto before = [](const TFoundRecord& a, const TFoundRecord& b) {
        // A result other than 0 settles the order at once; 0 passes on to the next key.
        if (const int c = platform::compareNoCase(shortString(a.name), shortString(b.name))) return c < 0;
        if (const int c = platform::compareNoCase(shortString(a.folder), shortString(b.folder))) return c < 0;
        if (a.size != b.size) return a.size > b.size;
        if (const int c = shortString(a.name).compare(shortString(b.name))) return c < 0;
        return shortString(a.folder).compare(shortString(b.folder)) < 0;
    };
    std::stable_sort(records.begin(), records.end(), before);
    // The records are laid end to end as in a list file, so the result can be compared with the
    // bytes of one.
    std::vector<std::uint8_t> bytes(records.size() * kFoundRecordLength);
    for (std::size_t i = 0; i < records.size(); ++i)
        std::memcpy(bytes.data() + i * kFoundRecordLength, &records[i], kFoundRecordLength);
    return bytes;
}

// Lists whose records the engine gathers from their file: it copies them from a mapping or reads
// them, and both give the same list file, byte for byte; for the name order also the plain one.
// The records lie in the memory part and in the file part; the budgets sort by keys alone (one
// merge) and with runs of keys (many runs).
TEST(VlmSort, RecordsCopiedFromTheMappingGiveTheFileThatReadingThemGives) {
    constexpr int n = 3000, capacity = 20;
    const std::vector<TFoundRecord> records = randomRecords(n, 17);
    // The first sort writes the memory part after the records that overflowed into the file.
    std::vector<TFoundRecord> fileOrder(records.begin() + capacity, records.end());
    fileOrder.insert(fileOrder.end(), records.begin(), records.begin() + capacity);
    test::TEnvVar logging("FERRANT_SORT_LOG", "1");
    // The 3000 records take 2412000 bytes, more than the largest budget of 1048576, so none of the
    // three can hold them all.
    const struct {
        std::int64_t budget;
        const char* way; // how the log says the sort went
    } ways[] = {{1 << 20, "sorted by keys"},
                {100 << 10, "sorted by runs of keys"},
                {16 << 10, "sorted by runs of keys"}};
    for (const auto& [budget, way] : ways) {
        for (const int kind : {2, 10, 1}) {
            std::vector<std::uint8_t> sorted[2];
            for (const bool mapped : {true, false}) {
                // A new folder for each pass, so the log read below belongs to this sort and the
                // files of earlier passes are out of the way.
                TListTempDir dir;
                setSortMemoryBudget(budget);
                setSortGatherMapped(mapped);
                TVLM list;
                ASSERT_TRUE(list.Create(capacity, kFoundRecordLength));
                for (TFoundRecord r : records)
                    ASSERT_TRUE(list.Add(&r));
                const bool ok = list.Sort(kind);
                // Both globals go back to their defaults before the first ASSERT that depends on
                // the sort.
                setSortGatherMapped(true);
                setSortMemoryBudget(0);
                ASSERT_TRUE(ok) << "budget " << budget << " kind " << kind;
                // No Flush is needed: nothing was added since the sort, and the file holds all
                // 3000 records, the mirrored ones included. The bool serves as the index, 1 for
                // mapped and 0 for read.
                sorted[mapped] = fileBytes(list.fileName());
                ASSERT_EQ(sorted[mapped].size(), std::size_t{n} * kFoundRecordLength);
                // The memory part holds the first records of the file again.
                ASSERT_EQ(std::memcmp(list.Get(0), sorted[mapped].data(), kFoundRecordLength), 0);
                std::ifstream log(dir.path() + "sortsol.log");
                std::string line, last;
                while (std::getline(log, line))
                    last = line;
                // The text before the last " in " names the way taken. Without this check a budget
                // could slip into another way of sorting and the comparison would still pass.
                EXPECT_EQ(last.substr(0, last.rfind(" in ")), way) << "budget " << budget << " kind " << kind;
            }
            EXPECT_TRUE(sorted[true] == sorted[false]) << "budget " << budget << " kind " << kind;
            if (kind == 2) {
                EXPECT_TRUE(sorted[true] == sortedByName(fileOrder)) << "budget " << budget;
            }
        }
    }
}

} // namespace
} // namespace ferrant
