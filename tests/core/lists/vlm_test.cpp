/*
 * Checks how a TVLM divides its records between a memory part of fixed capacity and a file, and
 * that Add, Get, Put, Clear and the merging calls hide this division. The usual pattern is to
 * create a list, add more records than the capacity, then compare the values read back and the
 * length of the file. Records bound for the file wait in a buffer, so the file is measured only
 * after a Flush. The size field carries a number that identifies the record.
 */
#include "core/lists/vlm.h"
#include "core/settings/frn_ini.h"
#include "core/support/recording_host.h"
#include "lists_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace ferrant {
namespace {

using test::createUnderBlockLimit;
using test::numbered;
using test::sizeAt;
using test::TListTempDir;

// The length of the list's file once the records waiting in its write-behind buffer are in it.
std::int64_t fileBytes(TVLM& list) {
    // EXPECT rather than ASSERT, because ASSERT can be used only in functions that return void.
    EXPECT_TRUE(list.Flush());
    return static_cast<std::int64_t>(std::filesystem::file_size(list.fileName()));
}

TEST(Vlm, CreateMakesAnFrnFileInTheTemporaryFolder) {
    TListTempDir dir;
    TVLM list;
    ASSERT_TRUE(list.Create(5000, kFoundRecordLength));
    // rfind with position 0 tests the start of the name only; what follows "FRN" is left open.
    EXPECT_EQ(list.fileName().rfind(dir.path() + "FRN", 0), 0u) << list.fileName();
    EXPECT_TRUE(std::filesystem::exists(list.fileName()));
    EXPECT_EQ(list.capacity(), 5000);
    EXPECT_EQ(list.blockCount(), 1);
    EXPECT_EQ(list.Count(), 0);
    // Kept before Destroy, so that the deleted file can still be asked for by name.
    const std::string name = list.fileName();
    list.Destroy();
    EXPECT_FALSE(std::filesystem::exists(name));
    list.Destroy(); // twice is harmless
}

TEST(Vlm, CreateFailsWhenNoListFileCanBeMade) {
    TListTempDir dir;
    // The subfolder was never made, and the list does not create it. The failure comes back as a
    // null pointer.
    EXPECT_EQ(TVLM::make(20, kFoundRecordLength, dir.path() + "missing/"), nullptr);
}

TEST(Vlm, FirstCapacityRecordsInMemoryTheRestInTheFileInOrder) {
    TListTempDir dir;
    TVLM list;
    ASSERT_TRUE(list.Create(20, kFoundRecordLength));
    for (int i = 0; i < 25; ++i) {
        TFoundRecord r = numbered(i);
        ASSERT_TRUE(list.Add(&r));
    }
    EXPECT_EQ(list.Count(), 25);
    // Records 20 to 24 are in the file, each in the slot of its index less 20.
    EXPECT_EQ(fileBytes(list), 5 * 804);
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(sizeAt(list, i), i);
    // A record in memory is changed in place through Get; one in the file is a copy.
    std::uint8_t* inMemory = list.Get(3);
    // After the next Get this pointer shows record 23, so a caller that needs two records from the
    // file must copy the first.
    std::uint8_t* fromFile = list.Get(22);
    EXPECT_EQ(list.Get(23), fromFile); // the read buffer is reused
    std::int64_t v = 333;
    // Byte 8 of the record is where the size lies, so this write goes straight into the stored
    // record and needs no Put.
    std::memcpy(inMemory + 8, &v, 8);
    EXPECT_EQ(sizeAt(list, 3), 333);
}

TEST(Vlm, GetAndPutOutsideTheListChangeNothing) {
    TListTempDir dir;
    TVLM list;
    ASSERT_TRUE(list.Create(20, kFoundRecordLength));
    TFoundRecord r = numbered(1);
    for (int i = 0; i < 22; ++i)
        list.Add(&r);
    EXPECT_EQ(list.Get(22), nullptr);
    EXPECT_EQ(list.Get(-1), nullptr);
    // Index 22 equals the count: Put replaces existing records and does not append.
    EXPECT_FALSE(list.Put(&r, 22));
    EXPECT_FALSE(list.Put(&r, -1));
    EXPECT_EQ(list.Count(), 22);
    EXPECT_EQ(fileBytes(list), 2 * 804);
    // Put inside works on both sides of the capacity.
    TFoundRecord a = numbered(70), b = numbered(71);
    EXPECT_TRUE(list.Put(&a, 5));
    EXPECT_TRUE(list.Put(&b, 21));
    EXPECT_EQ(sizeAt(list, 5), 70);
    EXPECT_EQ(sizeAt(list, 21), 71);
}

TEST(Vlm, WithoutMemoryBlockEveryRecordGoesThroughTheFile) {
    TListTempDir dir;
    TVLM list;
    ASSERT_TRUE(createUnderBlockLimit(list, 0));
    EXPECT_EQ(list.capacity(), 0);
    EXPECT_EQ(list.blockCount(), 0);
    for (int i = 0; i < 7; ++i) {
        TFoundRecord r = numbered(i);
        ASSERT_TRUE(list.Add(&r));
    }
    EXPECT_EQ(fileBytes(list), 7 * 804);
    TFoundRecord r = numbered(99);
    // Replaces the record within the file; the loop shows that its neighbours stay as they were.
    EXPECT_TRUE(list.Put(&r, 4));
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(sizeAt(list, i), i == 4 ? 99 : i);
}

TEST(Vlm, BlockRequestShrinksOneRecordAtATime) {
    TListTempDir dir;
    TVLM list;
    // The limit is 8540 bytes. Eleven records need 8844 and do not fit, ten need 8040 and do, so
    // the capacity ends at 10 and the last two of twelve records go to the file.
    ASSERT_TRUE(createUnderBlockLimit(list, 10 * 804 + 500));
    EXPECT_EQ(list.capacity(), 10);
    for (int i = 0; i < 12; ++i) {
        TFoundRecord r = numbered(i);
        list.Add(&r);
    }
    EXPECT_EQ(fileBytes(list), 2 * 804);
    EXPECT_EQ(sizeAt(list, 11), 11);
}

TEST(Vlm, ClearThenAddGivesExactlyTheNewRecords) {
    TListTempDir dir;
    TVLM list;
    ASSERT_TRUE(list.Create(20, kFoundRecordLength));
    for (int i = 0; i < 30; ++i) {
        TFoundRecord r = numbered(i);
        list.Add(&r);
    }
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    // The 10 records that had overflowed are cut from the file, while the memory part keeps its
    // capacity for the next fill.
    EXPECT_EQ(fileBytes(list), 0);
    EXPECT_EQ(list.capacity(), 20);
    for (int i = 0; i < 23; ++i) {
        TFoundRecord r = numbered(100 + i);
        list.Add(&r);
    }
    EXPECT_EQ(list.Count(), 23);
    for (int i = 0; i < 23; ++i)
        EXPECT_EQ(sizeAt(list, i), 100 + i);
    // Index 23 held a record before Clear and must not show it again.
    EXPECT_EQ(list.Get(23), nullptr);
}

TEST(Vlm, FoundListTakesItemsInMemAbove16Bits) {
    TListTempDir dir;
    const int old = frnSettings().ItemsInMem;
    // In 16 bits, 70000 would wrap to 4464. The setting is read when the list is made, so it can
    // go back right afterwards, before the ASSERT.
    frnSettings().ItemsInMem = 70000;
    auto list = TVLM::makeFoundList(kTextRecordLength);
    frnSettings().ItemsInMem = old;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->capacity(), 70000);
    EXPECT_EQ(list->recordLength(), kTextRecordLength);
}

