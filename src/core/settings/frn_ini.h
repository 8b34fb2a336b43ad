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

} // namespace ferrant
