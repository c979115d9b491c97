// The shared data object: campaigns and breaks, sensor validity, dose
// coefficients, clipping and coverage of periods, chart cursor, and that a
// new data set or a failed evaluation never mixes with the previous one.
#include "SharedData.h"

#include "CorvantilexTimeConversions.h"
#include "PhysicalUnits.h"
#include "EvaluationTestUtil.h"
#include "RawDataBuilders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace RawData;

namespace {

using EvalTest::At;
using EvalTest::Units;

// Pellix type 2 records stamped at the given minutes after 10:00 with a
// 10-minute interval.
TCorvantilexBasicData Stamped(const std::vector<int>& minutes, Byte interval = 10)
{
    Builder b(2, 2, 7);
    b.Calibration(1000);
    // Stamps follow the vector's order and are not sorted, so a case can step the clock back or
    // repeat a stamp; every record carries Counter(60), so the cases differ only in stamps and
    // intervals.
    for (int m : minutes) b.Record(After(Time(2024, 3, 1, 10, 0), m), interval, Counter(60));
    return b.Build();
}

// Builds the expected campaign list from (start index, record count) pairs; {0, 3} covers records
// 0..2.
std::vector<TCampaign> Campaigns(std::initializer_list<std::pair<int, int>> list)
{
    std::vector<TCampaign> out;
    for (auto [s, l] : list) out.push_back(TCampaign{s, l});
    return out;
}

}  // namespace

TEST(SharedData, StartsEmptyWithDefaultCoefficients)
{
    TSharedData sd;
    EXPECT_FALSE(sd.Valid());
    // A fresh object reports chart index 0, whereas loading a data set sets it to -1 (see
    // NextDataSetLeaksNothingOfThePrevious).
    EXPECT_EQ(sd.ChartIndex(), 0);
    EXPECT_TRUE(sd.Breaks().empty());
    // The same defaults return whenever a calibration names no coefficient, and they then replace
    // even values the user had set.
    EXPECT_EQ(sd.DoseCoefficients(), (TDoseCoefficients{0.4, 7.8, 0.5}));
}

TEST(SharedData, CampaignsAndBreaks)
{
    struct Case {
        const char* name;
        std::vector<int> minutes;
        Byte interval;
        std::vector<TCampaign> campaigns;
        int breaks;
    };
    // A campaign opens wherever the distance to the previous stamp is not the record's interval.
    // In the clock case, 0→10 fits, 10→15 is 5 (new at 2), 15→25 fits, 25→5 steps back (new at 4)
    // and 5→15 fits, giving three campaigns and two breaks. A repeated stamp has distance 0 and
    // opens a campaign at index 1.
    const std::vector<Case> cases = {
        {"gap", {0, 10, 20, 45, 55}, 10, Campaigns({{0, 3}, {3, 2}}), 1},
        {"single record", {0}, 10, Campaigns({{0, 1}}), 0},
        {"overlap and clock step back", {0, 10, 15, 25, 5, 15}, 10, Campaigns({{0, 2}, {2, 2}, {4, 2}}), 2},
        {"same time twice", {0, 0, 10}, 10, Campaigns({{0, 1}, {1, 2}}), 1},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh object, so no campaign list from an earlier case can pass for
        // this one's.
        TSharedData sd;
        const TCorvantilexBasicData raw = Stamped(c.minutes, c.interval);
        sd.CalculateMeasurementData(Units(), &raw);
        EXPECT_EQ(sd.MeasurementData().Campaigns, c.campaigns) << c.name;
        EXPECT_EQ(static_cast<int>(sd.Breaks().size()), c.breaks) << c.name;
        // SampleStartPoint must be true exactly on the campaign start indices and false on every
        // other record.
        for (std::size_t i = 0; i < c.minutes.size(); ++i) {
            bool start = false;
            for (const TCampaign& k : c.campaigns) start |= k.StartIndex == static_cast<Integer>(i);
            EXPECT_EQ(sd.MeasurementData().Data[i].SampleStartPoint, start) << c.name << " record " << i;
        }
    }

    TSharedData sd;
    const TCorvantilexBasicData raw = Stamped({0, 10, 20, 45, 55});
    sd.CalculateMeasurementData(Units(), &raw);
    ASSERT_EQ(sd.Breaks().size(), 1u);
    // The break runs from the last stamp of the first campaign (10:20) to the first stamp of the
    // second (10:45).
    EXPECT_EQ(sd.Breaks()[0], (TPeriod{At(10, 20), At(10, 45)}));

    // A change of sample interval opens a campaign too (the distance to the
    // predecessor differs from the record's own interval).
    Builder b(2, 2, 7);
    const TRealTime t0 = Time(2024, 3, 1, 10, 0);
    // Records at 0, 10, 20 and 50 minutes with intervals 10, 10, 30, 30. The step 10→20 is 10, but
    // record 2's interval is 30, so a campaign opens at index 2; 20→50 matches 30 and stays in it.
    b.Calibration(1000).Record(t0, 10, Counter(1)).Record(After(t0, 10), 10, Counter(1));
    b.Record(After(t0, 20), 30, Counter(1)).Record(After(t0, 50), 30, Counter(1));
    const TCorvantilexBasicData changed = b.Build();
    // sd still holds the gap set, so the new campaign list must replace the old one rather than
    // add to it.
    sd.CalculateMeasurementData(Units(), &changed);
    EXPECT_EQ(sd.MeasurementData().Campaigns, Campaigns({{0, 2}, {2, 2}}));
}

