#include "core/platform/text.h"
#include "core/sort/sort_command.h"
#include "core/sort/sort_engine.h"
#include "core/sort/sort_keys.h"
#include "core/sort/sort_memory.h"
#include "core/support/env_var.h"
#include "core/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

namespace ferrant {
namespace {

using test::TTempDir;
using TBytes = std::vector<std::uint8_t>;

// Names that fold alike, share long prefixes, need more than ASCII folding, or are not UTF-8.
const char* const kNames[] = {"readme",
                              "README",
                              "ReadMe",
                              "readme.txt",
                              "libboost_system.so.1",
                              "libboost_system.so.2",
                              "libboost_system.so.10",
                              "Ärger",
                              "ärger",
                              "\xE2\x84\xAA"
                              "elvin",
                              "kelvin",
                              "Kelvin",
                              "\xCE\xA3igma",
                              "\xCF\x83igma",
                              "\xCF\x82igma",
                              "Straße",
                              "STRASSE",
                              "\xFF\xFE"
                              "bad",
                              "\xFF\xFE"
                              "BAD",
                              "",
                              "a",
                              "A",
                              "b",
                              "zzz",
                              "Zz",
                              "_under",
                              "~tilde",
                              "0",
                              "9lives"};
const char* const kFolders[] = {
    "/usr/share/doc/",          "/usr/share/DOC/",          "/usr/lib/", "/usr/lib/x86_64-linux-gnu/",
    "/home/\xC3\xA9t\xC3\xA9/", "/home/\xC3\x89T\xC3\x89/", "/"};

// The records sorted here are laid out as the found-file lists' are: a date (double) at 0, a size
// (signed 64-bit) at 8, attributes (32-bit) at 16, a name of up to 200 bytes at 21 and a folder
// of up to 255 bytes at 222, each text preceded by its length and followed by zeros. Records of
// 955 bytes have 151 more bytes after the first 804.
constexpr std::uint32_t kRecordLength = 804;
constexpr std::uint32_t kLongRecordLength = 955;
// Where a record keeps its input position, in bytes no key looks at.
constexpr std::size_t kPositionOffset = 768;

void putText(std::uint8_t* record, std::size_t at, std::string_view text, std::size_t room) {
    const std::size_t n = std::min(text.size(), room);
    record[at] = static_cast<std::uint8_t>(n);
    std::memcpy(record + at + 1, text.data(), n);
}

void putRecord(std::uint8_t* record, const std::string& name, const std::string& folder, std::int64_t size,
               double date, std::uint32_t attributes, int position) {
    std::memcpy(record, &date, 8);
    std::memcpy(record + 8, &size, 8);
    std::memcpy(record + 16, &attributes, 4);
    putText(record, 20, name, 200);
    putText(record, 221, folder, 255);
    // The input position shows that equal keys keep their order.
    std::memcpy(record + kPositionOffset, &position, sizeof position);
}

// The key lines of the sort kinds of the found-file lists: one key or several, of each type,
// ascending and descending, written as the lists write them (blanks and all; the last has no line
// end after its last key).
const char* const kKindKeys[] = {
    "KEY(Longint64, ASC, 0, 8)\r\n",
    "KEY(Longint64, DESC, 0, 8)\r\n",
    "KEY(StringN, ASC,  0, 21, 200)\r\nKEY(StringN, ASC, 0, 222, 255)\r\nKEY(Longint64, DESC, 0, 8)\r\n",
    "KEY(StringN, DESC, 0, 21, 200)\r\nKEY(StringN, ASC, 0, 222, 255)\r\nKEY(Longint64, DESC, 0, 8)\r\n",
    "KEY(StringN, ASC, 0, 222, 255)\r\n",
    "KEY(StringN, DESC, 0, 222, 255)\r\n",
    "KEY(Double, ASC,    0, 0)\r\n",
    "KEY(Double, DESC,   0, 0)\r\n",
    "KEY(LongInt, ASC,    0, 16)\r\n",
    "KEY(LongInt, DESC,   0, 16)\r\n",
    "KEY(StringN, ASC, 0, 21, 200)\r\nKEY(LongInt64, DESC, 0, 8)",
};
constexpr int kKinds = static_cast<int>(std::size(kKindKeys));

std::string commandFor(int kind, std::uint32_t recordLength) {
    return "FILETYPE(FIXED," + std::to_string(recordLength) + ")\r\n" + kKindKeys[kind];
}

TBytes makeRecords(int n, std::uint32_t len, unsigned seed) {
    std::mt19937 rng(seed);
    TBytes data(static_cast<std::size_t>(n) * len, 0);
    const std::string longName(200, 'L');
    for (int i = 0; i < n; ++i) {
        std::string name = rng() % 50 == 0 ? longName : kNames[rng() % std::size(kNames)];
        if (rng() % 3 == 0) name += std::to_string(rng() % 5);
        const std::string folder = kFolders[rng() % std::size(kFolders)];
        const std::int64_t size =
            static_cast<std::int64_t>(rng() % 40) - 10 + (rng() % 20 == 0 ? (std::int64_t{1} << 40) : 0);
        const double date = (static_cast<double>(rng() % 200) - 20.0) * 0.5;
        const std::uint32_t attributes = rng() % 7 == 0 ? 0x80000000u | (rng() % 4) : rng() % 4;
        std::uint8_t* record = data.data() + static_cast<std::size_t>(i) * len;
        putRecord(record, name, folder, size, date, attributes, i);
        if (len > kRecordLength) record[kRecordLength] = static_cast<std::uint8_t>(i);
    }
    return data;
}

std::string_view textOf(const std::uint8_t* field, std::uint32_t length) {
    const auto* p = reinterpret_cast<const char*>(field);
    return {p, ::strnlen(p, length)};
}

// The ordering the engine must give, written plainly: keys in order, texts by the platform's
// comparison without regard to case; between records equal in all keys the raw texts decide
// (case last); std::stable_sort keeps the input order of the rest.
int referenceCompare(const TSortSpec& spec, const std::uint8_t* a, const std::uint8_t* b) {
    for (const TSortKey& k : spec.keys) {
        int c = 0;
        const std::uint8_t* x = a + k.offset;
        const std::uint8_t* y = b + k.offset;
        if (k.type == TKeyType::Int64) {
            std::int64_t u, v;
            std::memcpy(&u, x, 8), std::memcpy(&v, y, 8);
            c = u < v ? -1 : (u > v ? 1 : 0);
        } else if (k.type == TKeyType::Int32) {
            std::int32_t u, v;
            std::memcpy(&u, x, 4), std::memcpy(&v, y, 4);
            c = u < v ? -1 : (u > v ? 1 : 0);
        } else if (k.type == TKeyType::Double) {
            double u, v;
            std::memcpy(&u, x, 8), std::memcpy(&v, y, 8);
            c = u < v ? -1 : (u > v ? 1 : 0);
        } else {
            c = platform::compareNoCase(textOf(x, k.length), textOf(y, k.length));
        }
        if (c != 0) return k.descending ? -c : c;
    }
    for (const TSortKey& k : spec.keys) {
        if (k.type != TKeyType::String) continue;
        const int c = textOf(a + k.offset, k.length).compare(textOf(b + k.offset, k.length));
        if (c != 0) return k.descending ? -c : c;
    }
    return 0;
}

TBytes referenceSort(const TSortSpec& spec, const TBytes& data) {
    const std::size_t len = spec.recordLength;
    std::vector<const std::uint8_t*> recs;
    for (std::size_t i = 0; i < data.size(); i += len)
        recs.push_back(data.data() + i);
    std::stable_sort(recs.begin(), recs.end(), [&](const std::uint8_t* a, const std::uint8_t* b) {
        return referenceCompare(spec, a, b) < 0;
    });
    TBytes out;
    for (const std::uint8_t* r : recs)
        out.insert(out.end(), r, r + len);
    return out;
}

void writeFile(const std::string& path, const TBytes& data) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

TBytes readFile(const std::string& path) {
    TBytes data(std::filesystem::file_size(path));
    std::ifstream(path, std::ios::binary)
        .read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return data;
}

std::int32_t runSort(const std::string& command, const std::string& in, const std::string& out,
                     const std::string& log = "") {
    TSortControlBlock block;
    EXPECT_TRUE(makeSortControlBlock(block, in, out, log));
    SSIHandle h = 0;
    std::int32_t rc = SSICreateFromCommandString(&h, command.c_str(), &block);
    if (rc != kSortOk) return rc;
    rc = SSISort(h);
    const std::int32_t freed = SSIFree(h);
    return rc != kSortOk ? rc : freed;
}

class BudgetGuard {
public:
    explicit BudgetGuard(std::int64_t bytes) { setSortMemoryBudget(bytes); }
    ~BudgetGuard() { setSortMemoryBudget(0); }
};

// 0 sorts what does not fit in memory with runs of whole records.
constexpr std::int64_t kNoGathering = 0;
constexpr std::int64_t kGatherDefault = -1;

class GatherGuard {
public:
    explicit GatherGuard(std::int64_t bytes) { setSortGatherLimit(bytes); }
    ~GatherGuard() { setSortGatherLimit(kGatherDefault); }
};

// FERRANT_SORT_MEMORY sets the budget in bytes unless a budget was set in the program; what is
// not a plain positive number leaves the default.
TEST(ExternalSort, BudgetFromTheEnvironment) {
    std::int64_t fallback;
    {
        test::TEnvVar unset("FERRANT_SORT_MEMORY", nullptr);
        fallback = sortMemoryBudget();
    }
    EXPECT_GE(fallback, 16 << 20);
    EXPECT_LE(fallback, std::int64_t{1} << 30);
    const struct {
        const char* value;
        std::int64_t want; // -1: the default
    } cases[] = {
        {"16777216", 16 << 20},
        {"3000000000", 3000000000},
        {"100", 64 << 10},
        {"", -1},
        {"16M", -1},
        {"-5", -1},
        {"0", -1},
        {"abc", -1},
    };
    for (const auto& c : cases) {
        test::TEnvVar env("FERRANT_SORT_MEMORY", c.value);
        const std::int64_t got = sortMemoryBudget();
        if (c.want < 0) {
            // The default follows the available memory, which may move a little between calls.
            EXPECT_GE(got, 16 << 20) << c.value;
            EXPECT_LE(got, std::int64_t{1} << 30) << c.value;
        } else {
            EXPECT_EQ(got, c.want) << c.value;
        }
    }
    test::TEnvVar env("FERRANT_SORT_MEMORY", "1048576");
    BudgetGuard set(5 << 20);
    EXPECT_EQ(sortMemoryBudget(), 5 << 20);
}

// The last line of a sort's log: how the sort went.
std::string lastLogLine(const std::string& path) {
    std::ifstream file(path);
    std::string line, last;
    while (std::getline(file, line))
        last = line;
    return last.substr(0, last.rfind(" in "));
}

struct TSortWay {
    std::int64_t budget;
    std::int64_t gatherLimit;
    const char* way; // the last line of the log, without its time
};

// Sorts the same records by every kind in each of the ways, and a few of them at a budget of one
// byte (runs of one record each), against the reference order; no run file may be left.
void expectEveryKindInOrder(const std::vector<TSortWay>& ways, std::int64_t tinyGatherLimit) {
    TTempDir dir;
    test::TEnvVar logging("FERRANT_SORT_LOG", "1");
    const TBytes data = makeRecords(1500, kRecordLength, 7);
    const TBytes few(data.begin(), data.begin() + 60 * kRecordLength);
    const std::string in = dir.folder() + "in.dat", inFew = dir.folder() + "few.dat",
                      out = dir.folder() + "out.dat";
    const std::string log = dir.folder() + "sort.log";
    writeFile(in, data);
    writeFile(inFew, few);
    for (int kind = 0; kind < kKinds; ++kind) {
        const std::string command = commandFor(kind, kRecordLength);
        TSortSpec spec;
        std::string error;
        ASSERT_EQ(parseSortCommand(command, spec, error), kSortOk);
        const TBytes want = referenceSort(spec, data);
        for (const TSortWay& b : ways) {
            BudgetGuard guard(b.budget);
            GatherGuard gather(b.gatherLimit);
            ASSERT_EQ(runSort(command, in, out, log), kSortOk) << "kind " << kind << " budget " << b.budget;
            EXPECT_TRUE(readFile(out) == want) << "kind " << kind << " budget " << b.budget << " " << b.way;
            EXPECT_EQ(lastLogLine(log), b.way) << "kind " << kind << " budget " << b.budget;
        }
        BudgetGuard tiny(1);
        GatherGuard gather(tinyGatherLimit);
        ASSERT_EQ(runSort(command, inFew, out), kSortOk);
        EXPECT_TRUE(readFile(out) == referenceSort(spec, few)) << "kind " << kind << " one-record runs";
        std::filesystem::remove(log);
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"few.dat", "in.dat", "out.dat"}))
            << "run files left";
    }
}

