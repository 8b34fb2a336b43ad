#include "core/lists/list_identities.h"
#include "core/lists/vlm.h"
#include "lists_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <vector>

namespace ferrant {
namespace {

TListedId idOf(std::uint64_t inode, std::int64_t size = 1) {
    TListedId id;
    id.device = 7;
    id.inode = inode;
    id.size = size;
    id.mtimeSeconds = 100;
    return id;
}

TEST(ListIdentities, OnePathOneFileAndTwoFilesUnderOnePathNeither) {
    TListIdentities ids;
    ids.add("/d/", "a", idOf(1));
    ids.add("/d/", "b", idOf(2));
    ids.add("/d/", "a", idOf(1)); // the same file listed twice
    ids.add("/d/", "c", idOf(3));
    ids.add("/d/", "c", idOf(4)); // the path named another file in another row
    ASSERT_NE(ids.find("/d/", "a"), nullptr);
    EXPECT_EQ(*ids.find("/d/", "a"), idOf(1));
    EXPECT_EQ(*ids.find("/d/", "b"), idOf(2));
    EXPECT_EQ(ids.find("/d/", "c"), nullptr);
    EXPECT_EQ(ids.find("/d/", "x"), nullptr);
    // Folder and name are two fields: "/d/a" + "b" is not "/d/" + "ab".
    EXPECT_EQ(ids.find("/d/a", "b"), nullptr);
    EXPECT_EQ(ids.find("/", "d/a"), nullptr);
    // What is learnt after the first look-up (a moved file) is found at once and wins.
    ids.add("/e/", "a", idOf(9));
    ids.add("/d/", "b", idOf(5));
    EXPECT_EQ(*ids.find("/e/", "a"), idOf(9));
    EXPECT_EQ(*ids.find("/d/", "b"), idOf(5));
}

TEST(ListIdentities, MergingKeepsConflictsAndStartFolders) {
    TListIdentities a, b;
    a.add("/x/", "f", idOf(1));
    b.add("/y/", "g", idOf(2));
    b.add("/y/", "h", idOf(3));
    b.add("/y/", "h", idOf(4));
    ASSERT_EQ(b.find("/y/", "h"), nullptr); // b has settled its conflict
    b.addStart("/y/", 7, 50);
    b.addStart("/y/deep/", 7, 51);
    a.addStart("/y/", 7, 50);
    a.merge(b);
    EXPECT_EQ(*a.find("/x/", "f"), idOf(1));
    EXPECT_EQ(*a.find("/y/", "g"), idOf(2));
    EXPECT_EQ(a.find("/y/", "h"), nullptr);
    // The longest start folder that holds a folder, at a component boundary.
    ASSERT_NE(a.startOf("/y/deep/z/"), nullptr);
    EXPECT_EQ(a.startOf("/y/deep/z/")->folder, "/y/deep/");
    EXPECT_EQ(a.startOf("/y/deeper/")->folder, "/y/");
    EXPECT_EQ(a.startOf("/x/"), nullptr);
    // One path that was two different folders when scanned can be trusted as neither.
    a.addStart("/y/", 7, 99);
    EXPECT_NE(a.startOf("/y/")->inode, 50u);
    EXPECT_NE(a.startOf("/y/")->inode, 99u);
}

TEST(ListIdentities, ListsTakeTheirSourcesIdentitiesAlong) {
    test::TListTempDir dir;
    TVLM target, source, groups;
    ASSERT_TRUE(target.Create(2, kFoundRecordLength));
    ASSERT_TRUE(source.Create(2, kFoundRecordLength));
    ASSERT_TRUE(groups.Create(2, kFoundRecordLength));
    const TFoundRecord rec = test::fileRecord("f", "/s/", 10);
    source.identities().add(rec, idOf(4));
    ASSERT_TRUE(source.Add(&rec));
    ASSERT_TRUE(TVLM::AppendList(target, source));
    ASSERT_NE(target.identities().find(rec), nullptr);
    EXPECT_EQ(*target.identities().find(rec), idOf(4));
    // A list made of another's rows looks their files up in the other's identities.
    groups.shareIdentities(target);
    EXPECT_EQ(*groups.identities().find(rec), idOf(4));
    groups.Clear(); // lets go of the shared ones without emptying them
    EXPECT_EQ(groups.identities().find(rec), nullptr);
    EXPECT_EQ(*target.identities().find(rec), idOf(4));
    ASSERT_TRUE(TVLM::TakeOverList(groups, target));
    EXPECT_EQ(*groups.identities().find(rec), idOf(4));
}

// A budget of a few entries forces the file for the length of a test.
class SpilledIdentities : public ::testing::Test {
protected:
    ~SpilledIdentities() override { TListIdentities::setMemoryBudget(0); }
    test::TListTempDir dir_;
};

struct TNoted {
    std::string folder, name;
    TListedId id;
};

// Random rows over a few hundred paths: most listed once, some listed twice as the same file,
// some naming two different files.
std::vector<TNoted> randomRows(unsigned seed, int count) {
    std::mt19937 random(seed);
    std::vector<TNoted> rows;
    for (int i = 0; i < count; ++i) {
        const int path = static_cast<int>(random() % 2500);
        const unsigned kind = random() % 10;
        const std::uint64_t inode = kind == 0 ? random() % 3 + 900000 : static_cast<std::uint64_t>(path);
        rows.push_back(
            {"/d" + std::to_string(path % 37) + "/", "f" + std::to_string(path), idOf(inode, path)});
    }
    return rows;
}

void addAll(TListIdentities& ids, const std::vector<TNoted>& rows, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to && i < rows.size(); ++i)
        ids.add(rows[i].folder, rows[i].name, rows[i].id);
}

// Every path of rows (and some never noted) is answered alike by both stores.
void expectSameAnswers(const TListIdentities& reference, const TListIdentities& spilled) {
    int conflicting = 0, known = 0;
    for (int path = 0; path < 2600; ++path) {
        const std::string folder = "/d" + std::to_string(path % 37) + "/", name = "f" + std::to_string(path);
        const TListedId* want = reference.find(folder, name);
        const TListedId* got = spilled.find(folder, name);
        ASSERT_EQ(want == nullptr, got == nullptr) << folder << name;
        if (want) {
            EXPECT_EQ(*want, *got) << folder << name;
            ++known;
        } else if (path < 2500) {
            ++conflicting;
        }
    }
    // The rows hold both kinds, or the comparison proves little.
    EXPECT_GT(known, 1000);
    EXPECT_GT(conflicting, 20);
}

TEST_F(SpilledIdentities, AnswerAsTheMemoryStoreDoes) {
    const std::vector<TNoted> rows = randomRows(1, 5000);
    TListIdentities reference;
    addAll(reference, rows, 0, rows.size());
    ASSERT_TRUE(reference.spillFile().empty());
    TListIdentities::setMemoryBudget(64);
    TListIdentities spilled;
    spilled.setTempFolder(dir_.path());
    addAll(spilled, rows, 0, rows.size());
    ASSERT_FALSE(spilled.spillFile().empty());
    expectSameAnswers(reference, spilled);
    // Learnt after the first look-up: found at once and winning over the file.
    for (TListIdentities* ids : {&reference, &spilled}) {
        ids->add(rows[0].folder, rows[0].name, idOf(77));
        ids->add("/new/", "n", idOf(78));
    }
    EXPECT_EQ(*spilled.find(rows[0].folder, rows[0].name), idOf(77));
    expectSameAnswers(reference, spilled);
}

TEST_F(SpilledIdentities, MergedStoresAnswerAsMergedMemoryStores) {
    const std::vector<TNoted> rows = randomRows(2, 6000);
    // Four parts merged in turn, some looked up (settled) before, some not; the budget only lets
    // the first store stay in memory.
    const auto build = [&](std::size_t budget, TListIdentities& target) {
        TListIdentities::setMemoryBudget(budget);
        std::vector<TListIdentities> parts(4);
        const std::size_t bounds[] = {0, 30, 2500, 4000, rows.size()};
        for (std::size_t p = 0; p < parts.size(); ++p) {
            parts[p].setTempFolder(dir_.path());
            addAll(parts[p], rows, bounds[p], bounds[p + 1]);
        }
        (void)parts[1].find("/d0/", "f0");
        (void)parts[0].find("/d0/", "f0");
        target.merge(parts[0]);
        target.merge(parts[1]);
        (void)target.find("/d0/", "f0");
        target.merge(parts[2]);
        target.merge(parts[3]);
        // A part merged again changes nothing.
        target.merge(parts[1]);
    };
    TListIdentities reference, spilled;
    spilled.setTempFolder(dir_.path());
    build(0, reference);
    ASSERT_TRUE(reference.spillFile().empty());
    build(100, spilled);
    ASSERT_FALSE(spilled.spillFile().empty());
    expectSameAnswers(reference, spilled);
    // Only the merged store's file is left.
    EXPECT_EQ(dir_.files().size(), 1u);
}

TEST_F(SpilledIdentities, TheFileGoesWithTheStore) {
    TListIdentities::setMemoryBudget(8);
    const std::vector<TNoted> rows = randomRows(3, 200);
    {
        TListIdentities ids;
        ids.setTempFolder(dir_.path());
        addAll(ids, rows, 0, rows.size());
        const std::string unsorted = ids.spillFile();
        ASSERT_FALSE(unsorted.empty());
        EXPECT_TRUE(std::filesystem::exists(unsorted));
        (void)ids.find("/d0/", "f0");
        // Sorted into a file of its own, the unsorted one deleted.
        EXPECT_FALSE(std::filesystem::exists(unsorted));
        EXPECT_EQ(dir_.files().size(), 1u);
        ids.clear();
        EXPECT_TRUE(dir_.files().empty());
        EXPECT_EQ(ids.find(rows[0].folder, rows[0].name), nullptr);
        addAll(ids, rows, 0, rows.size());
        EXPECT_EQ(dir_.files().size(), 1u);
    }
    EXPECT_TRUE(dir_.files().empty());
    // A list's store spills into the list's temporary folder and goes with the list.
    {
        TVLM list;
        ASSERT_TRUE(list.Create(2, kFoundRecordLength));
        addAll(list.identities(), rows, 0, rows.size());
        EXPECT_EQ(dir_.files().size(), 2u);
        EXPECT_EQ(std::filesystem::path(list.identities().spillFile()).parent_path(),
                  std::filesystem::path(dir_.path()).parent_path());
    }
    EXPECT_TRUE(dir_.files().empty());
}

} // namespace
} // namespace ferrant
