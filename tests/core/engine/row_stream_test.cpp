// A file search that hands its records to a row stream as it finds them: the streamed rows followed
// by the result list are the rows a search that keeps them gives, in the same order, single- and
// multi-threaded; a stream that fails stops the run; and a single-threaded run starts no thread.

#include "core/engine/jobs_support.h"
#include "core/engine/row_stream.h"
#include "core/platform/thread_crew.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ferrant::test {
namespace {

// Keeps the rows it is handed, as the job tests describe rows; refuses from the refuseAt-th call
// on (0: never).
class TKeptRows : public TRowStream {
public:
    TKeptRows(const TJobEnv& env, int refuseAt = 0) : env_(env), refuseAt_(refuseAt) {}
    bool put(const std::uint8_t* records, std::size_t n, std::uint16_t length) override {
        if (refuseAt_ > 0 && ++calls_ >= refuseAt_) return false;
        for (std::size_t i = 0; i < n; ++i)
            rows.push_back(env_.rowText(records + i * length));
        return true;
    }
    std::vector<std::string> rows;

private:
    const TJobEnv& env_;
    const int refuseAt_;
    int calls_ = 0;
};

// Eleven subfolders of perFolder files and two files of the root: a multi-threaded run divides
// them between two workers.
void buildTree(TFixtureTree& tree, int perFolder) {
    for (const char* folder :
         {"kilo", "alpha", "bravo", "charlie", "delta", "echo", "fox", "golf", "hotel", "india", "juliet"})
        for (int i = 0; i < perFolder; ++i)
            tree.addFile(std::string(folder) + "/f" + std::to_string(i) + ".txt", 1);
    tree.addFile("own1.txt", 1);
    tree.addFile("own2.txt", 1);
}

// The rows of one run: those streamed (when stream is given), then those of the result list.
std::vector<std::string> runRows(TJobEnv& env, TKeptRows* stream, std::int64_t* kept = nullptr) {
    TFind job(true, *env.easy, *env.ext);
    job.rowStream = stream;
    job.Go();
    EXPECT_TRUE(TJobEnv::waitForEnd(job));
    std::vector<std::string> rows = stream ? stream->rows : std::vector<std::string>{};
    const std::vector<std::string> listed = env.rows(job.resultList());
    rows.insert(rows.end(), listed.begin(), listed.end());
    if (kept) *kept = job.resultList() ? job.resultList()->Count() : -1;
    EXPECT_EQ(job.foundCount, static_cast<std::int64_t>(rows.size()));
    EXPECT_TRUE(job.listError().empty()) << job.listError();
    return rows;
}

TEST(RowStream, StreamedRowsAndTheListAreTheRowsOfAKeptListInItsOrder) {
    struct TCase {
        const char* name;
        bool threaded;
        int limit;        // maxFolderThreads
        bool allStreamed; // every row goes to the stream, none stays in the list
    } const cases[] = {
        {"single-threaded", false, 4, true},
        {"two workers one after the other", true, 1, true},
        {"two workers side by side", true, 4, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TJobEnv env;
        buildTree(env.tree, 150); // past a stream block and a list's memory part
        env.searchIn({{"", true}});
        options().multiThreaded = c.threaded ? 1 : 0;
        frnSettings().maxFolderThreads = c.limit;
        const std::vector<std::string> expected = runRows(env, nullptr);
        ASSERT_EQ(expected.size(), 11u * 150u + 2u);
        TKeptRows stream(env);
        std::int64_t kept = -1;
        EXPECT_EQ(runRows(env, &stream, &kept), expected);
        EXPECT_GT(stream.rows.size(), 0u) << "the first worker streams";
        if (c.allStreamed) {
            EXPECT_EQ(kept, 0);
        }
    }
}

TEST(RowStream, AStreamThatRefusesStopsTheRun) {
    for (const bool threaded : {false, true}) {
        SCOPED_TRACE(threaded ? "multi-threaded" : "single-threaded");
        TJobEnv env;
        buildTree(env.tree, 200);
        env.searchIn({{"", true}});
        options().multiThreaded = threaded ? 1 : 0;
        frnSettings().maxFolderThreads = 1;
        TKeptRows stream(env, 2); // takes one block, refuses the second
        TFind job(true, *env.easy, *env.ext);
        job.rowStream = &stream;
        job.Go();
        ASSERT_TRUE(TJobEnv::waitForEnd(job));
        EXPECT_TRUE(job.stopFlag.load());
        EXPECT_FALSE(stream.rows.empty());
        EXPECT_LT(stream.rows.size() +
                      static_cast<std::size_t>(job.resultList() ? job.resultList()->Count() : 0),
                  11u * 200u + 2u);
    }
}

std::size_t threadsOfThisProcess() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

// The option of a single-threaded search asks for one thread: the run stores its records and walks
// its folders itself, streamed or kept. Threads once made stay in their crews, so any made during
// the run would still be counted after it.
TEST(RowStream, ASingleThreadedRunStartsNoThread) {
    for (const bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "streamed" : "kept");
        TJobEnv env;
        buildTree(env.tree, 250); // 2,752 records: more than two blocks of the record writer
        env.searchIn({{"", true}});
        TKeptRows stream(env);
        const std::size_t before = threadsOfThisProcess();
        const std::size_t crewBefore = platform::TThreadCrew::shared().threadCount();
        TFind job(true, *env.easy, *env.ext);
        if (streamed) job.rowStream = &stream;
        EXPECT_EQ(job.Go(), 11 * 250 + 2);
        EXPECT_EQ(threadsOfThisProcess(), before);
        EXPECT_EQ(platform::TThreadCrew::shared().threadCount(), crewBefore);
        EXPECT_EQ(stream.rows.size() + static_cast<std::size_t>(job.resultList()->Count()), 11u * 250u + 2u);
    }
}

} // namespace
} // namespace ferrant::test
