/*
 * Tests the conversion of instrument time stamps (TRealTime, built with RawData::Time) into
 * TDateTime, whole minutes and ISO or styled text, and back. Results are compared as integer
 * milliseconds from DateUtils, so floating day fractions never meet in EXPECT_EQ. The cases cover
 * fields past their range that carry once, two-digit years, the raising functions beside Try forms
 * that leave their output alone, rounding to the millisecond, and text that reads "invalid"
 * instead of raising. Tests that use CurrentYear depend on the clock when they run.
 */
#include "CorvantilexTimeConversions.h"

#include "DateUtils.h"

#include "RawDataBuilders.h"
#include <gtest/gtest.h>

#include <cmath>

#include <QString>

namespace {

using RawData::Time;

// Reduces a TDateTime to a millisecond count, so two paths to the same instant compare as equal
// integers.
std::int64_t Ms(TDateTime dt)
{
    return DateUtils::ToMilliseconds(dt);
}

// Seconds and milliseconds are zero because every conversion tested with it drops seconds.
std::int64_t MsOf(int y, int mo, int d, int h, int mi)
{
    return Ms(DateUtils::EncodeDateTime(y, mo, d, h, mi, 0, 0));
}

// Reads the wall clock, so expectations built on it move with the date the test runs.
int CurrentYear()
{
    int y, m, d;
    DateUtils::DecodeDate(DateUtils::Now(), y, m, d);
    return y;
}

}  // namespace

// y to mi hold the calendar time expected after carrying; the seconds in the input are never
// expected back.
struct CarryCase {
    const char* name;
    TRealTime in;
    int y, mo, d, h, mi;
};

TEST(RealTimeToDateTime, CarriesOverflowsOnce)
{
    // The expected years fit adding 2000 to any year below 2000: 23 gives 2023 and 1999 gives
    // 3999. Carrying runs through month length: 2023 has 28 February days, so day 31 is three days
    // past and lands on 3 March, while 22:75 carries once to 23:15.
    const CarryCase cases[] = {
        {"two-digit year", Time(23, 5, 1, 12, 30), 2023, 5, 1, 12, 30},
        {"four-digit year", Time(2023, 5, 1, 12, 30), 2023, 5, 1, 12, 30},
        {"two-digit year 0 is 2000", Time(0, 1, 1, 0, 0), 2000, 1, 1, 0, 0},
        {"seconds ignored", Time(2023, 5, 1, 12, 30, 59), 2023, 5, 1, 12, 30},
        {"hour 24 ends April", Time(2023, 4, 30, 24, 0), 2023, 5, 1, 0, 0},
        {"minute 60", Time(2023, 5, 1, 12, 60), 2023, 5, 1, 13, 0},
        {"minute 75 in the day", Time(2023, 5, 1, 22, 75), 2023, 5, 1, 23, 15},
        {"31 February of a common year", Time(2023, 2, 31, 0, 0), 2023, 3, 3, 0, 0},
        {"29 February of a common year", Time(2023, 2, 29, 8, 0), 2023, 3, 1, 8, 0},
        {"29 February of a leap year", Time(24, 2, 29, 8, 0), 2024, 2, 29, 8, 0},
        {"31 April", Time(2023, 4, 31, 0, 0), 2023, 5, 1, 0, 0},
        {"31 December stays", Time(2023, 12, 31, 23, 59), 2023, 12, 31, 23, 59},
        {"year 1999 counts as 3999", Time(1999, 1, 1, 0, 0), 3999, 1, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Ms(RealTimeToDateTime(c.in)), MsOf(c.y, c.mo, c.d, c.h, c.mi));
        // Minutes times 60000 must equal the millisecond count, so the minute count starts from
        // the same zero as DateUtils.
        EXPECT_EQ(RealTimeToMinutes(c.in) * 60000, MsOf(c.y, c.mo, c.d, c.h, c.mi));
        Int64 minutes = 0;
        TDateTime dt = 0;
        ASSERT_TRUE(TryRealTimeToMinutes(c.in, minutes));
        ASSERT_TRUE(TryRealTimeToDateTime(c.in, dt));
        EXPECT_EQ(minutes * 60000, MsOf(c.y, c.mo, c.d, c.h, c.mi));
        EXPECT_EQ(Ms(dt), MsOf(c.y, c.mo, c.d, c.h, c.mi));
    }
}

