#include "core/settings/settings_store.h"

#include "core/platform/text.h"
#include "core/search/messages.h"
#include "core/settings/frn_ini.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace ferrant {

namespace {

bool sameName(const TIniToc& toc, int k, std::string_view cutName) {
    const std::size_t len = toc.names[k][0];
    return len == cutName.size() && std::memcmp(&toc.names[k][1], cutName.data(), len) == 0;
}

} // namespace

TIni::TIni(const std::string& path) : path_(path) {
    if (!openFile()) ShowError(MessageText(51) + path_ + ": " + failure_);
}

bool TIni::openFile() {
    open_ = broken_ = false;
    failure_.clear();
    if (!file_.open(path_, failure_)) return false;
    const platform::TFileLockScope lock(file_, false);
    if (!lock.held()) {
        failure_ = "cannot lock the file";
        return false;
    }
    if (!loadToc()) {
        broken_ = true;
        file_.close();
        return false;
    }
    open_ = true;
    return true;
}

bool TIni::loadToc() {
    fileSize_ = file_.size();
    if (fileSize_ < 0) {
        failure_ = "cannot examine the file";
        return false;
    }
    std::memset(&toc_, 0, sizeof toc_);
    if (fileSize_ == 0) {
        toc_.endOfData = kStoreTocSize;
        return true;
    }
    if (fileSize_ < kStoreTocSize || !file_.readAt(&toc_, sizeof toc_, 0)) {
        failure_ = "shorter than its table of contents (" + std::to_string(fileSize_) + " bytes)";
        return false;
    }
    // A store created by a run that ended before its first table of contents reached the file
    // has an end of data of 0; new blocks must never land inside the table of contents.
    if (toc_.endOfData < kStoreTocSize) toc_.endOfData = kStoreTocSize;
    if (toc_.endOfData > fileSize_) {
        failure_ = "its table of contents points past the end of the file";
        return false;
    }
    for (int k = 0; k < kStoreSlots; ++k) {
        if (toc_.used[k] > 1 || (toc_.used[k] && toc_.names[k][0] > kStoreNameBytes)) {
            failure_ = "its table of contents is damaged";
            return false;
        }
        if (toc_.used[k] && toc_.offsets[k] < kStoreTocSize) toc_.used[k] = 0;
        if (toc_.used[k] && toc_.offsets[k] > toc_.endOfData) {
            failure_ = "its table of contents points past the end of the file";
            return false;
        }
    }
    return true;
}

int TIni::findSlot(std::string_view cutName) const {
    for (int k = 0; k < kStoreSlots; ++k)
        if (toc_.used[k] && sameName(toc_, k, cutName)) return k;
    return -1;
}

bool TIni::rewriteBlock(int k, const void* data, std::size_t size) {
    const std::int64_t offset = toc_.offsets[k];
    // Blocks never grow: a write past the end of data would grow the file or run into the next.
    if (static_cast<std::int64_t>(size) > toc_.endOfData - offset) return false;
    std::vector<unsigned char> old(size);
    if (size == 0 || (file_.readAt(old.data(), size, offset) && std::memcmp(old.data(), data, size) == 0))
        return true;
    return file_.writeAt(data, size, offset);
}

bool TIni::WriteBlock(std::string_view name, const void* data, std::size_t size) {
    if (!open_) return false;
    const platform::TFileLockScope lock(file_, true);
    if (!lock.held() || !loadToc()) return false;
    const std::string_view cut = platform::utf8Cut(name, kStoreNameBytes);
    // The walk ends at the matching slot or at the first free one.
    int k = 0;
    while (k < kStoreSlots && toc_.used[k] && !sameName(toc_, k, cut))
        ++k;
    if (k >= kStoreSlots) return false;
    if (toc_.used[k]) return rewriteBlock(k, data, size);

    if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() - toc_.endOfData))
        return false;
    // Data first, then the table that points at it; a failed data write leaves the table alone.
    if (size > 0 && !file_.writeAt(data, size, toc_.endOfData)) return false;
    toc_.used[k] = 1;
    std::memset(toc_.names[k], 0, sizeof toc_.names[k]);
    toc_.names[k][0] = static_cast<std::uint8_t>(cut.size());
    std::memcpy(&toc_.names[k][1], cut.data(), cut.size());
    toc_.offsets[k] = toc_.endOfData;
    toc_.endOfData += static_cast<std::int32_t>(size);
    return file_.writeAt(&toc_, sizeof toc_, 0);
}

bool TIni::ReadBlock(std::string_view name, void* data, std::size_t size) {
    if (!open_) return false;
    const platform::TFileLockScope lock(file_, false);
    if (!lock.held() || !loadToc()) return false;
    const int k = findSlot(platform::utf8Cut(name, kStoreNameBytes));
    if (k < 0 || static_cast<std::int64_t>(size) > fileSize_ - toc_.offsets[k]) return false;
    // Read into a buffer first, so that a block cut short (a damaged file) leaves data as it was.
    std::vector<unsigned char> buf(size);
    if (size > 0 && !file_.readAt(buf.data(), size, toc_.offsets[k])) return false;
    if (size > 0) std::memcpy(data, buf.data(), size);
    return true;
}

bool TIni::SetAsideBroken(std::string& setAside) {
    if (!broken_) return false;
    std::string why;
    for (int n = 0; n < 10; ++n) {
        const std::string target = path_ + ".bad" + (n == 0 ? std::string() : "." + std::to_string(n));
        if (platform::renameNoReplace(path_, target, why)) {
            setAside = target;
            return openFile();
        }
        if (why != std::strerror(EEXIST)) break;
    }
    failure_ = "cannot rename it: " + why;
    return false;
}

namespace {
std::unique_ptr<TIni> gStore;
}

TIni* settingsStore() {
    return gStore.get();
}

void openSettingsStore(const std::string& path) {
    gStore.reset();
    gStore = std::make_unique<TIni>(path);
}

void openSettingsStore() {
    openSettingsStore(frnSettings().dataFolder + kSettingsStoreName);
}

void releaseSettingsStore() {
    gStore.reset();
}

} // namespace ferrant
