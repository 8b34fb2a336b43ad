/*
 * Tests the block store both through `TIni` and through the bytes it leaves on disk. Tests write
 * blocks, then read the raw file to check table entries, offsets and sizes, or plant a damaged
 * file and see how opening treats it. Damage falls into two groups: a table that can be repaired
 * when opened, and a file that is reported once, refused and left as it was until it is set aside.
 * The last tests share one file between several stores or processes. Errors are observed through
 * the recording host, which each fixture owns.
 */
#include "core/settings/settings_store.h"
#include "core/support/recording_host.h"
#include "core/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

namespace ferrant {
namespace {

using test::TRecordingHost;
using test::TTempDir;

// Copies the bytes because the offset need not be aligned for an integer. The value is taken in
// the byte order of the machine.
std::int32_t int32At(const std::string& bytes, std::size_t offset) {
    std::int32_t v = 0;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

// The table has 200 used flags, 200 names of 31 bytes from offset 200, 200 block offsets of 4
// bytes from 6400 and the end of data at 7200, so data starts at 7204. A name is a length byte and
// up to 30 characters; the unsigned cast keeps a length above 127 from turning negative.
std::string slotName(const std::string& bytes, int slot) {
    const std::size_t at = 200 + 31 * static_cast<std::size_t>(slot);
    return bytes.substr(at + 1, static_cast<unsigned char>(bytes[at]));
}

std::array<char, 16> pattern(char c) {
    std::array<char, 16> a;
    a.fill(c);
    return a;
}

class SettingsStore : public ::testing::Test {
protected:
    TRecordingHost host;
    TTempDir dir;
    // Built from `dir`, which therefore has to be declared first.
    std::string path = dir.file("FRN_V450.CFG");
};

TEST_F(SettingsStore, NewStoreHoldsNoBlockAndLeavesTheCallerRecordAlone) {
    TIni store(path);
    ASSERT_TRUE(store.IsOpen());
    // A known fill shows whether a failed read touched the caller's buffer.
    auto buf = pattern('x');
    EXPECT_FALSE(store.ReadBlock("frnOptions", buf.data(), buf.size()));
    EXPECT_EQ(buf, pattern('x'));
    EXPECT_TRUE(host.calls().empty());
}

TEST_F(SettingsStore, TableOfContentsReachesTheFileWithEachNewBlock) {
    TIni store(path);
    const auto a = pattern('a');
    const std::array<char, 5> b{'1', '2', '3', '4', '5'};
    ASSERT_TRUE(store.WriteBlock("frnOptions", a.data(), a.size()));

    // Read the file while the store is still open, as after a run that ended abnormally.
    std::string bytes = dir.readFile("FRN_V450.CFG");
    // The whole table is on disk from the first block on, followed directly by the data: 7204 + 16
    // = 7220 bytes.
    ASSERT_EQ(bytes.size(), 7204u + a.size());
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(slotName(bytes, 0), "frnOptions");
    EXPECT_EQ(int32At(bytes, 6400), 7204);
    EXPECT_EQ(int32At(bytes, 7200), 7204 + 16);
    EXPECT_EQ(bytes.substr(7204), std::string(16, 'a'));

    ASSERT_TRUE(store.WriteBlock("ListOptions", b.data(), b.size()));
    bytes = dir.readFile("FRN_V450.CFG");
    EXPECT_EQ(bytes[1], 1);
    EXPECT_EQ(slotName(bytes, 1), "ListOptions");
    // Slot 1 has its offset at 6400 + 4. The block starts where the first one ended, and the end
    // of data moves by exactly 5 to 7225, so sizes are not rounded up.
    EXPECT_EQ(int32At(bytes, 6404), 7204 + 16);
    EXPECT_EQ(int32At(bytes, 7200), 7204 + 16 + 5);
    EXPECT_EQ(bytes.substr(7220), "12345");
}

TEST_F(SettingsStore, RewriteReusesThePlaceAndBlocksSurviveReopening) {
    {
        TIni store(path);
        const auto a = pattern('a'), b = pattern('b'), c = pattern('c');
        ASSERT_TRUE(store.WriteBlock("EasyParFind", a.data(), a.size()));
        ASSERT_TRUE(store.WriteBlock("ExtParFind", b.data(), b.size()));
        // Same name and same size as the first block, so this has to overwrite at 7204 and leave
        // "ExtParFind" at 7220 alone.
        ASSERT_TRUE(store.WriteBlock("EasyParFind", c.data(), c.size()));
    }
    const std::string bytes = dir.readFile("FRN_V450.CFG");
    EXPECT_EQ(bytes.size(), 7204u + 32u) << "the rewrite must not place a second copy";
    EXPECT_EQ(int32At(bytes, 7200), 7204 + 32);

    // A second store has only the file to go by, so these reads prove that the table and the data
    // were both written.
    TIni store(path);
    ASSERT_TRUE(store.IsOpen());
    auto buf = pattern('?');
    ASSERT_TRUE(store.ReadBlock("EasyParFind", buf.data(), buf.size()));
    EXPECT_EQ(buf, pattern('c'));
    ASSERT_TRUE(store.ReadBlock("ExtParFind", buf.data(), buf.size()));
    EXPECT_EQ(buf, pattern('b'));
    EXPECT_FALSE(store.ReadBlock("extparfind", buf.data(), buf.size())) << "names keep their case";
}

TEST_F(SettingsStore, NamesAreCutToThirtyBytesAtACharacterBoundary) {
    TIni store(path);
    const auto a = pattern('a'), b = pattern('b');
    const std::string longName = "searchActivePage" + std::string(30, 'z'); // 46 bytes
    ASSERT_TRUE(store.WriteBlock(longName, a.data(), a.size()));
    // 29 ASCII bytes and a two-byte character: the cut keeps 29 bytes.
    const std::string accented = std::string(29, 'n') + "\xC3\xA9";
    // The character would take bytes 30 and 31, so a plain cut at 30 would leave half of it in the
    // name.
    ASSERT_TRUE(store.WriteBlock(accented, b.data(), b.size()));

    const std::string bytes = dir.readFile("FRN_V450.CFG");
    EXPECT_EQ(slotName(bytes, 0), longName.substr(0, 30));
    EXPECT_EQ(slotName(bytes, 1), std::string(29, 'n'));

    auto buf = pattern('?');
    // Lookups cut the name in the same way, so names that agree in their first 30 bytes mean the
    // same block.
    ASSERT_TRUE(store.ReadBlock(longName.substr(0, 30) + "different tail", buf.data(), buf.size()));
    EXPECT_EQ(buf, pattern('a'));
    ASSERT_TRUE(store.ReadBlock(std::string(29, 'n'), buf.data(), buf.size()));
    EXPECT_EQ(buf, pattern('b'));
}

TEST_F(SettingsStore, TheTwoHundredFirstNameIsRefused) {
    TIni store(path);
    const char byte = 7;
    // One block for each of the 200 slots, so the table is full afterwards.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(store.WriteBlock("block" + std::to_string(i), &byte, 1)) << i;
    EXPECT_FALSE(store.WriteBlock("one too many", &byte, 1));
    const char other = 9;
    EXPECT_TRUE(store.WriteBlock("block199", &other, 1)) << "a known name can still be rewritten";
    char out = 0;
    ASSERT_TRUE(store.ReadBlock("block199", &out, 1));
    EXPECT_EQ(out, 9);
    // The refused write must not have left a name behind.
    EXPECT_FALSE(store.ReadBlock("one too many", &out, 1));
}

TEST_F(SettingsStore, TableOfContentsWithoutEndOfDataIsRepairedOnOpening) {
    // What a run that ended before writing its table leaves: zeros where the table should be,
    // plus a slot that claims data inside the table.
    std::string bytes(7204 + 8, '\0');
    // Slot 0 is marked used, is named "bad" and points to offset 100, which lies inside the table.
    // The end of data at 7200 stays 0.
    bytes[0] = 1;
    bytes[200] = 3;
    std::memcpy(&bytes[201], "bad", 3);
    const std::int32_t inside = 100;
    std::memcpy(&bytes[6400], &inside, 4);
    dir.writeFile("FRN_V450.CFG", bytes);

    {
        TIni store(path);
        ASSERT_TRUE(store.IsOpen());
        char buf[4] = {'k', 'e', 'e', 'p'};
        // The store opens, but the slot is dropped, so its name is unknown and the buffer stays as
        // it was.
        EXPECT_FALSE(store.ReadBlock("bad", buf, 4));
        EXPECT_EQ(std::string(buf, 4), "keep");
        const auto a = pattern('a');
        ASSERT_TRUE(store.WriteBlock("frnOptions", a.data(), a.size()));
    }
    const std::string after = dir.readFile("FRN_V450.CFG");
    // Data starts again at 7204, over the 8 leftover bytes. Appending behind them would have given
    // 7228 instead of 7220.
    ASSERT_EQ(after.size(), 7204u + 16u);
    EXPECT_EQ(int32At(after, 6400), 7204) << "the new block reuses the freed slot, behind the table";
    EXPECT_EQ(int32At(after, 7200), 7220);
    EXPECT_EQ(after.substr(7204), std::string(16, 'a'));
}

TEST_F(SettingsStore, FileShorterThanTheTableIsNotOpenedAndLeftAlone) {
    dir.writeFile("FRN_V450.CFG", std::string(100, 'q'));
    {
        TIni store(path);
        EXPECT_FALSE(store.IsOpen());
        const char byte = 1;
        EXPECT_FALSE(store.WriteBlock("frnOptions", &byte, 1));
        char out = 5;
        EXPECT_FALSE(store.ReadBlock("frnOptions", &out, 1));
        EXPECT_EQ(out, 5);
    }
    EXPECT_EQ(dir.readFile("FRN_V450.CFG"), std::string(100, 'q'));
    // Counted after the failed write and read, so those add no message to the one from opening.
    const auto errors = host.callsOf("error");
    ASSERT_EQ(errors.size(), 1u);
    // `rfind` with position 0 can match only at the start, which makes this a test for the prefix.
    // The reason behind it is left open.
    EXPECT_EQ(errors[0].rfind("Cannot open: " + path + ": ", 0), 0u) << errors[0];
}

TEST_F(SettingsStore, EmptyFileIsCreatedAnew) {
    // A file of no bytes counts as new, unlike one that holds something but less than a table.
    dir.writeFile("FRN_V450.CFG", "");
    TIni store(path);
    ASSERT_TRUE(store.IsOpen());
    const char byte = 1;
    ASSERT_TRUE(store.WriteBlock("frnOptions", &byte, 1));
    EXPECT_EQ(int32At(dir.readFile("FRN_V450.CFG"), 6400), 7204);
}

TEST_F(SettingsStore, StoreThatCannotBeCreatedSaysSo) {
    const std::string bad = dir.file("missing-folder/FRN_V450.CFG");
    TIni store(bad);
    EXPECT_FALSE(store.IsOpen());
    EXPECT_EQ(host.callsOf("error"),
              std::vector<std::string>{"Cannot open: " + bad + ": No such file or directory"});
}

TEST_F(SettingsStore, BlockCutShortLeavesTheRecordUntouched) {
    {
        TIni store(path);
        const auto a = pattern('a');
        ASSERT_TRUE(store.WriteBlock("frnOptions", a.data(), a.size()));
    }
    // The table still places 16 bytes from 7204 to 7220, but the file now ends at 7214. No part of
    // the block may be handed out.
    std::filesystem::resize_file(path, 7204 + 10);
    TIni store(path);
    auto buf = pattern('?');
    EXPECT_FALSE(store.ReadBlock("frnOptions", buf.data(), buf.size()));
    EXPECT_EQ(buf, pattern('?'));
}

// A valid store of two blocks, as bytes.
std::string twoBlockStore() {
    std::string bytes(7204, '\0');
    bytes[0] = bytes[1] = 1;
    // Names are 31 bytes apart, so the second one has its length byte at 231.
    bytes[200] = 1, bytes[201] = 'a';
    bytes[231] = 1, bytes[232] = 'b';
    // Two blocks of 4 bytes lie side by side, and the end of data is 7204 + 8 = 7212. Tests that
    // damage this store rely on these numbers.
    const std::int32_t offsets[2] = {7204, 7208};
    std::memcpy(&bytes[6400], offsets, sizeof offsets);
    const std::int32_t end = 7212;
    std::memcpy(&bytes[7200], &end, 4);
    return bytes + "AAAABBBB";
}

// Counterpart of `int32At`, used to plant wrong table values.
void putInt32(std::string& bytes, std::size_t offset, std::int32_t v) {
    std::memcpy(&bytes[offset], &v, 4);
}

// A file that is no store is neither read nor written, says why once, and stays byte for byte
// as it was; a table pointing far past the end must never grow the file.
TEST_F(SettingsStore, BrokenStoresAreReportedOnceAndNeverWritten) {
    struct TCase {
        const char* what;
        std::string bytes;
    };
    std::string pastEnd = twoBlockStore();
    // Nearly 2 GB in a file of 7212 bytes: trusting it would place the next block far behind the
    // real data.
    putInt32(pastEnd, 7200, 0x7FFFFF00);
    std::string slotPastEnd = twoBlockStore();
    // Offset 6404 belongs to slot 1, and 9000 lies behind the end of data at 7212.
    putInt32(slotPastEnd, 6404, 9000);
    std::string badFlag = twoBlockStore();
    // Flag 5 belongs to a slot without a name, so flags are checked beyond the slots in use.
    badFlag[5] = 7;
    std::string longName = twoBlockStore();
    longName[200] = 31;
    // Larger than a table, so it cannot be refused for its length. The fixed formula gives the
    // same bytes on each run.
    std::string garbage(9000, '\0');
    for (std::size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<char>((i * 2654435761u) >> 13);
    const TCase cases[] = {{"too short", std::string(7203, '\0')},     {"end of data past the file", pastEnd},
                           {"slot past the end of data", slotPastEnd}, {"used flag neither 0 nor 1", badFlag},
                           {"name longer than 30", longName},          {"garbage", garbage}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        host.clear();
        dir.writeFile("FRN_V450.CFG", c.bytes);
        {
            TIni store(path);
            EXPECT_FALSE(store.IsOpen());
            EXPECT_TRUE(store.IsBroken());
            const auto a = pattern('a');
            // Tries a name that two of the damaged tables still carry intact, then a new one, as
            // rewriting and placing must both be refused.
            EXPECT_FALSE(store.WriteBlock("a", a.data(), 4));
            EXPECT_FALSE(store.WriteBlock("new", a.data(), a.size()));
            char out[4] = {'k', 'e', 'e', 'p'};
            EXPECT_FALSE(store.ReadBlock("a", out, 4));
            EXPECT_EQ(std::string(out, 4), "keep");
        }
        // Compared after the store is gone, so a write on closing would be caught too.
        EXPECT_EQ(dir.readFile("FRN_V450.CFG"), c.bytes);
        const auto errors = host.callsOf("error");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind("Cannot open: " + path + ": ", 0), 0u) << errors[0];
        EXPECT_GT(errors[0].size(), ("Cannot open: " + path + ": ").size()) << "with the reason";
    }
}

TEST_F(SettingsStore, ABrokenStoreIsSetAsideForAFreshOne) {
    dir.writeFile("FRN_V450.CFG", "not a store");
    std::string aside;
    {
        TIni store(path);
        ASSERT_TRUE(store.IsBroken());
        ASSERT_TRUE(store.SetAsideBroken(aside));
        EXPECT_EQ(aside, path + ".bad");
        // The same object carries on with a fresh store at the old path, so the caller need not
        // open another.
        EXPECT_TRUE(store.IsOpen());
        const auto a = pattern('a');
        ASSERT_TRUE(store.WriteBlock("frnOptions", a.data(), a.size()));
    }
    EXPECT_EQ(dir.readFile("FRN_V450.CFG.bad"), "not a store");
    TIni again(path);
    auto buf = pattern('?');
    ASSERT_TRUE(again.ReadBlock("frnOptions", buf.data(), buf.size()));
    EXPECT_EQ(buf, pattern('a'));
    EXPECT_FALSE(again.SetAsideBroken(aside)) << "a sound store is never set aside";

    // An earlier .bad is kept: the next one takes another name.
    dir.writeFile("FRN_V450.CFG", "broken again");
    TIni second(path);
    // The name ".bad" is taken, so a number is added and the first damaged file survives.
    ASSERT_TRUE(second.SetAsideBroken(aside));
    EXPECT_EQ(aside, path + ".bad.1");
    EXPECT_EQ(dir.readFile("FRN_V450.CFG.bad"), "not a store");
    EXPECT_EQ(dir.readFile("FRN_V450.CFG.bad.1"), "broken again");
}

// Opening, reading, rewriting a block with the bytes it holds and releasing change nothing on
// disk, not even a table of contents the store repairs in memory.
TEST_F(SettingsStore, OnlyWhatChangesIsWritten) {
    std::string bytes = twoBlockStore();
    bytes[2] = 1, bytes[262] = 1, bytes[263] = 'c'; // slot 3 points into the table: dropped
    putInt32(bytes, 6408, 100);
    dir.writeFile("FRN_V450.CFG", bytes);
    const auto before = std::filesystem::last_write_time(path);
    {
        TIni store(path);
        ASSERT_TRUE(store.IsOpen());
        char out[4];
        ASSERT_TRUE(store.ReadBlock("b", out, 4));
        EXPECT_EQ(std::string(out, 4), "BBBB");
        // The block already holds these bytes, so nothing is written and the modification time
        // checked below stays the same.
        ASSERT_TRUE(store.WriteBlock("a", "AAAA", 4));
    }
    // The bytes still contain the slot that was dropped in memory, so opening must not write its
    // repair back.
    EXPECT_EQ(dir.readFile("FRN_V450.CFG"), bytes);
    EXPECT_EQ(std::filesystem::last_write_time(path), before);
    {
        TIni store(path);
        ASSERT_TRUE(store.WriteBlock("a", "AxAA", 4));
        // "b" runs from 7208 to the end of data at 7212, so 8 bytes do not fit and the old content
        // has to stay.
        EXPECT_FALSE(store.WriteBlock("b", "BBBBBBBB", 8)) << "a block never grows into the next";
    }
    EXPECT_EQ(dir.readFile("FRN_V450.CFG").substr(7204), "AxAABBBB");
}

// Two programs on one store: each write reads the table afresh, so neither writes back a stale
// table over the blocks the other placed.
TEST_F(SettingsStore, TwoStoresOnOneFileKeepEachOthersBlocks) {
    TIni first(path);  // opened on the missing file, like a search started first
    TIni second(path); // like options --reset beside it
    ASSERT_TRUE(first.IsOpen() && second.IsOpen());
    ASSERT_TRUE(second.WriteBlock("frnOptions", "OOOO", 4));
    ASSERT_TRUE(second.WriteBlock("ListOptions", "LLLL", 4));
    // `first` opened when no block existed. Going by the table it saw then, it would put this
    // block at 7204, over "OOOO".
    ASSERT_TRUE(first.WriteBlock("EasyParFind", "EEEE", 4));
    char out[4];
    ASSERT_TRUE(first.ReadBlock("frnOptions", out, 4)) << "a block placed by the other is seen";
    // The type of the first pair is spelled out so that the braced ones after it can take the same
    // type.
    for (const auto& [name, want] :
         {std::pair{"frnOptions", "OOOO"}, {"ListOptions", "LLLL"}, {"EasyParFind", "EEEE"}}) {
        // A fresh store for each name reads what is on disk, not what the two open stores hold in
        // memory.
        TIni reader(path);
        ASSERT_TRUE(reader.ReadBlock(name, out, 4)) << name;
        EXPECT_EQ(std::string(out, 4), want);
    }
}

// Processes placing blocks at the same time: the lock keeps every block.
TEST_F(SettingsStore, ConcurrentWritersLoseNoBlock) {
    // 6 * 25 = 150 blocks stay below the 200 slots, so a failed write cannot be put down to a full
    // table.
    constexpr int kWriters = 6, kBlocks = 25;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child opens its own store after the fork and shares none with the parent. It leaves
        // through `_exit`, which skips destructors, those of the copied fixture as well as the one
        // of `store`, so the blocks have to be in the file when `WriteBlock` returns.
        if (pid == 0) {
            TIni store(path);
            bool ok = store.IsOpen();
            for (int b = 0; b < kBlocks; ++b) {
                const std::int32_t value = w * 1000 + b;
                // The write stands before `&& ok`, so it still runs after an earlier one has
                // failed.
                ok = store.WriteBlock("w" + std::to_string(w) + "b" + std::to_string(b), &value, 4) && ok;
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        // Waiting for each child makes sure that the writing is over before the parent reads.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    TIni store(path);
    for (int w = 0; w < kWriters; ++w)
        for (int b = 0; b < kBlocks; ++b) {
            // No writer stores -1, so a value left unset would be noticed. Writer 3 stores 3007 in
            // its block 7, and as block numbers stay below 1000, no two blocks share a value.
            std::int32_t value = -1;
            ASSERT_TRUE(store.ReadBlock("w" + std::to_string(w) + "b" + std::to_string(b), &value, 4));
            EXPECT_EQ(value, w * 1000 + b);
        }
}

} // namespace
} // namespace ferrant
