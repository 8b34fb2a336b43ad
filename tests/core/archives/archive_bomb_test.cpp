// Archives that unpack to far more than they hold: a listing ends at the unpack limit with the
// members seen so far, and a stop request ends a listing or an extraction inside one member's data.

#include "core/archives/archive_hdl.h"
#include "core/archives/archive_reader.h"
#include "core/lists/found_record.h"
#include "core/support/archive_bomb.h"
#include "core/support/archive_maker.h"
#include "core/support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <tuple>

namespace ferrant {
namespace {

using test::TBombMember;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kMiB = 1024 * 1024;
constexpr std::int64_t kGiB = 1024 * kMiB;

struct TFloorScope {
    explicit TFloorScope(std::int64_t bytes) { setUnpackLimitFloor(bytes); }
    ~TFloorScope() { setUnpackLimitFloor(0); }
};

// Runs work, sets stop 200 ms into it, and answers how long work went on after that.
Clock::duration timeAfterStop(std::atomic<bool>& stop, const std::function<void()>& work) {
    Clock::time_point stopAt;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stopAt = Clock::now();
        stop = true;
    });
    work();
    const auto done = Clock::now();
    stopper.join();
    return done - stopAt;
}

TEST(ArchiveBomb, ListingEndsAtTheUnpackLimitWithTheMembersSeenSoFar) {
    test::TTempDir dir;
    const std::string path = dir.file("bomb.tar");
    test::writeFile(path, test::zstdTarBomb({{"first.txt", 10}, {"big.bin", 256 * kMiB}, {"after.txt", 10}}));
    struct TCase {
        const char* what;
        std::int64_t floor;
        std::vector<std::string> members;
        bool inPart;
    };
    // The file is a few KiB: 200 times its size is far below either floor.
    for (const TCase& c : {TCase{"the 1 GiB floor", 0, {"first.txt", "big.bin", "after.txt"}, false},
                           TCase{"a 16 MiB floor", 16 * kMiB, {"first.txt", "big.bin"}, true}}) {
        SCOPED_TRACE(c.what);
        TFloorScope floor(c.floor);
        std::vector<std::string> names;
        TArchiveHdl hdl(path,
                        [&](const TMemberBlock& m, bool&) { names.emplace_back(shortString(m.memberPath)); });
        ASSERT_TRUE(hdl.IsArchive());
        EXPECT_TRUE(hdl.ListMembers());
        EXPECT_EQ(names, c.members);
        EXPECT_EQ(hdl.ListedInPart(), c.inPart);
        EXPECT_FALSE(hdl.Stopped());
    }
}

TEST(ArchiveBomb, TheLimitGrowsWithTheArchive) {
    EXPECT_EQ(unpackLimitFor(0), kGiB);
    EXPECT_EQ(unpackLimitFor(5 * kMiB), kGiB);
    EXPECT_EQ(unpackLimitFor(100 * kMiB), 200 * 100 * kMiB);
    EXPECT_GT(unpackLimitFor(std::int64_t{1} << 60), 0) << "no overflow";
}

// A member declaring 64 GiB takes seconds to unpack; Stop must not wait for it.
TEST(ArchiveBomb, StopEndsAListingInsideOneMembersData) {
    test::TTempDir dir;
    const std::string path = dir.file("huge.tar");
    test::writeFile(path, test::zstdTarBomb({{"huge.bin", 64 * kGiB}, {"after.txt", 1}}));
    TFloorScope floor(std::int64_t{1} << 50); // only Stop may end it
    std::atomic<bool> stop{false};
    std::vector<std::string> names;
    TArchiveHdl hdl(
        path, [&](const TMemberBlock& m, bool&) { names.emplace_back(shortString(m.memberPath)); }, &stop);
    ASSERT_TRUE(hdl.IsArchive());
    EXPECT_LT(timeAfterStop(stop, [&] { EXPECT_TRUE(hdl.ListMembers()); }), std::chrono::milliseconds(500));
    EXPECT_TRUE(hdl.Stopped());
    EXPECT_FALSE(hdl.ListedInPart());
    EXPECT_EQ(names, std::vector<std::string>{"huge.bin"});
}

TEST(ArchiveBomb, StopEndsAnExtractionAndLeavesNoFile) {
    test::TTempDir dir;
    const std::string path = dir.file("huge.tar");
    test::writeFile(path, test::zstdTarBomb({{"huge.bin", 64 * kGiB}, {"after.txt", 1}}));
    std::atomic<bool> stop{false};
    TArchiveHdl hdl(path, {}, &stop);
    ASSERT_TRUE(hdl.IsArchive());
    // The member after the bomb: reaching it means unpacking all of huge.bin.
    EXPECT_LT(timeAfterStop(stop, [&] { EXPECT_FALSE(hdl.ExtractMember("after.txt", dir.file("out"))); }),
              std::chrono::milliseconds(500));
    EXPECT_TRUE(test::folderNames(dir.file("out")).empty());
}

// A zip without its central directory is read as a stream, which unpacks every member it skips:
// it meets the same limit. With the directory the members are skipped by seeking.
TEST(ArchiveBomb, AZipWithoutCentralDirectoryMeetsTheLimitToo) {
    test::TTempDir dir;
    const std::string whole = dir.file("whole.zip"), cut = dir.file("cut.zip");
    test::writeArchive(whole, test::TTestFormat::Zip,
                       {test::fileMember("first.txt", "1"),
                        test::fileMember("big.bin", std::string(64 * kMiB, '\0')),
                        test::fileMember("after.txt", "2")});
    std::string bytes = test::readFile(whole);
    const std::size_t end = bytes.rfind(std::string("PK\x05\x06", 4));
    ASSERT_NE(end, std::string::npos);
    std::uint32_t directory = 0;
    std::memcpy(&directory, &bytes[end + 16], 4);
    test::writeFile(cut, bytes.substr(0, directory));
    TFloorScope floor(16 * kMiB);
    for (const auto& [path, members, inPart] :
         {std::tuple{whole, std::vector<std::string>{"first.txt", "big.bin", "after.txt"}, false},
          std::tuple{cut, std::vector<std::string>{"first.txt", "big.bin"}, true}}) {
        SCOPED_TRACE(path);
        std::vector<std::string> names;
        TArchiveHdl hdl(path,
                        [&](const TMemberBlock& m, bool&) { names.emplace_back(shortString(m.memberPath)); });
        ASSERT_TRUE(hdl.IsArchive());
        EXPECT_TRUE(hdl.ListMembers());
        EXPECT_EQ(names, members);
        EXPECT_EQ(hdl.ListedInPart(), inPart);
    }
}

} // namespace
} // namespace ferrant
