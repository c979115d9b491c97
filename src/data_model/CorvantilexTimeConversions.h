#pragma once
// Instrument clock times (TRealTime) to and from TDateTime and display text.
// Instruments deliver times slightly out of range (minute 60, a day beyond
// the month's end, two-digit years); the conversion to a date-time carries
// such overflows once instead of rejecting them.

#include "DateUtils.h"
#include "GlobalDefinitions.h"

#include <string>

// Tolerant conversion; raises EConvertError when the carried fields still do
// not form a date (month 0 or 13, day 0).
TDateTime RealTimeToDateTime(const TRealTime& time);
// The same as whole minutes since 30 December 1899 (exact integers, for
// comparisons over large data sets); raises like RealTimeToDateTime.
Int64 RealTimeToMinutes(const TRealTime& time);
// The same without raising, for checks over many records: false (and the
// result untouched) where the conversions above raise.
bool TryRealTimeToMinutes(const TRealTime& time, Int64& minutes) noexcept;
bool TryRealTimeToDateTime(const TRealTime& time, TDateTime& dateTime) noexcept;
// Strict: every field names a clock time that exists as it stands (month
// 1..12, a day of that month, hour 0..23, minute and second 0..59), with a
// year below 2000 read as 20yy. Data files hold times as they were first
// taken; one that needs carrying was damaged on the way.
bool RealTimeExists(const TRealTime& time) noexcept;
// Splits a date-time (rounded to the millisecond first) into a four-digit
// year, month, day, hour, minute and second.
TRealTime DateTimeToRealTime(TDateTime dateTime);
// (A - B) in whole minutes; raises like RealTimeToDateTime.
Int64 RealTimeMinutesBetween(const TRealTime& A, const TRealTime& B);
// Moves a clock time forward by whole minutes (not negative); Sec becomes 0;
// a two-digit year stays two-digit.
TRealTime IncRealTimeMinutes(const TRealTime& time, Integer minutes);
// 29 February of a non-leap year (year as stored) becomes 1 March.
TRealTime CorrectLeapDay(const TRealTime& time);
// Validated display text (UTF-8), "invalid" when a field is out of range
// (a year up to the one after the computer's clock counts).
// part 3: whole text, 4: time part, 5: date part; style 1: compact,
// 2: "yyyy-mm-dd hh:nn:ss", other: ISO with "Z".
std::string RealTimeToText(Byte part, Byte style, const TRealTime& time);
std::string RealTimeToISOText(const TRealTime& time);
std::string DateTimeToISOText(TDateTime dateTime);
bool IsInRange(Integer value, Integer low, Integer high);
