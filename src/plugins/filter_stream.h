#pragma once
// What every document filter shares: reading the whole source through the callbacks of the
// context block, and handing out a converted text piece by piece. A filter supplies only its
// conversion and its extension list.

#include "core/textsearch/doc_filter_abi.h"

#include <string>

namespace ferrant::filters {

// Converts the bytes of a document into UTF-8 text; false when the document cannot be read.
using TConvertFn = bool (*)(const std::string& document, std::string& text);

// The four calls of the interface, for a filter with the given conversion. create reads the
// source, converts it and keeps the text in the context's filterData until close. No exception
// leaves them.
std::int32_t createStream(TFilterContext* ctx, TConvertFn convert);
std::int32_t readStream(TFilterContext* ctx, void* buffer, std::uint32_t* count);
std::int32_t closeStream(TFilterContext* ctx);

} // namespace ferrant::filters

// Defines the four exported functions of a filter.
#define FERRANT_DOC_FILTER(extensions, convert)                                                              \
    extern "C" __attribute__((visibility("default"))) const uint16_t* GetFilterExtensions() {                \
        return extensions;                                                                                   \
    }                                                                                                        \
    extern "C" __attribute__((visibility("default"))) int32_t CreateFilteredStream(TFilterContext* ctx) {    \
        return ferrant::filters::createStream(ctx, convert);                                                 \
    }                                                                                                        \
    extern "C" __attribute__((visibility("default"))) int32_t ReadFilteredStream(                            \
        TFilterContext* ctx, void* buffer, uint32_t* count) {                                                \
        return ferrant::filters::readStream(ctx, buffer, count);                                             \
    }                                                                                                        \
    extern "C" __attribute__((visibility("default"))) int32_t CloseFilteredStream(TFilterContext* ctx) {     \
        return ferrant::filters::closeStream(ctx);                                                           \
    }
