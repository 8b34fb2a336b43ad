// ferrant-cli settings: the values of frn.ini in force and the two folders.

#include "cli/cli.h"
#include "core/settings/frn_ini.h"

namespace ferrant::cli {
namespace {

// Names just the first argument in the message; fail throws, so the caller goes on only with an
// empty list.
void noArguments(std::string_view command, std::span<const std::string> args) {
    if (!args.empty()) fail(std::string(command) + ": unexpected argument: " + args[0]);
}

// Text values are escaped, so a folder name holding a line break cannot split its line in two.
void put(std::string_view key, std::string_view value) {
    writeLine(std::string(key) + "=" + escapeField(value));
}
void put(std::string_view key, std::int64_t value) {
    put(key, std::to_string(value));
}
// Keep this apart from the put overloads. A string literal converts to bool more readily than to
// string_view, so a put taking bool would catch the literals passed to put, the "1" and "0" below
// among them.
void putFlag(std::string_view key, bool value) {
    put(key, value ? "1" : "0");
}

int runSettings(TCliContext& ctx, std::span<const std::string> args) {
    noArguments("settings", args);
    // Reads the settings alone: openStore would also open a run folder and the settings store,
    // which this listing does not need.
    ctx.readSettings();
    // A reference to the shared record that readSettings has just filled, so the call above has to
    // come first.
    const TFrnSettings& s = frnSettings();
    putFlag("MTByPhysical", s.MTByPhysical);
    put("maxThreads", s.maxThreads);
    put("maxFolderThreads", s.maxFolderThreads);
    putFlag("optimizeSearchList", s.optimizeSearchList);
    put("dataPath", s.dataPath);
    put("tempPath", s.tempPath);
    put("sortWarningSize", s.sortWarningSize);
    put("ItemsInMem", s.ItemsInMem);
    putFlag("useOptCompare", s.useOptCompare);
    putFlag("useArchiveOpt", s.useArchiveOpt);
    put("useMemoryPercent", s.useMemoryPercent);
    put("minInMemoryPercent", s.minInMemoryPercent);
    put("minItemsGrp", s.minItemsGrp);
    put("maxFileSizeOpt", s.maxFileSizeOpt);
    put("dataFolder", s.dataFolder);
    put("tempFolder", s.tempFolder);
    return kExitOk;
}

} // namespace

extern const TCliCommand kCommand_settings{
    "settings",
    "show the tuning values of frn.ini and the data and temporary folders in force",
    "settings\n\nPrints KEY=VALUE for every frn.ini key (Booleans as 0 or 1), then dataFolder and "
    "tempFolder.",
    &runSettings,
};

} // namespace ferrant::cli