TEST(SharedData, ValidityMatrixPerFamilyAndType)
{
    using V = std::vector<int>;
    struct Case {
        Byte family, type;
        V valid;
        bool spectrum, intervalSpectrum;
        int rois;
    };
    // Each row lists the validity indices that must be true; every index not listed must be false.
    // Family 2, type 23 is expected to have nothing valid, no spectrum and no regions.
    const std::vector<Case> cases = {
        {2, 20, {viRadon, viMovement, viTemperature, viHumidity}, false, false, 1},
        {2, 21, {viRadon, viMovement, viTemperature, viHumidity, viPressure}, false, false, 1},
        {2, 22, {viRadon, viMovement, viTemperature, viHumidity, viCO2}, false, false, 1},
        {2, 4, {viRadon, viRadonFast, viThoron, viMovement, viTemperature, viHumidity, viPressure}, true, true, 4},
        {1, 1, {viRadon, viRadonFast}, true, false, 5},
        {1, 4, {viRadon, viRadonFast, viThoron}, true, false, 5},
        {1, 5, {viRadon, viRadonFast, viThoron, viTemperature, viHumidity}, true, false, 5},
        {1, 6, {viRadonEEC, viRadonPAEC, viThoronPAEC}, true, false, 5},
        {2, 23, {}, false, false, 0},
    };
    TSharedData sd;  // one object: each set replaces the matrix as a whole
    for (const Case& c : cases) {
        Builder b(c.family, c.type, 10);
        // Calibration, region levels and the single record are the same for every row, so each
        // difference in the matrix comes from family and type alone.
        b.Calibration(3000, 1500, 5, 10, 50, 0).ROILevels(0, 5, 10, 15, 20);
        b.Next(60, Rois(10, 10, 10, 10, 10));
        const TCorvantilexBasicData raw = b.Build();
        sd.CalculateMeasurementData(Units(), &raw);
        const TSensorValidityMatrix& m = sd.MeasurementData().SensorValidityMatrix;
        // Value-initialised, so only the indices listed for the row end up true.
        TValidityArray expected{};
        for (int i : c.valid) expected[i] = true;
        EXPECT_EQ(m.FValidityArray, expected) << int(c.family) << "/" << int(c.type);
        EXPECT_EQ(m.SpectrumValid, c.spectrum) << int(c.family) << "/" << int(c.type);
        EXPECT_EQ(m.IntervalSpectrumValid, c.intervalSpectrum) << int(c.family) << "/" << int(c.type);
        EXPECT_EQ(m.NumberOfValidROI, c.rois) << int(c.family) << "/" << int(c.type);
    }
}

