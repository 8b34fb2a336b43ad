#include "core/fileops/myrename.h"

#include "core/fileops/run_common.h"
#include "core/lists/vlm.h"
#include "core/platform/file_ops.h"
#include "core/platform/files.h"
#include "core/platform/mounts.h"
#include "core/search/messages.h"

namespace ferrant {
namespace {

bool isFolderRow(const TFoundRecord& rec) {
    return (rec.attributes & kAttrDirectory) != 0;
}

bool onlyBlanks(const std::string& text) {
    return text.find_first_not_of(' ') == std::string::npos;
}

} // namespace

std::string renameCurrentName(const TFoundRecord& rec) {
    return std::string(isFolderRow(rec) ? shortString(rec.folder) : shortString(rec.name));
}

bool canRename(const TFoundRecord& rec) {
    return (rec.kind == kKindFile || rec.kind == kKindFolder) && !rowWasCut(rec);
}

TRenameOutcome myRename(const TFoundRecord& rec, const std::string& entry, std::string& newText,
                        std::string* successText) {
    if (onlyBlanks(entry)) return TRenameOutcome::Nothing;
    std::string oldPath, newPath, word;
    if (isFolderRow(rec)) {
        oldPath = std::string(shortString(rec.folder));
        newPath = entry;
        const std::vector<platform::TMount> mounts = platform::readMounts();
        if (platform::drivePart(newPath, mounts) != platform::drivePart(oldPath, mounts)) {
            ShowErrorByNumber(56);
            return TRenameOutcome::OtherDrive;
        }
        word = MessageText(57);
    } else {
        oldPath = std::string(shortString(rec.folder)) + std::string(shortString(rec.name));
        newPath = std::string(shortString(rec.folder)) + entry;
        word = MessageText(58);
    }
    // Case-sensitive: a change of letter case alone is a rename.
    if (platform::withTrailingSlash(oldPath) == platform::withTrailingSlash(newPath))
        return TRenameOutcome::Nothing;
    if (platform::moveNoReplace(oldPath, newPath) != platform::TMoveResult::Ok) {
        ShowError("Cannot rename " + word + ".");
        return TRenameOutcome::Failed;
    }
    newText = entry;
    if (successText != nullptr)
        *successText = word + " renamed.";
    else
        ShowInformation(word + " renamed.");
    return TRenameOutcome::Renamed;
}

bool applyRename(TVLM& list, std::int64_t index, const std::string& newText) {
    TTextRecord row;
    TFoundRecord& rec = row.file; // Put writes the whole row from here
    if (!copyRecord(list, index, row)) return false;
    if (isFolderRow(rec)) {
        const std::string folder = platform::withTrailingSlash(newText);
        if (setShortString(rec.folder, folder) < folder.size()) rec.truncated = 1;
    } else if (setShortString(rec.name, newText) < newText.size()) {
        rec.truncated = 1;
    }
    return list.Put(&rec, index);
}

} // namespace ferrant
