// A list reaches its file through a write-behind buffer and a read-ahead window: whatever mix of
// operations it sees, it must give exactly what a plain array of records would.

#include "core/lists/vlm.h"
#include "core/support/recording_host.h"
#include "lists_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

namespace ferrant {
namespace {

using test::numbered;
using test::sizeAt;
using test::TListTempDir;

using TModel = std::vector<std::int64_t>; // the size field of each record, in list order

// The list gives the model's records, read once in random order and once front to back.
void expectSame(TVLM& list, const TModel& model, std::mt19937& rng, const char* when) {
    ASSERT_EQ(list.Count(), static_cast<std::int64_t>(model.size())) << when;
    for (int k = 0; k < 50 && !model.empty(); ++k) {
        const auto i = static_cast<std::int64_t>(rng() % model.size());
        ASSERT_EQ(sizeAt(list, i), model[static_cast<std::size_t>(i)]) << when << ", record " << i;
    }
    // Block reads of random ranges, of the whole list and past its end; they leave the window
    // alone, which the Gets below then read through.
    const auto n = static_cast<std::int64_t>(model.size());
    std::vector<std::uint8_t> out(static_cast<std::size_t>(n + 1) * kFoundRecordLength);
    for (int k = 0; k < 8; ++k) {
        std::int64_t first = k == 0 ? 0 : static_cast<std::int64_t>(rng() % (model.size() + 1));
        std::int64_t count = k == 0 ? n : static_cast<std::int64_t>(rng() % (n - first + 1));
        ASSERT_TRUE(list.readRecords(first, count, out.data())) << when << ", " << first << " + " << count;
        for (std::int64_t i = 0; i < count; ++i) {
            TFoundRecord r;
            std::memcpy(&r, out.data() + i * kFoundRecordLength, sizeof r);
            ASSERT_EQ(r.size, model[static_cast<std::size_t>(first + i)])
                << when << ", block record " << first + i;
        }
    }
    EXPECT_FALSE(list.readRecords(0, n + 1, out.data())) << when;
    EXPECT_FALSE(list.readRecords(-1, 1, out.data())) << when;
    for (std::size_t i = 0; i < model.size(); ++i)
        ASSERT_EQ(sizeAt(list, static_cast<std::int64_t>(i)), model[i]) << when << ", record " << i;
}

void addMany(TVLM& list, TModel& model, std::mt19937& rng, int n) {
    for (int k = 0; k < n; ++k) {
        const auto v = static_cast<std::int64_t>(rng() % 1000000);
        const TFoundRecord r = numbered(v);
        ASSERT_TRUE(list.Add(&r));
        model.push_back(v);
    }
}

struct TListCase {
    const char* name;
    std::int64_t blockLimit; // memory block limit at creation; -1 none
};

void PrintTo(const TListCase& c, std::ostream* out) {
    *out << c.name;
}

class VlmBlocks : public testing::TestWithParam<TListCase> {};

// Batches of up to 1,500 records (the buffer holds about 1,300) cross the buffer's and the
// window's boundaries again and again; each kind of operation lands on records in memory, in the
// buffer and on disk.
TEST_P(VlmBlocks, RandomOperationsMatchAPlainModel) {
    TListTempDir dir;
    test::TRecordingHost host;
    std::mt19937 rng(20261221);
    TVLM list, source;
    ASSERT_TRUE(test::createUnderBlockLimit(list, GetParam().blockLimit));
    ASSERT_TRUE(source.Create(20, kFoundRecordLength));
    TModel model, sourceModel;
    for (int step = 0; step < 60; ++step) {
        const unsigned op = rng() % 110;
        if (op < 30) {
            addMany(list, model, rng, static_cast<int>(rng() % 1500) + 1);
        } else if (op < 45 && !model.empty()) {
            // Puts, some of them into the window a sequential read has just filled.
            const auto start = static_cast<std::int64_t>(rng() % model.size());
            for (std::int64_t i = start; i < std::min<std::int64_t>(start + 40, list.Count()); ++i)
                ASSERT_EQ(sizeAt(list, i), model[static_cast<std::size_t>(i)]);
            for (int k = 0; k < 30; ++k) {
                const auto i = k % 2 == 0 ? static_cast<std::int64_t>(rng() % model.size())
                                          : std::min<std::int64_t>(start + k, list.Count() - 1);
                const auto v = static_cast<std::int64_t>(rng() % 1000000);
                const TFoundRecord r = numbered(v);
                ASSERT_TRUE(list.Put(&r, i));
                model[static_cast<std::size_t>(i)] = v;
            }
            for (std::int64_t i = start; i < std::min<std::int64_t>(start + 40, list.Count()); ++i)
                ASSERT_EQ(sizeAt(list, i), model[static_cast<std::size_t>(i)]) << "after Put, record " << i;
            // A block of records put at once, from the window just read on, across the memory
            // part, the file's pieces and the buffer.
            const std::int64_t n = std::min<std::int64_t>(rng() % 1500 + 1, list.Count() - start);
            std::vector<std::uint8_t> block(static_cast<std::size_t>(n) * kFoundRecordLength);
            for (std::int64_t i = 0; i < n; ++i) {
                const auto v = static_cast<std::int64_t>(rng() % 1000000);
                const TFoundRecord r = numbered(v);
                std::memcpy(block.data() + i * kFoundRecordLength, &r, sizeof r);
                model[static_cast<std::size_t>(start + i)] = v;
            }
            ASSERT_TRUE(list.putRecords(start, n, block.data()));
            EXPECT_FALSE(list.putRecords(start, list.Count() - start + 1, block.data()));
            for (std::int64_t i = std::max<std::int64_t>(0, start - 5);
                 i < std::min(start + n + 5, list.Count()); ++i)
                ASSERT_EQ(sizeAt(list, i), model[static_cast<std::size_t>(i)])
                    << "after putRecords, record " << i;
        } else if (op < 60) {
            expectSame(list, model, rng, "read");
        } else if (op < 72) {
            const int kind = static_cast<int>(rng() % 2);
            ASSERT_TRUE(list.Sort(kind));
            std::sort(model.begin(), model.end());
            if (kind == 1) std::reverse(model.begin(), model.end());
        } else if (op < 77) {
            for (std::int64_t i = 0; i < std::min<std::int64_t>(40, list.Count()); ++i)
                ASSERT_EQ(sizeAt(list, i), model[static_cast<std::size_t>(i)]); // a window at the start
            list.Clear();
            model.clear();
            addMany(list, model, rng, static_cast<int>(rng() % 1500) + 1);
            expectSame(list, model, rng, "after Clear");
        } else if (op < 90) {
            addMany(source, sourceModel, rng, static_cast<int>(rng() % 2500));
            if (rng() % 2 == 0) {
                ASSERT_TRUE(source.Sort(0));
                std::sort(sourceModel.begin(), sourceModel.end());
            }
            ASSERT_TRUE(TVLM::AppendList(list, source));
            model.insert(model.end(), sourceModel.begin(), sourceModel.end());
            expectSame(source, sourceModel, rng, "source after append");
        } else if (op < 95) {
            ASSERT_TRUE(list.Flush());
            // The file then holds every record that is not only in memory, whole.
            const std::int64_t inFile =
                list.mirroredCount() + std::max<std::int64_t>(0, list.Count() - list.capacity());
            EXPECT_EQ(std::filesystem::file_size(list.fileName()), static_cast<std::uintmax_t>(inFile) * 804);
        } else if (op >= 100) {
            // A list taken over: its file becomes a piece of the list, which the next operations
            // read, change, sort, clear and append through.
            TVLM taken;
            ASSERT_TRUE(taken.Create(20, kFoundRecordLength));
            TModel takenModel;
            addMany(taken, takenModel, rng, static_cast<int>(rng() % 2500));
            ASSERT_TRUE(TVLM::TakeOverList(list, taken));
            model.insert(model.end(), takenModel.begin(), takenModel.end());
            EXPECT_FALSE(taken.created());
        } else {
            ASSERT_TRUE(TVLM::AppendList(list, list));
            const TModel copy = model;
            model.insert(model.end(), copy.begin(), copy.end());
        }
        if (HasFatalFailure()) return;
    }
    expectSame(list, model, rng, "at the end");
    EXPECT_TRUE(host.calls().empty());
}

INSTANTIATE_TEST_SUITE_P(, VlmBlocks,
                         testing::Values(TListCase{"MemoryPartOf20", -1}, TListCase{"NoMemoryPart", 0}),
                         [](const testing::TestParamInfo<TListCase>& info) {
                             return std::string(info.param.name);
                         });

// A list with a memory part larger than the records of the list it takes in: the first records
// of a run of the source's file fill the target's memory, the rest are copied file to file.
TEST(VlmAppend, SourceFileRecordsFillTheTargetsMemoryFirst) {
    TListTempDir dir;
    TVLM target, source;
    ASSERT_TRUE(target.Create(100, kFoundRecordLength));
    ASSERT_TRUE(source.Create(20, kFoundRecordLength));
    for (int i = 0; i < 3000; ++i) {
        const TFoundRecord r = numbered(i);
        ASSERT_TRUE(source.Add(&r));
    }
    ASSERT_TRUE(TVLM::AppendList(target, source));
    ASSERT_TRUE(TVLM::AppendList(target, source));
    ASSERT_EQ(target.Count(), 6000);
    ASSERT_TRUE(target.Flush());
    EXPECT_EQ(std::filesystem::file_size(target.fileName()), 5900u * 804);
    for (int i = 0; i < 6000; ++i)
        ASSERT_EQ(sizeAt(target, i), i % 3000) << i;
}

TEST(VlmAppend, ListsOfDifferentRecordLengthsAreRefused) {
    TListTempDir dir;
    TVLM target, text;
    ASSERT_TRUE(target.Create(20, kFoundRecordLength));
    ASSERT_TRUE(text.Create(20, kTextRecordLength));
    std::vector<std::uint8_t> rec(kTextRecordLength, 0);
    ASSERT_TRUE(text.Add(rec.data()));
    EXPECT_FALSE(TVLM::AppendList(target, text));
    EXPECT_EQ(target.Count(), 0);
}

} // namespace
} // namespace ferrant
