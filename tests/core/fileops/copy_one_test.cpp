/*
 * Copies and moves single files on a real file system and judges the outcome by result code, by
 * the bytes at the target and by the names left in its folder. Two helpers query the system
 * directly, so a 2 GiB file is checked without loading it. The tests cover holes, a copy killed
 * midway, copying through a named temporary file, and ownership after a move between file systems.
 */
#include "core/fileops/copy_one.h"
#include "core/platform/new_file.h"
#include "core/support/archive_maker.h"
#include "core/support/file_size_limit.h"
#include "fileops_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace ferrant {
namespace {

using CopyOneTest = test::TFileOpsTest;
using test::readFile;

// st_blocks counts units of 512 bytes whatever the file system's block size, so holes add nothing.
// A failed stat gives -1, which would pass an upper limit, so the target gets its own asserted
// stat first.
std::int64_t allocatedBytes(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_blocks) * 512 : -1;
}

// A failed open or a short read gives an empty string, which cannot equal the n bytes a caller
// expects.
std::string bytesAt(const std::string& path, off_t offset, std::size_t n) {
    std::string out(n, '\0');
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t got = fd < 0 ? -1 : ::pread(fd, out.data(), n, offset);
    if (fd >= 0) ::close(fd);
    return got == static_cast<ssize_t>(n) ? out : std::string();
}

TEST_F(CopyOneTest, ASparseFileKeepsItsHoles) {
    constexpr off_t kSize = off_t{2} << 30; // 2 GiB
    const std::string source = tree.addFolder("s") + "sparse.bin";
    const int fd = ::open(source.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const std::string head(4096, 'h'), middle(4096, 'm');
    ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), 4096);
    ASSERT_EQ(::pwrite(fd, middle.data(), middle.size(), off_t{1} << 30), 4096);
    ASSERT_EQ(::ftruncate(fd, kSize), 0); // a hole at the end as well
    ::close(fd);
    // With holes kept the source takes about 8 KiB; without them it would take 2 GiB, far above
    // this 1 MiB threshold, and the test could prove nothing.
    if (allocatedBytes(source) > 1 << 20) GTEST_SKIP() << "this file system does not keep holes";
    const std::string target = tree.addFolder("t") + "sparse.bin";
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(copyOneFile(source, target, false), kCopyOk);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, kSize);
    // 64 KiB leaves room for the two 4 KiB pieces and block rounding, while a copy that wrote out
    // the zeros would take 2 GiB.
    EXPECT_LE(allocatedBytes(target), 64 * 1024);
    EXPECT_EQ(bytesAt(target, 0, 4096), head);
    EXPECT_EQ(bytesAt(target, off_t{1} << 30, 4096), middle);
    // The last 8 bytes of the first hole, just before the middle piece, show that skipping it
    // shifted nothing.
    EXPECT_EQ(bytesAt(target, (off_t{1} << 30) - 8, 8), std::string(8, '\0'));
    EXPECT_EQ(bytesAt(target, kSize - 8, 8), std::string(8, '\0'));
    std::printf("2 GiB sparse file with 8 KiB of data copied in %.4f s, %lld bytes allocated\n", seconds,
                static_cast<long long>(allocatedBytes(target)));
}

