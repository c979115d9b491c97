// Series descriptions, footer texts and calibration constants of a data set.
#include "SeriesDescriptions.h"

#include "CorvantilexTimeConversions.h"
#include "FakePrompts.h"
#include "Format.h"
#include "Localizer.h"
#include "PhysicalUnits.h"
#include "RawDataBuilders.h"
#include "SharedData.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// Fixture that sets number formatting to the invariant settings for each test and restores the
// earlier settings afterwards, so numbers and times in the expected texts do not depend on what
// the machine or an earlier test left active.
class SeriesDescriptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before the switch so that TearDown can restore exactly what was active; gtest runs
        // TearDown even when the assertion below ends SetUp early.
        m_saved = GetFormatSettings();
        SetFormatSettings(InvariantFormatSettings());
        // With a localizer installed the builders would return translated texts, and every English
        // literal in this file would fail; the assertion stops the test at once instead.
        ASSERT_EQ(Localizer::Instance(), nullptr) << "expected texts are the English sources";
    }
    void TearDown() override { SetFormatSettings(m_saved); }

private:
    FormatSettings m_saved;
};

// Returns the unit set that SetPhysicalUnits fills for the given system; the tests use 0 and 1,
// and the calibration cases show system 1 giving cph/(pCi/L) where 0 gives cpm/(kBq/m³).
TPhysicalUnits Units(Byte system)
{
    TPhysicalUnits u;
    SetPhysicalUnits(system, u);
    return u;
}

// Copies the base and marks it as evaluated: Valid true, the given per-sensor validity flags and
// the chosen system's unit settings, which BuildMetaList reads for units and formats.
TMeasurementData Evaluated(const TMeasurementData& base, const TValidityArray& validity, Byte units = 0)
{
    TMeasurementData d = base;
    d.Valid = true;
    d.SensorValidityMatrix.FValidityArray = validity;
    d.RelatedUnitSettings = Units(units);
    return d;
}

// Expected description of one quantity. The single letters are the Visible, VisibleInLegend,
// VisibleInAnnotation, ErrorBarsVisible, IntegralVisible and SmoothedVisible flags, in the order
// the loop below compares them.
struct FlagRow {
    const char* name;
    bool v, l, a, e, i, s;
    bool radon, paec;
    const char* valueSeries;
};

// Indexed by quantity.
const FlagRow kRows[MetaListSize] = {
    {"CountSums", 0, 0, 0, 0, 0, 0, 0, 0, "sCounts"},
    {"sRadon", 1, 1, 1, 0, 1, 1, 1, 0, "sRadonSlow"},
    {"RadonFast", 1, 1, 1, 0, 1, 1, 1, 0, "sRadonFast"},
    {"sThoron", 0, 1, 1, 0, 1, 1, 1, 0, "sThoron"},
    {"RadonEEC", 1, 1, 1, 0, 1, 1, 1, 0, "sRadonEEC"},
    {"RadonPAEC", 1, 1, 1, 0, 1, 1, 1, 1, "sRadonPAEC"},
    {"ThoronPAEC", 1, 1, 1, 0, 1, 1, 1, 1, "sThoronPAEC"},
    {"sTilt", 1, 1, 0, 0, 0, 0, 0, 0, "sTilt"},
    {"rH", 1, 1, 1, 0, 0, 0, 0, 0, "sHumidity"},
    {"Temp", 1, 1, 1, 0, 0, 0, 0, 0, "sTemperature"},
    {"Pres", 1, 1, 1, 0, 0, 0, 0, 0, "sPressure"},
    {"CO2", 1, 1, 1, 0, 0, 0, 0, 0, "sCo2"},
    {"sBreaks", 1, 0, 0, 0, 0, 0, 0, 0, "sBreaks"},
    {"EvalWindow", 1, 0, 0, 0, 0, 0, 0, 0, "sWindow"},
};

