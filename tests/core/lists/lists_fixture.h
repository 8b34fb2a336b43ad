#pragma once
// Shared helpers of the list tests: a private temporary folder and record builders.

#include "core/lists/found_record.h"
#include "core/lists/vlm.h"
#include "core/support/temp_dir.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ferrant::test {

// A TTempDir that is also the process-wide temporary and data folder while it lives.
class TListTempDir {
public:
    TListTempDir();
    ~TListTempDir();
    TListTempDir(const TListTempDir&) = delete;
    TListTempDir& operator=(const TListTempDir&) = delete;
    // The folder with a trailing "/".
    const std::string& path() const { return dir_.folder(); }
    // The names of the files in it, sorted.
    std::vector<std::string> files() const { return dir_.names(); }

private:
    TTempDir dir_;
    std::string oldTemp_;
    std::string oldData_;
};

// A file record with the given name, folder and size; the date and attributes follow the size.
TFoundRecord fileRecord(const std::string& name, const std::string& folder, std::int64_t size);
// A record whose size field is the number n and whose name is "f<n>" (easy to recognise).
TFoundRecord numbered(std::int64_t n);
// The size field of record i of the list; -12345 where the list gives no record.
std::int64_t sizeAt(TVLM& list, std::int64_t i);
// Creates list for 20 found records while a memory block may be at most limit bytes (0: no block
// at all), then lifts the limit again. The result is Create's.
bool createUnderBlockLimit(TVLM& list, std::int64_t limit);

} // namespace ferrant::test
