// Statistics of periods and their total: ranges, campaigns, averages as the
// evaluation of summed counts, exposures, doses, spectra and the cursor.
#include "SharedData.h"

#include "CorvantilexTimeConversions.h"
#include "PhysicalUnits.h"
#include "EvaluationTestUtil.h"
#include "RawDataBuilders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

using namespace RawData;

namespace {

using EvalTest::At;
using EvalTest::Units;

const TPeriod Everything{At(0, 0), At(0, 0, 28)};

// Evaluates raw and sets the periods with a window around everything.
void Load(TSharedData& sd, const TCorvantilexBasicData& raw, const TIntegrationSet& periods, Byte units = 0)
{
    sd.CalculateMeasurementData(Units(units), &raw);
    sd.SetExtendedIntegrSet(periods);
    sd.SetEvaluationWindow(Everything);
    sd.ReCalculateIntegralData();
}

// Pellix type 2 (no humidity correction before version 8), U1 = 1000: a
// record of c counts in 60 minutes reads c / 60 kBq/m³... 6 counts: 100.
TCorvantilexBasicData Hourly(int n, Integer counts = 6)
{
    Builder b(2, 2, 7);
    b.Calibration(1000);
    for (int i = 0; i < n; ++i) b.Next(60, Counter(counts));
    return b.Build();
}

// Record times of Hourly: 10:00, 11:00, ... on 1 March.
TDateTime Hour(int i)
{
    return At(10, 0) + i / 24.0;
}

}  // namespace

TEST(PeriodStatistics, NoPeriodGivesOneElementOverNoRecord)
{
    TSharedData sd;
    Load(sd, Hourly(5), {});
    ASSERT_EQ(sd.IntegralDataSet().size(), 1u);
    const TIntegralData& e = sd.IntegralDataSet()[0];
    EXPECT_EQ(e.LeftIndex, 65535);
    EXPECT_EQ(e.RightIndex, 65535);
    EXPECT_TRUE(e.DataOfOneCampaign);
    EXPECT_EQ(e.NumberOfSamples, 0);
    EXPECT_EQ(e.IntegralCountSums, TCountSums{});
    EXPECT_EQ(e.RadonMinimum, 1.0E12);
    EXPECT_EQ(e.RadonMaximum, 0);
    EXPECT_EQ(e.ThoronPAECAverageError, -1);
}

TEST(PeriodStatistics, OnePeriodInOneCampaign)
{
    TSharedData sd;
    Load(sd, Hourly(10), {{Hour(2), Hour(7)}});  // covers records 3 .. 7
    ASSERT_EQ(sd.IntegralDataSet().size(), 2u);
    const TIntegralData& p = sd.IntegralDataSet()[0];
    const TIntegralData& t = sd.IntegralDataSet()[1];
    EXPECT_EQ(p.LeftIndex, 3);
    EXPECT_EQ(p.RightIndex, 7);
    EXPECT_EQ(p.NumberOfSamples, 5);
    EXPECT_TRUE(p.DataOfOneCampaign);
    EXPECT_EQ(p.IntegralCountSums[0], 30);
    EXPECT_EQ(p.TotalSampleTime, 300);
    EXPECT_EQ(p.ShortestSampleInterval, 60);
    EXPECT_TRUE(p.SamplePeriodString.empty());

    EXPECT_EQ(t.LeftIndex, 3);
    EXPECT_EQ(t.RightIndex, 7);
    EXPECT_EQ(t.NumberOfSamples, 5);
    EXPECT_EQ(t.IntegralCountSums, p.IntegralCountSums);
    EXPECT_TRUE(t.DataOfOneCampaign);
    EXPECT_NEAR(t.RadonAverage, 100, 1e-3);
    EXPECT_EQ(t.StartTestString, "2024-03-01 12:00:00");
    EXPECT_EQ(t.EndTestString, "2024-03-01 17:00:00");
    EXPECT_EQ(t.SamplePeriodString, "2024-03-01 12:00:00/2024-03-01 17:00:00");
}

