// The file operations act only on the file the search listed: reached without following a link
// below the start folder, and still the same file (device, inode, size, modification time).

#include "core/fileops/cpyfiles.h"
#include "core/fileops/deletefiles.h"
#include "core/fileops/myrename.h"
#include "core/host/ui_host.h"
#include "core/support/archive_maker.h"
#include "fileops_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace ferrant {
namespace {

namespace fs = std::filesystem;
using test::readFile;

// The first three are run by TDeleteFiles, the others by TCopyFiles. Move and MoveByCopy set the
// same switches; only the file system of their target differs.
enum class TOp { Plain, Trash, Overwrite, Move, MoveByCopy, Copy };

const char* opName(TOp op) {
    switch (op) {
    case TOp::Plain: return "plain";
    case TOp::Trash: return "trash";
    case TOp::Overwrite: return "overwrite";
    case TOp::Move: return "move";
    case TOp::MoveByCopy: return "move by copy";
    case TOp::Copy: return "copy";
    }
    return "?";
}

// The mask keeps the set-user-ID, set-group-ID and sticky bits along with the permissions. A
// missing file gives 0, so a comparison with a real mode such as 04444 fails.
std::uint32_t modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The tests share one order: note the row, change the disk behind the list's back, run the
// operation, then compare both the disk and the outcome recorded for the row.
class ListedFileTest : public test::TFileOpsTest {
protected:
    // Runs op over the selection; the target of a copy or move is target (made here).
    void runOp(TOp op, TSelection sel, const std::string& target) {
        // Deleting ignores target, so callers may pass an empty one. Plain is the case in which
        // both switches below stay off.
        if (op == TOp::Plain || op == TOp::Trash || op == TOp::Overwrite) {
            TDeleteFiles del(list, std::move(sel));
            del.recycle = op == TOp::Trash;
            del.overwrite = op == TOp::Overwrite;
            track(del, &TDeleteFiles::Delete);
            return;
        }
        fs::create_directories(target);
        TCopyFiles copy(list, std::move(sel));
        copy.copyMode = op == TOp::Copy;
        copy.targetText = target;
        // Files land directly in the target folder, which is why the tests look for target +
        // "f.txt" and not for a path with the source folders in it.
        copy.keepFolders = false;
        track(copy, &TCopyFiles::Run);
    }
    // An empty result means that there is no second file system, and the caller has to skip this
    // operation. The target for the other operations lies in the fixture tree, so a move there can
    // be a plain rename.
    std::string targetFor(TOp op) {
        if (op != TOp::MoveByCopy) return tree.path("target/");
        return other_.folder().empty() ? std::string() : other_.folder() + "target/";
    }

