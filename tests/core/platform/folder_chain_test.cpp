// The folder of a listed file: a link is followed only in the start folder, the folder stays the
// one opened whatever is renamed or swapped afterwards, and what is wrong on the way is told apart.

#include "core/platform/file_identity.h"
#include "core/platform/folder_chain.h"
#include "core/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace ferrant::platform {
namespace {

namespace fs = std::filesystem;
using TOpen = TFolderChain::TOpen;

class FolderChainTest : public ::testing::Test {
protected:
    FolderChainTest() {
        fs::create_directories(root + "start/a/b");
        fs::create_directories(root + "start/a/c");
        fs::create_directories(root + "elsewhere/b");
        std::ofstream(root + "start/a/b/f") << "listed";
        std::ofstream(root + "elsewhere/b/f") << "not listed";
        fs::create_directory_symlink(root + "start", root + "via-link");
    }
    test::TTempDir dir;
    const std::string root = dir.folder();
};

TEST_F(FolderChainTest, LinksAreFollowedOnlyInTheStartFolder) {
    TFolderChain chain;
    const std::string start = root + "start/";
    struct TCase {
        std::string start, folder;
        TOpen open;
    };
    fs::create_directory_symlink(root + "elsewhere", root + "start/link");
    const TCase cases[] = {
        {start, start + "a/b/", TOpen::Ok},
        {root + "via-link/", root + "via-link/a/b/", TOpen::Ok}, // the start folder as given
        {start, start + "link/b/", TOpen::Changed},              // a link below it
        {start, start + "a/b/f/", TOpen::Changed},               // a file where a folder was
        {start, start + "a/../../elsewhere/b/", TOpen::Changed}, // no way out by ".."
        {start, start + "a/gone/", TOpen::Missing},
        {start, root + "elsewhere/b/", TOpen::Failed}, // not below the start folder at all
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(chain.open(c.start, c.folder), c.open);
        EXPECT_EQ(chain.isOpen(), c.open == TOpen::Ok);
        if (c.open == TOpen::Ok) {
            EXPECT_EQ(chain.path(), c.folder);
            EXPECT_EQ(chain.statEntry("f").type, TEntryType::File);
        }
    }
}

TEST_F(FolderChainTest, TheStartFolderMustBeTheOneSearched) {
    TFileId id;
    ASSERT_TRUE(fileIdentity(root + "start", id));
    TFolderChain chain;
    EXPECT_EQ(chain.open(root + "via-link/", root + "via-link/a/", id.device, id.inode), TOpen::Ok);
    // The link now leads somewhere else: not the start folder the search was given.
    fs::remove(root + "via-link");
    fs::create_directory_symlink(root + "elsewhere", root + "via-link");
    chain.close();
    EXPECT_EQ(chain.open(root + "via-link/", root + "via-link/b/", id.device, id.inode), TOpen::Changed);
}

TEST_F(FolderChainTest, TheOpenFolderStaysTheOneOpenedAndSiblingsShareItsParents) {
    TFolderChain chain;
    const std::string start = root + "start/";
    ASSERT_EQ(chain.open(start, start + "a/b/"), TOpen::Ok);
    // The folder is renamed and a link to another folder takes its name: the chain still acts
    // in the folder it opened.
    fs::rename(root + "start/a", root + "start/a.old");
    fs::create_directory_symlink(root + "elsewhere", root + "start/a");
    EXPECT_EQ(chain.renameEntry("f", "g"), TMoveResult::Ok);
    EXPECT_TRUE(chain.removeEntry("g"));
    EXPECT_FALSE(fs::exists(root + "start/a.old/b/g"));
    EXPECT_TRUE(fs::exists(root + "elsewhere/b/f"));
    // A sibling is reached through the parent already open, which is the renamed folder too.
    ASSERT_EQ(chain.open(start, start + "a/c/"), TOpen::Ok);
    EXPECT_EQ(chain.path(), start + "a/c/");
    EXPECT_TRUE(chain.removeOwnFolderIfEmpty());
    EXPECT_FALSE(fs::exists(root + "start/a.old/c"));
    EXPECT_EQ(chain.path(), start + "a/");
    // Opened afresh, the path meets the link and is refused.
    chain.close();
    EXPECT_EQ(chain.open(start, start + "a/b/"), TOpen::Changed);
    EXPECT_FALSE(chain.removeEntry("f"));
}

} // namespace
} // namespace ferrant::platform
