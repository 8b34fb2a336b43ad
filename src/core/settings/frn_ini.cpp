#include "core/settings/frn_ini.h"

#include "core/host/ui_host.h"
#include "core/platform/file_ops.h"
#include "core/platform/files.h"
#include "core/platform/folders.h"
#include "core/platform/run_folder.h"
#include "core/settings/ini_file.h"

namespace ferrant {
namespace {

TFrnSettings gSettings;

constexpr std::size_t kFrnIniMaxBytes = 1024 * 1024;

// value, or def when it lies outside lo..hi.
int inRange(int value, int lo, int hi, int def) {
    return value < lo || value > hi ? def : value;
}

int threadCount(int value) {
    return value <= 0 ? 1 : (value > 10 ? 10 : value);
}

void readOptSection(const TIniFile& ini, TFrnSettings& s) {
    s.useOptCompare = ini.readBool("OPT", "useOptCompare", true);
    s.useArchiveOpt = ini.readBool("OPT", "useArchiveOpt", false);
    s.useMemoryPercent = inRange(ini.readInteger("OPT", "useMemoryPercent", 50), 10, 90, 50);
    s.minInMemoryPercent = inRange(ini.readInteger("OPT", "minInMemoryPercent", 50), 10, 100, 50);
    s.minItemsGrp = inRange(ini.readInteger("OPT", "minItemsGrp", 40), 5, 1000, 40);
    s.maxFileSizeOpt = inRange(ini.readInteger("OPT", "maxFileSizeOpt", 10240), 10, 102400, 10240);
}

// frn.ini is read only as a regular file of a sane size: a FIFO would hang the start and a link
// to a device would be read without end. Anything else reads as empty, as a missing file does,
// with one line saying why.
void loadFrnIni(TIniFile& ini, const std::string& path) {
    std::string text, why;
    switch (platform::readSmallFile(path, kFrnIniMaxBytes, text, why)) {
    case platform::TSmallFileResult::Read: ini.parse(text); break;
    case platform::TSmallFileResult::Missing: break;
    default: uiHost().showError("Ignoring " + path + " (" + why + "); the defaults apply");
    }
}

} // namespace

TFrnSettings& frnSettings() {
    return gSettings;
}

namespace {

// Makes path (with a trailing "/") when its parent folder exists; never a chain of folders, so
// that a HOME or XDG_CONFIG_HOME naming a place that does not exist makes nothing there.
bool makeFolderBelowExistingParent(const std::string& path, unsigned mode) {
    if (platform::isDirectory(path)) return true;
    const std::string trimmed = path.substr(0, path.size() - 1);
    const auto slash = trimmed.rfind('/');
    if (slash == std::string::npos || !platform::isDirectory(trimmed.substr(0, slash + 1))) return false;
    return platform::createFolders(trimmed, mode);
}

// What MyGetTempDir had to make with mkdtemp, removed when the program ends.
std::string gMadeTempFolder;
platform::TRunFolder gRunFolder;
std::string gTempFolderBeforeRun;

} // namespace

std::string fixDataFolder(const std::string& dataPath, const std::string& programFolder) {
    if (!dataPath.empty() && platform::isDirectory(dataPath)) return platform::withTrailingSlash(dataPath);
    std::string base = platform::withTrailingSlash(platform::applicationDataFolder());
    // The application-data folder itself may be made (mode 0700, as XDG asks) when its parent
    // exists, as ~/.config in a new home; then frn_data in it. Linux paths need no extended-length
    // prefix.
    const std::string candidate = base + "frn_data/";
    if (!base.empty() && makeFolderBelowExistingParent(base, 0700) &&
        makeFolderBelowExistingParent(candidate, 0777))
        return candidate;
    return platform::withTrailingSlash(base.empty() ? programFolder : base);
}

std::string MyGetTempDir() {
    const std::string base = platform::withTrailingSlash(platform::platformTempFolder());
    // FRNTmp/ is made with every missing parent, so a TMPDIR that names a folder not made yet is
    // made too; when that fails, the step below reports why.
    platform::createFolders(base);
    std::string error;
    bool made = false;
    const std::string folder = platform::privateTempFolder(base, error, &made);
    if (!folder.empty()) {
        if (made) gMadeTempFolder = folder;
        return platform::withTrailingSlash(folder);
    }
    uiHost().showPlain("MyGetTempDir: " + error + ": " + base + "FRNTmp/");
    return base;
}

bool openRunFolder(TFrnSettings& s) {
    if (gRunFolder.isOpen()) return true;
    std::string why;
    if (!gRunFolder.open(platform::withTrailingSlash(s.tempFolder), why)) {
        uiHost().showError("Cannot create the working folder: " + why);
        return false;
    }
    gTempFolderBeforeRun = s.tempFolder;
    s.tempFolder = gRunFolder.path();
    return true;
}

void releaseTempFolders(TFrnSettings& s) {
    if (gRunFolder.isOpen()) {
        gRunFolder.close();
        s.tempFolder = gTempFolderBeforeRun;
    }
    if (!gMadeTempFolder.empty()) {
        platform::removeTree(gMadeTempFolder);
        gMadeTempFolder.clear();
    }
}

std::string fixTempFolder(const std::string& tempPath) {
    if (!tempPath.empty()) {
        const std::string folder = platform::withTrailingSlash(tempPath);
        const std::string probe = platform::makeUniqueTempFile(folder, "FRN");
        if (!probe.empty()) {
            platform::deleteFile(probe);
            return folder;
        }
    }
    return MyGetTempDir();
}

void readIniSettings(TFrnSettings& s, const std::string& programFolder, const TFolderOverrides& overrides) {
    TIniFile ini;
    loadFrnIni(ini, platform::withTrailingSlash(programFolder) + "frn.ini");

    s.MTByPhysical = ini.readBool("MAIN", "MTByPhysical", true);
    s.maxThreads = ini.readInteger("MAIN", "maxThreads", 5);
    s.maxFolderThreads = ini.readInteger("MAIN", "maxFolderThreads", 4);
    s.optimizeSearchList = ini.readBool("MAIN", "optimizeSearchList", true);
    s.dataPath = ini.readString("MAIN", "dataPath", "");
    s.tempPath = ini.readString("MAIN", "tempPath", "");
    s.sortWarningSize = ini.readInt64("MAIN", "sortWarningSize", 300000);

    s.dataFolder = overrides.dataFolder.empty() ? fixDataFolder(s.dataPath, programFolder)
                                                : platform::withTrailingSlash(overrides.dataFolder);
    s.tempFolder = overrides.tempFolder.empty() ? fixTempFolder(s.tempPath)
                                                : platform::withTrailingSlash(overrides.tempFolder);

    s.maxThreads = threadCount(s.maxThreads);
    s.maxFolderThreads = threadCount(s.maxFolderThreads);

    const int items = ini.readInteger("MAIN", "ItemsInMem", 5000);
    s.ItemsInMem = items > 100000 || items < 20 ? 5000 : items;

    readOptSection(ini, s);
}

void readIniSettings() {
    readIniSettings(frnSettings(), platform::programFolder());
}

} // namespace ferrant
