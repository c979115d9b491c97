#include "CorvantilexTimeConversions.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr std::int64_t MsPerMinute = 60000;
constexpr std::int64_t MinutesPerDay = 1440;

// Days of a month for the carry of RealTimeToMinutes: out-of-range months
// count as 31 days so the carry itself never fails; the date check after it
// rejects them.
int CarryDaysOfMonth(int year, int month)
{
    const int days = DateUtils::DaysInMonth(year, month);
    return days > 0 ? days : 31;
}

// Floor division for possibly negative day counts.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

std::string TwoDigits(int v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

}  // namespace

// Whole minutes since 30 December 1899 of a carried, validated clock time.
bool TryRealTimeToMinutes(const TRealTime& time, Int64& minutes) noexcept
{
    int year = time.Year;
    if (year < 2000) year += 2000;
    int minute = time.Min;
    int hour = time.Hour;
    int day = time.Day;
    int month = time.Month;

    hour += minute / 60;
    minute %= 60;
    day += hour / 24;
    hour %= 24;
    const int d = CarryDaysOfMonth(year, month);
    // C++ division truncates towards zero, which is what day 0 needs: it
    // stays 0 and fails the date check below.
    month += (day - 1) / d;
    day = (day - 1) % d + 1;

    if (!DateUtils::IsValidDate(year, month, day)) return false;
    minutes = DateUtils::DaysFromCivil(year, month, day) * MinutesPerDay + hour * 60 + minute;
    return true;
}

bool TryRealTimeToDateTime(const TRealTime& time, TDateTime& dateTime) noexcept
{
    Int64 minutes = 0;
    if (!TryRealTimeToMinutes(time, minutes)) return false;
    dateTime = DateUtils::FromMilliseconds(minutes * MsPerMinute);
    return true;
}

bool RealTimeExists(const TRealTime& time) noexcept
{
    const int year = time.Year < 2000 ? time.Year + 2000 : time.Year;
    // IsValidDate also bounds the year to what a date-time can hold.
    return DateUtils::IsValidDate(year, time.Month, time.Day) && time.Hour <= 23 && time.Min <= 59 &&
           time.Sec <= 59;
}

Int64 RealTimeToMinutes(const TRealTime& time)
{
    Int64 minutes = 0;
    if (!TryRealTimeToMinutes(time, minutes)) throw EConvertError("Invalid argument to date encode");
    return minutes;
}

TDateTime RealTimeToDateTime(const TRealTime& time)
{
    return DateUtils::FromMilliseconds(RealTimeToMinutes(time) * MsPerMinute);
}

TRealTime DateTimeToRealTime(TDateTime dateTime)
{
    TRealTime r{};
    // A date-time that is no number or lies outside the years 1..9999 has no
    // clock time; give the all-zero time rather than garbage.
    if (!std::isfinite(dateTime) || dateTime < -693593.0 || dateTime >= 2958466.0) return r;
    int y, mo, d, h, mi, s, ms;
    DateUtils::DecodeDateTime(dateTime, y, mo, d, h, mi, s, ms);
    r.Year = static_cast<Word>(y);
    r.Month = static_cast<Word>(mo);
    r.Day = static_cast<Word>(d);
    r.Hour = static_cast<Word>(h);
    r.Min = static_cast<Word>(mi);
    r.Sec = static_cast<Word>(s);
    return r;
}

Int64 RealTimeMinutesBetween(const TRealTime& A, const TRealTime& B)
{
    // Both sides are whole minutes, so the difference is exact.
    return RealTimeToMinutes(A) - RealTimeToMinutes(B);
}

TRealTime IncRealTimeMinutes(const TRealTime& time, Integer minutes)
{
    // Year as stored (a two-digit year stays two-digit). Fields beyond their
    // range are carried (month into year, day and time into the day number)
    // so this routine never raises; valid fields are unaffected by that.
    std::int64_t month0 = static_cast<std::int64_t>(time.Month) - 1;
    const std::int64_t year = static_cast<std::int64_t>(time.Year) + FloorDiv(month0, 12);
    month0 -= FloorDiv(month0, 12) * 12;
    std::int64_t days = DateUtils::DaysFromCivil(static_cast<int>(year), static_cast<int>(month0) + 1, 1) +
                        static_cast<std::int64_t>(time.Day) - 1;
    std::int64_t tod = static_cast<std::int64_t>(time.Hour) * 60 + time.Min + minutes;
    days += FloorDiv(tod, MinutesPerDay);
    tod -= FloorDiv(tod, MinutesPerDay) * MinutesPerDay;

    int y, mo, d;
    DateUtils::CivilFromDays(days, y, mo, d);
    TRealTime r{};
    r.Year = static_cast<Word>(y < 0 ? 0 : y);
    r.Month = static_cast<Word>(mo);
    r.Day = static_cast<Word>(d);
    r.Hour = static_cast<Word>(tod / 60);
    r.Min = static_cast<Word>(tod % 60);
    r.Sec = 0;
    return r;
}

TRealTime CorrectLeapDay(const TRealTime& time)
{
    TRealTime r = time;
    if (r.Month == 2 && r.Day == 29 && !DateUtils::IsLeapYear(r.Year)) {
        r.Month = 3;
        r.Day = 1;
    }
    return r;
}

std::string DateTimeToISOText(TDateTime dateTime)
{
    // No number, or beyond the years 1..9999: there is no text to give.
    if (!std::isfinite(dateTime) || dateTime < -693593.0 || dateTime >= 2958466.0) return "invalid";
    int y, mo, d, h, mi, s, ms;
    DateUtils::DecodeDateTime(dateTime, y, mo, d, h, mi, s, ms);
    char year[16];
    std::snprintf(year, sizeof year, "%04d", y);
    // The milliseconds are formatted and then cut out again; leaving them out
    // gives the same text.
    return std::string(year) + "-" + TwoDigits(mo) + "-" + TwoDigits(d) + "T" + TwoDigits(h) + ":" + TwoDigits(mi) +
           ":" + TwoDigits(s) + "Z";
}

std::string RealTimeToISOText(const TRealTime& time)
{
    return DateTimeToISOText(RealTimeToDateTime(time));
}

bool IsInRange(Integer value, Integer low, Integer high)
{
    return low <= value && value <= high;
}

std::string RealTimeToText(Byte part, Byte style, const TRealTime& time)
{
    int currentYear, m, d;
    DateUtils::DecodeDate(DateUtils::Now(), currentYear, m, d);
    // An instrument clock a little ahead across New Year stamps records of
    // the next year: they are dates like any other.
    if (!IsInRange(time.Min, 0, 59) || !IsInRange(time.Hour, 0, 23) || !IsInRange(time.Day, 1, 31) ||
        !IsInRange(time.Month, 1, 12) || !IsInRange(time.Year, 0, currentYear + 1)) {
        return "invalid";
    }
    std::string text;
    try {
        text = RealTimeToISOText(time);
    } catch (const EConvertError&) {
        // Validated fields always carry into a date; kept as a guard.
        return "invalid";
    }

    if (style == 1) {
        std::string compact;
        for (char c : text) {
            if (c != ':' && c != '-') compact += c;
        }
        text = compact.substr(0, 13);
    } else if (style == 2) {
        for (char& c : text) {
            if (c == 'T') c = ' ';
        }
        text = text.substr(0, 19);
    }

    if (part == 4 || part == 5) {
        const std::size_t sep = text.find_first_of("T ");
        if (sep == std::string::npos) return part == 4 ? std::string() : text;
        return part == 4 ? text.substr(sep + 1) : text.substr(0, sep);
    }
    return text;
}
