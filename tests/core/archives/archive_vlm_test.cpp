#include "core/archives/archive_hdl.h"
#include "core/archives/archive_vlm.h"
#include "core/support/archive_maker.h"
#include "core/support/temp_dir.h"

#include <gtest/gtest.h>

namespace ferrant {
namespace {

TEST(ArchiveVLM, MemberListFeedsAnExtractionWithFolders) {
    test::TTempDir tmp;
    std::vector<test::TTestMember> members;
    for (int i = 0; i < 2100; ++i)
        members.push_back(test::fileMember("d" + std::to_string(i % 7) + "/m" + std::to_string(i) + ".txt",
                                           std::to_string(i)));
    test::writeArchive(tmp.file("many.zip"), test::TTestFormat::Zip, members);

    TArchiveVLM arc;
    ASSERT_TRUE(arc.Create("many.zip", tmp.folder()));
    EXPECT_EQ(arc.name, "many.zip");
    EXPECT_EQ(arc.n, 0);
    EXPECT_EQ(arc.members->capacity(), 2000);
    EXPECT_EQ(arc.members->recordLength(), 256);
    // More paths than the list keeps in memory: the last ones come from its file.
    for (int i = 0; i < 2100; i += 3)
        ASSERT_TRUE(arc.AddMember(members[i].path));
    std::vector<std::string> paths = arc.MemberPaths();
    ASSERT_EQ(paths.size(), 700u);
    EXPECT_EQ(paths.back(), members[2097].path);

    TArchiveHdl hdl(tmp.file("many.zip"), {});
    std::string out = tmp.file("out/");
    EXPECT_TRUE(hdl.ExtractMembers(*arc.members, out));
    EXPECT_EQ(test::readFile(out + members[2097].path), "2097");
    EXPECT_EQ(test::readFile(out + members[3].path), "3");
    EXPECT_EQ(test::treeNames(out).size(), 700u + 7u); // the files and their seven folders

    // One path too many: the count no longer matches.
    ASSERT_TRUE(arc.AddMember("not/in/the/archive.txt"));
    EXPECT_FALSE(hdl.ExtractMembers(*arc.members, tmp.file("out2/")));
}

} // namespace
} // namespace ferrant
