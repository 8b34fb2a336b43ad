// ferrant-cli find over an archive that unpacks to far more than its size: the listing ends at the
// unpack limit, the archive and the members found so far are reported, and stderr says so.

#include "cli_runner.h"
#include "core/support/archive_bomb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace ferrant::test {
namespace {

TEST(CliArchiveBomb, AnArchiveListedInPartIsReportedAndNoted) {
    TCliSandbox box;
    const std::string folder = box.tree.addFolder("arc");
    std::ofstream(folder + "bomb.tar", std::ios::binary)
        << zstdTarBomb({{"first.txt", 10}, {"big.bin", std::int64_t{4} << 30}, {"after.txt", 10}});
    const TCliResult r =
        box.run({"--data-dir", box.data, "--temp-dir", box.tmp, "find", "-n", "*", "--zero-length", folder});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> rows;
    for (const std::string& line : r.outLines()) {
        const std::vector<std::string> f = splitTabs(line);
        ASSERT_GE(f.size(), 8u) << line;
        rows.push_back(f[6] + (f[7].empty() ? "" : "#" + f[7]));
    }
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{"bomb.tar", "bomb.tar#big.bin", "bomb.tar#first.txt"}));
    EXPECT_NE(r.err.find("ferrant-cli: Archive listed only in part"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(folder + "bomb.tar"), std::string::npos) << r.err;
}

} // namespace
} // namespace ferrant::test
