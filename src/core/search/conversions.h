#pragma once
// Codes of the parameter records and their texts, byte counts of a size filter, and the display
// texts of sizes and counts.
//
// Four conversions stop the application on a value they do not know (getCompareType,
// getCompareType2, getMeasureText, getMeasureType): they show "Invalid value in <name>!" with
// ShowError, ask the host to terminate (uiHost().requestTerminate(), the normal close path) and
// return 0 (getMeasureText an empty text). They show boxes, so call them on the user-interface
// thread. The other functions here are pure.

#include <cstdint>
#include <string>
#include <string_view>

namespace ferrant {

// FilterKind code -> "ignore", "specific", "range"; any other code gives "ignore".
std::string getFilterText(int kind);
// "ignore", "specific", "range" (any case) -> 0, 1, 2; any other text gives 0.
int getFilterType(std::string_view text);

// SizeCompare code -> "equals", "larger than", "smaller than"; others "*** unknown ***".
std::string getCompareText(int compare);
// "equals"/"equal" -> 0, "larger"/"larger than" -> 1, "smaller"/"smaller than" -> 2 (any case).
// Stops on any other text.
int getCompareType(std::string_view text);

// DateCompare code -> "equals", "after", "before"; others "*** unknown ***".
std::string getCompareText2(int compare);
// "equals", "after", "before" (any case) -> 0, 1, 2. Stops on any other text.
int getCompareType2(std::string_view text);

// Measure code -> "byte(s)", "KB", "MB", "GB". Stops on any other code (empty text).
std::string getMeasureText(int measure);
// "bytes"/"byte(s)" -> 0, "KB" -> 1, "MB" -> 2, "GB" -> 3 (any case). Stops on any other text.
int getMeasureType(std::string_view text);

// value times the unit of the Measure code (1, 1024, 1024^2, 1024^3). An unknown code shows
// "Invalid value in getBytes!" with ShowError and gives value unchanged. Products beyond the
// int64 range give the nearest representable value.
std::int64_t getBytes(int measure, std::int64_t value);
// The same product without a message, for the scanner's size test: 0 for an unknown code.
std::int64_t sizeInBytes(int measure, std::int64_t value);

// The display text of a byte count: "1 byte", "10239 bytes" (every n below 10240, negative ones
// too), then one decimal in a field of at least four characters (padded on the left with blanks):
// "10.0 KB" from 10240, " 1.0 MB" from 1000 * 1024, " 1.0 GB" from 1024^3. The decimal separator
// is the locale's.
std::string getSizeText(std::int64_t n);

// Decimal text of n with the locale's thousands separator every three digits ("1,234,567" in
// en_US, "1234567" in the C locale) and a leading "-" when negative.
std::string getCountText(std::int64_t n);

// The size and date dialogs list their compare choices as "larger"/"after", "equal"/"equals",
// "smaller"/"before": the radio item of compare code 0 is 1, of 1 is 0, of 2 is 2 (-1 for any
// other code), and back (-1 for any other item). The unit list has the Measure codes' order.
int compareRadioItem(int compare);
int compareFromRadioItem(int item);

} // namespace ferrant
