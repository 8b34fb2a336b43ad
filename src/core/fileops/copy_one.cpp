#include "core/fileops/copy_one.h"

#include "core/fileops/listed_file.h"
#include "core/host/ui_host.h"
#include "core/platform/date_text.h"
#include "core/platform/file_ops.h"
#include "core/platform/files.h"
#include "core/platform/folder_chain.h"
#include "core/platform/new_file.h"
#include "core/platform/oledate.h"
#include "core/platform/rawfile.h"
#include "core/search/conversions.h"

#include <cstdio>
#include <memory>
#include <new>

namespace ferrant {
namespace {

// Copies the open, checked source (st its status) to target through a new file in target's
// folder that has no name until it is complete. A move keeps the owner and group where this
// process may give them, and then the set-id bits too, as mv does.
int copyOpenFile(const platform::TRawFile& in, const platform::TFileStatus& st, const std::string& target,
                 bool replace, bool keepOwner) {
    platform::TNewFile out;
    if (!out.create(platform::folderOfPath(target))) return kCopyTargetNotCreated;
    in.adviseSequential();
    const int copied =
        platform::copyKeepingHoles(in, out.file(), st.size, kCopyBlock, [] { uiHost().processEvents(); });
    if (copied == -1) return kCopyReadFailed;
    if (copied == -2) return kCopyTargetNotWritten;
    if (copied != 0) return kCopyNoBuffer;
    const bool ownerKept = keepOwner && platform::giveOwner(out.file(), st.owner, st.group);
    if (!out.file().setModifiedAndPermissions(st.mtimeSeconds, st.mtimeNanoseconds, st.mode))
        return kCopyTargetNotCreated;
    if (ownerKept && (st.mode & 06000u) != 0 && !out.file().changeMode(st.mode)) return kCopyTargetNotCreated;
    return out.place(target, replace) == platform::TMoveResult::Ok ? kCopyOk : kCopyTargetNotCreated;
}

} // namespace

int copyListedFile(const platform::TFolderChain& folder, const std::string& name, const TListedId& listed,
                   const std::string& target, bool replace) {
    // Only the regular file that was listed is copied, opened without following a link: a link
    // put in its place would bring another file's data, and the link's own bits, into the copy.
    platform::TRawFile in;
    if (!folder.openFile(name, in, platform::TRawFile::Mode::ReadRegular)) return kCopySourceNotOpened;
    const platform::TFileStatus st = platform::statusOf(in);
    if (!TListedFiles::matches(st, listed)) return kCopySourceChanged;
    return copyOpenFile(in, st, target, replace, false);
}

int moveListedFile(const platform::TFolderChain& folder, const std::string& name, const TListedId& listed,
                   const std::string& target, bool replace) {
    const platform::TFileStatus st = folder.statEntry(name);
    // A folder put in the listed file's place is not moved with everything in it.
    if (st.type != platform::TEntryType::File) return kCopySourceNotOpened;
    if (!TListedFiles::matches(st, listed)) return kCopySourceChanged;
    if (folder.moveEntryTo(name, target) == platform::TMoveResult::Ok) {
        const platform::TFileStatus moved = platform::fileStatus(target);
        if (moved.device == listed.device && moved.inode == listed.inode) return kCopyOk;
        // Another file took the name between the look and the rename: it goes back.
        (void)folder.moveEntryFrom(target, name);
        return kCopySourceChanged;
    }
    platform::TRawFile in;
    if (!folder.openFile(name, in, platform::TRawFile::Mode::ReadRegular)) return kCopySourceNotOpened;
    const platform::TFileStatus opened = platform::statusOf(in);
    if (!TListedFiles::matches(opened, listed)) return kCopySourceChanged;
    const int code = copyOpenFile(in, opened, target, replace, true);
    if (code != kCopyOk) return code;
    // Removing the source's name needs no change of its mode, and only the listed file goes.
    if (!TListedFiles::matches(folder.statEntry(name), listed)) return kMoveSourceKept;
    for (int attempt = 0; attempt < 3; ++attempt)
        if (folder.removeEntry(name)) return kCopyOk;
    return kMoveSourceKept;
}

int copyOneFile(const std::string& source, const std::string& target, bool replace) {
    platform::TFolderChain folder;
    std::string name;
    TListedId id;
    if (!reachPath(source, folder, name, id)) return kCopySourceNotOpened;
    return copyListedFile(folder, name, id, target, replace);
}

int moveOneFile(const std::string& source, const std::string& target, bool replace) {
    platform::TFolderChain folder;
    std::string name;
    TListedId id;
    if (!reachPath(source, folder, name, id)) return kCopySourceNotOpened;
    return moveListedFile(folder, name, id, target, replace);
}

std::string MyGetFileInfoStr(const std::string& path) {
    const platform::TFileStatus st = platform::fileStatus(path);
    if (!st.exists()) return {};
    const double date = platform::oleDateFromFileTime(st.mtimeSeconds, st.mtimeNanoseconds);
    const std::string day = platform::shownDateText(date);
    return getSizeText(st.size) + " - " + (day.empty() ? day : day + " " + platform::localTimeText(date));
}

} // namespace ferrant
