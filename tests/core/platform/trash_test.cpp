#include "core/platform/trash.h"
#include "core/support/env_var.h"
#include "core/support/fixture_tree.h"
#include "core/support/mount_namespace.h"
#include "core/support/temp_dir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>

namespace ferrant::platform {
namespace {

using test::readFile;
using test::TEnvVar;
using test::TFixtureTree;

// Uses lstat, so a link counts as present even when its target is missing.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
        ::closedir(d);
    }
    return names;
}

TEST(Trash, InfoPathEncodesEverythingButUnreservedBytes) {
    // Encoding works byte by byte: "ü" is C3 BC and becomes %C3%BC. The "/" stays, as it separates
    // the parts of the path.
    EXPECT_EQ(trashInfoPath("/a b/ü%x_-.~/Z9"), "/a%20b/%C3%BC%25x_-.~/Z9");
    EXPECT_EQ(trashInfoPath("/bad\xff"), "/bad%FF");
}

TEST(Trash, HomeTrashTakesSameNamesSideBySide) {
    TFixtureTree tree;
    TEnvVar dataHome("XDG_DATA_HOME", tree.path("share").c_str());
    const std::string a = tree.addFile("one/a.txt", 3);
    const std::string b = tree.addFile("two/a.txt", 4);
    const std::string folder = tree.path("empty dir");
    tree.addFolder("empty dir");
    ASSERT_TRUE(moveToTrash(a));
    ASSERT_TRUE(moveToTrash(b));
    ASSERT_TRUE(moveToTrash(folder + "/"));
    const std::string trash = tree.path("share/Trash/");
    EXPECT_TRUE(exists(trash + "files/a.txt"));
    EXPECT_TRUE(exists(trash + "files/a.txt.2"));
    EXPECT_TRUE(exists(trash + "files/empty dir"));
    EXPECT_FALSE(exists(a));
    EXPECT_FALSE(exists(folder));
    EXPECT_NE(readFile(trash + "info/a.txt.2.trashinfo").find("\nPath=" + b + "\n"), std::string::npos);
    EXPECT_NE(readFile(trash + "info/empty dir.trashinfo").find("Path=" + trashInfoPath(folder) + "\n"),
              std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat((trash + "files").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(Trash, TopdirTrashKeepsPathsRelativeToTheMount) {
    TFixtureTree tree;
    // The home trash cannot be made (a file is in its way), so the entry's mount is used.
    tree.addFileWithContent("share", "x");
    TEnvVar dataHome("XDG_DATA_HOME", tree.path("share").c_str());
    const std::string mount = tree.path("mnt");
    tree.addFolder("mnt");
    const std::string f = tree.addFile("mnt/sub/f.txt", 2);
    EXPECT_EQ(trashFolderFor(f, mount), mount + "/.Trash-" + std::to_string(::getuid()) + "/");
    setTrashTopdirOverride(mount);
    ASSERT_TRUE(moveToTrash(f));
    setTrashTopdirOverride({});
    const std::string trash = mount + "/.Trash-" + std::to_string(::getuid()) + "/";
    EXPECT_TRUE(exists(trash + "files/f.txt"));
    EXPECT_NE(readFile(trash + "info/f.txt.trashinfo").find("\nPath=sub/f.txt\n"), std::string::npos);

    // A shared .Trash without the sticky bit is not used; with it, .Trash/$uid is.
    const std::string shared = tree.path("mnt/.Trash");
    tree.addFolder("mnt/.Trash");
    EXPECT_EQ(trashFolderFor(tree.addFile("mnt/g.txt", 1), mount), trash);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    EXPECT_EQ(trashFolderFor(tree.path("mnt/g.txt"), mount), shared + "/" + std::to_string(::getuid()) + "/");
}

TEST(Trash, ManyEqualNamesEachTakeANameInAFewTries) {
    TFixtureTree tree;
    TEnvVar dataHome("XDG_DATA_HOME", tree.path("share").c_str());
    constexpr int kFiles = 10'050;
    std::vector<std::string> paths;
    for (int i = 0; i < kFiles; ++i)
        paths.push_back(tree.addFileWithContent("src/" + std::to_string(i) + "/same.txt", std::to_string(i)));
    const auto start = std::chrono::steady_clock::now();
    int failed = 0;
    for (const std::string& p : paths)
        failed += !moveToTrash(p);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(failed, 0);
    const std::string trash = tree.path("share/Trash/");
    EXPECT_EQ(namesIn(trash + "files").size(), std::size_t{kFiles});
    EXPECT_EQ(namesIn(trash + "info").size(), std::size_t{kFiles});
    EXPECT_EQ(readFile(trash + "files/same.txt.10050"), "10049");
    EXPECT_NE(readFile(trash + "info/same.txt.10050.trashinfo").find("\nPath=" + paths.back() + "\n"),
              std::string::npos);
    std::printf("trashing %d files named same.txt took %.2f s\n", kFiles, seconds);
}

TEST(Trash, NamesTakenBeforeAndNamesTooLongForTheInfoFileStillGoIn) {
    TFixtureTree tree;
    TEnvVar dataHome("XDG_DATA_HOME", tree.path("share").c_str());
    // An earlier run left x.txt and x.txt.2 .. x.txt.500 in this trash.
    tree.addFile("share/Trash/info/x.txt.trashinfo", 1);
    for (int n = 2; n <= 500; ++n)
        tree.addFile("share/Trash/info/x.txt." + std::to_string(n) + ".trashinfo", 1);
    ASSERT_EQ(::chmod(tree.path("share/Trash").c_str(), 0700), 0);
    ASSERT_EQ(::chmod(tree.path("share/Trash/info").c_str(), 0700), 0);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(moveToTrash(tree.addFile("x" + std::to_string(i) + "/x.txt", 1))) << i;
    EXPECT_EQ(namesIn(tree.path("share/Trash/files")).size(), 3u);
    EXPECT_EQ(namesIn(tree.path("share/Trash/info")).size(), 503u);
    // A name of 250 bytes leaves no room for ".trashinfo": its trash name is cut to fit.
    const std::string longName(250, 'n');
    const std::string p = tree.addFile("long/" + longName, 1);
    ASSERT_TRUE(moveToTrash(p));
    ASSERT_TRUE(moveToTrash(tree.addFile("long2/" + longName, 1)));
    EXPECT_FALSE(exists(p));
    const std::string cut(245, 'n');
    EXPECT_TRUE(exists(tree.path("share/Trash/files/" + cut)));
    EXPECT_NE(readFile(tree.path("share/Trash/info/" + cut + ".trashinfo")).find("\nPath=" + p + "\n"),
              std::string::npos);
}

// The second user of the race tests, and whether this process may become it.
constexpr uid_t kOtherUser = 65534;

bool canActAsOtherUser() {
    return ::geteuid() == 0;
}

// Forks a process that runs as the other user and swaps the folders a and b (in one folder, by
// an atomic exchange) until it is killed.
pid_t startSwapper(const std::string& a, const std::string& b) {
    const pid_t child = ::fork();
    if (child != 0) return child;
    if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) ::_exit(1);
    for (;;)
        ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
}

TEST(Trash, AUserTrashFolderSwappedMeanwhileNeverReceivesAFile) {
    if (!canActAsOtherUser()) GTEST_SKIP() << "needs root to act as a second user";
    TFixtureTree tree;
    tree.addFileWithContent("share", "x"); // no home trash: the mount's own is used
    TEnvVar dataHome("XDG_DATA_HOME", tree.path("share").c_str());
    const std::string mount = tree.path("mnt");
    const std::string uid = std::to_string(::getuid());
    ASSERT_EQ(::chmod(tree.root().c_str(), 0755), 0);
    tree.addFolder("mnt/.Trash");
    // Anyone's sticky .Trash, as on a world-writable mount; its owner prepares a folder of his own.
    const std::string shared = mount + "/.Trash/";
    ASSERT_EQ(::chmod(mount.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(::chown(shared.c_str(), kOtherUser, kOtherUser), 0);
    for (const char* sub : {"theirs", "theirs/files", "theirs/info"}) {
        ASSERT_EQ(::mkdir((shared + sub).c_str(), 0777), 0);
        ASSERT_EQ(::chmod((shared + sub).c_str(), 0777), 0);
        ASSERT_EQ(::chown((shared + sub).c_str(), kOtherUser, kOtherUser), 0);
    }
    setTrashTopdirOverride(mount);
    ASSERT_TRUE(moveToTrash(tree.addFile("mnt/first.txt", 1))); // makes .Trash/$uid
    ASSERT_TRUE(exists(shared + uid + "/files/first.txt"));
    constexpr int kFiles = 4000;
    std::vector<std::string> paths;
    for (int i = 0; i < kFiles; ++i)
        paths.push_back(tree.addFile("mnt/src/f" + std::to_string(i), 1));
    const pid_t swapper = startSwapper(shared + uid, shared + "theirs");
    int failed = 0;
    for (const std::string& p : paths)
        failed += !moveToTrash(p);
    ::kill(swapper, SIGKILL);
    ::waitpid(swapper, nullptr, 0);
    setTrashTopdirOverride({});
    // Whichever name each folder has now: the other user's holds nothing of ours.
    std::size_t theirs = 0, ours = 0;
    for (const std::string& name : {uid, std::string("theirs")}) {
        struct stat st {};
        ASSERT_EQ(::lstat((shared + name).c_str(), &st), 0);
        const std::size_t n =
            namesIn(shared + name + "/files").size() + namesIn(shared + name + "/info").size();
        (st.st_uid == kOtherUser ? theirs : ours) += n;
    }
    EXPECT_EQ(theirs, 0u);
    const std::size_t fallback = namesIn(mount + "/.Trash-" + uid + "/files").size();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(ours / 2 + fallback, std::size_t{kFiles + 1});
}

// Runs in a child of its own, in a private mount namespace: a bind mount of a folder of the home
// trash's file system, and a file below it trashed. 0 when it landed in the trash at the top of
// the bind mount, with its path relative to it.
[[noreturn]] void trashBelowABindMount(const std::string& root) {
    if (!test::enterPrivateMountNamespace()) ::_exit(10);
    const std::string data = root + "data", bind = root + "bind";
    if (::mount(data.c_str(), bind.c_str(), nullptr, MS_BIND, nullptr) != 0) ::_exit(11);
    std::string why;
    if (!moveToTrash(bind + "/sub/f.txt", &why)) ::_exit(12);
    const std::string trash = bind + "/.Trash-" + std::to_string(::getuid()) + "/";
    if (!exists(trash + "files/f.txt")) ::_exit(13);
    if (readFile(trash + "info/f.txt.trashinfo").find("\nPath=sub/f.txt\n") == std::string::npos) ::_exit(14);
    ::_exit(0);
}

TEST(TrashDeathTest, AFileBelowABindMountOfTheHomeFileSystemGoesToTheMountsTrash) {
    if (!test::canUnshareMounts()) GTEST_SKIP() << "no private mount namespace possible here";
    TFixtureTree tree;
    TEnvVar dataHome("XDG_DATA_HOME", tree.path("share").c_str());
    tree.addFile("data/sub/f.txt", 1);
    tree.addFolder("bind");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(trashBelowABindMount(tree.root()), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace ferrant::platform