TEST(RealTimeToDateTime, RaisesWhenCarriedFieldsStillFail)
{
    // In the first case minute 75 carries to hour 24, hour 24 to 1 January day 32, day 32 to month
    // 13, and month 13 has nowhere to go, so it raises.
    const TRealTime cases[] = {
        Time(2023, 12, 31, 23, 75),  // hour 24 -> day 32 -> month 13, no carry into the year
        Time(2023, 13, 1, 0, 0),
        Time(2023, 0, 1, 0, 0),
        Time(2023, 5, 0, 12, 0),
        Time(2023, 12, 32, 0, 0),
    };
    for (const auto& t : cases) {
        EXPECT_THROW(RealTimeToDateTime(t), EConvertError);
        EXPECT_THROW(RealTimeToMinutes(t), EConvertError);
        EXPECT_THROW(RealTimeMinutesBetween(t, Time(2023, 1, 1, 0, 0)), EConvertError);
        EXPECT_THROW(RealTimeToISOText(t), EConvertError);
        // The checks without raising say no and leave the result alone.
        Int64 minutes = 7;
        TDateTime dt = 7;
        EXPECT_FALSE(TryRealTimeToMinutes(t, minutes));
        EXPECT_FALSE(TryRealTimeToDateTime(t, dt));
        EXPECT_EQ(minutes, 7);
        EXPECT_EQ(dt, 7);
    }
}

TEST(RealTimeToDateTime, HugeFieldsDoNotOverflow)
{
    // Every field at 65535 must be refused as out of range, not wrapped around by the carry
    // arithmetic.
    EXPECT_THROW(RealTimeToDateTime(Time(65535, 65535, 65535, 65535, 65535, 65535)), EConvertError);
    Int64 minutes = 0;
    EXPECT_FALSE(TryRealTimeToMinutes(Time(65535, 65535, 65535, 65535, 65535, 65535), minutes));
}

TEST(RealTimeMinutesBetween, WholeMinutesAEarlierOrLater)
{
    // Seconds are dropped on both sides, and the result is the first stamp minus the second, so a
    // later first stamp is positive.
    EXPECT_EQ(RealTimeMinutesBetween(Time(2023, 5, 1, 12, 30, 59), Time(2023, 5, 1, 12, 30, 0)), 0);
    EXPECT_EQ(RealTimeMinutesBetween(Time(2023, 5, 1, 12, 40), Time(2023, 5, 1, 12, 30)), 10);
    EXPECT_EQ(RealTimeMinutesBetween(Time(2023, 5, 1, 12, 30), Time(2023, 5, 1, 12, 40)), -10);
    // Across a year and a leap day; two-digit and four-digit years mix.
    EXPECT_EQ(RealTimeMinutesBetween(Time(24, 3, 1, 0, 0), Time(2023, 3, 1, 0, 0)), 366 * 1440);
    // Many years apart stays exact.
    EXPECT_EQ(RealTimeMinutesBetween(Time(2099, 12, 31, 23, 59), Time(2000, 1, 1, 0, 0)),
              (DateUtils::DaysFromCivil(2099, 12, 31) - DateUtils::DaysFromCivil(2000, 1, 1)) * 1440 + 1439);
}

TEST(DateTimeToRealTime, SplitsAndRoundsToTheMillisecond)
{
    EXPECT_EQ(DateTimeToRealTime(DateUtils::EncodeDateTime(2023, 5, 1, 12, 30, 15, 0)), Time(2023, 5, 1, 12, 30, 15));
    // Just below 12:30:00 by less than half a millisecond reads as 12:30:00.
    const double almost = DateUtils::EncodeDateTime(2023, 5, 1, 12, 30, 0, 0) - 0.0004 / 86400.0;
    // 0.0004 / 86400 of a day is 0.4 ms, under half a millisecond, so rounding lands exactly on
    // 12:30:00.000.
    EXPECT_EQ(DateTimeToRealTime(almost), Time(2023, 5, 1, 12, 30, 0));
    // Just below midnight rolls into the next day and year.
    const double lateNight = DateUtils::EncodeDate(2024, 1, 1) - 0.0002 / 86400.0;
    // 0.2 ms before 2024-01-01 rounds up to midnight, so day, month and year all roll over
    // together.
    EXPECT_EQ(DateTimeToRealTime(lateNight), Time(2024, 1, 1, 0, 0, 0));
    // Round trip through RealTimeToDateTime.
    const TRealTime t = Time(2024, 2, 29, 23, 59);
    EXPECT_EQ(DateTimeToRealTime(RealTimeToDateTime(t)), t);
}