// Needs a live temporary folder, in which the list makes its file. The capacity is always 20, so a
// larger n also fills the file part.
std::unique_ptr<TVLM> filled(int from, int n, std::uint16_t len = kFoundRecordLength) {
    auto list = TVLM::make(20, len);
    // A text record is longer than a found record; the bytes behind the copied part stay zero.
    std::vector<std::uint8_t> rec(len, 0);
    for (int i = 0; i < n; ++i) {
        TFoundRecord r = numbered(from + i);
        std::memcpy(rec.data(), &r, std::min<std::size_t>(len, sizeof r));
        list->Add(rec.data());
    }
    return list;
}

TEST(Vlm, MergeListsAppendsInArrayOrderWithProgress) {
    TListTempDir dir;
    test::TRecordingHost host;
    auto target = filled(0, 5);
    auto a = filled(100, 30), b = filled(200, 0), c = filled(300, 7);
    ASSERT_TRUE(TVLM::MergeLists(*target, {a.get(), b.get(), c.get()}, true));
    // The step is 100 / 3 in whole numbers, 33 for each list, so the last one ends at 99. The
    // empty list counts as a step too, and the closing 0 resets the display.
    EXPECT_EQ(host.callsOf("progress"), (std::vector<std::string>{"33", "66", "99", "0"}));
    ASSERT_EQ(target->Count(), 42);
    std::vector<std::int64_t> want;
    for (int i = 0; i < 5; ++i)
        want.push_back(i);
    for (int i = 0; i < 30; ++i)
        want.push_back(100 + i);
    for (int i = 0; i < 7; ++i)
        want.push_back(300 + i);
    for (int i = 0; i < 42; ++i)
        EXPECT_EQ(sizeAt(*target, i), want[i]) << i;

    // Drops the calls of the first merge, so that only the second one is judged.
    host.clear();
    EXPECT_TRUE(TVLM::MergeLists(*target, {a.get()}, false));
    EXPECT_TRUE(host.callsOf("progress").empty());
}

TEST(Vlm, MergeListsRefusesRecordsOfAnotherLength) {
    TListTempDir dir;
    test::TRecordingHost host;
    auto target = filled(0, 3);
    auto same = filled(10, 4);
    auto text = filled(20, 4, kTextRecordLength);
    // The lists are taken in turn: the first adds 4 records to the 3, and only then is the second
    // refused for its length.
    EXPECT_FALSE(TVLM::MergeLists(*target, {same.get(), text.get()}, true));
    EXPECT_EQ(target->Count(), 7); // the list merged before the mismatch stays
}

TEST(Vlm, AppendListOfAListToItselfDoublesIt) {
    TListTempDir dir;
    auto list = filled(0, 25);
    // The source grows while it is read, so the number of records to copy has to be fixed at the
    // start, or the append would never end. With 25 records and a capacity of 20, it also reads
    // from the file part while adding to it.
    ASSERT_TRUE(TVLM::AppendList(*list, *list));
    ASSERT_EQ(list->Count(), 50);
    EXPECT_EQ(sizeAt(*list, 49), 24);
    // The second copy starts right behind the first, with record 0 at index 25.
    EXPECT_EQ(sizeAt(*list, 25), 0);
}

} // namespace
} // namespace ferrant
