/*
 * Checks where the program finds its standard folders and how it settles on a private temporary
 * one. The first group sets environment variables and compares the resulting paths, which end in
 * one slash however the variable was written. The second group prepares a base folder with a good,
 * bad or missing FRNTmp and follows privateTempFolder through its choices: the shared name, then
 * the name with the user id, then a folder made for this run. stateOf supplies the mode and owner
 * that these tests compare.
 */
#include "core/platform/folders.h"
#include "core/support/env_var.h"
#include "core/support/temp_dir.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace ferrant::platform {
namespace {

using ferrant::test::TEnvVar;

TEST(SpecialFoldersTest, XdgVariablesWinOverHome) {
    TEnvVar home("HOME", "/home/someone");
    {
        TEnvVar config("XDG_CONFIG_HOME", "/cfg/place");
        // One variable is given without a slash and one with it; both results must end in exactly
        // one.
        TEnvVar cache("XDG_CACHE_HOME", "/cache/place/");
        EXPECT_EQ(applicationDataFolder(), "/cfg/place/");
        EXPECT_EQ(internetCacheFolder(), "/cache/place/");
    }
    {
        TEnvVar config("XDG_CONFIG_HOME", nullptr);
        // A relative path is refused, so the cache folder comes from HOME just as for the unset
        // variable above.
        TEnvVar cache("XDG_CACHE_HOME", "relative/is/ignored");
        EXPECT_EQ(applicationDataFolder(), "/home/someone/.config/");
        EXPECT_EQ(internetCacheFolder(), "/home/someone/.cache/");
    }
}

TEST(SpecialFoldersTest, TempAndFixedFolders) {
    {
        TEnvVar tmp("TMPDIR", "/var/tmp");
        EXPECT_EQ(platformTempFolder(), "/var/tmp/");
    }
    {
        TEnvVar tmp("TMPDIR", nullptr);
        EXPECT_EQ(platformTempFolder(), "/tmp/");
    }
    EXPECT_EQ(windowsFolder(), "/usr/");
    EXPECT_EQ(systemFolder(), "/usr/lib/");
    // The program's place depends on where the tests were built, so only the form is checked:
    // absolute and ending in a slash.
    const std::string program = programFolder();
    ASSERT_FALSE(program.empty());
    EXPECT_EQ(program.back(), '/');
    EXPECT_EQ(program.front(), '/');
}

// What decides whether a temporary folder is private: its permission bits and its owner.
struct TFolderState {
    mode_t mode;
    uid_t owner;
};

TFolderState stateOf(const std::string& path) {
    // lstat describes a link itself and not its target, so a link in place of a folder cannot
    // borrow the target's mode. The mask 07777 keeps the set-id and sticky bits too, so 0700 means
    // that none of them is set. If lstat fails, the test is marked failed and zeros are returned.
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return {static_cast<mode_t>(st.st_mode & 07777), st.st_uid};
}

TEST(PrivateTempFolderTest, CreatesFRNTmpWithMode0700) {
    test::TTempDir base;
    std::string error;
    const std::string folder = privateTempFolder(base.folder(), error);
    EXPECT_EQ(folder, base.folder() + "FRNTmp/");
    EXPECT_EQ(error, "");
    EXPECT_EQ(stateOf(folder).mode, 0700u);
    // A second call uses the same folder.
    EXPECT_EQ(privateTempFolder(base.folder(), error), folder);
}

// A shared FRNTmp that is not safe to use is left alone, and this user's own FRNTmp-<uid> beside
// it is used: the same folder on every run, nothing made for the run alone.
void expectPrivateFallback(const std::string& base) {
    std::string error;
    // Starts as true so that the check below proves the function wrote false: a lasting folder
    // must not be reported as one to remove.
    bool made = true;
    const std::string folder = privateTempFolder(base, error, &made);
    ASSERT_FALSE(folder.empty()) << error;
    EXPECT_EQ(folder, base + "FRNTmp-" + std::to_string(::geteuid()) + "/");
    EXPECT_FALSE(made);
    const auto st = stateOf(folder);
    EXPECT_EQ(st.mode, 0700u);
    EXPECT_EQ(st.owner, ::geteuid());
    EXPECT_EQ(privateTempFolder(base, error, &made), folder) << "stable across runs";
}

TEST(PrivateTempFolderTest, RefusesWorldWritableFRNTmp) {
    test::TTempDir base;
    const std::string shared = base.folder() + "FRNTmp";
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    // The umask can take bits away from mkdir's mode but does not affect chmod, so the wide mode
    // is set in a second step.
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    expectPrivateFallback(base.folder());
    EXPECT_EQ(stateOf(shared).mode, 0777u); // not "repaired" behind the owner's back
}

TEST(PrivateTempFolderTest, RefusesGroupWritableFRNTmp) {
    test::TTempDir base;
    const std::string shared = base.folder() + "FRNTmp";
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 0770), 0);
    expectPrivateFallback(base.folder());
}

