#include "InstrumentAdapter.h"

#include "CorvantilexTimeConversions.h"
#include "DateUtils.h"

#include "RawDataBuilders.h"
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>

namespace {

using RawData::Time;

TDateTime At(int hour, int min, int sec = 0, int ms = 0)
{
    return DateUtils::EncodeDateTime(2023, 5, 1, hour, min, sec, ms);
}

// A valid set with one record per clock time (1 May 2023), interval 10.
TMeasurementData MakeSet(const std::vector<TRealTime>& times, Byte interval = 10)
{
    TMeasurementData d;
    d.Valid = true;
    for (const auto& t : times) {
        TMeasurementRecord r;
        r.SampleTimeStamp = t;
        r.SampleInterval = interval;
        d.Data.push_back(r);
    }
    d.NumberOfRecords = static_cast<Word>(d.Data.size());
    return d;
}

TMeasurementData TenTwentyThirty()
{
    return MakeSet({Time(2023, 5, 1, 10, 0), Time(2023, 5, 1, 10, 10), Time(23, 5, 1, 10, 20)});
}

// The record-by-record walk, written out independently from the record
// times as converted, to check the fast look-up against.
std::optional<int> ReferenceWalk(const std::vector<std::int64_t>& t, std::int64_t time)
{
    const std::size_t n = t.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i == 0 && t[0] >= time) return 0;
        if (i == n - 1 && time >= t[i]) return static_cast<int>(i);
        if (time == t[i]) return static_cast<int>(i);
        if (i + 1 < n && t[i] < time && t[i + 1] > time) {
            const auto before = time - t[i];
            const auto after = t[i + 1] - time;
            return static_cast<int>(before < after ? i : i + 1);
        }
    }
    return std::nullopt;
}

}  // namespace

