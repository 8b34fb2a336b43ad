// The zip central directory reader: the member names as the archive stores them.

#include "core/archives/zip_names.h"
#include "fuzz_support.h"

using namespace ferrant;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::scratch() + "a.zip";
    fuzz::writeFile(path, data, size);
    std::size_t bytes = 0;
    for (const std::string& name : zipCentralNames(path))
        bytes += name.size();
    // Every name comes out of the file itself.
    if (bytes > size) std::abort();
    return 0;
}
