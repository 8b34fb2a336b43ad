#include "core/fileops/delete_one.h"
#include "core/fileops/deletefiles.h"
#include "fileops_fixture.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

namespace ferrant {
namespace {

using test::readFile;

class DeleteFilesTest : public test::TFileOpsTest {
protected:
    std::int64_t run(TDeleteFiles& del) { return track(del, &TDeleteFiles::Delete); }
};

TEST_F(DeleteFilesTest, DefaultGoesToTheTrashAndMarksTheRow) {
    const std::int64_t i = addFileRow("data/a.txt", 25);
    TDeleteFiles del(list, {i});
    EXPECT_EQ(run(del), 1);
    EXPECT_FALSE(exists("data/a.txt"));
    EXPECT_EQ(trashed(), std::vector<std::string>{"a.txt"});
    const std::string info = readFile(homeTrash() + "info/a.txt.trashinfo");
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + tree.path("data/a.txt") + "\nDeletionDate=", 0), 0u) << info;
    EXPECT_EQ(row(i).kind, kKindDeleted);
    EXPECT_EQ(del.totalDeleted(), 1);
    EXPECT_EQ(del.totalDeletedSize(), 25);
    EXPECT_TRUE(del.allDeleted());
    EXPECT_TRUE(del.refresh());
    EXPECT_EQ(host.callsOf("info"), std::vector<std::string>{"Deleted files: 1"});
}

// The row of a missing file is marked because nothing is left to delete, but neither the count nor
// the size includes it: the 10 bytes are those of kept.txt.
TEST_F(DeleteFilesTest, VanishedFileIsMarkedButNotCounted) {
    const std::int64_t gone = addFileRow("data/gone.txt");
    const std::int64_t kept = addFileRow("data/kept.txt");
    std::filesystem::remove(tree.path("data/gone.txt"));
    TDeleteFiles del(list, {gone, kept});
    del.recycle = false;
    EXPECT_EQ(run(del), 1);
    EXPECT_EQ(outcomes[gone], TEntryOutcome::Vanished);
    EXPECT_EQ(row(gone).kind, kKindDeleted);
    EXPECT_EQ(del.totalDeletedSize(), 10);
    EXPECT_FALSE(del.allDeleted()); // one of two selected
    EXPECT_EQ(host.callsOf("info"), std::vector<std::string>{"Deleted files: 1"});
}

TEST_F(DeleteFilesTest, PlainAndOverwriteDeleteTheFile) {
    for (bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite);
        list.Clear();
        const std::int64_t i = addFileRow("data/p.txt", 1000);
        // Made read-only after its row was added, so the row lacks the attribute and no question
        // comes. Removing a file needs write access to its folder, whereas overwriting also needs
        // it on the file itself.
        tree.makeReadOnly("data/p.txt");
        TDeleteFiles del(list, {i});
        del.recycle = false;
        del.overwrite = overwrite;
        EXPECT_EQ(run(del), 1);
        EXPECT_FALSE(exists("data/p.txt"));
        // Overwriting renames the file before deleting it; the new name must not remain either.
        EXPECT_FALSE(exists(std::string("data/") + kOverwrittenName));
        EXPECT_TRUE(trashed().empty());
    }
}

