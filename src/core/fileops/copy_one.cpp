#include "core/fileops/copy_one.h"

#include "core/host/ui_host.h"
#include "core/platform/date_text.h"
#include "core/platform/file_ops.h"
#include "core/platform/files.h"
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

int copyOneFile(const std::string& source, const std::string& target, bool replace) {
    const platform::TFileStatus st = platform::fileStatus(source);
    // Only the regular file that was examined is copied: a link put in its place would bring
    // another file's data, and the link's own permission bits, into the copy.
    if (st.type != platform::TEntryType::File) return kCopySourceNotOpened;
    platform::TRawFile in;
    if (!in.open(source, platform::TRawFile::Mode::ReadRegular)) return kCopySourceNotOpened;
    std::uint64_t device = 0, inode = 0;
    std::int64_t size = 0;
    if (!in.identity(device, inode, size) || device != st.device || inode != st.inode)
        return kCopySourceNotOpened;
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

int moveOneFile(const std::string& source, const std::string& target, bool replace) {
    // A folder put in the listed file's place is not moved with everything in it.
    if (platform::fileStatus(source).type == platform::TEntryType::Folder) return kCopySourceNotOpened;
    if (platform::moveNoReplace(source, target) == platform::TMoveResult::Ok) return kCopyOk;
    const int code = copyOneFile(source, target, replace);
    if (code != kCopyOk) return code;
    if (!platform::makeOwnerWritable(source)) return kMoveSourceKept;
    return platform::deleteFile(source) ? kCopyOk : kMoveSourceKept;
}

std::string MyGetFileInfoStr(const std::string& path) {
    const platform::TFileStatus st = platform::fileStatus(path);
    if (!st.exists()) return {};
    const double date = platform::oleDateFromFileTime(st.mtimeSeconds, st.mtimeNanoseconds);
    return getSizeText(st.size) + " - " + platform::dateTextWith(date, "%d/%m/%04Y %H:%M");
}

} // namespace ferrant