TEST(GetNearestIndex, NearestRecordTiesGoToTheLater)
{
    const TMeasurementData d = TenTwentyThirty();
    const TRecordTimes times(d);
    ASSERT_TRUE(times.Ascending());
    struct Case {
        TDateTime time;
        Integer index;
    } cases[] = {
        {At(10, 5), 1},  {At(10, 4), 0},  {At(10, 16), 2}, {At(9, 0), 0},       {At(11, 0), 2},
        {At(10, 10), 1}, {At(10, 0), 0},  {At(10, 20), 2}, {At(10, 4, 59, 999), 0},
        {At(10, 5, 0, 1), 1},
        {DateUtils::EncodeDate(1990, 1, 1), 0}, {DateUtils::EncodeDate(2100, 1, 1), 2},
        // Far outside any calendar: still ordered before or after every record.
        {5.0e11, 2}, {-5.0e11, 0}, {1.0e300, 2}, {-1.0e300, 0},
        {std::numeric_limits<double>::infinity(), 2}, {-std::numeric_limits<double>::infinity(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(GetNearestIndex(d, c.time), c.index);
        EXPECT_EQ(GetNearestIndex(times, c.time), c.index);
    }
}

TEST(GetNearestIndex, TieDecidedInMillisecondsNotFloatingNoise)
{
    // 10:05 built by adding a float fraction to 10:00 lands a hair off the
    // exact midpoint in double arithmetic; the tie must still go to 10:10.
    const TMeasurementData d = TenTwentyThirty();
    const TDateTime noisy = At(10, 0) + 5.0 / 1440.0;
    EXPECT_EQ(GetNearestIndex(d, noisy), 1);
    EXPECT_EQ(GetNearestIndex(d, At(10, 15) - 1e-12), 2);
}

TEST(GetNearestIndex, InvalidEmptyAndOutOfOrderSets)
{
    TMeasurementData invalid = TenTwentyThirty();
    invalid.Valid = false;
    EXPECT_EQ(GetNearestIndex(invalid, At(10, 20)), 0);
    EXPECT_EQ(GetNearestIndex(TMeasurementData{}, At(10, 20)), 0);

    TMeasurementData empty;
    empty.Valid = true;
    EXPECT_THROW(GetNearestIndex(empty, At(10, 0)), ENearestIndexError);
    try {
        GetNearestIndex(empty, At(10, 0));
    } catch (const ENearestIndexError& e) {
        EXPECT_STREQ(e.what(), "Error in function GetNearestIndex.");
    }

    // A count beyond the record list is never followed.
    TMeasurementData shortList = TenTwentyThirty();
    shortList.NumberOfRecords = 1000;
    EXPECT_EQ(GetNearestIndex(shortList, At(12, 0)), 2);

    // Descending: the walk answers at the first record when the time is at or
    // before it; otherwise nothing brackets the time and the walk ends at the
    // last record.
    const TMeasurementData desc = MakeSet({Time(2023, 5, 1, 10, 20), Time(2023, 5, 1, 10, 10), Time(2023, 5, 1, 10, 0)});
    EXPECT_FALSE(TRecordTimes(desc).Ascending());
    EXPECT_EQ(GetNearestIndex(desc, At(10, 30)), 2);
    EXPECT_EQ(GetNearestIndex(desc, At(10, 0)), 0);
    EXPECT_EQ(GetNearestIndex(desc, At(9, 0)), 0);
    EXPECT_EQ(GetNearestIndex(desc, At(10, 10)), 0);

    // A clock step back inside the set.
    const TMeasurementData step =
        MakeSet({Time(2023, 5, 1, 10, 0), Time(2023, 5, 1, 10, 30), Time(2023, 5, 1, 10, 10), Time(2023, 5, 1, 10, 40)});
    EXPECT_EQ(GetNearestIndex(step, At(10, 20)), 1);  // bracketed by records 0 and 1
    EXPECT_EQ(GetNearestIndex(step, At(10, 35)), 3);  // 10:30 < t < 10:10 fails, then 10:10 < t < 10:40
    EXPECT_EQ(GetNearestIndex(step, At(10, 50)), 3);

    // A time that is no number compares false with every record.
    EXPECT_THROW(GetNearestIndex(step, std::nan("")), ENearestIndexError);
    EXPECT_THROW(GetNearestIndex(TenTwentyThirty(), std::nan("")), ENearestIndexError);
}

TEST(GetNearestIndex, ImpossibleTimeStampEndsWithTheLookupError)
{
    // Month 13 cannot be converted: look-ups that must read it fail with the
    // routine's own error, look-ups answered before it still work.
    const TMeasurementData d = MakeSet({Time(2023, 5, 1, 10, 0), Time(2023, 5, 1, 10, 10), Time(2023, 13, 1, 10, 20)});
    const TRecordTimes times(d);
    EXPECT_FALSE(times.Convertible(2));
    EXPECT_EQ(GetNearestIndex(times, At(9, 0)), 0);
    EXPECT_EQ(GetNearestIndex(times, At(10, 4)), 0);
    EXPECT_THROW(GetNearestIndex(times, At(10, 30)), ENearestIndexError);
}

TEST(GetNearestIndex, BinarySearchMatchesTheWalk)
{
    std::mt19937 rng(12345);
    for (int round = 0; round < 200; ++round) {
        const int n = 1 + static_cast<int>(rng() % 60);
        std::vector<TRealTime> stamps;
        TRealTime t = Time(2023, 12, 31, 22, 0);
        const bool ordered = round % 4 != 0;
        for (int i = 0; i < n; ++i) {
            stamps.push_back(t);
            // Steps of 0 (duplicates), 1, 10 or 60 minutes, across midnight and the new year.
            static const int steps[] = {0, 1, 10, 10, 60};
            t = IncRealTimeMinutes(t, steps[rng() % 5]);
            if (!ordered && rng() % 5 == 0) t = IncRealTimeMinutes(Time(2023, 12, 31, 21, 0), static_cast<int>(rng() % 300));
        }
        const TMeasurementData d = MakeSet(stamps);
        const TRecordTimes times(d);
        std::vector<std::int64_t> ms;
        for (const auto& s : stamps) ms.push_back(DateUtils::ToMilliseconds(RealTimeToDateTime(s)));

        for (int q = 0; q < 50; ++q) {
            // Query times on exact stamps, exact midpoints and in between.
            const std::int64_t base = ms[rng() % ms.size()];
            const std::int64_t offsets[] = {0, 30000, -30000, 300000, -300000, 1, -1, 7200000};
            const std::int64_t qms = base + offsets[rng() % 8];
            const TDateTime qt = DateUtils::FromMilliseconds(qms);
            const auto expected = ReferenceWalk(ms, qms);
            if (expected) {
                ASSERT_EQ(GetNearestIndex(times, qt), *expected) << "round " << round << " query " << qms;
                ASSERT_EQ(GetNearestIndex(d, qt), *expected);
            } else {
                ASSERT_THROW(GetNearestIndex(times, qt), ENearestIndexError);
            }
        }
    }
}

TEST(StepTime, StartOfTheNearestRecordsInterval)
{
    TMeasurementData d = TenTwentyThirty();
    d.Data[1].SampleInterval = 30;
    // Nearest to record 0: record 0's time minus its interval, whatever Time was.
    EXPECT_EQ(DateUtils::ToMilliseconds(StepTime(d, -1, At(9, 0))), DateUtils::ToMilliseconds(At(9, 50)));
    EXPECT_EQ(DateUtils::ToMilliseconds(StepTime(d, -1, At(10, 3))), DateUtils::ToMilliseconds(At(9, 50)));
    // Nearer to another record: Time minus that record's interval.
    EXPECT_EQ(DateUtils::ToMilliseconds(StepTime(d, -1, At(10, 7))), DateUtils::ToMilliseconds(At(9, 37)));
    EXPECT_EQ(DateUtils::ToMilliseconds(StepTime(d, -1, At(10, 18))), DateUtils::ToMilliseconds(At(10, 8)));
    EXPECT_EQ(DateUtils::ToMilliseconds(StepTime(d, 2, At(10, 18))), DateUtils::ToMilliseconds(At(10, 38)));
    // Across midnight, exactly.
    const TMeasurementData night = MakeSet({Time(2023, 5, 2, 0, 5)}, 10);
    EXPECT_EQ(DateUtils::ToMilliseconds(StepTime(night, -1, At(0, 0))),
              DateUtils::ToMilliseconds(DateUtils::EncodeDateTime(2023, 5, 1, 23, 55, 0, 0)));

    TMeasurementData empty;
    empty.Valid = true;
    EXPECT_THROW(StepTime(empty, -1, At(10, 0)), ENearestIndexError);
    EXPECT_EQ(StepTime(TMeasurementData{}, -1, At(10, 0)), At(10, 0));
}

TEST(GetMaxValue, LargestValuePlusErrorOverAClampedRange)
{
    TMeasurementData d = MakeSet({Time(2023, 5, 1, 10, 0), Time(2023, 5, 1, 10, 10), Time(2023, 5, 1, 10, 20)});
    auto& a = d.Data[0].RadonValues;
    auto& b = d.Data[1].RadonValues;
    a.Radon = 100; a.RadonError = 10;
    b.Radon = 80;  b.RadonError = 50;
    a.RadonFast = 5; a.RadonFastError = 20;
    a.Thoron = 7; a.ThoronError = 100;
    a.RadonEEC = 40; a.RadonPAECError = 50; a.RadonPAEC = 2;
    b.ThoronPAEC = 3; b.ThoronPAECError = 10;
    // Record 2 keeps -1.0 everywhere (no value).

    EXPECT_DOUBLE_EQ(GetMaxValue(0, 2, 1, d), 120.0);
    EXPECT_DOUBLE_EQ(GetMaxValue(0, 0, 1, d), 110.0);
    EXPECT_DOUBLE_EQ(GetMaxValue(0, 2, 2, d), 6.0);
    EXPECT_DOUBLE_EQ(GetMaxValue(0, 2, 3, d), 14.0);
    EXPECT_DOUBLE_EQ(GetMaxValue(0, 2, 4, d), 60.0);  // EEC with the PAEC error
    EXPECT_DOUBLE_EQ(GetMaxValue(0, 2, 5, d), 3.0);
    EXPECT_DOUBLE_EQ(GetMaxValue(0, 2, 6, d), 3.3);
    EXPECT_EQ(GetMaxValue(2, 2, 1, d), 0.0);   // only entries without a value
    EXPECT_EQ(GetMaxValue(0, 2, 7, d), 0.0);   // unknown quantity
    EXPECT_EQ(GetMaxValue(0, 2, 0, d), 0.0);
    EXPECT_EQ(GetMaxValue(2, 1, 1, d), 0.0);   // Last before First

    // Indices outside the set read nothing beyond it.
    EXPECT_DOUBLE_EQ(GetMaxValue(-5, NoRecordIndex, 1, d), 120.0);
    EXPECT_DOUBLE_EQ(GetMaxValue(1, 1000000, 1, d), 120.0);
    EXPECT_EQ(GetMaxValue(NoRecordIndex, NoRecordIndex, 1, d), 0.0);
    EXPECT_EQ(GetMaxValue(0, NoRecordIndex, 1, TMeasurementData{}), 0.0);
    d.NumberOfRecords = 60000;  // count beyond the list
    EXPECT_DOUBLE_EQ(GetMaxValue(0, NoRecordIndex, 1, d), 120.0);
}
