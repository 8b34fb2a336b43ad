// A list that takes over the file of a list appended to it reads and writes that file where it
// lies; whatever needs one file joins the pieces first. Full disks are simulated with the process's
// file size limit.

#include "core/lists/vlm.h"
#include "core/support/file_size_limit.h"
#include "core/support/recording_host.h"
#include "lists_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace ferrant {
namespace {

using test::numbered;
using test::sizeAt;
using test::TFileSizeLimit;
using test::TListTempDir;

// A list of capacity records numbered from first on, in order (or in reverse order, then sorted
// back: its file then mirrors the memory part).
std::unique_ptr<TVLM> numberedList(std::int64_t capacity, int first, int n, bool sorted = false) {
    auto list = TVLM::make(capacity, kFoundRecordLength);
    for (int i = 0; list && i < n; ++i) {
        const TFoundRecord r = numbered(sorted ? first + n - 1 - i : first + i);
        if (!list->Add(&r)) return nullptr;
    }
    if (list && sorted && !list->Sort(0)) return nullptr;
    return list;
}

// Every record of list, by Get front to back and back to front, and by block reads of ranges
// that start and end anywhere.
void expectNumbered(TVLM& list, const std::vector<std::int64_t>& want) {
    const auto n = static_cast<std::int64_t>(want.size());
    ASSERT_EQ(list.Count(), n);
    for (std::int64_t i = 0; i < n; ++i)
        ASSERT_EQ(sizeAt(list, i), want[static_cast<std::size_t>(i)]) << "record " << i;
    for (std::int64_t i = n - 1; i >= 0; --i)
        ASSERT_EQ(sizeAt(list, i), want[static_cast<std::size_t>(i)]) << "backwards, record " << i;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(n) * kFoundRecordLength);
    for (std::int64_t first = 0; first < n; first += 997) {
        const std::int64_t count = std::min<std::int64_t>(n - first, 2503);
        ASSERT_TRUE(list.readRecords(first, count, out.data()));
        for (std::int64_t i = 0; i < count; ++i) {
            TFoundRecord r;
            std::memcpy(&r, out.data() + i * kFoundRecordLength, sizeof r);
            ASSERT_EQ(r.size, want[static_cast<std::size_t>(first + i)])
                << "block read, record " << first + i;
        }
    }
}

std::vector<std::int64_t> run(int first, int n) {
    std::vector<std::int64_t> v;
    for (int i = 0; i < n; ++i)
        v.push_back(first + i);
    return v;
}

struct TTakeOverCase {
    const char* name;
    std::int64_t targetCapacity;
    int targetRecords;
    std::int64_t sourceCapacity;
    std::vector<int> sourceRecords; // one list each, taken over in turn
    bool sortedSources;
    std::size_t pieces; // taken over, not copied
};

void PrintTo(const TTakeOverCase& c, std::ostream* out) {
    *out << c.name;
}

class VlmTakeOver : public testing::TestWithParam<TTakeOverCase> {};

TEST_P(VlmTakeOver, RecordsFollowInOrderAndEveryFileGoesWithTheList) {
    const TTakeOverCase& c = GetParam();
    TListTempDir dir;
    test::TRecordingHost host;
    auto target = numberedList(c.targetCapacity, 0, c.targetRecords);
    ASSERT_NE(target, nullptr);
    std::vector<std::int64_t> want = run(0, c.targetRecords);
    int next = 100000;
    for (const int n : c.sourceRecords) {
        auto source = numberedList(c.sourceCapacity, next, n, c.sortedSources);
        ASSERT_NE(source, nullptr);
        const std::string sourceFile = source->fileName();
        ASSERT_TRUE(TVLM::TakeOverList(*target, *source));
        EXPECT_FALSE(source->created());
        EXPECT_EQ(source->Count(), 0);
        EXPECT_TRUE(source->fileName().empty());
        // A file taken over lives on as a piece; one that was not is gone.
        const std::size_t lists = 1 + target->pieceCount();
        EXPECT_EQ(dir.files().size(), lists) << "after taking over " << sourceFile;
        const std::vector<std::int64_t> more = run(next, n);
        want.insert(want.end(), more.begin(), more.end());
        next += 100000;
    }
    EXPECT_EQ(target->pieceCount(), c.pieces);
    expectNumbered(*target, want);
    if (HasFatalFailure()) return;

    // Puts land in every part, the pieces included, and are read back from where they lie.
    const auto n = static_cast<std::int64_t>(want.size());
    for (std::int64_t i = 0; i < n; i += 7) {
        const TFoundRecord r = numbered(-i);
        ASSERT_TRUE(target->Put(&r, i));
        want[static_cast<std::size_t>(i)] = -i;
    }
    expectNumbered(*target, want);
    EXPECT_EQ(target->pieceCount(), c.pieces) << "reading and writing leave the pieces where they are";

    // Adding after the join makes one file again, and one of the right length.
    const TFoundRecord r = numbered(7);
    ASSERT_TRUE(target->Add(&r));
    want.push_back(7);
    EXPECT_EQ(target->pieceCount(), 0u);
    ASSERT_TRUE(target->Flush());
    const std::int64_t inFile =
        target->mirroredCount() + std::max<std::int64_t>(0, target->Count() - target->capacity());
    EXPECT_EQ(std::filesystem::file_size(target->fileName()), static_cast<std::uintmax_t>(inFile) * 804);
    EXPECT_EQ(dir.files().size(), 1u);
    expectNumbered(*target, want);
    EXPECT_TRUE(host.calls().empty());
}

