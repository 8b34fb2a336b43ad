#pragma once
// TIni: the settings store "FRN_V450.CFG", a binary file of up to 200 named fixed-size blocks.
//
// Layout (little-endian): a 7204-byte table of contents at offset 0 followed by the blocks' data.
//   0     200   used flags, byte k-1 for slot k
//   200   6200  names, 31 bytes per slot: a length byte (0..30) and up to 30 bytes of UTF-8
//   6400  800   data offsets, one signed 32-bit file offset per slot
//   7200  4     end of data: where the next new block is placed (7204 in a new store)
// Blocks are placed one after the other in the order of their first write and never move; the
// store does not record sizes, so a caller always uses the same size for the same name.
//
// Several running programs may share the store. Every read and every write takes an advisory lock
// on the file (shared to read, exclusive to write) and reads the table of contents afresh under
// it, so that no program writes back a stale table over blocks another one placed. A new block
// reaches the file with its table at once; a rewrite writes the block only when its bytes
// change, so commands that change nothing leave the file as it was. Release writes nothing.
//
// A file that is no store (shorter than its table, a table with impossible entries, or one that
// points past the end of the file) is broken: it is not opened, never written, and can be set
// aside for a fresh store.

#include "core/platform/locked_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ferrant {

inline constexpr int kStoreSlots = 200;
inline constexpr int kStoreNameBytes = 30;
inline constexpr std::int32_t kStoreTocSize = 7204;
inline constexpr const char* kSettingsStoreName = "FRN_V450.CFG";

#pragma pack(push, 1)
struct TIniToc {
    std::uint8_t used[kStoreSlots];
    std::uint8_t names[kStoreSlots][kStoreNameBytes + 1];
    std::int32_t offsets[kStoreSlots];
    std::int32_t endOfData;
};
#pragma pack(pop)
static_assert(sizeof(TIniToc) == kStoreTocSize);
static_assert(offsetof(TIniToc, used) == 0);
static_assert(offsetof(TIniToc, names) == 200);
static_assert(offsetof(TIniToc, offsets) == 6400);
static_assert(offsetof(TIniToc, endOfData) == 7200);

class TIni {
public:
    // Opens the store at path, or creates it empty when the file is missing (an empty file is an
    // empty store). Never throws. When the file cannot be opened or created, or is broken, shows
    // "Cannot open: " + path + ": " + the reason as an error box and the store is not open. A
    // table of contents with an end of data inside itself (a run that ended before its first
    // table reached the file) is repaired in memory: slots pointing into the table are dropped.
    explicit TIni(const std::string& path);
    // Release: closes the file (every change has reached it already).
    ~TIni() = default;
    TIni(const TIni&) = delete;
    TIni& operator=(const TIni&) = delete;

    // Whether the store could be opened or created; while false every read and write answers
    // false and touches nothing.
    bool IsOpen() const { return open_; }
    // True when the file exists but is no store (see above); failure() says why.
    bool IsBroken() const { return broken_; }
    // Why the store is not open or the last operation failed; empty while all is well.
    const std::string& failure() const { return failure_; }

    // Stores size bytes under name (cut to 30 bytes at a UTF-8 boundary). A new name takes the
    // first free slot and is placed at the end of data. False when the store is not open, all
    // 200 slots hold other names, the block would reach past its room, or the file could not be
    // written.
    bool WriteBlock(std::string_view name, const void* data, std::size_t size);
    // Fills data with size bytes of the block. False when the store is not open, has no block of
    // that name, or the file does not hold size bytes there; data is then untouched.
    bool ReadBlock(std::string_view name, void* data, std::size_t size);

    // For a broken store: renames the file to path + ".bad" (".bad.1" to ".bad.9" when that name
    // is taken; nothing is replaced) and opens a fresh, empty store at path. The new name in
    // setAside. False when the store is not broken or a step failed (failure() says why).
    bool SetAsideBroken(std::string& setAside);

    const std::string& path() const { return path_; }

private:
    bool openFile();
    // Reads and checks the table of contents; the caller holds the lock. False (with the reason
    // in failure_) when the file is no store.
    bool loadToc();
    int findSlot(std::string_view cutName) const; // 0-based, -1 when absent
    bool rewriteBlock(int slot, const void* data, std::size_t size);

    std::string path_;
    platform::TLockedFile file_;
    bool open_ = false;
    bool broken_ = false;
    std::string failure_;
    std::int64_t fileSize_ = 0; // as loadToc found it
    TIniToc toc_{};
};

// The process-wide store, opened by openSettingsStore at the data folder + "FRN_V450.CFG".
// Null until then. releaseSettingsStore writes its table of contents and closes it.
TIni* settingsStore();
void openSettingsStore(const std::string& path);
// Opens it at frnSettings().dataFolder + "FRN_V450.CFG" (readIniSettings has run).
void openSettingsStore();
void releaseSettingsStore();

} // namespace ferrant
