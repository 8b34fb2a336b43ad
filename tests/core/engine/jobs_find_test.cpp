// The file search job on one worker: what reaches the progress window and the main window, the
// result list, stopping, the throttled counters, and the operations on the result list.

#include "core/engine/jobs_support.h"
#include "core/engine/progress_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace ferrant::test {
namespace {

// Returns the calls from the first match to the end. Without a match the result is empty, so a
// comparison fails with a readable difference.
std::vector<std::string> after(const std::vector<std::string>& calls, const std::string& first) {
    auto it = std::find(calls.begin(), calls.end(), first);
    return it == calls.end() ? std::vector<std::string>{} : std::vector<std::string>(it, calls.end());
}

TEST(JobsFind, SingleThreadedSearchListsMatchesDepthFirstAndShowsTheListPage) {
    TJobEnv env;
    env.tree.addFile("top.txt", 1);
    env.tree.addFile("a/x.txt", 10);
    env.tree.addFile("a/c.dat", 5);
    env.tree.addFile("a/b/y.txt", 20);
    env.pattern("*.txt");
    env.searchIn({{"", true}});

    TFind job(true, *env.easy, *env.ext);
    EXPECT_EQ(job.Go(), 3);
    EXPECT_TRUE(job.runEnded());
    // The files of a folder come before those of its subfolders, and a/c.dat is left out by the
    // pattern.
    EXPECT_EQ(env.rows(job.resultList()), (std::vector<std::string>{"top.txt", "a/x.txt", "a/b/y.txt"}));
    // 1 + 10 + 20; the 5 bytes of a/c.dat do not count.
    EXPECT_EQ(job.foundSize, 31);
    // The start folder counts as well: the root, a and a/b.
    EXPECT_EQ(job.folderCount, 3);

    auto calls = env.host.calls();
    // An assertion, because calls[0] and back() below must not be used on an empty vector.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0], "open: 1 progress");
    // The two status texts differ only in the case of one letter, and both have to appear.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "status: Searching Files..."), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "status: Searching files..."), calls.end());
    EXPECT_EQ(calls.back(), "close: ");
    EXPECT_EQ(env.host.mainWindowCalls(),
              (std::vector<std::string>{"hide", "showList", "page 3 / 31 bytes"}));
    EXPECT_EQ(env.host.listedJob(), &job);
    EXPECT_EQ(env.host.labels().deletedFiles, "0");
    EXPECT_EQ(env.host.labels().deletedSize, "0");
    EXPECT_EQ(env.host.labels().selectedFiles, "0");
}

TEST(JobsFind, NothingFoundKeepsTheProgressWindowWithItsMessageAndFolderCount) {
    TJobEnv env;
    env.tree.addFile("a/x.txt", 10);
    env.tree.addFile("a/b/y.txt", 20);
    env.pattern("*.none");
    env.searchIn({{"", true}});

    TFind job(true, *env.easy, *env.ext);
    EXPECT_EQ(job.Go(), 0);
    auto calls = env.host.calls();
    // The tail is compared whole, so anything sent to the progress window after the folder count,
    // such as a close, would fail here.
    EXPECT_EQ(after(calls, "info-line: No files found."),
              (std::vector<std::string>{"info-line: No files found.", "status: No files found.",
                                        "finished: ", "folders: 3"}));
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "close: "), 0);
    // The main window stays hidden: neither showList nor a page follows.
    EXPECT_EQ(env.host.mainWindowCalls(), std::vector<std::string>{"hide"});
}

TEST(JobsFind, StoppingASingleThreadedSearchShowsTheFilesFoundSoFar) {
    TJobEnv env;
    for (int i = 0; i < 30; ++i)
        env.tree.addFile("f/file" + std::to_string(i) + ".txt", 1);
    env.searchIn({{"", true}});

    TFind job(true, *env.easy, *env.ext);
    bool pressed = false;
    // Stop is pressed from within the job's own event processing, once at least five files are
    // found. The flag keeps it to a single press.
    env.host.onProcessEvents = [&] {
        if (!pressed && job.foundCount >= 5) {
            pressed = true;
            env.host.stopHandler()();
        }
    };
    job.Go();
    // Without this, a search that never processed events would fail further down with a misleading
    // message.
    ASSERT_TRUE(pressed);
    ASSERT_NE(job.resultList(), nullptr);
    std::int64_t rows = job.resultList()->Count();
    // Only a range is checked, since a few more files may be listed before the stop takes effect.
    // The row count and the job's counter must still agree.
    EXPECT_GE(rows, 5);
    EXPECT_LT(rows, 30);
    EXPECT_EQ(rows, job.foundCount);
    EXPECT_EQ(env.host.calls().back(), "close: ");
    // Entry 0 is the "hide" from the start of the search.
    EXPECT_EQ(env.host.mainWindowCalls().at(1), "showList");
    EXPECT_EQ(env.host.labels().status, "The search was stopped: the list is partial.");
}