TEST_F(DeleteFilesTest, OverwriteWritesEveryPassOverTheWholeFile) {
    // A descriptor kept open on the file shows what the passes left in it once it is deleted.
    tree.addFileWithContent("data/secret.txt", std::string(1000'000, 'S'));
    std::ifstream probe(tree.path("data/secret.txt"), std::ios::binary);
    ASSERT_TRUE(probe.is_open());
    int events = 0;
    // Counts how often events are let through; the check below expects exactly one round for each
    // pass.
    host.onProcessEvents = [&] { ++events; };
    EXPECT_TRUE(overwriteAndDelete(tree.path("data/secret.txt")));
    EXPECT_EQ(events, kOverwritePasses);
    EXPECT_FALSE(exists("data/secret.txt"));
    // Linux keeps the data of a deleted file while a descriptor is open. The stream has read
    // nothing so far, so its buffer cannot hold bytes from before the passes.
    const std::string left((std::istreambuf_iterator<char>(probe)), std::istreambuf_iterator<char>());
    ASSERT_EQ(left.size(), 1000'000u);
    // Passes count from 0, so the last one is kOverwritePasses - 1. Its value has to fit in one
    // byte for this comparison.
    const auto last = static_cast<char>(overwritePassValue(kOverwritePasses - 1));
    EXPECT_EQ(left.find_first_not_of(last), std::string::npos);
}

TEST_F(DeleteFilesTest, OverwriteNeverReplacesTheRenameTargetNorFollowsALink) {
    tree.addFileWithContent(std::string("data/") + kOverwrittenName, "someone else's");
    tree.addFileWithContent("data/x.txt", "xxxx");
    EXPECT_TRUE(overwriteAndDelete(tree.path("data/x.txt")));
    EXPECT_FALSE(exists("data/x.txt"));
    EXPECT_EQ(readFile(tree.path(std::string("data/") + kOverwrittenName)), "someone else's");

    tree.addFileWithContent("elsewhere/keep.txt", "keep");
    tree.addSymlink("data/link", tree.path("elsewhere/keep.txt"));
    EXPECT_FALSE(overwriteAndDelete(tree.path("data/link")));
    EXPECT_EQ(readFile(tree.path("elsewhere/keep.txt")), "keep");
}

TEST_F(DeleteFilesTest, OverwriteLeavesAFileWithOtherNamesAsItIs) {
    // Overwriting would destroy the data under every other name of the file, which the user did
    // not choose: such a file is not deleted at all.
    tree.addFileWithContent("data/a.txt", "shared data");
    tree.addHardLink("backup/a.txt", "data/a.txt");
    ASSERT_EQ(::chmod(tree.path("data/a.txt").c_str(), 0444), 0);
    const std::int64_t i = addRow(tree.path("data/a.txt"));
    TDeleteFiles del(list, {i});
    del.recycle = false;
    del.overwrite = true;
    host.scriptChoices({kAnswerYes}); // the read-only question
    EXPECT_EQ(run(del), 0);
    EXPECT_EQ(outcomes[i], TEntryOutcome::Failed);
    EXPECT_EQ(readFile(tree.path("data/a.txt")), "shared data");
    EXPECT_EQ(readFile(tree.path("backup/a.txt")), "shared data");
    struct stat st {};
    ASSERT_EQ(::stat(tree.path("backup/a.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u); // not even its permissions were changed
    EXPECT_EQ(row(i).kind, kKindFile);
}

TEST(OverwritePattern, PassTableAndThreeBytePatternsKeepTheirPhase) {
    const std::uint32_t first[] = {0, 255, 0, 240, 15};
    for (int p = 0; p < 5; ++p)
        EXPECT_EQ(overwritePassValue(p), first[p]);
    std::uint8_t a[7], b[4];
    fillOverwriteBlock(0x924924, a, 7, 0);
    fillOverwriteBlock(0x924924, b, 4, 7); // continues where a ended
    const std::uint8_t want[] = {0x92, 0x49, 0x24, 0x92, 0x49, 0x24, 0x92, 0x49, 0x24, 0x92, 0x49};
    EXPECT_TRUE(std::equal(a, a + 7, want));
    EXPECT_TRUE(std::equal(b, b + 4, want + 7));
    fillOverwriteBlock(0xF0, b, 4, 5);
    EXPECT_EQ(b[0], 0xF0);
    EXPECT_EQ(b[3], 0xF0);
}

// Either answer to all settles three read-only files with one question, asked for the first of
// them. Yes deletes the three, No keeps them.
TEST_F(DeleteFilesTest, ReadOnlyQuestionsWithYesOrNoToAll) {
    struct TCase {
        int answer;
        std::int64_t deleted;
    } cases[] = {{kAnswerYesToAll, 3}, {kAnswerNoToAll, 0}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.answer);
        list.Clear();
        host.clear();
        for (const char* n : {"r/1", "r/2", "r/3"}) {
            addFileRow(n);
            tree.makeReadOnly(n);
        }
        // The rows were added while the files were still writable, so the attribute is put into
        // the records by hand.
        for (std::int64_t i = 0; i < 3; ++i) {
            TFoundRecord rec = row(i);
            rec.attributes |= kAttrReadOnly;
            list.Put(&rec, i);
        }
        TDeleteFiles del(list, all());
        del.recycle = false;
        host.scriptChoices({c.answer});
        EXPECT_EQ(run(del), c.deleted);
        EXPECT_EQ(host.callsOf("ask3"),
                  std::vector<std::string>{std::string(kAskReadOnlyText) + " | " + tree.path("r/1")});
        EXPECT_EQ(exists("r/3"), c.deleted == 0);
    }
}

// The first No to all covers files that are merely hidden. The file that is also a system file
// gets the system question and then the hidden question again, and two Yes answers delete it. The
// last file is hidden alone and falls under the earlier answer.
TEST_F(DeleteFilesTest, HiddenNoToAllDoesNotSkipAHiddenSystemFile) {
    // The leading dot is what makes addRow set the hidden attribute.
    const std::int64_t hidden = addFileRow("h/.one");
    const std::int64_t both = addFileRow("h/.two");
    TFoundRecord rec = row(both);
    rec.attributes |= kAttrSystem; // no Linux file has it, but a record may carry it
    list.Put(&rec, both);
    const std::int64_t hidden2 = addFileRow("h/.three");
    TDeleteFiles del(list, {hidden, both, hidden2});
    del.recycle = false;
    host.scriptChoices({kAnswerNoToAll, kAnswerYes, kAnswerYes});
    EXPECT_EQ(run(del), 1);
    EXPECT_EQ(host.callsOf("ask3"), (std::vector<std::string>{
                                        std::string(kAskHiddenText) + " | " + tree.path("h/.one"),
                                        std::string(kAskSystemText) + " | " + tree.path("h/.two"),
                                        std::string(kAskHiddenText) + " | " + tree.path("h/.two"),
                                    }));
    EXPECT_TRUE(exists("h/.one"));
    EXPECT_FALSE(exists("h/.two"));
    EXPECT_TRUE(exists("h/.three")); // skipped by the No to all, without a question
    EXPECT_EQ(outcomes[hidden2], TEntryOutcome::Declined);
}

TEST_F(DeleteFilesTest, CancelStopsBeforeTheNextEntryAndStillSumsUp) {
    // As an answer ...
    addFileRow("c/.a");
    addFileRow("c/b");
    TDeleteFiles del(list, all());
    del.recycle = false;
    host.scriptChoices({kAnswerCancel});
    EXPECT_EQ(run(del), 0);
    EXPECT_TRUE(exists("c/.a"));
    EXPECT_TRUE(exists("c/b"));
    EXPECT_EQ(host.callsOf("info"), std::vector<std::string>{"Deleted files: 0"});

    // ... and as the Cancel button while the run lets events through.
    list.Clear();
    host.clear();
    for (const char* n : {"c/1", "c/2", "c/3"})
        addFileRow(n);
    TDeleteFiles del2(list, all());
    del2.recycle = false;
    int events = 0;
    host.onProcessEvents = [&] {
        if (++events == 2) del2.requestCancel();
    };
    EXPECT_EQ(run(del2), 1);
    EXPECT_FALSE(exists("c/1"));
    EXPECT_TRUE(exists("c/2"));
    EXPECT_EQ(host.callsOf("info"), std::vector<std::string>{"Deleted files: 1"});
}

// Once both files are gone, a/b is empty and is removed, but its parent stays although it is empty
// too. A listed folder goes if it is empty and stays if it holds anything.
TEST_F(DeleteFilesTest, RemoveEmptyFoldersTakesOnlyTheFilesOwnFolder) {
    addFileRow("a/b/f1");
    addFileRow("a/b/f2");
    tree.addFile("c/stays.txt");
    const std::int64_t fullFolder = addRow(tree.path("c"));
    const std::int64_t emptyFolder = addRow(tree.addFolder("e"));
    TDeleteFiles del(list, all());
    del.recycle = false;
    del.removeEmptyFolders = true;
    // Removing a/b is not counted, because it has no row of its own.
    EXPECT_EQ(run(del), 3); // two files and the empty folder entry
    EXPECT_FALSE(exists("a/b"));
    EXPECT_TRUE(exists("a"));
    EXPECT_TRUE(exists("c/stays.txt"));
    EXPECT_EQ(row(fullFolder).kind, kKindFolder);
    EXPECT_FALSE(exists("e"));
    EXPECT_EQ(row(emptyFolder).kind, kKindDeleted);

    // Without the option a folder entry is passed over.
    const std::int64_t again = addRow(tree.addFolder("e2"));
    TDeleteFiles del2(list, {again});
    del2.recycle = false;
    EXPECT_EQ(run(del2), 0);
    EXPECT_TRUE(exists("e2"));
}

// The files behind both rows exist and could be deleted, so it is the rows alone that prevent it.
// Deleting by a member's row would remove the whole archive.
TEST_F(DeleteFilesTest, RowsCutShortAndOtherKindsAreNeverDeleted) {
    const std::int64_t cut = addFileRow("t/long-name.txt");
    TFoundRecord rec = row(cut);
    rec.truncated = 1;
    list.Put(&rec, cut);
    const std::int64_t member = addFileRow("t/arch.zip");
    rec = row(member);
    rec.kind = kKindArchiveMember;
    list.Put(&rec, member);
    TDeleteFiles del(list, all());
    del.recycle = false;
    EXPECT_EQ(run(del), 0);
    EXPECT_TRUE(exists("t/long-name.txt"));
    EXPECT_TRUE(exists("t/arch.zip"));
    EXPECT_EQ(outcomes[cut], TEntryOutcome::Truncated);
    EXPECT_EQ(outcomes[member], TEntryOutcome::PassedOver);
}

TEST_F(DeleteFilesTest, AFolderInAFilesPlaceIsNotDeleted) {
    const std::int64_t i = addFileRow("f/x");
    std::filesystem::remove(tree.path("f/x"));
    tree.addFile("f/x/inner.txt");
    for (bool recycle : {true, false}) {
        TDeleteFiles del(list, {i});
        del.recycle = recycle;
        EXPECT_EQ(run(del), 0);
        EXPECT_TRUE(exists("f/x/inner.txt"));
        EXPECT_EQ(outcomes[i], TEntryOutcome::Changed);
    }
}

TEST_F(DeleteFilesTest, WithoutAUsableTrashNothingIsDeleted) {
    // The home trash's place is taken by a file, and the stand-in mount is not a folder at all.
    tree.addFileWithContent("home/.local/share/Trash", "not a folder");
    const std::int64_t i = addFileRow("d/a.txt");
    TDeleteFiles del(list, {i});
    std::string why;
    del.view.entryWhy = [&why](std::int64_t, const std::string& text) { why = text; };
    EXPECT_EQ(run(del), 0);
    EXPECT_TRUE(exists("d/a.txt"));
    EXPECT_EQ(row(i).kind, kKindFile);
    EXPECT_EQ(outcomes[i], TEntryOutcome::Failed);
    EXPECT_EQ(host.callsOf("info"), std::vector<std::string>{"Deleted files: 0"});
    EXPECT_EQ(why.rfind("not moved to the trash: ", 0), 0u) << why;
}

// Runs overwriteAndDelete(path) in a child process as the other user: exit 0 when it refused
// with a reason, 1 when it reported success, 2 when it failed without one, 3 when it could not
// become that user.
int overwriteAsOtherUser(const std::string& path) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        std::string why;
        const bool ok = overwriteAndDelete(path, &why);
        ::_exit(ok ? 1 : why.empty() ? 2 : 0);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(DeleteFilesTest, OverwriteLeavesAFileItCouldNotThenRemoveUntouched) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    ASSERT_EQ(::chmod(tree.root().c_str(), 0755), 0);
    // The other user may write the file, but its folder is not his to change ...
    const std::string closed = tree.addFileWithContent("closed/mine.txt", "my data");
    ASSERT_EQ(::chown(closed.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(closed.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(tree.path("closed").c_str(), 0755), 0);
    // ... or the folder is sticky and neither the file nor the folder is his.
    const std::string sticky = tree.addFileWithContent("sticky/shared.txt", "shared data");
    ASSERT_EQ(::chmod(sticky.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(tree.path("sticky").c_str(), 01777), 0);
    for (const auto& [path, data] : {std::pair{closed, "my data"}, std::pair{sticky, "shared data"}}) {
        EXPECT_EQ(overwriteAsOtherUser(path), 0) << path;
        EXPECT_EQ(readFile(path), data) << path;
    }
    // His own file in the sticky folder is his to overwrite and remove.
    const std::string own = tree.addFileWithContent("sticky/own.txt", "own data");
    ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
    EXPECT_EQ(overwriteAsOtherUser(own), 1);
    EXPECT_FALSE(exists("sticky/own.txt"));
}

TEST_F(DeleteFilesTest, AFileOnAnotherFileSystemNeverGoesToTheHomeTrash) {
    // The trash of the file's own mount (here the fixture's stand-in, on another file system)
    // is the only one it may go to; it is not usable, so the file stays and is not deleted plainly.
    test::TOtherFileSystem other(tree.root());
    if (other.folder().empty()) GTEST_SKIP() << "no second file system at /dev/shm";
    const std::string f = other.folder() + "a.txt";
    tree.addFolder("mnt");
    std::ofstream(f) << "data";
    const std::int64_t i = addRow(f);
    TDeleteFiles del(list, {i});
    EXPECT_EQ(run(del), 0);
    EXPECT_EQ(readFile(f), "data");
    EXPECT_TRUE(trashed().empty());
    EXPECT_EQ(outcomes[i], TEntryOutcome::Failed);
}

} // namespace
} // namespace ferrant
