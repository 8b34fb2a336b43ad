#include "core/archives/archive_reader.h"

#include "core/platform/utf8_locale.h"

#include <archive.h>
#include <archive_entry.h>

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

TArchiveReader::~TArchiveReader() {
    if (a_ != nullptr) archive_read_free(a_);
}

bool TArchiveReader::open(const std::string& path) {
    platform::TUtf8LocaleScope utf8;
    fd_ = platform::openRegularFileForReading(path);
    if (!fd_.valid()) return false;
    a_ = archive_read_new();
    if (a_ == nullptr) return false;
    supportFormats(a_);
    supportFilters(a_);
    return archive_read_open_fd(a_, fd_.fd(), 64 * 1024) == ARCHIVE_OK;
}

TReadResult TArchiveReader::next() {
    if (a_ == nullptr) return TReadResult::Error;
    platform::TUtf8LocaleScope utf8;
    int r = archive_read_next_header(a_, &entry_);
    if (r == ARCHIVE_OK || r == ARCHIVE_WARN) return TReadResult::Entry;
    entry_ = nullptr;
    return r == ARCHIVE_EOF ? TReadResult::End : TReadResult::Error;
}

std::string TArchiveReader::entryPath() const {
    if (entry_ == nullptr) return {};
    platform::TUtf8LocaleScope utf8;
    // Under the UTF-8 locale the multibyte form is UTF-8; names stored as raw bytes (tar) come
    // through unchanged.
    const char* p = archive_entry_pathname(entry_);
    if (p == nullptr) p = archive_entry_pathname_utf8(entry_);
    return p == nullptr ? std::string{} : std::string{p};
}

std::ptrdiff_t TArchiveReader::readData(void* buffer, std::size_t size) {
    if (a_ == nullptr) return -1;
    platform::TUtf8LocaleScope utf8;
    la_ssize_t n = archive_read_data(a_, buffer, size);
    return n < 0 ? -1 : static_cast<std::ptrdiff_t>(n);
}

bool TArchiveReader::formatKnown() const {
    return a_ != nullptr && archive_format(a_) != 0;
}

} // namespace ferrant
