/*
 * Copies rows out of a list's own buffer and works out progress percentages.
 */
#include "core/fileops/run_common.h"

#include "core/lists/vlm.h"

#include <cstring>

namespace ferrant {

bool copyRecord(TVLM& list, std::int64_t index, TTextRecord& out) {
    const std::uint8_t* rec = list.Get(index);
    if (rec == nullptr || list.recordLength() > sizeof out) return false;
    // Zeroed first, so an 804-byte record leaves lineText empty.
    out = TTextRecord{};
    std::memcpy(&out, rec, list.recordLength());
    return true;
}

int progressPercent(std::int64_t done, std::int64_t selected) {
    // Rounds down: 2 of 3 gives 66.
    return selected > 0 ? static_cast<int>(done * 100 / selected) : 0;
}

} // namespace ferrant
