#include "core/lists/selections.h"
#include "lists_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ferrant {
namespace {

using test::fileRecord;
using test::TListTempDir;

// One row of a test list.
struct TRow {
    std::uint8_t kind;
    std::int32_t group;
    double date;
    std::string folder = "/d/";
};

// A list of the rows with only two of them in memory, so that the walks also read the list file.
class SelectionsTest : public ::testing::Test {
protected:
    void fill(const std::vector<TRow>& rows) {
        ASSERT_TRUE(list.Create(2, kFoundRecordLength));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            TFoundRecord rec = fileRecord("f" + std::to_string(i), rows[i].folder, 10);
            rec.kind = rows[i].kind;
            rec.group = rows[i].group;
            rec.date = rows[i].date;
            ASSERT_TRUE(list.Add(&rec));
        }
    }
    std::vector<std::int64_t> groups(TGroupKeep keep) {
        std::vector<std::int64_t> picked;
        TSelectResult r = selectGroups(list, keep, [&](std::int64_t i) { picked.push_back(i); });
        EXPECT_EQ(r.selected, static_cast<std::int64_t>(picked.size()));
        EXPECT_FALSE(r.stopped);
        return picked;
    }
    std::vector<std::int64_t> folder(std::int64_t current, TFolderMatch match) {
        std::vector<std::int64_t> picked;
        selectFolder(list, current, match, [&](std::int64_t i) { picked.push_back(i); });
        return picked;
    }

    TListTempDir dir;
    TVLM list;
};

using Idx = std::vector<std::int64_t>;

TEST_F(SelectionsTest, GroupOfThreeDatesKeepsNewestOrOldest) {
    fill({{kKindFile, 1, 5}, {kKindFile, 1, 7}, {kKindFile, 1, 9}});
    EXPECT_EQ(groups(TGroupKeep::newest), (Idx{0, 1}));
    EXPECT_EQ(groups(TGroupKeep::oldest), (Idx{1, 2}));
}

TEST_F(SelectionsTest, EqualDatesLeaveTheFirstInListOrder) {
    fill({{kKindFile, 1, 3},
          {kKindFile, 1, 9},
          {kKindFile, 1, 9},
          {kKindFile, 1, 3}, // group 1
          {kKindFile, 2, 4},
          {kKindFile, 2, 4}}); // group 2
    EXPECT_EQ(groups(TGroupKeep::newest), (Idx{0, 2, 3, 5}));
    EXPECT_EQ(groups(TGroupKeep::oldest), (Idx{1, 2, 3, 5}));
}

TEST_F(SelectionsTest, AnArchiveMemberIsNeverTheKeptCopyOfAPlainFile) {
    // A member cannot be deleted: keeping it while the group's only plain file goes would leave
    // the data only inside an archive. The kept row is a plain file whenever the group has one;
    // a group of members alone keeps a member as before.
    struct TCase {
        std::vector<TRow> rows;
        Idx newest, oldest;
    };
    const TCase cases[] = {
        {{{kKindFile, 1, 5}, {kKindArchiveMember, 1, 9}}, {1}, {1}},
        {{{kKindArchiveMember, 1, 1}, {kKindFile, 1, 5}}, {0}, {0}},
        {{{kKindArchiveMember, 1, 9}, {kKindFile, 1, 5}, {kKindFile, 1, 7}, {kKindArchiveMember, 1, 1}},
         {0, 1, 3},
         {0, 2, 3}},
        {{{kKindArchiveMember, 1, 5}, {kKindArchiveMember, 1, 7}}, {0}, {1}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.rows.size());
        list.Destroy();
        fill(c.rows);
        EXPECT_EQ(groups(TGroupKeep::newest), c.newest);
        EXPECT_EQ(groups(TGroupKeep::oldest), c.oldest);
    }
}

