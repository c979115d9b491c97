// Raw records to evaluated records: invalid intervals, movement, climate,
// pressure, region sums, humidity correction and US customary units.
#include "EvaluateCounts.h"
#include "RawDataBuilders.h"
#include "RecordConversion.h"
#include "SharedData.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Pairs the evaluated record with the absolute humidity that ConvertRawRecord writes through its
// last argument, so tests can check humidity-corrected count sums against the humidity that was
// actually used.
struct Converted {
    TMeasurementRecord rec;
    Real ah = 0;
};

// Writes the interval into both the raw and the evaluated record before converting; units 0 gives
// SI results and 1 gives US customary results, as the units test below shows.
Converted Convert(const TInstrumentHeader& h, TCorvantilexBasicDataRecord raw, Byte interval = 60, Byte units = 0,
                  Word setupWord = 0)
{
    raw.SampleInterval = interval;
    TInstrumentSetup setup{};
    setup.Setup = setupWord;
    Converted c;
    c.rec.SampleInterval = interval;
    // The carry-over starts at zero on every call and is dropped afterwards, so each Convert
    // evaluates alone, unlike TSharedData in the last test, which keeps it between records.
    Real carry = 0;
    ConvertRawRecord(units, h, setup, raw, c.rec, carry, c.ah);
    return c;
}

// Builds a header with 2 as the first argument of RawData::Header (the Wearix test passes 1) and
// replaces its calibration; by default it has software version 10, serial 5000 and four
// calibration values.
TInstrumentHeader Pellix(Byte type, Byte version = 10, Integer serial = 5000, TCalibration cal = {3000, 1500, 1000, 500})
{
    TInstrumentHeader h = RawData::Header(2, type, version, serial);
    h.Calibration = cal;
    return h;
}

}  // namespace

TEST(RecordConversion, InvalidIntervalsAndMovement)
{
    // raw is the second argument of RawData::Counter; invalid, movement and realTime are the
    // values expected after decoding it.
    struct Case {
        const char* name;
        Byte type, version;
        Integer raw;
        Integer invalid;
        bool movement;
        double realTime;
    };
    // Worked cases: 0x18005 is 98309 read as 24 bits for type 3 version 7, but only its low 15
    // bits, 5, from version 8, where its set bit 15 marks movement; type 8 with 0x8009 loses
    // 4·9/60 = 0.6 to give 59.4, while type 14 with the same 9 invalid intervals keeps the full
    // 60.
    const Case cases[] = {
        {"type 1, 15 invalid", 1, 10, 15, 15, false, 59.0},
        {"type 1, top byte set", 1, 10, 0x0100000F, 15, true, 59.0},
        {"type 3, version 7: 24 bits, no movement", 3, 7, 0x18005, 98309, false, 60 - 4.0 * 98309 / 60},
        {"type 3, version 8: 15 bits, bit 15 moves", 3, 8, 0x18005, 5, true, 60 - 4.0 * 5 / 60},
        {"type 5: no invalid intervals, bit 31 moves", 5, 10, static_cast<Integer>(0x80000007u), 0, true, 60},
        {"type 8: 15 bits and lost time", 8, 10, 0x8009, 9, true, 60 - 4.0 * 9 / 60},
        {"type 14: 15 bits, full time", 14, 10, 0x0009, 9, false, 60},
        {"type 6: any raw word moves", 6, 10, 1, 0, true, 60},
    };
    for (const Case& c : cases) {
        const Converted out = Convert(Pellix(c.type, c.version), RawData::Counter(100, c.raw));
        EXPECT_EQ(out.rec.InvalidIntervals, c.invalid) << c.name;
        EXPECT_EQ(out.rec.Movement, c.movement) << c.name;
        EXPECT_DOUBLE_EQ(out.rec.RealSampleTime, c.realTime) << c.name;
        if (c.type != 6) {
            EXPECT_EQ(out.rec.CountSums[0], 100) << c.name;
        }
    }
}