TEST(DateTimeToRealTime, NoNumberGivesZeroTime)
{
    // NaN and 1e300 name no calendar time, and both give the zero-initialised stamp.
    EXPECT_EQ(DateTimeToRealTime(std::nan("")), TRealTime{});
    EXPECT_EQ(DateTimeToRealTime(1e300), TRealTime{});
}

TEST(IncRealTimeMinutes, WholeMinutesAcrossDaysAndYears)
{
    struct Case {
        const char* name;
        TRealTime in;
        int minutes;
        TRealTime out;
    } cases[] = {
        {"new year", Time(2023, 12, 31, 23, 50), 20, Time(2024, 1, 1, 0, 10)},
        {"seconds cleared", Time(2023, 5, 1, 12, 30, 45), 0, Time(2023, 5, 1, 12, 30)},
        {"two-digit year stays two-digit", Time(23, 12, 31, 23, 50), 20, Time(24, 1, 1, 0, 10)},
        {"leap day of a two-digit leap year", Time(24, 2, 28, 23, 0), 60, Time(24, 2, 29, 0, 0)},
        {"two-digit year 0 is a leap year", Time(0, 2, 28, 23, 0), 60, Time(0, 2, 29, 0, 0)},
        {"many days", Time(2023, 1, 1, 0, 0), 1440 * 365, Time(2024, 1, 1, 0, 0)},
        // Repeated small steps never drift.
        {"one minute", Time(2023, 3, 31, 23, 59), 1, Time(2023, 4, 1, 0, 0)},
        // Out-of-range fields carry instead of raising.
        {"hour 24", Time(2023, 4, 30, 24, 0), 0, Time(2023, 5, 1, 0, 0)},
        {"month 13", Time(2023, 13, 1, 0, 0), 0, Time(2024, 1, 1, 0, 0)},
    };
    // Unlike RealTimeToDateTime, out-of-range fields carry here without raising. Two-digit years
    // come back two-digit, and year 0 counts as the leap year 2000.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IncRealTimeMinutes(c.in, c.minutes), c.out);
    }

    TRealTime t = Time(2023, 1, 1, 0, 0);
    // 4320 steps of one minute from 1 January 00:00 must land on exactly 4 January 00:00.
    for (int i = 0; i < 1440 * 3; ++i) t = IncRealTimeMinutes(t, 1);
    EXPECT_EQ(t, Time(2023, 1, 4, 0, 0));
}

TEST(CorrectLeapDay, OnlyTheMissingLeapDayMoves)
{
    // Only 29 February of a year that isn't a leap year moves, to 1 March, and the time of day
    // including seconds stays. Years 23 and 24 are tested as stored: 24 divides by 4, 23 does not.
    EXPECT_EQ(CorrectLeapDay(Time(2023, 2, 29, 10, 5, 7)), Time(2023, 3, 1, 10, 5, 7));
    EXPECT_EQ(CorrectLeapDay(Time(2024, 2, 29, 10, 5)), Time(2024, 2, 29, 10, 5));
    EXPECT_EQ(CorrectLeapDay(Time(23, 2, 29, 0, 0)), Time(23, 3, 1, 0, 0));
    EXPECT_EQ(CorrectLeapDay(Time(24, 2, 29, 0, 0)), Time(24, 2, 29, 0, 0));
    // The year is tested as stored: 1900 is no leap year, 2000 is.
    EXPECT_EQ(CorrectLeapDay(Time(1900, 2, 29, 0, 0)), Time(1900, 3, 1, 0, 0));
    EXPECT_EQ(CorrectLeapDay(Time(2000, 2, 29, 0, 0)), Time(2000, 2, 29, 0, 0));
    EXPECT_EQ(CorrectLeapDay(Time(2023, 2, 28, 0, 0)), Time(2023, 2, 28, 0, 0));
}