// Budgets that sort in memory, by keys alone (the records gathered from the input), in a few runs
// merged at once, in ten runs, in so many runs that they merge in passes, and in runs of one
// record each.
TEST(ExternalSort, MatchesTheReferenceOrderForEveryKindAndBudget) {
    expectEveryKindInOrder({{64 << 20, kGatherDefault, "sorted in memory"},
                            {512 << 10, kGatherDefault, "sorted by keys"},
                            {200 << 10, kNoGathering, "sorted"},
                            {128 << 10, kNoGathering, "sorted"},
                            {16 << 10, kNoGathering, "sorted"}},
                           kNoGathering);
}

// Runs of keys whose records are gathered from the input: a few runs merged at once, so many
// that they merge in passes, and runs of one entry each.
TEST(ExternalSort, MatchesTheReferenceOrderWithRunsOfKeys) {
    expectEveryKindInOrder({{100 << 10, kGatherDefault, "sorted by runs of keys"},
                            {16 << 10, kGatherDefault, "sorted by runs of keys"}},
                           kGatherDefault);
}

class GatherMappedGuard {
public:
    explicit GatherMappedGuard(bool mapped) { setSortGatherMapped(mapped); }
    ~GatherMappedGuard() { setSortGatherMapped(true); }
};

// The gathering copies records from a mapping of the input or reads them; either way the output
// holds the records at the positions put, in that order: scattered ones, stretches of neighbours
// (read at once), repeats, the first and the last record, across blocks of a few records.
TEST(GatherPipeline, CopiesFromTheMappingWhatReadsGive) {
    TTempDir dir;
    constexpr std::uint32_t len = 804;
    constexpr int n = 2000;
    const TBytes data = makeRecords(n, len, 21);
    const std::string in = dir.folder() + "in.dat";
    writeFile(in, data);
    std::mt19937 rng(3);
    std::vector<std::uint32_t> positions;
    for (int i = 0; i < 3000; ++i) {
        const auto at = static_cast<std::uint32_t>(rng() % n);
        const std::uint32_t stretch = rng() % 4 == 0 ? rng() % 30 : 1;
        for (std::uint32_t k = 0; k < stretch && at + k < n; ++k)
            positions.push_back(at + k);
    }
    positions.insert(positions.end(), {0, n - 1, n - 1, 0});
    TBytes want;
    for (const std::uint32_t at : positions)
        want.insert(want.end(), data.begin() + std::ptrdiff_t{at} * len,
                    data.begin() + std::ptrdiff_t{at + 1} * len);
    for (const bool mapped : {true, false}) {
        for (const std::size_t blockBytes :
             {std::size_t{7} * len, std::size_t{200} * len, std::size_t{16} << 20}) {
            GatherMappedGuard mode(mapped);
            const std::string out = dir.folder() + "out.dat";
            platform::TRawFile input, output;
            ASSERT_TRUE(input.open(in, platform::TRawFile::Mode::ReadOnly));
            ASSERT_TRUE(output.open(out, platform::TRawFile::Mode::Create));
            {
                TGatherPipeline pipeline(input, in, output, len, blockBytes,
                                         static_cast<std::int64_t>(positions.size()));
                EXPECT_EQ(pipeline.mapped(), mapped);
                for (const std::uint32_t at : positions)
                    ASSERT_TRUE(pipeline.put(at));
                ASSERT_EQ(pipeline.finish(), kSortOk);
            }
            output.close();
            EXPECT_TRUE(readFile(out) == want) << "mapped " << mapped << " block " << blockBytes;
        }
    }
}