TEST(SharedData, DoseCoefficientsFromCalibration)
{
    struct Case {
        const char* name;
        Byte type;
        TCalibration cal;
        TDoseCoefficients expected;
    };
    // A zero in the first value for type 1 (U1) or the second for type 2 (U2) gives all three
    // defaults, discarding the user's 0.9, 9.9, 9.9. With U2 78 or 53, only the radon dose
    // coefficient changes, to U2 / 10 (7.8, 5.3). With U1 100, the equilibrium factor is computed
    // and the radon dose coefficient becomes 7.8.
    const std::vector<Case> cases = {
        {"type 1 without U1: defaults", 1, {0, 6, 50}, {0.4, 7.8, 0.5}},
        // The coefficients a calibration does not name keep the user's values.
        {"type 1: equilibrium factor", 1, {100, 6, 50}, {0.1 * 500 / 16.66 / 7.8, 7.8, 9.9}},
        {"type 2: dose coefficient U2 / 10", 2, {10, 78}, {0.9, 7.8, 9.9}},
        {"type 2 with U2 53", 2, {10, 53}, {0.9, 5.3, 9.9}},
        {"type 2 without U2: defaults", 2, {10, 0}, {0.4, 7.8, 0.5}},
    };
    for (const Case& c : cases) {
        TSharedData sd;
        // Set before loading, so each case shows which coefficients the calibration overrides and
        // which survive.
        sd.SetDoseCoefficients({0.9, 9.9, 9.9});  // the user's
        Builder b(1, c.type, 10);
        // The calibration is written straight into the header instead of through
        // Builder::Calibration, so the case's three values are what the evaluation reads.
        b.Data().Header.Calibration = c.cal;
        b.Next(60, Rois(0, 0, 0, 0, 0));
        const TCorvantilexBasicData raw = b.Build();
        sd.CalculateMeasurementData(Units(), &raw);
        const TDoseCoefficients d = sd.DoseCoefficients();
        EXPECT_NEAR(d.EquilibriumFactorRadon, c.expected.EquilibriumFactorRadon, 1e-9) << c.name;
        EXPECT_NEAR(d.DoseCoefficientRadon, c.expected.DoseCoefficientRadon, 1e-9) << c.name;
        EXPECT_NEAR(d.DoseCoefficientThoron, c.expected.DoseCoefficientThoron, 1e-9) << c.name;
    }
    // Pins the formula of the equilibrium-factor case to a number, about 0.3848.
    EXPECT_NEAR(0.1 * 500 / 16.66 / 7.8, 0.3848, 1e-4);
}

TEST(SharedData, ClipToEvaluationWindow)
{
    // Two periods, 8:00–9:00 and 10:00–12:00, are clipped by each window below.
    const TIntegrationSet P = {{At(8, 0), At(9, 0)}, {At(10, 0), At(12, 0)}};
    struct Case {
        const char* name;
        TPeriod window;
        TIntegrationSet expected;
    };
    // Touching is handled asymmetrically. A window ending exactly at a period's start drops that
    // period, while a period ending exactly at the window's start is kept with length zero
    // (9:00–9:00). Empty and reversed windows yield nothing.
    const std::vector<Case> cases = {
        {"cut both", {At(8, 30), At(11, 0)}, {{At(8, 30), At(9, 0)}, {At(10, 0), At(11, 0)}}},
        {"window before all", {At(6, 0), At(7, 0)}, {}},
        {"window ends at the first start", {At(6, 0), At(8, 0)}, {}},
        {"window after all", {At(12, 0), At(13, 0)}, {}},
        {"empty window", {At(11, 0), At(11, 0)}, {}},
        {"reversed window", {At(11, 0), At(8, 30)}, {}},
        {"period ending at the window start: length zero", {At(9, 0), At(13, 0)}, {{At(9, 0), At(9, 0)}, {At(10, 0), At(12, 0)}}},
        {"window inside the first period stops the walk", {At(8, 10), At(8, 50)}, {{At(8, 10), At(8, 50)}}},
        {"window ends at the second start", {At(7, 0), At(10, 0)}, {{At(8, 0), At(9, 0)}}},
        {"wide window keeps all", {At(0, 0), At(23, 0)}, P},
    };
    for (const Case& c : cases) EXPECT_EQ(TSharedData::ClipToEvaluationWindow(P, c.window), c.expected) << c.name;
    // An empty set stays empty even under a window covering the whole day.
    EXPECT_TRUE(TSharedData::ClipToEvaluationWindow({}, {At(0, 0), At(23, 0)}).empty());
}

