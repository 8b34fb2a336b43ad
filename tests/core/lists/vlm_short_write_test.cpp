// Writes that fall short (a full disk) are simulated with the process's file size limit: a write
// past it stops at the limit.

#include "core/lists/vlm.h"
#include "core/sort/sort_command.h"
#include "core/sort/sort_engine.h"
#include "core/support/file_size_limit.h"
#include "core/support/recording_host.h"
#include "lists_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace ferrant {
namespace {

using test::numbered;
using test::sizeAt;
using test::TFileSizeLimit;
using test::TListTempDir;

// Adds numbered(from), numbered(from + 1), ... until an Add fails (at most limit records);
// returns how many were added.
int addUntilRefused(TVLM& list, int from, int limit = 10000) {
    for (int i = 0; i < limit; ++i) {
        TFoundRecord r = numbered(from + i);
        if (!list.Add(&r)) return i;
    }
    return limit;
}

std::uintmax_t fileLength(const TVLM& list) {
    return std::filesystem::file_size(list.fileName());
}

// Records beyond the memory part wait in a buffer and reach the file a block at a time: a block
// that cannot be written is refused by the Add that needs its room, and nothing told "stored" is
// lost.
TEST(VlmShortWrite, FailedBlockWriteRefusesTheAddAndLosesNothing) {
    TListTempDir dir;
    TVLM list;
    ASSERT_TRUE(list.Create(20, kFoundRecordLength));
    ASSERT_EQ(addUntilRefused(list, 0, 22), 22);
    ASSERT_TRUE(list.Flush());
    int added = 0;
    {
        TFileSizeLimit limit(2 * 804 + 100);
        TFoundRecord r = numbered(99);
        EXPECT_TRUE(list.Put(&r, 21)); // inside the file: no growth
        EXPECT_TRUE(list.Put(&r, 3));  // memory
        added = addUntilRefused(list, 22);
        EXPECT_EQ(list.lastError(), EFBIG) << "the reason is kept for the message";
        EXPECT_GT(added, 100) << "records are written a block at a time";
        EXPECT_LT(added, 5000) << "the block is about 1 MiB";
        EXPECT_EQ(list.Count(), 22 + added);
        EXPECT_FALSE(list.Flush());
        EXPECT_EQ(fileLength(list), 2u * 804); // no piece of the block stays
        // The buffered records are still there and can be changed.
        TFoundRecord p = numbered(777);
        EXPECT_TRUE(list.Put(&p, 30));
    }
    EXPECT_EQ(sizeAt(list, 21), 99);
    EXPECT_EQ(sizeAt(list, 3), 99);
    for (int i = 22; i < 22 + added; ++i)
        ASSERT_EQ(sizeAt(list, i), i == 30 ? 777 : i) << i;
    // With room again, the next Add writes the block and is stored.
    TFoundRecord r = numbered(5000);
    EXPECT_TRUE(list.Add(&r));
    EXPECT_EQ(list.Count(), 23 + added);
    EXPECT_EQ(sizeAt(list, 22 + added), 5000);
    ASSERT_TRUE(list.Flush());
    EXPECT_EQ(fileLength(list), static_cast<std::uintmax_t>(3 + added) * 804);
}

// After a sort the memory part is mirrored at the start of the file and nothing is written back
// at its end, so a piece of a block left there by a failed write would spoil the next sort.
TEST(VlmShortWrite, FailedBlockWriteLeavesNoPieceOfARecordForTheNextSort) {
    TListTempDir dir;
    test::TRecordingHost host;
    TVLM list;
    ASSERT_TRUE(list.Create(20, kFoundRecordLength));
    for (int i = 0; i < 25; ++i) {
        TFoundRecord r = numbered(24 - i);
        ASSERT_TRUE(list.Add(&r));
    }
    ASSERT_TRUE(list.Sort(0));
    int added = 0;
    {
        TFileSizeLimit limit(25 * 804 + 100);
        added = addUntilRefused(list, 1000);
        EXPECT_FALSE(list.Sort(1)); // the buffer cannot be written: nothing else changes, no message
    }
    EXPECT_TRUE(host.calls().empty());
    EXPECT_EQ(fileLength(list), 25u * 804);
    ASSERT_EQ(list.Count(), 25 + added);
    ASSERT_TRUE(list.Sort(1));
    EXPECT_TRUE(host.calls().empty());
    for (int i = 0; i < added; ++i)
        ASSERT_EQ(sizeAt(list, i), 999 + added - i) << i;
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(sizeAt(list, added + i), 24 - i);
}

// Appending copies the source's file in large blocks: a copy that stops at a full disk keeps the
// whole records it copied and reports the failure.
TEST(VlmShortWrite, AppendThatRunsOutOfRoomKeepsWholeRecordsAndFails) {
    TListTempDir dir;
    TVLM target, source;
    ASSERT_TRUE(target.Create(20, kFoundRecordLength));
    ASSERT_TRUE(source.Create(20, kFoundRecordLength));
    ASSERT_EQ(addUntilRefused(target, 0, 20), 20);
    ASSERT_EQ(addUntilRefused(source, 100, 3020), 3020);
    ASSERT_TRUE(source.Flush());
    {
        TFileSizeLimit limit(2000 * 804 + 100);
        EXPECT_FALSE(TVLM::AppendList(target, source));
    }
    const std::int64_t n = target.Count();
    EXPECT_GT(n, 20);
    EXPECT_LE(n, 20 + 2000 + 20);
    EXPECT_EQ(fileLength(target) % 804, 0u);
    for (std::int64_t i = 0; i < n; ++i)
        ASSERT_EQ(sizeAt(target, i), i < 20 ? i : 80 + i) << i;
}

TEST(VlmShortWrite, SortThatCannotWriteBackItsMemoryPartChangesNothing) {
    TListTempDir dir;
    test::TRecordingHost host;
    TVLM list;
    ASSERT_TRUE(list.Create(20, kFoundRecordLength));
    for (int i = 0; i < 25; ++i) {
        TFoundRecord r = numbered(24 - i);
        list.Add(&r);
    }
    {
        TFileSizeLimit limit(10 * 804);
        EXPECT_FALSE(list.Sort(0));
    }
    EXPECT_TRUE(host.calls().empty()); // no message for this failure
    EXPECT_NE(list.sortFailure().find("File too large"), std::string::npos) << list.sortFailure();
    EXPECT_EQ(std::filesystem::file_size(list.fileName()), 5u * 804);
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(sizeAt(list, i), 24 - i);
    ASSERT_TRUE(list.Sort(0));
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(sizeAt(list, i), i);
}

// A joined list that silently lacks records would be taken for the whole result.
TEST(VlmShortWrite, AppendingRecordsTheTargetCannotTakeIsAFailure) {
    TListTempDir dir;
    TVLM source, target;
    ASSERT_TRUE(source.Create(20, kFoundRecordLength));
    ASSERT_TRUE(target.Create(20, kFoundRecordLength));
    // More than the target's memory part and its first block can take.
    for (int i = 0; i < 3020; ++i) {
        TFoundRecord r = numbered(i);
        ASSERT_TRUE(source.Add(&r));
    }
    ASSERT_TRUE(source.Flush());
    TFileSizeLimit limit(5 *
                         804); // the source's file is written already; the target's sixth file record fails
    EXPECT_FALSE(TVLM::AppendList(target, source));
    EXPECT_FALSE(TVLM::MergeLists(target, TVLMArray{&source}, false));
    EXPECT_LT(target.Count(), 6040);
}

TEST(VlmShortWrite, EngineReportsAnOutputItCouldNotWrite) {
    TListTempDir dir;
    const std::string in = dir.path() + "in.dat", out = dir.path() + "out.dat";
    {
        std::ofstream file(in, std::ios::binary);
        for (int i = 0; i < 40; ++i) {
            const TFoundRecord r = numbered(i);
            file.write(reinterpret_cast<const char*>(&r), sizeof r);
        }
    }
    TSortControlBlock block;
    ASSERT_TRUE(makeSortControlBlock(block, in, out, ""));
    const struct {
        std::int64_t budget;
        std::int64_t gatherLimit; // 0: runs of records, -1: runs of keys where the budget needs runs
        std::int64_t fileLimit;
        const char* what;
    } cases[] = {
        {1 << 20, -1, 20 * 804, "in memory"},
        {32 << 10, -1, 20 * 804, "by keys, gathered from the input"},
        {8 << 10, 0, 20 * 804, "in runs of records"},
        {8 << 10, -1, 20 * 804, "in runs of keys"},
        {1, -1, 40, "a run of keys merged from shorter ones"},
    };
    for (const auto& c : cases) {
        setSortMemoryBudget(c.budget);
        setSortGatherLimit(c.gatherLimit);
        SSIHandle h = 0;
        ASSERT_EQ(SSICreateFromCommandString(&h, TVLM::sortCommandText(1, 804).c_str(), &block), kSortOk);
        std::int32_t rc;
        {
            TFileSizeLimit limit(c.fileLimit);
            rc = SSISort(h);
        }
        EXPECT_EQ(SSIFree(h), kSortOk);
        EXPECT_EQ(rc, kSortWrite) << c.what;
    }
    setSortMemoryBudget(0);
    setSortGatherLimit(-1);
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"in.dat", "out.dat"})); // no run file left
}

} // namespace
} // namespace ferrant
