// The scanner with the real archive reader: members of archives on disk become member entries.

#include "core/archives/archive_reader.h"
#include "core/engine/archive_hook.h"
#include "core/engine/archive_reader_hook.h"
#include "core/support/archive_bomb.h"
#include "core/support/archive_maker.h"
#include "core/support/fixture_tree.h"
#include "scanner_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace ferrant::test {
namespace {

// Takes a copy and sorts it, so the comparisons ignore the order of the walk but still fail on an
// entry that is missing or reported twice.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// The archive writer is static state of TFixtureTree, so it is set before each test, ahead of any
// addArchive call, and cleared afterwards. The installed reader is left in place.
class ScannerArchiveReader : public ::testing::Test {
protected:
    void SetUp() override {
        installArchiveReader();
        TFixtureTree::setArchiveWriter(writeFixtureArchive);
    }
    void TearDown() override { TFixtureTree::setArchiveWriter({}); }
};

TEST_F(ScannerArchiveReader, MembersOfEachReadableArchiveAreFound) {
    TFixtureTree tree;
    tree.addArchive("docs/report.docx",
                    {{"[Content_Types].xml", "<Types/>", 0}, {"word/document.xml", "<w/>", 0}});
    // "z/" is a folder entry of the ZIP. The expected list has no "pack.zip#z/", only the file
    // below it.
    tree.addArchive("pack.zip", {{"z/", "", 0}, {"z/in-zip.txt", "zip member", 0}});
    tree.addArchive("pack.7z", {{"in-7z.txt", "7z member", 0}});
    tree.addArchive("pack.tar", {{"t/in-tar.txt", "tar member", 0}});
    tree.addArchive("old.tgz", {{"in-tgz.txt", "never offered", 0}});
    // A self-extracting archive: an executable stub with a ZIP appended; and an executable
    // without one.
    std::string zip = tree.addArchive("payload.zip", {{"sfx/in-exe.txt", "from the exe", 0}});
    // 2 + 4094 bytes make a stub of 4096, so in setup.EXE the ZIP starts at offset 4096 rather
    // than at the front of the file.
    std::string stub = "MZ" + std::string(4094, '\x90');
    tree.addFileWithContent("tools/setup.EXE", stub + readFile(zip));
    tree.addFileWithContent("tools/plain.exe", stub + std::string(5000, 'x'));
    // Starts with the signature of a ZIP entry but has no valid entry behind it: the file itself
    // must still be found, with no members.
    tree.addFileWithContent("broken.zip", "PK\x03\x04 this is not really a zip");

    TScanHarness h(tree.root());
    h.opts.searchArchives = 1;
    const std::vector<std::string> found = sorted(h.run());
    const std::vector<std::string> want = sorted({
        "broken.zip",
        "docs/report.docx",
        "docs/report.docx#[Content_Types].xml",
        "docs/report.docx#word/document.xml",
        "old.tgz",
        "pack.7z",
        "pack.7z#in-7z.txt",
        "pack.tar",
        "pack.tar#t/in-tar.txt",
        "pack.zip",
        "pack.zip#z/in-zip.txt",
        "payload.zip",
        "payload.zip#sfx/in-exe.txt",
        "tools/plain.exe",
        "tools/setup.EXE",
        "tools/setup.EXE#sfx/in-exe.txt",
    });
    EXPECT_EQ(found, want);

    const FoundEntry* m = h.entryOf("pack.7z#in-7z.txt");
    ASSERT_NE(m, nullptr);
    // "7z member" is 9 bytes long. The unary plus hands the macro a value instead of a reference
    // to the record's field.
    EXPECT_EQ(+m->member.memberSize, 9);
    EXPECT_EQ(+m->member.memberAttributes, kAttrArchive);
    EXPECT_NE(+m->member.memberDate, 0.0);
    // The reader is handed to the found callback with each member.
    for (std::size_t i = 0; i < h.found.size(); ++i)
        EXPECT_EQ(h.readers[i] != nullptr, h.entries[i].inArchive == 1);
}

TEST_F(ScannerArchiveReader, TheGridDecidesPerTypeAndMode) {
    TFixtureTree tree;
    tree.addArchive("a.zip", {{"in-zip.txt", "z", 0}});
    tree.addArchive("a.7z", {{"in-7z.txt", "s", 0}});
    TScanHarness h(tree.root());
    h.opts.searchArchives = 1;
    // Switches off one cell of the grid while searchArchives stays on: a.zip is still found as a
    // file, but its member is not, and the 7z cell is untouched.
    archiveChoice(h.opts, TArchiveFunction::SearchFiles, TArchiveType::ZIP) = 0;
    EXPECT_EQ(sorted(h.run()), (std::vector<std::string>{"a.7z", "a.7z#in-7z.txt", "a.zip"}));

    // The largest-files search follows the file-search column.
    TScanHarness large(tree.root());
    large.mode = TMode::Large;
    // Copied after the ZIP cell was cleared, so this run differs from the first only in its mode.
    large.opts = h.opts;
    EXPECT_EQ(sorted(large.run()), (std::vector<std::string>{"a.7z", "a.7z#in-7z.txt", "a.zip"}));
}

TEST_F(ScannerArchiveReader, StoppingDuringAListingReportsNoFurtherMembers) {
    TFixtureTree tree;
    std::vector<TFixtureMember> members;
    for (int i = 0; i < 3000; ++i)
        members.push_back({"m" + std::to_string(i) + ".txt", "x", 0});
    tree.addArchive("big.zip", members);
    TScanHarness h(tree.root());
    h.opts.searchArchives = 1;
    // The pattern leaves out big.zip itself, so foundCount counts members alone: m0.txt is the
    // first and m9.txt the tenth, where the hook stops the search.
    h.easyPattern("m*.txt");
    h.onFoundHook = [](TmySearch& s) {
        if (s.foundCount.get() == 10) s.stop();
    };
    h.run();
    ASSERT_EQ(h.found.size(), 10u);
    EXPECT_EQ(h.found.back(), "big.zip#m9.txt");
}

// A member that unpacks to 64 GiB: Stop must act inside its data, not after it.
TEST_F(ScannerArchiveReader, StopActsWithinHalfASecondInsideAnArchiveBomb) {
    TFixtureTree tree;
    tree.addFileWithContent("huge.tar",
                            zstdTarBomb({{"huge.bin", std::int64_t{64} << 30}, {"after.txt", 1}}));
    // 2^50 bytes is far above the 64 GiB member, so the unpack limit cannot cut the listing first.
    setUnpackLimitFloor(std::int64_t{1} << 50); // only Stop may end the listing
    TScanHarness h(tree.root());
    h.opts.searchArchives = 1;
    // The search object is needed before the scan starts, because the other thread calls stop() on
    // it while scanFolder runs here.
    TmySearch& s = h.make();
    std::chrono::steady_clock::time_point stopAt;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stopAt = std::chrono::steady_clock::now();
        s.stop();
    });
    s.scanFolder(tree.root(), true);
    const auto done = std::chrono::steady_clock::now();
    // stopAt is a plain variable written by the other thread; it may be read only after this join.
    stopper.join();
    // The floor outlives this test's objects, so it is put back for the tests that rely on the
    // usual limit.
    setUnpackLimitFloor(0);
    EXPECT_LT(done - stopAt, std::chrono::milliseconds(500));
    // after.txt lies behind the data of huge.bin, so finding it would mean that all 64 GiB had
    // been passed.
    EXPECT_EQ(std::count(h.found.begin(), h.found.end(), "huge.tar#after.txt"), 0);
}