TEST(SharedData, PeriodsCoverRecordsAfterTheirStart)
{
    // Campaigns (0..2) and (3..4): records at 10:00, 10:10, 10:20, 10:45, 10:55.
    TSharedData sd;
    const TCorvantilexBasicData raw = Stamped({0, 10, 20, 45, 55});
    sd.CalculateMeasurementData(Units(), &raw);
    // A whole-day window, so clipping plays no part in which records the periods cover.
    sd.SetEvaluationWindow({At(0, 0), At(23, 0)});
    auto covered = [&] {
        std::vector<int> out;
        for (std::size_t i = 0; i < sd.MeasurementData().Data.size(); ++i)
            if (sd.MeasurementData().Data[i].Integral) out.push_back(int(i));
        return out;
    };
    struct Case {
        const char* name;
        TIntegrationSet periods;
        std::vector<int> records;
    };
    // A period covers records stamped after its start, up to its end; a record stamped exactly at
    // the start counts only if it opens a campaign. So 10:10–10:20 takes record 2 alone,
    // 10:00–10:20 takes 0, 1 and 2, and a zero-length period at 10:06 takes nothing.
    const std::vector<Case> cases = {
        {"starting at a campaign's first record", {{At(10, 0), At(10, 20)}}, {0, 1, 2}},
        {"starting at another record", {{At(10, 10), At(10, 20)}}, {2}},
        {"starting at the second campaign's first record", {{At(10, 45), At(10, 55)}}, {3, 4}},
        {"spanning the break", {{At(10, 10), At(10, 55)}}, {2, 3, 4}},
        {"between two records, nearer the later", {{At(10, 6), At(10, 6)}}, {}},
        {"two periods", {{At(10, 0), At(10, 0)}, {At(10, 45), At(10, 45)}}, {0, 3}},
    };
    for (const Case& c : cases) {
        // Each call must replace the marks of the previous case; otherwise covered() would also
        // list records of earlier cases.
        sd.SetExtendedIntegrSet(c.periods);
        EXPECT_EQ(covered(), c.records) << c.name;
        // The getter returns the periods as given, not as rebuilt from the marks.
        EXPECT_EQ(sd.ExtendedIntegrSet(), c.periods) << c.name;
    }

    // The reader rebuilds periods from the runs of marked records.
    sd.SetExtendedIntegrSet({{At(10, 0), At(10, 10)}, {At(10, 45), At(10, 55)}});
    // The lower-case reader rebuilds from the marked runs, records 0–1 and 3–4. The expected
    // starts are 9:50, one interval before record 0, and 10:20, the stamp of record 2 just before
    // the second run. The ends are the last marked stamps.
    const TIntegrationSet rebuilt = sd.extendedIntegrSet();
    EXPECT_EQ(rebuilt, (TIntegrationSet{{At(9, 50), At(10, 10)}, {At(10, 20), At(10, 55)}}));
    // Under the whole-day window, clipping leaves the rebuilt set unchanged, so IntegrationSet
    // equals it.
    EXPECT_EQ(sd.IntegrationSet(), rebuilt);
}