TEST(PeriodStatistics, PeriodSpanningACampaignStart)
{
    Builder b(2, 2, 7);
    b.Calibration(1000);
    const TRealTime t0 = Time(2024, 3, 1, 10, 0);
    for (int m : {0, 60, 120, 300, 360}) b.Record(After(t0, m), 60, Counter(6));
    TSharedData sd;
    // Starts at record 1 (covers 2..4), across the campaign start at 3.
    Load(sd, b.Build(), {{At(11, 0), At(16, 0)}});
    EXPECT_FALSE(sd.IntegralDataSet()[0].DataOfOneCampaign);
    EXPECT_FALSE(sd.IntegralDataSet()[1].DataOfOneCampaign);

    // A period starting exactly at the campaign's first record stays in it.
    Load(sd, b.Build(), {{At(15, 0), At(16, 0)}});
    EXPECT_EQ(sd.IntegralDataSet()[0].LeftIndex, 3);
    EXPECT_TRUE(sd.IntegralDataSet()[0].DataOfOneCampaign);
    EXPECT_TRUE(sd.IntegralDataSet()[1].DataOfOneCampaign);

    // Two periods, each in its own campaign, are not one campaign together.
    Load(sd, b.Build(), {{At(10, 0), At(11, 0)}, {At(15, 0), At(16, 0)}});
    EXPECT_TRUE(sd.IntegralDataSet()[0].DataOfOneCampaign);
    EXPECT_TRUE(sd.IntegralDataSet()[1].DataOfOneCampaign);
    EXPECT_FALSE(sd.IntegralDataSet()[2].DataOfOneCampaign);
    EXPECT_FALSE(PeriodsInOneCampaign(sd.MeasurementData(), sd.IntegrationSet()));
    EXPECT_EQ(GetCampaignEnds(sd.MeasurementData()), (std::vector<Integer>{2}));
    EXPECT_EQ(GetRecordsInPeriods(sd.MeasurementData(), sd.IntegrationSet()), (std::vector<Integer>{0, 1, 3, 4}));
    // Overlapping periods repeat their common records.
    EXPECT_EQ(GetRecordsInPeriods(sd.MeasurementData(), {{At(10, 0), At(11, 0)}, {At(10, 0), At(12, 0)}}),
              (std::vector<Integer>{0, 1, 0, 1, 2}));
}

TEST(PeriodStatistics, TotalAverageIsTheEvaluationOfSummedCounts)
{
    Builder b(2, 2, 7);
    b.Calibration(1000);
    b.Record(Time(2024, 3, 1, 9, 0), 60, Counter(0, 900));  // no sampling time, opens the campaign
    b.Record(Time(2024, 3, 1, 10, 0), 60, Counter(6));    // radon 100
    b.Record(Time(2024, 3, 1, 13, 0), 180, Counter(54));  // radon 300
    TSharedData sd;
    Load(sd, b.Build(), {{At(9, 0), At(10, 0)}, {At(10, 30), At(13, 0)}});
    ASSERT_EQ(sd.IntegralDataSet().size(), 3u);
    EXPECT_NEAR(sd.IntegralDataSet()[0].RadonAverage, 100, 0.1);
    EXPECT_NEAR(sd.IntegralDataSet()[1].RadonAverage, 300, 0.3);
    EXPECT_NEAR(sd.IntegralDataSet()[2].RadonAverage, 250, 0.25);  // 60 counts over 240 minutes, not 200
    EXPECT_NEAR(sd.IntegralDataSet()[2].RadonAverageError, 100 / std::sqrt(60.0), 1e-3);
}