TEST_F(CopyOneTest, ACopyKilledHalfwayLeavesNothingInTheTarget) {
    const std::string source = tree.addFileWithContent("k/big.bin", std::string(2'000'000, 'b'));
    const std::string folder = tree.addFolder("kt");
    const pid_t child = ::fork();
    if (child == 0) {
        int blocks = 0;
        // Set after the fork, so only the child's host has it. The copy calls it while running,
        // and the tenth call kills the process at once: no destructor or cleanup code can tidy the
        // folder.
        host.onProcessEvents = [&blocks] {
            if (++blocks == 10) ::raise(SIGKILL);
        };
        (void)copyOneFile(source, folder + "big.bin", false);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that finished its copy before the tenth call would exit with 0 and fail here, so the
    // empty folder below really is that of an interrupted copy.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(test::folderNames(folder), std::vector<std::string>{});
    // And a whole copy takes the name.
    ASSERT_EQ(copyOneFile(source, folder + "big.bin", false), kCopyOk);
    EXPECT_EQ(readFile(folder + "big.bin"), readFile(source));
    EXPECT_EQ(test::folderNames(folder), std::vector<std::string>{"big.bin"});
    // A second copy neither replaces it unasked nor leaves anything behind.
    EXPECT_EQ(copyOneFile(source, folder + "big.bin", false), kCopyTargetNotCreated);
    EXPECT_EQ(test::folderNames(folder), std::vector<std::string>{"big.bin"});
    tree.addFileWithContent("kt/old.bin", "old");
    ASSERT_EQ(copyOneFile(source, folder + "old.bin", true), kCopyOk);
    EXPECT_EQ(readFile(folder + "old.bin"), readFile(source));
    EXPECT_EQ(test::folderNames(folder), (std::vector<std::string>{"big.bin", "old.bin"}));
}

// File systems without unnamed files: the copy goes through a named "FRN...TMP" file, which
// takes the target's name at the end or goes away.
TEST_F(CopyOneTest, WithoutUnnamedFilesANamedTemporaryFileIsPlacedOrRemoved) {
    // A failed ASSERT returns from the test at once; the destructor still switches unnamed files
    // back on for the tests that follow.
    struct TNamedOnly {
        TNamedOnly() { platform::setUnnamedNewFiles(false); }
        ~TNamedOnly() { platform::setUnnamedNewFiles(true); }
    } namedOnly;
    const std::string source = tree.addFileWithContent("n/src.txt", "new data");
    const std::string folder = tree.addFolder("nt");
    ASSERT_EQ(copyOneFile(source, folder + "a.txt", false), kCopyOk);
    EXPECT_EQ(copyOneFile(source, folder + "a.txt", false), kCopyTargetNotCreated);
    tree.addFileWithContent("nt/b.txt", "old data");
    ASSERT_EQ(copyOneFile(source, folder + "b.txt", true), kCopyOk);
    EXPECT_EQ(readFile(folder + "a.txt"), "new data");
    EXPECT_EQ(readFile(folder + "b.txt"), "new data");
    {
        // The limit of 4 lets the 3 bytes of "old" be written but stops the 8 bytes of "new data".
        // The block ends the limit before the checks, which show that a failed replacement leaves
        // the old target whole and no temporary file.
        test::TFileSizeLimit full(4);
        tree.addFileWithContent("nt/c.txt", "old");
        EXPECT_EQ(copyOneFile(source, folder + "c.txt", true), kCopyTargetNotWritten);
    }
    EXPECT_EQ(readFile(folder + "c.txt"), "old");
    EXPECT_EQ(test::folderNames(folder), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
}

TEST_F(CopyOneTest, AMoveByCopyingKeepsOwnerGroupAndModeACopyTakesTheRunners) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file another owner";
    // A rename cannot cross file systems, so the move into this folder has to copy and then remove
    // the source.
    test::TOtherFileSystem other(tree.root());
    if (other.folder().empty()) GTEST_SKIP() << "no second file system at /dev/shm";
    for (const char* name : {"moved", "copied"}) {
        const std::string f = tree.addFile(std::string("o/") + name, 100);
        // The owner is set before the mode because chown can clear the set-group-id bit on Linux,
        // even for root.
        ASSERT_EQ(::chown(f.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(f.c_str(), 02750), 0);
    }
    ASSERT_EQ(moveOneFile(tree.path("o/moved"), other.folder() + "moved", false), kCopyOk);
    ASSERT_EQ(copyOneFile(tree.path("o/copied"), other.folder() + "copied", false), kCopyOk);
    EXPECT_FALSE(exists("o/moved"));
    struct stat moved {
    }, copied{};
    ASSERT_EQ(::stat((other.folder() + "moved").c_str(), &moved), 0);
    ASSERT_EQ(::stat((other.folder() + "copied").c_str(), &copied), 0);
    EXPECT_EQ(moved.st_uid, 65534u);
    EXPECT_EQ(moved.st_gid, 65534u);
    EXPECT_EQ(moved.st_mode & 07777, 02750u);
    EXPECT_EQ(copied.st_uid, 0u);
    EXPECT_EQ(copied.st_mode & 07777, 0750u); // no set-id bit for a file of another owner
}

} // namespace
} // namespace ferrant
