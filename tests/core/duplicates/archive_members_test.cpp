// Archive members in the duplicate search: extracted to temporary copies for the comparison, and
// nothing of them left behind.

#include "core/engine/archive_reader_hook.h"
#include "core/support/archive_maker.h"
#include "dup_support.h"

namespace ferrant::test {
namespace {

std::set<std::string> tempEntries() {
    std::set<std::string> out;
    for (auto& e : std::filesystem::directory_iterator(frnSettings().tempFolder))
        out.insert(e.path().filename().string());
    return out;
}

TEST(DupArchiveMembers, MembersAreComparedThroughTemporaryCopiesThatAreRemoved) {
    installArchiveReader();
    struct TCase {
        const char* what;
        bool store, archiveOption;
    };
    for (TCase c :
         {TCase{"pairs", false, false}, TCase{"store", true, false}, TCase{"store by archive", true, true}}) {
        SCOPED_TRACE(c.what);
        TDupEnv env;
        options().searchArchives = 1;
        frnSettings().useOptCompare = c.store;
        frnSettings().useArchiveOpt = c.archiveOption;
        frnSettings().minItemsGrp = 2;
        env.tree.addFileWithContent("plain.txt", "hello world!");
        env.tree.addFileWithContent("odd.txt", "hello world?");
        env.tree.addFolder("z");
        writeArchive(env.tree.path("z/a.zip"), TTestFormat::Zip,
                     {fileMember("in/m.txt", "hello world!"), fileMember("other.txt", "HELLO WORLD!")});
        std::set<std::string> before = tempEntries();
        auto job = env.run();
        EXPECT_EQ(env.groupSets(*job), (std::set<std::set<std::string>>{{"plain.txt", "z/a.zip:in/m.txt"}}));
        EXPECT_EQ(job->dupFiles, 1);
        // Only the job's own lists are new in the temporary folder; "arch/" is gone.
        for (const std::string& name : tempEntries()) {
            if (before.count(name)) continue;
            EXPECT_EQ(name.substr(name.size() - 4), ".TMP") << name;
        }
        EXPECT_FALSE(std::filesystem::exists(frnSettings().tempFolder + "arch"));
        std::size_t lists = 0;
        for (const std::string& name : tempEntries())
            lists += before.count(name) == 0;
        EXPECT_LE(lists, 2u); // the scan list and the duplicates list
    }
}

// In name mode a member is compared by its own name, while the list is sorted by its archive's:
// equal member names meet whatever names stand between their archives.
TEST(DupArchiveMembers, NameModeGroupsMembersByTheirOwnNames) {
    installArchiveReader();
    for (bool ignoreExt : {false, true}) {
        SCOPED_TRACE(ignoreExt ? "extension ignored" : "whole names");
        TDupEnv env;
        options().searchArchives = 1;
        writeArchive(env.tree.path("a.zip"), TTestFormat::Zip, {fileMember("in/report.txt", "one")});
        env.tree.addFileWithContent("m/middle.txt", "two");
        env.tree.addFileWithContent("p/report.txt", "three");
        writeArchive(env.tree.path("z.zip"), TTestFormat::Zip,
                     {fileMember("report.txt", "four!"), fileMember("b.txt", "5")});
        env.tree.addFileWithContent("q/b.doc", "six");
        auto job = env.run(false, true, ignoreExt);
        // The groups in the order of their names.
        std::vector<std::set<std::string>> expected;
        if (ignoreExt) expected.push_back({"z.zip:b.txt", "q/b.doc"});
        expected.push_back({"a.zip:in/report.txt", "p/report.txt", "z.zip:report.txt"});
        auto groups = env.groups(*job);
        ASSERT_EQ(groups.size(), expected.size());
        for (std::size_t g = 0; g < expected.size(); ++g) {
            const auto& rows = groups[static_cast<int>(g) + 1];
            EXPECT_EQ(std::set<std::string>(rows.begin(), rows.end()), expected[g]) << g;
        }
        EXPECT_EQ(job->dupGroups, static_cast<std::int64_t>(expected.size()));
    }
}

} // namespace
} // namespace ferrant::test
