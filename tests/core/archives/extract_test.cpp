/*
 * Extracts members from small archives and checks what lands on disk: names, contents, folders,
 * mode bits and the returned answer. ExtractMember puts one file flat into the target, while
 * ExtractMembers rebuilds the stored folders and reports success only if each listed path ends up
 * with its own file. The Extract suite repeats its checks for zip, 7z and gzipped tar; the later
 * tests use tar or zip alone for duplicates, permissions, long paths and unreadable input. The
 * umask is shared by the whole process, so code that changes it here puts it back.
 */
#include "core/archives/archive_hdl.h"
#include "core/support/archive_maker.h"
#include "core/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace ferrant {
namespace {

using test::fileMember;
using test::folderMember;
using test::TTestFormat;

// Returns the full st_mode with the file type bits, so callers mask it with 07777. A path that
// does not exist gives 0, which fails the comparison with any expected mode used below.
unsigned modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

class Extract : public ::testing::TestWithParam<TTestFormat> {
protected:
    void SetUp() override {
        // A fixed umask keeps the expected modes independent of the environment the tests run in.
        oldMask_ = ::umask(022);
        // One neutral name serves all three formats, so the format has to be recognised from the
        // contents.
        archive_ = tmp_.file("a.arc");
        test::writeArchive(archive_, GetParam(),
                           {folderMember("top/"), folderMember("top/sub/"),
                            fileMember("top/sub/deep.txt", "deep contents"), fileMember("top/b.txt", "bee"),
                            fileMember("root.txt", "at the root"), fileMember("top/empty.txt", "")});
    }
    // gtest also runs this after a failed ASSERT in the test body, so the umask does not leak into
    // later tests.
    void TearDown() override { ::umask(oldMask_); }

