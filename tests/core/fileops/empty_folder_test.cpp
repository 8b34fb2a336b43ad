// The emptying of a shared folder (the temporary and the cache folder): it deletes only the user's
// own regular files, leaves special files, links, other users' folders and Ferrant's working
// folders alone, and its dry run reports exactly what the real run then deletes.

#include "core/fileops/empty_folder.h"
#include "core/platform/oledate.h"
#include "core/platform/run_folder.h"
#include "core/settings/frn_ini.h"
#include "fileops_fixture.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>

namespace ferrant {
namespace {

constexpr uid_t kNobody = 65534;

class EmptyRulesTest : public test::TFileOpsTest {
protected:
    // A listening-less Unix socket bound at rel; false when this machine refuses.
    bool addSocket(const std::string& rel) {
        const std::string full = tree.path(rel);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (full.size() >= sizeof addr.sun_path) return false;
        std::strcpy(addr.sun_path, full.c_str());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        if (fd >= 0) ::close(fd);
        return ok;
    }
    void chownTo(const std::string& rel, uid_t uid) {
        ASSERT_EQ(::lchown(tree.path(rel).c_str(), uid, uid), 0) << rel << ": " << std::strerror(errno);
    }
    // Every path below rel (files, folders, links, special files) with its size, as lstat sees it.
    std::map<std::string, long long> snapshot(const std::string& rel) const {
        std::map<std::string, long long> out;
        walk(tree.path(rel), "", out);
        return out;
    }
    static void walk(const std::string& base, const std::string& rel, std::map<std::string, long long>& out) {
        const std::string full = base + "/" + rel;
        struct stat st {};
        if (::lstat(full.c_str(), &st) != 0) return;
        out[rel] = S_ISDIR(st.st_mode) ? -1 : st.st_size;
        if (!S_ISDIR(st.st_mode)) return;
        std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(full.c_str()), &::closedir);
        if (!d) return;
        while (const dirent* e = ::readdir(d.get()))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                walk(base, rel.empty() ? e->d_name : rel + "/" + e->d_name, out);
    }
};

TEST_F(EmptyRulesTest, DeletesOnlyTheUsersOwnRegularFilesAndTheDryRunTellsTheSame) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
    tree.addFile("t/mine.log", 100);
    tree.addFile("t/sub/mine2.log", 20);
    tree.addFile("t/theirs.log", 300);
    chownTo("t/theirs.log", kNobody);
    // Another user's folder is theirs with everything in it, even a file of ours inside.
    tree.addFile("t/their-dir/ours-inside", 7);
    chownTo("t/their-dir", kNobody);
    tree.addFifo("t/fifo");
    const bool socketMade = addSocket("t/sock");
    const bool deviceMade = ::mknod(tree.path("t/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    tree.addFileWithContent("outside/target.txt", "precious");
    tree.addSymlink("t/link-to-file", tree.path("outside/target.txt"));
    tree.addSymlink("t/link-to-dir", tree.path("outside"));
    const auto outsideBefore = snapshot("outside");

    TEmptyRequest dry;
    dry.dryRun = true;
    std::vector<std::string> wouldGo;
    dry.listener = [&](TEmptyEvent e, std::string_view dir, std::string_view name, std::int64_t) {
        EXPECT_EQ(e, TEmptyEvent::WouldDelete);
        wouldGo.push_back((std::string(dir) + std::string(name)).substr(tree.path("t/").size()));
    };
    const auto before = snapshot("t");
    const TEmptyFolderResult preview = emptyFolder(tree.path("t"), dry);
    EXPECT_EQ(snapshot("t"), before) << "a dry run changed the folder";
    std::sort(wouldGo.begin(), wouldGo.end());
    EXPECT_EQ(wouldGo, (std::vector<std::string>{"mine.log", "sub/mine2.log"}));

    const TEmptyFolderResult r = emptyFolder(tree.path("t"), false, 0);
    EXPECT_EQ(r.deletedCount, 2);
    EXPECT_EQ(r.deletedSize, 120);
    EXPECT_EQ(r.notDeletedCount, 0);
    EXPECT_EQ(preview.deletedCount, r.deletedCount);
    EXPECT_EQ(preview.deletedSize, r.deletedSize);
    const auto after = snapshot("t");
    for (const char* kept :
         {"theirs.log", "their-dir", "their-dir/ours-inside", "fifo", "link-to-file", "link-to-dir"})
        EXPECT_TRUE(after.count(kept)) << kept << " was deleted";
    if (socketMade) {
        EXPECT_TRUE(after.count("sock")) << "the socket was deleted";
    }
    if (deviceMade) {
        EXPECT_TRUE(after.count("null")) << "the device node was deleted";
    }
    EXPECT_FALSE(after.count("mine.log"));
    EXPECT_FALSE(after.count("sub")) << "the folder emptied by its own files stays";
    EXPECT_EQ(snapshot("outside"), outsideBefore);
    EXPECT_EQ(test::readFile(tree.path("outside/target.txt")), "precious");
}

TEST_F(EmptyRulesTest, KeepsFilesChangedWithinTheLastDay) {
    const std::time_t now = std::time(nullptr);
    tree.addFile("t/23h", 23);
    tree.setModified("t/23h", now - 23 * 3600);
    tree.addFile("t/25h", 25);
    tree.setModified("t/25h", now - 25 * 3600);
    tree.addFile("t/d/25h-deep", 5);
    tree.setModified("t/d/25h-deep", now - 25 * 3600);
    for (const bool dryRun : {true, false}) {
        TEmptyRequest request;
        request.keepRecentFiles = true;
        request.timeLimit = platform::oleDateNow() - 1.0;
        request.dryRun = dryRun;
        const TEmptyFolderResult r = emptyFolder(tree.path("t"), request);
        EXPECT_EQ(r.deletedCount, 2) << "dry run " << dryRun;
        EXPECT_EQ(r.deletedSize, 30) << "dry run " << dryRun;
        EXPECT_TRUE(exists("t/23h"));
        EXPECT_EQ(exists("t/25h"), dryRun);
    }
}

TEST_F(EmptyRulesTest, LeavesFerrantsWorkingFoldersAlone) {
    const std::string base = tree.addFolder("t");
    for (const char* f : {"t/FRNTmp/FRNRun-abc123/list.tmp", "t/FRNTmp/old.TMP", "t/FRNTmp-1000/x.TMP",
                          "t/stale/FRNRun-zzzzzz/left.tmp", "t/own-temp/work.tmp", "t/plain.txt"})
        tree.addFile(f, 10);
    // A run folder held by a running program (this one), directly in the emptied folder.
    platform::TRunFolder held;
    std::string why;
    ASSERT_TRUE(held.open(base, why)) << why;
    const std::string heldFile = held.path() + "sort.tmp";
    test::writeFile(heldFile, "in use");
    frnSettings().tempFolder = tree.path("t/own-temp/");

    const TEmptyFolderResult r = emptyFolder(base, false, 0);
    EXPECT_EQ(r.deletedCount, 2); // plain.txt and the stale run folder's file
    EXPECT_TRUE(exists("t/FRNTmp/FRNRun-abc123/list.tmp"));
    EXPECT_TRUE(exists("t/FRNTmp/old.TMP"));
    EXPECT_TRUE(exists("t/FRNTmp-1000/x.TMP"));
    EXPECT_TRUE(exists("t/own-temp/work.tmp"));
    EXPECT_EQ(test::readFile(heldFile), "in use");
    EXPECT_FALSE(exists("t/stale/FRNRun-zzzzzz/left.tmp"));
    EXPECT_FALSE(exists("t/plain.txt"));
}

// In a child that has become another user: a tree of that user's files in which one folder is
// read-only, so its file cannot be deleted. Exit 0 when that file is counted and named and every
// other file is deleted all the same.
[[noreturn]] void emptyAsNobody(const std::string& root) {
    if (::setresgid(kNobody, kNobody, kNobody) != 0 || ::setresuid(kNobody, kNobody, kNobody) != 0)
        ::_exit(10);
    std::vector<std::string> told;
    TEmptyRequest request;
    request.listener = [&](TEmptyEvent e, std::string_view dir, std::string_view name, std::int64_t) {
        if (e == TEmptyEvent::NotDeleted) told.push_back(std::string(dir) + std::string(name));
    };
    const TEmptyFolderResult r = emptyFolder(root + "t", request);
    const std::string stuck = root + "t/locked/stuck.txt";
    if (r.notDeletedCount != 1) ::_exit(20);
    if (r.notDeleted != std::vector<std::string>{stuck} || told != r.notDeleted) ::_exit(21);
    if (r.deletedCount != 2 || r.deletedSize != 3) ::_exit(22);
    if (::access(stuck.c_str(), F_OK) != 0) ::_exit(23);
    ::_exit(0);
}

TEST_F(EmptyRulesTest, AFileThatCannotBeDeletedIsCountedAndNamedAndTheRunGoesOn) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the emptying as another user";
    for (const char* f : {"t/a.txt", "t/locked/stuck.txt", "t/z/b.txt"})
        tree.addFile(f, 1 + (f[2] == 'z'));
    for (const char* p : {"", "t", "t/a.txt", "t/locked", "t/locked/stuck.txt", "t/z", "t/z/b.txt"})
        chownTo(p, kNobody);
    ASSERT_EQ(::chmod(tree.path("t/locked").c_str(), 0555), 0);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child (which makes its own tree) checks what it deleted.
    EXPECT_EXIT(emptyAsNobody(tree.root()), ::testing::ExitedWithCode(0), "");
    ASSERT_EQ(::chmod(tree.path("t/locked").c_str(), 0755), 0);
}

} // namespace
} // namespace ferrant