// A sort whose records are gathered from the input writes the same bytes whether it copies them
// from the mapping or reads them: by keys alone (one merge of the sorted parts) and with few and
// many runs of keys, for names, sizes and dates, against the reference order.
TEST(ExternalSort, GatheringFromTheMappingSortsAsReadingDoes) {
    TTempDir dir;
    test::TEnvVar logging("FERRANT_SORT_LOG", "1");
    const TBytes data = makeRecords(2500, kRecordLength, 31);
    const std::string in = dir.folder() + "in.dat", out = dir.folder() + "out.dat",
                      log = dir.folder() + "sort.log";
    writeFile(in, data);
    const TSortWay ways[] = {{900 << 10, kGatherDefault, "sorted by keys"},
                             {100 << 10, kGatherDefault, "sorted by runs of keys"},
                             {16 << 10, kGatherDefault, "sorted by runs of keys"}};
    for (const int kind : {2, 3, 10, 1, 6}) {
        const std::string command = commandFor(kind, kRecordLength);
        TSortSpec spec;
        std::string error;
        ASSERT_EQ(parseSortCommand(command, spec, error), kSortOk);
        const TBytes want = referenceSort(spec, data);
        for (const TSortWay& w : ways) {
            BudgetGuard budget(w.budget);
            TBytes got[2];
            for (const bool mapped : {true, false}) {
                GatherMappedGuard mode(mapped);
                ASSERT_EQ(runSort(command, in, out, log), kSortOk)
                    << "kind " << kind << " budget " << w.budget;
                EXPECT_EQ(lastLogLine(log), w.way) << "kind " << kind << " budget " << w.budget;
                got[mapped] = readFile(out);
            }
            EXPECT_TRUE(got[true] == got[false]) << "kind " << kind << " budget " << w.budget;
            EXPECT_TRUE(got[true] == want) << "kind " << kind << " budget " << w.budget;
        }
    }
}