TEST(PeriodStatistics, ExposureTimeAndDetectionLimits)
{
    TSharedData sd;
    Load(sd, Hourly(24), {{Hour(-1), Hour(23)}});
    const TIntegralData& p = sd.IntegralDataSet()[0];
    EXPECT_EQ(p.NumberOfSamples, 24);
    EXPECT_NEAR(p.RadonExposure, 2400, 0.01);
    EXPECT_NEAR(p.ExposureTime, 1.0, 1e-12);
    EXPECT_NEAR(p.RadonMinimum, 100, 1e-3);
    EXPECT_NEAR(p.RadonMaximum, 100, 1e-3);

    // Spectrometric Pellix, old firmware: a record with only Po-212 counts
    // gives radon and thoron as detection limits (error -1); they add
    // nothing to the exposure and the thoron limit not to the range.
    Builder b(2, 4, 2);
    b.Calibration(3000, 1500, 1000, 0x0A05, 0, 0).ROILevels(0, 10, 20, 30, 38);
    b.Next(60, SpectrumCounts({{35, 100}}));
    b.Next(60, SpectrumCounts({{5, 400}, {15, 150}, {25, 500}, {35, 100}}));
    Load(sd, b.Build(), {{At(9, 0), At(11, 0)}});
    const auto& d = sd.MeasurementData().Data;
    ASSERT_EQ(d[0].RadonValues.RadonError, -1.0);
    ASSERT_GT(d[0].RadonValues.Radon, 0.0);
    ASSERT_EQ(d[0].RadonValues.ThoronError, -1.0);
    ASSERT_GT(d[1].RadonValues.ThoronError, 0.0);
    const TIntegralData& e = sd.IntegralDataSet()[0];
    EXPECT_EQ(e.NumberOfSamples, 2);
    EXPECT_NEAR(e.RadonExposure, d[1].RadonValues.Radon, 1e-9);
    EXPECT_EQ(e.ThoronMinimum, d[1].RadonValues.Thoron);
    EXPECT_EQ(e.ThoronMaximum, d[1].RadonValues.Thoron);
    EXPECT_EQ(e.RadonMinimum, std::min(d[0].RadonValues.Radon, d[1].RadonValues.Radon));

    // The element's spectrum is the sum of its records' spectra.
    EXPECT_EQ(e.SumSpectrum.Size, 38);
    EXPECT_EQ(e.SumSpectrum.Channels[35], 200);
    EXPECT_EQ(e.SumSpectrum.Channels[5], 400);
    EXPECT_EQ(sd.IntegralDataSet()[1].SumSpectrum.Channels[35], 200);
}

TEST(PeriodStatistics, WearixDosesAreTheSameInEitherUnitSystem)
{
    // Two-window Wearix, U1 = 100, U2 = 6, U3 = 50: ten hourly records of
    // radon 1000 Bq/m³ make an exposure of 10000 Bq h/m³.
    Builder b(1, 1, 10);
    b.Calibration(100, 6, 50);
    for (int i = 0; i < 10; ++i) b.Next(60, Rois(100, 0, 0, 0, 0));
    TSharedData si, us;
    Load(si, b.Build(), {{At(9, 0), At(20, 0)}}, 0);
    Load(us, b.Build(), {{At(9, 0), At(20, 0)}}, 1);
    const TIntegralData& t = si.IntegralDataSet().back();
    EXPECT_NEAR(t.RadonExposure, 10000, 1);
    EXPECT_NEAR(t.DoseRadon, 30.01, 0.01);
    EXPECT_EQ(t.DosePot, -1);
    const TIntegralData& u = us.IntegralDataSet().back();
    EXPECT_NEAR(u.RadonExposure, 10000 * 0.027, 0.03);
    EXPECT_NEAR(u.DoseRadon, t.DoseRadon, 1e-9);
    EXPECT_NEAR(u.DoseRadonFast, t.DoseRadonFast, 1e-9);
    EXPECT_NEAR(us.IntegralDataSet()[0].DoseRadon, si.IntegralDataSet()[0].DoseRadon, 1e-9);

    // New coefficients apply to every element at once.
    TDoseCoefficients d = si.DoseCoefficients();
    d.DoseCoefficientRadon *= 2;
    si.SetDoseCoefficients(d);
    EXPECT_NEAR(si.IntegralDataSet()[0].DoseRadon, 60.02, 0.02);
    EXPECT_NEAR(si.IntegralDataSet()[1].DoseRadon, 60.02, 0.02);
}