TEST_F(SeriesDescriptionsTest, FlagsNamesAndSeriesOfEveryQuantity)
{
    // Every sensor flag is set, so each quantity's names and display flags are compared for a
    // fully valid data set.
    TValidityArray all{};
    all.fill(true);
    const TMetaList list = BuildMetaList(Evaluated({}, all));
    for (int q = 0; q < MetaListSize; ++q) {
        SCOPED_TRACE(q);
        const TMetaRecord& r = list[q];
        const FlagRow& e = kRows[q];
        EXPECT_EQ(r.Name, e.name);
        EXPECT_EQ(r.Visible, e.v);
        EXPECT_EQ(r.VisibleInLegend, e.l);
        EXPECT_EQ(r.VisibleInAnnotation, e.a);
        EXPECT_EQ(r.ErrorBarsVisible, e.e);
        EXPECT_EQ(r.IntegralVisible, e.i);
        EXPECT_EQ(r.SmoothedVisible, e.s);
        EXPECT_EQ(r.isRadonValue, e.radon);
        EXPECT_EQ(r.isPaec, e.paec);
        EXPECT_EQ(r.ValueSeries, e.valueSeries);
        // Only quantities marked as radon values have derived series, named by appending Err,
        // Smoothed and Integral to the value series; for example, sRadonSlow gives sRadonSlowErr.
        // All other quantities leave these three names empty.
        if (e.radon) {
            EXPECT_EQ(r.ErrorSeries, std::string(e.valueSeries) + "Err");
            EXPECT_EQ(r.SmoothedSeries, std::string(e.valueSeries) + "Smoothed");
            EXPECT_EQ(r.IntegralSeries, std::string(e.valueSeries) + "Integral");
        } else {
            EXPECT_EQ(r.ErrorSeries, "");
            EXPECT_EQ(r.SmoothedSeries, "");
            EXPECT_EQ(r.IntegralSeries, "");
        }
        // BuildMetaList leaves both series indices at 0 for every quantity.
        EXPECT_EQ(r.ValueIdx, 0);
        EXPECT_EQ(r.IntegralIdx, 0);
    }
    // Spot checks of the display titles. The tilt quantity (miMovement) has neither an axis title
    // nor an annotation title.
    EXPECT_EQ(list[miRadon].LegendTitle, "Radon_slow");
    EXPECT_EQ(list[miRadon].AnnoTitle, "Rn_slow");
    EXPECT_EQ(list[miRadonPAEC].AxisTitle, "Potential alpha energy concentration");
    EXPECT_EQ(list[miMovement].AxisTitle, "");
    EXPECT_EQ(list[miMovement].AnnoTitle, "");
    EXPECT_EQ(list[miCO2].AxisTitle, "CO₂ concentration");
    EXPECT_EQ(list[miEvalWindow].LegendTitle, "Evaluation window");
}

TEST_F(SeriesDescriptionsTest, EachValidityFlagReachesItsOwnQuantity)
{
    // Validity index -> quantity; humidity and temperature are crossed.
    const std::pair<int, int> map[] = {{viRadon, miRadon},         {viRadonFast, miRadonFast},
                                       {viThoron, miThoron},       {viRadonEEC, miRadonEEC},
                                       {viRadonPAEC, miRadonPAEC}, {viThoronPAEC, miThoronPAEC},
                                       {viMovement, miMovement},   {viTemperature, miTemperature},
                                       {viHumidity, miHumidity},   {viPressure, miPressure},
                                       {viCO2, miCO2}};
    // Each round sets exactly one validity flag and expects it to make only its mapped quantity
    // valid, which catches the humidity/temperature crossing.
    for (const auto& [flag, quantity] : map) {
        SCOPED_TRACE(flag);
        TValidityArray v{};
        v[flag] = true;
        TMeasurementData d = Evaluated({}, v);
        // Valid is cleared again after Evaluated set it, so that the single validity flag is the
        // only thing that can make a quantity valid.
        d.Valid = false;
        const TMetaList list = BuildMetaList(d);
        for (int q = 0; q < MetaListSize; ++q) {
            // Breaks and the evaluation window are expected to be valid in every round, whatever
            // flags are set.
            const bool always = q == miBreaks || q == miEvalWindow;
            EXPECT_EQ(list[q].isValid, q == quantity || always) << q;
        }
    }
    // CountSums has no validity flag of its own. With the data set invalid, it was invalid in
    // every round above; here a valid data set with no flags set makes it valid.
    TMeasurementData valid;
    valid.Valid = true;
    EXPECT_TRUE(BuildMetaList(valid)[miCountSums].isValid);
}

