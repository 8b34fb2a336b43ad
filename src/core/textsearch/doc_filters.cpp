/*
 * Turns a document into a plain text file by driving a loaded filter library through its C
 * interface. A file name's extension selects a slot, load fills the slots, and convert runs
 * create, repeated reads and close against one context block. The filter pulls the document's
 * bytes through the callbacks, which find the file and read position behind ctx->source, while
 * convert writes the text it gets back to dest. The slot number indexes the file name table, the
 * extension table and filters_ alike, so all three must keep the same order.
 */
#include "core/textsearch/doc_filters.h"

#include "core/platform/files.h"
#include "core/platform/folders.h"
#include "core/platform/rawfile.h"
#include "core/platform/text.h"

#include <cerrno>
#include <vector>

namespace ferrant {
namespace {

// Keeps the dot and folds case, so "report.pdf" gives ".PDF"; a name without a dot gives an empty
// text.
std::string upperExtension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return {};
    std::string ext(name.substr(dot));
    for (char& c : ext)
        c = static_cast<char>(platform::foldAscii(static_cast<unsigned char>(c)));
    return ext;
}

// The source behind a context block: the file and the read position of the callbacks.
struct TFilterSource {
    platform::TRawFile file;
    // readAt takes an explicit offset, so the current position that seek and read share is kept
    // here, separately for each conversion.
    std::int64_t position = 0;
    std::string path;
};

TFilterSource& sourceOf(TFilterContext* ctx) {
    return *static_cast<TFilterSource*>(ctx->source);
}

// Splits the length into 32-bit halves, either of which may be left out: 5368709120 bytes give low
// 0x40000000 and high 1.
std::int32_t sizeCallback(TFilterContext* ctx, std::uint32_t* low, std::uint32_t* high) {
    const std::int64_t size = sourceOf(ctx).file.size();
    if (size < 0) return EIO;
    if (low) *low = static_cast<std::uint32_t>(size);
    if (high) *high = static_cast<std::uint32_t>(static_cast<std::uint64_t>(size) >> 32);
    return 0;
}

std::int32_t seekCallback(TFilterContext* ctx, std::uint32_t* low, std::int32_t* high, std::int32_t origin) {
    TFilterSource& s = sourceOf(ctx);
    if (!low) return EINVAL;
    // Only high carries the sign, and low is joined unsigned: a distance of -1 arrives as low
    // 0xFFFFFFFF with high -1.
    const std::int64_t distance = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(high ? *high : 0)) << 32) | *low);
    std::int64_t base = 0;
    if (origin == 1)
        base = s.position;
    else if (origin == 2)
        base = s.file.size();
    else if (origin != 0)
        return EINVAL;
    // A negative base means that size() failed. Like a target before the start, it is refused with
    // the read position unchanged.
    if (base < 0 || base + distance < 0) return EINVAL;
    s.position = base + distance;
    *low = static_cast<std::uint32_t>(s.position);
    if (high) *high = static_cast<std::int32_t>(s.position >> 32);
    return 0;
}

std::int32_t readCallback(TFilterContext* ctx, void* buffer, std::uint32_t count, std::uint32_t* bytesRead) {
    TFilterSource& s = sourceOf(ctx);
    // Cleared first, so that the error returns below also report 0 bytes.
    if (bytesRead) *bytesRead = 0;
    if (!buffer && count > 0) return EINVAL;
    const std::int64_t n = s.file.readAt(buffer, count, s.position);
    if (n < 0) return EIO;
    // Advances by what was really read, so after a short read the next call continues without a
    // gap.
    s.position += n;
    if (bytesRead) *bytesRead = static_cast<std::uint32_t>(n);
    return 0;
}

std::int32_t nameCallback(TFilterContext* ctx, std::uint16_t* buffer, std::int32_t maxLength) {
    const std::string& path = sourceOf(ctx).path;
    std::vector<std::uint16_t> units;
    for (std::size_t pos = 0; pos < path.size();) {
        std::size_t len = 1;
        char32_t c = platform::decodeUtf8(path, pos, len);
        pos += len;
        if (c >= 0x10000) {
            // Characters beyond 16 bits become a surrogate pair: U+1F600 leaves 0xF600, which
            // gives 0xD83D and 0xDE00.
            c -= 0x10000;
            units.push_back(static_cast<std::uint16_t>(0xD800 + (c >> 10)));
            units.push_back(static_cast<std::uint16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            units.push_back(static_cast<std::uint16_t>(c));
        }
    }
    if (buffer && maxLength > 0) {
        const std::size_t room = static_cast<std::size_t>(maxLength);
        std::size_t n = 0;
        for (; n < units.size() && n < room; ++n)
            buffer[n] = units[n];
        // A path that fills the buffer exactly, or is cut, gets no terminator.
        if (n < room) buffer[n] = 0;
    }
    // This is the full length even when the copy was cut, so a result of maxLength or more tells
    // the filter that no terminator was written.
    return static_cast<std::int32_t>(units.size());
}

std::int32_t valueCallback(TFilterContext*) {
    return -2;
}

// The extensions a filter lists, as UTF-8 (ASCII) texts.
std::vector<std::string> extensionList(const std::uint16_t* list) {
    std::vector<std::string> out;
    // A bounded walk: a broken list must not run through memory without end.
    for (int n = 0; list && *list != 0 && n < 64; ++n) {
        std::string ext;
        for (; *list != 0; ++list)
            ext += *list < 0x80 ? static_cast<char>(*list) : '?';
        // Steps over the terminator to the next string; if that one is empty, the outer loop ends.
        ++list;
        out.push_back(std::move(ext));
    }
    return out;
}

} // namespace

