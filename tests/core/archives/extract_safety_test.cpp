/*
 * Checks that extraction stays below the target folder and writes no links or special files,
 * whatever names and member types an archive holds. The path splitter is tested alone first. The
 * fixture's tests then write hostile archives, extract them through TArchiveHdl and look both at
 * the target and at the folders around it. The last test puts a device link and a FIFO where the
 * archive should be and expects each call to refuse them.
 */
#include "core/archives/archive_extract.h"
#include "core/archives/archive_hdl.h"
#include "core/support/archive_maker.h"
#include "core/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace ferrant {
namespace {

using test::fileMember;
using test::specialMember;
using test::TMemberType;
using test::TTestFormat;

TEST(MemberPath, SplitRefusesAbsoluteAndParentComponents) {
    struct Case {
        const char* path;
        bool ok;
        std::vector<std::string> comps;
    };
    // Empty and "." components are dropped, so "./a//b/" gives a and b. A component that is
    // exactly ".." is refused even where the path would not leave the target, as in "a/..", while
    // "..a" and "b.." are ordinary names. A path with no component left, such as "./", is refused
    // too.
    const Case cases[] = {
        {"a/b/c.txt", true, {"a", "b", "c.txt"}},
        {"./a//b/", true, {"a", "b"}},
        {"..a/b..", true, {"..a", "b.."}},
        {"a\\..\\b", true, {"a\\..\\b"}}, // a backslash is an ordinary character here
        {"../x", false, {}},
        {"a/../../x", false, {}},
        {"a/..", false, {}},
        {"/etc/passwd", false, {}},
        {"//x", false, {}},
        {"", false, {}},
        {"./", false, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> comps;
        EXPECT_EQ(splitMemberPath(c.path, comps), c.ok) << c.path;
        // What a refused path leaves in comps is not part of the contract checked here.
        if (c.ok) {
            EXPECT_EQ(comps, c.comps) << c.path;
        }
    }
}

// A target folder inside a sandbox; whatever an extraction does, the sandbox outside the target
// must stay as it was.
class UnsafeMembers : public ::testing::Test {
protected:
    void SetUp() override {
        ::mkdir(tmp_.file("sandbox").c_str(), 0700);
        ::mkdir(tmp_.file("sandbox/target").c_str(), 0700);
        ::mkdir(tmp_.file("outside").c_str(), 0700);
        // The trailing slash is needed: the tests append member names directly to target_.
        target_ = tmp_.file("sandbox/target/");
    }
    // Lists the temp folder without the target and without names starting with "arc", which is the
    // archive the test itself writes. The entry "sandbox/target/" matches its own prefix and drops
    // out as well, so a clean run leaves just the two names in untouched_. The result is compared
    // as a vector, so its order counts.
    std::vector<std::string> outsideTarget() const {
        std::vector<std::string> all = test::treeNames(tmp_.folder());
        std::vector<std::string> rest;
        for (const std::string& p : all)
            if (p.rfind("sandbox/target/", 0) != 0 && p.rfind("arc", 0) != 0) rest.push_back(p);
        return rest;
    }

    test::TTempDir tmp_;
    std::string target_;
    const std::vector<std::string> untouched_ = {"outside/", "sandbox/"};
};

TEST_F(UnsafeMembers, TraversingAndAbsolutePathsAreNotWritten) {
    std::string abs = tmp_.file("outside/abs.txt");
    for (TTestFormat format : {TTestFormat::Zip, TTestFormat::Tar, TTestFormat::SevenZip}) {
        std::string arc = tmp_.file("arc");
        // Joined to the target, the first three names would reach sandbox/escaped.txt,
        // outside/far.txt and sandbox/sneaky.txt, and the fourth is the full path of
        // outside/abs.txt. All four places lie inside the temp folder, so outsideTarget would show
        // a file written there.
        test::writeArchive(arc, format,
                           {fileMember("../escaped.txt", "up one"),
                            fileMember("../../outside/far.txt", "up two"),
                            fileMember("ok/../../sneaky.txt", "inner"), fileMember(abs, "absolute"),
                            fileMember("fine.txt", "fine")});
        TArchiveHdl hdl(arc, {});
        ASSERT_TRUE(hdl.IsArchive());
        std::vector<std::string> listed;
        TArchiveHdl lister(
            arc, [&](const TMemberBlock& m, bool&) { listed.emplace_back(shortString(m.memberPath)); });
        ASSERT_TRUE(lister.ListMembers());
        ASSERT_EQ(listed.size(), 5u) << "the writer kept the names as given";
        // Stops before the last member, fine.txt. Writing i + 1 < size rather than i < size - 1
        // avoids the unsigned wrap on an empty list.
        for (std::size_t i = 0; i + 1 < listed.size(); ++i) {
            // A flat extraction uses only the last component, which could land in the target, yet
            // the stored path alone must be enough for a refusal.
            EXPECT_FALSE(hdl.ExtractMember(listed[i], target_)) << listed[i];
        }
        EXPECT_FALSE(hdl.ExtractMembers(listed, target_));
        EXPECT_TRUE(hdl.ExtractMembers({"fine.txt"}, target_));
        EXPECT_EQ(outsideTarget(), untouched_);
        // The file is removed after this check so that the next format starts with an empty
        // target.
        EXPECT_EQ(test::treeNames(target_), (std::vector<std::string>{"fine.txt"}));
        ::unlink((target_ + "fine.txt").c_str());
    }
}

TEST_F(UnsafeMembers, SymbolicLinksInTheTargetAreNeverFollowed) {
    // A folder link and a file link that someone left in the target.
    ASSERT_EQ(::symlink(tmp_.file("outside").c_str(), (target_ + "dir").c_str()), 0);
    test::writeFile(tmp_.file("outside/victim.txt"), "precious");
    ASSERT_EQ(::symlink(tmp_.file("outside/victim.txt").c_str(), (target_ + "victim.txt").c_str()), 0);
    std::string arc = tmp_.file("arc");
    test::writeArchive(
        arc, TTestFormat::Tar,
        {fileMember("dir/planted.txt", "through the link"), fileMember("victim.txt", "overwritten?")});
    TArchiveHdl hdl(arc, {});
    // Here the link is a parent folder: following it would create outside/planted.txt. A link in
    // that position makes the extraction fail, whereas a link at the last component is replaced.
    EXPECT_FALSE(hdl.ExtractMembers({"dir/planted.txt"}, target_));
    EXPECT_EQ(test::folderNames(tmp_.file("outside")), (std::vector<std::string>{"victim.txt"}));

    // The file link is replaced by a regular file; its target keeps its contents.
    EXPECT_TRUE(hdl.ExtractMember("victim.txt", target_));
    EXPECT_EQ(test::readFile(tmp_.file("outside/victim.txt")), "precious");
    struct stat st {};
    // stat would follow a remaining link and report the regular file behind it, so only lstat can
    // show that the link is gone.
    ASSERT_EQ(::lstat((target_ + "victim.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(test::readFile(target_ + "victim.txt"), "overwritten?");

    // A hard link to an outside file is replaced the same way, not written through.
    ASSERT_EQ(::unlink((target_ + "victim.txt").c_str()), 0);
    // A hard link looks like any regular file, so the type check above could not reveal it.
    // Truncating it in place would empty the outside file as well; the old name has to be detached
    // before the new data is written.
    ASSERT_EQ(::link(tmp_.file("outside/victim.txt").c_str(), (target_ + "victim.txt").c_str()), 0);
    EXPECT_TRUE(hdl.ExtractMembers({"victim.txt"}, target_));
    EXPECT_EQ(test::readFile(tmp_.file("outside/victim.txt")), "precious");
    EXPECT_EQ(test::readFile(target_ + "victim.txt"), "overwritten?");
}

TEST_F(UnsafeMembers, LinkDeviceAndFifoMembersAreNeverWritten) {
    std::string arc = tmp_.file("arc");
    // The order matters: link comes before link/through.txt, so if the symlink were created, the
    // later file would go through it into outside.
    test::writeArchive(
        arc, TTestFormat::Tar,
        {specialMember("link", TMemberType::Symlink, tmp_.file("outside")), fileMember("real.txt", "data"),
         specialMember("hard", TMemberType::Hardlink, "real.txt"), specialMember("fifo", TMemberType::Fifo),
         specialMember("null", TMemberType::CharDevice), fileMember("link/through.txt", "via the link")});
    TArchiveHdl hdl(arc, {});
    for (const char* name : {"link", "hard", "fifo", "null"})
        EXPECT_FALSE(hdl.ExtractMember(name, target_)) << name;
    // False because four of the six listed paths are not regular files.
    EXPECT_FALSE(
        hdl.ExtractMembers({"link", "real.txt", "hard", "fifo", "null", "link/through.txt"}, target_));
    // Only the regular file came out; link/through.txt made a real folder "link".
    EXPECT_EQ(test::treeNames(target_), (std::vector<std::string>{"link/", "link/through.txt", "real.txt"}));
    EXPECT_EQ(outsideTarget(), untouched_);
}

TEST(ArchiveInPlace, AFifoOrDeviceInPlaceOfTheArchiveIsNeverRead) {
    // Between the scan and a later extraction the file may have been swapped. /dev/zero would
    // read as an endless empty tar; a FIFO without a writer would block the open for good.
    test::TTempDir tmp;
    ASSERT_EQ(::symlink("/dev/zero", tmp.file("zero.tar").c_str()), 0);
    ASSERT_EQ(::mkfifo(tmp.file("pipe.zip").c_str(), 0600), 0);
    for (const char* name : {"zero.tar", "pipe.zip"}) {
        TArchiveHdl hdl(tmp.file(name), {});
        EXPECT_FALSE(hdl.IsArchive()) << name;
        EXPECT_FALSE(hdl.ListMembers()) << name;
        // An empty list asks for no file, but the answer must still be false when the archive
        // itself cannot be read.
        EXPECT_FALSE(hdl.ExtractMembers({}, tmp.file("out/"))) << name;
    }
}

} // namespace
} // namespace ferrant
