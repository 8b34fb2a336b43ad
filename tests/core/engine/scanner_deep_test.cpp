// Deep trees: the walk keeps its order and finds everything whatever the open-file limit and the
// stack allow, and says so when a folder cannot be entered.

#include "core/engine/walk_ahead.h"
#include "core/support/fixture_tree.h"
#include "scanner_harness.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>

namespace ferrant::test {
namespace {

// Below root, a chain of depth folders "d". Every level also holds a folder "x" with one file,
// so that most levels still have a subfolder to enter when the walk comes back up to them, and
// every fileEvery-th level a file of its own. Built through descriptors: the paths soon pass
// PATH_MAX. Answers the number of files.
int buildChain(const std::string& root, int depth, int fileEvery, bool sideFolders) {
    int files = 0;
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    for (int i = 0; i < depth && fd >= 0; ++i) {
        if (sideFolders) {
            EXPECT_EQ(::mkdirat(fd, "x", 0755), 0);
            const int x = ::openat(fd, "x", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(::openat(x, "leaf.txt", O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
            ::close(x);
            ++files;
        }
        if (i % fileEvery == 0) {
            const std::string name = "f" + std::to_string(i) + ".txt";
            ::close(::openat(fd, name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
            ++files;
        }
        EXPECT_EQ(::mkdirat(fd, "d", 0755), 0);
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    if (fd >= 0) ::close(fd);
    return files;
}

// Leaves the process exactly spare descriptors for as long as it lives: the free numbers below
// the highest open one are taken by fillers, and the soft limit is set just above.
class TSpareDescriptors {
public:
    explicit TSpareDescriptors(int spare) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        int fd;
        while ((fd = ::dup(2)) >= 0 && fd < highestOpen())
            fillers_.push_back(fd);
        if (fd < 0) return;
        ::close(fd); // the lowest free number, with none free below it
        rlimit lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(fd + spare);
        ok_ = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~TSpareDescriptors() {
        ::setrlimit(RLIMIT_NOFILE, &saved_);
        for (int fd : fillers_)
            ::close(fd);
    }
    bool ok() const { return ok_; }

private:
    static int highestOpen() {
        int highest = 2;
        DIR* d = ::opendir("/proc/self/fd");
        if (!d) return highest;
        const int own = ::dirfd(d);
        while (const dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.') continue;
            const int fd = std::atoi(e->d_name);
            if (fd != own) highest = std::max(highest, fd);
        }
        ::closedir(d);
        return highest;
    }

    rlimit saved_{};
    std::vector<int> fillers_;
    bool ok_ = false;
};

class TWalkHelpers {
public:
    explicit TWalkHelpers(int n) { setWalkHelpers(n); }
    ~TWalkHelpers() { setWalkHelpers(-1); }
};

TEST(ScannerDeep, ATreeDeeperThanTheOpenFileLimitIsWalkedToTheBottomInTheSameOrder) {
    TFixtureTree tree;
    const int files = buildChain(tree.root(), 300, 25, true);
    std::vector<std::string> withoutHelpers;
    for (const int helpers : {0, 4}) {
        SCOPED_TRACE("helpers " + std::to_string(helpers));
        TWalkHelpers use(helpers);
        TScanHarness plain(tree.root());
        plain.run();
        ASSERT_EQ(static_cast<int>(plain.found.size()), files);
        // Helper threads change nothing but the time.
        if (helpers == 0)
            withoutHelpers = plain.found;
        else
            EXPECT_EQ(plain.found, withoutHelpers);
        EXPECT_EQ(std::set<std::string>(plain.found.begin(), plain.found.end()).size(), plain.found.size());

        // The same walk again with a handful of descriptors to spare: the folders given up on the
        // way down are reopened on the way back.
        TScanHarness low(tree.root());
        TmySearch& s = low.make();
        s.scanFolder(tree.root(), true); // reads the mount table while descriptors are plenty
        low.found.clear();
        low.folders.clear();
        low.visited.clear();
        s.resetCounters();
        {
            TSpareDescriptors limit(6);
            ASSERT_TRUE(limit.ok());
            s.scanFolder(tree.root(), true);
        }
        EXPECT_EQ(s.notEnteredCount, 0);
        EXPECT_EQ(low.found, plain.found);
        EXPECT_EQ(low.folders, plain.folders);
        EXPECT_EQ(low.visited, plain.visited);
    }
}

TEST(ScannerDeep, AFolderThatCannotBeEnteredIsReportedNotDropped) {
    TFixtureTree tree;
    tree.addFile("top.txt");
    tree.addFile("a/inner.txt");
    tree.addFile("b/inner.txt");
    for (const int helpers : {0, 4}) {
        SCOPED_TRACE("helpers " + std::to_string(helpers));
        TWalkHelpers use(helpers);
        TScanHarness h(tree.root());
        TmySearch& s = h.make();
        s.scanFolder(tree.root(), true);
        ASSERT_EQ(h.found.size(), 3u);
        h.found.clear();
        s.resetCounters();
        {
            // One descriptor: the start folder opens, none of its subfolders can.
            TSpareDescriptors limit(1);
            ASSERT_TRUE(limit.ok());
            s.scanFolder(tree.root(), true);
        }
        EXPECT_EQ(h.found, std::vector<std::string>{"top.txt"});
        EXPECT_EQ(s.notEnteredCount, 2);
        const std::string first = s.firstNotEntered();
        EXPECT_TRUE(first == tree.path("a") + "/" || first == tree.path("b") + "/") << first;
    }
}

struct TSmallStackRun {
    TScanHarness* harness;
    std::string root;
};

void* scanOnSmallStack(void* arg) {
    auto* run = static_cast<TSmallStackRun*>(arg);
    run->harness->make().scanFolder(run->root, true);
    return nullptr;
}

TEST(ScannerDeep, DepthCostsNoStack) {
    // 1000 levels on a 64 KiB stack: 64 bytes a level would already be too many for a walk
    // that recursed.
    TFixtureTree tree;
    const int files = buildChain(tree.root(), 1000, 250, false);
    TScanHarness h(tree.root());
    TSmallStackRun run{&h, tree.root()};
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 64 * 1024), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, scanOnSmallStack, &run), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(static_cast<int>(h.found.size()), files);
    EXPECT_EQ(h.folders.size(), 1001u);
}

} // namespace
} // namespace ferrant::test
