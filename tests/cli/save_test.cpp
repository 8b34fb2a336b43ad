// ferrant-cli's --save FILE and --format: the search commands write their list through the same
// exports as the desktop program, to a file that takes the old one's place only when complete.

#include "cli_runner.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ferrant::test {
namespace {

// text as UTF-16 little-endian code units (ASCII only).
std::string utf16(const std::string& ascii) {
    // Every character gets a zero high byte, so "ab" becomes the bytes 61 00 62 00. No byte order
    // mark is added: a search inside a file needs none, and a comparison from the file's start has
    // to prepend "\xFF\xFE" itself.
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// Each test gets its own sandbox and searches only t/ inside it. Lists are saved beside t/, so a
// list written by one run is not among the files that the next run finds.
class CliSave : public ::testing::Test {
protected:
    TCliSandbox box;
    // The comma expression creates the folder first and then yields its path. box has to stay
    // declared above root, because members are initialised in the order of their declaration.
    std::string root = (box.tree.addFolder("t"), box.tree.path("t/"));

    // args is taken by value because the global option is inserted at its front, ahead of the
    // command name that the tests pass first.
    TCliResult cli(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--temp-dir", box.tmp});
        return box.run(args);
    }
};

TEST_F(CliSave, EverySearchCommandSavesInTheFormItsExtensionNames) {
    box.tree.addFileWithContent("t/report one.txt", "the same report\n");
    box.tree.addFileWithContent("t/sub/report one.txt", "the same report\n");
    box.tree.addFileWithContent("t/words.txt", "some needle here\n");
    // This folder lies outside root, so dupset compares two separate trees that share the content
    // of "report one.txt".
    const std::string other = (box.tree.addFolder("o"), box.tree.path("o/"));
    box.tree.addFileWithContent("o/report one.txt", "the same report\n");
    const struct {
        std::vector<std::string> args;
        std::string name; // a name the list holds
    } commands[] = {
        {{"find", root}, "report one.txt"},
        {{"largest", root}, "report one.txt"},
        {{"text", "needle", root}, "words.txt"},
        {{"dups", root}, "report one.txt"},
        {{"dupset", "--source", root, "--search", other}, "report one.txt"},
    };
    for (const auto& c : commands) {
        // The upper-case .TXT checks that the extension is matched without regard to case.
        for (const char* extension : {".csv", ".TXT", ".html"}) {
            // The name does not depend on the command, so from the second command on each save
            // also has to replace an existing list.
            const std::string file = box.tree.path(std::string("list") + extension);
            std::vector<std::string> args = c.args;
            // The option goes right after the command name: {"find", root} becomes find --save
            // FILE root.
            args.insert(args.begin() + 1, {"--save", file});
            TCliResult r = cli(args);
            EXPECT_EQ(r.exitCode, 0) << c.args[0] << " " << extension << ": " << r.err;
            EXPECT_EQ(r.out, "") << c.args[0];
            const std::string saved = readFile(file);
            if (std::string(extension) == ".html") {
                // rfind with position 0 can match only at the start, which makes it a starts-with
                // test.
                EXPECT_EQ(saved.rfind("<!DOCTYPE html>", 0), 0u) << c.args[0];
                EXPECT_NE(saved.find("<td>" + c.name + "</td>"), std::string::npos) << c.args[0];
            } else {
                // Both text forms begin with the UTF-16 little-endian byte order mark, so the
                // names have to be looked up as UTF-16 too.
                EXPECT_EQ(saved.rfind("\xFF\xFE", 0), 0u) << c.args[0] << extension;
                EXPECT_NE(saved.find(utf16(c.name)), std::string::npos) << c.args[0] << extension;
                EXPECT_NE(saved.find(utf16(" Folder")), std::string::npos) << c.args[0] << extension;
            }
        }
    }
}

// The names are awkward for a list on purpose: one holds the CSV separator, the other starts like
// a spreadsheet formula. Whatever the exports do with them has to come out the same on both ways.
TEST_F(CliSave, FormatWritesTheSameBytesToStandardOutput) {
    box.tree.addFile("t/a,b.txt", 10);
    box.tree.addFile("t/=c", 20);
    for (const char* format : {"csv", "txt", "html"}) {
        const std::string file = box.tree.path(std::string("list.") + format);
        // Sorting by name in both runs fixes the row order; without it equal lists could differ in
        // their bytes.
        ASSERT_EQ(cli({"find", "--save", file, "--sort", "name", root}).exitCode, 0);
        TCliResult r = cli({"find", "--format", format, "--sort", "name", root});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, readFile(file)) << format;
    }
    TCliResult tsv = cli({"find", "--format", "tsv", "--sort", "name", root});
    // tsv is what find prints when no format is given. Two files give two lines, so this form has
    // no header row.
    EXPECT_EQ(tsv.out, cli({"find", "--sort", "name", root}).out);
    EXPECT_EQ(tsv.outLines().size(), 2u);
}

TEST_F(CliSave, BadCombinationsAndUnknownFormatsAreRefusedBeforeTheSearch) {
    box.tree.addFile("t/a.txt", 10);
    // Only .html is a known form, .htm is not. The file exists beforehand so that the test can
    // show that a refused command leaves its content alone.
    const std::string kept = box.tree.path("kept.htm");
    box.tree.addFileWithContent("kept.htm", "old");
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"find", "--save", kept, root}, "the extension names no list format"},
        {{"find", "--save", box.tree.path("l.csv"), "--output", box.tree.path("l.tsv"), root},
         "--save and --output do not go together"},
        {{"find", "--save", box.tree.path("l.csv"), "--format", "csv", root},
         "--format does not go with --save"},
        {{"find", "--format", "yaml", root}, "unknown format yaml (tsv, csv, html, txt, table, json)"},
        {{"largest", "--format", "xml", root}, "unknown format xml"},
        {{"find", "--save", box.tree.path("no/such/l.csv"), root}, "--save: cannot write"},
    };
    // The messages are looked up as parts of the error output, so a case may give only the
    // beginning, as the xml one does.
    for (const auto& c : cases) {
        TCliResult r = cli(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_EQ(readFile(kept), "old");
    EXPECT_FALSE(std::filesystem::exists(box.tree.path("l.csv")));
    EXPECT_FALSE(std::filesystem::exists(box.tree.path("l.tsv")));
}

TEST_F(CliSave, AFullDiskLeavesTheOldFile) {
    // The names alone pass the limit: 3000 times 33 fixed characters plus 10,890 digits make
    // 109,890 characters, or 219,780 bytes in UTF-16, against 204,800 allowed. Shortening the
    // names or lowering the count could let the save succeed.
    for (int i = 0; i < 3000; ++i)
        box.tree.addFile("t/some file with a longer name " + std::to_string(i) + ".txt", 1);
    const std::string file = box.tree.path("list.csv");
    box.tree.addFileWithContent("list.csv", "the old list");
    // 200 KiB: far less than 3000 rows in UTF-16.
    TCliResult r =
        box.runShell("ulimit -f 200 && " + shellQuote(FERRANT_CLI_PATH) + " --temp-dir " +
                     shellQuote(box.tmp) + " find --save " + shellQuote(file) + " " + shellQuote(root));
    // Passing the size limit raises SIGXFSZ, which by default ends the process. Status 2 together
    // with the message shows that the program survived it and reported the failed write.
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(file), "the old list");
    // The partly written file must not stay behind either; its name would hold the target's name
    // between dots, in the same folder.
    for (const auto& e : std::filesystem::directory_iterator(box.tree.path("")))
        EXPECT_EQ(e.path().filename().string().find(".list.csv."), std::string::npos) << e.path();
}

TEST_F(CliSave, NothingFoundSavesTheHeaderRowAlone) {
    box.tree.addFile("t/a.txt", 10);
    const std::string file = box.tree.path("empty.csv");
    TCliResult r = cli({"find", "-n", "*.none", "--save", file, root});
    // Status 1 means that nothing was found, not that saving failed: the file is written all the
    // same.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // The whole file is compared, so a data row or a missing line end would fail the test. The
    // first two columns have empty quoted headings.
    EXPECT_EQ(readFile(file), "\xFF\xFE" + utf16("\"\",\"\", File, Folder,Size,Modified,Attrib.\r\n"));
}

} // namespace
} // namespace ferrant::test
