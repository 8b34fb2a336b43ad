/*
 * Checks how frn.ini becomes a TFrnSettings and how the data and temporary folders are chosen. The
 * fixture builds a private folder tree and points HOME, XDG_CONFIG_HOME and TMPDIR into it. A test
 * then writes prog/frn.ini if it needs one, calls readIniSettings and looks at three results: the
 * settings, the folders on disk and the messages the recording host has collected. The run folder
 * test goes through the whole order of calls: readIniSettings, openRunFolder, then
 * releaseTempFolders.
 */
#include "core/settings/frn_ini.h"
#include "core/support/env_var.h"
#include "core/support/recording_host.h"
#include "core/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

namespace ferrant {
namespace {

using test::TEnvVar;
using test::TRecordingHost;
using test::TTempDir;

// Members are initialised in the order they are declared, and this order matters: dir has to exist
// before folders are made in it, and the folder names before the environment variables that take
// them. Destruction runs the other way round. The folder strings end in a slash, so the tests
// append names to them directly.
class FrnIni : public ::testing::Test {
protected:
    TRecordingHost host;
    TTempDir dir;
    std::string home = dir.makeFolder("home");
    std::string config = dir.makeFolder("config");
    std::string tmp = dir.makeFolder("tmp");
    std::string prog = dir.makeFolder("prog");
    TEnvVar envHome{"HOME", home};
    TEnvVar envConfig{"XDG_CONFIG_HOME", config};
    TEnvVar envTmp{"TMPDIR", tmp};

