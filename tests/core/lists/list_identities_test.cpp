#include "core/lists/list_identities.h"
#include "core/lists/vlm.h"
#include "lists_fixture.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace ferrant
