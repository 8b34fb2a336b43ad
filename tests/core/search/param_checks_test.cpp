/*
 * Checks the validation that runs before a search starts, for the easy page, the extended page and
 * the duplicate search. Each test fills fixed-size tables, calls a check and compares both its
 * result and the messages sent to the host. The extended and duplicate checks gather their
 * problems into one error box, with lines joined by carriage returns, while the easy page stops at
 * its first problem. Folders are compared with regard to case, file patterns without.
 */
#include "core/search/search_params.h"
#include "core/support/recording_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ferrant {
namespace {

const std::string kMsg7 = "Enter and select at least one drive/folder to be searched.";
const std::string kMsg26 = "Enter text to be searched.";

// Fills the slots from 0 on and leaves later ones as they were, so a shorter second call would
// keep old entries behind the new ones. The table must have room for all the texts.
void setTable(TPatternTable& table, const std::vector<std::string>& texts) {
    for (std::size_t k = 0; k < texts.size(); ++k)
        setFixedText(table[k], texts[k]);
}

// An extended page whose folder lists were prepared: each folder checked, each with subfolders
// unless its text ends in "!" (taken off).
class TCheckExtPar : public ::testing::Test {
protected:
    // The tables must be filled before prepSearchDirs runs, since it prepares the lists from them
    // for the check. Calling this again overwrites rows from 0 on but does not empty the rows
    // beyond.
    void folders(const std::vector<std::string>& search, const std::vector<std::string>& excluded) {
        fill(ext->dirs, ext->dirSearch, ext->dirSubdirs, search);
        fill(ext->exclDirs, ext->exclDirSearch, ext->exclDirSubdirs, excluded);
        prepSearchDirs(false, *easy, *ext, true);
    }
    // Whether any folder is checked is passed in and not read from the tables, so a test can
    // provoke the missing-folder message even with a folder entered.
    bool check(TMode mode, bool anyChecked = true) {
        return checkExtPar(mode, *ext, anyChecked, textExclusions);
    }
    // These texts come without the "error: " prefix that the entries of host.calls() carry.
    std::vector<std::string> errors() const { return host.callsOf("error"); }

    test::TRecordingHost host;
    std::unique_ptr<EasyPar> easy = std::make_unique<EasyPar>();
    std::unique_ptr<ExtPar> ext = std::make_unique<ExtPar>();
    TPatternTable textExclusions{};

private:
    static void fill(TPathTable& paths, TFlagTable& search, TFlagTable& subdirs,
                     const std::vector<std::string>& rows) {
        for (std::size_t k = 0; k < rows.size(); ++k) {
            // The test for an empty row must come first, because back() on an empty string is
            // undefined.
            bool flat = !rows[k].empty() && rows[k].back() == '!';
            setFixedText(paths[k], flat ? rows[k].substr(0, rows[k].size() - 1) : rows[k]);
            search[k] = 1;
            subdirs[k] = flat ? 0 : 1;
        }
    }
};

TEST(CheckEasyPar, FolderThenTextInTextSearchMode) {
    test::TRecordingHost host;
    auto easy = std::make_unique<EasyPar>();
    // The text is missing here too, yet only the folder message appears in the list below: the
    // check returns at the first problem.
    EXPECT_FALSE(checkEasyPar(TMode::Text, *easy, false)); // the folder message alone
    EXPECT_TRUE(checkEasyPar(TMode::Find, *easy, true));   // no text needed outside text search
    EXPECT_TRUE(checkEasyPar(TMode::Same, *easy, true));
    EXPECT_FALSE(checkEasyPar(TMode::Text, *easy, true));
    setFixedText(easy->textPar.searchText, "needle");
    EXPECT_TRUE(checkEasyPar(TMode::Text, *easy, true));
    // "needle" is still entered, but in this mode only the hex field counts, and that one is
    // empty.
    easy->textPar.hexMode = 1; // hexadecimal mode: the digits count, not the decoded text
    EXPECT_FALSE(checkEasyPar(TMode::Text, *easy, true));
    setFixedText(easy->textPar.hexText, "0AFF");
    EXPECT_TRUE(checkEasyPar(TMode::Text, *easy, true));
    EXPECT_EQ(host.calls(),
              (std::vector<std::string>{"error: " + kMsg7, "error: " + kMsg26, "error: " + kMsg26}));
}

// Excluding a folder below the searched one is no conflict, since the rest of /data/ is still
// searched.
TEST_F(TCheckExtPar, CleanPagePasses) {
    folders({"/data/"}, {"/data/old/", "/other/"});
    setTable(ext->filePatterns, {"*.doc", "*.txt"});
    setTable(ext->exclPatterns, {"~*", "*.tmp"});
    EXPECT_TRUE(check(TMode::Find));
    EXPECT_TRUE(host.calls().empty());
}

// Lines are ordered by search folder and then by excluded folder. /home/u/ is excluded without its
// subfolders, but equality alone is enough for a conflict, while "/" covers both search folders
// from above.
TEST_F(TCheckExtPar, ExcludedFolderCoveringASearchFolder) {
    folders({"/data/", "/home/u/"}, {"/home/u/!", "/"});
    setTable(ext->filePatterns, {"*"});
    EXPECT_FALSE(check(TMode::Find));
    EXPECT_EQ(errors(), std::vector<std::string>{
                            "Search folder /data/ and excluded folder / are contradicting.\r"
                            "Search folder /home/u/ and excluded folder /home/u/ are contradicting.\r"
                            "Search folder /home/u/ and excluded folder / are contradicting."});
}

// Folders that differ only by case are two folders: neither equals nor covers the other.
TEST_F(TCheckExtPar, FoldersDifferingByCaseNeverContradict) {
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
        {{"/home/u/"}, {"/HOME/U/!"}},    {{"/C/data/"}, {"/C/Data/"}}, {{"/C/data/"}, {"/C/Data/!"}},
        {{"/C/Data/sub/"}, {"/C/data/"}}, {{"/ä/b/"}, {"/Ä/"}},
    };
    setTable(ext->filePatterns, {"*"});
    // Every round writes exactly one row to each table, so nothing of the round before is left
    // over.
    for (const auto& [search, excluded] : cases) {
        folders(search, excluded);
        EXPECT_TRUE(check(TMode::Find)) << search[0] << " / " << excluded[0];
    }
    EXPECT_TRUE(host.calls().empty());
}