TEST(RecordConversion, PressureCo2AndClimate)
{
    TCorvantilexBasicDataRecord raw = RawData::Counter(10);
    raw.PresValue = 400;
    // The same raw word 400 gives different pressures across serial boundaries: 966.8 versus
    // 938.18 for type 3 around 1309/1310, and for type 4 400·0.4297+750 = 921.88 versus
    // 400·0.3866+762.5 = 917.14 around 262/263.
    EXPECT_NEAR(Convert(Pellix(3, 10, 1309), raw).rec.Pres, 966.8, 1e-9);
    EXPECT_NEAR(Convert(Pellix(3, 10, 1310), raw).rec.Pres, 938.18, 1e-9);
    EXPECT_NEAR(Convert(Pellix(4, 10, 262), raw).rec.Pres, 400 * 0.4297 + 750, 1e-9);
    EXPECT_NEAR(Convert(Pellix(4, 10, 263), raw).rec.Pres, 400 * 0.3866 + 762.5, 1e-9);
    EXPECT_NEAR(Convert(Pellix(6, 10, 16), raw).rec.Pres, 400 * 0.4297 + 750, 1e-9);
    // Type 1 has no pressure reading, so Pres keeps the no-value marker -1.
    EXPECT_EQ(Convert(Pellix(1), raw).rec.Pres, -1.0);

    raw.PresValue = 82;
    // Type 9 reads PresValue as CO2: 82 gives 400, the same (raw − 2)·5 form checked at the range
    // edges below, and Pres stays -1.
    const Converted co2 = Convert(Pellix(9), raw);
    EXPECT_EQ(co2.rec.CO2, 400);
    EXPECT_EQ(co2.rec.Pres, -1.0);

    // Newer climate sensor: its own temperature and humidity.
    raw.TempValue = 100;
    raw.rHValue = 100;
    // Type 21 gives 100·0.6864 − 46.85 = 21.79 for temperature and 100·0.4883 − 6 = 42.83 for
    // humidity, and reads pressure 82 as 82·0.4392 + 762.5 = 798.51.
    const Converted b = Convert(Pellix(21), raw);
    EXPECT_NEAR(b.rec.Temp, 100 * 0.6864 - 46.85, 1e-9);
    EXPECT_NEAR(b.rec.rH, 100 * 0.4883 - 6, 1e-9);
    EXPECT_NEAR(b.rec.Pres, 82 * 0.4392 + 762.5, 1e-9);

    // Raw CO2 words at the edges of their range evaluate without wrapping.
    raw.TempValue = 120;
    raw.rHValue = 100;
    raw.PresValue = INT32_MIN;
    // The expected value is computed in double, so INT32_MIN − 2 is −2147483650 and does not wrap
    // to a positive int.
    EXPECT_EQ(Convert(Pellix(9), raw).rec.CO2, (double(INT32_MIN) - 2.0) * 5.0);
    raw.PresValue = INT32_MAX;
    EXPECT_EQ(Convert(Pellix(22), raw).rec.CO2, (double(INT32_MAX) - 2.0) * 5.0);
}

TEST(RecordConversion, HumiditySquareWrapsLikeThe32BitInstrumentWord)
{
    TCorvantilexBasicDataRecord raw = RawData::Counter(10);
    raw.rHValue = 50000;  // 50000² = 2.5e9 wraps to -1794967296
    raw.TempValue = 120;
    const Converted out = Convert(Pellix(1), raw);
    // rH = 0.648·raw − 4 − 0.00072·square, where the square is the wrapped signed word; the
    // negative −1794967296 turns the last term into about +1292376.45.
    EXPECT_NEAR(out.rec.rH, 0.648 * 50000 - 4 + (-0.00072) * -1794967296.0, 1e-6);
    // For type 1, a TempValue of 120 gives exactly 20 °C; the units test reuses it to expect 68
    // °F.
    EXPECT_NEAR(out.rec.Temp, 20.0, 1e-12);
}

