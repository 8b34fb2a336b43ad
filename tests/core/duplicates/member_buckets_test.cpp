// Archive members in the hash buckets of the content comparison: on random trees whose members,
// in several archives of several formats, share sizes, ends and whole contents with each other
// and with plain files, the duplicates list (rows, order, group numbers) is the one of comparing
// leader by leader with a fresh extraction per pair, and the groups are those of the full
// contents. Each archive is read a bounded number of times, and no copy is left behind.

#include "core/archives/archive_reader.h"
#include "core/duplicates/crc32.h"
#include "core/duplicates/member_contents.h"
#include "core/engine/archive_reader_hook.h"
#include "core/support/archive_maker.h"
#include "dup_support.h"

#include <fstream>
#include <iterator>
#include <mutex>
#include <random>

namespace ferrant::test {
namespace {

// Contents of a few lengths and few variants per length; variants of one length share both ends.
std::string contentOf(std::size_t length, unsigned variant) {
    std::string s(length, '\0');
    std::mt19937 r(static_cast<unsigned>(length) * 31u + 7u);
    for (char& c : s)
        c = static_cast<char>('a' + r() % 26);
    if (variant > 0) s[length / 2] = static_cast<char>('A' + variant % 26);
    return s;
}

// What a tree holds, as the reference sees it: each entry's row text and its content.
struct TEntries {
    std::map<std::string, std::string> contentOf; // row ("a/b.zip:in/m" for a member) -> content
    // The entries grouped by full content, groups of one and empty contents left out.
    std::set<std::set<std::string>> groups() const {
        std::map<std::string, std::set<std::string>> byContent;
        for (const auto& [row, content] : contentOf)
            if (!content.empty()) byContent[content].insert(row);
        std::set<std::set<std::string>> out;
        for (auto& [content, rows] : byContent)
            if (rows.size() > 1) out.insert(rows);
        return out;
    }
};

TEntries fillTreeWithArchives(TFixtureTree& tree, unsigned seed) {
    std::mt19937 r(seed);
    const std::size_t lengths[] = {1, 24, 5000, 9000, 30000};
    const auto draw = [&] {
        const std::size_t length = lengths[r() % std::size(lengths)];
        return contentOf(length, r() % 3);
    };
    TEntries entries;
    for (int k = 0; k < 25; ++k) {
        const std::string rel = "p" + std::to_string(r() % 3) + "/f" + std::to_string(k);
        entries.contentOf[rel] = draw();
        tree.addFileWithContent(rel, entries.contentOf[rel]);
    }
    const std::pair<const char*, TTestFormat> kinds[] = {{".zip", TTestFormat::Zip},
                                                         {".tar", TTestFormat::Tar},
                                                         {".7z", TTestFormat::SevenZip},
                                                         {".jar", TTestFormat::Zip},
                                                         {".tar", TTestFormat::TarGz}};
    for (int a = 0; a < 6; ++a) {
        const auto& [ext, format] = kinds[(seed + static_cast<unsigned>(a)) % std::size(kinds)];
        const std::string rel = "arc/a" + std::to_string(a) + ext;
        std::vector<TTestMember> members;
        const int n = 2 + static_cast<int>(r() % 6);
        for (int m = 0; m < n; ++m) {
            const std::string path = (m % 2 ? "in/m" : "m") + std::to_string(m);
            members.push_back(fileMember(path, draw()));
            entries.contentOf[rel + ":" + path] = members.back().data;
        }
        tree.addFolder("arc");
        EXPECT_TRUE(writeArchive(tree.path(rel), format, members));
    }
    return entries;
}

// The number of times each archive file was opened for reading while the hook was set.
class TOpenCounter {
public:
    TOpenCounter() {
        setArchiveOpenHookForTests([this](const std::string& path) {
            std::lock_guard lock(mutex_);
            ++opens_[path];
        });
    }
    ~TOpenCounter() { setArchiveOpenHookForTests({}); }
    std::map<std::string, int> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(opens_, {});
    }

private:
    std::mutex mutex_;
    std::map<std::string, int> opens_;
};

TEST(DupMemberBuckets, TheListIsThatOfComparingPairByPairWithFreshExtractions) {
    installArchiveReader();
    for (unsigned seed = 1; seed <= 5; ++seed) {
        for (const bool store : {false, true}) {
            for (const std::uint64_t mask : {~std::uint64_t{0}, std::uint64_t{0}}) {
                SCOPED_TRACE("seed " + std::to_string(seed) + (store ? " store" : " pairs") +
                             (mask ? "" : " all hashes colliding"));
                TDupEnv env;
                options().searchArchives = 1;
                frnSettings().useOptCompare = store;
                frnSettings().useArchiveOpt = seed % 2 == 0;
                frnSettings().minItemsGrp = 3;
                const TEntries entries = fillTreeWithArchives(env.tree, seed);
                setRunBucketsForTests(false);
                auto pairwise = env.run();
                setRunBucketsForTests(true);
                setContentHashMaskForTests(mask);
                auto buckets = env.run();
                EXPECT_EQ(env.groups(*buckets), env.groups(*pairwise));
                EXPECT_EQ(env.groupSets(*buckets), entries.groups());
                EXPECT_EQ(buckets->dupGroups, pairwise->dupGroups);
                EXPECT_EQ(buckets->dupFiles, pairwise->dupFiles);
                EXPECT_EQ(buckets->dupSize, pairwise->dupSize);
                EXPECT_GT(buckets->dupGroups, 3);
            }
        }
    }
}

// A member whose path the archive holds twice cannot be extracted alone, so it equals nothing;
// a member that equals a plain file and members of other archives groups with them; two members
// of one size and equal ends that differ in the middle stay apart, also when every hash collides.
TEST(DupMemberBuckets, MembersGroupByContentAcrossArchivesAndPlainFiles) {
    installArchiveReader();
    for (const std::uint64_t mask : {~std::uint64_t{0}, std::uint64_t{0}}) {
        SCOPED_TRACE(mask ? "hashes" : "all hashes colliding");
        TDupEnv env;
        options().searchArchives = 1;
        setContentHashMaskForTests(mask);
        const std::string same = contentOf(20000, 0), other = contentOf(20000, 1);
        env.tree.addFileWithContent("plain", same);
        env.tree.addFileWithContent("twice-src", other);
        writeArchive(
            env.tree.path("a.zip"), TTestFormat::Zip,
            {fileMember("x", same), fileMember("y", other), fileMember("d", same), fileMember("d", same)});
        writeArchive(env.tree.path("b.tar"), TTestFormat::Tar,
                     {fileMember("in/x", same), fileMember("z", other)});
        auto job = env.run();
        EXPECT_EQ(env.groupSets(*job),
                  (std::set<std::set<std::string>>{{"plain", "a.zip:x", "b.tar:in/x"},
                                                   {"twice-src", "a.zip:y", "b.tar:z"}}));
        EXPECT_EQ(job->dupGroups, 2);
    }
}

TEST(DupMemberBuckets, EachArchiveIsReadABoundedNumberOfTimesAndNoCopyStays) {
    installArchiveReader();
    TDupEnv env;
    options().searchArchives = 1;
    // Many members of one size in two archives: a pair-by-pair comparison extracts each of them
    // again for every pair.
    std::vector<TTestMember> a, b;
    for (int m = 0; m < 12; ++m) {
        a.push_back(fileMember("m" + std::to_string(m), contentOf(3000, static_cast<unsigned>(m % 4))));
        b.push_back(fileMember("n" + std::to_string(m), contentOf(3000, static_cast<unsigned>(m % 3))));
    }
    writeArchive(env.tree.path("a.zip"), TTestFormat::Zip, a);
    writeArchive(env.tree.path("b.7z"), TTestFormat::SevenZip, b);
    env.tree.addFileWithContent("plain", contentOf(3000, 2));
    const auto before = folderNames(frnSettings().tempFolder);
    TOpenCounter counter;
    auto job = env.run();
    const auto opens = counter.take();
    EXPECT_EQ(job->dupGroups, 4);
    ASSERT_EQ(opens.size(), 2u);
    // One listing by the scan, one pass for the hashes, one for the copies.
    for (const auto& [path, count] : opens)
        EXPECT_LE(count, 3) << path;
    EXPECT_EQ(folderNames(frnSettings().tempFolder).size(), before.size() + 2) << "the two lists only";
    setRunBucketsForTests(false);
    auto pairwise = env.run();
    EXPECT_EQ(env.groups(*pairwise), env.groups(*job));
    int most = 0;
    for (const auto& [path, count] : counter.take())
        most = std::max(most, count);
    EXPECT_GT(most, 10) << "the pairwise comparison opens an archive per pair";
}

// Flips a bit of the checksum that the central directory of the zip at path gives member name.
void spoilCentralChecksum(const std::string& path, const std::string& name) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    for (std::size_t at = bytes.find("PK\x01\x02"); at != std::string::npos;
         at = bytes.find("PK\x01\x02", at + 4)) {
        const std::size_t length =
            static_cast<unsigned char>(bytes[at + 28]) | static_cast<unsigned char>(bytes[at + 29]) << 8;
        if (bytes.compare(at + 46, length, name) != 0) continue;
        f.seekp(static_cast<std::streamoff>(at + 16));
        f.put(static_cast<char>(bytes[at + 16] ^ 1));
        return;
    }
    ADD_FAILURE() << name << " is not in the central directory of " << path;
}

