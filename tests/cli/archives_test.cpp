// ferrant-cli find inside archives made by the system's own archivers (zip, 7z, tar, bsdtar).

#include "cli_runner.h"
#include "core/archives/handmade_archives.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ferrant::test {
namespace {

// Each test starts from a folder of small archives that hold the same two text files, made by the
// system's archivers in one shell script and, for CAB, LZH and RAR, from bytes built in memory.
// SetUp fills the folders, then find() runs ferrant-cli over the archive folder and turns its
// tab-separated lines into short sorted rows that the tests compare whole. It also leaves the raw
// result in last, which the tests read for exit code, stderr and full fields, so they look at it
// before calling find() again.
class CliArchives : public ::testing::Test {
protected:
    void SetUp() override {
        src = box.tree.addFolder("src");
        box.tree.addFileWithContent("src/a.txt", "alpha\n");
        box.tree.addFileWithContent("src/sub/b.txt", "bravo bravo\n");
        box.tree.addFileWithContent("doc/[Content_Types].xml", "<Types/>");
        box.tree.addFileWithContent("doc/word/document.txt", "words");
        arc = box.tree.addFolder("arc");
        // These are quoted folder paths ending in a slash, so a bare name can follow:
        // '/x/arc/'pack.zip reaches the shell as one word.
        const std::string s = shellQuote(src), d = shellQuote(box.tree.path("doc")), a = shellQuote(arc);
        // With set -e a failing archiver ends the shell before runShell's line stores the exit
        // status, so exitCode keeps its initial -1 and the assert below fails.
        const std::string script =
            "set -e; cd " + s + "; zip -qr " + a + "pack.zip a.txt sub; 7z a -bd -bso0 " + a +
            "pack.7z a.txt sub; tar cf " + a + "pack.tar a.txt sub; tar czf " + a + "pack.tgz a.txt sub; " +
            "bsdtar --format zip -cf " + a + "bsd.jar a.txt; cd " + d + "; zip -qr " + a +
            "report.docx . ; " +
            // A self-extracting archive: an executable stub with a ZIP appended.
            "{ printf MZ; head -c 4094 /dev/zero; cat " + a + "pack.zip; } > " + a + "setup.EXE; " +
            "{ printf MZ; head -c 9000 /dev/zero; } > " + a + "plain.exe";
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a
        // half-filled folder.
        const TCliResult made = box.runShell(script);
        ASSERT_EQ(made.exitCode, 0) << made.err;
        // No installed tool writes CAB, LZH or RAR: these are built byte by byte.
        const std::vector<THandMember> members = {{"a.txt", "alpha\n"}, {"sub\\b.txt", "bravo bravo\n"}};
        // The CAB and LZH members are stored with a backslash, yet the tests expect sub/b.txt, so
        // these two also cover the change of separator.
        std::ofstream(arc + "pack.cab", std::ios::binary) << makeCab(members);
        std::ofstream(arc + "pack.lzh", std::ios::binary) << makeLzh(members);
        std::ofstream(arc + "pack.rar", std::ios::binary)
            << makeRar5({{"a.txt", "alpha\n"}, {"sub/b.txt", "bravo bravo\n"}});
    }

    // The rows of a find over the archive folder: "kind name#member" for each line.
    std::vector<std::string> find(const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"--data-dir", box.data, "--temp-dir", box.tmp, "find"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(arc);
        last = box.run(args);
        std::vector<std::string> rows;
        for (const std::string& line : last.outLines()) {
            const std::vector<std::string> f = splitTabs(line);
            // ASSERT macros need a void function, so a short line is recorded with ADD_FAILURE and
            // skipped before f[5] to f[7] are read.
            if (f.size() < 9) {
                ADD_FAILURE() << "short line: " << line;
                continue;
            }
            EXPECT_EQ(f[5], arc) << line; // the folder that holds the archive
            // Field 7 is empty for a file on disk: "1 pack.zip" is the archive itself, "6
            // pack.zip#sub/b.txt" a member in it.
            rows.push_back(f[0] + " " + f[6] + (f[7].empty() ? "" : "#" + f[7]));
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    TCliSandbox box;
    std::string src, arc;
    TCliResult last;
};

TEST_F(CliArchives, FindsMembersInsideEveryArchiveType) {
    const std::vector<std::string> rows = find({"--archives", "-n", "*.txt"});
    EXPECT_EQ(last.exitCode, 0) << last.err;
    // pack.tgz and plain.exe yield no row: the first is not opened for its members, the second is
    // a stub with no ZIP behind it.
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "6 bsd.jar#a.txt",
                        "6 pack.7z#a.txt",
                        "6 pack.7z#sub/b.txt",
                        "6 pack.cab#a.txt",
                        "6 pack.cab#sub/b.txt",
                        "6 pack.lzh#a.txt",
                        "6 pack.lzh#sub/b.txt",
                        "6 pack.rar#a.txt",
                        "6 pack.rar#sub/b.txt",
                        "6 pack.tar#a.txt",
                        "6 pack.tar#sub/b.txt",
                        "6 pack.zip#a.txt",
                        "6 pack.zip#sub/b.txt",
                        "6 report.docx#word/document.txt",
                        "6 setup.EXE#a.txt",
                        "6 setup.EXE#sub/b.txt",
                    }));
}

TEST_F(CliArchives, MemberRowsCarryTheMembersOwnSizeAndTheArchiveFile) {
    // The returned rows are dropped because they lack size and date; the loop reads the full
    // fields from last.
    find({"--archives", "-n", "b.txt"});
    ASSERT_EQ(last.exitCode, 0) << last.err;
    int members = 0;
    for (const std::string& line : last.outLines()) {
        const std::vector<std::string> f = splitTabs(line);
        ASSERT_GE(f.size(), 10u);
        EXPECT_EQ(f[0], "6");
        EXPECT_EQ(f[2], "12") << line; // "bravo bravo\n"
        EXPECT_EQ(f[7], "sub/b.txt");
        EXPECT_FALSE(f[3].empty()) << "member date: " << line;
        ++members;
    }
    EXPECT_EQ(members, 7); // zip, 7z, tar, cab, lzh, rar and the self-extracting zip; never the .tgz
}

TEST_F(CliArchives, ArchivesStayClosedWithoutTheOption) {
    const std::vector<std::string> rows = find({"--no-archives"});
    EXPECT_EQ(last.exitCode, 0) << last.err;
    EXPECT_EQ(rows, (std::vector<std::string>{"1 bsd.jar", "1 pack.7z", "1 pack.cab", "1 pack.lzh",
                                              "1 pack.rar", "1 pack.tar", "1 pack.tgz", "1 pack.zip",
                                              "1 plain.exe", "1 report.docx", "1 setup.EXE"}));
    // With archives on, the archive files are still listed as files of their own.
    const std::vector<std::string> all = find({"--archives"});
    // The second run also lists members, so each plain file is looked up in it instead of
    // comparing the two lists.
    for (const std::string& file : rows)
        EXPECT_NE(std::find(all.begin(), all.end(), file), all.end()) << file;
}

} // namespace
} // namespace ferrant::test
