// Folders opened and descriptors closed in batches: the same outcome, item by item, whether the
// batch goes through io_uring or takes one system call per item.

#include "core/platform/batch_io.h"
#include "core/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ferrant::platform {
namespace {

class TRingAllowed {
public:
    explicit TRingAllowed(bool on) { setBatchRingAllowed(on); }
    ~TRingAllowed() { setBatchRingAllowed(true); }
};

bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

TEST(BatchIo, OpensAndClosesAsOneCallEachWouldAcrossMoreThanOneSubmission) {
    test::TTempDir dir;
    namespace fs = std::filesystem;
    const std::string root = dir.folder();
    // 70 items: more than one submission holds. Every fifth a folder, then a missing name, a
    // file, a link to a folder (never followed) and a folder again.
    std::vector<std::string> names;
    std::vector<int> wantErrno;
    for (int i = 0; i < 70; ++i) {
        const std::string name = "item" + std::to_string(i);
        switch (i % 5) {
        case 0:
        case 4:
            fs::create_directory(root + name);
            wantErrno.push_back(0);
            break;
        case 1: wantErrno.push_back(ENOENT); break;
        case 2:
            std::ofstream(root + name) << "x";
            wantErrno.push_back(ENOTDIR);
            break;
        case 3:
            fs::create_directory_symlink(root + "item0", root + name);
            wantErrno.push_back(ENOTDIR); // O_NOFOLLOW with O_DIRECTORY
            break;
        }
        names.push_back(name);
    }
    const int parent = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(parent, 0);
    for (const bool ring : {true, false}) {
        SCOPED_TRACE(ring ? "through io_uring where there is one" : "one call each");
        TRingAllowed allowed(ring);
        std::vector<TOpenRequest> requests;
        for (const std::string& n : names)
            requests.push_back({parent, n.c_str(), -1});
        openFoldersAt(requests);
        std::vector<int> opened;
        for (std::size_t i = 0; i < requests.size(); ++i) {
            const int res = requests[i].result;
            if (wantErrno[i] == 0) {
                ASSERT_GE(res, 0) << names[i] << ": " << -res;
                struct stat st {};
                ASSERT_EQ(::fstat(res, &st), 0);
                EXPECT_TRUE(S_ISDIR(st.st_mode));
                EXPECT_NE(::fcntl(res, F_GETFD) & FD_CLOEXEC, 0);
                opened.push_back(res);
            } else {
                EXPECT_EQ(res, -wantErrno[i]) << names[i];
            }
        }
        opened.push_back(-1); // skipped
        closeAll(opened);
        for (const int fd : opened) {
            if (fd >= 0) {
                EXPECT_FALSE(isOpen(fd)) << fd;
            }
        }
    }
    ::close(parent);
}

} // namespace
} // namespace ferrant::platform
