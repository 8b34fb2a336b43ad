/*
 * Exercises the file helpers against a real temporary folder: making unique files, asking what a
 * path is, creating folders and deleting files. Results are confirmed with stat or with the
 * sibling helpers, so a wrong isDirectory or fileExists also shows up in the tests of
 * createFolders and deleteFile. The last test covers reserving space in a raw file.
 */
#include "core/platform/files.h"
#include "core/platform/rawfile.h"
#include "core/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>

namespace ferrant::platform {
namespace {

TEST(MakeUniqueTempFileTest, CreatesEmptyPrivateFilesWithDistinctNames) {
    test::TTempDir dir;
    std::set<std::string> names;
    for (int i = 0; i < 5; ++i) {
        const std::string path = makeUniqueTempFile(dir.folder(), "FRN");
        ASSERT_FALSE(path.empty());
        // The folder text ends in a slash, so cutting off its length leaves the bare file name.
        const std::string name = path.substr(dir.folder().size());
        // Three characters of prefix, six that vary and four of ".TMP" make 13, which is why the
        // ending is looked for at position 9.
        EXPECT_EQ(name.size(), 3u + 6u + 4u) << name;
        EXPECT_EQ(name.substr(0, 3), "FRN");
        EXPECT_EQ(name.substr(9), ".TMP");
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_size, 0);
        names.insert(path);
    }
    // A set drops duplicates, so five entries mean that no name came twice.
    EXPECT_EQ(names.size(), 5u);
}

TEST(MakeUniqueTempFileTest, AcceptsFolderWithoutSlashAndFailsForMissingFolder) {
    test::TTempDir dir;
    std::string folder = dir.folder();
    // Takes off the trailing slash. The result must still begin with the folder including its
    // slash, so the function has to put one in; otherwise the file would land beside the folder.
    folder.pop_back();
    const std::string path = makeUniqueTempFile(folder, "FRN");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.substr(0, dir.folder().size()), dir.folder());
    EXPECT_EQ(makeUniqueTempFile(dir.folder() + "missing/", "FRN"), "");
}

TEST(FilesTest, ExistsAndDirectory) {
    test::TTempDir dir;
    const std::string file = dir.folder() + "f.txt";
    std::ofstream(file) << "x";
    const std::string link = dir.folder() + "dangling";
    // The target does not exist, so a check that followed the link would report nothing there.
    // fileExists must answer for the link itself.
    ASSERT_EQ(::symlink("nowhere", link.c_str()), 0);

    EXPECT_TRUE(fileExists(file));
    EXPECT_FALSE(isDirectory(file));
    EXPECT_TRUE(isDirectory(dir.folder()));
    EXPECT_TRUE(fileExists(link));
    EXPECT_FALSE(isDirectory(link));
    EXPECT_FALSE(fileExists(dir.folder() + "none"));
    EXPECT_FALSE(fileExists(""));
}

TEST(FilesTest, CreateFoldersMakesEveryParent) {
    test::TTempDir dir;
    // Three missing levels, one with a blank and one with a two-byte UTF-8 letter.
    const std::string deep = dir.folder() + "a/b c/\xC3\xA4/";
    EXPECT_TRUE(createFolders(deep));
    EXPECT_TRUE(isDirectory(deep));
    EXPECT_TRUE(createFolders(deep)); // already there
    EXPECT_TRUE(createFolders(dir.folder() + "m/n", 0700));
    struct stat st {};
    ASSERT_EQ(::stat((dir.folder() + "m/n").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const std::string file = dir.folder() + "plain";
    std::ofstream(file) << "x";
    // A plain file blocks the path, first as a parent and then as the last part. "Already there"
    // counts as success only for a folder.
    EXPECT_FALSE(createFolders(file + "/sub"));
    EXPECT_FALSE(createFolders(file));
}

TEST(FilesTest, DeleteFileRefusesFolders) {
    test::TTempDir dir;
    const std::string file = dir.folder() + "f";
    std::ofstream(file) << "x";
    const std::string sub = dir.folder() + "sub";
    ASSERT_TRUE(createFolders(sub));
    EXPECT_FALSE(deleteFile(sub));
    EXPECT_TRUE(isDirectory(sub));
    EXPECT_TRUE(deleteFile(file));
    EXPECT_FALSE(fileExists(file));
    EXPECT_FALSE(deleteFile(file));
}

TEST(FilesTest, WithTrailingSlash) {
    EXPECT_EQ(withTrailingSlash("/a/b"), "/a/b/");
    EXPECT_EQ(withTrailingSlash("/a/b/"), "/a/b/");
    EXPECT_EQ(withTrailingSlash("/"), "/");
    // Empty stays empty: a slash added here would turn "no folder" into the root folder.
    EXPECT_EQ(withTrailingSlash(""), "");
}

// Reserved space must not lengthen the file: a write that fails after the reservation would
// otherwise leave zeros that read as records.
TEST(RawFileTest, ReserveKeepsTheLengthAndLaterWritesExtendIt) {
    test::TTempDir dir;
    TRawFile file;
    ASSERT_TRUE(file.open(dir.folder() + "out.dat", TRawFile::Mode::Create));
    file.reserve(1 << 20); // a file system may refuse; the length stays either way
    EXPECT_EQ(file.size(), 0);
    const char data[] = "records";
    // Seven bytes leave out the terminating zero of the array, so the length expected below is 7
    // and not 8.
    ASSERT_EQ(file.writeAt(data, 7, 0), 7);
    file.reserve(1 << 20);
    EXPECT_EQ(file.size(), 7);
    char back[7] = {};
    EXPECT_EQ(file.readAt(back, 7, 0), 7);
    EXPECT_EQ(std::string(back, 7), "records");
}

} // namespace
} // namespace ferrant::platform