INSTANTIATE_TEST_SUITE_P(
    , VlmTakeOver,
    testing::Values(
        // Two workers' lists: the second one's file is taken over whole.
        TTakeOverCase{"OneSourceSpilled", 20, 3000, 20, {3000}, false, 1},
        // Each later source's memory part goes onto the end of the last piece.
        TTakeOverCase{"SeveralSources", 20, 2500, 20, {1700, 5, 4000, 21}, false, 3},
        // A sorted source's file starts with the mirrored copy of its memory part, which is skipped.
        TTakeOverCase{"SortedSources", 20, 50, 20, {3000, 2000}, true, 2},
        // Records of the source's file first fill the target's memory part; the rest is taken over.
        TTakeOverCase{"TargetMemoryNotFull", 2000, 10, 20, {3000}, false, 1},
        // Nothing to take over: the source fits in the target's memory or has no file records.
        TTakeOverCase{"SourceFitsInMemory", 5000, 10, 20, {3000, 15}, false, 0},
        TTakeOverCase{"SourcesOnlyInMemory", 20, 100, 50, {40, 50}, false, 0},
        TTakeOverCase{"EmptyTarget", 20, 0, 20, {2000}, false, 1},
        // Lists without a memory part: every record is in the files.
        TTakeOverCase{"NoMemoryParts", 0, 1500, 0, {1500, 3}, false, 2}),
    [](const testing::TestParamInfo<TTakeOverCase>& info) { return std::string(info.param.name); });

// A list of 4040 records: 20 in memory, 1020 in its own file (the last 20 from the memory part of
// the list taken over) and 3000 in the piece taken over.
std::unique_ptr<TVLM> piecedList(TListTempDir&) {
    auto target = numberedList(20, 0, 1020);
    auto source = numberedList(20, 1020, 3020);
    if (!target || !source || !TVLM::TakeOverList(*target, *source) || target->pieceCount() != 1)
        return nullptr;
    return target;
}

