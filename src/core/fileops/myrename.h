#pragma once
// The rename of one row of a found-files list: a folder row (directory bit set) takes a new full
// path anywhere on its own drive (mount); a file row a new name within its folder. The rename never
// replaces an existing file or folder. Messages go through uiHost().

#include "core/lists/found_record.h"

#include <cstdint>
#include <string>

namespace ferrant {

class TVLM;

enum class TRenameOutcome : std::uint8_t {
    Nothing,    // empty entry or the same name: nothing happened, the dialog stays open
    OtherDrive, // message 56 was shown: the dialog stays open with the focus in the entry
    Renamed,    // "<word> renamed." was shown: the dialog closes
    Failed,     // "Cannot rename <word>." was shown: the dialog stays open for another try
    BadName,    // the entry names no entry of the row's folder (kRenameBadNameText or
                // kRenameBadFolderText was shown): the dialog stays open, nothing changed
};

// The refusals of an entry that is no name: a file row's new name holding "/" or being "." or
// "..", and a folder row's new path holding a "." or ".." component.
inline constexpr const char* kRenameBadNameText = "A file name cannot contain \"/\", nor be \".\" or \"..\".";
inline constexpr const char* kRenameBadFolderText =
    "A folder path cannot contain \".\" or \"..\" as a folder name.";

// The current name the dialog shows: the folder path with its trailing "/" for a folder row, the
// file name for a file row.
std::string renameCurrentName(const TFoundRecord& rec);

// "&Rename" with the entry exactly as typed. An entry of blanks and control characters alone is
// taken as an empty one: nothing happens. On Renamed, newText is the entry, and the information
// box "<word> renamed." is shown, or, when successText is given, its text is put there for the
// dialog to show once it has closed. With list (the row's list) given, the row's file or folder is
// reached as the search listed it (TListedFiles) and renamed relative to its folder's descriptor
// only while it is the listed one; otherwise it fails as any refused rename does.
TRenameOutcome myRename(const TFoundRecord& rec, const std::string& entry, std::string& newText,
                        std::string* successText = nullptr, TVLM* list = nullptr);

// Whether the list view may offer the rename for a row: kind 1 or 5, nothing cut short.
bool canRename(const TFoundRecord& rec);

// Writes the result of a rename into the row at index of list: for a folder row the folder field
// becomes newText with a trailing "/", for a file row the name field becomes newText (each cut to
// its field, with the truncated flag set when it did not fit), and the record is Put back. False
// when the record could not be read or written.
bool applyRename(TVLM& list, std::int64_t index, const std::string& newText);

} // namespace ferrant
