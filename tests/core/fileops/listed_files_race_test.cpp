// A second user swaps links and folders in a loop while root deletes (plain, into the trash,
// after overwriting) and moves the files it listed: nothing outside the listed files may change.
// A longer test (about 10 seconds), run in CI like every other.

#include "core/fileops/cpyfiles.h"
#include "core/fileops/deletefiles.h"
#include "core/host/ui_host.h"
#include "fileops_fixture.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace ferrant {
namespace {

namespace fs = std::filesystem;
using test::readFile;

constexpr uid_t kOtherUser = 65534;
constexpr auto kBudget = std::chrono::seconds(10);

// The other user's loop, in user/ (theirs): zzz becomes a link to the victim's folder, a folder of
// links to the victim's files, and single files become links to the victim's file of that name;
// each time everything is put back at once.
constexpr const char* kSwapper = R"perl(
my ($u, $v, $n) = @ARGV;
chdir $u or die "chdir $u: $!";
for (;;) {
    if (rename("zzz", "zzz.real")) {
        symlink($v, "zzz");
        unlink("zzz");
        rename("zzz.real", "zzz");
    }
    if (rename("zzz", "zzz.real")) {
        if (mkdir("zzz")) {
            symlink("$v/f$_", "zzz/f$_") for 0 .. 3;
            unlink("zzz/f$_") for 0 .. 3;
            rmdir("zzz");
        }
        rename("zzz.real", "zzz");
    }
    my $i = int(rand($n));
    if (rename("zzz/f$i", "zzz/f$i.bak")) {
        symlink("$v/f$i", "zzz/f$i");
        rename("zzz/f$i.bak", "zzz/f$i");
    }
}
)perl";

enum class TOp { Plain, Trash, Overwrite, Move, MoveByCopy };

class ListedFilesRaceTest : public test::TFileOpsTest {
protected:
    ~ListedFilesRaceTest() override {
        if (swapper_ > 0) {
            ::kill(swapper_, SIGKILL);
            ::waitpid(swapper_, nullptr, 0);
        }
    }

    bool startSwapper(int files) {
        const std::string n = std::to_string(files);
        const std::string user = tree.path("user"), victim = tree.path("victim");
        std::vector<const char*> argv = {
            "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "perl", "-e",
            kSwapper,  user.c_str(),    victim.c_str(),  n.c_str(),        nullptr};
        return ::posix_spawnp(&swapper_, "setpriv", nullptr, nullptr, const_cast<char* const*>(argv.data()),
                              environ) == 0;
    }
    void pause() {
        ::kill(swapper_, SIGSTOP);
        int status = 0;
        ::waitpid(swapper_, &status, WUNTRACED);
    }
    void resume() { ::kill(swapper_, SIGCONT); }

    // A fresh user/zzz of read-only files, listed as a search would list them.
    void prepareRound(int files) {
        for (const auto& e : fs::directory_iterator(tree.path("user")))
            fs::remove_all(e.path());
        fs::remove_all(tree.path("target"));
        fs::remove_all(homeTrash()); // within the time budget, not all at the end
        if (!other_.folder().empty()) fs::remove_all(other_.folder() + "target");
        const std::string zzz = tree.addFolder("user/zzz");
        ASSERT_EQ(::chown(zzz.c_str(), kOtherUser, kOtherUser), 0);
        tree.addFileWithContent("user/keep.txt", "not listed");
        list.Clear();
        for (int i = 0; i < files; ++i) {
            const std::string f = tree.addFileWithContent("user/zzz/f" + std::to_string(i), "listed");
            ASSERT_EQ(::chmod(f.c_str(), 0444), 0);
            addRow(f);
        }
    }
    void runOp(TOp op) {
        host.scriptChoices({kAnswerYesToAll}); // the read-only question
        if (op == TOp::Plain || op == TOp::Trash || op == TOp::Overwrite) {
            TDeleteFiles del(list, all());
            del.recycle = op == TOp::Trash;
            del.overwrite = op == TOp::Overwrite;
            del.Delete();
            return;
        }
        TCopyFiles move(list, all());
        move.copyMode = false;
        move.keepFolders = false;
        move.targetText = op == TOp::Move ? tree.path("target/") : other_.folder() + "target/";
        fs::create_directories(move.targetText);
        move.Run();
    }
    // What changed outside the listed files, one line each.
    std::string damage(int files) const {
        std::string out;
        for (int i = 0; i <= files; ++i) {
            const std::string rel = i < files ? "victim/f" + std::to_string(i) : "victim/secret.txt";
            struct stat st {};
            if (::lstat(tree.path(rel).c_str(), &st) != 0) {
                out += rel + " is gone\n";
                continue;
            }
            if ((st.st_mode & 07777) != 0400)
                out += rel + " has mode " + std::to_string(st.st_mode & 07777) + "\n";
            if (readFile(tree.path(rel)) != "victim's " + rel) out += rel + " has other contents\n";
        }
        if (readFile(tree.path("user/keep.txt")) != "not listed") out += "user/keep.txt changed\n";
        return out;
    }

