#include "core/archives/archive_reader.h"

#include "core/archives/zip_names.h"
#include "core/platform/utf8_locale.h"

#include <algorithm>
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
    path_ = path;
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
    hasStoredName_ = false;
    if (r == ARCHIVE_OK || r == ARCHIVE_WARN) {
        ++entryIndex_;
        takeStoredZipName();
        return TReadResult::Entry;
    }
    entry_ = nullptr;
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
    if (a_ == nullptr) return -1;
    platform::TUtf8LocaleScope utf8;
    la_ssize_t n = archive_read_data(a_, buffer, size);
    return n < 0 ? -1 : static_cast<std::ptrdiff_t>(n);
}

bool TArchiveReader::formatKnown() const {
    return a_ != nullptr && archive_format(a_) != 0;
}

} // namespace ferrant
