// Saved parameter sets: the index file frnPar.ini and a set file. The input is split at its
// first 0 byte: the index file before it, the set file after it. The harness reads both in every
// mode, as the extended page does when a set is chosen.

#include "core/search/search_params.h"
#include "core/settings/param_sets.h"
#include "fuzz_support.h"

#include <cstring>
#include <memory>

using namespace ferrant;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* zero = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
    const std::size_t indexSize = zero ? static_cast<std::size_t>(zero - data) : size;
    const std::string index = fuzz::scratch() + kParamIndexFile;
    const std::string set = fuzz::scratch() + "paramfile_000.ini";
    fuzz::writeFile(index, data, indexSize);
    const std::size_t setStart = zero ? indexSize + 1 : size;
    fuzz::writeFile(set, data + setStart, size - setStart);

    TParamNames names;
    for (const std::string& name : readParamNames(index, names))
        (void)names.fileOf(name);
    (void)nextParamNumber(names);
    auto ext = std::make_unique<ExtPar>();
    for (TMode mode : {TMode::Find, TMode::Same, TMode::Text})
        readParams(mode, set, *ext);
    return 0;
}