TEST(RecordConversion, HumidityCorrectionOfCounts)
{
    TCorvantilexBasicDataRecord raw = RawData::Counter(1000);
    raw.TempValue = 130;  // 25 °C
    raw.rHValue = 100;
    // Version 7 of type 2 leaves counts uncorrected even though ah is positive; version 8
    // multiplies by 1 + (ah − 10)·0.0085, so ah 12 turns 1000 into 1017, while CountSums keeps the
    // raw 1000.
    const Converted v7 = Convert(Pellix(2, 7), raw);
    EXPECT_EQ(v7.rec.CorrectedCountSums[0], 1000.0);
    ASSERT_GT(v7.ah, 0.0);
    const Converted v8 = Convert(Pellix(2, 8), raw);
    EXPECT_NEAR(v8.rec.CorrectedCountSums[0], 1000 * (1 + (v8.ah - 10) * 0.0085), 1e-9);
    EXPECT_EQ(v8.rec.CountSums[0], 1000);
    // Type 3 corrects only from version 9.
    EXPECT_EQ(Convert(Pellix(3, 8), raw).rec.CorrectedCountSums[0], 1000.0);
    // Only checks that some correction applies from version 9, not which factor is used.
    EXPECT_NE(Convert(Pellix(3, 9), raw).rec.CorrectedCountSums[0], 1000.0);

    // Spectrometric types by software version.
    TCorvantilexBasicDataRecord withSpectrum = RawData::SpectrumCounts({{0, 100}});
    withSpectrum.TempValue = 130;
    withSpectrum.rHValue = 100;
    // With ROI levels 0,5,10,15,20, the 100 counts in channel 0 fall into region 0, so dividing by
    // 100 gives the correction factor itself; ah is returned to recompute the expected factor.
    auto factor = [&](Byte type, Byte version) {
        TInstrumentHeader h = Pellix(type, version, 5000, {3000, 1500, 1000});
        h.ROILevel = {0, 5, 10, 15, 20};
        const Converted c = Convert(h, withSpectrum);
        return std::pair{c.rec.CorrectedCountSums[0] / 100.0, c.ah};
    };
    // Type 4 has no correction at version 11 or 21, uses 0.025 at version 12 and 0.0205 at version
    // 18; type 10 uses 0.0085 at version 12.
    EXPECT_EQ(factor(4, 11).first, 1.0);
    EXPECT_NEAR(factor(4, 12).first, 1 + (factor(4, 12).second - 10) * 0.025, 1e-12);
    EXPECT_NEAR(factor(4, 18).first, 1 + (factor(4, 18).second - 10) * 0.0205, 1e-12);
    EXPECT_EQ(factor(4, 21).first, 1.0);
    EXPECT_NEAR(factor(10, 12).first, 1 + (factor(10, 12).second - 10) * 0.0085, 1e-12);
}

TEST(RecordConversion, RegionSumsFollowTheRoiLevels)
{
    TCorvantilexBasicDataRecord raw{};
    // Channel c holds c+1, so each region sum is an arithmetic series, e.g. channels 10 to 19 sum
    // to 11+…+20 = 155.
    for (int c = 0; c < 38; ++c) raw.Spectrum[c] = c + 1;
    TInstrumentHeader h = Pellix(4, 10, 5000, {3000, 1500, 1000});
    // Region i spans channels from level i up to, but not including, level i+1, so equal
    // neighbouring levels give an empty region.
    h.ROILevel = {10, 20, 30, 30, 50};
    const Converted out = Convert(h, raw);
    auto channels = [](int a, int b) {
        Int64 s = 0;
        for (int c = a; c < b && c < 38; ++c) s += c + 1;
        return s;
    };
    EXPECT_EQ(out.rec.CountSums[0], channels(10, 20));
    EXPECT_EQ(out.rec.CountSums[1], channels(20, 30));
    EXPECT_EQ(out.rec.CountSums[2], 0);  // levels 30, 30: empty
    // Levels past the 38 record channels count nothing beyond them.
    EXPECT_EQ(out.rec.CountSums[3], channels(30, 38));
    // A start channel past the last one gives 0 rather than reading beyond the array.
    EXPECT_EQ(SpectrumRegionSum(raw.Spectrum, 40, 255), 0);
}

TEST(RecordConversion, Wearix)
{
    TInstrumentHeader h = RawData::Header(1, 1);
    h.Calibration = {100, 6};
    const Converted one = Convert(h, RawData::Rois(100, 0, 0, 0, 0, 77));
    EXPECT_EQ(one.rec.Temp, -1.0);
    EXPECT_EQ(one.rec.rH, -1.0);
    EXPECT_EQ(one.rec.CountSums[5], 77);
    EXPECT_EQ(one.rec.CountSums[0], 100);
    EXPECT_EQ(one.rec.RealSampleTime, 60);
    EXPECT_NEAR(one.rec.RadonValues.Radon, 1000, 1e-3);

    // Device type 5 adds climate values: 85·0.470588235 ≈ 40.0 for temperature and 200·0.493358634
    // − 25.80645161 ≈ 72.87 for humidity.
    h.DeviceType = 5;
    h.Calibration = {15, 30, 5, 10, 10};
    TCorvantilexBasicDataRecord raw = RawData::Rois(0, 400, 150, 500, 100);
    raw.TempValue = 85;
    raw.rHValue = 200;
    const Converted five = Convert(h, raw);
    EXPECT_NEAR(five.rec.Temp, 85 * 0.470588235, 1e-9);
    EXPECT_NEAR(five.rec.rH, 200 * 0.493358634 - 25.80645161, 1e-9);
}

