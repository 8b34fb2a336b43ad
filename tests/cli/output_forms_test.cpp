// ferrant-cli's output for people and for scripts: the table, colour and progress line on a
// terminal (a pseudo-terminal made by script(1)), the tab-separated lines on a pipe, JSON lines
// read back by a JSON parser, and -0 read back by xargs -0.

#include "cli_runner.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace ferrant::test {
namespace {

bool haveTool(const TCliSandbox& box, const std::string& tool) {
    return box.runShell("command -v " + tool + " >/dev/null 2>&1").exitCode == 0;
}

// The lines a terminal got, without the CR the terminal's line discipline adds.
std::vector<std::string> screenLines(const std::string& out) {
    std::vector<std::string> lines;
    std::string line;
    for (const char c : out) {
        if (c == '\r') continue;
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// The columns a line takes on the screen (UTF-8, no escapes).
std::size_t columnsOf(const std::string& line) {
    return static_cast<std::size_t>(std::count_if(
        line.begin(), line.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Hexadecimal digits of bytes, as python's bytes.hex() writes them.
std::string hexOf(const std::string& bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

class CliOutputForms : public ::testing::Test {
protected:
    TCliSandbox box;
    std::string root = (box.tree.addFolder("t"), box.tree.path("t/"));

    std::string cli(const std::vector<std::string>& args) const {
        std::string cmd = shellQuote(FERRANT_CLI_PATH) + " --temp-dir " + shellQuote(box.tmp);
        for (const auto& a : args)
            cmd += " " + shellQuote(a);
        return cmd;
    }
    // Runs ferrant-cli with stdout on a pseudo-terminal of the given width; env is put before the
    // command (for example "NO_COLOR=1"). stderr goes to the terminal as well with withStderr,
    // else away (a busy machine may make a short run long enough for a progress line). With its
    // input at end of file, script keeps writing NUL bytes into the terminal, whose echo ("^@")
    // would fill the screen for as long as the run lasts: the terminal does not echo here.
    TCliResult onTerminal(const std::vector<std::string>& args, int columns = 200,
                          const std::string& env = "", bool withStderr = false) const {
        const std::string inner = "stty cols " + std::to_string(columns) + " 2>/dev/null; " + env + " " +
                                  cli(args) + (withStderr ? "" : " 2>/dev/null");
        return box.runShell("SHELL=/bin/sh script -E never -qefc " + shellQuote(inner) +
                            " /dev/null </dev/null");
    }
    // The same through pipes: stdout into cat, stderr into a file; the exit code is ferrant-cli's.
    TCliResult onPipe(const std::vector<std::string>& args, const std::string& env = "") const {
        return box.runShell("{ " + env + " " + cli(args) +
                            "; echo $? >pipe-rc; } | cat; (exit $(cat pipe-rc))");
    }
    void SetUp() override {
        if (!haveTool(box, "script"))
            GTEST_SKIP() << "script(1) is not installed: no pseudo-terminal to test on";
    }
};

TEST_F(CliOutputForms, TerminalGetsAlignedColumnsUnderAHeaderAndAPipeTheSameRowsAsTsv) {
    box.tree.addFileWithContent("t/a.txt", "0123456789");
    box.tree.addFileWithContent("t/a much longer name.txt", "x");
    box.tree.addFileWithContent("t/sub/deeper/c.dat", std::string(20000, 'y'));

    const TCliResult tty = onTerminal({"find", "--sort", "name", root}, 200, "NO_COLOR=1");
    ASSERT_EQ(tty.exitCode, 0) << tty.out;
    const auto lines = screenLines(tty.out);
    ASSERT_EQ(lines.size(), 4u) << tty.out;
    const std::string& head = lines[0];
    ASSERT_EQ(head.rfind("File", 0), 0u) << head;
    const auto folderAt = head.find("Folder"), sizeEnd = head.find("Size") + 4,
               dateAt = head.find("Modified");
    ASSERT_NE(folderAt, std::string::npos);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        EXPECT_EQ(l.substr(folderAt, root.size()), root) << l;
        // Sizes end under the header's "Size", in the short form; dates start under "Modified".
        EXPECT_NE(l[sizeEnd - 1], ' ') << l;
        EXPECT_EQ(l[sizeEnd], ' ') << l;
        EXPECT_EQ(l[dateAt + 4], '-') << l;
    }
    EXPECT_NE(lines[3].find("19.5 KB"), std::string::npos) << lines[3];
    EXPECT_EQ(tty.out.find('\033'), std::string::npos) << "NO_COLOR leaves out every escape";

    // A pipe gets exactly the tab-separated lines that --format tsv asks for on the terminal.
    const TCliResult pipe = onPipe({"find", "--sort", "name", root});
    const TCliResult tsv = onTerminal({"find", "--sort", "name", "--format", "tsv", root});
    ASSERT_EQ(pipe.exitCode, 0) << pipe.err;
    EXPECT_EQ(pipe.outLines(), screenLines(tsv.out));
    EXPECT_EQ(pipe.outLines().size(), 3u);
    EXPECT_EQ(splitTabs(pipe.outLines()[0]).size(), 10u);
    EXPECT_EQ(pipe.out.find('\033'), std::string::npos);
    EXPECT_EQ(pipe.err.find('\033'), std::string::npos);
}

TEST_F(CliOutputForms, LongFoldersAreShortenedInTheMiddleToTheTerminalWidth) {
    const std::string deep = "t/" + std::string(40, 'a') + "/" + std::string(40, 'b') + "/last-folder/";
    box.tree.addFileWithContent(deep + "f.txt", "z");
    const TCliResult r = onTerminal({"find", root}, 80, "NO_COLOR=1");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const auto lines = screenLines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    for (const auto& l : lines)
        EXPECT_LE(columnsOf(l), 80u) << l;
    const std::string& row = lines[1];
    EXPECT_NE(row.find("f.txt"), std::string::npos);
    const auto ellipsis = row.find("\xe2\x80\xa6");
    ASSERT_NE(ellipsis, std::string::npos) << row;
    // The folder keeps its beginning and its end.
    EXPECT_NE(row.find(root.substr(0, 6)), std::string::npos) << row;
    EXPECT_NE(row.find("last-folder/"), std::string::npos) << row;
    EXPECT_LT(row.find(root.substr(0, 6)), ellipsis);
    EXPECT_GT(row.find("last-folder/"), ellipsis);
}

TEST_F(CliOutputForms, GroupsStandApartTextLinesStandUnderTheirFileAndColourMarksKindsAndHits) {
    box.tree.addFileWithContent("t/one.txt", "say hello world\n");
    box.tree.addFileWithContent("t/sub/two.txt", "say hello world\n");
    box.tree.addFileWithContent("t/x.log", "HELLO again\n");
    box.tree.addFileWithContent("t/y.log", "HELLO again\n");

    const TCliResult dups = onTerminal({"dups", root}, 200, "NO_COLOR=1");
    ASSERT_EQ(dups.exitCode, 0) << dups.out;
    std::vector<std::string> rows;
    for (const auto& l : screenLines(dups.out))
        if (l.find(root) != std::string::npos || l.empty() || l.rfind("File", 0) == 0) rows.push_back(l);
    ASSERT_EQ(rows.size(), 6u) << dups.out; // header, two rows, blank, two rows
    EXPECT_EQ(rows[0].rfind("File", 0), 0u);
    EXPECT_TRUE(rows[3].empty()) << dups.out;

    const TCliResult lines = onTerminal({"text", "--line", "hello", root});
    ASSERT_EQ(lines.exitCode, 0) << lines.out;
    const auto screen = screenLines(lines.out);
    int fileRows = 0;
    for (std::size_t i = 0; i < screen.size(); ++i) {
        if (screen[i].find(".txt") == std::string::npos && screen[i].find(".log") == std::string::npos)
            continue;
        ++fileRows;
        ASSERT_LT(i + 1, screen.size());
        // The found line follows its file, indented, the hit in colour (the case of the file's).
        const std::string& next = screen[i + 1];
        EXPECT_EQ(next.rfind("    ", 0), 0u) << next;
        const bool upper = screen[i].find(".log") != std::string::npos;
        EXPECT_NE(next.find(std::string("\033[1;31m") + (upper ? "HELLO" : "hello") + "\033[0m"),
                  std::string::npos)
            << next;
    }
    EXPECT_EQ(fileRows, 4);

    // Folder rows in colour; none with NO_COLOR, --color never, nor on a pipe; --color always
    // colours a table written to a pipe.
    const TCliResult folders = onTerminal({"find", "--folders", "-n", "sub", root});
    EXPECT_NE(folders.out.find("\033[1;34m"), std::string::npos) << folders.out;
    EXPECT_EQ(onTerminal({"find", "--folders", "-n", "sub", "--color", "never", root}).out.find('\033'),
              std::string::npos);
    EXPECT_EQ(onTerminal({"find", "--folders", "-n", "sub", root}, 200, "NO_COLOR=1").out.find('\033'),
              std::string::npos);
    EXPECT_EQ(onPipe({"find", "--folders", "-n", "sub", "--format", "table", root}).out.find('\033'),
              std::string::npos);
    EXPECT_NE(onPipe({"find", "--folders", "-n", "sub", "--format", "table", "--color=always", root})
                  .out.find("\033[1;34m"),
              std::string::npos);
    EXPECT_EQ(onPipe({"find", "--color", "sometimes", root}).exitCode, 2);
}

TEST_F(CliOutputForms, ALongRunShowsAProgressLineOnATerminalOnlyAndClearsIt) {
    // A sparse file the text search reads for a second or more on one thread (the readers of a
    // threaded search may be through it before the line is due at 0.5 s).
    const std::string big = box.tree.addFile("t/big.bin");
    ASSERT_EQ(box.runShell("truncate -s 8G " + shellQuote(big)).exitCode, 0);

    const TCliResult tty = onTerminal({"text", "--single-thread", "needle", root}, 60, "", true);
    EXPECT_EQ(tty.exitCode, 1) << tty.out;
    const auto drawn = tty.out.find("found: ");
    ASSERT_NE(drawn, std::string::npos) << tty.out;
    EXPECT_NE(tty.out.find("\r\033[K", drawn), std::string::npos) << "the line is cleared at the end";
    // Each drawing of the line stays within the terminal's width (a wrapped line could not be
    // redrawn), and the search of the large file shows how far it got.
    bool filePercent = false;
    for (std::size_t at = tty.out.find('\r'); at != std::string::npos; at = tty.out.find('\r', at + 1)) {
        const auto end = tty.out.find("\033[K", at);
        if (end == std::string::npos || tty.out.find('\n', at) < end) continue;
        const std::string line = tty.out.substr(at + 1, end - at - 1);
        EXPECT_LT(line.size(), 60u) << line;
        filePercent = filePercent || line.find('%') != std::string::npos;
    }
    EXPECT_TRUE(filePercent) << tty.out;

    const TCliResult pipe = onPipe({"text", "--single-thread", "needle", root});
    EXPECT_EQ(pipe.exitCode, 1) << pipe.err;
    EXPECT_EQ(pipe.err.find("found: "), std::string::npos) << pipe.err;
    EXPECT_EQ(pipe.err.find('\r'), std::string::npos) << pipe.err;
}

TEST_F(CliOutputForms, AnActionShowsItsProgressOnATerminalOnlyAndClearsIt) {
    // The question about the read-only file, answered a second later, keeps the run going past
    // the half second after which the line is drawn.
    auto makeFiles = [&] {
        const std::string ro = box.tree.addFileWithContent("t/0ro.txt", "r");
        ASSERT_EQ(::chmod(ro.c_str(), 0444), 0);
        for (int i = 0; i < 200; ++i)
            box.tree.addFileWithContent("t/f" + std::to_string(1000 + i) + ".txt", "x");
    };
    makeFiles();
    const std::string inner = "stty cols 80 2>/dev/null; " +
                              cli({"find", "--sort", "name", root, "--delete", "plain"}) + " >/dev/null";
    const TCliResult tty = box.runShell("(sleep 1; echo a; sleep 1) | SHELL=/bin/sh script -qefc " +
                                        shellQuote(inner) + " /dev/null");
    EXPECT_EQ(tty.exitCode, 0) << tty.out;
    const auto drawn = tty.out.rfind("deleted: ");
    ASSERT_NE(drawn, std::string::npos) << tty.out;
    EXPECT_NE(tty.out.find("\r\033[K", drawn), std::string::npos) << "the line is cleared at the end";
    EXPECT_NE(tty.out.find("Deleted files: 201"), std::string::npos) << tty.out;
    EXPECT_FALSE(std::filesystem::exists(box.tree.path("t/f1199.txt")));

    makeFiles();
    const TCliResult pipe = onPipe({"--yes", "find", root, "--delete", "plain"});
    EXPECT_EQ(pipe.exitCode, 0) << pipe.err;
    EXPECT_EQ(pipe.err.find("deleted: "), std::string::npos) << pipe.err;
    EXPECT_EQ(pipe.err.find('\r'), std::string::npos) << pipe.err;
}

// Names that a line-based reader gets wrong: a line feed, a tab, bytes that are no UTF-8, quotes,
// a backslash.
const std::vector<std::string> kOddNames = {"new\nline",   "tab\tname", "bad\xff\xfe", "quo\"te's",
                                            "back\\slash", "plain.txt", "caf\xc3\xa9"};

// A single-threaded search prints the rows of a pipe or a file as it finds them, while on a
// terminal it keeps its list and prints it at the end: the same lines in the same order.
TEST_F(CliOutputForms, RowsPrintedAsFoundAreTheLinesOfTheKeptList) {
    for (int f = 0; f < 12; ++f)
        for (int i = 0; i < 250; ++i) // 3,000 rows: past the list's memory part and many blocks
            box.tree.addFileWithContent("t/d" + std::to_string(f) + "/f " + std::to_string(i) + ".txt",
                                        std::string(static_cast<std::size_t>(i % 7 + 1), 'x'));
    box.tree.addFileWithContent("t/tab\tand\\backslash.txt", "x");
    for (const std::string format : {"tsv", "json"}) {
        SCOPED_TRACE(format);
        const std::vector<std::string> args{"find", "--single-thread", "--format", format, root};
        const TCliResult kept = onTerminal(args);
        const TCliResult piped = onPipe(args);
        ASSERT_EQ(piped.exitCode, 0) << piped.err;
        EXPECT_EQ(piped.outLines().size(), 3001u);
        EXPECT_EQ(piped.outLines(), screenLines(kept.out));
        std::vector<std::string> toFile = args;
        toFile.insert(toFile.begin() + 1, {"--output", box.tree.path("rows.out")});
        ASSERT_EQ(box.runShell(cli(toFile)).exitCode, 0);
        EXPECT_EQ(readFile(box.tree.path("rows.out")), piped.out);
    }
    const TCliResult none = onPipe({"find", "--single-thread", "-n", "*.none", root});
    EXPECT_EQ(none.exitCode, 1) << none.err;
    EXPECT_TRUE(none.out.empty());
}

TEST_F(CliOutputForms, JsonLinesGiveBackEveryNameExactly) {
    if (!haveTool(box, "python3")) GTEST_SKIP() << "python3 is not installed: no JSON reader";
    std::set<std::string> expected;
    for (const auto& n : kOddNames)
        expected.insert(hexOf(box.tree.addFileWithContent("t/" + n, "x")));
    box.tree.addFileWithContent("t/sub/hit.txt", "find the needle here\n");
    expected.insert(hexOf(box.tree.path("t/sub/hit.txt")));

    const std::string reader =
        "python3 -c 'import json, os, sys\n"
        "for line in sys.stdin.buffer:\n"
        "    row = json.loads(line)\n"
        "    assert row[\"path\"] == row[\"folder\"] + row[\"name\"]\n"
        "    print(row[\"kind\"], os.fsencode(row[\"path\"]).hex(), row.get(\"line\", \"\"), row[\"cut\"])'";
    const TCliResult r = box.runShell(cli({"find", "--format", "json", root}) + " | " + reader);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::set<std::string> got;
    for (const auto& l : r.outLines()) {
        ASSERT_EQ(l.substr(0, 2), "1 ") << l;
        got.insert(l.substr(2, l.find(' ', 2) - 2));
        EXPECT_EQ(l.substr(l.size() - 5), "False") << l;
    }
    EXPECT_EQ(got, expected);

    // A text line row carries its line.
    const TCliResult lines =
        box.runShell(cli({"text", "--line", "needle", "--format", "json", root}) + " | " + reader);
    ASSERT_EQ(lines.exitCode, 0) << lines.err;
    ASSERT_EQ(lines.outLines().size(), 2u) << lines.out;
    EXPECT_NE(lines.outLines()[1].find("3 "), std::string::npos);
    EXPECT_NE(lines.outLines()[1].find("find the needle here"), std::string::npos) << lines.out;
}

TEST_F(CliOutputForms, Print0GivesXargsTheExactPathsAndLeavesOutCutRows) {
    if (!haveTool(box, "python3")) GTEST_SKIP() << "python3 is not installed: no argument reader";
    std::set<std::string> expected;
    for (const auto& n : kOddNames)
        expected.insert(hexOf(box.tree.addFileWithContent("t/" + n, "x")));
    // A name longer than a list row holds: its row is cut and must not be handed on.
    box.tree.addFileWithContent("t/" + std::string(230, 'n'), "x");

    const TCliResult r = box.runShell(
        cli({"find", "-0", root}) +
        " | xargs -0 python3 -c 'import os, sys\nfor a in sys.argv[1:]: print(os.fsencode(a).hex())'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto l = r.outLines();
    EXPECT_EQ(std::set<std::string>(l.begin(), l.end()), expected);
    EXPECT_EQ(l.size(), expected.size());
    EXPECT_NE(r.err.find("1 row left out"), std::string::npos) << r.err;

    EXPECT_EQ(box.run({"find", "-0", "--format", "tsv", root}).exitCode, 2);
}

} // namespace
} // namespace ferrant::test