// Excluding /data/ without subfolders leaves /data/sub/ to be searched, so the two do not
// conflict.
TEST_F(TCheckExtPar, ExclusionWithoutSubfoldersCoversOnlyItself) {
    folders({"/data/sub/"}, {"/data/!"});
    setTable(ext->filePatterns, {"*.c"});
    EXPECT_TRUE(check(TMode::Find));
}

TEST_F(TCheckExtPar, ExcludedPatternSwallowingASearchPattern) {
    folders({"/data/"}, {});
    // The outcome is that of matching the search pattern, taken as if it were a name, against the
    // excluded one: in "*.do?" the star takes "*" and the question mark takes the "c" of "*.doc".
    // Case is ignored, hence the conflict of Report.TXT with report.txt.
    setTable(ext->filePatterns, {"*", "*.doc", "*.do?", "Report.TXT"});
    setTable(ext->exclPatterns, {"*.do?", "report.txt", "*"});
    EXPECT_FALSE(check(TMode::Find));
    // "*" is a catch-all and contradicts nothing; "*.doc" does not swallow "*.do?".
    EXPECT_EQ(errors(), std::vector<std::string>{
                            "Search file *.doc and excluded file *.do? are contradicting.\r"
                            "Search file *.doc and excluded file * are contradicting.\r"
                            "Search file *.do? and excluded file *.do? are contradicting.\r"
                            "Search file *.do? and excluded file * are contradicting.\r"
                            "Search file Report.TXT and excluded file report.txt are contradicting.\r"
                            "Search file Report.TXT and excluded file * are contradicting."});
}

// The parts come in a fixed order: the missing folder, then folder conflicts, then pattern
// conflicts. All of them arrive in a single error call.
TEST_F(TCheckExtPar, ProblemsAreCollectedIntoOneMessage) {
    folders({"/data/"}, {"/data/!"});
    setTable(ext->filePatterns, {"*.iso"});
    setTable(ext->exclPatterns, {"*.ISO"});
    EXPECT_FALSE(check(TMode::Find, false));
    EXPECT_EQ(host.calls(),
              std::vector<std::string>{"error: " + kMsg7 + "\r" +
                                       "Search folder /data/ and excluded folder /data/ are contradicting.\r"
                                       "Search file *.iso and excluded file *.ISO are contradicting."});
}

TEST_F(TCheckExtPar, TextSearchChecksOptionExclusionsAndText) {
    folders({"/src/"}, {});
    setTable(ext->filePatterns, {"*.*", "*.exe", "lib*.so"});
    setTable(textExclusions, {"*.EXE", "*.so", "", "*.c"}); // the empty slot ends the table
    setFixedText(ext->textPar.searchText, "main");
    EXPECT_TRUE(check(TMode::Find)); // the options' exclusions matter in text search only
    EXPECT_FALSE(check(TMode::Text));
    const std::string lines =
        "Search file *.exe and excluded file *.EXE are contradicting (from Options-Window).\r"
        "Search file lib*.so and excluded file *.so are contradicting (from Options-Window).";
    EXPECT_EQ(errors(), std::vector<std::string>{lines});

    // The host keeps collecting calls, so without clearing it the next comparison would also see
    // the earlier box.
    host.clear();
    setFixedText(ext->textPar.searchText, "");
    EXPECT_FALSE(check(TMode::Text));
    // The message about the missing text comes last, after the conflict lines.
    EXPECT_EQ(errors(), std::vector<std::string>{lines + "\r" + kMsg26});
    host.clear();
    EXPECT_FALSE(check(TMode::Same, false)); // no text check outside text search
    EXPECT_EQ(errors(), std::vector<std::string>{kMsg7});
}