TEST_F(SeriesDescriptionsTest, UnitsAndFormatsFollowTheDataSetsUnitSettings)
{
    TValidityArray all{};
    all.fill(true);
    // Both unit systems go through the same checks, so a string taken from the wrong settings
    // shows up in at least one of them.
    for (Byte system : {Byte(0), Byte(1)}) {
        SCOPED_TRACE(int(system));
        const TPhysicalUnits u = Units(system);
        const TMetaList list = BuildMetaList(Evaluated({}, all, system));
        // In the radon range the two PAEC quantities take the PAEC unit and the other four take
        // the radon unit. All six share the radon value format, and their error format is " ± "
        // followed by the radon error format.
        for (int q = miRadon; q <= miThoronPAEC; ++q) {
            EXPECT_EQ(list[q].PhysUnit, q >= miRadonPAEC ? u.PAECUnitString : u.RnUnitString) << q;
            EXPECT_EQ(list[q].ValueFormatString, u.RadonFormatString) << q;
            EXPECT_EQ(list[q].ErrorFormatString, " ± " + u.RadonErrorFormatString) << q;
        }
        EXPECT_EQ(list[miHumidity].PhysUnit, u.HumUnitString);
        EXPECT_EQ(list[miTemperature].PhysUnit, u.TempUnitString);
        EXPECT_EQ(list[miPressure].PhysUnit, u.PresUnitString);
        EXPECT_EQ(list[miCO2].PhysUnit, u.CO2UnitString);
        EXPECT_EQ(list[miPressure].ValueFormatString, u.PresFormatString);
        // The humidity, temperature and CO2 formats are the same literals in both systems; only
        // pressure takes its format from the unit settings.
        EXPECT_EQ(list[miHumidity].ValueFormatString, "%3.0f");
        EXPECT_EQ(list[miTemperature].ValueFormatString, "%2.1f");
        EXPECT_EQ(list[miCO2].ValueFormatString, "%3.0f");
        EXPECT_EQ(list[miMovement].ValueFormatString, "");
    }
    // Guards the loop above: if both systems gave the same radon unit, the per-system comparisons
    // would not show which settings were read.
    EXPECT_NE(Units(0).RnUnitString, Units(1).RnUnitString);
}

TEST_F(SeriesDescriptionsTest, PlaceholderWithoutUnitSettingsHasEmptyUnitsAndRadonFormats)
{
    // A valid data set of 7 records whose RelatedUnitSettings stay default-constructed, so every
    // unit string and radon format it yields is empty.
    TMeasurementData placeholder;
    placeholder.Valid = true;
    placeholder.NumberOfRecords = 7;
    for (int f : {viRadon, viMovement, viTemperature, viHumidity, viPressure, viCO2})
        placeholder.SensorValidityMatrix.FValidityArray[f] = true;
    const TMetaList list = BuildMetaList(placeholder);
    for (int q = 0; q < MetaListSize; ++q) EXPECT_EQ(list[q].PhysUnit, "") << q;
    for (int q = miRadon; q <= miThoronPAEC; ++q) {
        EXPECT_EQ(list[q].ValueFormatString, "") << q;
        // The error format is still the " ± " prefix, joined to an empty radon error format.
        EXPECT_EQ(list[q].ErrorFormatString, " ± ") << q;
    }
    // Validity still follows the flags: the radon flag is set here, the fast radon flag is not.
    EXPECT_TRUE(list[miRadon].isValid);
    EXPECT_FALSE(list[miRadonFast].isValid);
}

// Two campaigns: 144 records of 10 minutes, then 5 records of 60 minutes.
TMeasurementData TwoCampaigns()
{
    RawData::Builder b(2, 2);
    // The serial, calibration and comment feed the device number and comment texts checked in the
    // footer tests.
    b.Serial(1234).Calibration(50000).Comment("Cellar, north wall");
    b.StartAt(RawData::Time(2024, 3, 5, 10, 0));
    // 144 records at a 10-minute interval, all with the same counts.
    b.Series(144, 10, [](int) { return RawData::Counter(10); });
    // A record with a 60-minute interval. The test expects it to open the second campaign, which
    // with the four records that follow holds 5 records.
    b.Record(RawData::Time(2024, 3, 10, 12, 0), 60, RawData::Counter(10));
    b.Series(4, 60, [](int) { return RawData::Counter(10); });
    const TCorvantilexBasicData raw = b.Build();
    TSharedData shared;
    // Evaluates the raw data in system 0 units and returns the measurement data, including its
    // campaign list.
    shared.CalculateMeasurementData(Units(0), &raw);
    return shared.MeasurementData();
}