// The checksums of a zip's central directory say which members may be equal: a member whose
// checksum was spoilt does not unpack, so it is in no group, whether the comparison extracts it
// for each pair or reads only the members whose checksums are shared; members of a tar (no
// checksums) in the same runs are read and grouped all the same.
TEST(DupMemberBuckets, ZipChecksumsDecideWhatIsReadAndASpoiltOneUnpacksNothing) {
    installArchiveReader();
    TDupEnv env;
    options().searchArchives = 1;
    // Files of 5000 bytes: zip members and plain files only, so the checksums decide what is read.
    const std::string a = contentOf(5000, 0), b = contentOf(5000, 1), c = contentOf(5000, 2);
    // Files of 6000 bytes: with members of a tar among them.
    const std::string six = contentOf(6000, 0);
    env.tree.addFileWithContent("plain-a", a);
    env.tree.addFileWithContent("plain-c", c);
    env.tree.addFileWithContent("plain-six", six);
    writeArchive(env.tree.path("x.zip"), TTestFormat::Zip,
                 {fileMember("a", a), fileMember("b", b), fileMember("b2", b), fileMember("spoilt", c),
                  fileMember("lone", contentOf(5000, 3)), fileMember("six", six)});
    writeArchive(env.tree.path("y.tar"), TTestFormat::Tar,
                 {fileMember("six", six), fileMember("t", contentOf(6000, 4))});
    writeArchive(env.tree.path("z.zip"), TTestFormat::Zip, {fileMember("in/a", a)});
    spoilCentralChecksum(env.tree.path("x.zip"), "spoilt");
    setRunBucketsForTests(false);
    auto pairwise = env.run();
    setRunBucketsForTests(true);
    auto job = env.run();
    EXPECT_EQ(env.groups(*job), env.groups(*pairwise));
    EXPECT_EQ(env.groupSets(*job),
              (std::set<std::set<std::string>>{{"plain-a", "x.zip:a", "z.zip:in/a"},
                                               {"x.zip:b", "x.zip:b2"},
                                               {"plain-six", "x.zip:six", "y.tar:six"}}));
}