TEST(JobsFind, StopActsInsideALongFolderWithoutMatches) {
    TJobEnv env;
    // The counters are not redrawn with this option off and no file matches, so the stop has to be
    // noticed without either of them.
    options().showProgress = 0;
    for (int i = 0; i < 3000; ++i)
        env.tree.addFile("n" + std::to_string(i), 1);
    env.pattern("*.none");
    env.searchIn({{"", false}});
    TFind job(true, *env.easy, *env.ext);
    bool pressed = false;
    env.host.onProcessEvents = [&] {
        // Events are also processed while the progress window opens. Waiting for the worker keeps
        // this apart from a stop before the scan, which the next test covers.
        if (!pressed && job.singleWorker) { // the scan runs
            pressed = true;
            env.host.stopHandler()();
        }
    };
    EXPECT_EQ(job.Go(), 0);
    EXPECT_TRUE(pressed);
    // The scan goes through at least 1000 entries before it reacts, yet ends before the last of
    // the 3000.
    EXPECT_GE(job.visitedCount, 1000);
    EXPECT_LT(job.visitedCount, 3000);
    EXPECT_EQ(env.host.callsOf("info-line"),
              std::vector<std::string>{"The search was stopped. No files found."});
}

TEST(JobsFind, StopPressedBeforeTheScanBeginsKeepsItFromScanning) {
    for (const bool threaded : {false, true}) {
        TJobEnv env;
        options().multiThreaded = threaded ? 1 : 0;
        env.tree.addFile("a/x.txt", 1);
        env.tree.addFile("b/y.txt", 1);
        env.searchIn({{"", true}});
        TFind job(true, *env.easy, *env.ext);
        bool pressed = false;
        env.host.onProcessEvents = [&] { // the first events: those of the new progress window
            if (!pressed) {
                pressed = true;
                env.host.stopHandler()();
            }
        };
        job.Go();
        // The counts and messages below are final only once the job has ended, which with several
        // workers need not be when Go returns.
        ASSERT_TRUE(TJobEnv::waitForEnd(job));
        EXPECT_TRUE(pressed);
        // Not even the start folder was entered, although the tree has matching files.
        EXPECT_EQ(job.folderCount, 0) << threaded;
        EXPECT_EQ(env.host.callsOf("info-line"),
                  std::vector<std::string>{"The search was stopped. No files found."})
            << threaded;
    }
}

TEST(JobsFind, CountersAreShownAtTheirStepsAndNeverTwiceInARow) {
    TJobEnv env;
    for (int i = 0; i < 120; ++i)
        env.tree.addFile("f/n" + std::to_string(i), 1);
    env.searchIn({{"", true}});
    TFind job(true, *env.easy, *env.ext);
    job.Go();

    // The starting "0", then each number up to 50, then every fifth up to 120. The last count is
    // itself a step, so showing the final value again would add a second "120" and fail.
    std::vector<std::string> expected{"0"};
    for (int n = 1; n <= 50; ++n)
        expected.push_back(std::to_string(n));
    for (int n = 55; n <= 120; n += 5)
        expected.push_back(std::to_string(n));
    EXPECT_EQ(env.host.callsOf("found"), expected);
}

TEST(JobsFind, WithShowProgressOffTheCountersStayAtZero) {
    TJobEnv env;
    options().showProgress = 0;
    for (int i = 0; i < 10; ++i)
        env.tree.addFile("f/n" + std::to_string(i), 1);
    env.searchIn({{"", true}});
    TFind job(true, *env.easy, *env.ext);
    EXPECT_EQ(job.Go(), 10);
    // Ten files are found, but the window keeps its starting zero.
    EXPECT_EQ(env.host.callsOf("found"), std::vector<std::string>{"0"});
    EXPECT_EQ(env.host.callsOf("folders"), std::vector<std::string>{"0"});
    EXPECT_EQ(env.host.calls().front(), "open: 1 no-progress");
}

