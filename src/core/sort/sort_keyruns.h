#pragma once
// Sorting by runs of keys, for inputs whose keys do not fit the budget at once but whose file
// stays in the page cache: only the key images (with what the raw texts add, so that they alone
// order the records) and the records' positions go to the run files, far fewer bytes than the
// records. The
// merge of those runs yields the positions in sorted order, and the output is gathered from the
// input at those positions, block by block, as the sort by keys alone does.

#include "core/platform/rawfile.h"
#include "core/sort/sort_file.h"
#include "core/sort/sort_keys.h"

#include <cstdint>
#include <string>

namespace ferrant {

// The average bytes of the key images that order records alone of a sample of the input's records, or -1
// when they cannot be read. Tells whether runs of keys pay against runs of records.
double sampleKeyBytes(const TRecordOrder& order, const platform::TRawFile& in, std::int64_t total);

// Sorts the total records of in (open from the file input) into output (created or truncated)
// with runs of keys in the output's folder (deleted before the call returns). Returns a
// TSortCode, with details in error.
std::int32_t sortByKeyRuns(const TRecordOrder& order, const platform::TRawFile& in, const std::string& input,
                           const std::string& output, std::int64_t total, std::int64_t budget,
                           double keyBytes, TSortLog& log, std::string& error);

} // namespace ferrant
