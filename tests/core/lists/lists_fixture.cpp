#include "lists_fixture.h"

#include "core/settings/frn_ini.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

namespace ferrant::test {

namespace fs = std::filesystem;

TListTempDir::TListTempDir() {
    static std::atomic<int> serial{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    fs::path dir = fs::temp_directory_path() /
                   ("ferrant-lists-" + std::to_string(stamp) + "-" + std::to_string(serial++));
    fs::create_directories(dir);
    path_ = dir.string() + "/";
    oldTemp_ = frnSettings().tempFolder;
    oldData_ = frnSettings().dataFolder;
    frnSettings().tempFolder = path_;
    frnSettings().dataFolder = path_;
}

TListTempDir::~TListTempDir() {
    frnSettings().tempFolder = oldTemp_;
    frnSettings().dataFolder = oldData_;
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::vector<std::string> TListTempDir::files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(path_))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TFoundRecord fileRecord(const std::string& name, const std::string& folder, std::int64_t size) {
    TFoundRecord rec;
    TFoundItem item;
    item.name = name;
    item.folder = folder;
    item.size = size;
    item.date = 40000.0 + static_cast<double>(size % 1000) / 7.0;
    item.attributes = kAttrArchive | static_cast<std::uint32_t>(size % 3);
    makeFoundRecord(rec, item);
    return rec;
}

TFoundRecord numbered(std::int64_t n) {
    return fileRecord("f" + std::to_string(n), "/data/", n);
}

std::int64_t sizeAt(TVLM& list, std::int64_t i) {
    const std::uint8_t* rec = list.Get(i);
    if (rec == nullptr) return -12345;
    std::int64_t size;
    std::memcpy(&size, rec + 8, 8);
    return size;
}

bool createUnderBlockLimit(TVLM& list, std::int64_t limit) {
    setBlockRequestLimit(limit);
    const bool created = list.Create(20, kFoundRecordLength);
    setBlockRequestLimit(-1);
    return created;
}

} // namespace ferrant::test
