// The RTF filter: the plain text of a document.

#include "plugins/rtf_text.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string rtf(reinterpret_cast<const char*>(data), size);
    std::string text;
    (void)ferrant::filters::rtfToText(rtf, text);
    return 0;
}
