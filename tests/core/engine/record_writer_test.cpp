// A worker's records on their way into its list: all of them, in the order added, across many
// blocks; and a list that cannot take them ends the writing without storing anything out of
// order.

#include "core/engine/record_writer.h"
#include "core/lists/found_record.h"
#include "core/lists/vlm.h"
#include "core/support/file_size_limit.h"
#include "core/support/fixture_tree.h"

#include <gtest/gtest.h>

#include <cstring>

namespace ferrant::test {
namespace {

TFoundRecord numbered(std::int64_t n) {
    TFoundRecord r;
    std::memset(&r, 0, sizeof r);
    r.size = n;
    return r;
}

std::int64_t sizeAt(TVLM& list, std::int64_t i) {
    TFoundRecord r;
    std::memcpy(&r, list.Get(i), sizeof r);
    return r.size;
}

TEST(RecordWriter, EveryRecordArrivesInOrder) {
    TFixtureTree temp;
    for (const int count : {0, 1, 651, 652, 653, 5000}) { // around one block of 652 records
        SCOPED_TRACE(count);
        auto list = TVLM::make(20, kFoundRecordLength, temp.root());
        ASSERT_NE(list, nullptr);
        {
            TRecordWriter writer(*list);
            for (int i = 0; i < count; ++i) {
                const TFoundRecord r = numbered(i);
                ASSERT_TRUE(writer.add(&r));
            }
            ASSERT_TRUE(writer.finish());
            ASSERT_EQ(list->Count(), count);
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(sizeAt(*list, i), i);
            // More after a finish go on where the list ends.
            const TFoundRecord r = numbered(count);
            ASSERT_TRUE(writer.add(&r));
        }
        EXPECT_EQ(list->Count(), count + 1);
        EXPECT_EQ(sizeAt(*list, count), count);
    }
}

TEST(RecordWriter, AListThatCannotTakeMoreEndsTheWriting) {
    TFixtureTree temp;
    auto list = TVLM::make(20, kFoundRecordLength, temp.root());
    ASSERT_NE(list, nullptr);
    TRecordWriter writer(*list);
    int refusedAt = -1;
    {
        TFileSizeLimit limit(5 * kFoundRecordLength); // 20 in memory, then no block of the file fits
        for (int i = 0; i < 20000 && refusedAt < 0; ++i) {
            const TFoundRecord r = numbered(i);
            if (!writer.add(&r)) refusedAt = i;
        }
        EXPECT_FALSE(writer.finish());
    }
    ASSERT_GE(refusedAt, 0);
    EXPECT_TRUE(writer.failed());
    const TFoundRecord r = numbered(refusedAt + 1);
    EXPECT_FALSE(writer.add(&r)); // it stays ended
    // What the list holds is the first records, in order.
    ASSERT_LT(list->Count(), refusedAt);
    for (std::int64_t i = 0; i < list->Count(); ++i)
        ASSERT_EQ(sizeAt(*list, i), i);
    EXPECT_NE(list->lastError(), 0);
}

} // namespace
} // namespace ferrant::test
