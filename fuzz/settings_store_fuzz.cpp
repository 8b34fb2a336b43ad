// The settings store: a file of named blocks behind a table of contents. The input is the whole
// store file; the harness opens it, reads the options and list options from it, and writes and
// reads back a block of its own, as a run does with a store it finds on disk.

#include "core/settings/options.h"
#include "core/settings/settings_store.h"
#include "fuzz_support.h"

#include <cstring>
#include <memory>
#include <vector>

using namespace ferrant;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::scratch() + "FRN_V450.CFG";
    fuzz::writeFile(path, data, size);
    TIni store(path);
    if (!store.IsOpen()) return 0;
    auto options = std::make_unique<TOptions>();
    loadOptions(&store, *options);
    auto list = std::make_unique<TListOptions>();
    loadListOptions(&store, TGridDesign{}, *list);
    // A block of its own, written and read back: it must come back as written.
    const std::size_t n = std::min<std::size_t>(size, 300);
    if (store.WriteBlock("fuzzBlock", data, n)) {
        std::vector<std::uint8_t> back(n);
        if (!store.ReadBlock("fuzzBlock", back.data(), n) ||
            (n > 0 && std::memcmp(back.data(), data, n) != 0))
            std::abort();
    }
    return 0;
}