TEST(JobsFind, ProgressStepsOfBothRuns) {
    // The flags are the expected answers of the four functions called below, in the same order.
    // They differ by design: at 51 the folder count and counterDue are due but the found count is
    // not, and at 305 only counterDue is.
    struct TCase {
        std::int64_t n;
        bool found, folder, text, threaded;
    };
    const TCase cases[] = {
        {1, true, true, true, true},       {49, true, true, true, true},
        {50, true, true, true, true},      {51, false, true, false, true},
        {52, false, true, false, false},   {55, true, true, true, true},
        {299, false, true, false, false},  {300, true, true, true, true},
        {301, false, true, false, true},   {305, false, false, false, true},
        {306, false, false, false, false}, {310, true, true, true, true},
        {1000, true, true, true, true},    {1010, false, true, false, true},
        {1020, false, true, true, false},  {1050, true, true, false, true},
        {1060, false, true, true, true},   {10000, true, true, true, true},
        {10100, true, true, true, true},   {10101, false, true, false, false},
        {100500, true, true, true, true},  {102000, true, true, true, false},
    };
    // The numbers sit around the places where the step changes. 49, 50 and 51, for instance, show
    // the found count going from every number to every fifth.
    for (const TCase& c : cases) {
        EXPECT_EQ(foundCountDue(c.n), c.found) << c.n;
        EXPECT_EQ(folderCountDue(c.n), c.folder) << c.n;
        EXPECT_EQ(foundTextDue(c.n), c.text) << c.n;
        EXPECT_EQ(counterDue(c.n), c.threaded) << c.n;
    }
}

TEST(JobsFind, SummedCountersOfSeveralWorkersAreRedrawnOncePastAStep) {
    // The count of all workers grows in jumps: it need never land on a step of its band.
    struct {
        // The number last drawn and the present total.
        std::int64_t shown, count;
        bool due;
    } cases[] = {
        {378, 725500, true},     // far past: the window must not keep 378
        {101500, 102900, false}, // within one step of 10000, away from its tolerance
        {101500, 112500, true},  // past 110000
        {-1, 7, true},           // nothing shown yet
        {2003, 2017, false},     // within a step of 50, and 2017 is not near a step
        {2003, 2077, true},      // past 2050
        {120000, 120000, true},  // on a step, as counterDue
    };
    for (const auto& c : cases) {
        EXPECT_EQ(counterDueSince(c.shown, c.count), c.due) << c.shown << " -> " << c.count;
        // Keeps the table meaningful: 725500, 112500 and 2077 must not be due by counterDue alone,
        // or they would not test the jump past a step. The rows with nothing shown yet or an
        // unchanged count are exempt.
        if (c.due && c.shown >= 0 && c.shown != c.count) {
            EXPECT_FALSE(counterDue(c.count)) << c.count; // the plain rule would not redraw it
        }
    }
}

TEST(JobsFind, RenameEntryChangesOnlyFileRows) {
    TJobEnv env;
    TFunc job(TMode::Find, true, *env.easy, *env.ext);
    // No search runs here, so the test supplies the list that the job works on.
    job.resultListSlot() = TVLM::make(20, kFoundRecordLength);
    ASSERT_NE(job.resultList(), nullptr);
    TMemberBlock member{};
    setShortString(member.memberPath, "in/arc.txt");
    struct TRow {
        std::uint32_t attributes;
        bool inArchive;
    };
    // A plain file, a folder and an archive member, in this order; the checks below refer to them
    // as rows 0, 1 and 2.
    for (TRow r : {TRow{kAttrArchive, false}, TRow{kAttrDirectory, false}, TRow{kAttrArchive, true}}) {
        TFoundRecord rec;
        TFoundItem item;
        item.name = "old.txt";
        item.folder = "/old/";
        item.attributes = r.attributes;
        item.inArchive = r.inArchive;
        // Set for all three rows, though only the last one is in an archive; the kinds checked
        // below show that inArchive decides.
        item.member = &member;
        makeFoundRecord(rec, item);
        job.resultList()->Add(&rec);
    }
    // Index 3 lies past the last row: the call must be harmless, and EntryKind answers 0 for it.
    for (std::int64_t i = 0; i < 4; ++i)
        job.RenameEntry(i, "/new/", std::string(300, 'n'));
    EXPECT_EQ(job.EntryKind(0), kKindFile);
    EXPECT_EQ(job.EntryKind(1), kKindFolder);
    EXPECT_EQ(job.EntryKind(2), kKindArchiveMember);
    EXPECT_EQ(job.EntryKind(3), 0);

    auto row = [&](std::int64_t i) {
        TFoundRecord rec;
        // Copies the bytes out of the list, so the checks work on a record of their own.
        std::memcpy(&rec, job.resultList()->Get(i), sizeof rec);
        return rec;
    };
    TFoundRecord renamed = row(0);
    // The 300 characters are cut to 200, with a zero byte right after the last one.
    EXPECT_EQ(shortString(renamed.name).size(), 200u);
    EXPECT_EQ(renamed.name[200], 0);
    EXPECT_EQ(shortString(renamed.folder), "/new/");
    // A folder's record holds the path of the folder itself, so "old.txt" was joined to "/old/"
    // when the record was made. Finding it unchanged shows that the rename passed the row over.
    EXPECT_EQ(shortString(row(1).folder), "/old/old.txt/");
    EXPECT_EQ(shortString(row(2).name), "old.txt");
    EXPECT_EQ(shortString(row(2).folder), "/old/");
}

