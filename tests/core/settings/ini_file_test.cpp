/*
 * Checks TIniFile, which keeps ini text as lines that can be read, changed and written back. Most
 * tests parse a literal, call the typed readers or the writers and compare values or the whole
 * text. The last one goes through real files and also looks at what is left in the folder. Names
 * are matched without regard to case throughout, while their spelling is kept.
 */
#include "core/settings/ini_file.h"
#include "core/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ferrant {
namespace {

using test::TTempDir;

TEST(IniFile, ReadsSectionsKeysAndValuesIgnoringCase) {
    TIniFile ini;
    ini.parse(
        "; a comment\r\n[Main]\r\nmaxThreads = 7 \r\nName=  two words  \r\n\r\n[OPT]\nuseArchiveOpt=1\n");
    EXPECT_EQ(ini.readInteger("MAIN", "MAXTHREADS", 5), 7);
    EXPECT_EQ(ini.readString("main", "name", "x"), "two words");
    // value gives the raw text behind '=', spaces included; readString trims it.
    EXPECT_EQ(ini.value("Main", "Name").value(), "  two words  ");
    EXPECT_TRUE(ini.readBool("opt", "useArchiveOpt", false));
    EXPECT_EQ(ini.readString("MAIN", "missing", "def"), "def");

    // readString also removes one pair of equal quotes around the trimmed value. Mixed quotes and
    // a single quote character stay, because they form no pair.
    TIniFile quoted;
    quoted.parse("[MAIN]\ndataPath = \"/home/me/My Data\" \ntempPath='/t'\nodd=\"x'\nlone=\"\n");
    EXPECT_EQ(quoted.readString("MAIN", "dataPath", ""), "/home/me/My Data");
    EXPECT_EQ(quoted.readString("MAIN", "tempPath", ""), "/t");
    EXPECT_EQ(quoted.readString("MAIN", "odd", ""), "\"x'");
    EXPECT_EQ(quoted.readString("MAIN", "lone", ""), "\"");
    EXPECT_EQ(quoted.value("MAIN", "dataPath").value(), " \"/home/me/My Data\" ");
    EXPECT_FALSE(ini.value("NoSuch", "maxThreads").has_value());
    EXPECT_EQ(ini.sectionNames(), (std::vector<std::string>{"Main", "OPT"}));
}

// The whole value has to be a decimal number, apart from spaces around it. 9223372036854775808 is
// one above the largest 64-bit value and gives the default instead of wrapping.
TEST(IniFile, IntegerValuesThatAreNotIntegersGiveTheDefault) {
    struct Case {
        const char* value;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"12", 12},
        {" -5 ", -5},
        {"+3", 3},
        {"12abc", 99},
        {"abc", 99},
        {"", 99},
        {"1.5", 99},
        {"0x10", 99},
        {"--1", 99},
        {"+-1", 99},
        {"1 2", 99},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", 99},
    };
    for (const Case& c : cases) {
        TIniFile ini;
        ini.parse(std::string("[S]\nk=") + c.value + "\n");
        EXPECT_EQ(ini.readInt64("S", "k", 99), c.expected) << "value '" << c.value << "'";
    }
    TIniFile ini;
    ini.parse("[S]\nbig=3000000000\nzero=0\nneg=-1\nword=yes\n");
    // 3000000000 is above 2147483647, so readInteger returns the default rather than a cut-off
    // number.
    EXPECT_EQ(ini.readInteger("S", "big", 4), 4) << "out of int range";
    EXPECT_FALSE(ini.readBool("S", "zero", true));
    EXPECT_TRUE(ini.readBool("S", "neg", false));
    // "yes" is no number, so the result follows the default; both defaults are tried to show that.
    EXPECT_TRUE(ini.readBool("S", "word", true));
    EXPECT_FALSE(ini.readBool("S", "word", false));
}

TEST(IniFile, EntriesKeepFileOrderDuplicatesAndRawValues) {
    TIniFile ini;
    ini.parse("[ParPaths]\n0=/a/\n0_ParPathSearch=1\nx=a=b\nx=second\n[Other]\nk=v\n[parpaths]\nlate=1\n");
    const auto e = ini.entries("PARPATHS");
    // Stops the test before the indexing below can run past the end.
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[0].key, "0");
    EXPECT_EQ(e[2].value, "a=b") << "the value is everything behind the first '='";
    EXPECT_EQ(e[3].value, "second");
    EXPECT_EQ(e[4].key, "late") << "a repeated section reads as part of the first";
    EXPECT_EQ(ini.value("ParPaths", "x").value(), "a=b") << "lookup finds the first duplicate";
}

TEST(IniFile, WritingKeepsCommentsAndUnchangedLines) {
    TIniFile ini;
    ini.parse("; keep me\n[A]\nk = old\n  spaced=  raw \n\n[B]\n# also kept\n");
    // A changed line is rewritten as key=value with the key's old spelling. A new key goes behind
    // the last non-blank line of its section, so "added" lands ahead of the blank line, and a new
    // section goes to the end.
    ini.writeString("a", "K", "new");
    ini.writeString("A", "added", "1");
    ini.writeString("C", "fresh", "x");
    ini.writeInteger("B", "n", -42);
    EXPECT_EQ(ini.text(),
              "; keep me\n[A]\nk=new\n  spaced=  raw \nadded=1\n\n[B]\n# also kept\nn=-42\n[C]\nfresh=x\n");
}

TEST(IniFile, DeleteKeyAndEraseSection) {
    TIniFile ini;
    ini.parse("[ParamNames]\nOne=paramfile_000.ini\nTwo=paramfile_001.ini\none=dup\n[X]\na=1\n");
    // One call removes both "One" and the duplicate "one", so the second call finds nothing and
    // returns false.
    EXPECT_TRUE(ini.deleteKey("paramnames", "ONE"));
    EXPECT_FALSE(ini.deleteKey("paramnames", "ONE"));
    EXPECT_EQ(ini.keys("ParamNames"), std::vector<std::string>{"Two"});
    ini.eraseSection("x");
    EXPECT_FALSE(ini.hasSection("X"));
    EXPECT_EQ(ini.text(), "[ParamNames]\nTwo=paramfile_001.ini\n");
}

TEST(IniFile, FileRoundTripAndAtomicWrite) {
    TTempDir dir;
    TIniFile ini;
    EXPECT_TRUE(ini.load(dir.file("missing.ini"))) << "a missing file reads as empty";
    EXPECT_TRUE(ini.sectionNames().empty());

    ini.writeString("ParamNames", "My set", "paramfile_000.ini");
    ASSERT_TRUE(ini.writeToFile(dir.file("frnPar.ini")));
    EXPECT_EQ(dir.readFile("frnPar.ini"), "[ParamNames]\nMy set=paramfile_000.ini\n");

    // The file comes in with CRLF line ends and is written back with LF alone.
    dir.writeFile("frnPar.ini", "[ParamNames]\r\nA=1\r\n");
    TIniFile again;
    ASSERT_TRUE(again.load(dir.file("frnPar.ini")));
    again.writeString("ParamNames", "B", "2");
    ASSERT_TRUE(again.writeToFile(dir.file("frnPar.ini")));
    EXPECT_EQ(dir.readFile("frnPar.ini"), "[ParamNames]\nA=1\nB=2\n");

    // Nothing but the target is left in the folder.
    int files = 0;
    // A temporary file used for the write must be gone afterwards, so exactly one entry may
    // remain.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.folder()))
        ++files;
    EXPECT_EQ(files, 1);

    EXPECT_FALSE(ini.writeToFile(dir.file("no/such/folder/x.ini")));
}

} // namespace
} // namespace ferrant