TEST(SharedData, EvaluationWindowMarksRecords)
{
    TSharedData sd;
    const TCorvantilexBasicData raw = Stamped({0, 10, 20, 30, 40});
    sd.CalculateMeasurementData(Units(), &raw);
    auto marked = [&] {
        std::vector<int> out;
        for (std::size_t i = 0; i < sd.MeasurementData().Data.size(); ++i)
            if (sd.MeasurementData().Data[i].EvaluationWindow) out.push_back(int(i));
        return out;
    };
    // A record is marked when its stamp lies after the window's start and at or before its end. So
    // 9:00–10:20 takes 10:00 to 10:20, while 10:00–10:30 leaves out the record at 10:00 and takes
    // the one at 10:30. Each call replaces the previous marks.
    sd.SetEvaluationWindow({At(9, 0), At(10, 20)});
    EXPECT_EQ(marked(), (std::vector<int>{0, 1, 2}));
    sd.SetEvaluationWindow({At(10, 0), At(10, 30)});
    EXPECT_EQ(marked(), (std::vector<int>{1, 2, 3}));
    sd.SetEvaluationWindow({At(10, 10), At(11, 0)});
    EXPECT_EQ(marked(), (std::vector<int>{2, 3, 4}));

    // The window also clips the user's periods.
    sd.SetExtendedIntegrSet({{At(9, 0), At(10, 40)}});
    sd.SetEvaluationWindow({At(10, 10), At(10, 30)});
    // The user's 9:00–10:40 is cut to the window 10:10–10:30.
    EXPECT_EQ(sd.IntegrationSet(), (TIntegrationSet{{At(10, 10), At(10, 30)}}));

    // A set without records: the window is kept, nothing to mark.
    TSharedData empty;
    empty.SetEvaluationWindow({At(9, 0), At(10, 0)});
    // An object without records still stores and returns the window.
    EXPECT_EQ(empty.EvaluationWindow(), (TPeriod{At(9, 0), At(10, 0)}));
}

TEST(SharedData, LookUpsNeverRaiseOutOfTheObject)
{
    // A set from an instrument can carry a stamp that is no date (month 13);
    // windows and periods then still apply, with records nobody can place
    // left out, and a window that is no number marks nothing.
    TCorvantilexBasicData raw = Stamped({0, 10, 20, 30});
    raw.Data[2].TimeStamp.Month = 13;
    TSharedData sd;
    ASSERT_NO_THROW(sd.CalculateMeasurementData(Units(), &raw));
    EXPECT_NO_THROW(sd.SetEvaluationWindow({At(10, 5), At(10, 40)}));
    EXPECT_NO_THROW(sd.SetExtendedIntegrSet({{At(9, 0), At(10, 35)}}));
    EXPECT_NO_THROW(sd.ReCalculateIntegralData());
    // Recalculation still yields at least one integral entry despite the unplaceable record.
    EXPECT_FALSE(sd.IntegralDataSet().empty());
    // The free lookup functions must also accept the bad stamp without throwing.
    EXPECT_NO_THROW(GetRecordsInPeriods(sd.MeasurementData(), {{At(10, 5), At(10, 35)}}));
    EXPECT_NO_THROW(PeriodsInOneCampaign(sd.MeasurementData(), {{At(10, 5), At(10, 35)}}));

    const double nan = std::nan("");
    // A NaN window must not throw and must leave every record unmarked; a NaN period start
    // likewise must not throw, neither when set nor when recalculated.
    EXPECT_NO_THROW(sd.SetEvaluationWindow({nan, nan}));
    for (const auto& rec : sd.MeasurementData().Data) EXPECT_FALSE(rec.EvaluationWindow);
    EXPECT_NO_THROW(sd.SetExtendedIntegrSet({{nan, At(10, 35)}}));
    EXPECT_NO_THROW(sd.ReCalculateIntegralData());
}