// Copies that cannot be written (a full disk), all or from some point on, leave their pairs to
// extract the members one by one: the groups are the same.
TEST(DupMemberBuckets, CopiesThatCannotBeWrittenLeaveThePairsToExtractTheirMembers) {
    installArchiveReader();
    struct TLimitGuard {
        ~TLimitGuard() { TMemberContents::setSpillLimitForTests(-1); }
    } guard;
    for (const std::int64_t limit : {std::int64_t{0}, std::int64_t{20000}}) {
        SCOPED_TRACE("copies up to " + std::to_string(limit) + " bytes");
        TDupEnv env;
        options().searchArchives = 1;
        const TEntries entries = fillTreeWithArchives(env.tree, 3);
        setRunBucketsForTests(false);
        auto pairwise = env.run();
        setRunBucketsForTests(true);
        TMemberContents::setSpillLimitForTests(limit);
        auto job = env.run();
        TMemberContents::setSpillLimitForTests(-1);
        EXPECT_EQ(env.groups(*job), env.groups(*pairwise));
        EXPECT_EQ(env.groupSets(*job), entries.groups());
        EXPECT_GT(job->dupGroups, 3);
    }
}

// Stopping while the archives are read ends the search with the groups found before, and
// leaves nothing of the copies behind.
TEST(DupMemberBuckets, StoppingWhileTheArchivesAreReadKeepsTheGroupsFoundBefore) {
    installArchiveReader();
    TDupEnv env;
    options().searchArchives = 1;
    env.tree.addFileWithContent("big1", contentOf(300000, 0)); // compared first: the larger size
    env.tree.addFileWithContent("big2", contentOf(300000, 0));
    std::vector<TTestMember> a, b;
    for (int m = 0; m < 200; ++m) {
        a.push_back(fileMember("m" + std::to_string(m), contentOf(5000, static_cast<unsigned>(m % 7))));
        b.push_back(fileMember("n" + std::to_string(m), contentOf(5000, static_cast<unsigned>(m % 5))));
    }
    writeArchive(env.tree.path("a.zip"), TTestFormat::Zip, a);
    writeArchive(env.tree.path("b.tar"), TTestFormat::Tar, b);
    const auto before = folderNames(frnSettings().tempFolder);
    env.host.onProcessEvents = [&] {
        // The scan list, the duplicates list, and the file of the copies: the archives are read.
        if (folderNames(frnSettings().tempFolder).size() >= before.size() + 3)
            if (auto stop = env.host.stopHandler()) stop();
    };
    auto job = env.run();
    EXPECT_TRUE(job->stopFlag);
    EXPECT_EQ(env.groupSets(*job), (std::set<std::set<std::string>>{{"big1", "big2"}}));
    EXPECT_EQ(folderNames(frnSettings().tempFolder).size(), before.size() + 2);
}

TEST(DupMemberBuckets, Crc32IsTheZipChecksum) {
    struct TCase {
        std::string bytes;
        std::uint32_t crc;
    };
    for (const TCase& c : {TCase{"", 0}, TCase{"a", 0xE8B7BE43u}, TCase{"123456789", 0xCBF43926u},
                           TCase{std::string(1000, 'x'), 0}}) {
        const std::uint32_t whole = crc32Update(0, c.bytes.data(), c.bytes.size());
        if (c.crc != 0 || c.bytes.empty()) {
            EXPECT_EQ(whole, c.crc) << c.bytes.substr(0, 9);
        }
        // In pieces of any length, as files are read.
        std::uint32_t pieces = 0;
        for (std::size_t at = 0; at < c.bytes.size(); at += 7)
            pieces = crc32Update(pieces, c.bytes.data() + at, std::min<std::size_t>(7, c.bytes.size() - at));
        EXPECT_EQ(pieces, whole);
    }
}

} // namespace
} // namespace ferrant::test
