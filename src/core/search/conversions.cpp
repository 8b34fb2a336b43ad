/*
 * Turns numeric codes into texts and back through small tables, and byte counts into display text.
 * Text lookups go through findNoCase and yield a table index, which some callers must still reduce
 * to a code. stopOnInvalid returns normally after asking for the shutdown, so its callers still
 * have to return a value. Size products share scaled, which expects a measure already checked by
 * knownMeasure.
 */
#include "core/search/conversions.h"

#include "core/host/ui_host.h"
#include "core/platform/locale.h"
#include "core/platform/text.h"
#include "core/search/messages.h"

#include <array>
#include <charconv>
#include <limits>

namespace ferrant {
namespace {

constexpr std::string_view kUnknown = "*** unknown ***";

// The range test comes before the cast, because a negative code would turn into a huge index.
std::string_view pick(const std::array<std::string_view, 3>& texts, int code, std::string_view other) {
    return (code >= 0 && code < 3) ? texts[static_cast<std::size_t>(code)] : other;
}

// Shows why, then asks for the orderly shutdown; the caller returns 0.
void stopOnInvalid(std::string_view function) {
    ShowError("Invalid value in " + std::string(function) + "!");
    uiHost().requestTerminate();
}

// Index of the first of texts that equals text without regard to case, or -1.
template <std::size_t N> int findNoCase(const std::array<std::string_view, N>& texts, std::string_view text) {
    for (std::size_t i = 0; i < N; ++i)
        if (platform::equalNoCase(texts[i], text)) return static_cast<int>(i);
    return -1;
}

bool knownMeasure(int measure) {
    return measure >= 0 && measure <= 3;
}

// Multiplies by 1024 to the power of measure and clamps, because signed overflow would be
// undefined. The limits are shifted down first, so the test itself cannot overflow: for KB the
// largest value still multiplied is 2^53 - 1, giving 2^63 - 1024, and 2^53 already gives the
// maximum.
std::int64_t scaled(int measure, std::int64_t value) {
    const int shift = 10 * measure;
    constexpr std::int64_t maxValue = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t minValue = std::numeric_limits<std::int64_t>::min();
    if (value > (maxValue >> shift)) return maxValue;
    if (value < (minValue >> shift)) return minValue;
    return value * (std::int64_t{1} << shift);
}

} // namespace

std::string getFilterText(int kind) {
    return std::string(pick({"ignore", "specific", "range"}, kind, "ignore"));
}

int getFilterType(std::string_view text) {
    int i = findNoCase(std::array<std::string_view, 3>{"ignore", "specific", "range"}, text);
    return i < 0 ? 0 : i;
}

std::string getCompareText(int compare) {
    return std::string(pick({"equals", "larger than", "smaller than"}, compare, kUnknown));
}

int getCompareType(std::string_view text) {
    constexpr std::array<std::string_view, 6> texts{"equals",      "equal",   "larger",
                                                    "larger than", "smaller", "smaller than"};
    int i = findNoCase(texts, text);
    // The table holds two spellings per code, side by side, so halving the index gives the code:
    // "larger than" is at 3, and 3 / 2 = 1. A new spelling must keep the pairs intact.
    if (i >= 0) return i / 2;
    stopOnInvalid("getCompareType");
    return 0;
}

std::string getCompareText2(int compare) {
    return std::string(pick({"equals", "after", "before"}, compare, kUnknown));
}

int getCompareType2(std::string_view text) {
    int i = findNoCase(std::array<std::string_view, 3>{"equals", "after", "before"}, text);
    if (i >= 0) return i;
    stopOnInvalid("getCompareType2");
    return 0;
}

std::string getMeasureText(int measure) {
    constexpr std::array<std::string_view, 4> texts{"byte(s)", "KB", "MB", "GB"};
    if (knownMeasure(measure)) return std::string(texts[static_cast<std::size_t>(measure)]);
    stopOnInvalid("getMeasureText");
    return {};
}

int getMeasureType(std::string_view text) {
    constexpr std::array<std::string_view, 5> texts{"bytes", "byte(s)", "KB", "MB", "GB"};
    int i = findNoCase(texts, text);
    // Two spellings share code 0, so everything after the first entry moves down by one: "byte(s)"
    // 1 to 0, "KB" 2 to 1, "GB" 4 to 3.
    if (i >= 0) return i == 0 ? 0 : i - 1;
    stopOnInvalid("getMeasureType");
    return 0;
}

std::int64_t getBytes(int measure, std::int64_t value) {
    if (knownMeasure(measure)) return scaled(measure, value);
    ShowError("Invalid value in getBytes!");
    return value;
}

std::int64_t sizeInBytes(int measure, std::int64_t value) {
    return knownMeasure(measure) ? scaled(measure, value) : 0;
}

std::string getSizeText(std::int64_t n) {
    if (n < 10240) return std::to_string(n) + (n == 1 ? " byte" : " bytes");
    double value;
    std::string_view unit;
    if (n < 1024000) {
        value = static_cast<double>(n) / 1024.0, unit = " KB";
    } else if (n < 1073741824) {
        value = static_cast<double>(n) / 1048576.0, unit = " MB";
    } else {
        value = static_cast<double>(n) / 1073741824.0, unit = " GB";
    }
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 1);
    std::string text(buf, ec == std::errc() ? end : buf);
    // Pads while the separator is still the single '.' that to_chars writes in any locale, so a
    // separator of several bytes cannot change the padding: "1.0" becomes " 1.0".
    if (text.size() < 4) text.insert(0, 4 - text.size(), ' ');
    if (auto dot = text.find('.'); dot != std::string::npos)
        text.replace(dot, 1, platform::decimalSeparator());
    return text + std::string(unit);
}

std::string getCountText(std::int64_t n) {
    // The magnitude as unsigned, so that the smallest int64 has one too.
    std::uint64_t magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    std::string digits = std::to_string(magnitude);
    const std::string separator = platform::thousandsSeparator();
    std::string out = n < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A separator goes where the number of digits left is a multiple of three; i > 0 keeps it
        // from leading the number. With 1234567 that is before i = 1 (6 left) and i = 4 (3 left).
        if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
        out += digits[i];
    }
    return out;
}

int compareRadioItem(int compare) {
    // Swapping 0 and 1 is its own inverse, so compareFromRadioItem uses the same table; the two
    // must change together.
    constexpr int items[] = {1, 0, 2};
    return (compare >= 0 && compare < 3) ? items[compare] : -1;
}

int compareFromRadioItem(int item) {
    constexpr int codes[] = {1, 0, 2};
    return (item >= 0 && item < 3) ? codes[item] : -1;
}

} // namespace ferrant