    // An empty ini writes nothing and leaves any earlier prog/frn.ini in place, so read("") means
    // "no file" only when the test has not written one before. The settings object is new for each
    // call.
    TFrnSettings read(const std::string& ini, const TFolderOverrides& overrides = {}) {
        if (!ini.empty()) dir.writeFile("prog/frn.ini", ini);
        TFrnSettings s;
        readIniSettings(s, prog, overrides);
        return s;
    }
};

TEST_F(FrnIni, WithoutAFileEveryValueIsItsDefault) {
    // Start from values that differ from every default, so that nothing passes by accident.
    TFrnSettings s;
    s.MTByPhysical = false, s.maxThreads = 9, s.maxFolderThreads = 9, s.optimizeSearchList = false;
    s.sortWarningSize = 1, s.ItemsInMem = 1, s.useOptCompare = false, s.useArchiveOpt = true;
    s.useMemoryPercent = 1, s.minInMemoryPercent = 1, s.minItemsGrp = 1, s.maxFileSizeOpt = 1;
    readIniSettings(s, prog);
    EXPECT_TRUE(s.MTByPhysical);
    EXPECT_EQ(s.maxThreads, 5);
    EXPECT_EQ(s.maxFolderThreads, 4);
    EXPECT_TRUE(s.optimizeSearchList);
    EXPECT_EQ(s.dataPath, "");
    EXPECT_EQ(s.tempPath, "");
    EXPECT_EQ(s.sortWarningSize, 300000);
    EXPECT_EQ(s.ItemsInMem, 5000);
    EXPECT_TRUE(s.useOptCompare);
    EXPECT_FALSE(s.useArchiveOpt);
    EXPECT_EQ(s.useMemoryPercent, 50);
    EXPECT_EQ(s.minInMemoryPercent, 50);
    EXPECT_EQ(s.minItemsGrp, 40);
    EXPECT_EQ(s.maxFileSizeOpt, 10240);

    // With dataPath and tempPath empty, both folders come from the environment, and reading the
    // settings also creates them.
    EXPECT_EQ(s.dataFolder, config + "frn_data/");
    EXPECT_TRUE(std::filesystem::is_directory(s.dataFolder));
    EXPECT_EQ(s.tempFolder, tmp + "FRNTmp/");
    EXPECT_TRUE(std::filesystem::is_directory(s.tempFolder));
    // A missing frn.ini is a normal start and must not produce a message.
    EXPECT_TRUE(host.calls().empty());
}

// Values out of range are treated in two ways. The thread counts are pulled to the nearest limit
// of 1 to 10, so 25 gives 10 and -3 gives 1. The other numbers fall back to their default, so
// ItemsInMem=100001 gives 5000 and not 100000. Text that is no whole number gives the default in
// both groups.
TEST_F(FrnIni, ValuesAndTheirRanges) {
    // The member pointer lets one loop check different fields, but only those of type int; the
    // bool fields and sortWarningSize are checked after the loop.
    struct Case {
        const char* line;
        int TFrnSettings::*field;
        int expected;
    };
    const Case cases[] = {
        {"[MAIN]\nmaxThreads=0", &TFrnSettings::maxThreads, 1},
        {"[MAIN]\nmaxThreads=-3", &TFrnSettings::maxThreads, 1},
        {"[MAIN]\nmaxThreads=10", &TFrnSettings::maxThreads, 10},
        {"[MAIN]\nmaxThreads=25", &TFrnSettings::maxThreads, 10},
        {"[MAIN]\nmaxThreads=many", &TFrnSettings::maxThreads, 5},
        {"[main]\nMAXTHREADS=7", &TFrnSettings::maxThreads, 7},
        {"[MAIN]\nmaxFolderThreads=25", &TFrnSettings::maxFolderThreads, 10},
        {"[MAIN]\nmaxFolderThreads=0", &TFrnSettings::maxFolderThreads, 1},
        {"[MAIN]\nItemsInMem=19", &TFrnSettings::ItemsInMem, 5000},
        {"[MAIN]\nItemsInMem=20", &TFrnSettings::ItemsInMem, 20},
        {"[MAIN]\nItemsInMem=60000", &TFrnSettings::ItemsInMem, 60000},
        {"[MAIN]\nItemsInMem=100000", &TFrnSettings::ItemsInMem, 100000},
        {"[MAIN]\nItemsInMem=100001", &TFrnSettings::ItemsInMem, 5000},
        {"[MAIN]\nItemsInMem=1e4", &TFrnSettings::ItemsInMem, 5000},
        {"[OPT]\nuseMemoryPercent=95", &TFrnSettings::useMemoryPercent, 50},
        {"[OPT]\nuseMemoryPercent=9", &TFrnSettings::useMemoryPercent, 50},
        {"[OPT]\nuseMemoryPercent=90", &TFrnSettings::useMemoryPercent, 90},
        {"[OPT]\nminInMemoryPercent=100", &TFrnSettings::minInMemoryPercent, 100},
        {"[OPT]\nminInMemoryPercent=101", &TFrnSettings::minInMemoryPercent, 50},
        {"[OPT]\nminItemsGrp=4", &TFrnSettings::minItemsGrp, 40},
        {"[OPT]\nminItemsGrp=1000", &TFrnSettings::minItemsGrp, 1000},
        {"[OPT]\nminItemsGrp=1001", &TFrnSettings::minItemsGrp, 40},
        {"[OPT]\nmaxFileSizeOpt=9", &TFrnSettings::maxFileSizeOpt, 10240},
        {"[OPT]\nmaxFileSizeOpt=10", &TFrnSettings::maxFileSizeOpt, 10},
        {"[OPT]\nmaxFileSizeOpt=102401", &TFrnSettings::maxFileSizeOpt, 10240},
        {"[MAIN]\nuseMemoryPercent=20", &TFrnSettings::useMemoryPercent, 50}, // wrong section
    };
    for (const Case& c : cases)
        EXPECT_EQ(read(std::string(c.line) + "\n").*c.field, c.expected) << c.line;

    // 5000000000 does not fit in 32 bits, so sortWarningSize has to be read and kept as a wider
    // number. The flags 2 and -1 show that a number other than 0 counts as true.
    const TFrnSettings s = read("[MAIN]\nMTByPhysical=0\noptimizeSearchList=2\nsortWarningSize=5000000000\n"
                                "[OPT]\nuseOptCompare=0\nuseArchiveOpt=-1\n");
    EXPECT_FALSE(s.MTByPhysical);
    EXPECT_TRUE(s.optimizeSearchList);
    EXPECT_EQ(s.sortWarningSize, 5000000000);
    EXPECT_FALSE(s.useOptCompare);
    EXPECT_TRUE(s.useArchiveOpt);
    EXPECT_TRUE(read("[MAIN]\nMTByPhysical=off\n").MTByPhysical) << "not a number: the default";
}

TEST_F(FrnIni, DataPathNamingAFolderIsUsedWithATrailingDelimiter) {
    const std::string mine = dir.makeFolder("my data");
    // The slash is cut off so that the read has to put it back: dataPath keeps the text of the
    // file, dataFolder gets the delimiter.
    const std::string noSlash = mine.substr(0, mine.size() - 1);
    const TFrnSettings s = read("[MAIN]\ndataPath=" + noSlash + "\n");
    EXPECT_EQ(s.dataPath, noSlash);
    EXPECT_EQ(s.dataFolder, mine);
    EXPECT_FALSE(std::filesystem::exists(config + "frn_data")) << "the default folder is not made";

    // A dataPath that names no existing folder is passed over in favour of the default one.
    EXPECT_EQ(read("[MAIN]\ndataPath=" + dir.file("absent") + "\n").dataFolder, config + "frn_data/");
}

TEST_F(FrnIni, DataFolderFallbacks) {
    {
        // Without XDG_CONFIG_HOME the application-data folder is .config below HOME.
        TEnvVar noXdg("XDG_CONFIG_HOME", std::nullopt);
        EXPECT_EQ(read("").dataFolder, home + ".config/frn_data/");
    }
    // An application-data folder in which frn_data cannot be made: the folder itself.
    dir.writeFile("plainfile", "x");
    // No folder can be made below a plain file, so creating frn_data fails here whatever the
    // user's rights, even for root.
    TEnvVar fileXdg("XDG_CONFIG_HOME", dir.file("plainfile"));
    EXPECT_EQ(read("").dataFolder, dir.file("plainfile") + "/");
}

// A configured tempPath is used as it stands, without FRNTmp below it; that name is added only to
// the platform's temporary folder.
TEST_F(FrnIni, TempPathIsTestedWithAProbeFile) {
    const std::string mine = dir.makeFolder("work");
    const TFrnSettings s = read("[MAIN]\ntempPath=" + mine.substr(0, mine.size() - 1) + "\n");
    EXPECT_EQ(s.tempFolder, mine);
    EXPECT_TRUE(std::filesystem::is_empty(mine)) << "the probe file is deleted";

    EXPECT_EQ(read("[MAIN]\ntempPath=" + dir.file("absent") + "\n").tempFolder, tmp + "FRNTmp/");
    EXPECT_FALSE(std::filesystem::exists(dir.file("absent")));
}

// Two levels, not-yet and tmp, are missing here and both get made. The data folder is treated more
// strictly and needs an existing parent.
TEST_F(FrnIni, MissingPlatformTemporaryFolderIsMadeWithFRNTmp) {
    const std::string missing = dir.file("not-yet/tmp") + "/";
    TEnvVar newTmp("TMPDIR", missing);
    EXPECT_EQ(read("").tempFolder, missing + "FRNTmp/");
    EXPECT_TRUE(std::filesystem::is_directory(missing + "FRNTmp"));
    EXPECT_TRUE(host.callsOf("plain").empty());
}

TEST_F(FrnIni, TemporaryFolderThatCannotBeMadeIsReported) {
    dir.writeFile("plainfile", "x");
    const std::string gone = dir.file("plainfile") + "/tmp/";
    TEnvVar badTmp("TMPDIR", gone);
    // When FRNTmp cannot be made, the setting falls back to the platform folder itself, even
    // though that one does not exist either.
    EXPECT_EQ(read("").tempFolder, gone);
    const auto plain = host.callsOf("plain");
    ASSERT_EQ(plain.size(), 1u);
    // rfind with position 0 looks only at the start, so this is a prefix test. The message reads
    // "MyGetTempDir: ", the error text, ": " and the folder that could not be made.
    EXPECT_EQ(plain[0].rfind("MyGetTempDir: ", 0), 0u) << plain[0];
    const std::string tail = ": " + gone + "FRNTmp/";
    // The sizes are unsigned, so without this check a message shorter than the tail would wrap the
    // subtraction below and make substr throw.
    ASSERT_GE(plain[0].size(), tail.size());
    EXPECT_EQ(plain[0].substr(plain[0].size() - tail.size()), tail);
    EXPECT_GT(plain[0].size(), std::string("MyGetTempDir: ").size() + tail.size()) << "the error text";
}

TEST_F(FrnIni, OverridesReplaceTheFolderRulesOnly) {
    const std::string d = dir.makeFolder("d");
    const std::string t = dir.makeFolder("t");
    // The overrides are given as data folder, then temporary folder. The first lacks its slash and
    // must gain one. The paths from the file are still stored in dataPath, but they no longer
    // decide which folder is used.
    const TFrnSettings s =
        read("[MAIN]\ndataPath=/nowhere\ntempPath=/nowhere\nmaxThreads=3\n", {d.substr(0, d.size() - 1), t});
    EXPECT_EQ(s.dataFolder, d);
    EXPECT_EQ(s.tempFolder, t);
    EXPECT_EQ(s.dataPath, "/nowhere");
    EXPECT_EQ(s.maxThreads, 3);
    EXPECT_FALSE(std::filesystem::exists(config + "frn_data"));
    EXPECT_FALSE(std::filesystem::exists(tmp + "FRNTmp"));
}

// Only the data folder itself (and the application-data folder, as XDG asks) is ever made, and
// only below a folder that exists: a HOME naming nowhere makes nothing there.
TEST_F(FrnIni, DataFolderIsMadeOnlyBelowAnExistingParent) {
    {
        TEnvVar noXdg("XDG_CONFIG_HOME", std::nullopt);
        TEnvVar nowhere("HOME", dir.file("nonexistent/home"));
        // The parent of .config is missing, so nothing is made and the result is .config itself,
        // without frn_data.
        EXPECT_EQ(read("").dataFolder, dir.file("nonexistent/home") + "/.config/");
        EXPECT_FALSE(std::filesystem::exists(dir.file("nonexistent")));
    }
    {
        TEnvVar deep("XDG_CONFIG_HOME", dir.file("missing/deeper/cfg"));
        read("");
        EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
    }
    {
        // A new home without .config: .config (private) and frn_data are made in it.
        const std::string fresh = dir.makeFolder("fresh");
        TEnvVar noXdg("XDG_CONFIG_HOME", std::nullopt);
        TEnvVar h("HOME", fresh);
        EXPECT_EQ(read("").dataFolder, fresh + ".config/frn_data/");
        // Masking with perms::all drops the set-id and sticky bits, and owner_all is mode 0700.
        EXPECT_EQ(std::filesystem::status(fresh + ".config").permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_all);
    }
}

// With FRNTmp and this user's FRNTmp-<uid> both unusable, the run makes a private folder of its
// own; the end of the program removes it, and the run folder inside it, again.
TEST_F(FrnIni, AFolderMadeForThisRunIsRemovedAtTheEnd) {
    // Both names are taken by folders with mode 0777 and no sticky bit, which are refused because
    // any user could change their content.
    for (const std::string& name : {std::string("FRNTmp"), "FRNTmp-" + std::to_string(::geteuid())}) {
        std::filesystem::create_directory(tmp + name);
        std::filesystem::permissions(tmp + name, std::filesystem::perms::all);
    }
    TFrnSettings s = read("");
    ASSERT_EQ(s.tempFolder.rfind(tmp + "FRNTmp-", 0), 0u) << s.tempFolder;
    // Opening the run folder moves tempFolder one level down, into an FRNRun- folder inside the
    // one made above.
    ASSERT_TRUE(openRunFolder(s));
    EXPECT_EQ(s.tempFolder.rfind(tmp + "FRNTmp-", 0), 0u) << s.tempFolder;
    EXPECT_NE(s.tempFolder.find("/FRNRun-"), std::string::npos) << s.tempFolder;
    // writeFile takes a path relative to dir, so the leading part is cut off. The file makes the
    // run folder non-empty, so the release has to delete content as well.
    dir.writeFile(s.tempFolder.substr(dir.folder().size()) + "FRN000001.TMP", "records");
    releaseTempFolders(s);
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(tmp))
        left.push_back(e.path().filename().string());
    // Directory iteration has no fixed order. Only the two folders prepared by the test may be
    // left: the release must not touch what the run did not make.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"FRNTmp", "FRNTmp-" + std::to_string(::geteuid())}));
}

// frn.ini that is not a small regular file must neither hang the start (a FIFO) nor be read
// without end (a link to /dev/zero): it is ignored with one line and the defaults apply.
TEST_F(FrnIni, OnlyASmallRegularFileIsRead) {
    const std::string ini = prog + "frn.ini";
    const std::string setting = "[MAIN]\nmaxThreads=7\n";
    // The make functions return void because ASSERT_EQ needs that, and a failing assert leaves
    // only the function, not the test.
    struct TCase {
        const char* what;
        std::function<void()> make;
        bool read;
    };
    // The limit of 1 MiB is inclusive. The setting takes 20 bytes, so 1048556 semicolons bring the
    // file to exactly 1048576 bytes and one more puts it over. The semicolons form a comment line
    // and leave the setting valid.
    const TCase cases[] = {
        {"fifo", [&] { ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0); }, false},
        {"link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", ini); }, false},
        {"folder", [&] { std::filesystem::create_directory(ini); }, false},
        {"1 MiB and a byte",
         [&] { dir.writeFile("prog/frn.ini", setting + std::string((1 << 20) + 1 - setting.size(), ';')); },
         false},
        {"exactly 1 MiB",
         [&] { dir.writeFile("prog/frn.ini", setting + std::string((1 << 20) - setting.size(), ';')); },
         true},
        {"link to a small file",
         [&] {
             dir.writeFile("real.ini", setting);
             std::filesystem::create_symlink(dir.file("real.ini"), ini);
         },
         true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // This has to cope with a pipe, a link, a folder or nothing at all from the case before;
        // for a link it removes the link and not its target.
        std::filesystem::remove_all(ini);
        // Without this, the error of an earlier case would be counted again below.
        host.clear();
        c.make();
        TFrnSettings s;
        readIniSettings(s, prog);
        // 7 can only come from the file, 5 is the default.
        EXPECT_EQ(s.maxThreads, c.read ? 7 : 5);
        const auto errors = host.callsOf("error");
        if (c.read) {
            EXPECT_TRUE(errors.empty());
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find(ini), std::string::npos) << errors[0];
        }
    }
}

} // namespace
} // namespace ferrant
