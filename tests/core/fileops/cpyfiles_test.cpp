#include "core/fileops/copy_one.h"
#include "core/fileops/cpyfiles.h"
#include "core/platform/files.h"
#include "core/support/archive_maker.h"
#include "fileops_fixture.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <memory>

namespace ferrant {
namespace {

using test::readFile;

class CopyFilesTest : public test::TFileOpsTest {
protected:
    std::int64_t run(TCopyFiles& copy) { return track(copy, &TCopyFiles::Run); }
    std::unique_ptr<TCopyFiles> make(TSelection sel, const std::string& target, bool copyMode = true,
                                     bool keep = false) {
        auto c = std::make_unique<TCopyFiles>(list, std::move(sel));
        c->targetText = target;
        c->copyMode = copyMode;
        c->keepFolders = keep;
        return c;
    }
    std::int64_t memberRow(const std::string& archiveRel, const std::string& memberPath) {
        const std::string archive = tree.path(archiveRel);
        TMemberBlock member{};
        setShortString(member.memberPath, memberPath);
        member.memberSize = 5;
        TFoundItem item;
        const std::string folder = platform::folderOfPath(archive), name = platform::fileNameOfPath(archive);
        item.name = name;
        item.folder = folder;
        item.inArchive = true;
        item.member = &member;
        TFoundRecord rec;
        makeFoundRecord(rec, item);
        return addRecordOf(rec, archive);
    }
    static ino_t inode(const std::string& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }
};

TEST_F(CopyFilesTest, KeepStructurePutsTheFoldersPathBelowTheTarget) {
    EXPECT_EQ(keptStructureFolder("/t/", "/data/x/"), "/t/data/x/");
    EXPECT_EQ(keptStructureFolder("/t", "/"), "/t/");
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        list.Clear();
        host.clear();
        const std::int64_t i = addFileRow("data/x/a.txt", 33);
        auto c = make({i}, tree.path(keep ? "t1" : "t2"), true, keep);
        host.scriptAnswers({true}); // create the missing target
        EXPECT_EQ(run(*c), 1);
        const std::string landed = keep ? tree.path("t1") + tree.path("data/x/a.txt") : tree.path("t2/a.txt");
        EXPECT_EQ(readFile(landed), readFile(tree.path("data/x/a.txt")));
        EXPECT_EQ(host.callsOf("ask"), std::vector<std::string>{"Target folder does not exist, create it?"});
        EXPECT_EQ(host.callsOf("info"), std::vector<std::string>{"Files copied: 1"});
        EXPECT_TRUE(c->allCopied());
        EXPECT_EQ(row(i).kind, kKindFile);
        EXPECT_EQ(std::string(shortString(row(i).folder)), tree.path("data/x/")); // a copy keeps its row
    }
}

// Three runs meet three different refusals: no target text, a declined creation, and a creation
// that fails. The host is not cleared in between, so the lists at the end cover all three.
TEST_F(CopyFilesTest, TargetChecksComeBeforeAnyEntry) {
    const std::int64_t i = addFileRow("s/a.txt");
    auto empty = make({i}, "");
    EXPECT_EQ(run(*empty), 0);
    EXPECT_EQ(empty->start(), TCopyFiles::TStart::NoTarget);
    auto declined = make({i}, tree.path("missing"));
    EXPECT_EQ(run(*declined), 0); // the question is answered No
    EXPECT_EQ(declined->start(), TCopyFiles::TStart::NotCreated);
    EXPECT_FALSE(exists("missing"));
    tree.addFileWithContent("blocker", "x");
    // The parent is a regular file, so the folder cannot be made even though the question is
    // answered Yes.
    auto blocked = make({i}, tree.path("blocker/sub"));
    host.scriptAnswers({true});
    EXPECT_EQ(run(*blocked), 0);
    EXPECT_EQ(blocked->start(), TCopyFiles::TStart::CannotCreate);
    // Two errors for three runs: declining the creation is the user's choice and brings no error
    // message.
    EXPECT_EQ(host.callsOf("error"), (std::vector<std::string>{"Please enter or select target folder.",
                                                               "Cannot create target folder."}));
    EXPECT_TRUE(host.callsOf("info").empty()); // no summary without a run
}

TEST_F(CopyFilesTest, CopyOntoItselfIsSkippedWithoutAQuestion) {
    const std::int64_t i = addFileRow("same/a.txt");
    // With the structure kept, the target "/" leads back to the file itself.
    auto c = make({i}, "/", false, true);
    c->sourceFolders.clear();
    EXPECT_EQ(run(*c), 0);
    EXPECT_EQ(outcomes[i], TEntryOutcome::SameFile);
    EXPECT_TRUE(host.callsOf("overwrite").empty());
    EXPECT_EQ(readFile(tree.path("same/a.txt")).size(), 10u);
    // The file's own folder as the target is refused before anything, as every folder the
    // files come from.
    auto own = make({i}, tree.path("same"), false);
    EXPECT_EQ(run(*own), 0);
    EXPECT_EQ(own->start(), TCopyFiles::TStart::InsideSources);
    EXPECT_EQ(host.callsOf("error"), std::vector<std::string>{kTargetInsideSourcesText});
    EXPECT_EQ(readFile(tree.path("same/a.txt")).size(), 10u);
}

TEST_F(CopyFilesTest, AnExistingTargetIsReplacedOnlyAfterYes) {
    for (const char* n : {"src/1", "src/2", "src/3"})
        addFileRow(n, 7);
    for (const char* n : {"dst/1", "dst/2", "dst/3"})
        tree.addFileWithContent(n, "old");
    struct TCase {
        std::initializer_list<int> answers;
        bool copyMode;
        std::vector<bool> replaced;
        std::size_t questions;
    } cases[] = {
        {{kAnswerNo, kAnswerYes, kAnswerNo}, true, {false, true, false}, 3},
        {{kAnswerNoToAll}, false, {false, false, false}, 1},
        {{kAnswerYes, kAnswerCancel}, false, {true, false, false}, 2},
    };
    for (const TCase& tc : cases) {
        for (const char* n : {"dst/1", "dst/2", "dst/3"})
            tree.addFileWithContent(n, "old");
        for (const char* n : {"src/1", "src/2", "src/3"})
            if (!exists(n)) tree.addFile(n, 7);
        host.clear();
        host.scriptChoices(tc.answers);
        auto copy = make(all(), tree.path("dst"), tc.copyMode);
        run(*copy);
        const auto asked = host.callsOf("overwrite");
        ASSERT_EQ(asked.size(), tc.questions);
        EXPECT_EQ(asked[0].rfind("1 | ", 0), 0u) << asked[0];
        EXPECT_NE(asked[0].find(" - "), std::string::npos);
        for (int k = 0; k < 3; ++k) {
            const std::string n = std::to_string(k + 1);
            EXPECT_EQ(readFile(tree.path("dst/" + n)), tc.replaced[k] ? "abcdefg" : "old") << n;
            // A moved file leaves its source; a declined one stays.
            EXPECT_EQ(exists("src/" + n), tc.copyMode || !tc.replaced[k]) << n;
        }
    }
}

// Inside one file system a move is a rename. The row is rewritten with the new folder, so it still
// leads to the file afterwards.
TEST_F(CopyFilesTest, MoveRenamesAndTheRowTakesTheNewFolder) {
    const std::int64_t i = addFileRow("m/a.txt");
    const ino_t before = inode(tree.path("m/a.txt"));
    auto c = make({i}, tree.addFolder("to"), false);
    EXPECT_EQ(run(*c), 1);
    EXPECT_EQ(inode(tree.path("to/a.txt")), before); // renamed, not copied
    EXPECT_FALSE(exists("m/a.txt"));
    EXPECT_EQ(std::string(shortString(row(i).folder)), tree.path("to/"));
    EXPECT_EQ(host.callsOf("info"), std::vector<std::string>{"Files moved: 1"});
}

TEST_F(CopyFilesTest, CopyAndMoveByCopyingKeepDateAndPermissions) {
    const std::string src = tree.addFile("k/a.txt", 100'000); // more than two blocks
    ASSERT_EQ(::chmod(src.c_str(), 0640), 0);
    tree.setModified("k/a.txt", 1'500'000'000, 123'456'789);
    const std::string data = readFile(src);
    tree.addFolder("out");
    ASSERT_EQ(copyOneFile(src, tree.path("out/a.txt"), false), kCopyOk);
    // A target in the way makes the move copy (the rename never replaces) after a Yes.
    tree.addFileWithContent("out/b.txt", "in the way");
    ASSERT_EQ(moveOneFile(src, tree.path("out/b.txt"), true), kCopyOk);
    EXPECT_FALSE(exists("k/a.txt"));
    for (const char* n : {"out/a.txt", "out/b.txt"}) {
        struct stat st {};
        ASSERT_EQ(::stat(tree.path(n).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u) << n;
        EXPECT_EQ(st.st_mtim.tv_sec, 1'500'000'000) << n;
        EXPECT_EQ(st.st_mtim.tv_nsec, 123'456'789) << n;
        EXPECT_EQ(readFile(tree.path(n)), data) << n;
    }
    // Without the Yes, a target that appeared meanwhile is never replaced, and the source stays.
    tree.addFileWithContent("k/c->txt", "new");
    tree.addFileWithContent("out/c->txt", "appeared");
    EXPECT_EQ(moveOneFile(tree.path("k/c->txt"), tree.path("out/c->txt"), false), kCopyTargetNotCreated);
    EXPECT_EQ(copyOneFile(tree.path("k/c->txt"), tree.path("out/c->txt"), false), kCopyTargetNotCreated);
    EXPECT_EQ(readFile(tree.path("out/c->txt")), "appeared");
    EXPECT_EQ(readFile(tree.path("k/c->txt")), "new");
    EXPECT_EQ(copyOneFile(tree.path("k/none"), tree.path("out/none"), false), kCopySourceNotOpened);
    // A FIFO in a file's place is refused at once instead of waiting for a writer.
    tree.addFifo("k/fifo");
    EXPECT_EQ(copyOneFile(tree.path("k/fifo"), tree.path("out/fifo"), false), kCopySourceNotOpened);
    EXPECT_EQ(std::filesystem::directory_iterator(tree.path("out")) == std::filesystem::directory_iterator(),
              false);
    for (const auto& e : std::filesystem::directory_iterator(tree.path("out")))
        EXPECT_NE(e.path().filename().string().rfind("FRN", 0), 0u) << "temporary file left: " << e.path();
}

TEST_F(CopyFilesTest, AFolderOrLinkInAFilesPlaceIsNeitherCopiedNorMoved) {
    // The listed file is replaced by a link to a private file: the link's target is not what the
    // user chose, and a copy of it would come out with the link's own 0777 bits.
    const std::string secret = tree.addFileWithContent("private/key", "private");
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    const std::int64_t i = addFileRow("shared/a.txt");
    std::filesystem::remove(tree.path("shared/a.txt"));
    tree.addSymlink("shared/a.txt", secret);
    const std::string target = tree.addFolder("out");
    EXPECT_EQ(copyOneFile(tree.path("shared/a.txt"), target + "b.txt", false), kCopySourceNotOpened);
    auto c = make({i}, target);
    EXPECT_EQ(run(*c), 0);
    EXPECT_EQ(outcomes[i], TEntryOutcome::Changed);
    EXPECT_TRUE(test::folderNames(target).empty());
    // Nor is a folder in a file's place moved, with everything in it, into the target.
    tree.addFileWithContent("shared/b.txt/inside", "a whole tree");
    EXPECT_EQ(moveOneFile(tree.path("shared/b.txt"), target + "b.txt", false), kCopySourceNotOpened);
    EXPECT_EQ(readFile(tree.path("shared/b.txt/inside")), "a whole tree");
    EXPECT_TRUE(test::folderNames(target).empty());
}

TEST_F(CopyFilesTest, MoveAcrossFileSystemsCopiesKeepsDateAndPermissionsThenDeletes) {
    test::TOtherFileSystem other(tree.root());
    if (other.folder().empty()) GTEST_SKIP() << "no second file system at /dev/shm";
    tree.addFile("x/a.txt", 60'000);
    ASSERT_EQ(::chmod(tree.path("x/a.txt").c_str(), 0604), 0);
    tree.setModified("x/a.txt", 1'400'000'000, 5);
    const std::int64_t i = addFileRow("x/a.txt");
    const std::string data = readFile(tree.path("x/a.txt"));
    auto c = make({i}, other.folder(), false);
    EXPECT_EQ(run(*c), 1);
    EXPECT_FALSE(exists("x/a.txt"));
    struct stat st {};
    ASSERT_EQ(::stat((other.folder() + "a.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0604u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1'400'000'000);
    EXPECT_EQ(readFile(other.folder() + "a.txt"), data);
    EXPECT_EQ(std::string(shortString(row(i).folder)), other.folder());
    EXPECT_EQ(test::folderNames(other.folder()), std::vector<std::string>{"a.txt"});
}

// The disk fills up: a file-size limit makes every write beyond it fail as on a full disk.
class TFileSizeLimit {
public:
    // SIGXFSZ ends the process by default. It must be ignored before the limit is lowered, so that
    // a write past the limit returns an error to the copying code instead. The limit holds for the
    // whole process, so an object of this type should live briefly.
    explicit TFileSizeLimit(rlim_t bytes) {
        old_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit lim = saved_;
        // Lowers the soft limit alone; the hard limit stays, so an unprivileged process can raise
        // it again in the destructor.
        lim.rlim_cur = bytes;
        ok_ = ::setrlimit(RLIMIT_FSIZE, &lim) == 0;
    }
    // The limit is lifted before the old signal handling returns, so no write can hit the limit
    // while the signal is deadly again.
    ~TFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, old_);
    }
    bool ok() const { return ok_; }

private:
    rlimit saved_{};
    void (*old_)(int) = nullptr;
    bool ok_ = false;
};

TEST_F(CopyFilesTest, AFullDiskLeavesNoPartialTargetAndEndsTheRun) {
    const std::int64_t big = addFileRow("full/big", 300'000);
    const std::int64_t next = addFileRow("full/next", 10);
    const std::string target = tree.addFolder("t");
    tree.addFileWithContent("t/big", "the old target");
    host.scriptChoices({kAnswerYes});
    auto c = make({big, next}, target);
    {
        TFileSizeLimit limit(100'000);
        ASSERT_TRUE(limit.ok());
        EXPECT_EQ(run(*c), 0);
    }
    EXPECT_EQ(c->end(), TCopyFiles::TEnd::DiskFull);
    EXPECT_EQ(host.callsOf("error"), std::vector<std::string>{"Disk is full!"});
    EXPECT_EQ(readFile(tree.path("t/big")), "the old target");
    EXPECT_FALSE(exists("t/next"));
    EXPECT_EQ(test::folderNames(target), std::vector<std::string>{"big"});
    EXPECT_EQ(host.callsOf("info"), std::vector<std::string>{"Files copied: 0"});
    EXPECT_EQ(c->notCopiedCount(), 2);
}

TEST_F(CopyFilesTest, OtherFailuresShowTheCodeAndBothPathsAndTheRunGoesOn) {
    const std::int64_t gone = addFileRow("o/gone");
    const std::int64_t ok = addFileRow("o/ok");
    std::filesystem::remove(tree.path("o/gone"));
    const std::string target = tree.addFolder("t");
    auto c = make({gone, ok}, target);
    EXPECT_EQ(run(*c), 1);
    EXPECT_EQ(
        host.callsOf("info"),
        (std::vector<std::string>{"-1:" + tree.path("o/gone") + "***" + target + "gone", "Files copied: 1"}));
    EXPECT_EQ(outcomes[gone], TEntryOutcome::Failed);
}

TEST_F(CopyFilesTest, ArchiveMembersAreExtractedAndCopiedAlsoWhenMoving) {
    tree.addFolder("arc");
    test::writeArchive(tree.path("arc/x.zip"), test::TTestFormat::Zip,
                       {test::fileMember("docs/a.txt", "hello"), test::fileMember("b.txt", "other")});
    const std::int64_t i = memberRow("arc/x.zip", "docs/a.txt");
    const std::string zipBefore = readFile(tree.path("arc/x.zip"));
    auto c = make({i}, tree.addFolder("t"), false, true);
    EXPECT_EQ(run(*c), 1);
    EXPECT_EQ(readFile(tree.path("t") + tree.path("arc/a.txt")), "hello");
    EXPECT_EQ(readFile(tree.path("arc/x.zip")), zipBefore);
    EXPECT_EQ(std::string(shortString(row(i).folder)), tree.path("arc/"));
    // The extracted copy is gone; only the list's own file is left in the temporary folder.
    auto leftInTemp = [&] {
        std::vector<std::string> names;
        for (const std::string& n : test::folderNames(tree.path("frntmp")))
            if (n != platform::fileNameOfPath(list.fileName())) names.push_back(n);
        return names;
    };
    EXPECT_EQ(leftInTemp(), std::vector<std::string>{});

    // Into the archive's own folder: refused, since the member could take a listed file's name.
    const std::int64_t other = memberRow("arc/x.zip", "b.txt");
    auto beside = make({other}, tree.path("arc"));
    EXPECT_EQ(run(*beside), 0);
    EXPECT_EQ(beside->start(), TCopyFiles::TStart::InsideSources);
    EXPECT_FALSE(exists("arc/b.txt"));

    const std::int64_t missing = memberRow("arc/x.zip", "docs/none.txt");
    auto m = make({missing}, tree.path("t"));
    EXPECT_EQ(run(*m), 0);
    EXPECT_EQ(outcomes[missing], TEntryOutcome::Failed);
    EXPECT_EQ(leftInTemp(), std::vector<std::string>{});
}

TEST_F(CopyFilesTest, RowsCutShortFoldersAndOtherKindsAreNotCopied) {
    const std::int64_t cut = addFileRow("c/a");
    // row() hands out a copy, so the changed record has to be written back with Put.
    TFoundRecord rec = row(cut);
    rec.truncated = 1;
    list.Put(&rec, cut);
    const std::int64_t folder = addRow(tree.addFolder("c/sub"));
    auto c = make(all(), tree.addFolder("t"));
    EXPECT_EQ(run(*c), 0);
    EXPECT_EQ(outcomes[cut], TEntryOutcome::Truncated);
    // A folder is outside what this operation handles and is passed over, while a cut row has an
    // outcome of its own.
    EXPECT_EQ(outcomes[folder], TEntryOutcome::PassedOver);
    EXPECT_TRUE(test::folderNames(tree.path("t")).empty());
}

} // namespace
} // namespace ferrant
