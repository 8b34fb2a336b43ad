/*
 * Turns message numbers into texts, fills placeholders and hands finished texts to the
 * user-interface host. MessageText shifts its number into the resource range and lets resourceText
 * search the table, so both kinds of number share one set of texts. The functions that take a
 * number look its text up first; the other box functions pass on a text the caller has already
 * built, for example with formatText. The table is constant and nothing here keeps state between
 * calls.
 */
#include "core/search/messages.h"

#include "core/host/ui_host.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace ferrant {
namespace {

// MessageText adds this base and resourceText subtracts it again: message 7 travels as 10007 and
// is searched for as 7.
constexpr int kMessageBase = 10000;

// Numbers no text uses are not in the table.
constexpr std::pair<int, std::string_view> kCatalogue[] = {
    {0, "Max. number of Drives/folders reached (%d)"},
    {2, "Smaller than 0 bytes doesn't make any sense..."},
    {3, "Size needs to be equal or larger"},
    {4, "Date needs to be equal or later"},
    {5, "No files found."},
    {6, "%s - Cannot open %s."},
    {7, "Enter and select at least one drive/folder to be searched."},
    {8, "Enter a name."},
    {9, "Max. number of parameter names reached."},
    {10, "Parameters saved."},
    {11, "Parameters loaded."},
    {13, "Cannot delete: %s"},
    {14, "Parameter name doesn't exist."},
    {15, "Sorting found files..."},
    {17, "No duplicate files founds."},
    {18, "Comparing files..."},
    {19, "Cannot allocate buffers for csame."},
    {20, "Init. failed."},
    {22, "No text found."},
    {26, "Enter text to be searched."},
    {27, "Invalid hex-character entered."},
    {28, "Hex text has invalid length (needs to even number)."},
    {29, "Comparing files of size:"},
    {30, "Enter number of lines to be shown."},
    {31, "Searching file of size:"},
    {32, "Enter at least a file or a folder name."},
    {33, "Disk is full!"},
    {34, "Please select at least one file."},
    {35, "Please enter or select target folder."},
    {36, "Cannot write into selected folder."},
    {37, "Cannot create target folder."},
    {38, "Please select a drive or folder."},
    {46, "Sorting could take a long time, sort list?"},
    {47, "Folders does not exist or cannot be accessed."},
    {48, "Error in sorting file (TSameFilesThread.Execute)"},
    {49, "Error in sorting file (TSameFilesThread.Execute)"},
    {50, "Cannot allocate memory in TText.Go"},
    {51, "Cannot open: "},
    {52, "Save Parameters"},
    {53, "Load Parameters"},
    {54, "File saved."},
    {55, "File not saved."},
    {56, "Must be on same drive."},
    {57, "directory"},
    {58, "file"},
    {59, "Deleted files: %d, size: %s"},
    {60, "Cannot rename this file."},
    {61, "Deleted files:"},
    {62, "Ferrant cannot search in this folder."},
    {63, "Target folder does not exist, create it?"},
    {64, "Enter and select at least one source folder."},
    {65, "Enter and select at least one search folder."},
    {66, "Search folder %s and excluded folder %s are contradicting."},
    {67, "Search file %s and excluded file %s are contradicting."},
    {68, "Search file %s and excluded file %s are contradicting (from Options-Window)."},
    {69, "Source file filter %s and Exclude file %s are contradicting."},
};

} // namespace

std::string resourceText(int id) {
    if (id == kOtherLanguageResource) return "Other language";
    int n = id - kMessageBase;
    // The search compares numbers instead of indexing, because the gaps make position and number
    // differ: message 2 sits at index 1.
    auto it = std::find_if(std::begin(kCatalogue), std::end(kCatalogue),
                           [n](const auto& entry) { return entry.first == n; });
    return it == std::end(kCatalogue) ? std::string() : std::string(it->second);
}

std::string MessageText(int n) {
    // The upper bound also keeps message numbers away from the separate resource: without it,
    // 10000 would become 20000 and return "Other language".
    if (n < 0 || n > 69) return {};
    return resourceText(kMessageBase + n);
}

// A number from a gap, such as 12, is not caught here: the host is then given an empty text.
void ShowErrorByNumber(int n) {
    uiHost().showError(MessageText(n));
}
void ShowPlainByNumber(int n) {
    uiHost().showPlain(MessageText(n));
}
void ShowError(const std::string& text) {
    uiHost().showError(text);
}
void ShowInformation(const std::string& text) {
    uiHost().showInformation(text);
}
bool AskYesNo(const std::string& text) {
    return uiHost().askYesNo(text);
}

std::string TFormatArg::text() const {
    // The variant holds either a number or a string, so when the first test fails the get below
    // finds the string.
    if (const auto* number = std::get_if<std::int64_t>(&value_)) return std::to_string(*number);
    return std::get<std::string>(value_);
}

std::string formatText(std::string_view pattern, std::initializer_list<TFormatArg> args) {
    std::string out;
    out.reserve(pattern.size() + 32);
    const TFormatArg* next = args.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        // A "%" at the very end sees '\0' here, matches no placeholder and is copied as it is.
        char spec = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        if (c != '%' || (spec != 's' && spec != 'd' && spec != '%')) {
            out += c;
            continue;
        }
        // Steps over the placeholder letter. Inserted text goes straight to out and is not scanned
        // again, so a file name containing "%d" uses up no argument.
        ++i;
        // The letter does not select a type: "%d" given a text prints that text. "Deleted files:
        // %d, size: %s" with 3 and "5 KB" gives "Deleted files: 3, size: 5 KB".
        if (spec == '%')
            out += '%';
        else if (next != args.end())
            out += (next++)->text();
        else
            out.append({'%', spec});
    }
    return out;
}

} // namespace ferrant
