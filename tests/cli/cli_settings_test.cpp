// End-to-end runs of ferrant-cli: global options, settings, options, drives, errors and output.

#include "cli_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace ferrant::test {
namespace {

namespace fs = std::filesystem;

// Runs the built ferrant-cli in a sandbox and compares what it prints, its exit status and the
// bytes of its settings store. Tests that need known folders build their arguments through with(),
// while the others leave the folder options out and get the defaults below the sandbox's own
// config and temp folders. Several tests first run options --reset to create the store, then patch
// its bytes and run the program again to see what it reads or leaves alone. The helper here gives
// the program's folder with a closing slash, the form in which the excluded folders are listed.
std::string binFolder() {
    return fs::path(FERRANT_CLI_PATH).parent_path().string() + "/";
}

class Cli : public ::testing::Test {
protected:
    TCliSandbox box;
    std::vector<std::string> dirs() const { return {"--data-dir", box.data, "--temp-dir", box.tmp}; }
    // The folder options are global, so they go in front of args, whose first element is the
    // command name.
    std::vector<std::string> with(std::vector<std::string> args) const {
        std::vector<std::string> all = dirs();
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }
};

TEST_F(Cli, SettingsShowsEveryKeyAndTheFoldersInForce) {
    const TCliResult r = box.run(with({"settings"}));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    // The whole output is compared, so a new, renamed or reordered key fails here. dataPath and
    // tempPath stay empty although folders are given on the command line; those show only in the
    // last two lines.
    EXPECT_EQ(r.out, "MTByPhysical=1\nmaxThreads=5\nmaxFolderThreads=4\noptimizeSearchList=1\n"
                     "dataPath=\ntempPath=\nsortWarningSize=300000\nItemsInMem=5000\n"
                     "useOptCompare=1\nuseArchiveOpt=0\nuseMemoryPercent=50\nminInMemoryPercent=50\n"
                     "minItemsGrp=40\nmaxFileSizeOpt=10240\n"
                     "dataFolder=" +
                         box.data + "\ntempFolder=" + box.tmp + "\n");
}

TEST_F(Cli, WithoutFolderOptionsTheDefaultFoldersAreUsed) {
    const TCliResult r = box.run({"settings"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = r.outLines();
    // Fourteen keys and two folder lines make 16; the assert also keeps the indexes 14 and 15
    // below in range.
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[14], "dataFolder=" + box.config + "frn_data/");
    EXPECT_EQ(lines[15], "tempFolder=" + box.tmp + "FRNTmp/");
}

TEST_F(Cli, FrnIniIsReadFromTheProgramsFolder) {
    // A copy of the program in a folder of its own, with an frn.ini beside it.
    const std::string prog = box.tree.addFolder("prog");
    // The copy has to be the program that runs, so both runs below pass its path as exe instead of
    // using the default.
    fs::copy_file(FERRANT_CLI_PATH, prog + "ferrant-cli");
    const std::string mine = box.tree.addFolder("mydata");
    // The path is written without its closing slash: dataPath is later printed as written here,
    // dataFolder with the slash added.
    box.tree.addFileWithContent("prog/frn.ini", "[MAIN]\nmaxThreads=25\nItemsInMem=60000\ndataPath=" +
                                                    mine.substr(0, mine.size() - 1) +
                                                    "\n[OPT]\nuseMemoryPercent=95\nmaxFileSizeOpt=9\n");
    TCliResult r = box.run({"settings"}, prog + "ferrant-cli");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string& out = r.out;
    // Values out of range are corrected: 25 threads become 10, not the default 5, while 95 percent
    // and a size of 9 come out as 50 and 10240, the same as the defaults. 60000 is accepted. The
    // newlines around each text make it match a whole line.
    EXPECT_NE(out.find("\nmaxThreads=10\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nItemsInMem=60000\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nuseMemoryPercent=50\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nmaxFileSizeOpt=10240\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\ndataFolder=" + mine + "\n"), std::string::npos) << out;

    // --data-dir wins over dataPath; the other values still come from frn.ini.
    r = box.run({"--data-dir", box.data, "settings"}, prog + "ferrant-cli");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\ndataFolder=" + box.data + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\ndataPath=" + mine.substr(0, mine.size() - 1) + "\n"), std::string::npos);
    EXPECT_NE(r.out.find("\nmaxThreads=10\n"), std::string::npos);
}

