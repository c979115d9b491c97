// The table of models: every model's record layouts, count model, climate
// sensors, measured quantities and file-name abbreviation, checked against
// what the downloads, the evaluation and the file names have always used.
#include "ModelTable.h"

#include "Tovek_DeviceIdentification.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>
#include <utility>

namespace {

// One row of the expected table: the family and type key, then each value the accessors should
// report for that model. The record lengths belong to one family only, so a Wearix row carries
// zero Pellix lengths and the reverse, and those zeros are never checked.
struct Expected {
    Byte family, type;
    const char* abbreviation;
    TCountModel count;
    // Lengths expected from ModelPlxRecordLength at versions 7 and 21. They differ only for types
    // 3, 5 and 7 to 13, which shrink from 18 to 16 bytes. The spectrum types 4, 6 and 10 stay at
    // 126.
    std::size_t plxLengthV7, plxLengthV21;
    // Lengths expected from ModelWxRecordLength at versions 4 and 10. For example, type 1 grows
    // from 11 to 32, while types 3, 4 and 6 keep one length.
    int wxLength, wxLengthV10;
    TClimateSensor climate;
    bool pressure, co2;
    const char* quantities;  // letters: R radon, F fast, T thoron, E EEC, P PAEC, p thoron PAEC, M movement,
                             // t temperature, h humidity, b pressure, c CO2
    bool spectrum, intervalSpectrum;
    // Expected NumberOfValidROI: 1 for a single-counter Pellix, 4 for a spill-over Pellix, and 5
    // for every Wearix row.
    int rois;
};

using C = TCountModel;
using S = TClimateSensor;

// Pellix types 1 to 22 come first, then Wearix types 1 to 6, 28 rows in all. The first test ends
// by requiring the model table to hold just as many distinct pairs. Wearix type 3 is the only row
// with an empty abbreviation.
const Expected kExpected[] = {
    {2, 1, "PLX", C::SingleCounter, 16, 16, 0, 0, S::Common, false, false, "RMth", false, false, 1},
    {2, 2, "PLX", C::SingleCounter, 16, 16, 0, 0, S::Common, false, false, "RMth", false, false, 1},
    {2, 3, "PLX", C::SingleCounter, 18, 16, 0, 0, S::Common, true, false, "RMthb", false, false, 1},
    {2, 4, "QTX", C::SpillOver, 126, 126, 0, 0, S::Common, true, false, "RFTMthb", true, true, 4},
    {2, 5, "PLX", C::SingleCounter, 18, 16, 0, 0, S::Common, true, false, "RMthb", false, false, 1},
    {2, 6, "TPX", C::SpillOver, 126, 126, 0, 0, S::Common, true, false, "RFTMthb", true, true, 4},
    {2, 7, "PXH", C::SingleCounter, 18, 16, 0, 0, S::Newer, false, false, "RMth", false, false, 1},
    {2, 8, "PXH", C::SingleCounter, 18, 16, 0, 0, S::Newer, true, false, "RMthb", false, false, 1},
    {2, 9, "PXH", C::SingleCounter, 18, 16, 0, 0, S::Newer, false, true, "RMthc", false, false, 1},
    {2, 10, "QTX", C::SpillOver, 126, 126, 0, 0, S::Common, true, false, "RFTMthb", true, true, 4},
    {2, 11, "PXP", C::SingleCounter, 18, 16, 0, 0, S::Newer, false, false, "RMth", false, false, 1},
    {2, 12, "PXP", C::SingleCounter, 18, 16, 0, 0, S::Newer, true, false, "RMthb", false, false, 1},
    {2, 13, "PXP", C::SingleCounter, 18, 16, 0, 0, S::Newer, false, true, "RMthc", false, false, 1},
    {2, 14, "ZRS", C::SingleCounter, 16, 16, 0, 0, S::Newer, false, false, "RMth", false, false, 1},
    {2, 15, "ZRS", C::SingleCounter, 16, 16, 0, 0, S::Newer, true, false, "RMthb", false, false, 1},
    {2, 16, "ZRS", C::SingleCounter, 16, 16, 0, 0, S::Newer, false, true, "RMthc", false, false, 1},
    {2, 17, "PXV", C::SingleCounter, 16, 16, 0, 0, S::Newer, false, false, "RMth", false, false, 1},
    {2, 18, "PXV", C::SingleCounter, 16, 16, 0, 0, S::Newer, true, false, "RMthb", false, false, 1},
    {2, 19, "PXV", C::SingleCounter, 16, 16, 0, 0, S::Newer, false, true, "RMthc", false, false, 1},
    {2, 20, "PXO", C::SingleCounter, 16, 16, 0, 0, S::Newer, false, false, "RMth", false, false, 1},
    {2, 21, "PXO", C::SingleCounter, 16, 16, 0, 0, S::Newer, true, false, "RMthb", false, false, 1},
    {2, 22, "PXO", C::SingleCounter, 16, 16, 0, 0, S::Newer, false, true, "RMthc", false, false, 1},
    {1, 1, "WX", C::TwoWindow, 0, 0, 11, 32, S::None, false, false, "RF", true, false, 5},
    {1, 2, "WXP", C::Progeny, 0, 0, 21, 32, S::None, false, false, "EPp", true, false, 5},
    {1, 3, "", C::Progeny, 0, 0, 25, 25, S::None, false, false, "EPp", true, false, 5},
    {1, 4, "QTX", C::SpillOver, 0, 0, 21, 21, S::None, false, false, "RFT", true, false, 5},
    {1, 5, "KAR", C::SpillOver, 0, 0, 23, 32, S::Wearix, false, false, "RFTth", true, false, 5},
    {1, 6, "KAP", C::Progeny, 0, 0, 21, 21, S::None, false, false, "EPp", true, false, 5},
};

// Turns the letter code into the validity array that ModelValidity should return. Each letter sets
// the flag at its position in `all`, so "RMth" sets positions 0, 6, 7 and 8 and leaves the rest
// false from the value-initialisation.
TValidityArray Quantities(const char* letters)
{
    const std::string all = "RFTEPpMthbc";  // in TValidityIndex order
    TValidityArray v{};
    // Walks the C string up to its terminating nul; the order of the letters does not matter.
    for (const char* c = letters; *c; ++c) v[all.find(*c)] = true;
    return v;
}

}  // namespace

