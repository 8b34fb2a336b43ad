#pragma once
// The file-to-file sort behind the sort engine: sorted runs bounded by a memory budget, merged
// into the output file.

#include "core/sort/sort_command.h"

#include <cstdint>
#include <fstream>
#include <string>

namespace ferrant {

// The engine's optional log: lines are appended to the file only when enabled.
class TSortLog {
public:
    TSortLog(const std::string& path, bool enabled);
    bool enabled() const { return out_.is_open(); }
    void line(const std::string& text);

private:
    std::ofstream out_;
};

// Sorts the records of input into output (created or truncated) by spec, stable, using about
// budget bytes of memory for records and keys. Run files are made in the output's folder and
// deleted before the call returns. Returns a TSortCode, with details in error on failure.
std::int32_t sortFile(const TSortSpec& spec, const std::string& input, const std::string& output,
                      std::int64_t budget, TSortLog& log, std::string& error);

} // namespace ferrant
