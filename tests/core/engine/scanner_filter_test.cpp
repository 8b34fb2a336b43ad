// Folder exclusions, the entry tests with their extended-page exceptions, and the extended
// page's attribute, date and size filters.

#include "core/platform/oledate.h"
#include "core/support/fixture_tree.h"
#include "scanner_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ferrant::test {
namespace {

// Works on a copy, so a harness's own record stays in scan order. The expected lists must be in
// byte order, where capitals come before small letters and '/' before '2': "Temp/Sub/s.txt",
// "Temp/t.txt", "Temp2/u.txt", "top.txt".
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// --- Folder exclusions ---------------------------------------------------------------------

struct TExclusionCase {
    // Becomes the suffix of the generated test name, so it must be unique in the suite and hold
    // only letters, digits and underscores.
    const char* name;
    const char* excluded; // relative to the root; "" for the root itself
    bool subfolders;
    bool viaOptions; // the options' table instead of exclDirList
    // Read only when viaOptions is set; the other route has no such flag.
    bool inForce;    // the options' "Excl." flag
    std::vector<std::string> expected;
};

// Runs one small tree against both sources of exclusions, the options' table and the process-wide
// list, because the scanner has to treat them alike.
class ScannerExclusion : public testing::TestWithParam<TExclusionCase> {};

TEST_P(ScannerExclusion, LeavesOutWhatTheExclusionCovers) {
    const TExclusionCase& c = GetParam();
    TFixtureTree tree;
    tree.addFile("top.txt", 1);
    tree.addFile("Temp/t.txt", 1);
    tree.addFile("Temp/Sub/s.txt", 1);
    tree.addFile("Temp2/u.txt", 1);
    // Clears the process-wide list before the case and again after it, so a case that uses the
    // options' table meets no entry from the list.
    TExclDirGuard guard;
    TScanHarness h(tree.root());
    // The root ends in a slash, so "Temp/" can be appended as it is, and an empty name gives the
    // root folder itself.
    std::string path = tree.root() + c.excluded;
    if (c.viaOptions) {
        setFixedText(h.opts.excludedFolders[0], path);
        h.opts.excludedFolderInForce[0] = c.inForce ? 1 : 0;
        h.opts.excludedFolderSubfolders[0] = c.subfolders ? 1 : 0;
        setFixedText(h.opts.excludedFolders[1], "");
    } else {
        guard.add(path, c.subfolders);
    }
    // run() makes the scanner only here, after the exclusion has been set; one made earlier would
    // not know a folder added to the list later.
    EXPECT_EQ(sorted(h.run()), c.expected);
}

// Temp2 is in the tree to show that a folder is matched by its whole name and not as a prefix:
// excluding Temp/ with subfolders drops t.txt and s.txt but keeps Temp2/u.txt. Without subfolders
// only the folder's own files go, so Temp/Sub/s.txt stays, and excluding the root that way loses
// just top.txt. Letter case counts in both sources, so TEMP/ and temp/ exclude nothing here.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScannerExclusion,
    testing::Values(
        TExclusionCase{
            "OwnFilesOnly", "Temp/", false, false, true, {"Temp/Sub/s.txt", "Temp2/u.txt", "top.txt"}},
        TExclusionCase{"WithSubfolders", "Temp/", true, false, true, {"Temp2/u.txt", "top.txt"}},
        TExclusionCase{"OtherCaseIsAnotherFolder",
                       "TEMP/",
                       true,
                       false,
                       true,
                       {"Temp/Sub/s.txt", "Temp/t.txt", "Temp2/u.txt", "top.txt"}},
        TExclusionCase{"OtherCaseInTheOptionsTable",
                       "temp/",
                       true,
                       true,
                       true,
                       {"Temp/Sub/s.txt", "Temp/t.txt", "Temp2/u.txt", "top.txt"}},
        TExclusionCase{"TopFolderKeepsSubfolders",
                       "",
                       false,
                       false,
                       true,
                       {"Temp/Sub/s.txt", "Temp/t.txt", "Temp2/u.txt"}},
        TExclusionCase{"TopFolderWithSubfolders", "", true, false, true, {}},
        TExclusionCase{"OptionsTable", "Temp/", true, true, true, {"Temp2/u.txt", "top.txt"}},
        TExclusionCase{"OptionsTableNotInForce",
                       "Temp/",
                       true,
                       true,
                       false,
                       {"Temp/Sub/s.txt", "Temp/t.txt", "Temp2/u.txt", "top.txt"}},
        TExclusionCase{"SubfolderOfExclusion",
                       "Temp/Sub/",
                       false,
                       true,
                       true,
                       {"Temp/t.txt", "Temp2/u.txt", "top.txt"}}),
    [](const auto& info) { return std::string(info.param.name); });