// A memory scope keeps a list that would be sorted in memory out of it: its sorts run within the
// scope's budget and read the records they gather, with the bytes of the sort without it; the
// budget and the mapping come back when the scope ends, and a scope never raises a budget.
TEST(ExternalSort, AMemoryScopeSortsTheSameBytesWithinItsBudget) {
    TTempDir dir;
    test::TEnvVar logging("FERRANT_SORT_LOG", "1");
    const TBytes data = makeRecords(2500, kRecordLength, 37);
    const std::string in = dir.folder() + "in.dat", out = dir.folder() + "out.dat",
                      log = dir.folder() + "sort.log";
    writeFile(in, data);
    const std::string command = commandFor(1, kRecordLength);
    BudgetGuard budget(64 << 20);
    ASSERT_EQ(runSort(command, in, out, log), kSortOk);
    EXPECT_EQ(lastLogLine(log), "sorted in memory");
    const TBytes whole = readFile(out);
    {
        TSortMemoryScope scope(900 << 10);
        EXPECT_EQ(sortMemoryBudget(), 900 << 10);
        EXPECT_FALSE(sortGatherMapped());
        ASSERT_EQ(runSort(command, in, out, log), kSortOk);
        EXPECT_EQ(lastLogLine(log), "sorted by keys");
        EXPECT_TRUE(readFile(out) == whole);
        TSortMemoryScope larger(std::int64_t{1} << 40);
        EXPECT_EQ(sortMemoryBudget(), 64 << 20);
    }
    EXPECT_EQ(sortMemoryBudget(), 64 << 20);
    EXPECT_TRUE(sortGatherMapped());
}

