#include "core/settings/options.h"

#include "core/platform/files.h"
#include "core/platform/folders.h"
#include "core/platform/text.h"

#include <cstring>

namespace ferrant {
namespace {

TOptions gOptions{};
TListOptions gListOptions{};

// Binary kinds a text search on Linux skips (shared and static libraries, objects, kernel
// modules), then the archives, which are still looked into by the archive options.
constexpr const char* kDefaultTextExclusions[] = {"*.so",  "*.o",   "*.a",   "*.ko",  "*.TMP", "*.ZIP",
                                                  "*.CAB", "*.ARJ", "*.LZH", "*.RAR", "*.TAR", "*.7Z"};

} // namespace

int excludedFolderCount(const TOptions& o) {
    int n = 0;
    // The bound is tested first, so a completely full list gives 101 without reading past the
    // array.
    while (n < kExcludedFolderSlots && o.excludedFolders[n][0] != 0)
        ++n;
    return n;
}

int textExclusionCount(const TOptions& o) {
    int n = 0;
    while (n < kTextExclusionSlots && o.textExclusions[n][0] != 0)
        ++n;
    return n;
}

TOptions& options() {
    return gOptions;
}
TListOptions& listOptions() {
    return gListOptions;
}

void defaultOptions(TOptions& o) {
    // Clears the unused slots too: the zero first byte after the last filled slot is what ends
    // each list for the counters.
    std::memset(&o, 0, sizeof o);
    o.searchArchives = 1;
    std::memset(o.archiveChoice, 1, sizeof o.archiveChoice);
    o.showProgress = 1;
    o.excludeHidden = 0;
    o.excludeSystem = 0;
    o.ignoreZeroLength = 1;
    o.searchFolderNames = 0;
    o.minimizeToTray = 1;
    o.multiThreaded = 1;
    o.showDupNotice = 1;
    const std::uint8_t reservedDefaults[5] = {0, 1, 1, 1, 1};
    std::memcpy(o.reservedFlags, reservedDefaults, sizeof reservedDefaults);

    const std::string folders[] = {platform::windowsFolder(), platform::systemFolder(),
                                   platform::programFolder()};
    // slot advances only for a folder that is stored: with an empty systemFolder() the windows
    // folder takes slot 0, the program folder slot 1, and excludedFolderCount gives 2.
    int slot = 0;
    for (const std::string& folder : folders) {
        // An empty slot would end the list, so a folder the platform cannot name is left out.
        if (folder.empty()) continue;
        setFixedText(o.excludedFolders[slot], platform::withTrailingSlash(folder));
        o.excludedFolderInForce[slot] = 1;
        o.excludedFolderSubfolders[slot] = 1;
        ++slot;
    }
    for (int i = 0; i < 12; ++i)
        setFixedText(o.textExclusions[i], kDefaultTextExclusions[i]);
}

} // namespace ferrant
