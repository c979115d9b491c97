/*
 * Tests the DateUtils conversions between calendar dates and times and a serial number, where
 * whole days count from 1899-12-30 and the time of day is the fraction. The tests check the
 * calendar's validity rules and that EncodeDate throws EConvertError where TryEncodeDate reports
 * false. Decoding rounds to the millisecond and carries into seconds, days and months. Millisecond
 * counts and Unix seconds are checked as exact inverses, with Unix seconds taken as UTC and no
 * zone shift. IncMinutes is checked to step without accumulated floating error.
 */
#include "DateUtils.h"

#include <gtest/gtest.h>

using namespace DateUtils;

namespace {

TEST(DateUtils, CalendarRules)
{
    struct C {
        int y, m, d;
        bool valid;
    };
    // 1900 is a century year and not a leap year, while 2000 is. Only years 1 to 9999 are valid.
    const C cases[] = {
        {2024, 2, 29, true}, {2023, 2, 29, false}, {1900, 2, 29, false}, {2000, 2, 29, true},
        {2024, 4, 31, false}, {2024, 12, 31, true}, {2024, 13, 1, false}, {2024, 0, 1, false},
        {1, 1, 1, true},      {9999, 12, 31, true}, {10000, 1, 1, false}, {0, 12, 31, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidDate(c.y, c.m, c.d), c.valid) << c.y << "-" << c.m << "-" << c.d;
        double r = -1;
        EXPECT_EQ(TryEncodeDate(c.y, c.m, c.d, r), c.valid);
        // Each date that IsValidDate rejects must also make EncodeDate throw.
        if (!c.valid) { EXPECT_THROW(EncodeDate(c.y, c.m, c.d), EConvertError); }
    }
    EXPECT_EQ(DaysInMonth(2023, 2), 28);
    // An invalid month gives 0 days rather than throwing.
    EXPECT_EQ(DaysInMonth(2023, 13), 0);
    EXPECT_FALSE(IsValidTime(24, 0, 0, 0));
    EXPECT_FALSE(IsValidTime(0, 0, 0, 1000));
    EXPECT_THROW(EncodeTime(23, 60, 0, 0), EConvertError);
}

TEST(DateUtils, KnownSerialNumbers)
{
    // The serial numbers every TDateTime reader agrees on.
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    // Day 0 is 1899-12-30, so 1899-12-31 is 1 and 1900-01-01 is 2.
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
    EXPECT_EQ(EncodeDate(1970, 1, 1), 25569.0);
    EXPECT_EQ(EncodeDate(2000, 1, 1), 36526.0);
    EXPECT_EQ(EncodeDate(1899, 12, 29), -1.0);
    EXPECT_EQ(EncodeDate(1, 1, 1), -693593.0);
    EXPECT_DOUBLE_EQ(EncodeDateTime(2000, 1, 1, 18, 0, 0, 0), 36526.75);
    // Before the epoch the time of day counts away from zero.
    EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
}

TEST(DateUtils, DecodeRoundsToTheMillisecond)
{
    int y, mo, d, h, mi, s, ms;
    // 0.4 ms past 12:29:59.999 rounds down and stays there. At 0.6 ms the rounding carries the
    // millisecond up into 12:30:00.000.
    DecodeDateTime(EncodeDateTime(2024, 2, 29, 12, 29, 59, 999) + 0.4 / 86400000.0, y, mo, d, h, mi, s, ms);
    EXPECT_EQ(std::vector<int>({y, mo, d, h, mi, s, ms}), std::vector<int>({2024, 2, 29, 12, 29, 59, 999}));
    DecodeDateTime(EncodeDateTime(2024, 2, 29, 12, 29, 59, 999) + 0.6 / 86400000.0, y, mo, d, h, mi, s, ms);
    EXPECT_EQ(std::vector<int>({h, mi, s, ms}), std::vector<int>({12, 30, 0, 0}));
    // Rounding up at midnight carries into the next day and month.
    DecodeDateTime(EncodeDate(2024, 2, 29) + 0.9999999999, y, mo, d, h, mi, s, ms);
    EXPECT_EQ(std::vector<int>({y, mo, d, h}), std::vector<int>({2024, 3, 1, 0}));
    // ... also before 1899-12-30, where the fraction still counts forward.
    DecodeDateTime(-1.9999999999, y, mo, d, h, mi, s, ms);
    // Day -1 with a fraction of .9999999999 rounds up to the start of day 0, which is 1899-12-30.
    EXPECT_EQ(std::vector<int>({y, mo, d, h, mi}), std::vector<int>({1899, 12, 30, 0, 0}));
    DecodeDateTime(-1.25, y, mo, d, h, mi, s, ms);
    EXPECT_EQ(std::vector<int>({y, mo, d, h}), std::vector<int>({1899, 12, 29, 6}));
}

TEST(DateUtils, MillisecondsRoundTrip)
{
    for (double dt : {0.0, 1.5, 45000.123456789, -1.25, -700000.75, EncodeDateTime(2024, 12, 31, 23, 59, 59, 999)}) {
        const std::int64_t ms = ToMilliseconds(dt);
        EXPECT_EQ(ToMilliseconds(FromMilliseconds(ms)), ms) << dt;
    }
    // A linear count: one millisecond before the epoch is the previous day.
    EXPECT_EQ(ToMilliseconds(-1.25), -18 * 3600000LL);
    EXPECT_DOUBLE_EQ(FromMilliseconds(-18 * 3600000LL), -1.25);
    // One millisecond before the epoch is 23:59:59.999 on day -1. Its fraction is counted away
    // from zero, giving -1 - 86399999/86400000.
    EXPECT_DOUBLE_EQ(FromMilliseconds(-1), -1.0 - 86399999.0 / 86400000.0);
    EXPECT_EQ(ToMilliseconds(EncodeDateTime(2000, 1, 1, 0, 0, 0, 1)), 36526LL * 86400000 + 1);
}

TEST(DateUtils, IncMinutesIsExact)
{
    const double t = EncodeDateTime(2023, 12, 31, 23, 50, 0, 0);
    EXPECT_EQ(IncMinutes(t, 20), EncodeDateTime(2024, 1, 1, 0, 10, 0, 0));
    EXPECT_EQ(IncMinutes(t, -24 * 60), EncodeDateTime(2023, 12, 30, 23, 50, 0, 0));
    EXPECT_EQ(IncMinutes(EncodeDateTime(2024, 3, 1, 0, 5, 0, 0), -10), EncodeDateTime(2024, 2, 29, 23, 55, 0, 0));
    // A year of 10-minute steps lands exactly, no floating drift.
    double x = EncodeDate(2024, 1, 1);
    // 366 × 144 = 52704 steps of ten minutes make the 366 days of leap year 2024.
    for (int i = 0; i < 366 * 144; ++i) x = IncMinutes(x, 10);
    EXPECT_EQ(x, EncodeDate(2025, 1, 1));
}

TEST(DateUtils, UnixSecondsAreUtcWithoutZoneShift)
{
    EXPECT_EQ(ToUnixSeconds(EncodeDate(1970, 1, 1)), 0.0);
    // A spring-forward hour in Europe exists here as any other.
    const double dst = EncodeDateTime(2024, 3, 31, 2, 30, 0, 0);
    // 25569 days × 86400 reach 1970, and the remaining 2024 days and 02:30 are added as UTC. The
    // local clock change on that morning plays no part.
    EXPECT_EQ(ToUnixSeconds(dst), 1711852200.0);
    EXPECT_EQ(FromUnixSeconds(1711852200.0), dst);
    EXPECT_EQ(FromUnixSeconds(-86400.0), EncodeDate(1969, 12, 31));
}

}  // namespace
