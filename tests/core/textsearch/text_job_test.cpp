// The text search job on fixture trees: the records it writes, their lines, numbers and colours,
// the whole-word and fast searches, and the faults it mends (fallback of a failed partial match,
// matches and words across read blocks).

#include "core/engine/archive_reader_hook.h"
#include "core/support/archive_maker.h"
#include "text_harness.h"

#include <filesystem>

using namespace std::string_literals;

namespace ferrant::test {
namespace {

using TRows = std::vector<std::string>;
constexpr std::size_t kRead = 524287; // bytes per read block

TEST(TextJob, PlainSearchFindsTextWithoutCaseAndInUtf16) {
    TTextEnv env;
    env.tree.addFileWithContent("upper.txt", "x ABC y\n");
    // The literal is split after \xfe because a hex escape takes in every hex digit that follows,
    // and a is one. The s suffix covers both parts and keeps the 0 bytes, which makes 10 bytes.
    env.tree.addFileWithContent("utf16.txt", "\xff\xfe"
                                             "a\0b\0c\0\n\0"s);
    env.tree.addFileWithContent("none.txt", "ab c\n");
    env.text("abc");
    env.tp().showFoundLine = 1;
    TRows rows = env.run();
    // Sorting makes the check independent of which file is searched first. It also parts the line
    // rows from their file rows, so this check does not tell which line belongs to which file.
    std::sort(rows.begin(), rows.end());
    // In the UTF-16 line the 0 bytes between the letters come out as blanks, the one behind c is
    // trimmed, and the two leading bytes stay.
    EXPECT_EQ(rows, (TRows{"B:x ABC y",
                           "B:\xff\xfe"
                           "a b c",
                           "F:upper.txt", "F:utf16.txt"}));
    EXPECT_EQ(env.hits, 2);
    EXPECT_EQ(env.foundFiles, 2);
    // Whole file sizes are added up, and just for files with a hit: none.txt adds nothing.
    EXPECT_EQ(env.foundSize, 8 + 10);

    env.tp().caseSensitive = 1;
    EXPECT_EQ(env.run(), (TRows{"F:utf16.txt", "B:\xff\xfe"
                                               "a b c"}))
        << "abc is not ABC";
    env.text("abd");
    EXPECT_EQ(env.run(), TRows{}) << "a file without the text adds no record";
    // The host's calls add up over the runs of one env, so a single entry also shows that the two
    // runs with hits gave no such line.
    EXPECT_EQ(env.host.callsOf("info-line"), (std::vector<std::string>{"No text found."}));
}

TEST(TextJob, HexPatternMatchesZeroBytesWhileTextModePassesThemOver) {
    TTextEnv env;
    env.tree.addFileWithContent("zero-a.bin", "xx\0Ayy"s);
    // Has a blank where the pattern has its 0 byte, so it must stay out of the list.
    env.tree.addFileWithContent("plain-a.bin", "xx Ayy"s);
    env.hex("\0A"s, "0041");
    EXPECT_EQ(env.run(), TRows{"F:zero-a.bin"});
    EXPECT_EQ(env.host.callsOf("searchText"), (std::vector<std::string>{"0041 (Hex)"}));

    TTextEnv text;
    // Both 0 bytes between A and B are passed over, so ab matches although its letters are not
    // neighbours.
    text.tree.addFileWithContent("split.bin", "xA\0\0By"s);
    text.tree.addFileWithContent("apart.bin", "xA\x01By"s);
    text.text("ab");
    EXPECT_EQ(text.run(), TRows{"F:split.bin"});
}

TEST(TextJob, ThreeHitsOnTwoLinesGiveOneFileRecordAndTwoLines) {
    TTextEnv env;
    env.tree.addFileWithContent("a.txt", "cat and cat\n\tno\ncat again");
    env.text("cat");
    env.tp().showFoundLine = 1;
    env.tp().showLineNumber = 1;
    EXPECT_EQ(env.run(), (TRows{"F:a.txt", "B:1:cat and cat", "B:3:cat again"}))
        << "numbered from 1; the last line without a line feed keeps its number";
    EXPECT_EQ(env.hits, 3);
    EXPECT_EQ(env.foundTextLines, 3);
    EXPECT_EQ(env.host.labels().foundText, "3");
}

TEST(TextJob, LinesBeforeAndAfterAroundNeighbouringHits) {
    TTextEnv env;
    env.tree.addFileWithContent("a.txt", "l1\nl2\nl3\nl4\nhit5\nhit6\nl7\nl8\nl9\n");
    env.text("hit");
    env.tp().showLineNumber = 1;
    env.tp().showFoundLine = 1;
    env.lines(2, 1);
    EXPECT_EQ(env.run(), (TRows{"F:a.txt", "B:3:l3", "B:4:l4", "R:5:hit5", "R:6:hit6", "B:7:l7"}));
}

TEST(TextJob, LinesBeforeKeepTheirOwnNumbersAcrossBlankLines) {
    TTextEnv env;
    env.tree.addFileWithContent("a.txt", "one\n\n  \ntwo\n\nhit\n");
    env.text("hit");
    env.tp().showLineNumber = 1;
    env.lines(2, 0);
    EXPECT_EQ(env.run(), (TRows{"F:a.txt", "B:1:one", "B:4:two", "R:6:hit"}));
}

TEST(TextJob, BlankLineAfterAHitIsContextInThePlainFormButPassedOverInTheFirstOccurrenceForm) {
    const std::string content = "hit\n\nnext\nlast\n";
    TTextEnv env;
    env.tree.addFileWithContent("a.txt", content);
    env.text("hit");
    env.tp().showLineNumber = 1;
    env.lines(0, 2);
    EXPECT_EQ(env.run(), (TRows{"F:a.txt", "R:1:hit", "B:2:", "B:3:next"}));
    env.tp().firstOnly = 1;
    EXPECT_EQ(env.run(), (TRows{"F:a.txt", "R:1:hit", "B:3:next", "B:4:last"}));
}

TEST(TextJob, FirstOccurrenceOnlyStopsAtTheFirstHitOfEachFile) {
    TTextEnv env;
    env.tree.addFileWithContent("a.txt", "a\nhit one\nb\nhit two\nc\n");
    env.text("HIT");
    env.tp().firstOnly = 1;
    env.tp().showLineNumber = 1;
    env.lines(1, 1);
    EXPECT_EQ(env.run(), (TRows{"F:a.txt", "B:1:a", "R:2:hit one", "B:3:b"}));
    EXPECT_EQ(env.hits, 1);
}

TEST(TextJob, LineTextsAreTrimmedFreedOfControlBytesAndCut) {
    TTextEnv env;
    const std::string longLine = "  hit" + std::string(300, 'x') + "\n";
    env.tree.addFileWithContent("a.txt", "\t hit\x01tab\r\n" + longLine);
    env.text("hit");
    env.tp().showFoundLine = 1;
    // The control byte inside the line becomes a blank. The cut at 150 bytes comes after the
    // trimming: 3 for hit and 147 x. Cutting first would leave 145 x.
    EXPECT_EQ(env.run(), (TRows{"F:a.txt", "B:hit tab", "B:hit" + std::string(147, 'x')}));
}

TEST(TextJob, FailedPartialMatchFallsBack) {
    TTextEnv env;
    env.tree.addFileWithContent("a.txt", "aaab");
    env.tree.addFileWithContent("b.txt", "abababac");
    env.tree.addFileWithContent("c.txt", "a\0a\0a\0b\0"s);
    env.text("aab");
    TRows rows = env.run();
    std::sort(rows.begin(), rows.end());
    // In aaab the third a does not fit the b of aab. The last two a must stay matched; starting
    // anew at the third would leave one a before the b and miss the hit at offset 1. c.txt is the
    // same with 0 bytes in between.
    EXPECT_EQ(rows, (TRows{"F:a.txt", "F:c.txt"}));
    env.text("ababac");
    // In abababac five bytes match, ababa, then b comes instead of c. Falling back to the three
    // bytes aba lets b, a and c complete the match at offset 2.
    EXPECT_EQ(env.run(), TRows{"F:b.txt"});
}

TEST(TextJob, MatchesAndWordsAcrossReadBlocksAreFound) {
    // For each way of cutting the text by the block boundary.
    const std::string word = "needle";
    // cut is the number of the word's bytes in the first block: 1 gives n and eedle, 5 gives needl
    // and e.
    for (std::size_t cut = 1; cut < word.size(); ++cut) {
        TTextEnv env;
        std::string content(kRead - cut, 'x');
        // The whole-word run needs this separator; with an x here the word would be xneedle.
        content[kRead - cut - 1] = ' ';
        content += word + " tail\n";
        env.tree.addFileWithContent("a.txt", content);
        env.text(word);
        EXPECT_EQ(env.run(), TRows{"F:a.txt"}) << "plain, cut " << cut;
        env.tp().wholeWords = 1;
        EXPECT_EQ(env.run(), TRows{"F:a.txt"}) << "whole word, cut " << cut;
        EXPECT_EQ(env.hits, 1);
    }
    // A word that runs on across the boundary is not the shorter pattern.
    TTextEnv env;
    // needle fills the last six bytes of the first block, so whether the word ends there shows
    // only in the next block.
    env.tree.addFileWithContent("a.txt", std::string(kRead - 6, ' ') + "needlework\n");
    env.text(word);
    env.tp().wholeWords = 1;
    EXPECT_EQ(env.run(), TRows{});
}

TEST(TextJob, WholeWordsEndAtSeparators) {
    struct TCase {
        std::string content;
        std::int64_t hits;
    };
    // The last two cases show a 0 byte as a separator: it parts two words in one, and in the other
    // it keeps c, a and t from forming cat, unlike in the plain search.
    const std::vector<TCase> cases = {
        {"the cat.", 1}, {"(cat)", 1},   {"a cat", 1},   {"cats", 0},      {"concat", 0},
        {"cat\nx", 1},   {"CAT;dog", 1}, {"x-cat-y", 1}, {"cat\0cat"s, 2}, {"c\0a\0t\0"s, 0},
    };
    for (const TCase& c : cases) {
        TTextEnv env;
        env.tree.addFileWithContent("a.txt", c.content);
        env.text("cat");
        env.tp().wholeWords = 1;
        env.run();
        EXPECT_EQ(env.hits, c.hits) << c.content;
    }
}

TEST(TextJob, WholeWordLinesAndTheLastWordOfAFile) {
    TTextEnv env;
    env.tree.addFileWithContent("a.txt", "one cat\nno\ncats\nthe cat");
    env.text("cat");
    env.tp().wholeWords = 1;
    env.tp().showLineNumber = 1;
    env.lines(1, 0);
    EXPECT_EQ(env.run(), (TRows{"F:a.txt", "R:1:one cat", "B:3:cats", "R:4:the cat"}));
    EXPECT_EQ(env.hits, 2);
}

TEST(TextJob, FastSearchCountsOccurrencesWithoutLines) {
    TTextEnv env;
    env.tree.addFileWithContent("a.txt", "Cat cat\ncAT x catcat\n");
    env.text("cat");
    env.tp().fastSearch = 1;
    env.tp().showFoundLine = 1; // not possible with the dialog: the fast search has no lines
    EXPECT_EQ(env.run(), TRows{"F:a.txt"});
    // Two on the first line, cAT, and two in catcat, where the second begins right behind the
    // first.
    EXPECT_EQ(env.hits, 5);
    env.tp().firstOnly = 1;
    env.tree.addFileWithContent("b.txt", "cat cat");
    env.run();
    EXPECT_EQ(env.hits, 2) << "at most one hit per file";
    env.tp().firstOnly = 0;
    env.tp().caseSensitive = 1;
    env.run();
    // Again 5, but from other hits: three in a.txt, cat and the two in catcat, and two in b.txt.
    EXPECT_EQ(env.hits, 5);
}

TEST(TextJob, ColoursMarkHitLinesOnlyWhenContextIsShown) {
    TTextEnv env;
    env.tree.addFileWithContent("a.txt", "ctx\nhit\n");
    env.text("hit");
    env.tp().showFoundLine = 1;
    // Without context rows a hit line is blue, so its colour alone does not tell that it is a hit.
    EXPECT_EQ(env.run(), (TRows{"F:a.txt", "B:hit"}));
    env.lines(1, 0);
    EXPECT_EQ(env.run(), (TRows{"F:a.txt", "B:ctx", "R:hit"}));
}

TEST(TextJob, LargeFilesShowTheirOwnProgress) {
    TTextEnv env;
    env.tree.addFile("big.txt", 5242881);
    env.text("never in the fixture");
    env.run();
    const std::vector<std::string> labels = env.host.callsOf("fileLabel");
    // One call names the size, the other empties the label again.
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0], "Searching file of size: " + getSizeText(5242881));
    EXPECT_EQ(labels[1], "");
    EXPECT_EQ(env.host.callsOf("fileProgress").back(), "100");
}

