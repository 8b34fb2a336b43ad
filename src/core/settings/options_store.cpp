#include "core/search/messages.h"
#include "core/settings/options.h"
#include "core/settings/settings_store.h"

#include <cstring>

namespace ferrant {
namespace {

constexpr const char* kOptionsBlock = "frnOptions";
constexpr const char* kListOptionsBlock = "ListOptions";

// True for an empty text as well; a tab does not count as blank.
bool blankText(std::string_view s) {
    return s.find_first_not_of(' ') == std::string_view::npos;
}

// A damaged store may hold texts without their NUL; readers of the fields rely on it.
void terminateTexts(TOptions& o) {
    for (auto& slot : o.excludedFolders)
        slot[kExcludedFolderBytes - 1] = 0;
    for (auto& slot : o.textExclusions)
        slot[kTextExclusionBytes - 1] = 0;
}

} // namespace

bool loadOptions(TIni* store, TOptions& o) {
    if (store && store->ReadBlock(kOptionsBlock, &o, sizeof o)) {
        terminateTexts(o);
        return true;
    }
    // Overwrites every byte, so nothing a failed read may have left in o remains.
    defaultOptions(o);
    return false;
}

bool saveOptions(TIni* store, const TOptions& o, TListOptions& l) {
    const bool optionsOk = store && store->WriteBlock(kOptionsBlock, &o, sizeof o);
    if (!optionsOk) ShowError("Error in saveOptions");
    const bool listOk = saveListOptions(store, l);
    return optionsOk && listOk;
}

bool saveListOptions(TIni* store, TListOptions& l) {
    if (l.fontSize == 0) l.fontSize = 8;
    const bool ok = store && store->WriteBlock(kListOptionsBlock, &l, sizeof l);
    if (!ok) ShowError("Error in saveOptions (listOpt)");
    return ok;
}

bool loadListOptions(TIni* store, const TGridDesign& design, TListOptions& l) {
    if (store && store->ReadBlock(kListOptionsBlock, &l, sizeof l)) {
        l.fontName[sizeof l.fontName - 1] = 0;
        if (blankText(fixedText(l.fontName))) setFixedText(l.fontName, design.fontName);
        if (l.fontSize < kListFontSizeMin)
            l.fontSize = 8;
        else if (l.fontSize > kListFontSizeMax)
            l.fontSize = 10;
        return true;
    }
    std::memset(&l, 0, sizeof l);
    l.fontSize = design.fontSize == 0 ? 8 : design.fontSize;
    l.fontStyle = design.fontStyle;
    l.shortSizes = 1;
    setFixedText(l.fontName, design.fontName);
    l.groupColor1 = kDefaultGroupColor1;
    l.groupColor2 = kDefaultGroupColor2;
    l.selectionColor = design.selectionColor;
    return false;
}

} // namespace ferrant
