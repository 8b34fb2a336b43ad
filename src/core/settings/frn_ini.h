#pragma once
// The tuning values of frn.ini and the two process-wide folders, fixed once at start by
// readIniSettings and only read afterwards (worker threads read them while a job runs).

#include <cstdint>
#include <string>

namespace ferrant {

struct TFrnSettings {
    // [MAIN]
    bool MTByPhysical = true;
    int maxThreads = 5;
    int maxFolderThreads = 4;
    bool optimizeSearchList = true;
    std::string dataPath;
    std::string tempPath;
    std::int64_t sortWarningSize = 300000;
    int ItemsInMem = 5000;
    // [OPT]
    bool useOptCompare = true;
    bool useArchiveOpt = false;
    int useMemoryPercent = 50;
    int minInMemoryPercent = 50;
    int minItemsGrp = 40;
    int maxFileSizeOpt = 10240;

    // The folders in force, each with a trailing "/".
    std::string dataFolder;
    std::string tempFolder;
};

// The process-wide settings. Until readIniSettings runs they hold the defaults and empty folders.
TFrnSettings& frnSettings();

// Folders that a front end fixes itself (ferrant-cli's --data-dir and --temp-dir). A non-empty
// folder is taken as the data or temporary folder (with a trailing "/" added) instead of the
// rules below; frn.ini's dataPath and tempPath are still read and kept in the settings.
struct TFolderOverrides {
    std::string dataFolder;
    std::string tempFolder;
};

// Reads frn.ini in the program's folder into frnSettings() and fixes the data folder and the
// temporary folder. Runs once at start, before anything reads the settings. frn.ini is read only
// when it is a regular file of at most 1 MiB; anything else (a FIFO, a link to a device, a larger
// file) is ignored with one error line naming it and why, and the defaults apply.
void readIniSettings();
// The same with programFolder (trailing "/") standing for the program's folder: frn.ini is read
// from it and it is the last fallback of the data folder. Fills s.
void readIniSettings(TFrnSettings& s, const std::string& programFolder,
                     const TFolderOverrides& overrides = {});

// The data folder: dataPath when it names an existing folder, else "frn_data/" in the
// application-data folder, else the application-data folder itself, else the
// program's folder. Always with a trailing "/". Only frn_data and the application-data folder
// itself are ever made, each only below a folder that exists (never a whole missing path).
std::string fixDataFolder(const std::string& dataPath, const std::string& programFolder);
// The temporary folder: tempPath when a unique temporary file can be made (and is then deleted)
// in it, else MyGetTempDir(). Always with a trailing "/".
std::string fixTempFolder(const std::string& tempPath);
// The default temporary folder: the private "FRNTmp/" in the platform's temporary folder (made
// with its missing parents), or this user's "FRNTmp-<uid>/" beside it, or a fresh private folder
// that releaseTempFolders removes (see platform::privateTempFolder); when none can be had, a plain
// box "MyGetTempDir: <error>: <folder>FRNTmp/" and the platform's temporary folder itself.
std::string MyGetTempDir();

// Gives this run a folder of its own inside s.tempFolder, locked while the program runs, and makes
// it the temporary folder in force, so that every working file of the run lives in it (see
// platform/run_folder.h; stale run folders of programs that ended without cleaning up are removed
// first). False, with an error box, when it cannot be made: the temporary folder stays as it was.
bool openRunFolder(TFrnSettings& s = frnSettings());
// Removes the run folder with everything left in it and gives s its temporary folder back, and
// removes a folder MyGetTempDir had to make for this run. Runs when the program ends.
void releaseTempFolders(TFrnSettings& s = frnSettings());

} // namespace ferrant
