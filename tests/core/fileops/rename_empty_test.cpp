/*
 * Exercises two file operations on a real directory tree: renaming a result row, and emptying a
 * folder with an optional age limit. A rename runs in two steps: myRename changes the disk and
 * hands back the accepted text in newText, then applyRename writes that text into one row of the
 * list. The emptying tests compare the returned count and size with what is left on disk. The last
 * one mounts other file systems below the folder, so it runs in a child process that reports
 * through its exit code. The tree, the list and the host that records messages come from the
 * fixture.
 */
#include "core/fileops/empty_folder.h"
#include "core/fileops/myrename.h"
#include "core/platform/oledate.h"
#include "core/settings/frn_ini.h"
#include "core/support/fixture_tree.h"
#include "core/support/mount_namespace.h"
#include "fileops_fixture.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

namespace ferrant {
namespace {

using RenameTest = test::TFileOpsTest;

TEST_F(RenameTest, FileRowTakesANewNameInItsFolder) {
    const std::int64_t i = addFileRow("r/a.txt");
    TFoundRecord rec = row(i);
    EXPECT_EQ(renameCurrentName(rec), "a.txt");
    std::string newText;
    // Unchanged or blank: nothing at all happens.
    EXPECT_EQ(myRename(rec, "a.txt", newText), TRenameOutcome::Nothing);
    EXPECT_EQ(myRename(rec, "   ", newText), TRenameOutcome::Nothing);
    // Checked before the first real rename, because the recorded calls add up over the whole test.
    EXPECT_TRUE(host.calls().empty());
    // A change of case alone is a rename.
    EXPECT_EQ(myRename(rec, "A.txt", newText), TRenameOutcome::Renamed);
    EXPECT_EQ(newText, "A.txt");
    EXPECT_TRUE(exists("r/A.txt"));
    EXPECT_FALSE(exists("r/a.txt"));
    EXPECT_EQ(host.callsOf("info"), std::vector<std::string>{"file renamed."});
    // rec is a copy taken before the rename, so the row is read afresh below to see what
    // applyRename stored.
    ASSERT_TRUE(applyRename(list, i, newText));
    EXPECT_EQ(std::string(shortString(row(i).name)), "A.txt");
}

TEST_F(RenameTest, AnExistingNameIsNeverReplaced) {
    const std::int64_t i = addFileRow("r/a.txt");
    tree.addFileWithContent("r/b.txt", "keep me");
    std::string newText;
    // b.txt is a well-formed name, so the outcome is Failed and not BadName.
    EXPECT_EQ(myRename(row(i), "b.txt", newText), TRenameOutcome::Failed);
    EXPECT_EQ(test::readFile(tree.path("r/b.txt")), "keep me");
    EXPECT_TRUE(exists("r/a.txt"));
    EXPECT_EQ(host.callsOf("error"), std::vector<std::string>{"Cannot rename file."});
    // A rename that did not happen hands back no text, so a caller has nothing to apply to the
    // list.
    EXPECT_TRUE(newText.empty());
}

TEST_F(RenameTest, AFileRowStaysInItsFolderAndANameOfBlanksIsNoName) {
    const std::int64_t i = addFileRow("r/a.txt");
    // The folder r/sub must exist: without it "sub/a.txt" would fail on disk anyway, and the case
    // would not show that the slash itself is refused.
    tree.addFile("r/sub/keep.txt");
    struct TCase {
        const char* entry;
        TRenameOutcome outcome;
    };
    // Tab, line feed, carriage return and the 0x7f control character count as blanks, so an entry
    // made only of them gives Nothing, silently, just as an empty one does.
    const TCase cases[] = {
        {"sub/a.txt", TRenameOutcome::BadName},  {"../a.txt", TRenameOutcome::BadName},
        {"/tmp/a.txt", TRenameOutcome::BadName}, {"b/", TRenameOutcome::BadName},
        {".", TRenameOutcome::BadName},          {"..", TRenameOutcome::BadName},
        {"\t", TRenameOutcome::Nothing},         {" \n \r", TRenameOutcome::Nothing},
        {"\x7f", TRenameOutcome::Nothing},       {"", TRenameOutcome::Nothing},
    };
    for (const TCase& c : cases) {
        host.clear();
        std::string newText;
        EXPECT_EQ(myRename(row(i), c.entry, newText), c.outcome) << c.entry;
        EXPECT_TRUE(exists("r/a.txt")) << c.entry;
        EXPECT_TRUE(newText.empty()) << c.entry;
        const std::vector<std::string> shown = host.callsOf("error");
        // BadName shows exactly one message. Nothing must leave no call of any kind, which is why
        // that branch looks at all calls and not just the errors.
        if (c.outcome == TRenameOutcome::BadName)
            EXPECT_EQ(shown, std::vector<std::string>{kRenameBadNameText}) << c.entry;
        else
            EXPECT_TRUE(host.calls().empty()) << c.entry;
    }
    EXPECT_FALSE(exists("r/sub/a.txt"));
    // Blanks inside a name, and "..." are names like any other.
    std::string newText;
    // The list row still says a.txt at this point, since none of the entries above was accepted or
    // applied.
    EXPECT_EQ(myRename(row(i), "...", newText), TRenameOutcome::Renamed);
    EXPECT_TRUE(exists("r/..."));
}

TEST_F(RenameTest, AFolderPathWithDotComponentsIsRefused) {
    tree.addFile("d/old/f.txt");
    tree.addFolder("d/other");
    const std::int64_t i = addRow(tree.path("d/old"));
    // d/other exists, so the system itself would resolve "d/other/../new" to d/new. The refusal
    // therefore comes from the dot components in the text, not from a path that cannot be reached.
    for (const std::string& entry :
         {tree.path("d/other/../new"), tree.path("d/./new"), tree.path("d/.."), tree.path("d/other/.")}) {
        host.clear();
        std::string newText;
        EXPECT_EQ(myRename(row(i), entry, newText), TRenameOutcome::BadName) << entry;
        EXPECT_EQ(host.callsOf("error"), std::vector<std::string>{kRenameBadFolderText}) << entry;
        EXPECT_TRUE(exists("d/old/f.txt")) << entry;
    }
}

TEST_F(RenameTest, FolderRowMovesOnItsOwnDriveOnly) {
    tree.addFile("d/old/f.txt");
    const std::int64_t i = addRow(tree.path("d/old"));
    // A second row for a file inside the folder, to show below what applyRename leaves alone.
    const std::int64_t fileInside = addFileRow("d/old/f.txt");
    TFoundRecord rec = row(i);
    // A folder row is edited as its whole path with the closing slash, where a file row offers
    // only its name.
    EXPECT_EQ(renameCurrentName(rec), tree.path("d/old/"));
    std::string newText;
    // A path that does not start at the root is answered with OtherDrive, not with BadName.
    EXPECT_EQ(myRename(rec, "relative/path", newText), TRenameOutcome::OtherDrive);
    EXPECT_EQ(host.callsOf("error"), std::vector<std::string>{"Must be on same drive."});
    EXPECT_EQ(myRename(rec, tree.path("d/new"), newText), TRenameOutcome::Renamed);
    EXPECT_TRUE(exists("d/new/f.txt"));
    EXPECT_EQ(host.callsOf("info"), std::vector<std::string>{"directory renamed."});
    ASSERT_TRUE(applyRename(list, i, newText));
    // The entry was typed without a closing slash, yet the row's folder text ends in one.
    EXPECT_EQ(std::string(shortString(row(i).folder)), tree.path("d/new/"));
    EXPECT_EQ(std::string(shortString(row(fileInside).folder)), tree.path("d/old/")); // one row only
    // A dialog that closes first takes the text to show afterwards.
    std::string text;
    // The row now points to d/new, so this second rename starts from there and depends on the
    // applyRename above.
    EXPECT_EQ(myRename(row(i), tree.path("d/newer"), newText, &text), TRenameOutcome::Renamed);
    EXPECT_EQ(text, "directory renamed.");
    // Still the one message from the first rename: with a text pointer given, the host is not
    // called.
    EXPECT_EQ(host.callsOf("info").size(), 1u);
}

TEST_F(RenameTest, OnlyPlainFilesAndFoldersNotCutShort) {
    TFoundRecord rec = row(addFileRow("k/a"));
    EXPECT_TRUE(canRename(rec));
    rec.truncated = 1;
    EXPECT_FALSE(canRename(rec));
    // Reset first, so that each refusal in the loop is due to the kind alone.
    rec.truncated = 0;
    for (std::uint8_t kind : {kKindTextLine, kKindDeleted, kKindArchiveMember}) {
        rec.kind = kind;
        EXPECT_FALSE(canRename(rec)) << int(kind);
    }
}

using EmptyFolderTest = test::TFileOpsTest;

TEST_F(EmptyFolderTest, KeepsRecentFilesAndRemovesOnlyFoldersEmptyWhenTested) {
    const std::time_t now = std::time(nullptr);
    tree.addFile("root/old.txt", 40);
    tree.setModified("root/old.txt", now - 2 * 86400);
    tree.addFile("root/new.txt", 7);
    tree.setModified("root/new.txt", now - 2 * 3600);
    tree.addFile("root/a/b/f1", 1);
    tree.addFile("root/a/b/.hidden", 2);
    // A read-only file has to go like the others; otherwise b would not become empty and the count
    // below would be 2.
    tree.makeReadOnly("root/a/b/f1");
    tree.setModified("root/a/b/f1", now - 3 * 86400);
    tree.setModified("root/a/b/.hidden", now - 3 * 86400);
    tree.addFileWithContent("outside/keep.txt", "keep");
    tree.addSymlink("root/link", tree.path("outside"));
    // OLE dates count in days, so 1.0 less is 24 hours ago: files two and three days old are past
    // the limit, the one two hours old is not.
    const double limit = platform::oleDateNow() - 1.0;
    TEmptyFolderResult r = emptyFolder(tree.path("root"), true, limit);
    // old.txt, f1 and .hidden, 40 + 1 + 2 = 43 bytes. The removed folder b is not counted.
    EXPECT_EQ(r.deletedCount, 3);
    EXPECT_EQ(r.deletedSize, 43);
    EXPECT_TRUE(exists("root/new.txt"));
    EXPECT_FALSE(exists("root/a/b")); // emptied by its own files
    EXPECT_TRUE(exists("root/a"));    // still held b when it was tested
    EXPECT_TRUE(exists("outside/keep.txt"));
    EXPECT_TRUE(exists("root/link"));
    // A second run removes a; the root stays even when it ends up empty.
    r = emptyFolder(tree.path("root"), false, 0);
    // Only new.txt is counted. With the flag false its age does not matter, and neither the
    // removed folder a nor the link adds to the count.
    EXPECT_EQ(r.deletedCount, 1);
    EXPECT_FALSE(exists("root/a"));
    EXPECT_TRUE(exists("root"));
    EXPECT_TRUE(exists("outside/keep.txt"));
}

TEST_F(EmptyFolderTest, TheProgramsTemporaryFolderIsLeftAloneAndAFileAtTheLimitGoes) {
    tree.addFile("r2/frn/old", 5);
    tree.setModified("r2/frn/old", 1'500'000'000);
    tree.addFile("r2/at-limit", 3);
    tree.setModified("r2/at-limit", 1'600'000'000);
    // The settings are shared by the whole process, so the old temporary folder is put back
    // directly after the call, before any check.
    const std::string oldTemp = frnSettings().tempFolder;
    frnSettings().tempFolder = tree.path("r2/frn/");
    // The limit is exactly the time of at-limit, which shows that the comparison includes
    // equality. The file in frn is older still and would go too if its folder were not left out.
    TEmptyFolderResult r = emptyFolder(tree.path("r2/"), true, platform::oleDateFromFileTime(1'600'000'000));
    frnSettings().tempFolder = oldTemp;
    // Its working files belong to the running program, however old they are.
    EXPECT_EQ(r.deletedCount, 1);
    EXPECT_TRUE(exists("r2/frn/old"));
    EXPECT_FALSE(exists("r2/at-limit"));

    // A folder that does not exist gives a result of zeros.
    r = emptyFolder(tree.path("missing"), false, 0);
    EXPECT_EQ(r.deletedCount, 0);
    EXPECT_EQ(r.deletedSize, 0);
}

bool present(const std::string& path) {
    // lstat looks at the entry itself, so a link would count as present even if its target were
    // gone.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// In a child of its own with a private mount namespace: a tmpfs and a bind mount of a folder of
// the same file system below the root, each holding a file. Exit 0 when the emptying deleted the
// root's own files and none of the mounted ones.
[[noreturn]] void emptyAFolderWithMountsBelow(const std::string& root) {
    // Each failure has its own exit code: 10 to 13 for the preparation, 20 to 29 for a wrong
    // count, 31 to 33 for a wrong set of files.
    if (!test::enterPrivateMountNamespace()) ::_exit(10);
    const std::string tmpfs = root + "r/tmpfs", bind = root + "r/sub/bind";
    if (::mount("none", tmpfs.c_str(), "tmpfs", 0, nullptr) != 0) ::_exit(11);
    // A bind mount from the same file system keeps the same device number, so comparing device
    // numbers finds the tmpfs but not this one.
    if (::mount((root + "elsewhere").c_str(), bind.c_str(), nullptr, MS_BIND, nullptr) != 0) ::_exit(12);
    // The files are made after mounting, since a mount hides what its folder held before. The
    // second mkdir fails harmlessly because the folder is already there.
    for (const std::string& f : {tmpfs + "/t.txt", tmpfs + "/deep/d.txt"}) {
        ::mkdir((tmpfs + "/deep").c_str(), 0755);
        const int fd = ::open(f.c_str(), O_WRONLY | O_CREAT, 0644);
        if (fd < 0 || ::write(fd, "tmp", 3) != 3 || ::close(fd) != 0) ::_exit(13);
    }
    const TEmptyFolderResult r = emptyFolder(root + "r", false, 0);
    // Capped at 9 to stay inside the code range: no deletions exit with 20, five with 25, fifty
    // with 29.
    if (r.deletedCount != 2) ::_exit(20 + static_cast<int>(std::min<std::int64_t>(r.deletedCount, 9)));
    if (present(root + "r/own.txt") || present(root + "r/sub/inner.txt")) ::_exit(31);
    if (!present(tmpfs + "/t.txt") || !present(tmpfs + "/deep/d.txt")) ::_exit(32);
    // Both paths lead to the same file, once through the mount and once directly.
    if (!present(bind + "/b.txt") || !present(root + "elsewhere/b.txt")) ::_exit(33);
    ::umount(bind.c_str());
    ::umount(tmpfs.c_str());
    ::_exit(0);
}

TEST_F(EmptyFolderTest, NeverGoesIntoAMountBelowTheFolder) {
    if (!test::canUnshareMounts()) GTEST_SKIP() << "no private mount namespace possible here";
    tree.addFile("r/own.txt", 4);
    tree.addFile("r/sub/inner.txt", 5);
    tree.addFolder("r/tmpfs");
    tree.addFolder("r/sub/bind");
    tree.addFile("elsewhere/b.txt", 6);
    // In this style the child starts the test program anew and runs this test from its beginning
    // up to EXPECT_EXIT, instead of carrying on from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(emptyAFolderWithMountsBelow(tree.root()), ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(exists("elsewhere/b.txt"));
}

} // namespace
} // namespace ferrant