TEST(TextJob, ArchiveMembersAreExtractedSearchedAndDeleted) {
    installArchiveReader();
    TTextEnv env;
    options().searchArchives = 1;
    writeArchive(env.tree.path("pack.zip"), TTestFormat::Zip,
                 {fileMember("docs/inner.txt", "a\nthe needle\n"), fileMember("other.txt", "nothing")});
    env.text("needle");
    env.tp().showLineNumber = 1;
    TRows rows = env.run();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], "B:2:the needle");
    TTextRecord rec;
    // The member's row: kind 6 with its path, and the line row keeps the member's fields.
    {
        // run() hands back row texts only, so the job runs again here for its raw records. It
        // relies on the search folder that env.run() set before, and the block ends the job before
        // the temp folder is looked through.
        TText job(true, *env.ext, *env.easy);
        job.Go();
        ASSERT_EQ(job.resultList()->Count(), 2);
        std::memcpy(&rec, job.resultList()->Get(0), sizeof rec);
        EXPECT_EQ(rec.file.kind, kKindArchiveMember);
        EXPECT_EQ(shortString(rec.file.member.memberPath), "docs/inner.txt");
        std::memcpy(&rec, job.resultList()->Get(1), sizeof rec);
        EXPECT_EQ(rec.file.kind, kKindTextLine);
        EXPECT_EQ(shortString(rec.file.member.memberPath), "docs/inner.txt");
        EXPECT_EQ(rec.file.inArchive, 1);
    }
    // Nothing is left of the extracted members.
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::recursive_directory_iterator(env.temp.root()))
        if (e.is_regular_file()) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{});
}

} // namespace
} // namespace ferrant::test

namespace ferrant::test {
namespace {

TEST(TextJob, StopKeepsWhatWasFoundUntilThen) {
    TTextEnv env;
    std::string big(6 * 1024 * 1024, 'x');
    // Six bytes replace six, so the size stays and the second hit lies 10 bytes before the end,
    // far behind the point of the stop.
    big.replace(10, 6, "needle");
    big.replace(big.size() - 10, 6, "needle");
    env.tree.addFileWithContent("a.txt", big);
    env.tree.addFileWithContent("z/b.txt", "needle");
    env.text("needle");
    env.host.onProcessEvents = [&env] {
        // Stop once the large file's search is under way.
        if (env.host.callsOf("fileProgress").size() > 1 && env.host.stopHandler()) env.host.stopHandler()();
    };
    EXPECT_EQ(env.run(), TRows{"F:a.txt"}) << "the folder below is not searched any more";
    EXPECT_EQ(env.hits, 1) << "the end of the large file is not searched";
}

} // namespace
} // namespace ferrant::test
