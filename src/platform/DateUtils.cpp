/*
 * Converts between calendar fields and TDateTime doubles through whole-day and whole-millisecond
 * integers. Two internal routines map dates to and from days since 1970-01-01, and DaysFromCivil
 * and CivilFromDays shift them by UnixEpochDays to count from 1899-12-30. Encoding checks the
 * fields, then joins the day count and the day fraction; decoding truncates to the day, rounds the
 * fraction to milliseconds and carries a full day into the date. FromUnixSeconds and IncMinutes
 * rebuild their result through EncodeDateTime, so they raise EConvertError when the result leaves
 * years 1 to 9999.
 */
#include "DateUtils.h"

#include <QDateTime>
#include <cmath>

namespace DateUtils {

namespace {
constexpr std::int64_t MsPerDay = 86400000;
// Days from 1970-01-01 to 1899-12-30.
constexpr std::int64_t UnixEpochDays = 25569;

// Howard Hinnant's days_from_civil, counted from 1970-01-01.
std::int64_t daysFromCivil1970(std::int64_t y, unsigned m, unsigned d)
{
    // January and February count as the last months of the previous year, so a leap day falls at
    // the end of the counted year.
    y -= m <= 2;
    // Rounds the 400-year era down for negative years as well, so yoe stays in 0..399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the algorithm's offset from its day zero, 1 March of year 0, to 1970-01-01.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays1970(std::int64_t z, int& y, int& m, int& d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Removes the leap days contained in doe before dividing by 365, so the last day of a leap
    // year still lands in its own year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // March-based months 11 and 12 are January and February of the next calendar year.
    y = static_cast<int>(yy + (m <= 2));
}
}  // namespace

bool IsLeapYear(int year)
{
    // 1900 is not a leap year, 2000 is.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    if (month == 2 && IsLeapYear(year)) return 29;
    return days[month - 1];
}

bool IsValidDate(int year, int month, int day)
{
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

bool IsValidTime(int hour, int min, int sec, int msec)
{
    return hour >= 0 && hour < 24 && min >= 0 && min < 60 && sec >= 0 && sec < 60 && msec >= 0 && msec < 1000;
}

std::int64_t DaysFromCivil(int year, int month, int day)
{
    // 1970-01-01 gives 0 + 25569 = 25569, and 1899-12-30 gives -25569 + 25569 = 0.
    return daysFromCivil1970(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + UnixEpochDays;
}

void CivilFromDays(std::int64_t days, int& year, int& month, int& day)
{
    civilFromDays1970(days - UnixEpochDays, year, month, day);
}

bool TryEncodeDate(int year, int month, int day, double& result)
{
    if (!IsValidDate(year, month, day)) return false;
    result = static_cast<double>(DaysFromCivil(year, month, day));
    return true;
}

double EncodeDate(int year, int month, int day)
{
    double r = 0;
    if (!TryEncodeDate(year, month, day, r)) throw EConvertError("Invalid argument to date encode");
    return r;
}

double EncodeTime(int hour, int min, int sec, int msec)
{
    if (!IsValidTime(hour, min, sec, msec)) throw EConvertError("Invalid argument to time encode");
    // 12:00:00.000 is 43200000 ms, which gives 0.5 of a day.
    const std::int64_t ms = ((static_cast<std::int64_t>(hour) * 60 + min) * 60 + sec) * 1000 + msec;
    return static_cast<double>(ms) / static_cast<double>(MsPerDay);
}

double EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec)
{
    // 1899-12-29 06:00 has d = -1 and t = 0.25, so the value is -1.25, not -0.75.
    const double d = EncodeDate(year, month, day);
    const double t = EncodeTime(hour, min, sec, msec);
    // Before 1899-12-30 the fraction counts away from zero, as TDateTime does.
    return d >= 0 ? d + t : d - t;
}

std::int64_t ToMilliseconds(double dt)
{
    // Rounds to the nearest millisecond, so 0.5 gives 43200000 exactly.
    if (dt >= 0) return static_cast<std::int64_t>(std::llround(dt * MsPerDay));
    // Before 1899-12-30 the time of day is a positive fraction below the day.
    const double whole = std::trunc(dt);
    // -1.25 gives -86400000 + 21600000 = -64800000, six hours after the start of day -1.
    return static_cast<std::int64_t>(whole) * MsPerDay +
           static_cast<std::int64_t>(std::llround(std::fabs(dt - whole) * MsPerDay));
}

double FromMilliseconds(std::int64_t ms)
{
    // Whole days rounded down, so the time of day is never negative.
    std::int64_t days = ms / MsPerDay;
    // Integer division truncates toward zero, so a negative remainder is moved into the day below.
    std::int64_t rest = ms % MsPerDay;
    if (rest < 0) {
        rest += MsPerDay;
        --days;
    }
    // Before 1899-12-30 the fraction counts away from zero, as TDateTime does.
    const double fraction = static_cast<double>(rest) / MsPerDay;
    // -64800000 gives days -1 and rest 21600000, so the value is -1.25, the inverse of
    // ToMilliseconds.
    return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

void DecodeDateTime(double dt, int& year, int& month, int& day, int& hour, int& min, int& sec, int& msec)
{
    const double whole = std::trunc(dt);
    std::int64_t days = static_cast<std::int64_t>(whole);
    // fabs because a negative value still carries a positive time of day.
    std::int64_t ms = static_cast<std::int64_t>(std::llround(std::fabs(dt - whole) * MsPerDay));
    // 0.9999999999 rounds to 86400000 ms and becomes 00:00:00.000 of day 1.
    if (ms >= MsPerDay) {
        // The time of day rounded up to midnight: the next calendar day, also
        // before 1899-12-30 where the fraction counts forward from the day.
        ms -= MsPerDay;
        days += 1;
    }
    CivilFromDays(days, year, month, day);
    hour = static_cast<int>(ms / 3600000);
    min = static_cast<int>(ms / 60000 % 60);
    sec = static_cast<int>(ms / 1000 % 60);
    msec = static_cast<int>(ms % 1000);
}

void DecodeDate(double dt, int& year, int& month, int& day)
{
    int h, mi, s, ms;
    DecodeDateTime(dt, year, month, day, h, mi, s, ms);
}

void DecodeTime(double dt, int& hour, int& min, int& sec, int& msec)
{
    int y, mo, d;
    DecodeDateTime(dt, y, mo, d, hour, min, sec, msec);
}

double ToUnixSeconds(double dt)
{
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(dt, y, mo, d, h, mi, s, ms);
    const std::int64_t days = DaysFromCivil(y, mo, d) - UnixEpochDays;
    // 25569.5 decodes to 1970-01-01 12:00, which gives 43200 seconds.
    return static_cast<double>(days * 86400 + h * 3600 + mi * 60 + s) + ms / 1000.0;
}

double FromUnixSeconds(double seconds)
{
    // Rounded to milliseconds first, then split with the day rounded down, so -1 second is
    // 23:59:59 of the day before 1970-01-01.
    const std::int64_t ms = static_cast<std::int64_t>(std::llround(seconds * 1000.0));
    std::int64_t days = ms / MsPerDay;
    std::int64_t rest = ms % MsPerDay;
    if (rest < 0) {
        rest += MsPerDay;
        --days;
    }
    int y, mo, d;
    CivilFromDays(days + UnixEpochDays, y, mo, d);
    const int h = static_cast<int>(rest / 3600000), mi = static_cast<int>(rest / 60000 % 60),
              s = static_cast<int>(rest / 1000 % 60), msec = static_cast<int>(rest % 1000);
    return EncodeDateTime(y, mo, d, h, mi, s, msec);
}

double IncMinutes(double dt, std::int64_t minutes)
{
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(dt, y, mo, d, h, mi, s, ms);
    std::int64_t days = DaysFromCivil(y, mo, d);
    // tod may leave 0..MsPerDay after adding the minutes, in either direction.
    std::int64_t tod = (static_cast<std::int64_t>(h) * 60 + mi) * 60000 + s * 1000 + ms + minutes * 60000;
    // Rounds the day count down: tod = -60000 moves one day back.
    days += tod >= 0 ? tod / MsPerDay : -((-tod + MsPerDay - 1) / MsPerDay);
    // tod then lies in 0..MsPerDay: 00:00 minus one minute gives -60000 + 86400000 = 86340000,
    // which is 23:59 of the day before.
    tod -= (tod >= 0 ? tod / MsPerDay : -((-tod + MsPerDay - 1) / MsPerDay)) * MsPerDay;
    CivilFromDays(days, y, mo, d);
    return EncodeDateTime(y, mo, d, static_cast<int>(tod / 3600000), static_cast<int>(tod / 60000 % 60),
                          static_cast<int>(tod / 1000 % 60), static_cast<int>(tod % 1000));
}

double Now()
{
    // The local wall-clock fields are encoded as they are, with no zone conversion.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    return EncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
}

}  // namespace DateUtils
