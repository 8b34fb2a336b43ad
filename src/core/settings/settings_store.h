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
// The table of contents is written to the file each time a new block is placed (and on release),
// so a run that ends abnormally loses no block it placed.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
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
    // Opens the store at path, or creates it anew when the file is missing, cannot be opened or
    // is empty. Never throws. When creating fails, shows "Cannot open: " + path as an error box
    // and the store is not open. A file shorter than its table of contents is not opened (no
    // message). A table of contents with an end of data inside itself is repaired in memory.
    explicit TIni(const std::string& path);
    // Release: writes the table of contents back (when open) and closes the file.
    ~TIni();
    TIni(const TIni&) = delete;
    TIni& operator=(const TIni&) = delete;

    // Whether the store could be opened or created; while false every read and write answers
    // false and touches nothing.
    bool IsOpen() const { return file_ != nullptr; }

    // Stores size bytes under name (cut to 30 bytes at a UTF-8 boundary). A new name takes the
    // first free slot and is placed at the end of data. False when the store is not open, all
    // 200 slots hold other names, or the file could not be written.
    bool WriteBlock(std::string_view name, const void* data, std::size_t size);
    // Fills data with size bytes of the block. False when the store is not open, has no block of
    // that name, or the file does not hold size bytes there; data is then untouched.
    bool ReadBlock(std::string_view name, void* data, std::size_t size);

    const std::string& path() const { return path_; }

private:
    struct TFileClose {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };

    int findSlot(std::string_view cutName) const; // 0-based, -1 when absent
    bool writeAt(std::int64_t offset, const void* data, std::size_t size);
    bool writeToc();
    void repairToc();

    std::string path_;
    std::unique_ptr<std::FILE, TFileClose> file_;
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
