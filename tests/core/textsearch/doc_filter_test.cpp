// The document filters: loading them from a folder, the RTF and PDF filters built with the
// programs, and the text search through them (a document whose conversion fails is searched as
// it is).

#include "core/support/one_page_pdf.h"
#include "core/textsearch/doc_filters.h"
#include "text_harness.h"

#include <filesystem>
#include <fstream>

namespace ferrant::test {
namespace {

// The folder the filters are built into.
std::string filterFolder() {
    return FERRANT_FILTER_DIR;
}

// Gives bare file names without their folders, and throws when folder does not exist.
std::vector<std::string> filesBelow(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out.push_back(e.path().filename().string());
    return out;
}

// Loads the real filters before each test; a failed assertion in SetUp keeps the test body from
// running. Slot 0 is the PDF filter and slot 1 the RTF filter.
class DocFilters : public ::testing::Test {
protected:
    void SetUp() override {
        filters.load(filterFolder());
        ASSERT_TRUE(filters.loaded(0)) << "PDF2TXT.so in " << filterFolder();
        ASSERT_TRUE(filters.loaded(1)) << "RTF2TXT.so in " << filterFolder();
    }
    // Answers the converted text, or "<failed>" when the filter refuses, so both outcomes fit one
    // string comparison. Each call converts to the same out.txt.
    std::string convert(const std::string& name, const std::string& content) {
        const std::string src = tree.addFileWithContent(name, content);
        const std::string dest = tree.path("out.txt");
        if (!filters.convert(src, dest)) return "<failed>";
        std::ifstream in(dest, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    TDocFilters filters;
    TFixtureTree tree;
};

TEST_F(DocFilters, RtfTextWithoutItsControlWords) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}{\colortbl;\red0\green0\blue0;}\f0 Hello\par World})",
         "Hello\nWorld"},
        {R"({\rtf1 caf\'e9 \'80 10\'b0})", "caf\xc3\xa9 \xe2\x82\xac 10\xc2\xb0"},
        {R"({\rtf1 a\u8364?b\uc2\u8364xyc\u-4064?})", "a\xe2\x82\xac"
                                                      "b\xe2\x82\xac"
                                                      "c\xef\x80\xa0"},
        {R"({\rtf1 x{\*\generator Writer;}{\info{\title T}}y{\pict\pngblip 0a0b}z\tab q})", "xyz\tq"},
        {R"({\rtf1 \{braces\} and \\ back{\b bold}\line end})", "{braces} and \\ backbold\nend"},
        {R"({\rtf1 {\field{\*\fldinst HYPERLINK "x"}{\fldrslt link}}})", "link"},
        {R"({\rtf1 a\bin3 {}\b})", "ab"},
    };
    for (const auto& [rtf, text] : cases)
        EXPECT_EQ(convert("doc.rtf", rtf), text) << rtf;
    EXPECT_EQ(convert("plain.rtf", "no rtf at all"), "<failed>");
    // The successful cases above left an out.txt behind, so this also requires a failed conversion
    // to remove an older result.
    EXPECT_FALSE(std::filesystem::exists(tree.path("out.txt"))) << "a failed conversion leaves no file";
}

TEST_F(DocFilters, PdfTextComesThroughPoppler) {
    const std::string text = convert("doc.pdf", makeOnePagePdf("Hello needle"));
    EXPECT_NE(text.find("Hello needle"), std::string::npos) << text;
    EXPECT_EQ(convert("broken.pdf", "%PDF-1.4 not really"), "<failed>");
    // The content is a valid PDF, so only the extension can cause this failure.
    EXPECT_EQ(convert("doc.txt", makeOnePagePdf("x")), "<failed>") << "no filter for the extension";
}

// Each document shows a different path: report.PDF has the word only as hexadecimal digits,
// broken.pdf cannot be converted and is searched as raw bytes, and letter.rtf has it once in the
// font table, which conversion drops, and once spelled with \'65 for "e", which only conversion
// turns into a match.
TEST_F(DocFilters, TheTextSearchSearchesConvertedDocumentsAndFallsBackOnFailure) {
    TTextEnv env;
    env.tree.addFileWithContent("report.PDF", makeOnePagePdf("the needle inside"));
    env.tree.addFileWithContent("broken.pdf", "%PDF-1.4 garbage with a needle");
    env.tree.addFileWithContent("letter.rtf", R"({\rtf1 {\fonttbl needle}no match\par the ne\'65dle})");
    env.text("needle");
    env.tp().showLineNumber = 1;
    env.searchIn({{"", true}});
    {
        TText job(true, *env.ext, *env.easy);
        // The job gets a pointer; filters belongs to the fixture and so outlives the job.
        job.setDocFilters(&filters);
        job.Go();
        std::vector<std::string> rows;
        for (std::int64_t i = 0; i < job.resultList()->Count(); ++i) {
            TTextRecord rec;
            // The record is copied out of the list's raw bytes before its fields are read.
            std::memcpy(&rec, job.resultList()->Get(i), sizeof rec);
            rows.push_back(rec.file.kind == kKindTextLine ? std::string(shortString(rec.lineText))
                                                          : env.rowText(job.resultList()->Get(i)));
        }
        // Sorting makes the comparison independent of the order in which files were found. It also
        // puts the text lines, which start with a digit, before the file names.
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, (std::vector<std::string>{"1:%PDF-1.4 garbage with a needle", "1:the needle inside",
                                                  "2:the needle", "broken.pdf", "letter.rtf", "report.PDF"}));
        EXPECT_EQ(job.hitCount(), 3);
    }
    // Checked after the block above has ended, so the job is already destroyed.
    EXPECT_EQ(filesBelow(env.temp.root()), std::vector<std::string>{}) << "converted texts are deleted";

    // Without the filters the documents are searched as they are.
    TDocFilters none;
    // The folder does not exist, so no filter is loaded.
    none.load(env.tree.path("no-filters-here/"));
    EXPECT_FALSE(none.loaded(0));
    TText plain(true, *env.ext, *env.easy);
    plain.setDocFilters(&none);
    plain.Go();
    // report.PDF gives no hit now because its text is stored as hexadecimal digits, and the \'65
    // spelling in letter.rtf does not match either.
    EXPECT_EQ(plain.hitCount(), 2) << "the broken PDF and the RTF's font table hold the word in their bytes";
}

} // namespace
} // namespace ferrant::test