// An exclusion without subfolders silences a folder but does not close it: the walk still has to
// pass through Temp to reach Temp/Sub.
TEST(ScannerExclusionFolders, ExcludedFolderIsNotReportedButItsSubfoldersAre) {
    TFixtureTree tree;
    tree.addFile("Temp/Sub/s.txt", 1);
    TExclDirGuard guard;
    guard.add(tree.root() + "Temp/", false);
    TScanHarness h(tree.root());
    h.run();
    // The root is recorded as an empty string because the harness strips the root from each path.
    // Temp/ itself must be missing.
    EXPECT_EQ(sorted(h.folders), (std::vector<std::string>{"", "Temp/Sub/"}));
    // Asked without the closing slash although the list entry has one; both spellings have to name
    // the same folder.
    EXPECT_TRUE(h.scanner->isExcludedFolder(tree.root() + "Temp"));
    EXPECT_FALSE(h.scanner->isExcludedFolder(tree.root() + "Temp/Sub"));
    EXPECT_FALSE(h.scanner->isExcludedFolder(tree.root() + "Temp2/"));
}

// A duplicates-by-set search configures its second set, rebuilding the process-wide lists, while
// the first set is scanned: a scanner keeps the excluded folders it was made with.
TEST(ScannerExclusionFolders, AScannerKeepsTheExclusionsItWasMadeWith) {
    TFixtureTree tree;
    tree.addFile("top.txt", 1);
    tree.addFile("Temp/t.txt", 1);
    tree.addFile("Other/o.txt", 1);
    TExclDirGuard guard;
    guard.add(tree.root() + "Temp/", true);
    TScanHarness h(tree.root());
    // The scanner takes over the exclusions at this point, so make() has to come before the list
    // is wiped and refilled.
    TmySearch& s = h.make();
    std::memset(&exclDirList(), 0, sizeof(TDirList));
    guard.add(tree.root() + "Other/", true); // the next job's list
    // Scans with the scanner already made. h.run() would make a new one, which would pick up the
    // second list and defeat the test.
    s.scanFolder(tree.root(), true);
    EXPECT_EQ(sorted(h.found), (std::vector<std::string>{"Other/o.txt", "top.txt"}));
    EXPECT_TRUE(s.isExcludedFolder(tree.root() + "Temp"));
    EXPECT_FALSE(s.isExcludedFolder(tree.root() + "Other"));
}

// --- Hidden and zero-length entries ----------------------------------------------------------

struct TEntryRuleCase {
    const char* name;
    bool excludeHidden;
    bool ignoreZeroLength;
    bool extended;
    bool hiddenBox;        // extended page: the hidden attribute box
    // 0 applies no size test, 1 compares with sizeValue, 2 checks a range.
    std::uint8_t sizeKind; // extended page size filter
    // 0 is equal, 1 is larger, 2 is smaller; used when sizeKind is 1.
    std::uint8_t sizeCompare;
    std::int64_t sizeValue;
    // Unit of sizeValue: 0 bytes, 1 KB, 2 MB, 3 GB, in steps of 1024.
    std::uint8_t sizeMeasure;
    // Lower end of the range in bytes, since the test body fixes its unit at 0.
    std::int64_t sizeFrom;
    std::vector<std::string> expected;
};

// Covers how the two general options, leaving out hidden and zero-length entries, give way to what
// the extended page asks for explicitly.
class ScannerEntryRules : public testing::TestWithParam<TEntryRuleCase> {};

