/*
 * Pins the separators and date and time patterns of the "C" locale, the widening of two-digit
 * years, and the plausibility of the memory figures.
 */
#include "core/platform/locale.h"
#include "core/platform/memory.h"

#include <gtest/gtest.h>

#include <clocale>

namespace ferrant::platform {
namespace {

TEST(LocaleTest, CLocaleFormats) {
    // Tests run in the "C" locale unless initLocale is called.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(decimalSeparator(), ".");
    EXPECT_EQ(thousandsSeparator(), "");
    EXPECT_EQ(shortDateFormat(), "%m/%d/%y");
    EXPECT_EQ(timeFormat(), "%H:%M:%S");
    EXPECT_EQ(shownDateFormat(), "%m/%d/%Y");
}

TEST(LocaleTest, TheShownDateFormWidensEveryTwoDigitYear) {
    // "%%" is a literal percent sign, so in "%d%%y %y" the first y is plain text and only the last
    // becomes "%Y". "%D" stands for "%m/%d/%y" and has to be written out before its year can
    // widen.
    const struct {
        const char *pattern, *shown;
    } cases[] = {
        {"%m/%d/%y", "%m/%d/%Y"}, {"%d.%m.%Y", "%d.%m.%Y"}, {"%D", "%m/%d/%Y"},
        {"%y-%m-%d", "%Y-%m-%d"}, {"%d%%y %y", "%d%%y %Y"}, {"%e %b %y", "%e %b %Y"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(widenYear(c.pattern), c.shown) << c.pattern;
}

TEST(MemoryTest, AvailableWithinTotal) {
    const auto total = totalMemory();
    const auto available = availableMemory();
    EXPECT_GT(total, 0);
    EXPECT_GT(available, 0);
    EXPECT_LE(available, total);
}

} // namespace
} // namespace ferrant::platform