TEST_F(SelectionsTest, OtherKindsInsideAGroupAreSkippedAndLaterGroupsStillHandled) {
    // Group 1's second row is a deleted entry with the newest date of all; group 2 begins with
    // a deleted entry and a folder row; group 3 is one file and a deleted entry.
    fill({{kKindFile, 1, 5},
          {kKindDeleted, 1, 99},
          {kKindFile, 1, 7},
          {kKindDeleted, 2, 1},
          {kKindFolder, 2, 50},
          {kKindFile, 2, 8},
          {kKindFile, 2, 6},
          {kKindFile, 3, 1},
          {kKindDeleted, 3, 0}});
    EXPECT_EQ(groups(TGroupKeep::newest), (Idx{0, 6}));
    EXPECT_EQ(groups(TGroupKeep::oldest), (Idx{2, 5}));
}

TEST_F(SelectionsTest, AGroupIsARunOfRowsAndRowsWithoutGroupStay) {
    // The same group number again after another group is a run of its own: each run keeps a
    // file. Rows without a group are never selected.
    fill({{kKindFile, 1, 5},
          {kKindFile, 1, 7},
          {kKindFile, 2, 1},
          {kKindFile, 2, 2},
          {kKindFile, 1, 9},
          {kKindFile, -1, 1},
          {kKindFile, -1, 2}});
    EXPECT_EQ(groups(TGroupKeep::newest), (Idx{0, 2}));
    EXPECT_EQ(groups(TGroupKeep::oldest), (Idx{1, 3}));
}

TEST_F(SelectionsTest, FolderSelectionsCompareFoldersByteForByte) {
    fill({{kKindFile, -1, 0, "/data/"},
          {kKindFile, -1, 0, "/Data/"},
          {kKindFile, -1, 0, "/data/sub/"},
          {kKindDeleted, -1, 0, "/data/"},
          {kKindFolder, -1, 0, "/data/"},
          {kKindArchiveMember, -1, 0, "/data/"},
          {kKindTextLine, -1, 0, "/other/"},
          {kKindFile, -1, 0, "/other/"}});
    EXPECT_EQ(folder(0, TFolderMatch::sameFolder), (Idx{0, 5}));
    EXPECT_EQ(folder(0, TFolderMatch::otherFolders), (Idx{1, 2, 7}));
    EXPECT_EQ(folder(1, TFolderMatch::sameFolder), (Idx{1}));
    EXPECT_EQ(folder(8, TFolderMatch::sameFolder), Idx{});
    EXPECT_EQ(folder(-1, TFolderMatch::otherFolders), Idx{});
}

TEST_F(SelectionsTest, FolderSelectionNeedsAFolderAndForOthersTwoRows) {
    fill({{kKindFile, -1, 0, "/only/"}});
    EXPECT_EQ(folder(0, TFolderMatch::otherFolders), Idx{});
    EXPECT_EQ(folder(0, TFolderMatch::sameFolder), (Idx{0}));

    TFoundRecord blank = fileRecord("x", "/d/", 1);
    setShortString(blank.folder, "   ");
    ASSERT_TRUE(list.Add(&blank));
    EXPECT_EQ(folder(1, TFolderMatch::sameFolder), Idx{});
    EXPECT_EQ(folder(1, TFolderMatch::otherFolders), Idx{});
}

TEST_F(SelectionsTest, ProgressEvery500RowsCanStopTheWalk) {
    std::vector<TRow> rows;
    for (int i = 0; i < 1300; ++i)
        rows.push_back({kKindFile, 1 + i / 2, static_cast<double>(i % 2)});
    fill(rows);
    std::vector<std::int64_t> calls;
    std::int64_t picked = 0;
    auto progress = [&](std::int64_t walked, std::int64_t selected) {
        calls.push_back(walked);
        EXPECT_EQ(selected, picked);
        return walked < 1000;
    };
    TSelectResult r = selectGroups(
        list, TGroupKeep::newest, [&](std::int64_t) { ++picked; }, progress);
    EXPECT_EQ(calls, (Idx{500, 1000}));
    EXPECT_TRUE(r.stopped);
    // One of each pair in the first 998 rows: the pair in rows 999 and 1000 is not known to be
    // complete when the walk stops, and an unfinished group selects nothing.
    EXPECT_EQ(r.selected, 499);
    EXPECT_EQ(picked, 499);

    calls.clear();
    picked = 0;
    r = selectFolder(
        list, 0, TFolderMatch::sameFolder, [&](std::int64_t) { ++picked; },
        [&](std::int64_t walked, std::int64_t) {
            calls.push_back(walked);
            return true;
        });
    EXPECT_EQ(calls, (Idx{500, 1000}));
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(r.selected, 1300);
}

