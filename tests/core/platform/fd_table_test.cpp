// A thread with a descriptor table of its own: it sees none of the others' descriptors, they see
// none of its, and closing in one table leaves the other alone.

#include "core/platform/fd_table.h"
#include "core/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

namespace ferrant::test {
namespace {

bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

ino_t inodeOf(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_ino : 0;
}

TEST(FdTable, APrivateTableHoldsOnlyWhatItsThreadOpens) {
    TTempDir dir;
    dir.writeFile("main.txt", "m");
    dir.writeFile("own.txt", "o");
    const int mainFd = ::open(dir.file("main.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(mainFd, 3);
    const ino_t mainInode = inodeOf(mainFd);

    bool privateTable = false, sawMain = true, closedOwn = false;
    int ownFd = -1;
    ino_t ownInode = 0;
    std::thread([&] {
        privateTable = platform::usePrivateDescriptorTable();
        if (!privateTable) return;
        sawMain = isOpen(mainFd);
        ownFd = ::open(dir.file("own.txt").c_str(), O_RDONLY | O_CLOEXEC);
        ownInode = inodeOf(ownFd);
        closedOwn = ::close(ownFd) == 0;
    }).join();
    if (!privateTable) GTEST_SKIP() << "no private descriptor tables here (or a ThreadSanitizer build)";

    EXPECT_FALSE(sawMain) << "the copy of the main table's descriptor was closed in the thread's table";
    EXPECT_TRUE(closedOwn);
    EXPECT_NE(ownInode, 0u);
    // The thread's close left the main table's descriptor of the same number (if any) alone.
    ASSERT_TRUE(isOpen(mainFd));
    EXPECT_EQ(inodeOf(mainFd), mainInode);
    EXPECT_TRUE(isOpen(1) && isOpen(2));
    ::close(mainFd);
}

} // namespace
} // namespace ferrant::test