TEST(PeriodStatistics, ProgenyThoronSumAndPaecDoses)
{
    Builder b(1, 2, 10);
    b.Calibration(10, 78);
    for (int i = 0; i < 4; ++i) b.Next(60, Rois(0, 1000, 0, 500, 100));
    for (Byte units : {0, 1}) {
        TSharedData sd;
        Load(sd, b.Build(), {{At(10, 0), At(10, 0)}, {At(11, 20), At(13, 0)}}, units);
        const auto& d = sd.MeasurementData().Data;
        const TIntegralData& first = sd.IntegralDataSet()[0];
        EXPECT_EQ(first.NumberOfSamples, 1);
        EXPECT_DOUBLE_EQ(first.ThoronPAECSum, d[0].RadonValues.ThoronPAEC);
        EXPECT_DOUBLE_EQ(first.ThoronPAECAverage, d[0].RadonValues.ThoronPAEC);
        EXPECT_NEAR(first.RadonPAECAverage, d[0].RadonValues.RadonPAEC, 1e-6);
        EXPECT_NEAR(first.RadonEECAverage, d[0].RadonValues.RadonEEC, 1e-6);
        // Thoron PAEC is a detection limit after the first interval: no sum.
        const TIntegralData& second = sd.IntegralDataSet()[1];
        EXPECT_EQ(second.NumberOfSamples, 2);
        EXPECT_EQ(second.ThoronPAECSum, 0.0);
        // Doses in µSv from the SI exposure whatever the display units.
        const TIntegralData& t = sd.IntegralDataSet().back();
        const double paecExposureSI = 3 * 253.5;  // nJ h/m³
        EXPECT_NEAR(t.DosePot, 0.001 * paecExposureSI * 7.8, 0.01) << int(units);
        EXPECT_NEAR(t.DoseRadon, 7.8 * paecExposureSI / 1000, 0.01) << int(units);
        if (units == 1) {
            EXPECT_NEAR(t.RadonPAECExposure, paecExposureSI / 20.8, 0.01);
        }
        // The EEC exposure is reported beside the PAEC exposure: it is summed
        // like every other exposure (45.52 Bq/m³ for three hours).
        const double eecExposureSI = 3 * 253.5 / 5.56844;
        EXPECT_NEAR(t.RadonEECExposure, units == 1 ? eecExposureSI * 0.027 : eecExposureSI, 1e-3 * eecExposureSI)
            << int(units);
        EXPECT_NEAR(first.RadonEECExposure, d[0].RadonValues.RadonEEC, 1e-9) << int(units);
    }
}

TEST(PeriodStatistics, MovedRecordsCountAsTilts)
{
    Builder b(2, 7, 10);
    b.Calibration(1000);
    for (Integer raw : {0, 0x8000, 0, 0x8003, 0x8000}) b.Next(60, Counter(6, raw));
    TSharedData sd;
    Load(sd, b.Build(), {{Hour(-1), Hour(1)}, {Hour(2), Hour(4)}});
    EXPECT_EQ(sd.IntegralDataSet()[0].TotalNumberOfTilts, 1);
    EXPECT_EQ(sd.IntegralDataSet()[1].TotalNumberOfTilts, 2);
    EXPECT_EQ(sd.IntegralDataSet()[2].TotalNumberOfTilts, 3);
}

TEST(PeriodStatistics, PeriodOverNoRecordHasNoNaN)
{
    TSharedData sd;
    // 10:06 is nearer 11:00 than 10:00... with hourly records: use a
    // period between two records nearer the later one.
    Load(sd, Hourly(3), {{Hour(0) + 0.6 / 24, Hour(0) + 0.6 / 24}});
    ASSERT_EQ(sd.IntegralDataSet().size(), 2u);
    for (const TIntegralData& e : sd.IntegralDataSet()) {
        EXPECT_EQ(e.NumberOfSamples, 0);
        EXPECT_EQ(e.LeftIndex, 65535);
        EXPECT_EQ(e.RightIndex, 65535);
        EXPECT_FALSE(std::isnan(e.RadonAverage));
        EXPECT_EQ(e.RadonAverage, -1.0);
        EXPECT_EQ(e.HumSum, 0.0);
        EXPECT_TRUE(e.DataOfOneCampaign);
    }
}