// Looks up each expected row and compares it with every per-model accessor, then checks that the
// table lists no extra or doubled models.
TEST(ModelTable, EveryModelAsTheDownloadsEvaluationAndFileNamesUseIt)
{
    for (const Expected& e : kExpected) {
        // Tags every failure with the model, for example "2/13", because all rows run inside one
        // test.
        SCOPED_TRACE(std::to_string(e.family) + "/" + std::to_string(e.type));
        const TModelInfo* m = FindModel(e.family, e.type);
        // ASSERT returns from the whole test, so one missing model stops the checks of all later
        // rows.
        ASSERT_NE(m, nullptr);
        // Every model that names its files has a model name as well.
        if (*e.abbreviation) {
            EXPECT_FALSE(GetDeviceName(e.family, e.type).empty());
        }
        EXPECT_STREQ(ModelFileAbbreviation(e.family, e.type), e.abbreviation);
        EXPECT_EQ(ModelCountModel(e.family, e.type), e.count);
        EXPECT_EQ(m->Climate, e.climate);
        EXPECT_EQ(m->Pressure, e.pressure);
        EXPECT_EQ(m->CO2, e.co2);
        // Family 2 is checked through the Pellix record lengths and every other family through the
        // Wearix lengths.
        if (e.family == 2) {
            EXPECT_EQ(ModelPlxRecordLength(e.type, 7), e.plxLengthV7);
            EXPECT_EQ(ModelPlxRecordLength(e.type, 21), e.plxLengthV21);
        } else {
            EXPECT_EQ(ModelWxRecordLength(e.type, 4), e.wxLength);
            EXPECT_EQ(ModelWxRecordLength(e.type, 10), e.wxLengthV10);
        }
        // The validity matrix is compared field by field: the quantity flags, both spectrum flags
        // and the region count.
        const TSensorValidityMatrix v = ModelValidity(e.family, e.type);
        EXPECT_EQ(v.FValidityArray, Quantities(e.quantities));
        EXPECT_EQ(v.SpectrumValid, e.spectrum);
        EXPECT_EQ(v.IntervalSpectrumValid, e.intervalSpectrum);
        EXPECT_EQ(v.NumberOfValidROI, e.rois);
    }
    // The table lists these models and no others, each once.
    std::set<std::pair<int, int>> listed;
    // insert reports false for a pair already seen, so a model listed twice fails here. The size
    // check that follows catches models beyond the 28 expected.
    for (const TModelInfo* m = ModelTableBegin(); m != ModelTableEnd(); ++m)
        EXPECT_TRUE(listed.insert({m->Family, m->Type}).second);
    EXPECT_EQ(listed.size(), std::size(kExpected));
}

