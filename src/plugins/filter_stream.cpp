/*
 * Converts a whole document when the stream is created and then serves the text from memory.
 * createStream() hangs a TStream on ctx->filterData, readStream() moves its position forward and
 * closeStream() frees it, so each successful create needs one close before the next create.
 * Failures come back as errno values.
 */
#include "plugins/filter_stream.h"

#include <cerrno>
#include <cstring>
#include <memory>

namespace ferrant::filters {
namespace {

// Sources larger than this are not converted: the whole document is held in memory.
constexpr std::uint64_t kMaxSource = 512ull << 20;

struct TStream {
    std::string text;
    std::size_t position = 0;
};

bool readSource(TFilterContext* ctx, std::string& out) {
    if (!ctx || ctx->size < sizeof(TFilterContext) || !ctx->getSize || !ctx->seek || !ctx->read) return false;
    std::uint32_t low = 0, high = 0;
    if (ctx->getSize(ctx, &low, &high) != 0) return false;
    const std::uint64_t size = (static_cast<std::uint64_t>(high) << 32) | low;
    if (size > kMaxSource) return false;
    std::uint32_t pos = 0;
    std::int32_t posHigh = 0;
    if (ctx->seek(ctx, &pos, &posHigh, 0) != 0) return false;
    out.resize(static_cast<std::size_t>(size));
    std::size_t done = 0;
    // A read may deliver less than asked, so the loop runs until the size is reached or a call
    // gives 0 bytes; the buffer is then cut to what arrived.
    while (done < out.size()) {
        std::uint32_t n = 0;
        const auto want = static_cast<std::uint32_t>(std::min<std::size_t>(out.size() - done, 1u << 20));
        if (ctx->read(ctx, out.data() + done, want, &n) != 0) return false;
        if (n == 0) break;
        done += n;
    }
    out.resize(done);
    return true;
}

} // namespace

std::int32_t createStream(TFilterContext* ctx, TConvertFn convert) {
    try {
        std::string document;
        if (!readSource(ctx, document)) return EIO;
        auto stream = std::make_unique<TStream>();
        if (!convert(document, stream->text)) return EINVAL;
        // Ownership passes to ctx only on success; closeStream() takes it back.
        ctx->filterData = stream.release();
        return 0;
    } catch (...) {
        return ENOMEM;
    }
}

std::int32_t readStream(TFilterContext* ctx, void* buffer, std::uint32_t* count) {
    if (!ctx || !ctx->filterData || !count || (!buffer && *count > 0)) return EINVAL;
    auto* s = static_cast<TStream*>(ctx->filterData);
    // position never passes the text size, so the subtraction cannot wrap. With 10 bytes of text
    // and a count of 4, the calls give 4, 4, 2 and then 0, which marks the end. A UTF-8 character
    // may be split between two calls.
    const std::size_t n = std::min<std::size_t>(*count, s->text.size() - s->position);
    if (n > 0) std::memcpy(buffer, s->text.data() + s->position, n);
    s->position += n;
    *count = static_cast<std::uint32_t>(n);
    return 0;
}

std::int32_t closeStream(TFilterContext* ctx) {
    if (!ctx) return EINVAL;
    std::unique_ptr<TStream> stream(static_cast<TStream*>(ctx->filterData));
    // A second close then frees nothing, and readStream() answers EINVAL.
    ctx->filterData = nullptr;
    return 0;
}

} // namespace ferrant::filters