TEST(PeriodStatistics, WearixTotalCarriesTheInstrumentSumSpectrumOnce)
{
    Builder b(1, 2, 10);
    b.Calibration(10, 78).SumSpectrum(std::vector<Integer>(60, 7));
    for (int i = 0; i < 4; ++i) b.Next(60, Rois(0, 1000, 0, 500, 100));
    TSharedData sd;
    Load(sd, b.Build(), {{At(10, 0), At(10, 0)}, {At(11, 30), At(13, 0)}});
    for (const TIntegralData& e : sd.IntegralDataSet()) {
        EXPECT_EQ(e.SumSpectrum.Size, 60);
        EXPECT_EQ(e.SumSpectrum.Channels[0], 7);
        EXPECT_EQ(e.SumSpectrum.Channels[59], 7);
    }

    // A sum spectrum claiming more channels than it holds is clamped.
    b.Data().SumSpectrum.Size = 100000;
    Load(sd, b.Build(), {{At(10, 0), At(13, 0)}});
    EXPECT_EQ(sd.IntegralDataSet().back().SumSpectrum.Channels[59], 7);
    b.Data().SumSpectrum.Size = -5;
    EXPECT_NO_THROW(Load(sd, b.Build(), {{At(10, 0), At(13, 0)}}));
}

TEST(PeriodStatistics, HumidityOfTheRecordsEntersThePeriodEvaluation)
{
    // Pellix type 1: the sensitivity depends on the absolute humidity.
    Builder b(2, 1, 10);
    b.Calibration(0, 2000, 10000, 500);
    for (int i = 0; i < 3; ++i) {
        TCorvantilexBasicDataRecord r = Counter(120);
        r.TempValue = 130 + 4 * i;
        r.rHValue = 100;
        b.Next(60, r);
    }
    TSharedData sd;
    Load(sd, b.Build(), {{Hour(0), Hour(0)}, {Hour(-1), Hour(2)}});
    const auto& ah = sd.AbsoluteHumidity();
    ASSERT_EQ(ah.size(), 3u);
    EXPECT_GT(ah[0], 0.0);
    const TIntegralData& one = sd.IntegralDataSet()[0];
    EXPECT_NEAR(one.HumSum, ah[0] * 60, 1e-9);
    // A single record's period average is the record itself.
    EXPECT_NEAR(one.RadonAverage, sd.MeasurementData().Data[0].RadonValues.Radon, 1e-6 * one.RadonAverage);
    const TIntegralData& all = sd.IntegralDataSet()[1];
    EXPECT_NEAR(all.HumSum, (ah[0] + ah[1] + ah[2]) * 60, 1e-9);
    EXPECT_NEAR(sd.IntegralDataSet()[2].HumSum, one.HumSum + all.HumSum, 1e-9);

    // A data set handed over already evaluated gives the same statistics,
    // in either unit system.
    for (Byte units : {0, 1}) {
        TSharedData original;
        Load(original, b.Build(), {{Hour(0), Hour(0)}, {Hour(-1), Hour(2)}}, units);
        TSharedData copy;
        copy.SetMeasurementData(original.MeasurementData());
        copy.SetExtendedIntegrSet(original.ExtendedIntegrSet());
        copy.SetEvaluationWindow(Everything);
        copy.ReCalculateIntegralData();
        ASSERT_EQ(copy.IntegralDataSet().size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            const TIntegralData& a = original.IntegralDataSet()[i];
            const TIntegralData& c = copy.IntegralDataSet()[i];
            EXPECT_NEAR(c.RadonAverage, a.RadonAverage, 1e-9 * a.RadonAverage) << i << " units " << int(units);
            EXPECT_NEAR(c.HumSum, a.HumSum, 1e-9 * a.HumSum) << i << " units " << int(units);
        }
    }
}