// Covers type 0 and the first type past the end of each family, as well as families 3, 6 and 0
// that the table does not hold.
TEST(ModelTable, UnknownModelsHaveNothing)
{
    for (auto [family, type] : {std::pair<Byte, Byte>{2, 0}, {2, 23}, {1, 0}, {1, 7}, {3, 0}, {6, 1}, {0, 0}}) {
        EXPECT_EQ(FindModel(family, type), nullptr);
        EXPECT_EQ(ModelValidity(family, type), TSensorValidityMatrix{});
        EXPECT_EQ(ModelCountModel(family, type), TCountModel::None);
        EXPECT_STREQ(ModelFileAbbreviation(family, type), "");
    }
    EXPECT_EQ(ModelPlxRecordLength(0, 10), 6u);  // the time stamp alone
    EXPECT_EQ(ModelPlxRecordLength(23, 10), 6u);
    // Unlike the Pellix length above, an unknown Wearix type gets length 0, not a time-stamp-only
    // record.
    EXPECT_EQ(ModelWxRecordLength(0, 10), 0);
    EXPECT_EQ(ModelWxRecordLength(7, 4), 0);
}

namespace {

// True when v lies in any of the closed ranges, so {{4, 4}, {6, 6}} picks single types; an empty
// list gives false.
bool In(int v, std::initializer_list<std::pair<int, int>> ranges)
{
    for (auto [lo, hi] : ranges)
        if (v >= lo && v <= hi) return true;
    return false;
}

}  // namespace

