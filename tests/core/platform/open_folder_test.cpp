// An open folder: links are never followed below a start folder, a reopened folder is the
// one that was open before or nothing, and running out of descriptors is told apart from a
// folder that cannot be opened.

#include "core/platform/open_folder.h"
#include "core/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ferrant::platform {
namespace {

namespace fs = std::filesystem;
using TOpen = TOpenFolder::TOpen;

TFileId idOf(const std::string& path) {
    TFileId id;
    EXPECT_TRUE(fileIdentity(path, id)) << path;
    return id;
}

TEST(OpenFolder, OpensFoldersBelowAParentButNeverThroughALink) {
    test::TTempDir dir;
    const std::string root = dir.folder();
    fs::create_directories(root + "real/inner");
    fs::create_directory_symlink(root + "real", root + "link");
    std::ofstream(root + "file") << "x";

    TOpenFolder parent;
    ASSERT_EQ(parent.open(root), TOpen::Opened);
    struct TCase {
        const char* name;
        TOpen want;
    };
    for (const TCase c : {TCase{"real", TOpen::Opened}, TCase{"link", TOpen::Failed},
                          TCase{"file", TOpen::Failed}, TCase{"missing", TOpen::Failed}}) {
        TOpenFolder child;
        EXPECT_EQ(child.openIn(parent, c.name), c.want) << c.name;
        EXPECT_EQ(child.isOpen(), c.want == TOpen::Opened) << c.name;
    }
    // A start folder named through a link is entered, as the person named it.
    TOpenFolder start;
    ASSERT_EQ(start.open(root + "link/"), TOpen::Opened);
    TFileId id;
    ASSERT_TRUE(start.identity(id));
    EXPECT_EQ(id, idOf(root + "real"));
    EXPECT_EQ(TOpenFolder().open(root + "missing"), TOpen::Failed);
}

TEST(OpenFolder, ReopensOnlyTheFolderThatWasOpen) {
    test::TTempDir dir;
    const std::string root = dir.folder();
    fs::create_directories(root + "a/b/c");
    const TFileId c = idOf(root + "a/b/c");
    const TFileId a = idOf(root + "a");
    TOpenFolder base;
    ASSERT_EQ(base.open(root), TOpen::Opened);

    TOpenFolder again;
    EXPECT_EQ(again.reopen(base, "a/b/c", c, nullptr), TOpen::Opened);
    TFileId id;
    ASSERT_TRUE(again.identity(id));
    EXPECT_EQ(id, c);
    EXPECT_EQ(again.reopen(root, "a/b/c", c, nullptr), TOpen::Opened);
    EXPECT_EQ(again.reopen(root + "a", "", a, nullptr), TOpen::Opened);
    // The wrong folder at the right place, and the right one behind a link, are both refused.
    EXPECT_EQ(again.reopen(base, "a/b", c, nullptr), TOpen::Failed);
    EXPECT_FALSE(again.isOpen());
    fs::rename(root + "a/b", root + "a/moved");
    fs::create_directories(root + "a/b/c");
    EXPECT_EQ(again.reopen(base, "a/b/c", c, nullptr), TOpen::Failed);
    fs::remove_all(root + "a/b");
    fs::create_directory_symlink(root + "a/moved", root + "a/b");
    EXPECT_EQ(again.reopen(base, "a/b/c", c, nullptr), TOpen::Failed);
    EXPECT_EQ(again.reopen(base, "a/moved/c", c, nullptr), TOpen::Opened);
    EXPECT_EQ(again.reopen(root + "gone", "", a, nullptr), TOpen::Failed);
}

// Lowers the process's limit of open files and fills the descriptor table up to it.
class TNoDescriptorsLeft {
public:
    TNoDescriptorsLeft() {
        getrlimit(RLIMIT_NOFILE, &saved_);
        int highest = ::open("/dev/null", O_RDONLY);
        ::close(highest);
        rlimit low = saved_;
        low.rlim_cur = static_cast<rlim_t>(highest + 8);
        setrlimit(RLIMIT_NOFILE, &low);
        for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;)
            held_.push_back(fd);
    }
    ~TNoDescriptorsLeft() {
        for (const int fd : held_)
            ::close(fd);
        setrlimit(RLIMIT_NOFILE, &saved_);
    }
    // Gives one descriptor back.
    bool giveOneBack() {
        if (held_.empty()) return false;
        ::close(held_.back());
        held_.pop_back();
        return true;
    }

private:
    rlimit saved_{};
    std::vector<int> held_;
};

TEST(OpenFolder, RunningOutOfDescriptorsIsToldApartAndRoomIsAskedFor) {
    test::TTempDir dir;
    const std::string root = dir.folder();
    fs::create_directories(root + "a/b");
    const TFileId b = idOf(root + "a/b");
    TOpenFolder base;
    ASSERT_EQ(base.open(root), TOpen::Opened);
    TNoDescriptorsLeft full;
    TOpenFolder child;
    EXPECT_EQ(child.openIn(base, "a"), TOpen::NoDescriptors);
    EXPECT_EQ(child.open(root), TOpen::NoDescriptors);
    int asked = 0;
    EXPECT_EQ(child.reopen(base, "a/b", b,
                           [&] {
                               ++asked;
                               return false;
                           }),
              TOpen::NoDescriptors);
    EXPECT_EQ(asked, 1);
    // Two descriptors: one for a/ on the way, one for a/b.
    asked = 0;
    EXPECT_EQ(child.reopen(base, "a/b", b,
                           [&] {
                               ++asked;
                               return full.giveOneBack();
                           }),
              TOpen::Opened);
    EXPECT_EQ(asked, 2);
    TFileId id;
    ASSERT_TRUE(child.identity(id));
    EXPECT_EQ(id, b);
}

TEST(OpenFolder, OpenFileLimitIsTheSoftLimit) {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit lower = saved;
    lower.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 900);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lower), 0);
    EXPECT_EQ(openFileLimit(), static_cast<long>(lower.rlim_cur));
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(openFileLimit(), saved.rlim_cur == RLIM_INFINITY ? -1 : static_cast<long>(saved.rlim_cur));
}

} // namespace
} // namespace ferrant::platform