TEST(RealTimeToText, StylesAndParts)
{
    const TRealTime t = Time(2023, 5, 1, 12, 30, 42);
    struct Case {
        Byte part, style;
        const char* text;
    } cases[] = {
        {3, 0, "2023-05-01T12:30:00Z"}, {3, 1, "20230501T1230"},  {3, 2, "2023-05-01 12:30:00"},
        {4, 0, "12:30:00Z"},            {4, 1, "1230"},           {4, 2, "12:30:00"},
        {5, 0, "2023-05-01"},           {5, 1, "20230501"},       {5, 2, "2023-05-01"},
    };
    // Part 3 is date and time, 4 is time only, 5 is date only. Style 0 is ISO with Z, 1 is compact
    // with no separators and no seconds, 2 is separated by a space. The 42 seconds always print as
    // 00.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.part) + "/" + std::to_string(c.style));
        EXPECT_EQ(RealTimeToText(c.part, c.style, t), c.text);
    }
    EXPECT_EQ(RealTimeToText(3, 2, Time(23, 5, 1, 12, 30)), "2023-05-01 12:30:00");
    // Day 31 passes the check in every month and then carries.
    EXPECT_EQ(RealTimeToText(3, 2, Time(2023, 2, 31, 0, 0)), "2023-03-03 00:00:00");
    // Day 29 passes the day check, then 29 February 2023 carries to 1 March.
    EXPECT_EQ(RealTimeToText(3, 2, Time(2023, 2, 29, 0, 0)), "2023-03-01 00:00:00");
}

TEST(RealTimeToText, InvalidFieldsGiveInvalidNeverRaise)
{
    const TRealTime cases[] = {
        Time(2023, 5, 1, 24, 0),           Time(2023, 5, 1, 12, 60),          Time(2023, 5, 0, 12, 0),
        Time(2023, 5, 32, 12, 0),          Time(2023, 0, 1, 12, 0),           Time(2023, 13, 1, 12, 0),
        Time(CurrentYear() + 2, 1, 1, 0, 0), Time(65535, 65535, 65535, 65535, 65535),
    };
    for (const auto& t : cases) {
        // Each style gives "invalid" for hour 24, minute 60, day 0 or 32, month 0 or 13, a year
        // two ahead of the clock, and fields of 65535.
        for (Byte style : {0, 1, 2}) EXPECT_EQ(RealTimeToText(3, style, t), "invalid");
    }
    // Seconds are not checked.
    EXPECT_EQ(RealTimeToText(3, 2, Time(2023, 5, 1, 12, 30, 99)), "2023-05-01 12:30:00");
}

TEST(RealTimeToText, StampsOfTheNextYearAreDates)
{
    // An instrument clock ahead across New Year stamps records of the year
    // after the computer's: shown as dates in every style and part.
    const int next = CurrentYear() + 1;
    // The year after the clock's is accepted in every style and part, unlike the year after that.
    const QString y = QString::number(next);
    struct Case {
        Byte part, style;
        QString text;
    } cases[] = {
        {3, 0, y + "-01-01T00:10:00Z"}, {3, 1, y + "0101T0010"}, {3, 2, y + "-01-01 00:10:00"},
        {4, 2, "00:10:00"},             {5, 2, y + "-01-01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QString::fromStdString(RealTimeToText(c.part, c.style, Time(next, 1, 1, 0, 10))), c.text)
            << int(c.part) << "/" << int(c.style);
    // The last minute of next year is still shown as a date.
    EXPECT_EQ(RealTimeToText(3, 2, Time(next, 12, 31, 23, 59)), y.toStdString() + "-12-31 23:59:00");
}

TEST(DateTimeToISOText, DropsMilliseconds)
{
    // The 678 ms are cut off, not rounded, so 15.678 seconds prints as 15.
    EXPECT_EQ(DateTimeToISOText(DateUtils::EncodeDateTime(2023, 5, 1, 12, 30, 15, 678)), "2023-05-01T12:30:15Z");
    EXPECT_EQ(RealTimeToISOText(Time(23, 5, 1, 12, 30)), "2023-05-01T12:30:00Z");
    EXPECT_EQ(DateTimeToISOText(std::nan("")), "invalid");
    EXPECT_EQ(DateTimeToISOText(1e300), "invalid");
}

TEST(IsInRange, Bounds)
{
    // Both bounds are inclusive, so 0 and 59 pass while -1 and 60 fail.
    EXPECT_TRUE(IsInRange(0, 0, 59));
    EXPECT_TRUE(IsInRange(59, 0, 59));
    EXPECT_FALSE(IsInRange(60, 0, 59));
    EXPECT_FALSE(IsInRange(-1, 0, 59));
}
