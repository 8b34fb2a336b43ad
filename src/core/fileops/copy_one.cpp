#include "core/fileops/copy_one.h"

#include "core/fileops/listed_file.h"
#include "core/host/ui_host.h"
#include "core/platform/date_text.h"
#include "core/platform/file_ops.h"
#include "core/platform/files.h"
#include "core/platform/folder_chain.h"
#include "core/platform/oledate.h"
#include "core/platform/rawfile.h"
#include "core/search/conversions.h"

#include <cstdio>
#include <memory>
#include <new>

namespace ferrant {
namespace {

// Copies the data of an open source into the open temporary file; a result code.
int copyData(const platform::TRawFile& in, const platform::TRawFile& out) {
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[kCopyBlock]);
    if (!buffer) return kCopyNoBuffer;
    std::int64_t pos = 0;
    for (;;) {
        uiHost().processEvents();
        const std::int64_t n = in.readAt(buffer.get(), kCopyBlock, pos);
        if (n < 0) return kCopyReadFailed;
        if (n > 0 && out.writeAt(buffer.get(), static_cast<std::size_t>(n), pos) != n)
            return kCopyTargetNotWritten;
        pos += n;
        if (n < static_cast<std::int64_t>(kCopyBlock)) return kCopyOk;
    }
}

} // namespace

namespace {

// Copies the open, checked source (st its status) to target through a temporary file beside it.
int copyOpenFile(const platform::TRawFile& in, const platform::TFileStatus& st, const std::string& target,
                 bool replace) {
    const std::string temp = platform::makeUniqueTempFile(platform::folderOfPath(target), "FRN");
    platform::TRawFile out;
    if (temp.empty() || !out.open(temp, platform::TRawFile::Mode::ReadWrite)) {
        if (!temp.empty()) platform::deleteFile(temp);
        return kCopyTargetNotCreated;
    }
    in.adviseSequential();
    int code = copyData(in, out);
    if (code == kCopyOk && !out.setModifiedAndPermissions(st.mtimeSeconds, st.mtimeNanoseconds, st.mode))
        code = kCopyTargetNotCreated;
    out.close();
    if (code == kCopyOk) {
        const bool placed = replace ? platform::moveReplacing(temp, target)
                                    : platform::moveNoReplace(temp, target) == platform::TMoveResult::Ok;
        if (!placed) code = kCopyTargetNotCreated;
    }
    if (code != kCopyOk) platform::deleteFile(temp);
    return code;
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
    return copyOpenFile(in, st, target, replace);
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
    const int code = copyListedFile(folder, name, listed, target, replace);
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
    const std::string day = platform::localDateText(date);
    return getSizeText(st.size) + " - " + (day.empty() ? day : day + " " + platform::localTimeText(date));
}

} // namespace ferrant