TEST_F(SeriesDescriptionsTest, FooterOfOneCampaignAndOfAllRecords)
{
    const TMeasurementData d = TwoCampaigns();
    ASSERT_EQ(d.Campaigns.size(), 2u);
    // The ranges below rely on these sizes: campaign 1 covers records 0 to 143, and campaign 2
    // starts at 144 with 5 records, 149 in all.
    ASSERT_EQ(d.Campaigns[0].LengthOfCampaign, 144);

    // A non-zero last argument gives campaign labels and the count with its interval. Worked
    // period: the campaign starts at 09:50, and 144 × 10 = 1440 minutes later is exactly one day
    // on, again at 09:50.
    const TMetaDataTexts c1 = BuildMetaDataTexts(d, 0, 144, 1);
    EXPECT_TRUE(c1.Valid);
    EXPECT_EQ(c1.DevNumber, "Pellix SN: 1234");
    EXPECT_EQ(c1.Comment, "Cellar, north wall");
    EXPECT_EQ(c1.CommentMemo, "Cellar, north wall");
    EXPECT_EQ(c1.TotalPeriodItem, "Campaign Period:");
    EXPECT_EQ(c1.TotalRecordsItem, "Campaign Duration:");
    EXPECT_EQ(c1.TotalRecords, "144 × 10 min");
    // The first record ends its 10-minute interval at 10:00.
    EXPECT_EQ(c1.Period, "2024-03-05 09:50:00/2024-03-06 09:50:00");

    // The second campaign's first record is stamped 12:00 with a 60-minute interval, so its period
    // starts at 11:00; 5 × 60 minutes later it ends at 16:00.
    const TMetaDataTexts c2 = BuildMetaDataTexts(d, 144, 5, 2);
    EXPECT_EQ(c2.TotalRecords, "5 × 60 min");
    EXPECT_EQ(c2.Period, "2024-03-10 11:00:00/2024-03-10 16:00:00");

    // A last argument of 0 gives the Total labels and the bare record count. The period runs from
    // the first campaign's start to the second campaign's end.
    const TMetaDataTexts all = BuildMetaDataTexts(d, 0, 149, 0);
    EXPECT_EQ(all.TotalPeriodItem, "Total Period:");
    EXPECT_EQ(all.TotalRecordsItem, "Total Records:");
    EXPECT_EQ(all.TotalRecords, "149");
    EXPECT_EQ(all.Period, "2024-03-05 09:50:00/2024-03-10 16:00:00");
}

TEST_F(SeriesDescriptionsTest, FooterOfInvalidDataOrARangeOutsideTheRecords)
{
    // A default-constructed data set is invalid. Its device, period, record and comment texts
    // become "-", while the memo and item label stay empty.
    const TMetaDataTexts invalid = BuildMetaDataTexts(TMeasurementData{}, 0, 7, 0);
    EXPECT_FALSE(invalid.Valid);
    for (const QString& s : {invalid.DevNumber, invalid.Period, invalid.TotalRecords, invalid.Comment})
        EXPECT_EQ(s, "-");
    EXPECT_EQ(invalid.CommentMemo, "");
    EXPECT_EQ(invalid.TotalPeriodItem, "");

    const TMeasurementData d = TwoCampaigns();
    // Ranges that do not fit in the 149 records: running past the end, a negative start, zero
    // length, and a start one past the last record. Each gives "-" as the period.
    for (auto [start, length] : {std::pair{140, 20}, std::pair{-1, 5}, std::pair{0, 0}, std::pair{149, 1}}) {
        const TMetaDataTexts t = BuildMetaDataTexts(d, start, length, 1);
        EXPECT_EQ(t.Period, "-") << start << " " << length;
    }
}

