// The PDF filter as the text search drives it: the four calls of the filter interface with a
// context block whose callbacks serve the input. The first byte shapes the callbacks (a size that
// says more or less than there is, short reads, failing calls); the rest is the document. What
// poppler does with the document is poppler's; what the filter does around it is ours.

#include "core/textsearch/doc_filter_abi.h"

#include <cerrno>
#include <cstring>
#include <string>

extern "C" {
const uint16_t* GetFilterExtensions();
int32_t CreateFilteredStream(TFilterContext* ctx);
int32_t ReadFilteredStream(TFilterContext* ctx, void* buffer, uint32_t* count);
int32_t CloseFilteredStream(TFilterContext* ctx);
}

namespace {

struct TSource {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t position = 0;
    std::uint8_t shape = 0;
};
TSource gSource;

int32_t sizeOf(TFilterContext*, uint32_t* low, uint32_t* high) {
    if (gSource.shape & 1) return EIO;
    std::uint64_t size = gSource.size;
    if (gSource.shape & 2) size += 1000;                   // more than there is
    if ((gSource.shape & 4) && size > 10) size -= 10;      // less than there is
    if (gSource.shape & 8) size |= std::uint64_t{1} << 40; // far too much
    *low = static_cast<uint32_t>(size);
    *high = static_cast<uint32_t>(size >> 32);
    return 0;
}

int32_t seekTo(TFilterContext*, uint32_t* position, int32_t* high, int32_t origin) {
    if (origin != 0 || *high != 0) return EINVAL;
    gSource.position = std::min<std::size_t>(*position, gSource.size);
    return 0;
}

int32_t readSome(TFilterContext*, void* buffer, uint32_t count, uint32_t* done) {
    if ((gSource.shape & 16) && gSource.position > 0) return EIO;
    std::size_t n = std::min<std::size_t>(count, gSource.size - gSource.position);
    if (gSource.shape & 32) n = std::min<std::size_t>(n, 7); // short reads
    std::memcpy(buffer, gSource.data + gSource.position, n);
    gSource.position += n;
    *done = static_cast<uint32_t>(n);
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    gSource = TSource{data + 1, size - 1, 0, data[0]};
    TFilterContext ctx{};
    ctx.size = sizeof ctx;
    ctx.getSize = sizeOf;
    ctx.seek = seekTo;
    ctx.read = readSome;
    (void)GetFilterExtensions();
    if (CreateFilteredStream(&ctx) != 0) return 0;
    char buffer[4096];
    for (;;) {
        uint32_t count = (data[0] & 64) ? 1 : sizeof buffer;
        if (ReadFilteredStream(&ctx, buffer, &count) != 0 || count == 0) break;
    }
    CloseFilteredStream(&ctx);
    return 0;
}