    test::TOtherFileSystem other_{tree.root()};
};

TEST_F(ListedFileTest, AFolderSwappedForALinkIsNeverFollowed) {
    // user/zzz is listed, then replaced by a link to victim/, which holds a file of the same name.
    for (TOp op : {TOp::Plain, TOp::Trash, TOp::Overwrite, TOp::Move, TOp::MoveByCopy, TOp::Copy}) {
        SCOPED_TRACE(opName(op));
        const std::string target = targetFor(op);
        if (target.empty()) continue; // no second file system here
        // Each round's row gets index 0 again, so an outcome left from the round before could pass
        // for this one's.
        list.Clear();
        outcomes.clear();
        // From the second round on, user/zzz is a link to victim/; remove_all deletes the link
        // itself and does not go through it.
        fs::remove_all(tree.path("user"));
        fs::remove_all(tree.path("victim"));
        fs::remove_all(tree.path("target"));
        tree.addFileWithContent("user/zzz/secret.txt", "listed");
        tree.addFileWithContent("victim/secret.txt", "the victim's own");
        const std::int64_t i = addRow(tree.path("user/zzz/secret.txt"));
        // The rename keeps the inode, so the listed file still exists unchanged under zzz.old.
        // Only the noted path now leads to somebody else's file.
        fs::rename(tree.path("user/zzz"), tree.path("user/zzz.old"));
        fs::create_directory_symlink(tree.path("victim"), tree.path("user/zzz"));

        runOp(op, {i}, target);
        EXPECT_EQ(readFile(tree.path("victim/secret.txt")), "the victim's own");
        EXPECT_TRUE(trashed().empty());
        // symlink_status does not follow links, so even a dangling link left in the target would
        // be noticed.
        EXPECT_FALSE(fs::exists(fs::symlink_status(target + "secret.txt")));
        EXPECT_EQ(outcomes[i], TEntryOutcome::Changed);
        EXPECT_EQ(readFile(tree.path("user/zzz.old/secret.txt")), "listed");
    }
}

TEST_F(ListedFileTest, AFileReplacedSinceTheSearchIsKept) {
    // The same name, but another file: a new inode, another size, or only another time.
    const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> changes = {
        {"replaced",
         [](const std::string& p) {
             // Should the file system hand out the freed inode number again, the modification time
             // can still tell the two files apart.
             fs::remove(p);
             std::ofstream(p) << "listed"; // same size and content, new inode
         }},
        {"grown", [](const std::string& p) { std::ofstream(p, std::ios::app) << "more"; }},
        {"touched",
         [](const std::string& p) {
             // Content, size and inode stay the same here, so the modification time is the only
             // thing that can give the change away.
             fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(5));
         }},
    };
    for (TOp op : {TOp::Plain, TOp::Trash, TOp::Overwrite, TOp::Move, TOp::MoveByCopy, TOp::Copy}) {
        for (const auto& [what, change] : changes) {
            SCOPED_TRACE(std::string(opName(op)) + ", " + what);
            const std::string target = targetFor(op);
            if (target.empty()) continue;
            list.Clear();
            outcomes.clear();
            fs::remove_all(tree.path("target"));
            const std::string p = tree.addFileWithContent("data/f.txt", "listed");
            const std::int64_t i = addRow(p);
            change(p);
            // Read after the change, because that is the state the run must preserve: for "grown"
            // it is "listedmore", not "listed".
            const std::string before = readFile(p);
            runOp(op, {i}, target);
            EXPECT_EQ(readFile(p), before);
            EXPECT_EQ(outcomes[i], TEntryOutcome::Changed);
            EXPECT_FALSE(fs::exists(target + "f.txt"));
            // Nothing was removed or moved, so the row must still stand for an ordinary file.
            EXPECT_EQ(row(i).kind, kKindFile);
        }
    }
}

TEST_F(ListedFileTest, RemovingAFileNeverChangesAnyMode) {
    // The listed file has a second name outside the list: whatever removes the listed name leaves
    // the file's mode alone (removing a name does not depend on it).
    for (TOp op : {TOp::Plain, TOp::Trash, TOp::MoveByCopy}) {
        SCOPED_TRACE(opName(op));
        const std::string target = targetFor(op);
        if (target.empty()) continue;
        list.Clear();
        fs::remove_all(tree.path("data"));
        const std::string p = tree.addFileWithContent("data/ro.txt", "read-only");
        // Both names share one inode and so one mode. After the listed name is gone, this one
        // still shows whether the run made the file writable on the way.
        const std::string other = tree.addHardLink("data/other-name.txt", "data/ro.txt");
        // The set-user-ID bit on top of 0444 also exposes a mode that was changed and then put
        // back without its special bits.
        ASSERT_EQ(::chmod(p.c_str(), 04444), 0);
        const std::int64_t i = addRow(p);
        // The file is read-only, so the run may ask before removing it; the answer is scripted
        // anew for each round.
        host.scriptChoices({kAnswerYesToAll});
        runOp(op, {i}, target);
        EXPECT_FALSE(fs::exists(p));
        EXPECT_EQ(modeOf(other), 04444u);
    }
}

TEST_F(ListedFileTest, ADuplicateIsDeletedOnlyWhileAnUnselectedCopyIsUnchanged) {
    // Group 1: a.txt (selected) and b.txt (kept). What became of b.txt after the search decides.
    const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> changes = {
        {"rewritten", [](const std::string& p) { std::ofstream(p) << "unique!"; }},
        {"deleted", [](const std::string& p) { fs::remove(p); }},
        {"unchanged", [](const std::string&) {}},
    };
    for (bool overwrite : {false, true}) {
        for (const auto& [what, change] : changes) {
            SCOPED_TRACE(std::string(what) + (overwrite ? ", overwrite" : ", plain"));
            list.Clear();
            outcomes.clear();
            fs::remove_all(tree.path("dup"));
            const std::string a = tree.addFileWithContent("dup/a.txt", "same");
            const std::string b = tree.addFileWithContent("dup/b.txt", "same");
            const std::int64_t ia = addRow(a), ib = addRow(b);
            for (std::int64_t k : {ia, ib}) {
                // row() hands out a copy, so the group takes effect only through the Put below.
                // Both rows need the same group to count as duplicates of each other.
                TFoundRecord rec = row(k);
                rec.group = 1;
                ASSERT_TRUE(list.Put(&rec, k));
            }
            // Changed only after both identities are noted. "unique!" has 7 bytes where "same" had
            // 4, so for the rewritten file the size alone already differs.
            change(b);
            // Only a.txt is selected, which leaves b.txt as the one copy that could justify
            // deleting it.
            TDeleteFiles del(list, {ia});
            del.recycle = false;
            del.overwrite = overwrite;
            track(del, &TDeleteFiles::Delete);
            const bool keptCopy = std::string(what) == "unchanged";
            EXPECT_EQ(fs::exists(a), !keptCopy);
            // a.txt itself is unchanged in each case, so a refusal has to be reported as
            // NoKeptCopy and not as Changed.
            EXPECT_EQ(outcomes[ia], keptCopy ? TEntryOutcome::Done : TEntryOutcome::NoKeptCopy);
            if (keptCopy) {
                EXPECT_EQ(readFile(b), "same");
            }
        }
    }
}