// Whatever needs the records in one file joins the pieces first; on a full disk the join fails
// like the write it stands for, the list file is cut back and nothing is lost.
TEST(VlmPieces, AFailedJoinIsTheFailureOfWhatNeededItAndLosesNothing) {
    struct TCase {
        const char* name;
        bool (*operation)(TVLM& list, TVLM& other);
        bool countGrows; // by one record when it succeeds
    };
    const TCase cases[] = {
        {"Add",
         [](TVLM& list, TVLM&) {
             const TFoundRecord r = numbered(4040);
             return list.Add(&r);
         },
         true},
        {"Flush", [](TVLM& list, TVLM&) { return list.Flush(); }, false},
        {"Sort", [](TVLM& list, TVLM&) { return list.Sort(0); }, false},
        {"AppendList from it", [](TVLM& list, TVLM& other) { return TVLM::AppendList(other, list); }, false},
        {"AppendList to it", [](TVLM& list, TVLM& other) { return TVLM::AppendList(list, other); }, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TListTempDir dir;
        test::TRecordingHost host;
        auto list = piecedList(dir);
        ASSERT_NE(list, nullptr);
        auto other = numberedList(20, 4040, 1);
        ASSERT_NE(other, nullptr);
        {
            TFileSizeLimit limit(2000 * 804);
            EXPECT_FALSE(c.operation(*list, *other));
        }
        EXPECT_EQ(list->lastError() != 0 ? list->lastError() : other->lastError(), EFBIG);
        EXPECT_EQ(list->pieceCount(), 1u);
        EXPECT_EQ(std::filesystem::file_size(list->fileName()), 1020u * 804) << "the list file is cut back";
        expectNumbered(*list, run(0, 4040));
        EXPECT_TRUE(host.calls().empty() || std::string(c.name) == "Sort");
        // With room again the same operation succeeds and the list is in one file.
        ASSERT_TRUE(c.operation(*list, *other));
        EXPECT_EQ(list->pieceCount(), 0u);
        expectNumbered(*list, run(0, c.countGrows ? 4041 : 4040));
        list.reset();
        other.reset();
        EXPECT_TRUE(dir.files().empty());
    }
}

// Taking over a list whose memory part has to be written onto the last piece: a write that falls
// short leaves both lists as they were.
TEST(VlmPieces, ATakeOverThatCannotWriteLeavesBothListsAsTheyWere) {
    TListTempDir dir;
    auto target = piecedList(dir);
    ASSERT_NE(target, nullptr);
    auto source = numberedList(20, 4040, 1000);
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(source->Flush());
    {
        TFileSizeLimit limit(3000 * 804 + 100);
        EXPECT_FALSE(TVLM::TakeOverList(*target, *source));
    }
    EXPECT_EQ(target->lastError(), EFBIG);
    EXPECT_EQ(target->pieceCount(), 1u);
    expectNumbered(*target, run(0, 4040));
    ASSERT_TRUE(source->created());
    expectNumbered(*source, run(4040, 1000));
    ASSERT_TRUE(TVLM::TakeOverList(*target, *source));
    EXPECT_EQ(target->pieceCount(), 2u);
    expectNumbered(*target, run(0, 5040));
}

// The same for a target without pieces whose memory part is full: the source's memory part goes
// onto the end of the target's own file.
TEST(VlmPieces, ATakeOverOntoTheTargetsOwnFileThatCannotWriteLeavesBothListsAsTheyWere) {
    TListTempDir dir;
    auto target = numberedList(20, 0, 1020);
    auto source = numberedList(50, 1020, 40);
    ASSERT_NE(target, nullptr);
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(target->Flush());
    {
        TFileSizeLimit limit(1000 * 804 + 100);
        EXPECT_FALSE(TVLM::TakeOverList(*target, *source));
    }
    EXPECT_EQ(target->lastError(), EFBIG);
    expectNumbered(*target, run(0, 1020));
    EXPECT_EQ(std::filesystem::file_size(target->fileName()), 1000u * 804) << "no piece of a record stays";
    ASSERT_TRUE(source->created());
    expectNumbered(*source, run(1020, 40));
    ASSERT_TRUE(TVLM::TakeOverList(*target, *source));
    EXPECT_EQ(target->pieceCount(), 0u);
    expectNumbered(*target, run(0, 1060));
}

// Clear and Destroy delete the taken-over files with the list's own; a list to itself is appended
// by copying and stays.
TEST(VlmPieces, ClearAndDestroyDeleteEveryPiece) {
    TListTempDir dir;
    auto list = piecedList(dir);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(dir.files().size(), 2u);
    list->Clear();
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(list->pieceCount(), 0u);
    EXPECT_EQ(dir.files().size(), 1u);
    for (int i = 0; i < 30; ++i) {
        const TFoundRecord r = numbered(i);
        ASSERT_TRUE(list->Add(&r));
    }
    expectNumbered(*list, run(0, 30));

    list = piecedList(dir);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(TVLM::TakeOverList(*list, *list));
    std::vector<std::int64_t> twice = run(0, 4040);
    twice.insert(twice.end(), twice.begin(), twice.end());
    expectNumbered(*list, twice);
    EXPECT_TRUE(list->created());
    list->Destroy();
    EXPECT_TRUE(dir.files().empty());
}

} // namespace
} // namespace ferrant
