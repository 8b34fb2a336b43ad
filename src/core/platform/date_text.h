#pragma once
// Date values as texts: the short date form and the time form of the locale (nl_langinfo's D_FMT
// and T_FMT), written and read back, fixed patterns for page summaries and file details, and the
// fixed-width "YYYY-MM-DD HH:MM:SS" form. Every text of a date value is made here.

#include <ctime>
#include <string>
#include <string_view>

namespace ferrant::platform {

// The calendar fields of a date value in tm, the time rounded to the nearest second, with the
// weekday and the day of the year filled in; tm_isdst is 0. False (tm unchanged) when the value
// is out of range.
bool dateToTm(double date, std::tm& tm);

// The day of a date value in the locale's short date form ("12/31/24" in the C locale); the
// time of day is dropped. Empty when the value is out of range.
std::string localDateText(double date);
// The time of day of a date value (its fraction) in the locale's time form ("22:30:00" in the
// C locale). Empty when the value is out of range.
std::string localTimeText(double time);
// A date value in any strftime pattern ("%d-%b-%y" gives "05-Mar-24" in the C locale); empty when
// the value is out of range.
std::string dateTextWith(double date, const char* pattern);
// The form of the found-files grid: the locale's short date, followed by a blank and the locale's
// time when the time of day is not midnight. Empty when the value is out of range.
std::string localDateTimeText(double date);

// The same two texts in the shown date form (shownDateFormat, the year in four digits): the
// desktop program's dates.
std::string shownDateText(double date);
std::string shownDateTimeText(double date);
// The grid's form with any strftime date pattern in place of the locale's short date.
std::string dateTimeTextWith(double date, const std::string& datePattern);

// Appends "YYYY-MM-DD HH:MM:SS" of a date value to out, the time rounded to the nearest second
// or, with cut, with the fraction of a second dropped as the date filter drops it
// (oleDateToPartsCut). Appends nothing when the value is out of range. Written digit by digit,
// since a long list notices a formatted print.
void appendIsoDateText(std::string& out, double date, bool cut);
// The same as a text of its own, rounded; empty when the value is out of range.
std::string formatOleDate(double date);

// Reads a text in the locale's short date form into a date value of that day at 00:00. False (and
// date unchanged) when the whole text is not such a date.
bool parseLocalDate(std::string_view text, double& date);
// Reads a text in the locale's time form (hours and minutes alone are taken as well) into a
// fraction of a day. False (and time unchanged) when the text is not such a time.
bool parseLocalTime(std::string_view text, double& time);

} // namespace ferrant::platform
