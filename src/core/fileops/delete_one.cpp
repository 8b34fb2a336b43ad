#include "core/fileops/delete_one.h"

#include "core/fileops/listed_file.h"
#include "core/host/ui_host.h"
#include "core/platform/file_ops.h"
#include "core/platform/files.h"
#include "core/platform/folder_chain.h"
#include "core/platform/rawfile.h"
#include "core/platform/trash.h"

#include <algorithm>
#include <array>
#include <vector>

namespace ferrant {
namespace {

// Zeros and ones first, then the classic three-byte patterns for encoded disks and the single
// byte values in steps of 0x11, then the patterns once more.
constexpr std::array<std::uint32_t, kOverwritePasses> kPassValues = {
    0x00, 0xFF, 0x00,     0xF0,     0x0F,     0x55,     0xAA,     0x924924, 0x492492, 0x249249, 0x00, 0x11,
    0x22, 0x33, 0x44,     0x55,     0x66,     0x77,     0x88,     0x99,     0xAA,     0xBB,     0xCC, 0xDD,
    0xEE, 0xFF, 0x924924, 0x492492, 0x249249, 0x6DB6DB, 0xB6DB6D, 0xDB6DB6, 0xAA,     0x55,     0x00,
};

// The listed file opened for writing, never through a link and only while it has one name. A file
// its owner may not write (root writes it anyway) gets the owner's write permission first, through
// the descriptor of that same checked file and without any set-id bit; nothing else ever changes
// a mode here.
bool openForOverwrite(const platform::TFolderChain& folder, const std::string& name, const TListedId& listed,
                      platform::TRawFile& file) {
    auto checked = [&](const platform::TRawFile& f) {
        const platform::TFileStatus st = platform::statusOf(f);
        // The passes would destroy the data under every other name of a file with several links.
        return TListedFiles::matches(st, listed) && st.links == 1;
    };
    if (folder.openFile(name, file, platform::TRawFile::Mode::OverwriteExisting)) return checked(file);
    platform::TRawFile readable;
    if (!folder.openFile(name, readable, platform::TRawFile::Mode::ReadRegular) || !checked(readable))
        return false;
    const std::uint32_t mode = platform::statusOf(readable).mode;
    if (!readable.changeMode(((mode & 07777) | 0200u) & ~06000u)) return false;
    return folder.openFile(name, file, platform::TRawFile::Mode::OverwriteExisting) && checked(file);
}

bool overwritePasses(const platform::TRawFile& file) {
    const std::int64_t length = file.size();
    if (length < 0) return false;
    std::vector<std::uint8_t> block(
        static_cast<std::size_t>(std::min<std::int64_t>(length, kOverwriteBlock)));
    for (int pass = 0; pass < kOverwritePasses; ++pass) {
        uiHost().processEvents();
        const std::uint32_t value = overwritePassValue(pass);
        for (std::int64_t pos = 0; pos < length;) {
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(length - pos, kOverwriteBlock));
            fillOverwriteBlock(value, block.data(), n, pos);
            if (file.writeAt(block.data(), n, pos) != static_cast<std::int64_t>(n)) return false;
            pos += static_cast<std::int64_t>(n);
        }
        // Without this only the last pass would ever reach the disk.
        if (!file.syncData()) return false;
    }
    return true;
}

bool removeListed(const platform::TFolderChain& folder, const std::string& name) {
    for (int attempt = 0; attempt < 3; ++attempt)
        if (folder.removeEntry(name)) return true;
    return false;
}

} // namespace

std::uint32_t overwritePassValue(int pass) {
    return pass >= 0 && pass < kOverwritePasses ? kPassValues[static_cast<std::size_t>(pass)] : 0;
}

void fillOverwriteBlock(std::uint32_t value, std::uint8_t* buffer, std::size_t length, std::int64_t offset) {
    if (value < 0x100) {
        std::fill(buffer, buffer + length, static_cast<std::uint8_t>(value));
        return;
    }
    const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(value >> 16),
                                   static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    auto phase = static_cast<std::size_t>(offset % 3);
    for (std::size_t i = 0; i < length; ++i) {
        buffer[i] = bytes[phase];
        phase = phase == 2 ? 0 : phase + 1;
    }
}

bool overwriteAndDelete(const platform::TFolderChain& folder, const std::string& name,
                        const TListedId& listed, std::string* why) {
    const auto refuse = [why](std::string reason) {
        if (why != nullptr) *why = std::move(reason);
        return false;
    };
    // Filled and then left behind would be the worst end: the data gone, the file still there.
    std::string reason;
    if (!platform::mayRemoveEntryAt(folder.fd(), name, reason)) return refuse("not overwritten: " + reason);
    platform::TRawFile file;
    if (!openForOverwrite(folder, name, listed, file))
        return refuse("not overwritten: not the listed file with one name, or it cannot be opened");
    if (!overwritePasses(file)) return refuse("the file could not be written");
    const platform::TFileStatus written = platform::statusOf(file);
    file.close();
    // Whatever now carries either name is removed only when it is the file just overwritten.
    auto isWritten = [&](const std::string& n) {
        const platform::TFileStatus st = folder.statEntry(n);
        return st.device == written.device && st.inode == written.inode;
    };
    if (folder.renameEntry(name, kOverwrittenName) == platform::TMoveResult::Ok) {
        if (isWritten(kOverwrittenName)) (void)removeListed(folder, kOverwrittenName);
        return true;
    }
    // The name is taken (or the folder refuses the rename): the content is gone already, so the
    // file goes under its own name rather than stay behind as a file of fill bytes.
    if (isWritten(name)) (void)removeListed(folder, name);
    return true;
}

bool overwriteAndDelete(const std::string& path, std::string* why) {
    platform::TFolderChain folder;
    std::string name;
    TListedId id;
    return reachPath(path, folder, name, id) && overwriteAndDelete(folder, name, id, why);
}

bool deleteListedFile(const platform::TFolderChain& folder, const std::string& name, const TListedId& listed,
                      bool recycle, bool overwrite, std::string* why) {
    if (recycle) return platform::moveToTrash(folder, name, folder.path() + name, why);
    if (overwrite) return overwriteAndDelete(folder, name, listed, why);
    return removeListed(folder, name);
}

bool removeEmptyFolder(const std::string& path, bool recycle) {
    if (!platform::folderIsEmpty(path)) return false;
    return recycle ? platform::moveToTrash(path) : platform::removeFolder(path);
}

} // namespace ferrant