TEST_P(ScannerEntryRules, DecideWhichEntriesAreCandidates) {
    const TEntryRuleCase& c = GetParam();
    TFixtureTree tree;
    tree.addFile("empty.txt", 0);
    tree.addFile("full.txt", 10);
    tree.addFile(".hidden.txt", 10);
    tree.addFile(".dotdir/inside.txt", 10);
    TScanHarness h(tree.root());
    h.opts.excludeHidden = c.excludeHidden;
    h.opts.ignoreZeroLength = c.ignoreZeroLength;
    // For a simple search the remaining columns are not applied, which is why those cases fill
    // them with zeros.
    if (c.extended) {
        // Also switches the harness to the extended page; without this call the fields set below
        // would not take part in the scan.
        h.extPatterns({"*"});
        h.ext->attrHidden = c.hiddenBox;
        h.ext->sizeKind = c.sizeKind;
        h.ext->sizeCompare = c.sizeCompare;
        h.ext->sizeValue = c.sizeValue;
        h.ext->sizeMeasure = c.sizeMeasure;
        h.ext->sizeFrom = c.sizeFrom;
        h.ext->fromMeasure = 0;
        // The upper end is 1048576 bytes, far above the 10-byte files, so in the range cases only
        // the lower end decides.
        h.ext->sizeTo = 1 << 20;
        h.ext->toMeasure = 0;
    }
    EXPECT_EQ(sorted(h.run()), c.expected);
}

