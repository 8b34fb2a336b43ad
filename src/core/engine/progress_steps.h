#pragma once
// How often the progress window's counters are redrawn. Large counts are shown only at steps, so
// that a scan of a million entries does not redraw the window at every entry.

#include <cstdint>

namespace ferrant {

// --- Single-threaded run (the job's UpdateProgress) ---

// Step of the found counter: 1 up to 50, 5 up to 300, 10 up to 1000, 50 above.
std::int64_t foundCountStep(std::int64_t count);
// Step of the searched-folders counter: 1 up to 50, 5 up to 300, 10 above.
std::int64_t folderCountStep(std::int64_t count);
// Step of the found-text counter: 1 up to 50, 5 up to 300, 10 up to 1000, 20 above.
std::int64_t foundTextStep(std::int64_t count);

// Whether a count falls on its step: found and found-text counts when count mod step is 0, the
// folder count when count mod step is below 5.
bool foundCountDue(std::int64_t count);
bool folderCountDue(std::int64_t count);
bool foundTextDue(std::int64_t count);

// --- Multi-threaded run (the supervisor's ShowCounters) ---

struct TCounterBand {
    std::int64_t step;
    std::int64_t tolerance;
};
// 1/1 up to 50, 5/1 up to 300, 10/5 up to 1000, 50/10 up to 10000, 1000/100 up to 100000,
// 10000/1000 above.
TCounterBand counterBand(std::int64_t count);
// count mod step <= tolerance for the band of count.
bool counterDue(std::int64_t count);
// Whether a summed counter is redrawn: counterDue, or count has passed a step of its band since
// the value last shown. Several workers' counts add up in jumps that may never land on a step.
bool counterDueSince(std::int64_t shown, std::int64_t count);

} // namespace ferrant