    test::TTempDir tmp_;
    std::string archive_;
    mode_t oldMask_ = 0;
};

TEST_P(Extract, MemberLandsFlatInTheTargetUnderItsLastComponent) {
    TArchiveHdl hdl(archive_, {});
    ASSERT_TRUE(hdl.IsArchive());
    std::string target = tmp_.file("out/new/"); // made on the way
    EXPECT_TRUE(hdl.ExtractMember("top/sub/deep.txt", target));
    EXPECT_EQ(test::treeNames(target), (std::vector<std::string>{"deep.txt"}));
    EXPECT_EQ(test::readFile(target + "deep.txt"), "deep contents");

    // A member of zero bytes is still a success. The tree check at the end of this test proves
    // that the file exists.
    EXPECT_TRUE(hdl.ExtractMember("top/empty.txt", target));
    EXPECT_EQ(test::readFile(target + "empty.txt"), "");
    // A folder member, a missing member and a path that is only a prefix are no file.
    EXPECT_FALSE(hdl.ExtractMember("top/sub/", target));
    EXPECT_FALSE(hdl.ExtractMember("nothing.txt", target));
    EXPECT_FALSE(hdl.ExtractMember("top/sub/deep", target));
    EXPECT_EQ(test::treeNames(target), (std::vector<std::string>{"deep.txt", "empty.txt"}));
}

TEST_P(Extract, MembersKeepTheirStoredFoldersBelowTheTarget) {
    TArchiveHdl hdl(archive_, {});
    std::string target = tmp_.file("tree/");
    // The archive stores top/b.txt before root.txt, the list has them the other way round: members
    // are matched by path, not by position. The folders are not listed but appear because the
    // files need them.
    EXPECT_TRUE(hdl.ExtractMembers({"top/sub/deep.txt", "root.txt", "top/b.txt"}, target));
    EXPECT_EQ(test::treeNames(target),
              (std::vector<std::string>{"root.txt", "top/", "top/b.txt", "top/sub/", "top/sub/deep.txt"}));
    EXPECT_EQ(test::readFile(target + "top/sub/deep.txt"), "deep contents");
    EXPECT_EQ(test::readFile(target + "top/b.txt"), "bee");

    // One path of the list is not in the archive: the others come out, the answer is false.
    std::string target2 = tmp_.file("tree2/");
    EXPECT_FALSE(hdl.ExtractMembers({"top/b.txt", "missing.txt"}, target2));
    EXPECT_EQ(test::readFile(target2 + "top/b.txt"), "bee");
}

TEST_P(Extract, ExistingFilesAreOverwrittenEvenWhenReadOnly) {
    TArchiveHdl hdl(archive_, {});
    std::string target = tmp_.folder();
    // The old text is longer than "bee", so a write without truncation would leave a visible tail.
    test::writeFile(target + "b.txt", "old and longer contents");
    ::chmod((target + "b.txt").c_str(), 0444);
    EXPECT_TRUE(hdl.ExtractMember("top/b.txt", target));
    EXPECT_EQ(test::readFile(target + "b.txt"), "bee");
    // The old 0444 must not survive; the file gets the mode of a newly written one.
    EXPECT_EQ(modeOf(target + "b.txt") & 07777, 0644u);
}

// gtest needs a unique name for each parameter. The last branch catches everything that is not Zip
// or SevenZip, so a format added to the values needs its own branch, or two runs would both be
// called TarGz.
INSTANTIATE_TEST_SUITE_P(Formats, Extract,
                         ::testing::Values(TTestFormat::Zip, TTestFormat::SevenZip, TTestFormat::TarGz),
                         [](const ::testing::TestParamInfo<TTestFormat>& info) {
                             return std::string(info.param == TTestFormat::Zip        ? "Zip"
                                                : info.param == TTestFormat::SevenZip ? "SevenZip"
                                                                                      : "TarGz");
                         });

TEST(ExtractTar, PermissionsAreAtMostTheMembersOwnWithoutSetIdBits) {
    test::TTempDir tmp;
    // The checks up to the restoring call are all EXPECT, which carry on after a failure. An
    // ASSERT among them could return early and leave this umask set.
    mode_t old = ::umask(022);
    test::writeArchive(tmp.file("p.tar"), TTestFormat::Tar,
                       {fileMember("suid", "s", 04777), fileMember("sgid", "g", 02750),
                        fileMember("ro", "r", 0444), fileMember("private", "p", 0600),
                        folderMember("d/", 0555), fileMember("d/in", "i", 0640)});
    TArchiveHdl hdl(tmp.file("p.tar"), {});
    std::string out = tmp.file("out/");
    EXPECT_TRUE(hdl.ExtractMembers({"suid", "sgid", "ro", "private", "d/in"}, out));
    // 04777 loses its set-uid bit and becomes 0777, then the umask 022 takes away the write bits
    // of group and others: 0755.
    EXPECT_EQ(modeOf(out + "suid") & 07777, 0755u); // umask 022 applies as well
    // 02750 without the set-gid bit is 0750, from which 022 has nothing left to remove.
    EXPECT_EQ(modeOf(out + "sgid") & 07777, 0750u);
    EXPECT_EQ(modeOf(out + "ro") & 07777, 0444u);
    EXPECT_EQ(modeOf(out + "private") & 07777, 0600u);
    // The stored mode of d/ is 0555. If the folder were given that mode before its file was
    // written, an ordinary user could not create d/in inside it.
    EXPECT_EQ(modeOf(out + "d/in") & 07777, 0640u);
    ::umask(old);
}

TEST(ExtractTar, TwoMembersOfOnePathGiveNoFlatFile) {
    test::TTempDir tmp;
    test::writeArchive(tmp.file("dup.tar"), TTestFormat::Tar,
                       {fileMember("x/same.txt", "first"), fileMember("other.txt", "o"),
                        fileMember("x/same.txt", "second")});
    TArchiveHdl hdl(tmp.file("dup.tar"), {});
    std::string out = tmp.file("out/");
    // Two members match the single path asked for, so the flat form reports failure and leaves
    // neither copy behind.
    EXPECT_FALSE(hdl.ExtractMember("x/same.txt", out));
    EXPECT_TRUE(test::folderNames(out).empty());
    // With folders every member of a listed path is written (the later one wins), so three files
    // for two listed paths: not the count asked for.
    EXPECT_FALSE(hdl.ExtractMembers({"x/same.txt", "other.txt"}, out));
    EXPECT_EQ(test::readFile(out + "x/same.txt"), "second");
    EXPECT_EQ(test::readFile(out + "other.txt"), "o");
}

TEST(ExtractTar, EveryListedPathMustEndUpHoldingItsOwnFile) {
    test::TTempDir tmp;
    test::writeArchive(tmp.file("twice.tar"), TTestFormat::Tar,
                       {fileMember("a.txt", "first"), fileMember("a.txt", "second"),
                        test::specialMember("b.txt", test::TMemberType::Symlink, "a.txt")});
    TArchiveHdl hdl(tmp.file("twice.tar"), {});
    // Two members are written for a.txt and none for the symlink b.txt. That makes two files for
    // two listed paths, so comparing totals alone would wrongly report success.
    EXPECT_FALSE(hdl.ExtractMembers({"a.txt", "b.txt"}, tmp.file("out/")));
    EXPECT_EQ(test::treeNames(tmp.file("out/")), (std::vector<std::string>{"a.txt"}));

    // Two spellings of one place: only the later member's data is there, so the earlier path
    // did not come out.
    test::writeArchive(tmp.file("spell.tar"), TTestFormat::Tar,
                       {fileMember("d/x.txt", "one"), fileMember("d/./x.txt", "two")});
    // Dropping the "." component turns d/./x.txt into d/x.txt, so again two members are written
    // for two paths, but only one file remains.
    TArchiveHdl spell(tmp.file("spell.tar"), {});
    EXPECT_FALSE(spell.ExtractMembers({"d/x.txt", "d/./x.txt"}, tmp.file("spell/")));
    EXPECT_EQ(test::readFile(tmp.file("spell/d/x.txt")), "two");
}

TEST(ExtractTar, ATruncatedListedPathStillFindsItsMember) {
    test::TTempDir tmp;
    // 200 + 1 + 120 = 321 characters, more than a listed path can hold.
    std::string longPath = std::string(200, 'd') + "/" + std::string(120, 'f');
    test::writeArchive(tmp.file("long.tar"), TTestFormat::Tar, {fileMember(longPath, "long one")});
    std::string listed;
    TArchiveHdl hdl(tmp.file("long.tar"),
                    [&](const TMemberBlock& m, bool&) { listed = shortString(m.memberPath); });
    ASSERT_TRUE(hdl.ListMembers());
    // The 255 characters that remain are the 200 of the folder, the slash and 54 of the 120 in the
    // file name.
    ASSERT_EQ(listed.size(), 255u);
    std::string out = tmp.file("out/");
    // The cut path equals no stored path in full, so the lookup has to compare members in their
    // cut form too.
    EXPECT_TRUE(hdl.ExtractMember(listed, out));
    // Named by the last component of the listed path: that is where a caller looks.
    EXPECT_EQ(test::treeNames(out), (std::vector<std::string>{std::string(54, 'f')}));
    EXPECT_EQ(test::readFile(out + std::string(54, 'f')), "long one");
}

TEST(ExtractZip, ProtectedMembersAreDeclined) {
    test::TTempDir tmp;
    test::writeArchive(tmp.file("locked.zip"), TTestFormat::Zip, {fileMember("secret.txt", "hidden words")},
                       "pass");
    TArchiveHdl hdl(tmp.file("locked.zip"), {});
    // The container itself is readable, so the refusals below come from the protected data.
    ASSERT_TRUE(hdl.IsArchive());
    std::string out = tmp.file("out/");
    EXPECT_FALSE(hdl.ExtractMember("secret.txt", out));
    EXPECT_FALSE(hdl.ExtractMembers({"secret.txt"}, out));
    // Nothing may remain in the target, not even an empty or partly written file.
    EXPECT_TRUE(test::treeNames(out).empty());
}

TEST(ExtractZip, NotAnArchiveExtractsNothing) {
    test::TTempDir tmp;
    test::writeFile(tmp.file("fake.zip"), "not an archive");
    TArchiveHdl hdl(tmp.file("fake.zip"), {});
    EXPECT_FALSE(hdl.IsArchive());
    EXPECT_FALSE(hdl.ExtractMember("fake", tmp.file("out/")));
    // Zero files for zero listed paths would match by count, so the failure to open the archive
    // must decide the answer.
    EXPECT_FALSE(hdl.ExtractMembers({}, tmp.file("out/")));
}

} // namespace
} // namespace ferrant