// Gives one more line than there are carriage returns, so a separator at the very end would show
// up as an extra empty line and break the line counts in the tests below.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t cr; (cr = text.find('\r', start)) != std::string::npos; start = cr + 1)
        lines.push_back(text.substr(start, cr - start));
    lines.push_back(text.substr(start));
    return lines;
}

// The length is tested before a line is added and not after, so the finished text may pass the
// limit by part of one line. Fifty folders are offered so that the limit, and not the end of the
// list, stops the output.
TEST_F(TCheckExtPar, FolderLinesStopPastSevenHundredBytes) {
    std::vector<std::string> many;
    // Two-digit numbers keep all names, and so all message lines, equally long, which the byte
    // counts below depend on.
    for (int k = 10; k < 60; ++k)
        many.push_back("/f" + std::to_string(k) + "/");
    folders(many, {"/"});
    setTable(ext->filePatterns, {"*"});
    EXPECT_FALSE(check(TMode::Find));
    ASSERT_EQ(errors().size(), 1u);
    // Each line is 60 bytes and its carriage return one more: 11 lines make 671 bytes, room for
    // a twelfth (732), and then no more.
    std::vector<std::string> lines = splitLines(errors()[0]);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], "Search folder /f10/ and excluded folder / are contradicting.");
    EXPECT_EQ(lines[11], "Search folder /f21/ and excluded folder / are contradicting.");
}

TEST_F(TCheckExtPar, PatternLinesStopPastEightHundredBytesOfTheWholeMessage) {
    std::vector<std::string> patterns;
    for (int k = 10; k < 60; ++k)
        patterns.push_back("*.x" + std::to_string(k));
    setTable(ext->filePatterns, patterns);
    setTable(ext->exclPatterns, {"*.x*"});
    // A search folder without exclusions adds no folder lines, so the pattern lines start from an
    // empty message.
    folders({"/a/"}, {});
    EXPECT_FALSE(check(TMode::Find));
    ASSERT_EQ(errors().size(), 1u);
    // 59 bytes a line and a carriage return: 13 lines are 780 bytes, the 14th is the last.
    std::vector<std::string> lines = splitLines(errors()[0]);
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[13], "Search file *.x23 and excluded file *.x* are contradicting.");

    // The limit counts what the folder lines collected before: 732 bytes leave room for two.
    host.clear();
    std::vector<std::string> many;
    for (int k = 10; k < 60; ++k)
        many.push_back("/f" + std::to_string(k) + "/");
    // Row 0 with /a/ is overwritten, and "/" now covers all fifty folders. The pattern tables keep
    // their contents from above. After the 732 bytes of folder lines, two pattern lines of 60
    // bytes lead to 792 and then 852, where the output stops.
    folders(many, {"/"});
    EXPECT_FALSE(check(TMode::Find));
    lines = splitLines(errors().at(0));
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[12], "Search file *.x10 and excluded file *.x* are contradicting.");
    EXPECT_EQ(lines[13], "Search file *.x11 and excluded file *.x* are contradicting.");
}

// The first flag stands for the source folders and the second for the search folders, and each
// missing one adds its own line. The "*" filter conflicts with nothing here either.
TEST(CheckDupSetPar, FoldersAndFilters) {
    test::TRecordingHost host;
    auto dup = std::make_unique<DupSetPar>();
    setTable(dup->fileFilters, {"*.jpg", "*"});
    setTable(dup->exclPatterns, {"*.JPG"});
    EXPECT_FALSE(checkDupSetPar(*dup, false, false));
    EXPECT_EQ(host.calls(),
              std::vector<std::string>{"error: Enter and select at least one source folder.\r"
                                       "Enter and select at least one search folder.\r"
                                       "Source file filter *.jpg and Exclude file *.JPG are contradicting."});
    host.clear();
    // Replacing the only excluded pattern removes the conflict with *.jpg, so from here on the
    // folder flags alone decide.
    setFixedText(dup->exclPatterns[0], "*.png");
    EXPECT_FALSE(checkDupSetPar(*dup, true, false));
    EXPECT_EQ(host.calls(), std::vector<std::string>{"error: Enter and select at least one search folder."});
    host.clear();
    EXPECT_TRUE(checkDupSetPar(*dup, true, true));
    EXPECT_TRUE(host.calls().empty());
}

} // namespace
} // namespace ferrant