TEST(PrivateTempFolderTest, RefusesSymlinkAndPlainFile) {
    test::TTempDir base;
    test::TTempDir elsewhere;
    const std::string shared = base.folder() + "FRNTmp";
    // The link leads to an existing folder, so the refusal has to come from its being a link and
    // not from a missing target.
    ASSERT_EQ(::symlink(elsewhere.folder().c_str(), shared.c_str()), 0);
    expectPrivateFallback(base.folder());

    // A second base is needed because the first already holds the link and the fallback folder
    // made beside it.
    test::TTempDir base2;
    const std::string file = base2.folder() + "FRNTmp";
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    expectPrivateFallback(base2.folder());
}

TEST(PrivateTempFolderTest, RefusesFRNTmpOwnedByAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the folder to another user";
    test::TTempDir base;
    const std::string shared = base.folder() + "FRNTmp";
    // The mode is the accepted 0700, which leaves the owner as the only reason to refuse.
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0);
    expectPrivateFallback(base.folder());
}

TEST(PrivateTempFolderTest, FailsWithReasonWhenBaseIsMissing) {
    test::TTempDir base;
    std::string error;
    EXPECT_EQ(privateTempFolder(base.folder() + "missing/", error), "");
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(privateTempFolder("", error), "");
    EXPECT_FALSE(error.empty());
}

// When this user's FRNTmp-<uid> is no good either, a fresh private folder is made, and the caller
// is told to remove it at the end.
TEST(PrivateTempFolderTest, UnusableUserFolderFallsBackToAFolderForThisRun) {
    test::TTempDir base;
    // Both lasting names are taken by folders open to everyone, which leaves only the folder made
    // for this run.
    for (const std::string& name : {std::string("FRNTmp"), "FRNTmp-" + std::to_string(::geteuid())}) {
        const std::string p = base.folder() + name;
        ASSERT_EQ(::mkdir(p.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(p.c_str(), 0777), 0);
    }
    std::string error;
    bool made = false;
    const std::string folder = privateTempFolder(base.folder(), error, &made);
    ASSERT_FALSE(folder.empty()) << error;
    EXPECT_TRUE(made);
    // "FRNTmp-" has 7 characters; six varying ones and the closing slash bring the part after the
    // base to 14.
    EXPECT_EQ(folder.substr(0, base.folder().size() + 7), base.folder() + "FRNTmp-");
    EXPECT_EQ(folder.size(), base.folder().size() + 14);
    EXPECT_EQ(stateOf(folder).mode, 0700u);
}

// A relative HOME or XDG_CONFIG_HOME would name a folder below the working folder: both are
// ignored, and the home folder comes from the password database.
TEST(SpecialFoldersTest, RelativeOrMissingHomeFallsBackToThePasswordDatabase) {
    // getpwuid returns storage that a later call may overwrite, so the home folder is copied into
    // dbHome before the functions under test run.
    const struct passwd* pw = ::getpwuid(::getuid());
    ASSERT_NE(pw, nullptr);
    const std::string dbHome = std::string(pw->pw_dir) + (std::string(pw->pw_dir).ends_with("/") ? "" : "/");
    TEnvVar config("XDG_CONFIG_HOME", "relative/config");
    // Relative, empty and unset must end the same way. The cast gives the three list entries one
    // type, which a bare nullptr would prevent.
    for (const char* home : {"relative/home", "", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(home ? home : "(unset)");
        TEnvVar h("HOME", home ? std::optional<std::string>(home) : std::nullopt);
        EXPECT_EQ(applicationDataFolder(), dbHome + ".config/");
        EXPECT_EQ(internetCacheFolder(), dbHome + ".cache/");
    }
}

} // namespace
} // namespace ferrant::platform
