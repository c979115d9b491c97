#pragma once
// TDateTime arithmetic: a double of days since 30 December 1899 with the time
// of day as the fraction, on the proleptic Gregorian calendar. Dates and
// times are split in whole days and whole milliseconds, so adding minutes
// never drifts.

#include <cstdint>
#include <stdexcept>

using TDateTimeValue = double;

// Raised when fields do not form a date or time (the platform's
// date-conversion error).
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace DateUtils {

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);  // 0 for a month outside 1..12
bool IsValidDate(int year, int month, int day);
bool IsValidTime(int hour, int min, int sec, int msec);

// Days from 30 December 1899 to the given date (may be negative).
std::int64_t DaysFromCivil(int year, int month, int day);
void CivilFromDays(std::int64_t days, int& year, int& month, int& day);

// Raise EConvertError for invalid fields (year 1..9999).
double EncodeDate(int year, int month, int day);
double EncodeTime(int hour, int min, int sec, int msec);
double EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec);
// false instead of raising.
bool TryEncodeDate(int year, int month, int day, double& result);

// Splits a date-time, rounding to the nearest millisecond first, so
// 12:29:59.9996 reads as 12:30:00.000.
void DecodeDateTime(double dt, int& year, int& month, int& day, int& hour, int& min, int& sec, int& msec);
void DecodeDate(double dt, int& year, int& month, int& day);
void DecodeTime(double dt, int& hour, int& min, int& sec, int& msec);

// Whole milliseconds since 30 December 1899 (rounded), for exact comparisons.
std::int64_t ToMilliseconds(double dt);
double FromMilliseconds(std::int64_t ms);

// Seconds since 1970-01-01 of the date-time read as UTC (no zone shift).
double ToUnixSeconds(double dt);
double FromUnixSeconds(double seconds);

// Adds whole minutes exactly (no floating drift).
double IncMinutes(double dt, std::int64_t minutes);

// The computer's local date-time now.
double Now();

}  // namespace DateUtils