// The details the conversion, the count evaluation, the doses, the protocol,
// the chart and the Pellix set-up window take from the table, checked over
// every model against the type lists they used to compare with.
TEST(ModelTable, EveryModelsEvaluationAndSetupDetails)
{
    using K = TCalibrationLayout;
    // Walks the model table itself rather than kExpected, and derives each expected detail from
    // the family and type with range rules.
    for (const TModelInfo* m = ModelTableBegin(); m != ModelTableEnd(); ++m) {
        const int f = m->Family, t = m->Type;
        SCOPED_TRACE(std::to_string(f) + "/" + std::to_string(t));
        // Anything outside family 2 takes the Wearix branches below.
        const bool plx = f == 2;
        EXPECT_EQ(IsPellixFamily(m->Family), plx);
        EXPECT_EQ(IsWearixFamily(m->Family), f == 1);
        EXPECT_EQ(ModelHasRecordSpectrum(m->Family, m->Type), plx && In(t, {{4, 4}, {6, 6}, {10, 10}}));

        // Chooses the layout by type. For example, Pellix type 10 gives PellixSpectrum, Wearix
        // type 6 gives WearixProgeny, and Wearix type 4 falls through to WearixSpillOver.
        K cal = K::None;
        if (plx) {
            cal = t == 1 ? K::HumiditySensitivity
                : t == 5 ? K::ChamberSensitivity
                : In(t, {{4, 4}, {6, 6}, {10, 10}}) ? K::PellixSpectrum
                         : K::Sensitivity;
        } else {
            cal = t == 1 ? K::WearixTwoWindow
                : In(t, {{2, 2}, {6, 6}}) ? K::WearixProgeny
                : t == 3 ? K::WearixProgenyTenths
                         : K::WearixSpillOver;
        }
        EXPECT_EQ(ModelCalibration(m->Family, m->Type), cal);
        // Only Wearix types 1 and 2 have a dose conversion; every Pellix has none.
        EXPECT_EQ(ModelDoseConversion(m->Family, m->Type),
                  !plx && t == 1   ? TDoseConversion::EquilibriumFactor
                  : !plx && t == 2 ? TDoseConversion::ProgenyCoefficient
                                   : TDoseConversion::None);
        // The simple chart belongs to Wearix types 1, 2, 3 and 6.
        EXPECT_EQ(m->SimpleChart, !plx && In(t, {{1, 3}, {6, 6}}));

        using P = TProtocolLayout;
        // Wearix type 3 keeps None. The TwoClimate Pellix types (1, 2, 7, 11, 14, 17, 20) are
        // those with neither a pressure nor a CO2 sensor in kExpected; the other non-spectrum
        // types get ThreeClimate.
        P protocol = P::None;
        if (plx) {
            protocol = In(t, {{4, 4}, {6, 6}, {10, 10}})                       ? P::SpectrumClimate
                     : In(t, {{1, 2}, {7, 7}, {11, 11}, {14, 14}, {17, 17}, {20, 20}}) ? P::TwoClimate
                                                                               : P::ThreeClimate;
        } else if (t != 3) {
            protocol = t == 5 ? P::WearixClimate : P::WearixPlain;
        }
        EXPECT_EQ(m->Protocol, protocol);

        const TPlxConversionInfo& c = m->PlxConversion;
        // Wearix models pass 0, the unknown Pellix type, but s is read only on the Pellix path
        // after the continue.
        const TPlxSetupInfo& s = ModelPlxSetup(plx ? m->Type : 0);
        if (!plx) {
            EXPECT_EQ(c.Kind, TPlxConversion::None);
            const TWxProtocolInfo& w = ModelWxProtocol(m->Type);
            // Wearix type 1 differs from the others: 2-byte counts, 50 spectrum channels and a
            // late first record below 5, against 4 bytes, 60 channels and 0.
            EXPECT_EQ(w.CountBytes, t == 1 ? 2 : 4);
            EXPECT_EQ(w.SpectrumChannels, t == 1 ? 50 : 60);
            EXPECT_EQ(w.BetaCount, t == 3);
            EXPECT_EQ(w.LateFirstRecordBelow, t == 1 ? 5 : 0);
            EXPECT_EQ(w.ReadsCal56, In(t, {{1, 2}, {4, 5}}));
            EXPECT_EQ(w.WritesCal56, In(t, {{4, 5}}));
            EXPECT_EQ(w.UserAndAlarm, In(t, {{1, 4}}));
            EXPECT_EQ(w.AlarmInHundredsBelow, t == 3 ? 10 : 0);
            EXPECT_EQ(w.ExposureSetupFrom, t == 3 ? 10 : 0);
            using X = TWxSetupWindow;
            // Indexed by Wearix type 0 to 6. Entry 0 is never reached by a table row, and type 3
            // has no setup window.
            const X rows[] = {X::None, X::Plain, X::DoseMode, X::None, X::Pump, X::AnalogSensor, X::AnalogSensor};
            EXPECT_EQ(ModelWxSetupWindow(m->Type), rows[t]);
            // Wearix type 3 is the only model kept off the list, matching ListedTypes below.
            EXPECT_EQ(m->Listed, t != 3);
            // The remaining checks hold for Pellix models only.
            continue;
        }
        // Types 1 to 3 use Counter, 5 uses Pmt, and the spectrum types 4, 6 and 10 use Spectrum;
        // all later types use NewerSensor.
        EXPECT_EQ(c.Kind, In(t, {{1, 3}})                          ? TPlxConversion::Counter
                          : t == 5                                 ? TPlxConversion::Pmt
                          : In(t, {{4, 4}, {6, 6}, {10, 10}}) ? TPlxConversion::Spectrum
                                                                   : TPlxConversion::NewerSensor);
        EXPECT_EQ(c.LostTime, In(t, {{1, 3}, {7, 9}}));
        EXPECT_EQ(c.Bit15FromVersion, t == 3 ? 8 : 0);
        // The humidity correction starts at version 8 for type 2, 9 for type 3 and 12 for the
        // spectrum types. Type 4 then gets Staged despite its version 12, the other types with a
        // version get Standard, and type 7 gets None.
        EXPECT_EQ(c.HumidityFromVersion, t == 2 ? 8 : t == 3 ? 9 : In(t, {{4, 4}, {6, 6}, {10, 10}}) ? 12 : 0);
        EXPECT_EQ(c.Humidity, t == 4                  ? THumidityCorrection::Staged
                              : c.HumidityFromVersion ? THumidityCorrection::Standard
                                                      : THumidityCorrection::None);
        // Only types 4 and 6 have an old-board serial limit, at 263 and 17.
        EXPECT_EQ(c.OldBoardBelowSerial, t == 4 ? 263 : t == 6 ? 17 : 0);

        // Download setup values exist for all types except 1, 2, 7, 8 and 9; window setup values
        // exist for every type from 3 on.
        EXPECT_EQ(s.DownloadSetupValues, In(t, {{3, 6}, {10, 22}}));
        EXPECT_EQ(s.WindowSetupValues, In(t, {{3, 22}}));
        EXPECT_EQ(s.Wlan, In(t, {{14, 19}}));
        EXPECT_EQ(s.Battery, In(t, {{4, 4}, {10, 10}}) ? TPlxBattery::Qtx
                             : t == 6                  ? TPlxBattery::Thoron
                                                       : TPlxBattery::Cell);
        EXPECT_EQ(s.RecentAverage, In(t, {{3, 3}, {7, 9}, {11, 22}}) ? TPlxRecentAverage::Radon
                                   : In(t, {{4, 4}, {6, 6}})         ? TPlxRecentAverage::Thoron
                                                                     : TPlxRecentAverage::None);
        // Types 5 and 10 have a pressure sensor in the first test's table but no recent pressure
        // here; the "P" variants and types 3, 4 and 6 do.
        EXPECT_EQ(s.RecentPressure, In(t, {{3, 4}, {6, 6}, {8, 8}, {12, 12}, {15, 15}, {18, 18}, {21, 21}}));
        using W = TPlxSetupWindow;
        // Indexed by Pellix type 0 to 22. For example, type 10 shares the Qtx window with type 4,
        // and 14 to 16 get Quillon.
        const W rows[] = {W::None,  W::Pellix1, W::Pellix, W::PellixPlus, W::Qtx,     W::Pmt,     W::Thoron, W::Home,
                          W::Home,  W::Home,    W::Qtx,    W::Pro,        W::Pro,     W::Pro,     W::Quillon, W::Quillon,
                          W::Quillon, W::Vantor, W::Vantor, W::Vantor,    W::Orbis,   W::Orbis,   W::Orbis};
        EXPECT_EQ(s.Window, rows[t]);
    }
    // Unknown types: nothing of a Pellix, the common Wearix streams.
    EXPECT_EQ(ModelPlxSetup(23).Window, TPlxSetupWindow::None);
    EXPECT_FALSE(ModelPlxSetup(0).DownloadSetupValues);
    // Unknown Wearix type 7 falls back to the common stream (60 channels, no Cal56 read, no user
    // and alarm, no exposure setup) and gets no calibration or setup window.
    EXPECT_EQ(ModelWxProtocol(7).SpectrumChannels, 60);
    EXPECT_FALSE(ModelWxProtocol(7).ReadsCal56);
    EXPECT_EQ(ModelCalibration(1, 7), TCalibrationLayout::None);
    EXPECT_FALSE(ModelWxProtocol(7).UserAndAlarm);
    EXPECT_EQ(ModelWxProtocol(7).ExposureSetupFrom, 0);
    EXPECT_EQ(ModelWxSetupWindow(7), TWxSetupWindow::None);
    EXPECT_FALSE(ModelHasRecordSpectrum(2, 23));
}

// The instrument list offers every model but the Wearix type 3.
TEST(ModelTable, ListedTypes)
{
    // The Wearix list skips 3. The Pellix list must be 1 to 22 in ascending order, and family 3
    // lists nothing.
    EXPECT_EQ(ModelListedTypes(1), (std::vector<Byte>{1, 2, 4, 5, 6}));
    std::vector<Byte> pellix;
    for (int t = 1; t <= 22; ++t) pellix.push_back(Byte(t));
    EXPECT_EQ(ModelListedTypes(2), pellix);
    EXPECT_TRUE(ModelListedTypes(3).empty());
}