TEST(PeriodStatistics, CursorMovesNeverChangeTheStatistics)
{
    // Progeny Wearix with varying Po-212 counts: the carry-over matters.
    Builder b(1, 2, 10);
    b.Calibration(10, 78);
    for (int i = 0; i < 30; ++i) b.Next(60, Rois(0, 1000 + 13 * i, 0, 500, 50 + (i * 37) % 200));
    const TIntegrationSet periods = {{At(11, 0), At(15, 0)}, {At(18, 30), At(23, 0)}, {At(2, 0, 2), At(6, 0, 2)}};

    auto snapshot = [](const TSharedData& sd) {
        std::vector<double> v;
        for (const TIntegralData& e : sd.IntegralDataSet())
            for (double x : {e.ThoronPAECAverage, e.ThoronPAECAverageError, e.RadonPAECAverage, e.RadonEECAverage,
                             e.RadonPAECExposure, e.ThoronPAECExposure, e.ThoronPAECSum, e.DoseRadon, e.DoseThoron,
                             e.DosePot})
                v.push_back(x);
        return v;
    };

    TSharedData untouched;
    Load(untouched, b.Build(), periods);
    const std::vector<double> reference = snapshot(untouched);
    const Real carry = untouched.Po212LastInterval();

    TSharedData moved;
    Load(moved, b.Build(), periods);
    for (int x : {29, 3, 17, 0, 8}) {
        moved.SetChartIndex(x);
        const TIntegralData& e = moved.IntegralDataSet().back();
        // The cursor element describes the record exactly as it was evaluated.
        const TRadonResults& r = moved.MeasurementData().Data[x].RadonValues;
        EXPECT_DOUBLE_EQ(e.RadonPAECAverage, r.RadonPAEC) << x;
        EXPECT_DOUBLE_EQ(e.ThoronPAECAverageError, r.ThoronPAECError) << x;
    }
    EXPECT_EQ(moved.Po212LastInterval(), carry);
    moved.ReCalculateIntegralData();
    EXPECT_EQ(snapshot(moved), reference);
    moved.ReCalculateIntegralData();
    EXPECT_EQ(snapshot(moved), reference);
}

namespace {

// Names of the fields in which two statistics elements differ, numbers
// compared bit for bit. Doses are left out when `doses` is false (only a
// recompute applies the dose coefficients).
std::string Differences(const TIntegralData& a, const TIntegralData& b, bool doses = true)
{
    static_assert(sizeof(TIntegralData) == 1496, "TIntegralData changed: compare its new fields here");
    std::string out;
    auto bits = [](Real v) { return std::bit_cast<std::uint64_t>(v); };
    auto real = [&](const char* name, Real x, Real y) {
        if (bits(x) != bits(y)) out += std::string(name) + " ";
    };
    auto same = [&](const char* name, bool equal) {
        if (!equal) out += std::string(name) + " ";
    };
#define CVX_REAL(f) real(#f, a.f, b.f)
#define CVX_SAME(f) same(#f, a.f == b.f)
    CVX_SAME(LeftIndex);
    CVX_SAME(RightIndex);
    CVX_SAME(RelatedUnitSettings);
    CVX_REAL(RadonMinimum);
    CVX_REAL(RadonMaximum);
    CVX_REAL(RadonAverage);
    CVX_REAL(RadonAverageError);
    CVX_REAL(RadonFastMinimum);
    CVX_REAL(RadonFastMaximum);
    CVX_REAL(RadonFastAverage);
    CVX_REAL(RadonFastAverageError);
    CVX_REAL(ThoronMinimum);
    CVX_REAL(ThoronMaximum);
    CVX_REAL(ThoronAverage);
    CVX_REAL(ThoronAverageError);
    CVX_REAL(RadonEECMinimum);
    CVX_REAL(RadonEECMaximum);
    CVX_REAL(RadonEECAverage);
    CVX_REAL(RadonEECAverageError);
    CVX_REAL(RadonPAECMinimum);
    CVX_REAL(RadonPAECMaximum);
    CVX_REAL(RadonPAECAverage);
    CVX_REAL(RadonPAECAverageError);
    CVX_REAL(ThoronPAECMinimum);
    CVX_REAL(ThoronPAECMaximum);
    CVX_REAL(ThoronPAECSum);
    CVX_REAL(ThoronPAECAverage);
    CVX_REAL(ThoronPAECAverageError);
    CVX_REAL(RadonExposure);
    CVX_REAL(RadonFastExposure);
    CVX_REAL(ThoronExposure);
    CVX_REAL(RadonEECExposure);
    CVX_REAL(RadonPAECExposure);
    CVX_REAL(ThoronPAECExposure);
    if (doses) {
        CVX_REAL(DoseRadon);
        CVX_REAL(DoseThoron);
        CVX_REAL(DoseRadonFast);
        CVX_REAL(DosePot);
    }
    CVX_SAME(NumberOfSamples);
    CVX_SAME(TotalSampleTime);
    CVX_REAL(TotalRealSampleTime);
    CVX_SAME(ShortestSampleInterval);
    CVX_SAME(SamplePeriodString);
    CVX_SAME(StartTestString);
    CVX_SAME(EndTestString);
    CVX_SAME(IntegralCountSums);
    CVX_SAME(SumSpectrum);
    CVX_SAME(DataOfOneCampaign);
    CVX_SAME(TotalNumberOfTilts);
    CVX_REAL(ExposureTime);
    for (std::size_t k = 0; k < a.CorrectedIntegralCountSums.size(); ++k)
        real("CorrectedIntegralCountSums", a.CorrectedIntegralCountSums[k], b.CorrectedIntegralCountSums[k]);
    CVX_REAL(HumSum);
#undef CVX_REAL
#undef CVX_SAME
    return out;
}

std::string Differences(const TIntegralDataSet& a, const TIntegralDataSet& b)
{
    if (a.size() != b.size()) return "size " + std::to_string(a.size()) + " against " + std::to_string(b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::string d = Differences(a[i], b[i]); !d.empty()) return "element " + std::to_string(i) + ": " + d;
    return {};
}

TDateTime RecordTime(const TSharedData& sd, std::size_t i)
{
    return RealTimeToDateTime(sd.MeasurementData().Data[i].SampleTimeStamp);
}

// n periods in time order over the records: ends exactly on a record's time
// stamp, half-way between two (a tie), or a quarter interval either side;
// lengths from no record up to 20; neighbours overlapping, touching, one or
// two records apart or further; the first starts before the first record.
TIntegrationSet MixedPeriods(const TSharedData& sd, int n)
{
    const int last = static_cast<int>(sd.MeasurementData().Data.size()) - 1;
    const double hour = 1.0 / 24.0;
    const double shifts[] = {0.0, 0.5 * hour, 0.25 * hour, -0.25 * hour};
    const int gaps[] = {-3, 0, 1, 2, 12};
    std::uint32_t seed = 4711;
    auto rnd = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(range));
    };
    TIntegrationSet periods;
    int a = 0;
    for (int p = 0; p < n; ++p) {
        const int b = std::min(a + rnd(21), last);
        const TDateTime start = p == 0 ? RecordTime(sd, 0) - 2 * hour : RecordTime(sd, a) + shifts[rnd(4)];
        const TDateTime end = std::max(start, RecordTime(sd, b) + shifts[rnd(4)]);
        periods.push_back({start, end});
        a = std::clamp(b + gaps[rnd(5)], a, last);
    }
    return periods;
}

