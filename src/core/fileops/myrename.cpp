#include "core/fileops/myrename.h"

#include "core/fileops/listed_file.h"
#include "core/fileops/run_common.h"
#include "core/lists/list_identities.h"
#include "core/lists/vlm.h"
#include "core/platform/file_ops.h"
#include "core/platform/files.h"
#include "core/platform/folder_chain.h"
#include "core/platform/mounts.h"
#include "core/search/messages.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace ferrant {
namespace {

bool isFolderRow(const TFoundRecord& rec) {
    return (rec.attributes & kAttrDirectory) != 0;
}

// Blanks and control characters alone make no name a person could see or type again.
bool looksEmpty(const std::string& text) {
    for (unsigned char c : text)
        if (c != ' ' && c >= 0x20 && c != 0x7f) return false;
    return true;
}

bool isDotName(std::string_view name) {
    return name == "." || name == "..";
}

// A file row keeps its folder: its new name is one entry of that folder.
bool isEntryName(const std::string& name) {
    return name.find('/') == std::string::npos && !isDotName(name);
}

// A folder row takes a full path; "." and ".." in it would name another place than the one spelt.
bool isPlainFolderPath(const std::string& path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        if (isDotName(std::string_view(path).substr(start, slash - start))) return false;
        start = slash + 1;
    }
    return true;
}

} // namespace

std::string renameCurrentName(const TFoundRecord& rec) {
    return std::string(isFolderRow(rec) ? shortString(rec.folder) : shortString(rec.name));
}

// Text lines, deleted rows and archive members are refused by kind; a cut row is refused because
// the path built from it would not name its file.
bool canRename(const TFoundRecord& rec) {
    return (rec.kind == kKindFile || rec.kind == kKindFolder) && !rowWasCut(rec);
}

namespace {

// Renames the entry of rec, reached as it was listed in list, to newPath (a folder row) or to the
// name entry within its folder (a file row).
bool renameListed(TVLM& list, const TFoundRecord& rec, const std::string& entry, const std::string& newPath) {
    TListedFiles listed(list);
    if (listed.reach(rec) != TListedFiles::TState::Same) return false;
    const platform::TFolderChain& folder = listed.folder();
    if (isFolderRow(rec)) return folder.moveEntryTo(listed.name(), newPath) == platform::TMoveResult::Ok;
    return folder.renameEntry(listed.name(), entry) == platform::TMoveResult::Ok;
}

} // namespace

TRenameOutcome myRename(const TFoundRecord& rec, const std::string& entry, std::string& newText,
                        std::string* successText, TVLM* list) {
    if (looksEmpty(entry)) return TRenameOutcome::Nothing;
    std::string oldPath, newPath, word;
    const bool folderRow = isFolderRow(rec);
    if (folderRow ? !isPlainFolderPath(entry) : !isEntryName(entry)) {
        ShowError(folderRow ? kRenameBadFolderText : kRenameBadNameText);
        return TRenameOutcome::BadName;
    }
    if (folderRow) {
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
    const bool renamed = list != nullptr
                             ? renameListed(*list, rec, entry, newPath)
                             : platform::moveNoReplace(oldPath, newPath) == platform::TMoveResult::Ok;
    if (!renamed) {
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
    // The renamed entry is the file the row named: its identity goes with the row's new path.
    const TListedId* listed = list.identities().find(rec);
    const std::optional<TListedId> id = listed ? std::optional<TListedId>(*listed) : std::nullopt;
    if (isFolderRow(rec)) {
        const std::string folder = platform::withTrailingSlash(newText);
        if (setShortString(rec.folder, folder) < folder.size()) rec.truncated = 1;
    } else if (setShortString(rec.name, newText) < newText.size()) {
        rec.truncated = 1;
    }
    if (id) list.identities().add(rec, *id);
    return list.Put(&rec, index);
}

} // namespace ferrant