TEST(SharedData, NextDataSetLeaksNothingOfThePrevious)
{
    // Set A: spectrometric Pellix with pressure, spectra and all four regions.
    Builder a(2, 4, 22);
    a.Calibration(3000, 1500, 1000, 0x0A05, 0x1432, 56250).ROILevels(0, 10, 20, 30, 38);
    for (int i = 0; i < 6; ++i) {
        // Six records carrying spectra, a pressure value and an invalid-interval count, none of
        // which sets B and C have, so anything kept from A would show up in the comparison.
        TCorvantilexBasicDataRecord r = SpectrumCounts({{1, 400}, {12, 150}, {25, 500}, {33, 100}});
        r.PresValue = 500;
        r.InvalidIntervals = 1;
        a.Next(60, r);
    }
    const TCorvantilexBasicData setA = a.Build();
    // Set B: a counter-only Pellix of an unknown type and a Pellix type 1.
    const TCorvantilexBasicData setB = Stamped({0, 10, 20});
    Builder unknown(2, 23, 10);
    unknown.Next(60, Counter(5)).Next(60, Counter(5));
    const TCorvantilexBasicData setC = unknown.Build();

    // Each second set is loaded on top of A after periods, window and integral data were all set
    // up for A.
    for (const TCorvantilexBasicData* second : {&setB, &setC}) {
        TSharedData sd;
        sd.CalculateMeasurementData(Units(), &setA);
        sd.SetExtendedIntegrSet({{At(0, 0), At(23, 0)}});
        sd.SetEvaluationWindow({At(0, 0), At(23, 0)});
        sd.ReCalculateIntegralData();
        sd.CalculateMeasurementData(Units(), second);

        // The user's periods and window are the user's, not the data set's.
        TSharedData fresh;
        // The fresh object gets the same user periods and window before loading, so any difference
        // from sd can only be left over from A.
        fresh.SetExtendedIntegrSet({{At(0, 0), At(23, 0)}});
        fresh.SetEvaluationWindow({At(0, 0), At(23, 0)});
        fresh.CalculateMeasurementData(Units(), second);
        EXPECT_EQ(sd.MeasurementData().Data, fresh.MeasurementData().Data);
        EXPECT_EQ(sd.MeasurementData().SensorValidityMatrix, fresh.MeasurementData().SensorValidityMatrix);
        EXPECT_EQ(sd.MeasurementData().Campaigns, fresh.MeasurementData().Campaigns);
        // The record count follows the second set, not A's six.
        EXPECT_EQ(sd.MeasurementData().NumberOfRecords, second->NumberOfRecords);
        // Loading a data set resets the chart cursor to -1, unlike a fresh object's 0.
        EXPECT_EQ(sd.ChartIndex(), -1);
    }
}

TEST(SharedData, InvalidOrEmptyRawSetOnlyClearsValid)
{
    TSharedData sd;
    const TCorvantilexBasicData raw = Stamped({0, 10, 20, 45, 55});
    sd.CalculateMeasurementData(Units(), &raw);
    ASSERT_TRUE(sd.Valid());

    TCorvantilexBasicData invalid = raw;
    invalid.Valid = false;
    TCorvantilexBasicData empty = raw;
    empty.Data.clear();
    empty.NumberOfRecords = 0;
    // Both a set marked invalid and one with no records must leave the previous load intact. Only
    // Valid changes, while the five records, the one break and the integral data set remain.
    for (const TCorvantilexBasicData* bad : {&invalid, &empty}) {
        TSharedData s;
        s.CalculateMeasurementData(Units(), &raw);
        s.CalculateMeasurementData(Units(), bad);
        EXPECT_FALSE(s.Valid());
        EXPECT_EQ(s.MeasurementData().Data.size(), 5u);
        EXPECT_EQ(s.Breaks().size(), 1u);
        // One integral entry exists after loading alone, without a call to
        // ReCalculateIntegralData.
        ASSERT_EQ(s.IntegralDataSet().size(), 1u);
    }
    // A record count beyond the records held is not followed.
    TCorvantilexBasicData overstated = raw;
    overstated.NumberOfRecords = 9;
    sd.CalculateMeasurementData(Units(), &overstated);
    EXPECT_EQ(sd.MeasurementData().NumberOfRecords, 5);
}