// The rows of the pattern tests: name, folder, kind.
struct TNamedRow {
    const char* name;
    const char* folder;
    std::uint8_t kind = kKindFile;
};

class PatternSelectionTest : public ::testing::Test {
protected:
    void fill(const std::vector<TNamedRow>& rows) {
        ASSERT_TRUE(list.Create(2, kFoundRecordLength));
        for (const TNamedRow& r : rows) {
            TFoundRecord rec = fileRecord(r.name, r.folder, 1);
            rec.kind = r.kind;
            ASSERT_TRUE(list.Add(&rec));
        }
    }
    Idx select(const char* name, const char* folder) {
        Idx picked;
        TPatternSelection p;
        p.namePattern = name;
        p.folderPattern = folder;
        TSelectResult r = selectByPattern(list, p, [&](std::int64_t i) { picked.push_back(i); });
        EXPECT_EQ(r.selected, static_cast<std::int64_t>(picked.size()));
        return picked;
    }
    TListTempDir dir;
    TVLM list;
};

TEST_F(PatternSelectionTest, NameFolderOrBoth) {
    fill({{"a.txt", "/data/"},
          {"B.TXT", "/data/sub/"},
          {"c.doc", "/data/"},
          {"d.txt", "/Data/"},
          {"x.zip", "/data/", kKindArchiveMember}, // a member of x.zip: its record holds x.zip
          {"e.txt", "/data/", kKindDeleted},
          {"", "/data/", kKindFolder},
          {"f.txt", "/data/", kKindTextLine},
          {"g.txt", "/other/"}});
    struct TCase {
        const char* name;
        const char* folder;
        Idx rows;
    } cases[] = {
        {"*.TXT", "", {0, 1, 3, 8}},   // names ignore case
        {"*.txt", "/data/", {0}},      // both must hold
        {"", "/data/", {0, 2, 4}},     // the folder's own files, members by their archive
        {"", "/data/*", {0, 1, 2, 4}}, // and below it
        {"", "/data", {}},             // folders end in "/"
        {"", "/Data/", {3}},           // folders compare as they are
        {"  ", "  /data/sub/  ", {1}}, // blanks around a pattern do not count
        {"x.zip", "", {4}},            // a member by its archive's name
        {"?.doc", "/*/", {2}},         // "?" one character
        {"   ", "", {}},               // neither given: nothing
        {"README", "", {}},            // no dot rule: "README" is no "readme."
    };
    for (const TCase& c : cases)
        EXPECT_EQ(select(c.name, c.folder), c.rows) << c.name << " | " << c.folder;
}

TEST_F(PatternSelectionTest, NamesEndingInADotNeedTheDotInThePattern) {
    fill({{"readme.", "/d/"}, {"readme", "/d/"}});
    EXPECT_EQ(select("README", ""), (Idx{1}));
    EXPECT_EQ(select("README.", ""), (Idx{0}));
}

TEST_F(PatternSelectionTest, EventsEvery100RowsCanStopAndProgressFollowsItsInterval) {
    std::vector<TNamedRow> rows(2300, TNamedRow{"a.txt", "/d/"});
    fill(rows);
    EXPECT_EQ(patternProgressInterval(10000), 500);
    EXPECT_EQ(patternProgressInterval(10001), 1000);
    TPatternSelection p;
    p.namePattern = "*";
    p.progressInterval = patternProgressInterval(list.Count());
    Idx progress;
    int events = 0;
    p.onEvents = [&] { return ++events < 12; }; // the 12th call, at row 1200, stops the walk
    std::int64_t picked = 0;
    TSelectResult r = selectByPattern(
        list, p, [&](std::int64_t) { ++picked; },
        [&](std::int64_t row, std::int64_t selected) {
            progress.push_back(row);
            EXPECT_EQ(selected, picked);
            return true;
        });
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(events, 12);
    EXPECT_EQ(progress, (Idx{500, 1000}));
    EXPECT_EQ(r.selected, 1199); // every row before the stop stays selected
    EXPECT_EQ(picked, 1199);
}

} // namespace
} // namespace ferrant
