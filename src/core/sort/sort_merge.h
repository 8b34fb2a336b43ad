#pragma once
// Merging sorted runs: passes that merge groups of runs into longer runs, and the final merge
// into the output, which several threads share by cutting the key range into pieces.

#include "core/sort/sort_file.h"
#include "core/sort/sort_io.h"
#include "core/sort/sort_keys.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ferrant {

// Merges groups of fanIn runs into longer runs (in the folder) until at most fanIn are left.
// Returns a TSortCode.
std::int32_t mergePasses(const TRecordOrder& order, std::vector<sortio::TRunFile>& runs, std::size_t fanIn,
                         const std::string& folder, std::int64_t budget, TSortLog& log, std::string& error);

// Merges all runs into out. Equal keys come in run order, and within a run in its order; the runs
// hold the input in order, so the result is stable. Returns a TSortCode.
std::int32_t mergeFinal(const TRecordOrder& order, std::vector<sortio::TRunFile>& runs,
                        const platform::TRawFile& out, std::int64_t budget, std::string& error);

} // namespace ferrant
