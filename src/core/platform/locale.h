#pragma once
// Number and date formats of the C library's locale, set from the environment at start.

#include <string>

namespace ferrant::platform {

// Sets the C library's locale from the environment (LC_ALL, LANG, ...). Called once at start by
// each program; without it every format here is the "C" locale's. Also fixes the local time zone
// for the run (TZ, when unset, names /etc/localtime), so that date conversions need no file look-up.
void initLocale();

// The locale's thousands separator ("," in en_US; empty when the locale has none).
std::string thousandsSeparator();
// The locale's decimal separator ("." in the C locale).
std::string decimalSeparator();
// The locale's short date and time formats, as strftime patterns ("%m/%d/%y" and "%H:%M:%S" in
// the C locale).
std::string shortDateFormat();
std::string timeFormat();
// The short date format with its year widened to four digits ("%m/%d/%Y" in the C locale,
// "%d.%m.%Y" in de_DE): the one form in which the desktop program shows dates, in its grid, its
// date pickers and its summaries. Stored texts (parameter sets) keep shortDateFormat.
std::string shownDateFormat();
// widenYear's rule on any strftime date pattern: "%y" becomes "%Y" and "%D" "%m/%d/%Y".
std::string widenYear(const std::string& pattern);

} // namespace ferrant::platform