TEST_F(ListedFileTest, ARenamedOrMovedRowStillNamesItsFile) {
    // What a run did to a row's file itself is no change since the search: a later run acts on
    // the file under its new name or in its new folder.
    for (TOp op : {TOp::Move, TOp::MoveByCopy}) {
        SCOPED_TRACE(opName(op));
        const std::string target = targetFor(op);
        if (target.empty()) continue;
        list.Clear();
        outcomes.clear();
        fs::remove_all(tree.path("target"));
        const std::int64_t i = addRow(tree.addFileWithContent("m/f.txt", "moved"));
        runOp(op, {i}, target);
        // The second run makes sense only after a successful move. A move by copy creates a new
        // file on another device, so the identity from the search no longer fits and the row needs
        // the new file's.
        ASSERT_EQ(outcomes[i], TEntryOutcome::Done);
        runOp(TOp::Plain, {i}, {});
        EXPECT_EQ(outcomes[i], TEntryOutcome::Done);
        // outcomes[i] was already Done from the move, so the missing file is the real proof that
        // the second run deleted it.
        EXPECT_FALSE(fs::exists(target + "f.txt"));
    }
    list.Clear();
    outcomes.clear();
    const std::int64_t i = addRow(tree.addFileWithContent("r/old.txt", "renamed"));
    std::string newText;
    // A rename takes two steps: myRename works on the disk from a copy of the row and hands back
    // newText, which applyRename then brings into the list.
    ASSERT_EQ(myRename(row(i), "new.txt", newText), TRenameOutcome::Renamed);
    ASSERT_TRUE(applyRename(list, i, newText));
    runOp(TOp::Plain, {i}, {});
    EXPECT_EQ(outcomes[i], TEntryOutcome::Done);
    EXPECT_FALSE(fs::exists(tree.path("r/new.txt")));
}

TEST_F(ListedFileTest, ACopyOfAnArchiveMemberComesFromTheListedArchive) {
    tree.addFolder("zips");
    tree.addFolder("victim");
    test::writeArchive(tree.path("zips/a.zip"), test::TTestFormat::Zip,
                       {test::fileMember("m.txt", "member of the listed archive")});
    test::writeArchive(tree.path("victim/a.zip"), test::TTestFormat::Zip,
                       {test::fileMember("m.txt", "member of the victim's archive")});
    TMemberBlock member{};
    setShortString(member.memberPath, "m.txt");
    // The length of "member of the listed archive", the content stored above.
    member.memberSize = 28;
    TFoundItem item;
    item.name = "a.zip";
    const std::string folder = tree.path("zips/");
    item.folder = folder;
    item.inArchive = true;
    item.member = &member;
    TFoundRecord rec;
    makeFoundRecord(rec, item);
    // addRow would describe the archive as a plain file. Here the record describes the member,
    // while the noted identity is that of the archive holding it.
    const std::int64_t i = addRecordOf(rec, tree.path("zips/a.zip"));
    // After the swap the old path opens the victim's archive, which has an m.txt too. Going by
    // path and member name alone, the copy would succeed with the wrong content.
    fs::rename(tree.path("zips"), tree.path("zips.old"));
    fs::create_directory_symlink(tree.path("victim"), tree.path("zips"));
    runOp(TOp::Copy, {i}, tree.path("target/"));
    EXPECT_FALSE(fs::exists(tree.path("target/m.txt")));
    EXPECT_EQ(outcomes[i], TEntryOutcome::Changed);
}

} // namespace
} // namespace ferrant