    test::TOtherFileSystem other_{tree.root()};
    pid_t swapper_ = -1;
};

TEST_F(ListedFilesRaceTest, AnotherUserSwappingLinksAndFoldersChangesNothingOutsideTheList) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the folders are handed to a second user";
    if (::access("/usr/bin/setpriv", X_OK) != 0 || ::access("/usr/bin/perl", X_OK) != 0)
        GTEST_SKIP() << "needs setpriv and perl for the second user's loop";
    constexpr int kFiles = 200;
    // The second user must reach user/ through the fixture's private folder.
    ASSERT_EQ(::chmod(tree.root().c_str(), 0755), 0);
    const std::string user = tree.addFolder("user");
    ASSERT_EQ(::chown(user.c_str(), kOtherUser, kOtherUser), 0);
    for (int i = 0; i <= kFiles; ++i) {
        const std::string rel = i < kFiles ? "victim/f" + std::to_string(i) : "victim/secret.txt";
        ASSERT_EQ(::chmod(tree.addFileWithContent(rel, "victim's " + rel).c_str(), 0400), 0);
    }
    ASSERT_TRUE(startSwapper(kFiles));
    pause();

    const TOp ops[] = {TOp::Plain, TOp::Trash, TOp::Move, TOp::MoveByCopy, TOp::Overwrite};
    const char* const opNames[] = {"plain", "trash", "move", "move by copy", "overwrite"};
    int rounds = 0, damaged = 0;
    int damagedBy[5] = {0, 0, 0, 0, 0};
    bool modeChanged = false;
    std::string firstDamage;
    const auto end = std::chrono::steady_clock::now() + kBudget;
    while (std::chrono::steady_clock::now() < end) {
        const TOp op = ops[rounds % 5];
        ++rounds;
        if (op == TOp::MoveByCopy && other_.folder().empty()) continue;
        // Each overwritten file costs 35 passes written through to the disk.
        const int files = op == TOp::Overwrite ? 4 : kFiles;
        prepareRound(files);
        resume();
        runOp(op);
        pause();
        const std::string d = damage(kFiles);
        if (d.empty()) continue;
        ++damaged;
        ++damagedBy[(rounds - 1) % 5];
        modeChanged = modeChanged || d.find("has mode") != std::string::npos;
        if (firstDamage.empty()) firstDamage = "round " + std::to_string(rounds) + ":\n" + d;
        // Put the victim's files back for the next round.
        for (int i = 0; i <= kFiles; ++i) {
            const std::string rel = i < kFiles ? "victim/f" + std::to_string(i) : "victim/secret.txt";
            fs::remove(tree.path(rel));
            ASSERT_EQ(::chmod(tree.addFileWithContent(rel, "victim's " + rel).c_str(), 0400), 0);
        }
    }
    std::string byOp;
    for (int k = 0; k < 5; ++k)
        byOp += std::string(" ") + opNames[k] + ": " + std::to_string(damagedBy[k]);
    EXPECT_EQ(damaged, 0) << "of " << rounds << " rounds (" << byOp << "; a mode changed: " << modeChanged
                          << "); the first:\n"
                          << firstDamage;
    EXPECT_GT(rounds, 5);
}

} // namespace
} // namespace ferrant