TEST_F(SeriesDescriptionsTest, FooterFromTheSharedDataObjectsShownRange)
{
    RawData::Builder b(1, 2);
    b.Serial(77).StartAt(RawData::Time(2024, 3, 1, 0, 30)).Series(3, 30, [](int) { return RawData::Rois(1, 1, 1, 1, 1); });
    const TCorvantilexBasicData raw = b.Build();
    TSharedData shared;
    shared.CalculateMeasurementData(Units(0), &raw);
    // The shown range is taken from the shared object rather than passed in: records 1 and 2. The
    // first record is stamped 00:30 and so covers 00:00 to 00:30; record 1 therefore starts at
    // 00:30, and record 2 ends at 01:30.
    shared.SetStartIndex(1);
    shared.SetLengthOfCampaign(2);
    // With 0 as the last argument, TotalRecords is the bare count of the shown range, 2.
    const TMetaDataTexts t = BuildMetaDataTexts(shared, 0);
    EXPECT_EQ(t.DevNumber, "Wearix PRO SN: 77");
    EXPECT_EQ(t.TotalRecords, "2");
    EXPECT_EQ(t.Period, "2024-03-01 00:30:00/2024-03-01 01:30:00");
}

// Builds valid raw data whose header carries the family, type, software version and serial 1234,
// with the given calibration words and setup word; the calibration cases vary only these.
TCorvantilexBasicData Header(Byte family, Byte type, Byte sw, TCalibration cal, Word setup = 0)
{
    TCorvantilexBasicData d;
    d.Valid = true;
    d.Header = RawData::Header(family, type, sw, 1234);
    d.Header.Calibration = cal;
    d.Setup.Setup = setup;
    return d;
}

// QString::split keeps empty parts by default, so the blank line after the heading stays in the
// list and can be compared.
QStringList Lines(const QString& text)
{
    QStringList l = text.split(QLatin1Char('\n'));
    return l;
}

