// ferrant-cli find under faults and odd input: closed standard streams, lists that cannot grow,
// a temporary folder without room for lists, cut names, folders that differ by case, overlapping
// start folders, archive member names that are not UTF-8, the output file, interrupted runs.

#include "cli_runner.h"
#include "core/archives/handmade_archives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

namespace ferrant::test {
namespace {

class CliFindIntegrity : public ::testing::Test {
protected:
    TCliSandbox box;
    std::string root = (box.tree.addFolder("t"), box.tree.path("t/"));

    // The program with the sandbox's folders, for shell command lines.
    std::string program() const {
        return shellQuote(FERRANT_CLI_PATH) + " --data-dir " + shellQuote(box.data) + " --temp-dir " +
               shellQuote(box.tmp);
    }
    TCliResult find(const std::vector<std::string>& args) const {
        std::vector<std::string> all{"--data-dir", box.data, "--temp-dir", box.tmp, "find"};
        all.insert(all.end(), args.begin(), args.end());
        return box.run(all);
    }
    // Each case runs with one worker and with the default multi-threaded scan.
    static std::vector<std::vector<std::string>> threadModes() { return {{"--single-thread"}, {}}; }
    static std::vector<std::string> with(std::vector<std::string> mode,
                                         const std::vector<std::string>& args) {
        mode.insert(mode.end(), args.begin(), args.end());
        return mode;
    }

    std::string add(const std::string& rel, std::int64_t size = 1) {
        return box.tree.addFile("t/" + rel, size);
    }
    void addMany(const std::string& folder, int count, const std::string& stem = "f") {
        for (int i = 0; i < count; ++i)
            add(folder + "/" + stem + std::to_string(i));
    }
    std::multiset<std::string> paths(const TCliResult& r) const {
        const auto found = foundPaths(r, root);
        return {found.begin(), found.end()};
    }
};

// With stdout or stderr closed, the first file the program opens would get descriptor 1 or 2 and
// receive the rows and messages.
TEST_F(CliFindIntegrity, ClosedStandardStreamsNeverWriteIntoTheStore) {
    add("marker-7q.txt");
    const std::string store = box.data + "FRN_V450.CFG";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"find " + shellQuote(root) + " >&-", "marker-7q"},
        {"find -n nomatch " + shellQuote(root) + " 2>&-", "No files found."},
        {"options >&-", "dataFolder="},
    };
    for (const auto& [tail, text] : cases) {
        TCliResult r = box.runShell(program() + " " + tail);
        EXPECT_NE(r.exitCode, 2) << tail << ": " << r.err;
        ASSERT_TRUE(std::filesystem::exists(store)) << tail;
        EXPECT_EQ(readFile(store).find(text), std::string::npos) << tail << " wrote into the store";
    }
    EXPECT_EQ(find({"-n", "marker*", root}).exitCode, 0) << "the store still reads";
}

// A file size limit stands in for a full disk: the list files cannot grow past it (the signal it
// would send is ignored, so writes fail with EFBIG).
TEST_F(CliFindIntegrity, AListThatCannotGrowIsAFailureNotAShortResult) {
    // Past the 5000 records a list keeps in memory and the about 1,300 (1 MiB) it collects before it
    // writes them to its file as one block.
    addMany("many", 6600);
    // The table needs the whole list before its first row, so the list is kept however the scan
    // runs (tab-separated rows may be printed as they are found instead).
    for (const std::string threads : {"--single-thread", ""}) {
        TCliResult r = box.runShell("trap '' XFSZ; ulimit -f 200; " + program() + " find --format table " +
                                    threads + " " + shellQuote(root));
        EXPECT_EQ(r.exitCode, 2) << threads << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << threads << ": " << r.out.size() << " bytes of rows";
        EXPECT_NE(r.err.find("File too large"), std::string::npos) << threads << ": " << r.err;
        EXPECT_NE(r.err.find(box.tmp), std::string::npos) << threads << ": " << r.err;
    }
}

// Rows printed as the scan finds them keep no list: when the output cannot take them, the run
// stops and fails naming the output, as a failed write of a kept list does.
TEST_F(CliFindIntegrity, RowsPrintedAsFoundThatCannotBeWrittenAreAFailure) {
    addMany("many", 6600);
    TCliResult r = box.runShell("trap '' XFSZ; ulimit -f 200; " + program() + " find --single-thread " +
                                shellQuote(root));
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("cannot write the output: File too large"), std::string::npos) << r.err;
    EXPECT_LE(r.out.size(), 200u * 1024u);
}