// A listing cut at the unpack limit keeps what it found, reports the archive itself, and says so.
TEST_F(ScannerArchiveReader, AnArchiveListedInPartIsReportedAndNoted) {
    TFixtureTree tree;
    const std::string bomb = tree.addFileWithContent(
        "bomb.tar", zstdTarBomb({{"first.txt", 10}, {"big.bin", std::int64_t{2} << 30}, {"after.txt", 10}}));
    for (const bool single : {false, true}) {
        SCOPED_TRACE(single ? "single-threaded" : "worker thread");
        TScanHarness h(tree.root());
        h.opts.searchArchives = 1;
        h.single = single;
        // A tar header comes before its data, so big.bin is already found when the cut falls
        // within its 2 GiB; after.txt behind it is never reached.
        EXPECT_EQ(sorted(h.run()),
                  (std::vector<std::string>{"bomb.tar", "bomb.tar#big.bin", "bomb.tar#first.txt"}));
        const auto notes = h.host.callsOf("info-line");
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_NE(notes[0].find("listed only in part"), std::string::npos) << notes[0];
        EXPECT_NE(notes[0].find(bomb), std::string::npos) << notes[0];
        // The status calls must carry the same single note, in both modes.
        EXPECT_EQ(h.host.callsOf("status"), notes);
    }
}

} // namespace
} // namespace ferrant::test
