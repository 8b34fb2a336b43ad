// Writes that fall short (a full disk) are simulated with the process's file size limit: a write
// past it stops at the limit.

#include "core/lists/sort_command.h"
#include "core/lists/sort_engine.h"
#include "core/lists/vlm.h"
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
using test::TFileSizeLimit;
using test::sizeAt;
using test::TListTempDir;

TEST(VlmShortWrite, AddAndPutReportItAndChangeNothing) {
    TListTempDir dir;
    TVLM list;
    ASSERT_TRUE(list.Create(20, kFoundRecordLength));
    for (int i = 0; i < 22; ++i) {
        TFoundRecord r = numbered(i);
        ASSERT_TRUE(list.Add(&r));
    }
    {
        TFileSizeLimit limit(2 * 804 + 100);
        TFoundRecord r = numbered(99);
        EXPECT_FALSE(list.Add(&r));
        EXPECT_EQ(list.Count(), 22);
        EXPECT_EQ(list.lastError(), EFBIG) << "the reason is kept for the message";
        EXPECT_TRUE(list.Put(&r, 21)); // inside the file: no growth
        EXPECT_TRUE(list.Put(&r, 3));  // memory
    }
    EXPECT_EQ(sizeAt(list, 21), 99);
    TFoundRecord r = numbered(23);
    EXPECT_TRUE(list.Add(&r));
    EXPECT_EQ(list.Count(), 23);
    EXPECT_EQ(sizeAt(list, 22), 23);
}

// After a sort the memory part is mirrored at the start of the file and nothing is written back
// at its end, so a piece of a record left there by a failed Add would spoil the next sort.
TEST(VlmShortWrite, FailedAddLeavesNoPieceOfARecordForTheNextSort) {
    TListTempDir dir;
    test::TRecordingHost host;
    TVLM list;
    ASSERT_TRUE(list.Create(20, kFoundRecordLength));
    for (int i = 0; i < 25; ++i) {
        TFoundRecord r = numbered(24 - i);
        ASSERT_TRUE(list.Add(&r));
    }
    ASSERT_TRUE(list.Sort(0));
    {
        TFileSizeLimit limit(25 * 804 + 100);
        TFoundRecord r = numbered(99);
        EXPECT_FALSE(list.Add(&r));
    }
    EXPECT_EQ(std::filesystem::file_size(list.fileName()), 25u * 804);
    ASSERT_TRUE(list.Sort(1));
    EXPECT_TRUE(host.calls().empty());
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(sizeAt(list, i), 24 - i);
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
    for (int i = 0; i < 30; ++i) {
        TFoundRecord r = numbered(i);
        ASSERT_TRUE(source.Add(&r));
    }
    TFileSizeLimit limit(5 * 804); // the source's file is written already; the target's sixth file record fails
    EXPECT_FALSE(TVLM::AppendList(target, source));
    EXPECT_FALSE(TVLM::MergeLists(target, TVLMArray{&source}, false));
    EXPECT_LT(target.Count(), 60);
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
    for (const std::int64_t budget : {std::int64_t{1} << 20, std::int64_t{8} << 10}) { // in memory; runs
        setSortMemoryBudget(budget);
        SSIHandle h = 0;
        ASSERT_EQ(SSICreateFromCommandString(&h, TVLM::sortCommandText(1, 804).c_str(), &block), kSortOk);
        std::int32_t rc;
        {
            TFileSizeLimit limit(20 * 804);
            rc = SSISort(h);
        }
        EXPECT_EQ(SSIFree(h), kSortOk);
        EXPECT_EQ(rc, kSortWrite) << "budget " << budget;
    }
    setSortMemoryBudget(0);
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"in.dat", "out.dat"})); // no run file left
}

} // namespace
} // namespace ferrant
