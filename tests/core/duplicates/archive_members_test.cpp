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

} // namespace
} // namespace ferrant::test
