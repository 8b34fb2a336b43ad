// ferrant-cli options: the options record in force (from the settings store, or the defaults),
// and options --reset, which stores the defaults.

#include "cli/cli.h"
#include "core/settings/options.h"
#include "core/settings/settings_store.h"

#include <cstdio>

namespace ferrant::cli {
namespace {

// The position is the number: printOptions reads entry f - 1 for function f and t - 1 for type t,
// so the order of both arrays must follow the numbering of archiveChoiceIndex. If a constant grows
// without a new name here, the added entry is a null pointer, which must not reach the key string.
constexpr const char* kFunctionNames[kArchiveFunctions] = {"SearchFiles", "DuplicateFiles", "SearchText"};
constexpr const char* kTypeNames[kArchiveTypes] = {"ZIP", "CAB", "ARJ", "LZH", "RAR", "TAR", "7Z"};

// Escaping turns a line break inside the value into \n, so one field stays on one line of output.
void put(const std::string& key, std::string_view value) {
    writeLine(key + "=" + escapeField(value));
}
// to_string makes digits of the number before the text overload gets it, so a narrow integer
// holding 1 prints as "1" and not as a control character.
void put(const std::string& key, std::int64_t value) {
    put(key, std::to_string(value));
}

// Pads to six digits: 255 becomes 0x0000FF. A value above 0xFFFFFF prints up to eight digits, ten
// characters with the prefix, which still fits the buffer.
std::string hexColor(std::uint32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%06X", c);
    return buf;
}

void printOptions(const TOptions& o) {
    put("searchArchives", o.searchArchives);
    // Both numbers start at 1, as archiveChoiceIndex takes them: f = 1, t = 1 prints
    // archive.SearchFiles.ZIP, and f = 3, t = 7 prints archive.SearchText.7Z.
    for (int f = 1; f <= kArchiveFunctions; ++f)
        for (int t = 1; t <= kArchiveTypes; ++t)
            put(std::string("archive.") + kFunctionNames[f - 1] + "." + kTypeNames[t - 1],
                o.archiveChoice[archiveChoiceIndex(f, t)]);
    put("showProgress", o.showProgress);
    put("excludeHidden", o.excludeHidden);
    put("excludeSystem", o.excludeSystem);
    put("ignoreZeroLength", o.ignoreZeroLength);
    put("searchFolderNames", o.searchFolderNames);
    put("minimizeToTray", o.minimizeToTray);
    put("multiThreaded", o.multiThreaded);
    put("showDupNotice", o.showDupNotice);
    for (int i = 0; i < 5; ++i)
        put("reservedFlag." + std::to_string(i), o.reservedFlags[i]);
    // Goes through as many slots as excludedFolderCount reports. The three lines of a folder share
    // its slot number: excludedFolder.0, excludedFolder.0.inForce and excludedFolder.0.subfolders.
    for (int i = 0, n = excludedFolderCount(o); i < n; ++i) {
        const std::string key = "excludedFolder." + std::to_string(i);
        put(key, fixedText(o.excludedFolders[i]));
        put(key + ".inForce", o.excludedFolderInForce[i]);
        put(key + ".subfolders", o.excludedFolderSubfolders[i]);
    }
    for (int i = 0, n = textExclusionCount(o); i < n; ++i)
        put("textExclusion." + std::to_string(i), fixedText(o.textExclusions[i]));
}

void printListOptions(const TListOptions& l) {
    put("list.fontSize", l.fontSize);
    put("list.fontStyle", l.fontStyle);
    put("list.shortSizes", l.shortSizes);
    put("list.fontName", fixedText(l.fontName));
    put("list.groupColor1", hexColor(l.groupColor1));
    put("list.groupColor2", hexColor(l.groupColor2));
    put("list.selectionColor", hexColor(l.selectionColor));
}

int runOptions(TCliContext& ctx, std::span<const std::string> args) {
    bool reset = false;
    // All arguments are looked at before the store is opened, so "--reset" followed by a mistyped
    // word changes nothing.
    for (const std::string& a : args) {
        if (a == "--reset")
            reset = true;
        else
            fail("options: unexpected argument: " + a);
    }
    ctx.openStore();
    if (reset) {
        // A store that is no store cannot be repaired in place: keep it for a look, start afresh.
        TIni* store = settingsStore();
        std::string aside;
        // The pointer may be null, in which case there is nothing to set aside and saveOptions
        // decides the outcome.
        if (store && store->IsBroken()) {
            // fail throws, so when the broken store cannot be moved away the run ends here, before
            // the defaults are set or saved.
            if (!store->SetAsideBroken(aside)) fail("options: " + store->path() + ": " + store->failure());
            ctx.host.showInformation("the broken settings store was set aside as " + aside);
        }
        // openStore has filled the record with the stored options; they have to be replaced in
        // memory first, because saveOptions takes no argument and stores what is in force.
        defaultOptions();
        // saveOptions shows its own message for each block it could not store.
        return saveOptions() ? kExitOk : kExitFailure;
    }
    printOptions(options());
    printListOptions(listOptions());
    return kExitOk;
}

} // namespace

// Names no value flags, as no argument of this command is followed by a value.
extern const TCliCommand kCommand_options{
    "options",
    "show the options in force, or store the defaults with --reset",
    "options [--reset]\n\n"
    "Prints KEY=VALUE for every field of the options record (from the settings store in the data\n"
    "folder, or the defaults when it holds none) and of the list options.\n"
    "  --reset  set the options to their defaults and store them (a broken store is first set\n"
    "           aside as FRN_V450.CFG.bad)",
    &runOptions,
};

} // namespace ferrant::cli
