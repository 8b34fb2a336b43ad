// A file search whose lists cannot keep what it finds: a list file that cannot grow or cannot be
// made stops the job with its reason, with one worker and with several, and never passes for a
// complete (or an empty) result.

#include "core/engine/jobs_support.h"
#include "core/support/file_size_limit.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ferrant::test {
namespace {

struct TFailureCase {
    const char* name;
    bool multiThreaded;
};

bool hasCall(const TRecordingHost& host, const std::string& prefix) {
    const auto calls = host.calls();
    return std::any_of(calls.begin(), calls.end(),
                       [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
}

void runToEnd(TFunc& job) {
    job.Go();
    ASSERT_TRUE(TJobEnv::waitForEnd(job));
}

TEST(JobsListFailure, AListThatCannotGrowStopsTheJobWithTheReason) {
    for (const TFailureCase c : {TFailureCase{"one worker", false}, TFailureCase{"workers", true}}) {
        TJobEnv env;
        options().multiThreaded = c.multiThreaded ? 1 : 0;
        // Past the 20 records in memory and the about 1,300 (1 MiB) a list collects before it
        // writes them to its file as one block.
        for (int i = 0; i < 1400; ++i)
            env.tree.addFile("f" + std::to_string(i) + ".txt", 1);
        env.searchIn({{"", true}});
        TFind job(true, *env.easy, *env.ext);
        {
            TFileSizeLimit limit(
                5 * kFoundRecordLength); // 20 records in memory, then 5 in the file: no block fits
            runToEnd(job);
        }
        const std::string failure = job.listError();
        EXPECT_EQ(failure.rfind("Cannot write the list file " + env.temp.root(), 0), 0u)
            << c.name << ": " << failure;
        EXPECT_NE(failure.find("File too large"), std::string::npos) << c.name << ": " << failure;
        EXPECT_TRUE(hasCall(env.host, "error: " + failure)) << c.name;
        ASSERT_NE(job.resultList(), nullptr) << c.name;
        EXPECT_LT(job.resultList()->Count(), 1400) << c.name;
    }
}

TEST(JobsListFailure, ATemporaryFolderWithoutListsIsNoEmptyResult) {
    for (const TFailureCase c : {TFailureCase{"one worker", false}, TFailureCase{"workers", true}}) {
        TJobEnv env;
        options().multiThreaded = c.multiThreaded ? 1 : 0;
        env.tree.addFile("a.txt", 1);
        env.tree.addFile("sub/b.txt", 1);
        frnSettings().tempFolder = env.temp.path("missing/");
        env.searchIn({{"", true}});
        TFind job(true, *env.easy, *env.ext);
        runToEnd(job);
        const std::string failure = job.listError();
        EXPECT_EQ(failure,
                  "Cannot create a list file in " + env.temp.path("missing/") + ": No such file or directory")
            << c.name;
        EXPECT_TRUE(hasCall(env.host, "error: Cannot create a list file in ")) << c.name;
        EXPECT_FALSE(hasCall(env.host, "info-line: No files found.")) << c.name;
    }
}

} // namespace
} // namespace ferrant::test