TEST_F(CliFindIntegrity, AFullTemporaryFolderSaysDiskIsFull) {
    addMany("many", 6600); // past the memory part and the first block, as above
    const std::string small = box.tree.addFolder("small");
    TTmpfsMount mount(box, small, "256k");
    if (!mount.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    TCliResult r =
        box.runShell(shellQuote(FERRANT_CLI_PATH) + " --data-dir " + shellQuote(box.data) + " --temp-dir " +
                     shellQuote(small) + " find --format table " + shellQuote(root)); // a kept list, as above
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out.size() << " bytes of rows";
    EXPECT_NE(r.err.find("Disk is full!"), std::string::npos) << r.err;
}

TEST_F(CliFindIntegrity, AFailedSortIsAFailureThatNamesItsCause) {
    addMany("few", 4000); // all in memory: the scan needs no list file, the sort does
    TCliResult r =
        box.runShell("trap '' XFSZ; ulimit -f 200; " + program() + " find --sort name " + shellQuote(root));
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out.size() << " bytes of rows";
    EXPECT_NE(r.err.find("--sort"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
}

TEST_F(CliFindIntegrity, ATemporaryFolderWithoutRoomForListsIsAFailure) {
    add("a.txt");
    const std::string notAFolder = box.tree.addFile("plain-file", 1);
    for (const std::string threads : {"--single-thread", ""}) {
        TCliResult r =
            box.runShell("TMPDIR=" + shellQuote(notAFolder) + " " + shellQuote(FERRANT_CLI_PATH) +
                         " --data-dir " + shellQuote(box.data) + " find " + threads + " " + shellQuote(root));
        EXPECT_EQ(r.exitCode, 2) << threads << ": " << r.err;
        EXPECT_NE(r.err.find("Cannot create a list file in " + notAFolder), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("No files found."), std::string::npos) << r.err;
    }
}

// A row names its file only when nothing of it was cut; the cut field says which rows do not.
// Control bytes in names would act on the terminal that shows the output.
TEST_F(CliFindIntegrity, ControlBytesArePrintedAsHexEscapes) {
    add("a\x1b[31mred\x07\x7f.txt");
    add("tab\there.txt");
    TCliResult r = find({root});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::multiset<std::string> names;
    for (const auto& line : r.outLines())
        names.insert(splitTabs(line)[6]);
    EXPECT_EQ(names, (std::multiset<std::string>{"a\\x1b[31mred\\x07\\x7f.txt", "tab\\there.txt"}));
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

TEST_F(CliFindIntegrity, CutRowsAreFlaggedInTheTenthField) {
    for (int n : {199, 200, 201})
        add(std::string(static_cast<std::size_t>(n), 'b'));
    TCliResult r = find({root});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::multiset<std::string> flags;
    for (const auto& line : r.outLines()) {
        auto f = splitTabs(line);
        ASSERT_EQ(f.size(), 10u) << line;
        EXPECT_EQ(f[6], std::string(199, 'b'));
        flags.insert(f[9]);
    }
    EXPECT_EQ(flags, (std::multiset<std::string>{"0", "1", "1"}));
}

TEST_F(CliFindIntegrity, PatternsSeeTheWholeNameAndFolderRowsTheWholePath) {
    std::string cjk;
    for (int i = 0; i < 70; ++i)
        cjk += "\xe6\x96\x87"; // 文
    add(cjk + ".pdf");         // 74 characters, 214 bytes
    add("ab" + cjk + ".pdf");  // the 200th byte ends a character, which the closing zero would split
    add("short.txt");
    const std::string d210a = std::string(209, 'd') + "1", d210b = std::string(209, 'd') + "2";
    const std::string d251 = std::string(250, 'e') + "1";
    box.tree.addFolder("t/" + d210a);
    box.tree.addFolder("t/" + d210b);
    box.tree.addFolder("t/" + d251);
    for (const auto& threads : threadModes()) {
        TCliResult r = find(with(threads, {"-n", "*.pdf", root}));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::multiset<std::string> names; // printed name and cut field
        for (const auto& line : r.outLines()) {
            const auto f = splitTabs(line);
            ASSERT_EQ(f.size(), 10u) << line;
            names.insert(f[6] + " " + f[9]);
        }
        // Whole characters only: 66 of them, or "ab" and 65.
        EXPECT_EQ(names,
                  (std::multiset<std::string>{cjk.substr(0, 198) + " 1", "ab" + cjk.substr(0, 195) + " 1"}));

        r = find(with(threads, {"-x", "*.pdf", root}));
        EXPECT_EQ(paths(r), (std::multiset<std::string>{"short.txt"}));

        r = find(with(threads, {"--folders", "-n", "d*", "-n", "e*", root}));
        std::multiset<std::string> folders;
        for (const auto& line : r.outLines()) {
            const auto g = splitTabs(line);
            ASSERT_EQ(g.size(), 10u) << line;
            if (g[0] != "5") continue;
            folders.insert(g[5] + " " + g[9]);
        }
        EXPECT_EQ(folders.count(root + d210a + "/ 0"), 1u) << r.out;
        EXPECT_EQ(folders.count(root + d210b + "/ 0"), 1u) << r.out;
        const std::string cut = (root + d251).substr(0, 254);
        EXPECT_EQ(folders.count(cut + " 1"), 1u) << r.out;
    }
}

// Folders that differ only by case are two folders; name patterns still ignore case.
TEST_F(CliFindIntegrity, FolderArgumentsCompareByteForByte) {
    add("C/data/x.txt");
    add("C/Data/sub/y.txt");
    const std::string lower = root + "C/data", upper = root + "C/Data";
    EXPECT_EQ(paths(find({lower, upper + "/sub"})),
              (std::multiset<std::string>{"C/data/x.txt", "C/Data/sub/y.txt"}));
    EXPECT_EQ(paths(find({"--exclude-dir", upper + "/**", root})),
              (std::multiset<std::string>{"C/data/x.txt"}));
    TCliResult r = find({"--exclude-dir", upper + "/**", lower});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(paths(r), (std::multiset<std::string>{"C/data/x.txt"}));
    EXPECT_EQ(paths(find({"-n", "*.TXT", lower})), (std::multiset<std::string>{"C/data/x.txt"}));
}

TEST_F(CliFindIntegrity, OverlappingStartFoldersListEachFileOnce) {
    add("D/a.txt");
    add("D/sub/b.txt");
    const std::string d = root + "D", sub = root + "D/sub";
    const std::multiset<std::string> once{"D/a.txt", "D/sub/b.txt"};
    for (const auto& folders :
         std::vector<std::vector<std::string>>{{d, d}, {sub, d}, {d, sub}, {d + "/", d}}) {
        for (const auto& threads : threadModes())
            EXPECT_EQ(paths(find(with(threads, folders))), once) << folders[0] << " " << folders[1];
    }
}

// The names are marked as UTF-8; three of them are not.
TEST_F(CliFindIntegrity, ZipMembersWithInvalidUtf8NamesAreAllListed) {
    const std::vector<THandMember> members = {{"ok1.txt", "1"},
                                              {"bad\xff"
                                               "1.txt",
                                               "22"},
                                              {"u\xc3\xbc"
                                               "2.txt",
                                               "333"},
                                              {"bad\xc3(3.txt", "4444"},
                                              {"bad\xe2\x82x4.txt", "55555"}};
    box.tree.addFileWithContent("t/names.zip", makeZip(members, 0x0800));
    TCliResult r = find({"--archives", "-n", "*.txt", root});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::multiset<std::string> listed;
    for (const auto& line : r.outLines())
        listed.insert(splitTabs(line)[7]);
    std::multiset<std::string> expected;
    for (const auto& m : members)
        expected.insert(m.path); // bytes of 0x80 and above are printed as they are
    EXPECT_EQ(listed, expected);
}

TEST_F(CliFindIntegrity, OutputFileIsCheckedFirstAndReplacedOnlyByARunThatEnds) {
    add("a.txt");
    add("b.txt");
    const std::string out = box.tree.addFileWithContent("out/list.tsv", "old\n");
    // A bad path is found before the scan, also by a search that finds nothing.
    TCliResult r = find({"--output", box.tree.path("no/such/list.tsv"), "-n", "nomatch", root});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find(box.tree.path("no/such/list.tsv")), std::string::npos) << r.err;
    EXPECT_EQ(find({"--output", box.tree.path("out"), root}).exitCode, 2) << "a folder is no output file";
    // A failed run leaves the file as it was.
    const std::string notAFolder = box.tree.addFile("plain-file", 1);
    r = box.runShell("TMPDIR=" + shellQuote(notAFolder) + " " + shellQuote(FERRANT_CLI_PATH) +
                     " --data-dir " + shellQuote(box.data) + " find --output " + shellQuote(out) + " " +
                     shellQuote(root));
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(readFile(out), "old\n");
    // Nothing found: an empty file.
    EXPECT_EQ(find({"--output", out, "-n", "nomatch", root}).exitCode, 1);
    EXPECT_EQ(readFile(out), "");
    EXPECT_EQ(find({"--output", out, root}).exitCode, 0);
    const std::string written = readFile(out);
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 2) << written;
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(box.tree.path("out")))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"list.tsv"}) << "no temporary file stays behind";
}

// The printing is interrupted while the output pipe is full: the rows already handed over stay,
// the rest is not printed, and the exit status tells that the list is partial.
TEST_F(CliFindIntegrity, AnInterruptDuringThePrintingStopsItWithStatus130) {
    const std::string stem(80, 'n'); // long rows: the output is larger than one write of rows
    addMany("p", 12000, stem);
    const std::string fifo = box.tree.path("rows.fifo");
    for (const char* signal : {"INT", "TERM", "HUP"}) {
        TCliResult r =
            box.runShell("rm -f " + shellQuote(fifo) + "; mkfifo " + shellQuote(fifo) + "; " + program() +
                         " find --single-thread " + shellQuote(root) + " >" + shellQuote(fifo) +
                         " & pid=$!; exec 3<" + shellQuote(fifo) +
                         "; dd bs=1 count=1 <&3 2>/dev/null; kill -" + signal + " $pid; cat <&3; wait $pid");
        EXPECT_EQ(r.exitCode, 130) << signal << ": " << r.err;
        const auto lines = std::count(r.out.begin(), r.out.end(), '\n');
        EXPECT_GT(lines, 0) << signal;
        EXPECT_LT(lines, 12000) << signal;
    }
}

} // namespace
} // namespace ferrant::test
