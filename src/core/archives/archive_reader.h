#pragma once
// TArchiveReader: one libarchive reading handle on one archive file, with the formats and
// filters Ferrant reads. Used by the archive reader and the extraction; not part of the
// interface other layers see.

#include "core/platform/safe_write.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct archive;
struct archive_entry;

namespace ferrant {

// What next() found. Stopped: the stop flag was set. Cut: the unpacked bytes passed the limit.
enum class TReadResult { Entry, End, Error, Stopped, Cut };

// The unpack limit of a listing: the larger of the floor (1 GiB unless a test sets another) and
// 200 times the archive's size on disk. A stream that unpacks to more is a bomb, not an archive
// worth reading to its end.
std::int64_t unpackLimitFor(std::int64_t archiveSize);
// For tests: the floor of unpackLimitFor (bytes); 0 puts back the default.
void setUnpackLimitFloor(std::int64_t bytes);

// For tests: hook is called with the path of every archive file a reader opens, on the opening
// thread (empty: none). Set it while no archive is being read.
void setArchiveOpenHookForTests(std::function<void(const std::string&)> hook);

class TArchiveReader {
public:
    TArchiveReader() = default;
    ~TArchiveReader();
    TArchiveReader(const TArchiveReader&) = delete;
    TArchiveReader& operator=(const TArchiveReader&) = delete;

    // Polled while the archive is read (between small reads of the file and between blocks of
    // unpacked data): once it is set, next() and readData() end soon with Stopped or -1. May be
    // nullptr. Set before open().
    void setStopFlag(const std::atomic<bool>* stop) { stop_ = stop; }
    // Ends reading (next() answers Cut) once more than limit bytes were unpacked; 0: no limit.
    void setUnpackLimit(std::int64_t limit) { limit_ = limit; }

    // Opens the file and prepares reading. False when it cannot be opened at all or is not a
    // regular file (a FIFO or device put in an archive's place is never read).
    bool open(const std::string& path);
    // Moves to the next member's header (skipping the rest of the current member's data).
    // In a compressed stream the skipped data must be unpacked anyway; it is read block by block,
    // so that the stop flag and the unpack limit are seen in time.
    TReadResult next();
    // The current member; valid after next() gave Entry and until the next call of next().
    archive_entry* entry() const { return entry_; }
    // The current member's path as UTF-8 text, as the archive stores it ("" when it has none). A
    // zip member whose name is marked as UTF-8 but is not valid UTF-8 keeps its stored bytes.
    std::string entryPath() const;
    // Reads up to size bytes of the current member's data: the count read, 0 at its end, -1 on an
    // error (a damaged member, a member that needs a passphrase) or when stopped.
    std::ptrdiff_t readData(void* buffer, std::size_t size);
    // True when a format was recognised, whatever happened afterwards.
    bool formatKnown() const;
    // The archive file's size on disk (after open()).
    std::int64_t fileSize() const { return fileSize_; }
    // Bytes unpacked so far (the uncompressed stream, or the members' data read).
    std::int64_t unpackedBytes() const;

private:
    static long readCallback(struct archive* a, void* self, const void** buffer);
    static std::int64_t skipCallback(struct archive* a, void* self, std::int64_t request);
    static std::int64_t seekCallback(struct archive* a, void* self, std::int64_t offset, int whence);
    // Stopped or Cut when reading must end now, else Entry.
    TReadResult interruption();
    // Reads the rest of the current member's data when skipping it would unpack it anyway.
    TReadResult drainCurrent();
    // The stored name of the current zip member, when libarchive gives none.
    void takeStoredZipName();

    platform::TUniqueFd fd_; // outlives a_: libarchive reads it but never closes it
    struct archive* a_ = nullptr;
    archive_entry* entry_ = nullptr;
    const std::atomic<bool>* stop_ = nullptr;
    std::int64_t limit_ = 0;
    std::int64_t fileSize_ = 0;
    std::int64_t drained_ = 0;
    bool zipEndRecord_ = false; // the file ends like a zip with a central directory
    bool ended_ = false;        // Stopped or Cut: the cause stays
    TReadResult cause_ = TReadResult::Entry;
    std::vector<char> buffer_;
    std::string path_;
    std::int64_t entryIndex_ = -1; // of the current member, counted from 0
    bool zipNamesRead_ = false;
    bool zipNamesMatch_ = true; // libarchive's names agree with the stored ones where both are plain
    std::vector<std::string> zipNames_;
    std::string storedName_; // set by takeStoredZipName
    bool hasStoredName_ = false;
};

} // namespace ferrant