TEST(SharedData, FailedEvaluationKeepsTheCurrentSet)
{
    TSharedData sd;
    const TCorvantilexBasicData good = Stamped({0, 10, 20, 45, 55});
    sd.CalculateMeasurementData(Units(), &good);
    sd.SetExtendedIntegrSet({{At(10, 0), At(10, 55)}});
    sd.SetEvaluationWindow({At(0, 0), At(23, 0)});
    sd.ReCalculateIntegralData();
    const auto dataBefore = sd.MeasurementData().Data;
    const auto radonBefore = sd.IntegralDataSet().back().RadonAverage;

    TCorvantilexBasicData corrupt = Stamped({0, 10, 20});
    // A UniCon1 of 0 makes loading throw EEvaluationError with code 258.
    corrupt.Header.Calibration.UniCon1 = 0;
    try {
        sd.CalculateMeasurementData(Units(), &corrupt);
        // Reached only when loading returns without throwing.
        FAIL() << "no error";
    } catch (const EEvaluationError& e) {
        EXPECT_EQ(e.Code(), 258);
    }
    // Nothing of the corrupt set may show after the throw. Valid, the records, the header's
    // calibration (still 1000), the break and the integral average all keep the good set's values.
    EXPECT_TRUE(sd.Valid());
    EXPECT_EQ(sd.MeasurementData().Data, dataBefore);
    EXPECT_EQ(sd.MeasurementData().Header.Calibration.UniCon1, 1000);
    EXPECT_EQ(sd.Breaks().size(), 1u);
    EXPECT_EQ(sd.IntegralDataSet().back().RadonAverage, radonBefore);
    // Every radon value must still be finite after the failed load.
    for (const auto& rec : sd.MeasurementData().Data) {
        EXPECT_TRUE(std::isfinite(rec.RadonValues.Radon));
    }
}

TEST(SharedData, ChartIndexDescribesOneRecord)
{
    TSharedData sd;
    Builder b(2, 2, 7);
    b.Calibration(1000);
    // Eight records with counts 6, 12, …, 48; record 5 holds 36.
    for (int i = 0; i < 8; ++i) b.Next(60, Counter(6 * (i + 1)));
    const TCorvantilexBasicData raw = b.Build();
    sd.CalculateMeasurementData(Units(), &raw);
    sd.SetEvaluationWindow({At(0, 0), At(23, 59, 2)});
    sd.SetExtendedIntegrSet({{At(0, 0), At(23, 59, 2)}});
    sd.ReCalculateIntegralData();
    // Two integral entries; the last one counts all eight samples.
    ASSERT_EQ(sd.IntegralDataSet().size(), 2u);
    EXPECT_EQ(sd.IntegralDataSet().back().NumberOfSamples, 8);

    // Setting the cursor rewrites the last entry to describe record 5 alone.
    sd.SetChartIndex(5);
    const TIntegralData& e = sd.IntegralDataSet().back();
    EXPECT_EQ(e.LeftIndex, 5);
    EXPECT_EQ(e.RightIndex, 5);
    EXPECT_EQ(e.NumberOfSamples, 1);
    EXPECT_NEAR(e.RadonAverage, 600, 1e-3);  // 36 counts in 60 minutes at 1 count/min per kBq/m³
    EXPECT_EQ(sd.ChartIndex(), 5);

    sd.SetChartIndex(-1);
    EXPECT_EQ(sd.ChartIndex(), -1);
    EXPECT_EQ(sd.IntegralDataSet().back().LeftIndex, 5);  // left as it was
    sd.SetChartIndex(100);                                // beyond the records: only stored
    EXPECT_EQ(sd.IntegralDataSet().back().LeftIndex, 5);
}