TEST_F(SeriesDescriptionsTest, CalibrationConstantsByModel)
{
    // Each case pairs raw data and a unit system with the exact lines expected after the heading.
    // An empty list means the model shows the heading only.
    struct Case {
        const char* what;
        TCorvantilexBasicData data;
        Byte units;
        QStringList values;  // lines after the heading and the blank line
    };
    // In the chamber cases only bits 5 and 6 of the setup word choose the constant: value 2 picks
    // the third word (12.34) and value 3 the fourth (44.00), while 0xFF9F sets every other bit
    // without changing the choice. In the tailing cases, (7 << 8) | 5 shows as 7.00 % and 5.00 %,
    // and (30 << 8) | 25 as 2.50 % and 3.00 %.
    const Case cases[] = {
        {"Pellix slow sensitivity in SI", Header(2, 2, 5, {50000}), 0, {"Sensitivity (Slow): 50.00 cpm/(kBq/m³)"}},
        {"Pellix slow sensitivity in US units", Header(2, 2, 5, {50000}), 1,
         {"Sensitivity (Slow): 111.0 cph/(pCi/L)"}},
        {"Wearix without a fast constant", Header(1, 1, 5, {0, 20}), 0, {"Sensitivity (Slow): 0.50 cpm/(kBq/m³)"}},
        {"Wearix with both constants", Header(1, 1, 5, {40, 20}), 0,
         {"Sensitivity (Slow): 0.50 cpm/(kBq/m³)", "Sensitivity (Fast): 0.25 cpm/(kBq/m³)"}},
        {"Pellix PMT, chamber L", Header(2, 5, 5, {11000, 22000, 12340, 44000}, 2 << 5), 0,
         {"Sensitivity (Slow): 12.34 cpm/(kBq/m³); Chamber size \"L\""}},
        {"Pellix PMT, chamber XL", Header(2, 5, 5, {11000, 22000, 12340, 44000}, 0xFF9F | (3 << 5)), 0,
         {"Sensitivity (Slow): 44.00 cpm/(kBq/m³); Chamber size \"XL\""}},
        {"QTX with old firmware: no Po-212 lines", Header(2, 4, 2, {1500, 2500, 3500, (7 << 8) | 5, (30 << 8) | 25, 12340}),
         0,
         {"Sensitivity (Slow): 1.50 cpm/(kBq/m³)", "Sensitivity (Fast): 2.50 cpm/(kBq/m³)",
          "Sensitivity (Thoron): 3.50 cpm/(kBq/m³)", "Tailing Po-216 -> Po-218: 7.00 %",
          "Tailing Po-214 -> Po-216: 5.00 %"}},
        {"Thoron Pellix with Po-212 lines", Header(2, 6, 3, {1500, 2500, 3500, (7 << 8) | 5, (30 << 8) | 25, 12340}),
         0,
         {"Sensitivity (Slow): 1.50 cpm/(kBq/m³)", "Sensitivity (Fast): 2.50 cpm/(kBq/m³)",
          "Sensitivity (Thoron): 3.50 cpm/(kBq/m³)", "Tailing Po-216 -> Po-218: 7.00 %",
          "Tailing Po-214 -> Po-216: 5.00 %", "Tailing Po-212 -> Po-214: 2.50 %", "Tailing Po-212 -> Po-216: 3.00 %",
          "Ratio Bi-212 / Po-212: 0.1234"}},
        {"Wearix PRO progeny", Header(1, 2, 5, {85}), 1, {"Sensitivity (Progeny): 85.00 min/L"}},
        {"KAR sensor", Header(1, 5, 5, {25, 35, 4, 6, 15}), 0,
         {"Sensitivity (Slow): 3.50 cpm/(kBq/m³)", "Sensitivity (Fast): 2.50 cpm/(kBq/m³)",
          "Sensitivity (Thoron): 1.50 cpm/(kBq/m³)", "Tailing Po-216 -> Po-218: 6.00 %",
          "Tailing Po-214 -> Po-216: 4.00 %"}},
        {"Pellix (1) K constants", Header(2, 1, 5, {1500, 2500, 3500, 4500}), 0,
         {"K (20°C/50%rH): 1.50 cpm/(kBq/m³)", "K0: 2.50 cpm/(kBq/m³)", "K1: 3.50 g/m³", "K2: 4.50 cpm/(kBq/m³)"}},
        {"Pellix Orbis CO2", Header(2, 22, 5, {2000}), 0, {"Sensitivity (Slow): 2.00 cpm/(kBq/m³)"}},
        {"family 2 type 0 shows nothing", Header(2, 0, 5, {2000, 1, 1, 1, 1, 1}), 0, {}},
        {"family 1 type 3 shows nothing", Header(1, 3, 5, {2000, 1, 1}), 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList lines = Lines(CalibrationText(c.data, c.units));
        // The heading and the blank line are expected for every model, even those without
        // constants, so mid(2) holds exactly the constant lines.
        ASSERT_GE(lines.size(), 2);
        EXPECT_TRUE(lines[0].startsWith("Calibration constants for ")) << lines[0].toStdString();
        EXPECT_EQ(lines[1], "");
        EXPECT_EQ(lines.mid(2), c.values);
    }
    // The full heading carries the model name, the serial and the software version from the
    // header.
    EXPECT_EQ(Lines(CalibrationText(Header(2, 2, 5, {50000}), 0))[0], "Calibration constants for Pellix, SN: 1234, SW: 5");
}

TEST_F(SeriesDescriptionsTest, CalibrationBoxOnlyForValidData)
{
    FakePrompts prompts;
    TPhysicalUnits us = Units(1);
    TCorvantilexBasicData data = Header(2, 2, 5, {50000});
    data.Valid = false;
    // For invalid raw data, ShowInitParameter raises no prompt at all, and CalibrationText returns
    // an empty string rather than a heading.
    ShowInitParameter(data, us);
    EXPECT_TRUE(prompts.log.empty());
    EXPECT_EQ(CalibrationText(data, 1), "");

    data.Valid = true;
    // With valid data, exactly one information box appears, ending with the same constant line
    // CalibrationText gives for system 1.
    ShowInitParameter(data, us);
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.messages()[0].type, TMsgDlgType::mtInformation);
    EXPECT_TRUE(prompts.messages()[0].text.endsWith("111.0 cph/(pCi/L)"));
}

}  // namespace
