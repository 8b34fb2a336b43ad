#include "core/fileops/delete_one.h"

#include "core/host/ui_host.h"
#include "core/platform/file_ops.h"
#include "core/platform/files.h"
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

bool overwritePasses(const std::string& path, const platform::TFileStatus& st) {
    platform::TRawFile file;
    if (!file.open(path, platform::TRawFile::Mode::OverwriteExisting)) return false;
    std::uint64_t device = 0, inode = 0;
    std::int64_t size = 0;
    if (!file.identity(device, inode, size) || device != st.device || inode != st.inode) return false;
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

bool overwriteAndDelete(const std::string& path, std::string* why) {
    const auto refuse = [why](std::string reason) {
        if (why != nullptr) *why = std::move(reason);
        return false;
    };
    // The passes would destroy the data under every other name of a file with several links too.
    const platform::TFileStatus st = platform::fileStatus(path);
    if (st.type != platform::TEntryType::File) return refuse("not a regular file");
    if (st.links != 1) return refuse("not overwritten: the file has other names (hard links)");
    std::string reason;
    if (!platform::mayRemoveEntry(path, reason)) return refuse("not overwritten: " + reason);
    (void)platform::makeOwnerWritable(path);
    if (!overwritePasses(path, st)) return refuse("the file could not be opened or written");
    const std::string renamed = platform::folderOfPath(path) + kOverwrittenName;
    if (platform::moveNoReplace(path, renamed) == platform::TMoveResult::Ok) {
        (void)platform::plainDelete(renamed);
        return true;
    }
    // The name is taken (or the folder refuses the rename): the content is gone already, so the
    // file goes under its own name rather than stay behind as a file of fill bytes.
    (void)platform::plainDelete(path);
    return true;
}

bool deleteOneFile(const std::string& path, bool recycle, bool overwrite, std::string* why) {
    if (recycle) return platform::moveToTrash(path, why);
    if (overwrite) return overwriteAndDelete(path, why);
    return platform::plainDelete(path);
}

bool removeEmptyFolder(const std::string& path, bool recycle) {
    if (!platform::folderIsEmpty(path)) return false;
    return recycle ? platform::moveToTrash(path) : platform::removeFolder(path);
}

} // namespace ferrant