TEST(RecordConversion, UsCustomaryUnitsAndNoValue)
{
    TCorvantilexBasicDataRecord raw = RawData::Counter(60);
    raw.TempValue = 120;  // 20 °C
    raw.PresValue = 571;
    // Only the unit argument differs between us and si, so the ratio isolates the 0.02953 pressure
    // factor.
    const Converted us = Convert(Pellix(8, 10, 5000, {1000}), raw, 60, 1);
    const Converted si = Convert(Pellix(8, 10, 5000, {1000}), raw, 60, 0);
    EXPECT_NEAR(us.rec.Pres, si.rec.Pres * 0.02953, 1e-9);
    const Converted t1 = Convert(Pellix(1, 10, 5000, {0, 1000, 1000}), raw, 60, 1);
    // 20 °C becomes 20·9/5 + 32 = 68 °F.
    EXPECT_NEAR(t1.rec.Temp, 68.0, 1e-9);
    EXPECT_EQ(t1.rec.Pres, -1.0);

    // Wearix type 1 has no temperature: -1 stays -1 in °F too.
    TInstrumentHeader w = RawData::Header(1, 1);
    w.Calibration = {100, 6};
    EXPECT_EQ(Convert(w, RawData::Rois(1, 1, 1, 1, 1), 60, 1).rec.Temp, -1.0);

    // No real sample time: every preset result stays -1, also in US units.
    for (Byte units : {0, 1}) {
        // A raw word of 900 leaves no real sample time for type 1, so every radon result keeps the
        // default of TRadonResults.
        const Converted none = Convert(Pellix(1, 10, 5000, {0, 1000, 1000}), RawData::Counter(60, 900), 60, units);
        EXPECT_EQ(none.rec.RealSampleTime, 0.0);
        EXPECT_EQ(none.rec.RadonValues, TRadonResults{});
    }
}

TEST(RecordConversion, CorruptClimateWordsEndWith258)
{
    // A temperature word just below the pole of the humidity formula
    // overflows the exponential; a humidity word far out of range makes the
    // humidity factor negative, and the negative region counts reach a root.
    TCorvantilexBasicDataRecord cold = RawData::Counter(100);
    cold.TempValue = -403;
    EXPECT_THROW(Convert(Pellix(2), cold), EEvaluationError);

    TCorvantilexBasicDataRecord wet = RawData::SpectrumCounts({{2, 400}, {7, 150}, {12, 500}, {17, 100}});
    wet.TempValue = 120;
    wet.rHValue = 2000;
    TInstrumentHeader h = Pellix(4, 12, 5000, {3000, 1500, 1000, 0x0A05, 0x1432, 56250});
    h.ROILevel = {0, 5, 10, 15, 20};
    EXPECT_THROW(Convert(h, wet), EEvaluationError);
    // The calibration words stay as they are; only the correction factor is removed, so the region
    // counts no longer go negative.
    h.SoftwareVersion = 21;  // no humidity correction: the same words evaluate
    EXPECT_NO_THROW(Convert(h, wet));
}

TEST(RecordConversion, MemberUsesTheObjectsCarryOver)
{
    // TSharedData keeps its carry-over between CalculateSingleDataRecord calls, so the same raw
    // record gives about 499.94 first and about 89.68 the second time.
    TSharedData sd;
    TInstrumentHeader h = RawData::Header(1, 2);
    h.Calibration = {10};
    TCorvantilexBasicDataRecord raw = RawData::Rois(0, 1000, 0, 500, 100);
    raw.SampleInterval = 60;
    TMeasurementRecord first{}, second{};
    sd.CalculateSingleDataRecord(0, h, TInstrumentSetup{}, raw, first);
    sd.CalculateSingleDataRecord(0, h, TInstrumentSetup{}, raw, second);
    EXPECT_NEAR(first.RadonValues.ThoronPAEC, 499.94, 0.5);
    EXPECT_NEAR(second.RadonValues.ThoronPAEC, 89.68, 0.1);
}
