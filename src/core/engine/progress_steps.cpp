/*
 * Decides at which counts a progress counter is redrawn, using steps that widen as the count
 * grows. The plain functions test one count by itself; the band functions allow a tolerance after
 * each step, and counterDueSince also weighs the value last shown.
 */
#include "core/engine/progress_steps.h"

namespace ferrant {

// A count of exactly 50 takes the step of the band below it (1): it is shown like 49.

std::int64_t foundCountStep(std::int64_t count) {
    if (count <= 50) return 1;
    if (count <= 300) return 5;
    if (count <= 1000) return 10;
    return 50;
}

std::int64_t folderCountStep(std::int64_t count) {
    if (count <= 50) return 1;
    if (count <= 300) return 5;
    return 10;
}

std::int64_t foundTextStep(std::int64_t count) {
    if (count <= 50) return 1;
    if (count <= 300) return 5; // 300 itself falls on both steps 5 and 10
    if (count <= 1000) return 10;
    return 20;
}

bool foundCountDue(std::int64_t count) {
    return count % foundCountStep(count) == 0;
}
// Steps 1 and 5 leave remainders below 5, so every count up to 300 is due; above that 310 to 314
// are, 315 to 319 are not.
bool folderCountDue(std::int64_t count) {
    return count % folderCountStep(count) < 5;
}
bool foundTextDue(std::int64_t count) {
    return count % foundTextStep(count) == 0;
}

TCounterBand counterBand(std::int64_t count) {
    if (count <= 50) return {1, 1};
    if (count <= 300) return {5, 1};
    if (count <= 1000) return {10, 5};
    if (count <= 10000) return {50, 10};
    if (count <= 100000) return {1000, 100};
    return {10000, 1000};
}

bool counterDue(std::int64_t count) {
    TCounterBand band = counterBand(count);
    return count % band.step <= band.tolerance;
}

// Going from 980 to 1017 misses the tolerance (1017 mod 50 is 17), but 1017 / 50 is 20 against 19,
// so it is due.
bool counterDueSince(std::int64_t shown, std::int64_t count) {
    if (counterDue(count)) return true;
    const std::int64_t step = counterBand(count).step;
    return shown < 0 || count / step != shown / step;
}

} // namespace ferrant
