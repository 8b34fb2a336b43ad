/*
 * Points the process-wide temporary and data folders at a private directory for as long as a test
 * needs them, and builds or reads back found records whose fields follow from one number.
 */
#include "lists_fixture.h"

#include "core/settings/frn_ini.h"

#include <cstring>

namespace ferrant::test {

TListTempDir::TListTempDir() : oldTemp_(frnSettings().tempFolder), oldData_(frnSettings().dataFolder) {
    frnSettings().tempFolder = path();
    frnSettings().dataFolder = path();
}

// This body runs before dir_ is destroyed, so the settings name the old folders again by the time
// the directory object goes.
TListTempDir::~TListTempDir() {
    frnSettings().tempFolder = oldTemp_;
    frnSettings().dataFolder = oldData_;
}

TFoundRecord fileRecord(const std::string& name, const std::string& folder, std::int64_t size) {
    TFoundRecord rec;
    TFoundItem item;
    item.name = name;
    item.folder = folder;
    item.size = size;
    // Size 10 gives 40000 + 10 / 7, about 40001.43; sizes 1000 apart share a date.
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