// With ignoreZeroLength on, empty.txt still passes if the size filter plainly asks for it: equal
// to 0, a range from 0, or smaller than 1 KB. Smaller than 2 bytes does not count as asking, so
// empty.txt is dropped although 0 < 2, the 10-byte files fail the comparison, and nothing is left.
// In HiddenBoxOverridesExclusion the file in .dotdir is missing because the file itself is not
// hidden, only its folder is.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScannerEntryRules,
    testing::Values(
        TEntryRuleCase{"NothingExcluded",
                       false,
                       false,
                       false,
                       false,
                       0,
                       0,
                       0,
                       0,
                       0,
                       {".dotdir/inside.txt", ".hidden.txt", "empty.txt", "full.txt"}},
        // Files inside a hidden folder are still found: hidden folders are entered.
        TEntryRuleCase{"HiddenExcluded",
                       true,
                       false,
                       false,
                       false,
                       0,
                       0,
                       0,
                       0,
                       0,
                       {".dotdir/inside.txt", "empty.txt", "full.txt"}},
        // The box also filters: only hidden entries pass the attribute test.
        TEntryRuleCase{
            "HiddenBoxOverridesExclusion", true, false, true, true, 0, 0, 0, 0, 0, {".hidden.txt"}},
        TEntryRuleCase{"ZeroLengthIgnored",
                       false,
                       true,
                       false,
                       false,
                       0,
                       0,
                       0,
                       0,
                       0,
                       {".dotdir/inside.txt", ".hidden.txt", "full.txt"}},
        TEntryRuleCase{"SizeEqualsZeroKeepsEmpty", false, true, true, false, 1, 0, 0, 2, 0, {"empty.txt"}},
        TEntryRuleCase{"SmallerThanOneKbKeepsEmpty",
                       false,
                       true,
                       true,
                       false,
                       1,
                       2,
                       1,
                       1,
                       0,
                       {".dotdir/inside.txt", ".hidden.txt", "empty.txt", "full.txt"}},
        TEntryRuleCase{"RangeFromZeroKeepsEmpty",
                       false,
                       true,
                       true,
                       false,
                       2,
                       0,
                       0,
                       0,
                       0,
                       {".dotdir/inside.txt", ".hidden.txt", "empty.txt", "full.txt"}},
        TEntryRuleCase{"SmallerThanTwoBytesDoesNot", false, true, true, false, 1, 2, 2, 0, 0, {}},
        TEntryRuleCase{"RangeFromOneDoesNot",
                       false,
                       true,
                       true,
                       false,
                       2,
                       0,
                       0,
                       0,
                       1,
                       {".dotdir/inside.txt", ".hidden.txt", "full.txt"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The size is 4294967296 bytes, whose low 32 bits are all zero. A zero test that looked at those
// bits alone would drop the file as empty.
TEST(ScannerEntryRulesSize, FourGibFileIsNotZeroLength) {
    TFixtureTree tree;
    tree.addFile("four-gib.bin", std::int64_t{1} << 32);
    tree.addFile("empty.bin", 0);
    TScanHarness h(tree.root());
    h.opts.ignoreZeroLength = 1;
    EXPECT_EQ(h.run(), (std::vector<std::string>{"four-gib.bin"}));
    // The unary plus yields a plain value, so EXPECT_EQ binds its reference to a temporary and not
    // to the field inside the record.
    EXPECT_EQ(+h.entries[0].size, std::int64_t{1} << 32);
}

// --- Extended filters on entries -----------------------------------------------------------

FoundEntry entryWith(std::int64_t size, double date, std::uint32_t attributes) {
    // Zeroes the whole record first, so fields not set here, such as inArchive, have a defined
    // value.
    FoundEntry e{};
    setShortString(e.name, "x.dat");
    e.size = size;
    e.date = date;
    e.attributes = attributes;
    return e;
}

// Calls the single filter tests directly on made-up entries. Nothing is scanned, so the root "/"
// is only a placeholder.
struct TFilterFixture {
    TFilterFixture() : h("/") { h.extPatterns({"*"}); }
    TmySearch& scanner() {
        // Made on first use, so a test can fill in the extended page beforehand, and the same
        // scanner is returned from then on. It is given a pointer to the page, and several tests
        // change the page afterwards and expect the next call to follow the new values.
        if (!s) s = std::make_unique<TmySearch>(TMode::Find, h.opts, h.ext.get(), h.easy.get(), false, false);
        return *s;
    }
    TScanHarness h;
    // Declared after h so that it is destroyed first, while the options and pages it was given
    // still exist.
    std::unique_ptr<TmySearch> s;
};

// Both ends belong to the range and are exact byte counts: 1 KB to 1 KB becomes 1024 to 1024.
// Sizes are not rounded to whole KB, or 1023 or 1025 would pass too.
TEST(ScannerSizeFilter, RangeOfOneKbToOneKbIsExactly1024Bytes) {
    TFilterFixture f;
    f.h.ext->sizeKind = 2;
    f.h.ext->sizeFrom = 1;
    f.h.ext->fromMeasure = 1;
    f.h.ext->sizeTo = 1;
    f.h.ext->toMeasure = 1;
    TmySearch& s = f.scanner();
    EXPECT_FALSE(s.sizeTest(entryWith(1023, 0, 0)));
    EXPECT_TRUE(s.sizeTest(entryWith(1024, 0, 0)));
    EXPECT_FALSE(s.sizeTest(entryWith(1025, 0, 0)));
}

TEST(ScannerSizeFilter, CompareKindsMeasuresAndOddValues) {
    struct Case {
        std::uint8_t compare;
        std::int64_t value;
        std::uint8_t measure;
        std::int64_t size;
        bool expected;
    };
    // The last row overflows: (2^62 - 1) GB does not fit in 64 bits and would wrap to -2^30, so
    // that any size would seem larger. The expected false requires the limit to stay too large to
    // be exceeded. The rows with 2 MB, 1 GB and 10 bytes sit directly on the limit, where "larger"
    // and "smaller" must both say no.
    const Case cases[] = {
        {0, 2, 2, 2 * 1048576, true},
        {0, 2, 2, 2 * 1048576 + 1, false},
        {1, 1, 3, 1073741825, true},
        {1, 1, 3, 1073741824, false},
        {2, 10, 0, 9, true},
        {2, 10, 0, 10, false},
        {0, 0, 9, 0, true},  // unknown measure: the value counts as 0 bytes
        {9, 1, 0, 1, false}, // unknown compare
        {1, std::numeric_limits<std::int64_t>::max() / 2, 3, std::numeric_limits<std::int64_t>::max(), false},
    };
    for (const Case& c : cases) {
        // A new fixture for each row, so no setting carries over from the row before.
        TFilterFixture f;
        f.h.ext->sizeKind = 1;
        f.h.ext->sizeCompare = c.compare;
        f.h.ext->sizeValue = c.value;
        f.h.ext->sizeMeasure = c.measure;
        // The int casts make the message show numbers; a std::uint8_t would be printed as a
        // character.
        EXPECT_EQ(f.scanner().sizeTest(entryWith(c.size, 0, 0)), c.expected)
            << int(c.compare) << " " << c.value << " " << int(c.measure) << " " << c.size;
    }
}

// Gives an OLE date: whole days since 30 December 1899, with the time of day as the fraction.
// Passing 1899-12-30 as the day therefore leaves the bare time, for example 12:30 as about 0.5208,
// which is the form the page's time fields take.
double at(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0) {
    return platform::oleDateFromParts(y, m, d, hh, mm, ss);
}

TEST(ScannerDateFilter, AfterADayAtMidnightMeansTheFollowingDays) {
    TFilterFixture f;
    f.h.ext->dateKind = 1;
    f.h.ext->dateCompare = 1;
    f.h.ext->date = at(2024, 5, 10);
    // A time of 0 means that no time was given, so whole days are compared. One second past
    // midnight on 10 May is still 10 May and not after it; the first moment that passes is 11 May
    // 00:00:00.
    f.h.ext->time = 0;
    TmySearch& s = f.scanner();
    EXPECT_FALSE(s.dateTest(entryWith(1, at(2024, 5, 10, 0, 0, 1), 0)));
    EXPECT_FALSE(s.dateTest(entryWith(1, at(2024, 5, 10, 23, 59, 59), 0)));
    EXPECT_TRUE(s.dateTest(entryWith(1, at(2024, 5, 11, 0, 0, 0), 0)));
    EXPECT_FALSE(s.dateTest(entryWith(1, at(2024, 5, 9, 12, 0, 0), 0)));
}

TEST(ScannerDateFilter, ToTheMinuteWhenATimeIsGiven) {
    TFilterFixture f;
    f.h.ext->dateKind = 1;
    f.h.ext->date = at(2024, 5, 10);
    // Any time other than 0 switches the comparison from days to minutes.
    f.h.ext->time = at(1899, 12, 30, 12, 30);
    TmySearch& s = f.scanner();
    f.h.ext->dateCompare = 0; // equals: seconds are dropped
    EXPECT_TRUE(s.dateTest(entryWith(1, at(2024, 5, 10, 12, 30, 59), 0)));
    EXPECT_FALSE(s.dateTest(entryWith(1, at(2024, 5, 10, 12, 31, 0), 0)));
    f.h.ext->dateCompare = 1; // after
    // 12:30:45 is cut to 12:30, which equals the limit and so is not after it.
    EXPECT_FALSE(s.dateTest(entryWith(1, at(2024, 5, 10, 12, 30, 45), 0)));
    EXPECT_TRUE(s.dateTest(entryWith(1, at(2024, 5, 10, 12, 31, 0), 0)));
    f.h.ext->dateCompare = 2; // before
    EXPECT_TRUE(s.dateTest(entryWith(1, at(2024, 5, 10, 12, 29, 59), 0)));
    EXPECT_FALSE(s.dateTest(entryWith(1, at(2024, 5, 10, 12, 30, 0), 0)));
    // The very end of a day is still its last minute.
    f.h.ext->time = at(1899, 12, 30, 23, 59);
    f.h.ext->dateCompare = 0;
    // This is 0.05 milliseconds before midnight. Rounding to the nearest second would carry it
    // into 11 May 00:00 and the match would be lost, so the conversion has to keep it within
    // 23:59.
    EXPECT_TRUE(s.dateTest(entryWith(1, at(2024, 5, 10) + 86399.99995 / 86400, 0)));
}

TEST(ScannerDateFilter, RangeByDayIncludesTheLastDayAndByMinuteFollowsTimeFrom) {
    TFilterFixture f;
    f.h.ext->dateKind = 2;
    f.h.ext->dateFrom = at(2024, 1, 1);
    f.h.ext->dateTo = at(2024, 1, 31);
    // With a start time of 0 both ends are compared by day, so 31 January counts up to its last
    // minute even though timeTo says 06:00.
    f.h.ext->timeFrom = 0;
    f.h.ext->timeTo = at(1899, 12, 30, 6, 0); // ignored: time from decides
    TmySearch& s = f.scanner();
    EXPECT_TRUE(s.dateTest(entryWith(1, at(2024, 1, 1, 0, 0, 0), 0)));
    EXPECT_TRUE(s.dateTest(entryWith(1, at(2024, 1, 31, 23, 59, 0), 0)));
    EXPECT_FALSE(s.dateTest(entryWith(1, at(2024, 2, 1, 0, 0, 0), 0)));
    EXPECT_FALSE(s.dateTest(entryWith(1, at(2023, 12, 31, 23, 59, 0), 0)));

    // A start time brings both ends down to the minute, and timeTo now takes effect. 06:00:59 on
    // the last day is cut to 06:00 and passes; 06:01:00 does not.
    f.h.ext->timeFrom = at(1899, 12, 30, 8, 0);
    EXPECT_FALSE(s.dateTest(entryWith(1, at(2024, 1, 1, 7, 59, 59), 0)));
    EXPECT_TRUE(s.dateTest(entryWith(1, at(2024, 1, 1, 8, 0, 30), 0)));
    EXPECT_TRUE(s.dateTest(entryWith(1, at(2024, 1, 31, 6, 0, 59), 0)));
    EXPECT_FALSE(s.dateTest(entryWith(1, at(2024, 1, 31, 6, 1, 0), 0)));
}

// A date that cannot be converted must fail the test and not slip through, whether it is the
// entry's or the page's.
TEST(ScannerDateFilter, ConversionFailureFails) {
    TFilterFixture f;
    f.h.ext->dateKind = 1;
    f.h.ext->dateCompare = 1;
    f.h.ext->date = at(2024, 5, 10);
    TmySearch& s = f.scanner();
    EXPECT_FALSE(s.dateTest(entryWith(1, std::nan(""), 0)));
    // The entry's date is now a valid one, so the failure can only come from the page's date.
    f.h.ext->date = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(s.dateTest(entryWith(1, at(2030, 1, 1), 0)));
    // With the date filter off the entry's date does not matter, so even NaN passes.
    f.h.ext->dateKind = 0;
    EXPECT_TRUE(s.dateTest(entryWith(1, std::nan(""), 0)));
}

TEST(ScannerAttrFilter, AnyCheckedAttributeLetsAFilePass) {
    TFilterFixture f;
    TmySearch& s = f.scanner();
    // With no box checked the attribute filter is off, and an entry without attributes passes.
    EXPECT_TRUE(s.attrTest(entryWith(1, 0, 0)));
    f.h.ext->attrReadOnly = 1;
    EXPECT_FALSE(s.attrTest(entryWith(1, 0, kAttrArchive)));
    EXPECT_TRUE(s.attrTest(entryWith(1, 0, kAttrArchive | kAttrReadOnly)));
    f.h.ext->attrReadOnly = 0;
    f.h.ext->attrSystem = 1;
    // Only the system box is checked now, and the entry has other attributes but not that one.
    EXPECT_FALSE(s.attrTest(entryWith(1, 0, kAttrArchive | kAttrHidden)));
    f.h.ext->attrHidden = 1;
    // The boxes are alternatives: hidden alone is enough, although system is checked too and
    // missing from the entry.
    EXPECT_TRUE(s.attrTest(entryWith(1, 0, kAttrArchive | kAttrHidden)));
}

// Each file that drops out fails at a different stage. skip.tmp.txt matches *.txt but is removed
// by *.tmp.*, and small.txt passes both pattern lists but its 10 bytes are not larger than 1 KB.
// The two files that remain have 2048 bytes and match one pattern each.
TEST(ScannerExtFilter, PatternsThenExclusionsThenTheOtherTests) {
    TFixtureTree tree;
    tree.addFile("keep.txt", 2048);
    tree.addFile("small.txt", 10);
    tree.addFile("skip.tmp.txt", 2048);
    tree.addFile("other.doc", 2048);
    TScanHarness h(tree.root());
    h.extPatterns({"*.doc", "*.txt"}, {"*.tmp.*"});
    h.ext->sizeKind = 1;
    h.ext->sizeCompare = 1;
    h.ext->sizeValue = 1;
    h.ext->sizeMeasure = 1;
    EXPECT_EQ(sorted(h.run()), (std::vector<std::string>{"keep.txt", "other.doc"}));
}

} // namespace
} // namespace ferrant::test
