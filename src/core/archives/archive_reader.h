#pragma once
// TArchiveReader: one libarchive reading handle on one archive file, with the formats and
// filters Ferrant reads. Used by the archive reader and the extraction; not part of the
// interface other layers see.

#include "core/platform/safe_write.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct archive;
struct archive_entry;

namespace ferrant {

// What next() found.
enum class TReadResult { Entry, End, Error };

class TArchiveReader {
public:
    TArchiveReader() = default;
    ~TArchiveReader();
    TArchiveReader(const TArchiveReader&) = delete;
    TArchiveReader& operator=(const TArchiveReader&) = delete;

    // Opens the file and prepares reading. False when it cannot be opened at all or is not a
    // regular file (a FIFO or device put in an archive's place is never read).
    bool open(const std::string& path);
    // Moves to the next member's header (skipping the rest of the current member's data).
    TReadResult next();
    // The current member; valid after next() gave Entry and until the next call of next().
    archive_entry* entry() const { return entry_; }
    // The current member's path as UTF-8 text, as the archive stores it ("" when it has none). A
    // zip member whose name is marked as UTF-8 but is not valid UTF-8 keeps its stored bytes.
    std::string entryPath() const;
    // Reads up to size bytes of the current member's data: the count read, 0 at its end, -1 on an
    // error (a damaged member, a member that needs a passphrase).
    std::ptrdiff_t readData(void* buffer, std::size_t size);
    // True when a format was recognised, whatever happened afterwards.
    bool formatKnown() const;

private:
    // The stored name of the current zip member, when libarchive gives none.
    void takeStoredZipName();

    platform::TUniqueFd fd_; // outlives a_: libarchive reads it but never closes it
    struct archive* a_ = nullptr;
    archive_entry* entry_ = nullptr;
    std::string path_;
    std::int64_t entryIndex_ = -1; // of the current member, counted from 0
    bool zipNamesRead_ = false;
    bool zipNamesMatch_ = true; // libarchive's names agree with the stored ones where both are plain
    std::vector<std::string> zipNames_;
    std::string storedName_; // set by takeStoredZipName
    bool hasStoredName_ = false;
};

} // namespace ferrant
