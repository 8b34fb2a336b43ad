// The sort command text: the record length and the keys of an external sort.

#include "core/sort/sort_command.h"

#include <cstdlib>

using namespace ferrant;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TSortSpec spec;
    std::string error;
    const std::int32_t code =
        parseSortCommand(std::string_view(reinterpret_cast<const char*>(data), size), spec, error);
    if (code != 0) return 0;
    // An accepted command describes keys that lie inside its records.
    for (const TSortKey& k : spec.keys)
        if (k.length == 0 || k.offset > spec.recordLength || k.length > spec.recordLength - k.offset)
            std::abort();
    return 0;
}
