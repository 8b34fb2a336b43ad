#pragma once
// The rows a text search adds to its list: the file row of a file with hits and the line rows
// that follow it. The same rows come from the job's own thread and from its reader threads.

#include "core/engine/found_entry.h"
#include "core/lists/found_record.h"

#include <cstdint>
#include <string_view>

namespace ferrant {

struct TTextOptions;

// Colours of reported lines (0x00BBGGRR).
inline constexpr std::uint32_t kHitLineColor = 0x0000FF;     // a hit line shown with context
inline constexpr std::uint32_t kContextLineColor = 0xFF0000; // context lines; hit lines without context

// The file row of entry in folder (every byte defined).
void makeTextFileRecord(TTextRecord& rec, std::string_view folder, const FoundEntry& entry);
// The line row of a reported line: a copy of the file row with the line's kind, colour and text.
void makeTextLineRecord(TTextRecord& line, const TTextRecord& file, std::string_view text, bool hit,
                        const TTextOptions& options);

} // namespace ferrant