int docFilterType(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || name.size() - dot != 4) return -1; // all five are ".XYZ"
    const std::string_view ext = name.substr(dot);
    for (int i = 0; i < kDocFilterCount; ++i) {
        const std::string_view known = kDocFilterExtensions[static_cast<std::size_t>(i)];
        // Only the name's side is folded, so the entries of kDocFilterExtensions must stay in
        // upper case.
        bool same = true;
        for (std::size_t k = 0; k < 4 && same; ++k)
            same = platform::foldAscii(static_cast<unsigned char>(ext[k])) ==
                   static_cast<unsigned char>(known[k]);
        if (same) return i;
    }
    return -1;
}

void TDocFilters::load(const std::string& folder) {
    for (std::size_t i = 0; i < filters_.size(); ++i) {
        TFilter& f = filters_[i];
        // Empties the slot before opening, so a library that is not found leaves it unloaded
        // instead of keeping the old functions.
        f.clear();
        if (!f.library.open(folder + std::string(kDocFilterFiles[i]))) continue;
        f.getExtensions = reinterpret_cast<TGetFilterExtensionsFn>(f.library.symbol("GetFilterExtensions"));
        f.create = reinterpret_cast<TCreateFilteredStreamFn>(f.library.symbol("CreateFilteredStream"));
        f.read = reinterpret_cast<TReadFilteredStreamFn>(f.library.symbol("ReadFilteredStream"));
        f.close = reinterpret_cast<TCloseFilteredStreamFn>(f.library.symbol("CloseFilteredStream"));
        // A partial set is dropped whole; loaded relies on this when it tests create alone for all
        // four functions.
        if (!f.getExtensions || !f.create || !f.read || !f.close) f.clear();
    }
}

bool TDocFilters::loaded(int type) const {
    // The range test comes first because docFilterType returns -1 for unknown names, which must
    // not reach the index.
    return type >= 0 && type < kDocFilterCount && filters_[static_cast<std::size_t>(type)].create != nullptr;
}

bool TDocFilters::takesExtension(const TFilter& filter, std::string_view name) const {
    const std::string ext = upperExtension(name);
    // The filter's own list is compared without folding, so it has to give its extensions in upper
    // case, as in "PDF".
    for (const std::string& e : extensionList(filter.getExtensions()))
        if ("." + e == ext) return true;
    return false;
}

bool TDocFilters::convert(const std::string& source, const std::string& dest) const {
    const int type = docFilterType(source);
    if (!loaded(type)) return false;
    const TFilter& f = filters_[static_cast<std::size_t>(type)];
    if (!takesExtension(f, source)) return false;

    TFilterSource src;
    src.path = source;
    // Opened before dest is created, so a source that cannot be opened does not replace an
    // existing dest.
    if (!src.file.open(source, platform::TRawFile::Mode::ReadOnly)) return false;
    platform::TRawFile out;
    if (!out.open(dest, platform::TRawFile::Mode::Create)) return false;

    TFilterContext ctx{};
    ctx.size = sizeof ctx;
    // src is a local of this call, so the context is valid only until convert returns; a filter
    // must not keep it after close.
    ctx.source = &src;
    ctx.getSize = &sizeCallback;
    ctx.seek = &seekCallback;
    ctx.read = &readCallback;
    ctx.getName = &nameCallback;
    ctx.value = &valueCallback;
    bool ok = f.create(&ctx) == 0;
    if (ok) {
        std::vector<std::uint8_t> buffer(65536);
        std::int64_t written = 0;
        for (;;) {
            // count is both input and output, so the room has to be set again before each read.
            std::uint32_t count = static_cast<std::uint32_t>(buffer.size());
            if (f.read(&ctx, buffer.data(), &count) != 0 || count > buffer.size()) {
                ok = false;
                break;
            }
            // Only 0 bytes ends the text; a partly filled buffer does not. A text of 150000 bytes
            // may come as 65536, 65536 and 18928, then 0.
            if (count == 0) break;
            if (out.writeAt(buffer.data(), count, written) != static_cast<std::int64_t>(count)) {
                ok = false;
                break;
            }
            written += count;
        }
        // Runs after a failed read or write too, but not when create failed, as there is then no
        // stream to close.
        f.close(&ctx);
    }
    out.close();
    if (!ok) platform::deleteFile(dest);
    return ok;
}

TDocFilters& docFilters() {
    static TDocFilters filters;
    // The comma expression runs load for its effect and yields true. As the initializer of a local
    // static it runs once, even when several threads make the first call together.
    static const bool loaded = (filters.load(platform::programFolder()), true);
    (void)loaded;
    return filters;
}

} // namespace ferrant
