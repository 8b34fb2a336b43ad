#pragma once
// The file of a TListIdentities that outgrew its memory budget: fixed-length records of 48 bytes
// (the key, then the identity), appended unsorted until the first look-up, then sorted by key and
// mapped read-only. The file is deleted when the object goes.

#include "core/lists/list_identities.h"
#include "core/platform/rawfile.h"

#include <cstdint>
#include <string>

namespace ferrant {

struct TListIdentities::TSpill {
    TSpill() = default;
    TSpill(const TSpill&) = delete;
    TSpill& operator=(const TSpill&) = delete;
    ~TSpill();

    std::string name;
    platform::TRawFile file;   // open while records are appended
    platform::TMappedFile map; // the sorted records, once settled
    bool mapped = false;
    std::int64_t records = 0;
    std::size_t unique = 0; // keys of the sorted file that name one file
};

} // namespace ferrant
