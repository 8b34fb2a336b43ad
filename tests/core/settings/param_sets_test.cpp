/*
 * Checks how a search parameter record becomes INI text and comes back, and how an index file maps
 * set names to the files that hold them. `sampleRecord` and `kSampleFile` are two forms of the
 * same data, compared character by character, so section order, key names and wording are all
 * fixed. Reading is tested separately with hand-written files, because it goes by the order of
 * entries in list sections and has to cope with odd or absent values. The index tests cover lookup
 * without regard to case, refused names and the choice of the next file number.
 */
#include "core/platform/oledate.h"
#include "core/search/search_params.h"
#include "core/settings/ini_file.h"
#include "core/settings/param_sets.h"
#include "core/support/file_size_limit.h"
#include "core/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

// The tests run in the C locale: short dates "%m/%d/%y", times "%H:%M:%S".

namespace ferrant {
namespace {

using test::TTempDir;

// The record starts zeroed, so a field not set here is 0 or empty. Its values are mirrored in
// `kSampleFile`: a change to one needs the same change to the other.
std::unique_ptr<ExtPar> sampleRecord() {
    auto ext = std::make_unique<ExtPar>();
    setFixedText(ext->filePatterns[0], "*.txt");
    setFixedText(ext->filePatterns[1], "report ?.doc");
    setFixedText(ext->dirs[0], "/data/");
    ext->dirSearch[0] = 1;
    ext->dirSubdirs[0] = 1;
    setFixedText(ext->dirs[1], "/home/me/Mein Ordner/");
    ext->dirSearch[1] = 0;
    ext->dirSubdirs[1] = 1;
    setFixedText(ext->exclPatterns[0], "*.tmp");
    setFixedText(ext->exclDirs[0], "/data/cache/");
    ext->exclDirSearch[0] = 1;
    ext->exclDirSubdirs[0] = 0;
    // Kind 2 is a range and uses the from and to pairs. Measure 1 is written as KB and 2 as MB, so
    // this reads 1 KB to 500 MB.
    ext->sizeKind = 2;
    ext->sizeFrom = 1;
    ext->fromMeasure = 1;
    ext->sizeTo = 500;
    ext->toMeasure = 2;
    // Kind 1 is a single date, which takes `date`, `time` and `dateCompare`; the from and to dates
    // stay 0 and are not written.
    ext->dateKind = 1;
    ext->dateCompare = 1;
    ext->date = platform::oleDateFromParts(2024, 3, 5);
    // Times are fractions of a day: 22:30 is 1350 of 1440 minutes, or 0.9375.
    ext->time = (22 * 60 + 30) / 1440.0;
    ext->attrHidden = 1;
    ext->sameContent = 1;
    ext->ignoreExt = 1;
    // The expected file holds no trace of this text, so the exact comparison fails if it is ever
    // written.
    setFixedText(ext->textPar.searchText, "never stored");
    return ext;
}

// Only filled slots produce lines. Each path is followed by its two flags, whose keys repeat the
// slot number, and the single date is stored under the From keys.
const char* const kSampleFile = "[ParFiles]\n"
                                "0=*.txt\n"
                                "1=report ?.doc\n"
                                "[ParPaths]\n"
                                "0=/data/\n"
                                "0_ParPathSearch=1\n"
                                "0_ParPathSub=1\n"
                                "1=/home/me/Mein Ordner/\n"
                                "1_ParPathSearch=0\n"
                                "1_ParPathSub=1\n"
                                "[ParFilesExcl]\n"
                                "0=*.tmp\n"
                                "[ParPathsExcl]\n"
                                "0=/data/cache/\n"
                                "0_cParPathExclSearch=1\n"
                                "0_cParPathExclSub=0\n"
                                "[ParSize]\n"
                                "ParSizeType=range\n"
                                "ParSizeFrom=1\n"
                                "ParSizeMeasureFrom=KB\n"
                                "ParSizeTo=500\n"
                                "ParSizeMeasureTo=MB\n"
                                "[ParDate]\n"
                                "ParDateType=specific\n"
                                "ParDateFrom=03/05/24\n"
                                "ParTimeFrom=22:30:00\n"
                                "ParDateCompare=after\n"
                                "[ParAttr]\n"
                                "ParArchive=0\n"
                                "ParRdOnly=0\n"
                                "ParHidden=1\n"
                                "ParSystem=0\n";

TEST(ParamSets, WritesSectionsAndKeysInTheirOrderAndParSameOnlyForDuplicates) {
    TTempDir dir;
    auto ext = sampleRecord();
    // The sample has `sameContent` and `ignoreExt` set, so these two modes also prove that the
    // flags are left out and not merely 0.
    for (TMode mode : {TMode::Find, TMode::Text}) {
        ASSERT_TRUE(saveParams(mode, dir.file("set.ini"), *ext));
        EXPECT_EQ(dir.readFile("set.ini"), kSampleFile) << "mode " << static_cast<int>(mode);
    }
    ASSERT_TRUE(saveParams(TMode::Same, dir.file("set.ini"), *ext));
    EXPECT_EQ(dir.readFile("set.ini"),
              std::string(kSampleFile) + "[ParSame]\nParSameCont=1\nParSameName=0\nParSameIgnore=1\n");

    // A specific size writes its compare and no upper bound; an ignored date only its kind.
    ext->sizeKind = 1;
    // A specific size is stored under the From keys as well. The sign survives, measure 0 becomes
    // "byte(s)" and compare 2 becomes "smaller than".
    ext->sizeValue = -5;
    ext->sizeMeasure = 0;
    ext->sizeCompare = 2;
    ext->dateKind = 0;
    // With no pattern left, [ParFiles] could only appear if the save merged its output into the
    // file written before.
    std::memset(ext->filePatterns, 0, sizeof ext->filePatterns);
    ASSERT_TRUE(saveParams(TMode::Find, dir.file("set.ini"), *ext));
    const std::string text = dir.readFile("set.ini");
    EXPECT_EQ(text.find("[ParFiles]"), std::string::npos) << "a rewrite keeps nothing of the old file";
    // One string across three sections also proves that nothing stands between them, such as an
    // upper bound or a date left over from the range.
    EXPECT_NE(text.find("[ParSize]\nParSizeType=specific\nParSizeFrom=-5\nParSizeMeasureFrom=byte(s)\n"
                        "ParSizeCompare=smaller than\n[ParDate]\nParDateType=ignore\n[ParAttr]\n"),
              std::string::npos)
        << text;
}

TEST(ParamSets, ReadsAHandWrittenFileInEntryOrderWhateverTheKeys) {
    TTempDir dir;
    // The keys in the lists are arbitrary on purpose. [ParPaths] is read in groups of three
    // entries, a path and its search and subfolder flags, so "5=/opt/" opens the second group and
    // lands in slot 1, not slot 5.
    dir.writeFile("set.ini", "[ParFiles]\n"
                             "7=*.c\n"
                             "x=*.h\n"
                             "[ParPaths]\n"
                             "0=/src/\n"
                             "a=1\n"
                             "b=yes\n"
                             "5=/opt/\n"
                             "c=0\n"
                             "d=1\n"
                             "[ParSize]\n"
                             "ParSizeType=specific\n"
                             "ParSizeFrom=-5\n"
                             "ParSizeMeasureFrom=MB\n"
                             "ParSizeCompare=larger than\n"
                             "[ParDate]\n"
                             "ParDateType=range\n"
                             "ParDateFrom=12/31/23\n"
                             "ParTimeFrom=08:15:00\n"
                             "ParDateTo=not a date\n"
                             "[ParAttr]\n"
                             "ParRdOnly=1\n"
                             "ParSystem= 1\n"
                             "[ParSame]\n"
                             "ParSameCont=1\n"
                             "ParSameName=1\n");
    auto r = std::make_unique<ExtPar>();
    // Old contents in the record show that reading starts from a cleared one and does not overlay
    // what was there.
    setFixedText(r->textPar.searchText, "old text");
    setFixedText(r->filePatterns[2], "left over");
    // Taken before the read, so that a date filled in with the current time cannot be smaller.
    const double before = platform::oleDateNow();
    ASSERT_TRUE(readParams(TMode::Find, dir.file("set.ini"), *r));

    EXPECT_EQ(fixedText(r->filePatterns[0]), "*.c");
    EXPECT_EQ(fixedText(r->filePatterns[1]), "*.h");
    EXPECT_EQ(fixedText(r->filePatterns[2]), "");
    EXPECT_EQ(fixedText(r->dirs[0]), "/src/");
    EXPECT_EQ(r->dirSearch[0], 1);
    EXPECT_EQ(r->dirSubdirs[0], 0) << "a flag is set only by exactly \"1\"";
    EXPECT_EQ(fixedText(r->dirs[1]), "/opt/");
    EXPECT_EQ(r->dirSearch[1], 0);
    EXPECT_EQ(r->dirSubdirs[1], 1);
    EXPECT_EQ(r->sizeKind, 1);
    EXPECT_EQ(+r->sizeValue, -5);
    EXPECT_EQ(r->sizeMeasure, 2);
    EXPECT_EQ(r->sizeCompare, 1);
    EXPECT_EQ(r->dateKind, 2);
    // The two-digit year 23 has to come back as 2023.
    EXPECT_EQ(+r->dateFrom, platform::oleDateFromParts(2023, 12, 31));
    EXPECT_DOUBLE_EQ(+r->timeFrom, (8 * 60 + 15) / 1440.0);
    EXPECT_GE(+r->dateTo, before) << "a day that is not a date reads as now";
    // The file has no ParTimeTo, and a missing time reads as midnight.
    EXPECT_EQ(+r->timeTo, 0.0);
    // A range has no use for the single date, yet it is filled with the current time too.
    EXPECT_GE(+r->date, before);
    EXPECT_EQ(r->attrReadOnly, 1);
    // The stored value is " 1" with a leading space, which is not exactly "1".
    EXPECT_EQ(r->attrSystem, 0);
    EXPECT_EQ(r->sameContent, 0) << "ParSame is read for duplicates only";
    EXPECT_EQ(fixedText(r->textPar.searchText), "") << "the text block is cleared";

    // The same file and record again: only the mode decides whether [ParSame] is looked at.
    // ParSameIgnore is absent from it and reads as 0.
    ASSERT_TRUE(readParams(TMode::Same, dir.file("set.ini"), *r));
    EXPECT_EQ(r->sameContent, 1);
    EXPECT_EQ(r->sameName, 1);
    EXPECT_EQ(r->ignoreExt, 0);
}

TEST(ParamSets, UnknownKindsReadAsIgnoreAndAMissingFileAsAnEmptyRecord) {
    TTempDir dir;
    dir.writeFile("odd.ini", "[ParSize]\nParSizeType=huge\nParSizeFrom=3\n[ParDate]\nParDateType=\n");
    auto r = std::make_unique<ExtPar>();
    ASSERT_TRUE(readParams(TMode::Find, dir.file("odd.ini"), *r));
    EXPECT_EQ(r->sizeKind, 0);
    // With an unknown kind the stored 3 is not taken over either.
    EXPECT_EQ(+r->sizeValue, 0);
    EXPECT_EQ(r->dateKind, 0);

    // Filled beforehand, so that the comparison with a zeroed record proves the clearing.
    setFixedText(r->dirs[0], "/x/");
    r->sizeKind = 2;
    // A missing file is not an error: the call returns true, and here even the dates stay 0
    // instead of becoming the current time.
    ASSERT_TRUE(readParams(TMode::Find, dir.file("missing.ini"), *r));
    const auto zero = std::make_unique<ExtPar>();
    EXPECT_EQ(std::memcmp(r.get(), zero.get(), sizeof(ExtPar)), 0);
}

TEST(ParamSets, RoundTripKeepsEveryStoredFieldAndLimitsTheTablesTo100) {
    TTempDir dir;
    auto ext = sampleRecord();
    // Fills the table to its end, beyond the entries that reading accepts, so the limit shows
    // between slots 99 and 100.
    for (int i = 0; i < kParSlots; ++i)
        setFixedText(ext->exclPatterns[i], "*.e" + std::to_string(i));
    ext->dateKind = 2;
    ext->dateFrom = platform::oleDateFromParts(2020, 1, 2);
    // Midnight is a real time of day stored as 0, and the equal dates make a range within one day:
    // 00:00 to 23:59.
    ext->timeFrom = 0;
    ext->dateTo = platform::oleDateFromParts(2020, 1, 2);
    ext->timeTo = (23 * 60 + 59) / 1440.0;
    ASSERT_TRUE(saveParams(TMode::Same, dir.file("r.ini"), *ext));
    auto back = std::make_unique<ExtPar>();
    ASSERT_TRUE(readParams(TMode::Same, dir.file("r.ini"), *back));
    EXPECT_EQ(std::memcmp(back->filePatterns, ext->filePatterns, sizeof ext->filePatterns), 0);
    EXPECT_EQ(std::memcmp(back->dirs, ext->dirs, sizeof ext->dirs), 0);
    EXPECT_EQ(std::memcmp(back->dirSearch, ext->dirSearch, sizeof ext->dirSearch), 0);
    EXPECT_EQ(std::memcmp(back->dirSubdirs, ext->dirSubdirs, sizeof ext->dirSubdirs), 0);
    EXPECT_EQ(std::memcmp(back->exclDirs, ext->exclDirs, sizeof ext->exclDirs), 0);
    EXPECT_EQ(fixedText(back->exclPatterns[99]), "*.e99");
    EXPECT_EQ(fixedText(back->exclPatterns[100]), "") << "at most 100 entries are read";
    EXPECT_EQ(back->sizeKind, 2);
    EXPECT_EQ(+back->sizeFrom, 1);
    EXPECT_EQ(back->fromMeasure, 1);
    EXPECT_EQ(+back->sizeTo, 500);
    EXPECT_EQ(back->toMeasure, 2);
    // Whole days come back exactly. The time passes through text as 23:59:00 and is divided again,
    // so it is compared with a tolerance.
    EXPECT_EQ(+back->dateFrom, +ext->dateFrom);
    EXPECT_EQ(+back->dateTo, +ext->dateTo);
    EXPECT_NEAR(+back->timeTo, +ext->timeTo, 1e-9);
    EXPECT_EQ(back->attrHidden, 1);
    EXPECT_EQ(back->sameContent, 1);
    EXPECT_EQ(back->ignoreExt, 1);
}

TEST(ParamSets, SizesAreStoredAs32BitNumbers) {
    TTempDir dir;
    auto ext = std::make_unique<ExtPar>();
    ext->sizeKind = 1;
    // 2^32 + 7 keeps only its low 32 bits, which are 7.
    ext->sizeValue = (std::int64_t{1} << 32) + 7;
    ext->sizeCompare = 0;
    ASSERT_TRUE(saveParams(TMode::Find, dir.file("s.ini"), *ext));
    EXPECT_NE(dir.readFile("s.ini").find("ParSizeFrom=7\n"), std::string::npos);
}

TEST(ParamNames, IndexFileNamesIgnoreCaseAndKeepTheFirstFileName) {
    TTempDir dir;
    // The entry in [Other] must not show up, "Empty" has no equals sign and is no entry, and
    // "Work=" is a name with an empty file. Blanks around the equals sign of "Docs" are dropped.
    dir.writeFile("frnPar.ini",
                  "[Other]\nx=1\n[ParamNames]\nPhotos=paramfile_001.ini\nphotos=paramfile_009.ini\n"
                  "Work=\nEmpty\nDocs = paramfile_000.ini\n");
    TParamNames table;
    const auto names = readParamNames(dir.file("frnPar.ini"), table);
    // The returned list keeps both spellings in file order, while the table holds one entry for
    // them with the first file, hence four names against a count of three.
    EXPECT_EQ(names, (std::vector<std::string>{"Photos", "photos", "Work", "Docs"}));
    EXPECT_EQ(table.count(), 3);
    EXPECT_EQ(table.fileOf("PHOTOS"), "paramfile_001.ini");
    EXPECT_EQ(table.fileOf("work"), "");
    EXPECT_EQ(table.fileOf("Docs"), "paramfile_000.ini");
    EXPECT_TRUE(readParamNames(dir.file("none.ini"), table).empty());

    ASSERT_TRUE(addParamName(dir.file("new.ini"), "My Set", "paramfile_004.ini"));
    ASSERT_TRUE(addParamName(dir.file("new.ini"), "Second", "paramfile_005.ini"));
    EXPECT_EQ(dir.readFile("new.ini"), "[ParamNames]\nMy Set=paramfile_004.ini\nSecond=paramfile_005.ini\n");
    // Removal ignores case as the lookup does, so "my set" takes out "My Set".
    ASSERT_TRUE(removeParamName(dir.file("new.ini"), "my set"));
    EXPECT_EQ(dir.readFile("new.ini"), "[ParamNames]\nSecond=paramfile_005.ini\n");
}

TEST(ParamNames, ANameTheIndexFileCannotHoldIsRefusedAndEveryOtherReadsBackAsSaved) {
    TTempDir dir;
    const std::string index = dir.file("frnPar.ini");
    ASSERT_TRUE(addParamName(index, "First", "paramfile_000.ini"));
    const std::string before = dir.readFile("frnPar.ini");
    // Names the INI text would read back as another key, or as none.
    const std::vector<std::string> lost = {"[x]",   ";note",  "#note",  "a=b",
                                           " lead", "trail ", "\tlead", "line\nbreak"};
    // Control characters: invisible in the list, and line ends to other INI readers.
    const std::vector<std::string> unseen = {"cr\rhere", "bell\a", std::string("nul\0in", 6), "del\x7f"};
    // A refusal has to leave the index byte for byte as it was, so the file is compared after each
    // name and not once at the end.
    for (const auto* names : {&lost, &unseen}) {
        for (const std::string& name : *names) {
            EXPECT_EQ(paramNameProblem(name), kParamNameRefusedText) << name;
            EXPECT_FALSE(addParamName(index, name, "paramfile_001.ini")) << name;
            EXPECT_EQ(dir.readFile("frnPar.ini"), before) << name;
        }
    }
    // Proves that the refusals are needed: written past the check and parsed again, none of these
    // names comes back as the only key. "[x]" reads as a section, ";note" as a comment, and "a=b"
    // is split at its equals sign. The control characters are left out because they are refused
    // for another reason.
    for (const std::string& name : lost) {
        TIniFile raw;
        raw.writeString(kParamNamesSection, name, "paramfile_001.ini");
        raw.parse(raw.text());
        EXPECT_NE(raw.keys(kParamNamesSection), std::vector<std::string>{name}) << name;
    }
    EXPECT_EQ(paramNameProblem(""), "Enter a name.");
    const std::vector<std::string> kept = {"My Set",   "x[y]",       "a]b",
                                           "Größe ü",  "\"quoted\"", "semi;colon",
                                           "hash#tag", "100%",       "no-break\u00a0space"};
    // Number 0 belongs to "First", so the names kept here get files 001 to 009.
    int n = 1;
    for (const std::string& name : kept) {
        EXPECT_EQ(paramNameProblem(name), "") << name;
        ASSERT_TRUE(addParamName(index, name, paramFileName(n++))) << name;
    }
    TParamNames table;
    // The index is read in the order in which names were added, so "First" leads.
    std::vector<std::string> expected = {"First"};
    expected.insert(expected.end(), kept.begin(), kept.end());
    EXPECT_EQ(readParamNames(index, table), expected);
}

TEST(ParamSets, SavingASetThatCannotBeWrittenKeepsTheOldOne) {
    TTempDir dir;
    const std::string path = dir.file("paramfile_000.ini");
    auto ext = sampleRecord();
    ASSERT_TRUE(saveParams(TMode::Find, path, *ext));
    const std::string old = dir.readFile("paramfile_000.ini");
    // The new pattern makes the record differ from the saved file, so a partly replaced file would
    // be noticed.
    setFixedText(ext->filePatterns[2], "*.new");
    {
        // A full disk: no write gets past the first bytes.
        test::TFileSizeLimit limit(16);
        EXPECT_FALSE(saveParams(TMode::Find, path, *ext));
    }
    EXPECT_EQ(dir.readFile("paramfile_000.ini"), old);
    // The limit ended with the block above, so the same record now goes through.
    ASSERT_TRUE(saveParams(TMode::Find, path, *ext));
    EXPECT_NE(dir.readFile("paramfile_000.ini").find("2=*.new"), std::string::npos);
}

TEST(ParamNames, NextNumberIsTheFirstGapOfTheLeadingRun) {
    struct Case {
        std::vector<const char*> files;
        int expected;
    };
    // The result is the smallest number from 0 up that is not in use. Files 0, 1 and 3 give 2,
    // files 2 and 1 give 0, and the order of entries does not matter. "nobar.ini" and
    // "paramfile_7.ini", which lacks the three digits, do not count, and a number used twice
    // counts once.
    const Case cases[] = {
        {{}, 0},
        {{"paramfile_000.ini", "paramfile_001.ini", "paramfile_003.ini"}, 2},
        {{"paramfile_002.ini", "paramfile_001.ini"}, 0},
        {{"paramfile_001.ini", "paramfile_000.ini"}, 2},
        {{"paramfile_000.ini", "nobar.ini", "paramfile_7.ini", "paramfile_001.ini"}, 2},
        {{"paramfile_000.ini", "paramfile_000.ini"}, 1},
    };
    for (const Case& c : cases) {
        TParamNames table;
        int i = 0;
        // Each file gets its own set name, because the table keeps only the first file of a
        // repeated name and the later ones would never be looked at.
        for (const char* f : c.files)
            table.add("set" + std::to_string(i++), f);
        EXPECT_EQ(nextParamNumber(table), c.expected) << c.files.size() << " files";
    }
    EXPECT_EQ(paramFileName(7), "paramfile_007.ini");
    EXPECT_EQ(paramFileName(0), "paramfile_000.ini");
    EXPECT_EQ(paramFileName(99), "paramfile_099.ini");
}

} // namespace
} // namespace ferrant
