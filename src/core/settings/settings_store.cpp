#include "core/settings/settings_store.h"

#include "core/platform/text.h"
#include "core/search/messages.h"
#include "core/settings/frn_ini.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

namespace ferrant {

TIni::TIni(const std::string& path) : path_(path) {
    std::unique_ptr<std::FILE, TFileClose> f(std::fopen(path.c_str(), "r+b"));
    long length = 0;
    if (f && std::fseek(f.get(), 0, SEEK_END) == 0) length = std::ftell(f.get());
    if (f && length > 0) {
        std::rewind(f.get());
        // A file shorter than the table of contents is no store of ours: leave it alone.
        if (std::fread(&toc_, 1, sizeof toc_, f.get()) != sizeof toc_) return;
        file_ = std::move(f);
        repairToc();
        return;
    }
    f.reset(std::fopen(path.c_str(), "w+b"));
    if (!f) {
        ShowError(MessageText(51) + path + ": " + std::strerror(errno));
        return;
    }
    file_ = std::move(f);
    std::memset(&toc_, 0, sizeof toc_);
    toc_.endOfData = kStoreTocSize;
}

TIni::~TIni() {
    if (file_) writeToc();
}

void TIni::repairToc() {
    // A store created by a run that ended before its first table of contents reached the file
    // has an end of data of 0; new blocks must never land inside the table of contents.
    if (toc_.endOfData < kStoreTocSize) toc_.endOfData = kStoreTocSize;
    for (int k = 0; k < kStoreSlots; ++k)
        if (toc_.used[k] && toc_.offsets[k] < kStoreTocSize) toc_.used[k] = 0;
}

int TIni::findSlot(std::string_view cutName) const {
    for (int k = 0; k < kStoreSlots; ++k) {
        if (!toc_.used[k]) continue;
        const std::size_t len = toc_.names[k][0];
        if (len == cutName.size() && std::memcmp(&toc_.names[k][1], cutName.data(), len) == 0) return k;
    }
    return -1;
}

bool TIni::writeAt(std::int64_t offset, const void* data, std::size_t size) {
    if (offset < 0 || std::fseek(file_.get(), static_cast<long>(offset), SEEK_SET) != 0) return false;
    if (size > 0 && std::fwrite(data, 1, size, file_.get()) != size) return false;
    return std::fflush(file_.get()) == 0;
}

bool TIni::writeToc() {
    return writeAt(0, &toc_, sizeof toc_);
}

bool TIni::WriteBlock(std::string_view name, const void* data, std::size_t size) {
    if (!file_) return false;
    const std::string_view cut = platform::utf8Cut(name, kStoreNameBytes);
    // The walk ends at the matching slot or at the first free one.
    int k = 0;
    while (k < kStoreSlots && toc_.used[k]) {
        const std::size_t len = toc_.names[k][0];
        if (len == cut.size() && std::memcmp(&toc_.names[k][1], cut.data(), len) == 0) break;
        ++k;
    }
    if (k >= kStoreSlots) return false;
    if (toc_.used[k]) return writeAt(toc_.offsets[k], data, size);

    if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() - toc_.endOfData))
        return false;
    toc_.used[k] = 1;
    std::memset(toc_.names[k], 0, sizeof toc_.names[k]);
    toc_.names[k][0] = static_cast<std::uint8_t>(cut.size());
    std::memcpy(&toc_.names[k][1], cut.data(), cut.size());
    toc_.offsets[k] = toc_.endOfData;
    toc_.endOfData += static_cast<std::int32_t>(size);
    // Data first, then the table that points at it.
    const bool dataOk = writeAt(toc_.offsets[k], data, size);
    const bool tocOk = writeToc();
    return dataOk && tocOk;
}

bool TIni::ReadBlock(std::string_view name, void* data, std::size_t size) {
    if (!file_) return false;
    const int k = findSlot(platform::utf8Cut(name, kStoreNameBytes));
    if (k < 0 || std::fseek(file_.get(), static_cast<long>(toc_.offsets[k]), SEEK_SET) != 0) return false;
    // Read into a buffer first, so that a block cut short (a damaged file) leaves data as it was.
    std::vector<unsigned char> buf(size);
    if (size > 0 && std::fread(buf.data(), 1, size, file_.get()) != size) {
        std::clearerr(file_.get());
        return false;
    }
    if (size > 0) std::memcpy(data, buf.data(), size);
    return true;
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
