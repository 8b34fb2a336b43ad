#pragma once
// OLE Automation date values: an IEEE 754 double counting days since 30 December 1899, with the
// time of day as the fraction, in local time.

#include <cstdint>
#include <ctime>
#include <string>

namespace ferrant::platform {

// The date value of a file time (seconds and nanoseconds since the epoch), in local time.
double oleDateFromFileTime(std::int64_t seconds, std::int64_t nanoseconds = 0);
// The file time (seconds since the epoch) of a local date value.
std::int64_t fileTimeFromOleDate(double date);
// A date value from local calendar fields (month 1 to 12, day 1 to 31).
double oleDateFromParts(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
// The calendar fields of a date value; false when the value is out of range.
bool oleDateToParts(double date, int& year, int& month, int& day, int& hour, int& minute, int& second);
// "YYYY-MM-DD HH:MM:SS" of a date value; empty when the value is out of range.
std::string formatOleDate(double date);
// The date value of now, local time.
double oleDateNow();

} // namespace ferrant::platform