TEST(ExternalSortOtherShapes, TextRecordsAndKeysAtOtherOffsets) {
    TTempDir dir;
    BudgetGuard budget(40 << 10);
    const TBytes data = makeRecords(700, kLongRecordLength, 11);
    const std::string in = dir.folder() + "in.dat", out = dir.folder() + "out.dat";
    writeFile(in, data);
    const std::string command = "FILETYPE(FIXED,955)\r\nKEY(StringN, DESC, 0, 805, 3)\r\n"
                                "KEY(LongInt, ASC, 0, 16)\r\nKEY(Double, DESC, 0, 0)\r\n";
    TSortSpec spec;
    std::string error;
    ASSERT_EQ(parseSortCommand(command, spec, error), kSortOk);
    for (const std::int64_t gatherLimit : {kNoGathering, kGatherDefault}) {
        GatherGuard gather(gatherLimit);
        ASSERT_EQ(runSort(command, in, out), kSortOk);
        EXPECT_TRUE(readFile(out) == referenceSort(spec, data)) << "gather limit " << gatherLimit;
    }
}

// Enough records that keys are prepared, chunks sorted and merged, and blocks gathered by
// several threads; once all in memory, once in two runs.
TEST(ExternalSortOtherShapes, LargeInputsSortedByThreadsMatchTheReference) {
    TTempDir dir;
    constexpr std::uint32_t len = 48;
    constexpr int n = 50000;
    std::mt19937 rng(5);
    TBytes data(static_cast<std::size_t>(n) * len, 0);
    for (int i = 0; i < n; ++i) {
        std::uint8_t* r = data.data() + static_cast<std::size_t>(i) * len;
        const std::string name = std::string(kNames[rng() % std::size(kNames)]).substr(0, 15) +
                                 (rng() % 2 ? std::to_string(rng() % 100) : "");
        std::memcpy(r, name.data(), std::min<std::size_t>(name.size(), 20));
        const std::int32_t small = static_cast<std::int32_t>(rng() % 9) - 4;
        std::memcpy(r + 20, &small, 4);
        std::memcpy(r + 40, &i, 4);
    }
    const std::string in = dir.folder() + "in.dat", out = dir.folder() + "out.dat";
    writeFile(in, data);
    const std::string command =
        "FILETYPE(FIXED,48)\r\nKEY(StringN, ASC, 0, 0, 20)\r\nKEY(LongInt, DESC, 0, 20)\r\n";
    TSortSpec spec;
    std::string error;
    ASSERT_EQ(parseSortCommand(command, spec, error), kSortOk);
    const TBytes want = referenceSort(spec, data);
    for (const std::int64_t budget : {std::int64_t{256} << 20, std::int64_t{4} << 20}) {
        BudgetGuard guard(budget);
        ASSERT_EQ(runSort(command, in, out), kSortOk);
        EXPECT_TRUE(readFile(out) == want) << "budget " << budget;
    }
}