// Loads raw with the evaluation window around all records.
void LoadAll(TSharedData& sd, const TCorvantilexBasicData& raw, Byte units = 0)
{
    sd.CalculateMeasurementData(Units(units), &raw);
    const std::size_t n = sd.MeasurementData().Data.size();
    sd.SetEvaluationWindow({RecordTime(sd, 0) - 1, RecordTime(sd, n - 1) + 1});
}

}  // namespace

TEST(PeriodStatistics, ManyPeriodsGiveWhatEachPeriodGivesAlone)
{
    // Full-size sets with campaign gaps, of a spectrometric, a humidity-
    // corrected and a progeny instrument (whose carry-over continues from
    // the record before each period).
    const std::pair<Byte, Byte> kinds[] = {{2, 4}, {2, 1}, {1, 2}};
    for (auto [family, type] : kinds) {
        SCOPED_TRACE(testing::Message() << "family " << int(family) << " type " << int(type));
        const TCorvantilexBasicData raw = Generated(family, type, 65535);
        TSharedData many;
        LoadAll(many, raw);
        const TIntegrationSet periods = MixedPeriods(many, 4096);
        many.SetExtendedIntegrSet(periods);
        many.ReCalculateIntegralData();
        const TIntegralDataSet& all = many.IntegralDataSet();
        ASSERT_EQ(all.size(), periods.size() + 1);

        TSharedData alone;
        LoadAll(alone, raw);
        Integer samples = 0;
        TCountSums counts{};
        for (std::size_t p = 0; p < periods.size(); ++p) {
            const TIntegralDataSet single = many.CalculateIntegralDataSet({periods[p]});
            ASSERT_EQ(Differences(all[p], single[0], false), "") << "period " << p;
            samples += single[0].NumberOfSamples;
            counts = AddCountSums(counts, single[0].IntegralCountSums);
            if (p % 128 == 0) {
                // The whole recompute of that one period, doses included.
                alone.SetExtendedIntegrSet({periods[p]});
                alone.ReCalculateIntegralData();
                ASSERT_EQ(Differences(all[p], alone.IntegralDataSet()[0]), "") << "period " << p;
            }
        }
        EXPECT_GT(samples, 40000);
        EXPECT_EQ(all.back().NumberOfSamples, samples);
        EXPECT_EQ(all.back().IntegralCountSums, counts);
    }
}

