// End-to-end runs of ferrant-cli find with an action on the found files: delete (trash, plain,
// overwrite), copy and move, the questions without a terminal and with --yes, the refusal of rows
// cut short, and the exit codes.

#include "cli_runner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace ferrant::test {
namespace {

// Runs the find and text commands with delete, copy and move flags, then compares the exit code,
// the output rows and the stderr messages with what is left on disk. Each test gets a fresh
// sandbox from the fixture, makes its files below t/, runs the program and looks at the same paths
// again. Several tests run a command twice, and the second run relies on what the first left
// behind. Existence is checked with lstat, so a symbolic link counts even when its target is gone.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

class CliActions : public ::testing::Test {
protected:
    TCliSandbox box;
    // The comma expression creates the folder first and then yields its path with a trailing
    // slash, so names can be appended directly. It uses box, which therefore has to be declared
    // before it.
    std::string root = (box.tree.addFolder("t"), box.tree.path("t/"));

    TCliResult find(std::vector<std::string> args, bool yes = false) const {
        std::vector<std::string> all{"--temp-dir", box.tmp};
        if (yes) all.push_back("--yes");
        all.push_back("find");
        all.insert(all.end(), args.begin(), args.end());
        return box.run(all);
    }
    std::string add(const std::string& rel, std::int64_t size = 1) {
        return box.tree.addFile("t/" + rel, size);
    }
    // The kind field of every output line, in order.
    static std::vector<std::string> kinds(const TCliResult& r) {
        std::vector<std::string> out;
        for (const auto& line : r.outLines())
            out.push_back(splitTabs(line)[0]);
        return out;
    }
};

TEST_F(CliActions, DeleteModesRemoveTheFoundFilesAndPrintThemAsDeleted) {
    // Each mode works in a subfolder of its own, so the expected count stays at two in every
    // round.
    for (const char* mode : {"trash", "plain", "overwrite"}) {
        SCOPED_TRACE(mode);
        const std::string m = mode;
        // The mode is part of the file name because all rounds share one trash folder: trash-a.txt
        // may turn up there, plain-a.txt and overwrite-a.txt must not.
        const std::string a = add(m + "/" + m + "-a.txt", 5), b = add(m + "/" + m + "-b.txt", 7);
        add(std::string(mode) + "/keep.dat");
        const TCliResult r = find({"-n", "*.txt", "--delete", mode, root + mode});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_FALSE(exists(a));
        EXPECT_FALSE(exists(b));
        EXPECT_TRUE(exists(root + mode + "/keep.dat"));
        EXPECT_EQ(kinds(r), (std::vector<std::string>{"4", "4"}));
        EXPECT_NE(r.err.find("ferrant-cli: Deleted files: 2\n"), std::string::npos) << r.err;
        // The trash is looked for below the sandbox's HOME, which applies because the sandbox
        // unsets XDG_DATA_HOME.
        EXPECT_EQ(exists(box.home + ".local/share/Trash/files/" + m + "-a.txt"), m == "trash");
    }
}

TEST_F(CliActions, DeletingChangesNoModeAndOverwritingKeepsNoSetIdBit) {
    // A user deletes a read-only set-user-id file of their own. The plain delete leaves the mode
    // alone (removing a name never depends on it); the overwrite must give itself write access,
    // which it does without the set-id bit. A descriptor kept open shows the file's last state.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the program as a second user";
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv for the second user";
    ASSERT_EQ(::chmod(box.tree.root().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
    for (const char* rel : {"user-tmp", "user-data", "t/own"}) {
        const std::string f = box.tree.addFolder(rel);
        ASSERT_EQ(::chown(f.c_str(), 65534, 65534), 0);
    }
    struct TCase {
        const char* mode;
        unsigned after;
    };
    for (const TCase c : {TCase{"plain", 04444}, TCase{"overwrite", 0644}}) {
        SCOPED_TRACE(c.mode);
        const std::string f = box.tree.addFileWithContent("t/own/ro.bin", "private data");
        ASSERT_EQ(::chown(f.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(f.c_str(), 04444), 0);
        const int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const TCliResult r =
            box.run({"--reuid=65534", "--regid=65534", "--clear-groups", FERRANT_CLI_PATH, "--temp-dir",
                     box.tree.path("user-tmp"), "--data-dir", box.tree.path("user-data"), "--yes", "find",
                     "-n", "ro.bin", "--delete", c.mode, root + "own"},
                    "/usr/bin/setpriv");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_FALSE(exists(f));
        struct stat st {};
        ASSERT_EQ(::fstat(fd, &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.after);
        ::close(fd);
    }
}

TEST_F(CliActions, QuestionsAreAnsweredNoWithoutATerminalAndYesWithTheFlag) {
    const std::string f = add("q/.hidden.txt");
    TCliResult r = find({"--hidden", "--delete", "plain", root + "q"});
    EXPECT_EQ(r.exitCode, 0) << r.err; // declined, not failed
    EXPECT_TRUE(exists(f));
    EXPECT_NE(r.err.find("This file has the hidden attribute set, do you want to delete it?\nferrant-cli: " +
                         f + " (no; --yes answers yes)"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Deleted files: 0"), std::string::npos);
    r = find({"--hidden", "--delete", "plain", root + "q"}, true);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(exists(f));
}

TEST_F(CliActions, AFileRewrittenWhileAQuestionWaitedIsKept) {
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1) for a terminal";
    const std::string f = add("wait/.f", 5);
    const std::string in = box.tree.path("wait-in"), out = box.tree.path("wait-out");
    // The question is answered only once the file has been rewritten after the search.
    const std::string cli = shellQuote(FERRANT_CLI_PATH) + " --temp-dir " + shellQuote(box.tmp) +
                            " find --hidden --delete plain " + shellQuote(root + "wait");
    const std::string cmd = "mkfifo " + shellQuote(in) + " && { script -qec " + shellQuote(cli) +
                            " /dev/null <" + shellQuote(in) + " >" + shellQuote(out) +
                            " 2>&1 & pid=$!; } && exec 3>" + shellQuote(in) +
                            " && for i in $(seq 300); do grep -q 'attribute set' " + shellQuote(out) +
                            " && break; sleep 0.1; done; echo unique >>" + shellQuote(f) +
                            " && echo y >&3 && exec 3>&- && wait $pid";
    const TCliResult r = box.runShell(cmd);
    const std::string shown = readFile(out);
    EXPECT_EQ(r.exitCode, 2) << shown;
    EXPECT_TRUE(exists(f));
    EXPECT_NE(shown.find("not deleted, changed since the search: " + f), std::string::npos) << shown;
    EXPECT_NE(shown.find("Deleted files: 0"), std::string::npos) << shown;
}

TEST_F(CliActions, OnATerminalTheQuestionsAreAsked) {
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1) for a terminal";
    const std::string a = add("tty/.a"), b = add("tty/.b"), c = add("tty/.c");
    // script(1) runs the program on a terminal of its own and types the lines of its input.
    const std::string cmd =
        "printf 'n\\na\\n' | script -qec " +
        shellQuote(shellQuote(FERRANT_CLI_PATH) + " --temp-dir " + shellQuote(box.tmp) +
                   " find --hidden --sort name --delete plain " + shellQuote(root + "tty")) +
        " /dev/null";
    const TCliResult r = box.runShell(cmd);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_TRUE(exists(a));
    EXPECT_FALSE(exists(b));
    EXPECT_FALSE(exists(c)); // yes to all: no third question
    std::size_t questions = 0;
    for (auto at = r.out.find("hidden attribute set"); at != std::string::npos;
         at = r.out.find("hidden attribute set", at + 1))
        ++questions;
    EXPECT_EQ(questions, 2u) << r.out;
    EXPECT_NE(r.out.find("Deleted files: 2"), std::string::npos) << r.out;
}

TEST_F(CliActions, CopyAndMoveWithAndWithoutTheStructure) {
    const std::string a = add("c/x/a.txt", 3);
    const std::string target = box.tree.path("out");
    // The target is created only after a yes.
    TCliResult r = find({"--copy-to", target, root + "c"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("Target folder does not exist, create it? (no"), std::string::npos) << r.err;
    EXPECT_FALSE(exists(target));
    r = find({"--copy-to", target, "--keep-structure", root + "c"}, true);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(exists(target + a));
    EXPECT_TRUE(exists(a));
    EXPECT_NE(r.err.find("ferrant-cli: Files copied: 1\nferrant-cli: Files not copied: 0\n"),
              std::string::npos)
        << r.err;

    r = find({"--move-to", target, root + "c"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(exists(a));
    EXPECT_TRUE(exists(target + "/a.txt"));
    ASSERT_EQ(r.outLines().size(), 1u);
    EXPECT_EQ(splitTabs(r.outLines()[0])[5], target + "/");
}

TEST_F(CliActions, AnExistingTargetStaysWithoutYesAndCountsAsDeclined) {
    add("e/a.txt", 4);
    box.tree.addFileWithContent("dst/a.txt", "old");
    TCliResult r = find({"--copy-to", box.tree.path("dst"), root + "e"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readFile(box.tree.path("dst/a.txt")), "old");
    EXPECT_NE(r.err.find("do you want to overwrite it?"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Files not copied: 1"), std::string::npos) << r.err;
    // --yes answers the other questions, never this one: replacing takes --overwrite.
    r = find({"--copy-to", box.tree.path("dst"), root + "e"}, true);
    EXPECT_EQ(readFile(box.tree.path("dst/a.txt")), "old");
    EXPECT_NE(r.err.find("(no; --overwrite answers yes)"), std::string::npos) << r.err;
    r = find({"--copy-to", box.tree.path("dst"), "--overwrite", root + "e"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readFile(box.tree.path("dst/a.txt")), "abcd");
}

TEST_F(CliActions, TextSearchDeletesTheFilesAndKeepsTheirLines) {
    const std::string hit = box.tree.addFileWithContent("t/txt/hit.txt", "one\nneedle here\ntwo\n");
    const std::string miss = box.tree.addFileWithContent("t/txt/miss.txt", "nothing\n");
    std::vector<std::string> all{"--temp-dir", box.tmp, "text",   "--line",
                                 "--delete",   "plain", "needle", root + "txt"};
    const TCliResult r = box.run(all);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(exists(hit));
    EXPECT_TRUE(exists(miss));
    ASSERT_EQ(kinds(r), (std::vector<std::string>{"4", "3"})) << r.out;
    // The row written back keeps the found line after the file's record.
    EXPECT_EQ(splitTabs(r.outLines()[1])[8], "needle here");
}

TEST_F(CliActions, AStartFolderGivenThroughALinkIsActedOnAsTheSearchReachedIt) {
    // Only links below the start folder are refused: each search notes its start folders, also
    // when several workers scan parts of them, so that the delete reaches its rows the same way.
    struct TCase {
        const char* name;
        std::vector<std::string> command;
    };
    const std::vector<TCase> cases = {
        {"find", {"find", "-n", "*.txt"}},
        {"find single", {"find", "--single-thread", "-n", "*.txt"}},
        {"text", {"text", "needle"}},
        {"dups", {"dups", "--select", "keep-newest"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string real = box.tree.addFolder(std::string("t/real-") + c.name);
        const std::string a =
            box.tree.addFileWithContent(std::string("t/real-") + c.name + "/a/x.txt", "needle");
        box.tree.setModified(std::string("t/real-") + c.name + "/a/x.txt", 1'600'000'000);
        const std::string b =
            box.tree.addFileWithContent(std::string("t/real-") + c.name + "/b/y.txt", "needle");
        const std::string link = box.tree.addSymlink(std::string("t/link-") + c.name, real);
        std::vector<std::string> all{"--temp-dir", box.tmp};
        all.insert(all.end(), c.command.begin(), c.command.end());
        for (const char* arg : {"--delete", "plain"})
            all.emplace_back(arg);
        all.push_back(link);
        const TCliResult r = box.run(all);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_FALSE(exists(a)); // the older copy, for dups
        EXPECT_EQ(exists(b), std::string(c.name) == "dups");
        EXPECT_EQ(r.err.find("changed since the search"), std::string::npos) << r.err;
    }
}

TEST_F(CliActions, RowsCutShortAreRefusedByName) {
    // The name is 214 characters long (210 plus ".txt"), still valid on disk but too long for the
    // list.
    const std::string longName = std::string(210, 'n') + ".txt";
    const std::string f = add("long/" + longName);
    const TCliResult r = find({"--delete", "plain", root + "long"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(exists(f));
    // The expected text stops after the folder, since the name itself is not shown in full.
    EXPECT_NE(r.err.find("not deleted, its name or folder was cut short in the list: " + root + "long/"),
              std::string::npos)
        << r.err;
}

TEST_F(CliActions, AFailedEntryGivesExitTwo) {
    add("m/a.txt");
    // A regular file stands where a parent folder is needed, so creating blocker/sub fails for any
    // user, root included.
    box.tree.addFileWithContent("blocker", "x");
    // With --yes the question about creating the target is passed, and the failure comes from the
    // creation itself.
    const TCliResult r = find({"--copy-to", box.tree.path("blocker/sub"), root + "m"}, true);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("Cannot create target folder."), std::string::npos) << r.err;
}

TEST_F(CliActions, FlagsThatDoNotGoTogetherAreRefused) {
    add("f/a.txt");
    struct TCase {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--delete", "plain", "--copy-to", "/x"}, "give one of --delete, --copy-to and --move-to"},
        {{"--keep-structure"}, "--keep-structure goes with --copy-to or --move-to"},
        {{"--delete", "bin"}, "--delete: trash, plain or overwrite, not: bin"},
        {{"--remove-empty-folders"}, "--remove-empty-folders goes with --delete"},
        {{"--select", "keep-newest"}, "unknown flag: --select"},
        {{"--select-name", "*.txt"},
         "--select-name and --select-folder need --delete, --copy-to or --move-to"},
        {{"--delete", "plain", "--select-folder", "  "}, "--select-folder: empty pattern"},
    };
    for (const TCase& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(root + "f");
        const TCliResult r = find(args);
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(exists(root + "f/a.txt"));
    }
}

TEST_F(CliActions, SelectNameAndFolderChooseTheRowsAnActionTakes) {
    struct TCase {
        std::vector<std::string> select;
        std::vector<std::string> deleted; // below the case's folder
    } cases[] = {
        {{"--select-name", "*.TXT"}, {"a.txt", "sub/b.txt"}},
        {{"--select-folder", "@/"}, {"a.txt", "c.dat"}}, // "@" stands for the case's folder
        {{"--select-folder", "@/*"}, {"a.txt", "c.dat", "sub/b.txt", "sub/d.dat"}},
        {{"--select-folder", "@"}, {}}, // folders end in "/"
        {{"--select-name", "*.dat", "--select-folder", "@/sub/"}, {"sub/d.dat"}},
    };
    int n = 0;
    for (const TCase& c : cases) {
        const std::string dir = "s" + std::to_string(n++);
        SCOPED_TRACE(dir);
        for (const char* f : {"a.txt", "c.dat", "sub/b.txt", "sub/d.dat"})
            add(dir + "/" + f);
        std::vector<std::string> args{"--delete", "plain"};
        for (std::string a : c.select) {
            if (a.starts_with("@")) a = root + dir + a.substr(1);
            args.push_back(a);
        }
        args.push_back(root + dir);
        const TCliResult r = find(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        for (const char* f : {"a.txt", "c.dat", "sub/b.txt", "sub/d.dat"}) {
            const bool gone = std::find(c.deleted.begin(), c.deleted.end(), f) != c.deleted.end();
            EXPECT_EQ(exists(root + dir + "/" + f), !gone) << f;
        }
        EXPECT_NE(r.err.find("Deleted files: " + std::to_string(c.deleted.size()) + "\n"), std::string::npos)
            << r.err;
    }
}

} // namespace
} // namespace ferrant::test
