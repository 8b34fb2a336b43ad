// CAB, LZH, RAR and odd zip archives: listed and extracted like the others.

#include "core/archives/archive_hdl.h"
#include "core/platform/oledate.h"
#include "core/support/archive_maker.h"
#include "core/support/temp_dir.h"
#include "handmade_archives.h"

#include <gtest/gtest.h>

namespace ferrant {
namespace {

struct THandCase {
    const char* name;
    std::string (*make)(const std::vector<test::THandMember>&);
    const char* storedSubPath; // "sub" + the format's folder separator + "b.txt"
    bool dosTime;              // the format keeps local DOS times, not Unix times
};

class HandmadeFormats : public ::testing::TestWithParam<THandCase> {};

TEST_P(HandmadeFormats, ListAndExtractWithAndWithoutFolders) {
    test::TTempDir tmp;
    const std::string path = tmp.file(GetParam().name);
    test::writeFile(path,
                    GetParam().make({{"a.txt", "alpha\n"}, {GetParam().storedSubPath, "bravo bravo\n"}}));

    std::vector<std::string> paths;
    std::vector<TMemberBlock> blocks;
    TArchiveHdl hdl(path, [&](const TMemberBlock& m, bool&) {
        paths.emplace_back(shortString(m.memberPath));
        blocks.push_back(m);
    });
    ASSERT_TRUE(hdl.IsArchive());
    EXPECT_TRUE(hdl.ListMembers());
    // The format's "\" between folders comes out as "/".
    ASSERT_EQ(paths, (std::vector<std::string>{"a.txt", "sub/b.txt"}));
    EXPECT_EQ(+blocks[1].memberSize, 12); // "+": no reference to a packed field
    EXPECT_EQ(+blocks[1].memberAttributes, kAttrArchive);
    // DOS times are local times: 2023-11-14 22:13:20 whatever the time zone.
    EXPECT_DOUBLE_EQ(+blocks[1].memberDate, GetParam().dosTime
                                                ? platform::oleDateFromParts(2023, 11, 14, 22, 13, 20)
                                                : platform::oleDateFromFileTime(1700000000));

    EXPECT_TRUE(hdl.ExtractMember("sub/b.txt", tmp.file("flat/")));
    EXPECT_EQ(test::readFile(tmp.file("flat/b.txt")), "bravo bravo\n");
    EXPECT_TRUE(hdl.ExtractMembers({"a.txt", "sub/b.txt"}, tmp.file("tree/")));
    EXPECT_EQ(test::treeNames(tmp.file("tree/")), (std::vector<std::string>{"a.txt", "sub/", "sub/b.txt"}));
    EXPECT_EQ(test::readFile(tmp.file("tree/a.txt")), "alpha\n");
}

INSTANTIATE_TEST_SUITE_P(Formats, HandmadeFormats,
                         ::testing::Values(THandCase{"pack.cab", &test::makeCab, "sub\\b.txt", true},
                                           THandCase{"pack.lzh", &test::makeLzh, "sub\\b.txt", true},
                                           THandCase{"pack.rar", &test::makeRar5, "sub/b.txt", false}),
                         [](const ::testing::TestParamInfo<THandCase>& info) {
                             return std::string(info.param.name).substr(5);
                         });

// Names marked as UTF-8 that are not: libarchive gives no name for them, the stored bytes stand.
TEST(HandmadeZip, NamesThatAreNotUtf8KeepTheirBytesForListingAndExtraction) {
    test::TTempDir tmp;
    const std::string path = tmp.file("names.zip");
    const std::vector<test::THandMember> members = {
        {"ok.txt", "1"}, {"bad\xff.txt", "22"}, {"dir/bad\xc3(.txt", "333"}, {"u\xc3\xbc.txt", "4444"}};
    test::writeFile(path, test::makeZip(members, 0x0800));
    std::vector<std::string> paths;
    TArchiveHdl hdl(path,
                    [&](const TMemberBlock& m, bool&) { paths.emplace_back(shortString(m.memberPath)); });
    ASSERT_TRUE(hdl.IsArchive());
    EXPECT_TRUE(hdl.ListMembers());
    EXPECT_EQ(paths,
              (std::vector<std::string>{"ok.txt", "bad\xff.txt", "dir/bad\xc3(.txt", "u\xc3\xbc.txt"}));
    EXPECT_TRUE(hdl.ExtractMember("dir/bad\xc3(.txt", tmp.file("flat/")));
    EXPECT_EQ(test::readFile(tmp.file("flat/bad\xc3(.txt")), "333");
}

TEST(HandmadeRar, AMemberWithoutATimeHasNoDate) {
    test::TTempDir tmp;
    const std::string path = tmp.file("undated.rar");
    test::writeFile(path, test::makeRar5Timed({{"a.txt", "alpha\n"}}, false));
    std::vector<double> dates;
    TArchiveHdl hdl(path, [&](const TMemberBlock& m, bool&) { dates.push_back(+m.memberDate); });
    ASSERT_TRUE(hdl.ListMembers());
    ASSERT_EQ(dates.size(), 1u);
    EXPECT_FALSE(platform::isDateValue(dates[0])) << dates[0]; // not day zero, 1899-12-30
}

TEST(HandmadeLzh, DamagedDataFailsTheExtractionAndLeavesNoFile) {
    test::TTempDir tmp;
    std::string lzh = test::makeLzh({{"c.txt", "checked contents"}});
    lzh[lzh.size() - 4] ^= 0x01; // one data byte: the CRC no longer holds
    test::writeFile(tmp.file("bad.lzh"), lzh);
    TArchiveHdl hdl(tmp.file("bad.lzh"), {});
    ASSERT_TRUE(hdl.IsArchive());
    EXPECT_FALSE(hdl.ExtractMember("c.txt", tmp.file("out/")));
    EXPECT_TRUE(test::folderNames(tmp.file("out/")).empty());
}

TEST(HandmadeLzh, ADamagedLaterCopyOfAPathLeavesNoSuccess) {
    // The damaged copy replaces the good one's file and is then removed: no file is left, so
    // neither form of extraction may report one.
    test::TTempDir tmp;
    std::string lzh = test::makeLzh({{"c.txt", "first copy"}, {"c.txt", "damaged copy"}});
    lzh[lzh.size() - 4] ^= 0x01;
    test::writeFile(tmp.file("twice.lzh"), lzh);
    TArchiveHdl hdl(tmp.file("twice.lzh"), {});
    EXPECT_FALSE(hdl.ExtractMember("c.txt", tmp.file("flat/")));
    EXPECT_FALSE(hdl.ExtractMembers({"c.txt"}, tmp.file("tree/")));
    EXPECT_TRUE(test::treeNames(tmp.file("tree/")).empty());
}

TEST(HandmadeLzh, DataBeyondTheStoredSizeIsNotExtracted) {
    // A header that claims 10 bytes in front of far more data, CRC and header sum intact: the
    // shape of a bomb that a listing shows as harmless.
    test::TTempDir tmp;
    std::string lzh = test::makeLzh({{"big.bin", std::string(200000, 'x')}, {"ok.txt", "fine"}});
    const std::size_t headerSize = static_cast<unsigned char>(lzh[0]);
    const std::size_t originalSize = 2 + 5 + 4; // after the size and sum bytes, method, packed size
    lzh.replace(originalSize, 4, std::string("\x0a\0\0\0", 4));
    unsigned sum = 0;
    for (std::size_t i = 2; i < 2 + headerSize; ++i)
        sum += static_cast<unsigned char>(lzh[i]);
    lzh[1] = static_cast<char>(sum & 0xff);
    test::writeFile(tmp.file("lie.lzh"), lzh);

    std::vector<std::int64_t> sizes;
    TArchiveHdl hdl(tmp.file("lie.lzh"),
                    [&](const TMemberBlock& m, bool&) { sizes.push_back(+m.memberSize); });
    ASSERT_TRUE(hdl.ListMembers());
    ASSERT_EQ(sizes, (std::vector<std::int64_t>{10, 4}));
    EXPECT_FALSE(hdl.ExtractMember("big.bin", tmp.file("flat/")));
    EXPECT_TRUE(test::folderNames(tmp.file("flat/")).empty());
    EXPECT_FALSE(hdl.ExtractMembers({"big.bin", "ok.txt"}, tmp.file("tree/")));
    EXPECT_EQ(test::treeNames(tmp.file("tree/")), (std::vector<std::string>{"ok.txt"}));
}

} // namespace
} // namespace ferrant