TEST(JobsFind, FinishJudgesNothingFoundByTheJobsOwnCount) {
    struct TCase {
        TMode mode;
        std::int64_t found, lines;
        std::string info; // empty: the list is shown
    };
    // Text mode goes by the lines and Find mode by the files: five files without a line are still
    // "No text found.", and two lines without a counted file still show the list.
    const TCase cases[] = {
        {TMode::Find, 0, 0, "No files found."},
        {TMode::Text, 5, 0, "No text found."},
        {TMode::Text, 0, 2, ""},
        {TMode::Find, 1, 0, ""},
    };
    for (const TCase& c : cases) {
        TJobEnv env;
        TFunc job(c.mode, true, *env.easy, *env.ext);
        // Go is never called; the counters are set by hand so that Finish has nothing else to
        // judge by.
        job.foundCount = c.found;
        job.foundTextLines = c.lines;
        job.folderCount = 7;
        job.Finish();
        if (c.info.empty()) {
            EXPECT_EQ(env.host.calls(), std::vector<std::string>{"close: "});
            // The first entry this time, as the "hide" belongs to a search that ran.
            EXPECT_EQ(env.host.mainWindowCalls().at(0), "showList");
            // The label gets the number of lines in Text mode and stays empty in Find mode.
            EXPECT_EQ(env.host.labels().foundText, c.mode == TMode::Text ? std::to_string(c.lines) : "");
        } else {
            EXPECT_EQ(env.host.calls(), (std::vector<std::string>{"info-line: " + c.info, "status: " + c.info,
                                                                  "finished: ", "folders: 7"}));
            EXPECT_TRUE(env.host.mainWindowCalls().empty());
        }
    }
}

TEST(JobsFind, FinishOfASubJobLeavesEveryWindowAlone) {
    TJobEnv env;
    TFunc job(TMode::DupSetSub, true, *env.easy, *env.ext);
    // The job has found nothing, which in Find mode would bring up "No files found."; a sub job
    // must not report even that.
    job.Finish();
    EXPECT_TRUE(env.host.calls().empty());
    EXPECT_TRUE(env.host.mainWindowCalls().empty());
}

TEST(JobsFind, FreeingAJobDeletesItsListFile) {
    TJobEnv env;
    for (int i = 0; i < 25; ++i)
        env.tree.addFile("n" + std::to_string(i), 1); // beyond the 20 in memory
    env.searchIn({{"", false}});
    std::string listFile;
    {
        // The job lives only in this inner block, so its destructor has run by the last check. The
        // file name is kept outside for that reason.
        TFind job(true, *env.easy, *env.ext);
        EXPECT_EQ(job.Go(), 25);
        ASSERT_NE(job.resultList(), nullptr);
        EXPECT_EQ(job.resultList()->Count(), 25);
        listFile = job.resultList()->fileName();
        // Proves that the file was there at all; otherwise the check after the block would pass
        // without any deletion.
        EXPECT_TRUE(std::filesystem::exists(listFile));
    }
    EXPECT_FALSE(std::filesystem::exists(listFile));
}

} // namespace
} // namespace ferrant::test
