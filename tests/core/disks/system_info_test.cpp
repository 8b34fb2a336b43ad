// The system panel's values: the operating system line's parts and the folder size walk.

#include "core/disks/system_info.h"
#include "core/platform/os_version.h"
#include "core/support/fixture_tree.h"
#include "core/support/mount_namespace.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

namespace ferrant {
namespace {

TEST(OsVersion, PrettyNameAndKernelNumbers) {
    EXPECT_EQ(platform::prettyNameOf("NAME=x\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n"),
              "Debian GNU/Linux 12 (bookworm)");
    // Single quotes work like double ones, escaped quotes inside lose their backslash, and the
    // carriage return is not part of the name.
    EXPECT_EQ(platform::prettyNameOf("PRETTY_NAME='Odd \\\"one\\\"'\r\n"), "Odd \"one\"");
    EXPECT_EQ(platform::prettyNameOf("PRETTY_NAME=Plain\n"), "Plain");
    EXPECT_EQ(platform::prettyNameOf("NAME=none\n"), "");
    int major = -1, minor = -1;
    platform::kernelNumbers("6.1.0-18-amd64", major, minor);
    EXPECT_EQ(major, 6);
    EXPECT_EQ(minor, 1);
    // The variables still hold 6 and 1 here, so the zeros below show that unreadable text
    // overwrites both.
    platform::kernelNumbers("garbage", major, minor);
    EXPECT_EQ(major, 0);
    EXPECT_EQ(minor, 0);
    const std::string line = operatingSystemText();
    EXPECT_FALSE(line.empty());
}

TEST(FolderSize, SumsEveryFileHiddenFoldersTooButNoLinks) {
    test::TFixtureTree tree;
    tree.addFile("c/a", 100);
    tree.addFile("c/.hidden/b", 20);
    tree.addFile("c/x/y/z/deep", 3);
    tree.addFile("outside/big", 5000);
    tree.addSymlink("c/link", tree.path("outside"));
    tree.addSymlink("c/flink", tree.path("outside/big"));
    tree.addFifo("c/fifo");
    // 100 + 20 + 3 gives 123. Following either link would add the 5000 bytes outside, and the pipe
    // adds nothing.
    EXPECT_EQ(folderSize(tree.path("c")), 123);
    EXPECT_EQ(folderSize(tree.path("missing")), 0);
    std::atomic<bool> stop{true};
    // The flag is set before the walk begins, so the sum stays incomplete; how far it got is left
    // open.
    EXPECT_LT(folderSize(tree.path("c"), &stop), 123);
}

// Runs in a child process, because it changes its mount namespace and always exits. Codes 10 to 12
// mean the setup failed, 20 means a wrong size. Crossing into the tmpfs would give 7 + 10 = 17
// instead of 7.
[[noreturn]] void sizeWithAMountBelow(const std::string& root) {
    if (!test::enterPrivateMountNamespace()) ::_exit(10);
    if (::mount("none", (root + "c/m").c_str(), "tmpfs", 0, nullptr) != 0) ::_exit(11);
    const int fd = ::open((root + "c/m/inside").c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0 || ::write(fd, "0123456789", 10) != 10) ::_exit(12);
    ::close(fd);
    ::_exit(folderSize(root + "c") == 7 ? 0 : 20);
}

TEST(FolderSize, StaysOnTheFoldersOwnMount) {
    if (!test::canUnshareMounts()) GTEST_SKIP() << "no private mount namespace possible here";
    test::TFixtureTree tree;
    tree.addFile("c/own", 7);
    tree.addFolder("c/m");
    // This style runs the test binary anew for the child instead of continuing from a plain fork,
    // so the child builds its own fixture tree.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(sizeWithAMountBelow(tree.root()), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace ferrant
