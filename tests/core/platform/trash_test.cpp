#include "core/platform/trash.h"
#include "core/support/env_var.h"
#include "core/support/fixture_tree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace ferrant::platform {
namespace {

using test::TEnvVar;
using test::TFixtureTree;

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

TEST(Trash, InfoPathEncodesEverythingButUnreservedBytes) {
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
    EXPECT_NE(readAll(trash + "info/a.txt.2.trashinfo").find("\nPath=" + b + "\n"), std::string::npos);
    EXPECT_NE(readAll(trash + "info/empty dir.trashinfo").find("Path=" + trashInfoPath(folder) + "\n"),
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
    EXPECT_NE(readAll(trash + "info/f.txt.trashinfo").find("\nPath=sub/f.txt\n"), std::string::npos);

    // A shared .Trash without the sticky bit is not used; with it, .Trash/$uid is.
    const std::string shared = tree.path("mnt/.Trash");
    tree.addFolder("mnt/.Trash");
    EXPECT_EQ(trashFolderFor(tree.addFile("mnt/g.txt", 1), mount), trash);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    EXPECT_EQ(trashFolderFor(tree.path("mnt/g.txt"), mount), shared + "/" + std::to_string(::getuid()) + "/");
}

} // namespace
} // namespace ferrant::platform