// Long texts that folding changes need much key memory: batches end before their record memory
// is full, and the rest waits for the next run; an input that would just fit in memory without
// its keys goes to runs. Key images that long are sorted in runs of records, not of keys.
TEST(ExternalSortOtherShapes, KeysThatFillTheBudgetStillSortEveryRecord) {
    TTempDir dir;
    test::TEnvVar logging("FERRANT_SORT_LOG", "1");
    std::mt19937 rng(9);
    constexpr int n = 300;
    TBytes data(static_cast<std::size_t>(n) * kRecordLength, 0);
    for (int i = 0; i < n; ++i) {
        std::string name(200, 'A'), folder(253, 'D');
        for (char& c : name)
            c = static_cast<char>('A' + rng() % 3);
        for (char& c : folder)
            c = static_cast<char>('C' + rng() % 2);
        putRecord(data.data() + static_cast<std::size_t>(i) * kRecordLength, name, "/" + folder + "/",
                  static_cast<std::int64_t>(rng() % 5), 1.0, 0, i);
    }
    const std::string in = dir.folder() + "in.dat", out = dir.folder() + "out.dat";
    writeFile(in, data);
    const std::string command = commandFor(3, kRecordLength);
    TSortSpec spec;
    std::string error;
    ASSERT_EQ(parseSortCommand(command, spec, error), kSortOk);
    const TBytes want = referenceSort(spec, data);
    const std::string log = dir.folder() + "sort.log";
    for (const std::int64_t budget : {std::int64_t{64} << 10, std::int64_t{n} * (804 + 64) + 1000}) {
        BudgetGuard guard(budget);
        ASSERT_EQ(runSort(command, in, out, log), kSortOk);
        EXPECT_TRUE(readFile(out) == want) << "budget " << budget;
        EXPECT_EQ(lastLogLine(log), "sorted") << "budget " << budget;
    }
}