TEST_F(Cli, OptionsResetStoresTheDefaultsAndOptionsShowsThem) {
    TCliResult r = box.run(with({"options", "--reset"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    const std::string store = box.data + "FRN_V450.CFG";
    // The table of contents takes 7204 bytes, the options block 47419 and the list options 219, so
    // a fresh store has 54842.
    EXPECT_EQ(fs::file_size(store), 7204u + 47419u + 219u);

    r = box.run(with({"options"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto lines = r.outLines();
    const std::vector<std::string> expected = {
        "searchArchives=1",
        "archive.SearchFiles.ZIP=1",
        "archive.DuplicateFiles.RAR=1",
        "archive.SearchText.7Z=1",
        "showProgress=1",
        "excludeHidden=0",
        "excludeSystem=0",
        "ignoreZeroLength=1",
        "searchFolderNames=0",
        "minimizeToTray=1",
        "multiThreaded=1",
        "showDupNotice=1",
        "reservedFlag.0=0",
        "reservedFlag.4=1",
        "excludedFolder.0=/usr/",
        "excludedFolder.0.inForce=1",
        "excludedFolder.0.subfolders=1",
        "excludedFolder.1=/usr/lib/",
        "excludedFolder.2=" + binFolder(),
        "excludedFolder.2.subfolders=1",
        "textExclusion.0=*.so",
        "textExclusion.11=*.7Z",
        "list.fontSize=8",
        "list.fontName=Arial",
        "list.groupColor1=0xC0DCC0",
        "list.groupColor2=0xF0FBFF",
        "list.shortSizes=1",
    };
    // Only presence is checked, so the sample above need not follow the order of the output.
    for (const std::string& line : expected)
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << "missing: " << line;
    // Three choices (SearchFiles, DuplicateFiles, SearchText) times seven archive types give 21
    // lines.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("archive.", 0) == 0; }),
              21);
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "excludedFolder.3=/x/"), lines.end());
    // The prefix also catches excludedFolder.3.inForce and any slot from 30 to 39, which the exact
    // comparison above would miss.
    for (const std::string& l : lines)
        EXPECT_EQ(l.rfind("excludedFolder.3", 0), std::string::npos) << "only used slots are listed";
}

TEST_F(Cli, OptionsAreReadFromTheStoresByteLayout) {
    ASSERT_EQ(box.run(with({"options", "--reset"})).exitCode, 0);
    // Change the stored record in place, at the offsets of its byte image: the options block is the
    // first one, so its data starts right behind the table of contents.
    const std::string store = box.data + "FRN_V450.CFG";
    std::string bytes = readFile(store);
    // The writes below go to fixed offsets, the last ending at 7204 + 47419 + 4 = 54627, so the
    // size must be right before any of them.
    ASSERT_EQ(bytes.size(), 7204u + 47419u + 219u);
    const std::size_t base = 7204;
    bytes[base + 23] = 1;                                        // exclude hidden
    // One byte per flag, seven per choice, behind one leading byte: 1 + 7 * 2 + 4 = 19 is the
    // fifth type of the third choice.
    bytes[base + 1 + 7 * 2 + 4] = 0;                             // archive choice: Search Text, RAR
    // Folder slots are 256 bytes wide, so slot 3 starts at 35 + 768 = 803. The 12 bytes are the 11
    // characters and the closing null.
    std::memcpy(&bytes[base + 35 + 256 * 3], "/srv/cache/", 12); // a fourth excluded folder
    // Flag 3 of the in-force flags, which start after 101 folder slots: 35 + 101 * 256 = 25891.
    // The subfolders flag is left alone, hence the 0 expected below.
    bytes[base + 25891 + 3] = 1;
    // Text exclusions take 201 bytes each; slot 12 follows the textExclusion.11 that the reset
    // wrote. Six bytes include the closing null.
    std::memcpy(&bytes[base + 26093 + 201 * 12], "*.ISO", 6);
    const std::int32_t size = 12;
    // The list options follow the options block and begin with the font size as a four-byte
    // integer. memcpy is used because an offset such as 54623 is not aligned for an int.
    std::memcpy(&bytes[base + 47419], &size, 4); // list options: font size
    { std::ofstream(store, std::ios::binary | std::ios::trunc) << bytes; }
    const TCliResult r = box.run(with({"options"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = r.outLines();
    // SearchText.TAR stands for the neighbours of the cleared byte: it must still be 1.
    for (const char* line : {"excludeHidden=1", "archive.SearchText.RAR=0", "archive.SearchText.TAR=1",
                             "excludedFolder.3=/srv/cache/", "excludedFolder.3.inForce=1",
                             "excludedFolder.3.subfolders=0", "textExclusion.12=*.ISO", "list.fontSize=12"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << "missing: " << line;
}

// A store that is no store: the commands say so once and leave it as it is; options --reset sets
// it aside and writes a fresh one.
TEST_F(Cli, ABrokenStoreIsReportedAndResetSetsItAside) {
    const std::string store = box.data + "FRN_V450.CFG";
    // At 9000 bytes the garbage is longer than the 7204-byte table of contents, so it is the
    // content that is wrong and not a short file.
    const std::string garbage(9000, '\x5A');
    { std::ofstream(store, std::ios::binary) << garbage; }
    TCliResult r = box.run(with({"options"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // rfind with position 0 matches only at the start, so this tests a prefix; the text after the
    // path is left open.
    EXPECT_EQ(r.err.rfind("ferrant-cli: Cannot open: " + store + ": ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.out.find("\nshowProgress=1\n"), std::string::npos) << "the defaults apply";
    EXPECT_EQ(readFile(store), garbage) << "read-only commands change nothing";

    r = box.run(with({"options", "--reset"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find(store + ".bad"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(store + ".bad"), garbage);
    EXPECT_EQ(fs::file_size(store), 7204u + 47419u + 219u);

    // A run without any message shows that the reset left a store that can be read.
    r = box.run(with({"options"}));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
}

// Commands that change nothing leave the store's bytes and time alone.
TEST_F(Cli, ReadOnlyCommandsLeaveTheStoreAsItWas) {
    ASSERT_EQ(box.run(with({"options", "--reset"})).exitCode, 0);
    const std::string store = box.data + "FRN_V450.CFG";
    std::string bytes = readFile(store);
    // Offset 5000 lies inside the 7204-byte table of contents, so a command that wrote the table
    // anew would be likely to lose this byte.
    bytes[5000] = 'x'; // an unused name byte: the table as written by someone else
    { std::ofstream(store, std::ios::binary | std::ios::trunc) << bytes; }
    const auto before = fs::last_write_time(store);
    ASSERT_EQ(box.run(with({"options"})).exitCode, 0);
    box.run(with({"find", "-n", "nothing-matches-this", box.work}));
    EXPECT_EQ(readFile(store), bytes);
    // The time catches what the byte comparison cannot, a store rewritten with the same content.
    EXPECT_EQ(fs::last_write_time(store), before);
}

TEST_F(Cli, DrivesPrintsNineFieldsPerLine) {
    const TCliResult r = box.run({"drives"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const std::string& line : r.outLines()) {
        const auto f = splitTabs(line);
        ASSERT_EQ(f.size(), 9u) << line;
        EXPECT_EQ(f[0].front(), '/') << line;
        if (!f[1].empty()) {
            // The root must not gain a second slash: "/" stays "/", while "/mnt/usb" becomes
            // "/mnt/usb/".
            EXPECT_EQ(f[1], f[0] == "/" ? "/" : f[0] + "/") << line;
        }
        EXPECT_TRUE(f[2].size() == 1 && f[2][0] >= '0' && f[2][0] <= '5') << line;
        // std::stoll throws on text that is no number, which also fails the test.
        EXPECT_LE(std::stoll(f[7]), std::stoll(f[6])) << "free bytes above total: " << line;
        EXPECT_FALSE(f[8].empty()) << line;
    }
}

TEST_F(Cli, BadInputEndsWithStatusTwoAndOneMessage) {
    // The list covers a missing command, unknown options and commands, an option without or with
    // an empty value, folders that do not exist, and surplus arguments.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--bogus", "settings"},
        {"bogus"},
        {"--data-dir"},
        {"--data-dir", box.tree.path("absent"), "settings"},
        {"--temp-dir", box.tree.path("absent"), "settings"},
        {"--data-dir=", "settings"},
        {"settings", "extra"},
        {"options", "--wrong"},
        {"drives", "extra"},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const auto& a : args)
            shown += a + " ";
        const TCliResult r = box.run(args);
        EXPECT_EQ(r.exitCode, 2) << shown;
        EXPECT_EQ(r.out, "") << shown;
        EXPECT_EQ(r.err.rfind("ferrant-cli: ", 0), 0u) << shown << ": " << r.err;
        // A single newline means one message line, with no usage text behind it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << shown << ": " << r.err;
    }
}

TEST_F(Cli, HelpAndVersion) {
    TCliResult r = box.run({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    for (const char* name : {"drives", "settings", "options", "--data-dir", "--temp-dir"})
        EXPECT_NE(r.out.find(name), std::string::npos) << name;
    r = box.run({"--version"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.rfind("ferrant-cli ", 0), 0u);
    r = box.run({"options", "--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.rfind("usage: ferrant-cli options [--reset]", 0), 0u) << r.out;
    // No run above names a data folder, so a start-up step would have used the default one below
    // the sandbox's config folder.
    EXPECT_FALSE(fs::exists(box.config + "frn_data")) << "help runs no start-up step";
}

TEST_F(Cli, ClosedPipeEndsQuietly) {
    // The reader is gone before the program writes, so every write meets a closed pipe.
    const std::string rc = box.tree.path("rc"), err = box.tree.path("err");
    // true exits at once while the subshell sleeps, which closes the reading end first. The status
    // goes to a file inside the subshell because a pipeline reports only its last command.
    std::string cmd = "(sleep 0.3; " + shellQuote(FERRANT_CLI_PATH);
    for (const std::string& a : with({"options"}))
        cmd += " " + shellQuote(a);
    cmd += " 2>" + shellQuote(err) + "; echo $? >" + shellQuote(rc) + ") | true";
    const TCliResult r = box.runShell(cmd);
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(std::atoi(readFile(rc).c_str()), 0);
    EXPECT_EQ(readFile(err), "");

    const TCliResult head = box.runShell(shellQuote(FERRANT_CLI_PATH) + " options | head -1");
    EXPECT_EQ(head.exitCode, 0);
    EXPECT_EQ(head.out, "searchArchives=1\n");
    EXPECT_EQ(head.err, "");
}

// Every write to /dev/full fails for lack of space. The redirection on the program itself takes
// precedence over the one runShell puts around the command.
TEST_F(Cli, OtherWriteFailuresAreReported) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const TCliResult r = box.runShell(shellQuote(FERRANT_CLI_PATH) + " settings >/dev/full");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("ferrant-cli: cannot write the output"), std::string::npos) << r.err;
}

} // namespace
} // namespace ferrant::test
