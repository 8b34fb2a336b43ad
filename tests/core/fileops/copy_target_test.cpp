/*
 * Runs TCopyFiles over rows of the result list and checks which files it places, which it leaves
 * alone and when it refuses to start. The fixture builds each run and gathers the outcomes and
 * reasons it reports, while scripted host answers stand in for the user. Source folders are taken
 * over when the run is built and can be replaced before Run; start() then tells how the run began.
 */
#include "core/fileops/cpyfiles.h"
#include "core/platform/files.h"
#include "core/search/search_params.h"
#include "core/support/archive_maker.h"
#include "fileops_fixture.h"

#include <memory>

namespace ferrant {
namespace {

using test::readFile;

class CopyTargetTest : public test::TFileOpsTest {
protected:
    std::int64_t run(TCopyFiles& copy) { return track(copy, &TCopyFiles::Run); }
    // Folders are not kept, so rows from different folders land directly in the target and equal
    // names meet there. The callbacks write into the fixture through this, so a run must not
    // outlive it.
    std::unique_ptr<TCopyFiles> make(TSelection sel, const std::string& target, bool copyMode) {
        auto c = std::make_unique<TCopyFiles>(list, std::move(sel));
        c->targetText = target;
        c->copyMode = copyMode;
        c->keepFolders = false;
        c->view.entryDone = [this](std::int64_t i, TEntryOutcome o, const std::string&) { outcomes[i] = o; };
        c->view.entryWhy = [this](std::int64_t, const std::string& why) { whys.push_back(why); };
        return c;
    }
    // Reasons in the order they were reported, without their row; outcomes is keyed by row
    // instead.
    std::vector<std::string> whys;
};

TEST_F(CopyTargetTest, AFilePlacedByTheRunIsNeverReplacedByALaterOneOfItsName) {
    for (bool copyMode : {false, true}) {
        SCOPED_TRACE(copyMode);
        // Both passes share the fixture's list and records; leftovers from the move pass could
        // satisfy the checks of the copy pass.
        list.Clear();
        outcomes.clear();
        whys.clear();
        const std::string src = copyMode ? "csrc/" : "msrc/";
        std::vector<std::int64_t> rows;
        for (const char* sub : {"a", "b", "c"})
            rows.push_back(
                addRow(tree.addFileWithContent(src + sub + "/report.txt", std::string("from ") + sub)));
        const std::string target = tree.addFolder(copyMode ? "ct" : "mt");
        // Every question is answered Yes, as a scripted run would.
        host.scriptChoices({kAnswerYesToAll, kAnswerYesToAll, kAnswerYesToAll});
        // Row order decides who gets the name: a is placed first, then b and c meet its file and
        // stay where they are, even when moving.
        auto c = make({rows[0], rows[1], rows[2]}, target, copyMode);
        EXPECT_EQ(c->Run(), 1);
        EXPECT_EQ(readFile(target + "report.txt"), "from a");
        EXPECT_EQ(readFile(tree.path(src + "b/report.txt")), "from b");
        EXPECT_EQ(readFile(tree.path(src + "c/report.txt")), "from c");
        EXPECT_EQ(outcomes[rows[1]], TEntryOutcome::Collision);
        EXPECT_EQ(outcomes[rows[2]], TEntryOutcome::Collision);
        ASSERT_EQ(whys.size(), 2u);
        // The reason names the source of the file that took the name, a's path, even though a move
        // has already taken that file away.
        EXPECT_NE(whys[0].find(tree.path(src + "a/report.txt")), std::string::npos) << whys[0];
        // Of three rows one is placed; the other two count as not copied and both of them as
        // collisions.
        EXPECT_EQ(c->notCopiedCount(), 2);
        EXPECT_EQ(c->collisionCount(), 2);
        EXPECT_EQ(host.callsOf("info").back(), std::string(copyMode ? "Files copied: 1" : "Files moved: 1") +
                                                   "\n" + kCollisionsText + " 2");
    }
    // A file that was there before the run is still replaced after a Yes.
    list.Clear();
    const std::int64_t i = addRow(tree.addFileWithContent("pre/x.txt", "new"));
    tree.addFileWithContent("pt/x.txt", "old");
    host.scriptChoices({kAnswerYes});
    auto c = make({i}, tree.path("pt"), true);
    EXPECT_EQ(c->Run(), 1);
    EXPECT_EQ(readFile(tree.path("pt/x.txt")), "new");
}

TEST_F(CopyTargetTest, ATargetInsideTheSearchedFoldersIsRefusedBeforeAnything) {
    const std::int64_t a = addRow(tree.addFileWithContent("s/a/r.txt", "a"));
    const std::int64_t top = addRow(tree.addFileWithContent("s/r.txt", "top"));
    tree.addSymlink("into-s", tree.path("s/a"));
    // The search looked in s (and in nothing else below the target candidates).
    auto searched = [&] { return std::vector<std::string>{tree.path("s/")}; };
    struct TCase {
        std::string target;
        bool copyMode;
    };
    // The targets cover the searched folder itself, folders below it that do not exist yet, and a
    // link. The path into-s/t does not look as if it were below s, but leads to s/a/t, so
    // comparing the path texts alone would let it through.
    for (const TCase& c :
         {TCase{tree.path("s"), true}, TCase{tree.path("s/sub"), false}, TCase{tree.path("s/b/deeper"), true},
          TCase{tree.path("into-s/t"), true}, TCase{tree.path("into-s"), false}}) {
        SCOPED_TRACE(c.target);
        // Drops the calls recorded for the case before, so that exactly one error is expected each
        // time.
        host.clear();
        host.scriptAnswers({true}); // "create it?"
        auto run = make({a, top}, c.target, c.copyMode);
        run->sourceFolders = searched();
        EXPECT_EQ(run->Run(), 0);
        // A result of 0 only says that nothing was placed; start() shows that the run was refused
        // for its target.
        EXPECT_EQ(run->start(), TCopyFiles::TStart::InsideSources);
        EXPECT_EQ(host.callsOf("error"), std::vector<std::string>{kTargetInsideSourcesText});
        EXPECT_EQ(readFile(tree.path("s/r.txt")), "top");
        EXPECT_EQ(readFile(tree.path("s/a/r.txt")), "a");
    }
    // The answer Yes to creating the folder was ready, so a missing s/sub shows that the refusal
    // came before any folder was made.
    EXPECT_FALSE(exists("s/sub"));
    // Without the searched folders the rows' own folders still count.
    host.clear();
    auto rowsOnly = make({a, top}, tree.path("s"), true);
    // Building the run fills this from the last search, so it is emptied to leave only the rows'
    // folders, here s/ and s/a/.
    rowsOnly->sourceFolders.clear();
    EXPECT_EQ(rowsOnly->Run(), 0);
    EXPECT_EQ(rowsOnly->start(), TCopyFiles::TStart::InsideSources);
    // A folder beside them is fine.
    auto beside = make({a, top}, tree.path("elsewhere"), true);
    beside->sourceFolders = searched();
    host.scriptAnswers({true});
    EXPECT_EQ(beside->Run(), 1); // the second r.txt meets the first one's name
    EXPECT_EQ(readFile(tree.path("elsewhere/r.txt")), "a");
}

TEST_F(CopyTargetTest, TheSearchedFoldersComeFromTheLastPreparedSearch) {
    TDirList& dirs = searchDirList();
    // searchDirList returns a reference to shared state, so the old content is kept and put back
    // once the run is built.
    const TDirList saved = dirs;
    dirs = TDirList{};
    setFixedText(dirs.paths[0], tree.path("p/"));
    const std::int64_t i = addRow(tree.addFileWithContent("p/q/f.txt", "f"));
    // The row lies in p/q and the target beside it in p/other, so the row's own folder would not
    // cause a refusal; only the searched p/ does. The list is restored before the checks, which
    // shows that the run holds its own copy.
    auto c = make({i}, tree.path("p/other"), true);
    dirs = saved;
    EXPECT_EQ(c->sourceFolders, std::vector<std::string>{tree.path("p/")});
    EXPECT_EQ(c->Run(), 0);
    EXPECT_EQ(c->start(), TCopyFiles::TStart::InsideSources);
}

} // namespace
} // namespace ferrant