TEST(ExternalSortOtherShapes, EmptyInputGivesAnEmptyOutput) {
    TTempDir dir;
    const std::string in = dir.folder() + "in.dat", out = dir.folder() + "out.dat";
    writeFile(in, {});
    writeFile(out, TBytes(10, 1));
    ASSERT_EQ(runSort(commandFor(2, kRecordLength), in, out), kSortOk);
    EXPECT_EQ(std::filesystem::file_size(out), 0u);
}

TEST(ExternalSortOtherShapes, DoublesInTotalOrder) {
    TTempDir dir;
    const double values[] = {3.5, -0.0, 1e300, -1e300, 0.0, -2.25, 45000.75, -45000.75};
    TBytes data;
    for (double v : values) {
        std::uint8_t rec[16] = {};
        std::memcpy(rec + 4, &v, 8);
        data.insert(data.end(), rec, rec + 16);
    }
    const std::string in = dir.folder() + "in.dat", out = dir.folder() + "out.dat";
    writeFile(in, data);
    ASSERT_EQ(runSort("FILETYPE(FIXED,16)\nKEY(Double, ASC, 0, 4)", in, out), kSortOk);
    const TBytes got = readFile(out);
    std::vector<double> order;
    for (std::size_t i = 0; i < got.size(); i += 16) {
        double v;
        std::memcpy(&v, got.data() + i + 4, 8);
        order.push_back(v);
    }
    ASSERT_EQ(order.size(), 8u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_TRUE(std::signbit(order[3]) && !std::signbit(order[4])); // -0 before +0
}

TEST(ExternalSortOtherShapes, OutputThatIsTheInputIsRefused) {
    TTempDir dir;
    const std::string in = dir.folder() + "in.dat";
    const TBytes data = makeRecords(50, kRecordLength, 2);
    writeFile(in, data);
    std::filesystem::create_hard_link(in, dir.folder() + "link.dat");
    EXPECT_EQ(runSort(commandFor(1, kRecordLength), in, in), kSortBadControlBlock);
    EXPECT_EQ(runSort(commandFor(1, kRecordLength), in, dir.folder() + "link.dat"), kSortBadControlBlock);
    EXPECT_TRUE(readFile(in) == data);
}

// Run files are made in the output's folder: when it is missing, a sort that needs runs says
// so, one in memory cannot create its output; the input stays as it was.
TEST(ExternalSortOtherShapes, MissingOutputFolderIsReportedByTheStepThatNeedsIt) {
    TTempDir dir;
    const std::string in = dir.folder() + "in.dat", out = dir.folder() + "gone/out.dat";
    const TBytes data = makeRecords(300, kRecordLength, 4);
    writeFile(in, data);
    const struct {
        std::int64_t budget;
        std::int64_t gatherLimit;
        std::int32_t code;
    } cases[] = {{64 << 20, kGatherDefault, kSortCreateOutput},
                 {100 << 10, kGatherDefault, kSortCreateOutput}, // by keys alone
                 {16 << 10, kNoGathering, kSortRunFile},
                 {16 << 10, kGatherDefault, kSortRunFile}};
    for (const auto& c : cases) {
        BudgetGuard budget(c.budget);
        GatherGuard gather(c.gatherLimit);
        EXPECT_EQ(runSort(commandFor(2, kRecordLength), in, out), c.code)
            << "budget " << c.budget << " gather limit " << c.gatherLimit;
    }
    EXPECT_TRUE(readFile(in) == data);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.dat"}));
}

TEST(ExternalSortOtherShapes, InputOfBrokenLengthIsAnError) {
    TTempDir dir;
    const std::string in = dir.folder() + "in.dat", out = dir.folder() + "out.dat";
    writeFile(in, TBytes(804 * 3 + 5, 0));
    EXPECT_EQ(runSort(commandFor(0, kRecordLength), in, out), kSortInputLength);
}

TEST(SortLog, WrittenOnlyWhenAskedFor) {
    TTempDir dir;
    BudgetGuard budget(64 << 10);
    const std::string in = dir.folder() + "in.dat", out = dir.folder() + "out.dat",
                      log = dir.folder() + "sortsol.log";
    writeFile(in, makeRecords(400, kRecordLength, 3));
    ::unsetenv("FERRANT_SORT_LOG");
    ASSERT_EQ(runSort(commandFor(2, kRecordLength), in, out, log), kSortOk);
    EXPECT_FALSE(std::filesystem::exists(log));
    ::setenv("FERRANT_SORT_LOG", "1", 1);
    const std::int32_t rc = runSort(commandFor(2, kRecordLength), in, out, log);
    ::unsetenv("FERRANT_SORT_LOG");
    ASSERT_EQ(rc, kSortOk);
    std::ifstream text(log);
    const std::string all((std::istreambuf_iterator<char>(text)), {});
    EXPECT_NE(all.find("400 records of 804 bytes"), std::string::npos) << all;
    EXPECT_NE(all.find(" runs"), std::string::npos) << all;
}

TEST(SortKeys, FoldingAgreesWithThePlatform) {
    // Besides the names: the neighbours of the capitals, and a text beyond ASCII only at its end.
    std::vector<const char*> texts(std::begin(kNames), std::end(kNames));
    texts.insert(texts.end(), {"@AZ[`az{", "\x7F\x01Zz", "MAKEFILE.AM", "Makefile.\xC3\x84"});
    for (const char* name : texts) {
        std::uint8_t field[40] = {};
        std::memcpy(field, name, std::strlen(name));
        std::string folded;
        const bool changed = appendFolded(field, sizeof field, folded);
        EXPECT_EQ(folded, platform::foldCase(name)) << name;
        EXPECT_EQ(changed, folded != name) << name;
    }
    // Only the bytes up to the first zero are the text.
    const std::uint8_t field[6] = {'A', 'b', 0, 'C', 'D', 0};
    std::string folded = "x";
    EXPECT_TRUE(appendFolded(field, sizeof field, folded));
    EXPECT_EQ(folded, "xab");
}

} // namespace
} // namespace ferrant
