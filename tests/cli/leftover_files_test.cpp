// ferrant-cli leaves no working file behind, however a run ends: normally, stopped by SIGTERM or
// SIGHUP, or killed with SIGKILL (then the next start removes what the killed run left).

#include "cli_runner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

namespace ferrant::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        names.push_back(e.path().string());
    return names;
}

class CliLeftovers : public ::testing::Test {
protected:
    TCliSandbox box;
    std::string root = box.tree.addFolder("t");

    // Starts a search whose output goes into a pipe nobody reads yet: with more than a pipe's
    // worth of rows the program waits in the middle of its run, with its list files open.
    pid_t startBlockedFind(int& readEnd) {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], 1);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
            ::close(fds[0]);
            const char* argv[] = {FERRANT_CLI_PATH,
                                  "--data-dir",
                                  box.data.c_str(),
                                  "--temp-dir",
                                  box.tmp.c_str(),
                                  "find",
                                  "-n",
                                  "*",
                                  root.c_str(),
                                  nullptr};
            ::execv(FERRANT_CLI_PATH, const_cast<char* const*>(argv));
            ::_exit(127);
        }
        ::close(fds[1]);
        readEnd = fds[0];
        return pid;
    }

    // Waits until a list file exists in the run's folder. The probe file the program makes and
    // deletes in the temporary folder itself at its start has the same kind of name, and a kill
    // that came on it would leave it behind.
    bool waitForListFile() const {
        for (int i = 0; i < 500; ++i) {
            // The run makes and removes entries meanwhile: one that vanishes under the walk ends
            // this look, not the test.
            std::error_code ec;
            for (fs::recursive_directory_iterator it(box.tmp, ec), end; !ec && it != end; it.increment(ec)) {
                const std::string name = it->path().filename().string();
                const std::string folder = it->path().parent_path().filename().string();
                if (name.rfind("FRN", 0) == 0 && name.ends_with(".TMP") && folder.rfind("FRNRun-", 0) == 0)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

TEST_F(CliLeftovers, NoWorkingFileOutlivesItsRun) {
    // More rows than a list keeps in memory (5000), some 250 bytes each: far more than a pipe holds.
    for (int i = 0; i < 6000; ++i)
        box.tree.addFile("t/" + std::string(120, 'n') + std::to_string(i), 1);
    struct TCase {
        const char* what;
        int signal;
    };
    for (const TCase c : {TCase{"normal end", 0}, TCase{"SIGTERM", SIGTERM}, TCase{"SIGHUP", SIGHUP},
                          TCase{"SIGKILL", SIGKILL}}) {
        SCOPED_TRACE(c.what);
        int out = -1;
        const pid_t pid = startBlockedFind(out);
        ASSERT_TRUE(waitForListFile());
        if (c.signal != 0) {
            ASSERT_EQ(::kill(pid, c.signal), 0);
        }
        char buf[65536];
        while (::read(out, buf, sizeof buf) > 0) {
        }
        ::close(out);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        if (c.signal == SIGKILL) {
            EXPECT_TRUE(WIFSIGNALED(status));
            EXPECT_FALSE(entriesOf(box.tmp).empty()) << "a killed run cannot clean up itself";
            // The next start of any command that works in the temporary folder cleans up.
            ASSERT_EQ(box.run({"--data-dir", box.data, "--temp-dir", box.tmp, "options"}).exitCode, 0);
        } else {
            EXPECT_TRUE(WIFEXITED(status)) << "the signal stops the run; it does not kill the program";
        }
        EXPECT_EQ(entriesOf(box.tmp), std::vector<std::string>{});
    }
}

} // namespace
} // namespace ferrant::test
