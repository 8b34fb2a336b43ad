// The group content store: items in memory and in the spill file, equality, changed files,
// extraction folders of archives with one name, and failing members.

#include "core/lists/vlm_opt.h"
#include "dup_support.h"

namespace ferrant::test {
namespace {

// Writes members as files whose content is the member path; records every call; fails for
// member paths beginning with "bad".
class TFakeMembers : public TMemberSource {
public:
    bool ExtractMember(const std::string& archive, std::string_view member,
                       const std::string& folder) const override {
        // Both methods cut the archive to its file name, so the recorded calls do not depend on
        // the test's folder. The call is noted before the "bad" check, so a failed extraction
        // shows up in calls too.
        calls.push_back("one " + archive.substr(archive.rfind('/') + 1) + " " + std::string(member));
        if (member.substr(0, 3) == "bad") return false;
        std::filesystem::create_directories(folder);
        // Only the last part of the member path is kept: "in/m1.abcd" becomes "m1.abcd" directly
        // in the folder, whereas ExtractMembers keeps "in/". The name is appended without a
        // separator, so folder must end in a slash.
        std::string name(member.substr(member.rfind('/') + 1));
        std::ofstream(folder + name) << contentOf(member);
        return true;
    }
    bool ExtractMembers(const std::string& archive, const std::vector<std::string>& members,
                        const std::string& folder) const override {
        calls.push_back("all " + archive.substr(archive.rfind('/') + 1) + " -> " +
                        folder.substr(folder.rfind("arch/")));
        // Stops at the first bad member; those before it stay on disk, as after an extraction that
        // breaks off halfway.
        for (const std::string& m : members) {
            if (m.substr(0, 3) == "bad") return false;
            std::filesystem::create_directories(std::filesystem::path(folder + m).parent_path());
            std::ofstream(folder + m) << contentOf(m);
        }
        return true;
    }
    // The content is the last four characters, so "in/m1.abcd" and "m2.abcd" are equal files and
    // "m3.wxyz" differs. A path shorter than four characters makes substr throw.
    static std::string contentOf(std::string_view member) {
        return std::string(member.substr(member.size() - 4));
    }
    // Mutable because both extraction methods are const.
    mutable std::vector<std::string> calls;
};

struct TStoreEnv : TDupEnv {
    std::unique_ptr<TVLM> list = TVLM::makeFoundList(kFoundRecordLength);
    // A negative recorded size stands for the real length of the content. Any other value makes
    // the list disagree with the disk, like a file changed after the scan.
    void file(const std::string& rel, const std::string& content, std::int64_t recorded = -1) {
        tree.addFileWithContent(rel, content);
        add(rel, recorded < 0 ? static_cast<std::int64_t>(content.size()) : recorded, nullptr);
    }
    void member(const std::string& archiveRel, const std::string& memberPath) {
        TMemberBlock block{};
        setShortString(block.memberPath, memberPath);
        // Has to match the length contentOf gives, or the extracted file would count as changed.
        block.memberSize = 4;
        add(archiveRel, 4, &block);
    }
    // Adds a record only and puts nothing on disk. "x/a.zip" is split into the name "a.zip" and
    // the folder path of "x/"; a null member makes it a plain file.
    void add(const std::string& rel, std::int64_t size, const TMemberBlock* member) {
        std::string name = rel.substr(rel.rfind('/') + 1),
                    folder = tree.path(rel.substr(0, rel.rfind('/') + 1));
        TFoundItem item;
        item.name = name;
        item.folder = folder;
        item.size = size;
        item.inArchive = member != nullptr;
        item.member = member;
        TFoundRecord rec;
        makeFoundRecord(rec, item);
        list->Add(&rec);
    }
};

// Also with every item hash colliding: the items' bytes keep different contents apart.
TEST(GroupStore, ItemsBeyondTheCapacityAreSpilledAndCompareLikeTheOthers) {
    for (const std::uint64_t mask : {~std::uint64_t{0}, std::uint64_t{0}}) {
        SCOPED_TRACE(mask ? "hashes" : "all hashes colliding");
        TStoreEnv env;
        setContentHashMaskForTests(mask);
        // Item 2 is the only one with other content, which is what the pair check below relies on.
        for (const char* f : {"a", "b", "c", "d", "e"})
            env.file(std::string("g/") + f, std::string(f) == "c" ? "wxyz" : "abcd");
        TVLMOpt store;
        store.Create(4, 2);
        ASSERT_TRUE(store.Ready());
        // Both bounds are inclusive: 0 to 4 loads five items. Two fit in memory, so three of 4
        // bytes each make a spill file of 12 bytes.
        ASSERT_TRUE(store.Load(*env.list, 0, 4));
        EXPECT_EQ(store.Count(), 5);
        EXPECT_EQ(std::filesystem::file_size(store.spillFileName()), 3u * 4);
        // Every ordered pair is tried, so memory and spill file are compared with themselves and
        // with each other in both directions.
        for (std::int64_t i = 0; i < 5; ++i)
            for (std::int64_t j = 0; j < 5; ++j)
                EXPECT_EQ(store.Compare(i, j), i == j || (i != 2 && j != 2)) << i << " " << j;
        EXPECT_FALSE(store.Compare(0, 5)); // an index at the count
        EXPECT_FALSE(store.Compare(-1, 0));
        // Copied before Destroy, so the check afterwards does not depend on what the store still
        // knows.
        std::string spill = store.spillFileName();
        store.Destroy();
        EXPECT_FALSE(std::filesystem::exists(spill));
    }
}

TEST(GroupStore, AFileOfAnotherLengthThanTheItemEqualsNothing) {
    TStoreEnv env;
    env.file("g/a", "abcd");
    env.file("g/b", "ab", 4);     // shrank since the scan
    env.file("g/c", "abcdef", 4); // grew
    env.file("g/d", "abcd");
    TVLMOpt store;
    store.Create(4, 4);
    ASSERT_TRUE(store.Load(*env.list, 0, 3));
    EXPECT_TRUE(store.Compare(0, 3));
    // The changed items do not even equal themselves, unlike the unchanged items of the test
    // above, and they do not make Load fail.
    for (std::int64_t other : {0, 1, 2, 3}) {
        EXPECT_FALSE(store.Compare(1, other));
        EXPECT_FALSE(store.Compare(2, other));
    }
}

TEST(GroupStore, NotReadyWithoutMemoryAndNoLoadOfAMissingFile) {
    TStoreEnv env;
    env.file("g/a", "abcd");
    // The store asks for 1000 items of 4 bytes, far beyond this limit, so Create leaves it not
    // ready and Load has to refuse.
    TVLMOpt::setBlockLimit(100);
    TVLMOpt store;
    store.Create(4, 1000);
    EXPECT_FALSE(store.Ready());
    EXPECT_FALSE(store.Load(*env.list, 0, 0));
    // The limit is set on the class, not on this store, so it has to be changed back before Create
    // is called again.
    TVLMOpt::setBlockLimit(-1);
    env.add("g/missing", 4, nullptr);
    store.Create(4, 2);
    ASSERT_TRUE(store.Ready());
    // Item 0 can be read, but one unreadable item is enough to fail the whole range.
    EXPECT_FALSE(store.Load(*env.list, 0, 1));
}

TEST(GroupStore, ArchivesOfOneNameGetNumberedFoldersWithTheArchiveOption) {
    TStoreEnv env;
    // The folders exist but the archives do not: TFakeMembers only looks at the paths it is given.
    env.tree.addFolder("x");
    env.tree.addFolder("y");
    env.member("x/a.zip", "in/m1.abcd");
    env.member("y/A.ZIP", "m2.abcd");
    env.member("x/a.zip", "m3.wxyz");
    TFakeMembers members;
    TVLMOpt store(&members, true);
    store.Create(4, 10);
    ASSERT_TRUE(store.Load(*env.list, 0, 2));
    // Three items but two calls: the third item lies in the first archive and came out with it.
    // The number after the folder name is the archive's index.
    EXPECT_EQ(members.calls,
              (std::vector<std::string>{"all a.zip -> arch/a.zip0/", "all A.ZIP -> arch/A.ZIP1/"}));
    EXPECT_TRUE(store.Compare(0, 1));
    EXPECT_FALSE(store.Compare(0, 2));
    // Archive and member indexes were written back into the records.
    std::vector<std::pair<std::int64_t, std::int64_t>> indexes;
    for (std::int64_t i = 0; i < 3; ++i) {
        TFoundRecord rec;
        std::memcpy(&rec, env.list->Get(i), sizeof rec);
        indexes.emplace_back(std::int64_t{rec.archiveIndex}, std::int64_t{rec.memberIndex});
    }
    // Member indexes count within their archive: the third item is member 1 of archive 0, while
    // the second is member 0 of archive 1.
    EXPECT_EQ(indexes, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 0}, {1, 0}, {0, 1}}));
    // The extracted files were deleted as they were read.
    EXPECT_FALSE(std::filesystem::exists(frnSettings().tempFolder + "arch/a.zip0/in/m1.abcd"));
}

TEST(GroupStore, AMemberThatCannotBeExtractedFailsTheLoad) {
    for (bool archiveOption : {false, true}) {
        SCOPED_TRACE(archiveOption);
        TStoreEnv env;
        env.tree.addFolder("x");
        env.member("x/a.zip", "ok.abcd");
        env.member("x/a.zip", "bad.abcd");
        TFakeMembers members;
        TVLMOpt store(&members, archiveOption);
        store.Create(4, 10);
        EXPECT_FALSE(store.Load(*env.list, 0, 1));
        // Without the option the members are extracted one at a time and deleted after reading.
        if (!archiveOption) {
            EXPECT_EQ(members.calls, (std::vector<std::string>{"one a.zip ok.abcd", "one a.zip bad.abcd"}));
            EXPECT_FALSE(std::filesystem::exists(frnSettings().tempFolder + "arch/ok.abcd"));
        }
    }
}

} // namespace
} // namespace ferrant::test
