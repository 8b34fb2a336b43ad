#include "core/archives/archive_reader.h"

#include "core/archives/zip_names.h"
#include "core/platform/utf8_locale.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <string_view>

namespace ferrant {
namespace {

// Formats libarchive reads from their own bytes only. Left out: mtree (its entries name other
// files of the local disk), raw and empty (they would take any file for an archive).
void supportFormats(struct archive* a) {
    archive_read_support_format_zip(a); // both the seekable and the streaming reader
    archive_read_support_format_7zip(a);
    archive_read_support_format_cab(a);
    archive_read_support_format_lha(a);
    archive_read_support_format_rar(a);
    archive_read_support_format_rar5(a);
    archive_read_support_format_tar(a);
    archive_read_support_format_cpio(a);
    archive_read_support_format_iso9660(a);
    archive_read_support_format_xar(a);
    archive_read_support_format_ar(a);
}

// Compression filters for which libarchive has built-in decoders; the filters that always run an
// external program (lrzip, grzip, lzop without liblzo) are not offered.
void supportFilters(struct archive* a) {
    archive_read_support_filter_gzip(a);
    archive_read_support_filter_bzip2(a);
    archive_read_support_filter_xz(a);
    archive_read_support_filter_lzma(a);
    archive_read_support_filter_lzip(a);
    archive_read_support_filter_zstd(a);
    archive_read_support_filter_lz4(a);
    archive_read_support_filter_compress(a);
    archive_read_support_filter_uu(a);
}

} // namespace

namespace {

constexpr std::int64_t kDefaultUnpackFloor = std::int64_t{1} << 30;
std::atomic<std::int64_t> gUnpackFloor{kDefaultUnpackFloor};

// Small reads: between two of them a decompressor turns at most a few hundred MB into output, so
// a stop request is seen within a fraction of a second even in a bomb.
constexpr std::size_t kReadBlock = 16 * 1024;

// True when the last 64 KiB and 22 bytes of the file (the room of a zip comment and the end
// record) hold an end-of-central-directory record: without one, a zip is read as a stream, and a
// stream must unpack what it skips. Leaves the position at 0.
bool hasZipEndRecord(int fd, std::int64_t size) {
    const std::int64_t tail = std::min<std::int64_t>(size, 65535 + 22);
    std::string bytes(static_cast<std::size_t>(tail), '\0');
    std::size_t got = 0;
    if (platform::seekTo(fd, size - tail, SEEK_SET) >= 0) {
        while (got < bytes.size()) {
            const std::ptrdiff_t n = platform::readSome(fd, bytes.data() + got, bytes.size() - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
    }
    platform::seekTo(fd, 0, SEEK_SET);
    return std::string_view(bytes.data(), got).find(std::string_view("PK\x05\x06", 4)) !=
           std::string_view::npos;
}

std::function<void(const std::string&)>& openHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

} // namespace

void setArchiveOpenHookForTests(std::function<void(const std::string&)> hook) {
    openHook() = std::move(hook);
}

std::int64_t unpackLimitFor(std::int64_t archiveSize) {
    const std::int64_t floor = gUnpackFloor.load(std::memory_order_relaxed);
    const std::int64_t scaled = archiveSize > std::numeric_limits<std::int64_t>::max() / 200
                                    ? std::numeric_limits<std::int64_t>::max()
                                    : archiveSize * 200;
    return std::max(floor, scaled);
}

void setUnpackLimitFloor(std::int64_t bytes) {
    gUnpackFloor.store(bytes > 0 ? bytes : kDefaultUnpackFloor, std::memory_order_relaxed);
}

TArchiveReader::~TArchiveReader() {
    if (a_ != nullptr) archive_read_free(a_);
}

long TArchiveReader::readCallback(struct archive* a, void* p, const void** buffer) {
    auto* self = static_cast<TArchiveReader*>(p);
    if (self->stop_ != nullptr && self->stop_->load(std::memory_order_relaxed)) {
        self->ended_ = true;
        self->cause_ = TReadResult::Stopped;
        archive_set_error(a, ECANCELED, "stopped");
        return -1;
    }
    *buffer = self->buffer_.data();
    const std::ptrdiff_t n = platform::readSome(self->fd_.fd(), self->buffer_.data(), self->buffer_.size());
    if (n < 0) archive_set_error(a, EIO, "read error");
    return static_cast<long>(n);
}

std::int64_t TArchiveReader::skipCallback(struct archive*, void* p, std::int64_t request) {
    auto* self = static_cast<TArchiveReader*>(p);
    const std::int64_t from = platform::seekTo(self->fd_.fd(), 0, SEEK_CUR);
    if (from < 0 || request <= 0) return 0;
    const std::int64_t to = platform::seekTo(self->fd_.fd(), request, SEEK_CUR);
    return to < 0 ? 0 : to - from;
}

std::int64_t TArchiveReader::seekCallback(struct archive*, void* p, std::int64_t offset, int whence) {
    auto* self = static_cast<TArchiveReader*>(p);
    const std::int64_t at = platform::seekTo(self->fd_.fd(), offset, whence);
    return at < 0 ? ARCHIVE_FATAL : at;
}

bool TArchiveReader::open(const std::string& path) {
    platform::TUtf8LocaleScope utf8;
    path_ = path;
    if (openHook()) openHook()(path);
    fd_ = platform::openRegularFileForReading(path);
    if (!fd_.valid()) return false;
    fileSize_ = platform::fileSizeOf(fd_.fd());
    zipEndRecord_ = hasZipEndRecord(fd_.fd(), fileSize_);
    buffer_.resize(kReadBlock);
    a_ = archive_read_new();
    if (a_ == nullptr) return false;
    supportFormats(a_);
    supportFilters(a_);
    archive_read_set_callback_data(a_, this);
    archive_read_set_read_callback(a_, &readCallback);
    archive_read_set_skip_callback(a_, &skipCallback);
    archive_read_set_seek_callback(a_, &seekCallback);
    return archive_read_open1(a_) == ARCHIVE_OK;
}

std::int64_t TArchiveReader::unpackedBytes() const {
    if (a_ == nullptr) return drained_;
    return std::max<std::int64_t>(archive_filter_bytes(a_, 0), drained_);
}

TReadResult TArchiveReader::interruption() {
    if (ended_) return cause_;
    if (stop_ != nullptr && stop_->load(std::memory_order_relaxed))
        cause_ = TReadResult::Stopped;
    else if (limit_ > 0 && unpackedBytes() > limit_)
        cause_ = TReadResult::Cut;
    else
        return TReadResult::Entry;
    ended_ = true;
    return cause_;
}

TReadResult TArchiveReader::drainCurrent() {
    // Only a compressed stream (a filter above the file) and a zip read as a stream unpack what
    // they skip; the others skip by seeking, which costs nothing.
    const bool zipStream =
        (archive_format(a_) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP && !zipEndRecord_;
    if (entry_ == nullptr || (archive_filter_count(a_) < 2 && !zipStream)) return interruption();
    for (;;) {
        if (const TReadResult r = interruption(); r != TReadResult::Entry) return r;
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        const int rc = archive_read_data_block(a_, &block, &size, &offset);
        // At the end of the data, or on an error the header read that follows will see.
        if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) return interruption();
        drained_ += static_cast<std::int64_t>(size);
    }
}

TReadResult TArchiveReader::next() {
    if (a_ == nullptr) return TReadResult::Error;
    platform::TUtf8LocaleScope utf8;
    if (const TReadResult r = drainCurrent(); r != TReadResult::Entry) {
        entry_ = nullptr;
        return r;
    }
    int r = archive_read_next_header(a_, &entry_);
    hasStoredName_ = false;
    if (r == ARCHIVE_OK || r == ARCHIVE_WARN) {
        ++entryIndex_;
        takeStoredZipName();
        return TReadResult::Entry;
    }
    entry_ = nullptr;
    if (ended_) return cause_;
    return r == ARCHIVE_EOF ? TReadResult::End : TReadResult::Error;
}

void TArchiveReader::takeStoredZipName() {
    if ((archive_format(a_) & ARCHIVE_FORMAT_BASE_MASK) != ARCHIVE_FORMAT_ZIP) return;
    if (!zipNamesRead_) {
        zipNames_ = zipCentralNames(path_);
        zipNamesRead_ = true;
    }
    const char* given = archive_entry_pathname(entry_);
    if (given == nullptr) given = archive_entry_pathname_utf8(entry_);
    // Members are matched to stored names by their position; that holds only while the plain
    // (ASCII) names libarchive gives are the stored ones at the same positions.
    if (given != nullptr) {
        if (static_cast<std::size_t>(entryIndex_) < zipNames_.size()) {
            const std::string& stored = zipNames_[static_cast<std::size_t>(entryIndex_)];
            const bool plain = std::all_of(stored.begin(), stored.end(),
                                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
            if (plain && stored != given) zipNamesMatch_ = false;
        }
        return;
    }
    if (!zipNamesMatch_ || static_cast<std::size_t>(entryIndex_) >= zipNames_.size()) return;
    storedName_ = zipNames_[static_cast<std::size_t>(entryIndex_)];
    hasStoredName_ = true;
}

std::string TArchiveReader::entryPath() const {
    if (entry_ == nullptr) return {};
    if (hasStoredName_) return storedName_;
    platform::TUtf8LocaleScope utf8;
    // Under the UTF-8 locale the multibyte form is UTF-8; names stored as raw bytes (tar) come
    // through unchanged.
    const char* p = archive_entry_pathname(entry_);
    if (p == nullptr) p = archive_entry_pathname_utf8(entry_);
    return p == nullptr ? std::string{} : std::string{p};
}

std::ptrdiff_t TArchiveReader::readData(void* buffer, std::size_t size) {
    if (a_ == nullptr || interruption() != TReadResult::Entry) return -1;
    platform::TUtf8LocaleScope utf8;
    la_ssize_t n = archive_read_data(a_, buffer, size);
    if (n > 0) drained_ += n;
    return n < 0 ? -1 : static_cast<std::ptrdiff_t>(n);
}

bool TArchiveReader::formatKnown() const {
    return a_ != nullptr && archive_format(a_) != 0;
}

} // namespace ferrant