TEST(PeriodStatistics, RecomputesReusingTheirStorageMatchAFreshObject)
{
    const TCorvantilexBasicData raw = Generated(2, 4, 3000);
    // A new object given the same data the same way (a set handed over
    // already evaluated derives its humidities from the stored climate
    // values, which need not match the evaluation's to the last bit).
    auto fresh = [&](Byte units, const TIntegrationSet& periods, const TMeasurementData* handedOver = nullptr) {
        auto sd = std::make_unique<TSharedData>();
        LoadAll(*sd, raw, units);
        if (handedOver) sd->SetMeasurementData(*handedOver);
        sd->SetExtendedIntegrSet(periods);
        sd->ReCalculateIntegralData();
        return sd;
    };

    TSharedData sd;
    LoadAll(sd, raw, 1);
    const TIntegrationSet many = MixedPeriods(sd, 300);
    const TIntegrationSet few(many.begin() + 20, many.begin() + 60);
    const TIntegrationSet more = MixedPeriods(sd, 400);
    sd.SetExtendedIntegrSet(many);
    sd.ReCalculateIntegralData();
    sd.ReCalculateIntegralData();
    sd.SetChartIndex(7);
    const TIntegralDataSet before = sd.IntegralDataSet();
    const TMeasurementData us = sd.MeasurementData();

    // A set in the other unit system whose counts cannot be evaluated half
    // way through the periods: the statistics stay as they were, though
    // the elements built before the failure were overwritten aside.
    TSharedData si;
    LoadAll(si, raw, 0);
    TMeasurementData broken = si.MeasurementData();
    broken.Data[1500].CorrectedCountSums[0] = std::numeric_limits<Real>::infinity();
    sd.SetMeasurementData(broken);
    EXPECT_THROW(sd.ReCalculateIntegralData(), EEvaluationError);
    EXPECT_EQ(Differences(sd.IntegralDataSet(), before), "");

    sd.SetMeasurementData(us);
    sd.SetExtendedIntegrSet(more);
    sd.ReCalculateIntegralData();
    EXPECT_EQ(Differences(sd.IntegralDataSet(), fresh(1, more, &us)->IntegralDataSet()), "");
    sd.SetChartIndex(3);
    sd.SetExtendedIntegrSet(few);
    sd.ReCalculateIntegralData();
    EXPECT_EQ(Differences(sd.IntegralDataSet(), fresh(1, few, &us)->IntegralDataSet()), "");
    sd.SetExtendedIntegrSet(many);
    sd.ReCalculateIntegralData();
    EXPECT_EQ(Differences(sd.IntegralDataSet(), fresh(1, many, &us)->IntegralDataSet()), "");

    // The other unit system on the same storage.
    LoadAll(sd, raw, 0);
    sd.SetExtendedIntegrSet(more);
    sd.ReCalculateIntegralData();
    EXPECT_EQ(Differences(sd.IntegralDataSet(), fresh(0, more)->IntegralDataSet()), "");
    sd.ReCalculateIntegralData();
    EXPECT_EQ(Differences(sd.IntegralDataSet(), fresh(0, more)->IntegralDataSet()), "");
    // Growing again: a former total lands among the periods.
    sd.SetExtendedIntegrSet(few);
    sd.ReCalculateIntegralData();
    sd.ReCalculateIntegralData();
    sd.SetExtendedIntegrSet(more);
    sd.ReCalculateIntegralData();
    EXPECT_EQ(Differences(sd.IntegralDataSet(), fresh(0, more)->IntegralDataSet()), "");
}
