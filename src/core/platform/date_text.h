#pragma once
// Date values as the texts of the locale: the short date form and the time form (nl_langinfo's
// D_FMT and T_FMT), written and read back, and fixed patterns for page summaries.

#include <string>
#include <string_view>

namespace ferrant::platform {

// The day of a date value in the locale's short date form ("12/31/24" in the C locale); the
// time of day is dropped. Empty when the value is out of range.
std::string localDateText(double date);
// The time of day of a date value (its fraction) in the locale's time form ("22:30:00" in the
// C locale). Empty when the value is out of range.
std::string localTimeText(double time);
// A date value in any strftime pattern ("%d-%b-%y" gives "05-Mar-24" in the C locale); empty when
// the value is out of range.
std::string dateTextWith(double date, const char* pattern);

// Reads a text in the locale's short date form into a date value of that day at 00:00. False (and
// date unchanged) when the whole text is not such a date.
bool parseLocalDate(std::string_view text, double& date);
// Reads a text in the locale's time form (hours and minutes alone are taken as well) into a
// fraction of a day. False (and time unchanged) when the text is not such a time.
bool parseLocalTime(std::string_view text, double& time);

} // namespace ferrant::platform
