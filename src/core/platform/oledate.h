#pragma once
// OLE Automation date values: an IEEE 754 double counting days since 30 December 1899, with the
// time of day as the fraction, in local time.

#include <cstdint>
#include <ctime>
#include <string>

namespace ferrant::platform {

// The value that stands for "no date": a file time that cannot be converted or lies outside the
// range of date values, an archive member without a date. It prints as nothing, matches no date
// filter and sorts after every date (a quiet NaN).
double noDate();
// True for a date value in the range (1 January 100 to 31 December 9999); false for noDate().
bool isDateValue(double date);

// The date value of a file time (seconds and nanoseconds since the epoch), in local time;
// noDate() when the local time cannot be had or lies outside the range of date values. Each
// thread keeps the offset from UTC of the hours it converted last, where one offset holds for a
// whole hour; after the time zone is changed (TZ and tzset), call localTimeZoneChanged.
double oleDateFromFileTime(std::int64_t seconds, std::int64_t nanoseconds = 0);
// Forgets the offsets oleDateFromFileTime keeps, in every thread.
void localTimeZoneChanged();
// The file time (seconds since the epoch) of a local date value.
std::int64_t fileTimeFromOleDate(double date);
// A date value from local calendar fields (month 1 to 12, day 1 to 31).
double oleDateFromParts(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
// The calendar fields of a date value, the time rounded to the nearest second; false when the
// value is out of range.
bool oleDateToParts(double date, int& year, int& month, int& day, int& hour, int& minute, int& second);
// The same with the fraction of a second dropped, as the date filter takes a date: a tenth of a
// millisecond below a whole second (the rounding of the stored double) counts as that second, and
// the last tenth of a millisecond of a day stays in its last second.
bool oleDateToPartsCut(double date, int& year, int& month, int& day, int& hour, int& minute, int& second);
// The date value of now, local time.
double oleDateNow();

} // namespace ferrant::platform
