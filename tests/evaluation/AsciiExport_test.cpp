// Text export. The golden files under golden/ are the byte-exact expected
// exports (invariant number format, no catalogue). When the layout changes on
// purpose, the test writes the actual output next to the test programs
// (bin/golden_actual/<name>); check it by eye and copy it over the golden file.
#include "AsciiExport.h"

#include "CorvantilexTimeConversions.h"
#include "FakePrompts.h"
#include "Format.h"
#include "Localizer.h"
#include "PhysicalUnits.h"
#include "RawDataBuilders.h"
#include "SharedData.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <csignal>
#include <sys/resource.h>

namespace {

// A file that cannot be opened reads as empty, so a missing golden file fails the comparison and
// still has its actual output saved.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// "%.Nn" of the formatting module.
std::string Number(double value, int decimals)
{
    // Uses the current format settings, which the fixture sets to the invariant ones.
    return FormatNumber(value, decimals).toStdString();
}

TRealTime At(int year, int month, int day, int hour, int min)
{
    // Field order is seconds, minutes, hours, day, month, year, with seconds always 0. Nothing is
    // range-checked, so At(2023, 4, 31, ...) is accepted and later exports as 1 May.
    return TRealTime{0, Word(min), Word(hour), Word(day), Word(month), Word(year)};
}

TMeasurementRecord Record(TRealTime time)
{
    TMeasurementRecord r;
    r.SampleTimeStamp = time;
    // Every record gets the same interval of 60.
    r.SampleInterval = 60;
    return r;
}

// A data set with its total, as the evaluation would hand them over.
struct Fixture {
    TMeasurementData data;
    TIntegralData total;
};

void SetFlags(TMeasurementData& d, std::initializer_list<int> flags)
{
    // Clears every flag first, so only the listed quantities are valid.
    d.SensorValidityMatrix.FValidityArray.fill(false);
    for (int f : flags) d.SensorValidityMatrix.FValidityArray[std::size_t(f)] = true;
}

// Begin gives the total the same units as the data set, because the export reads its units from
// the total. The three-sample, 180-long defaults suit PlainPellix; other fixtures override them.
void Begin(Fixture& f, Byte family, Byte type, Byte units)
{
    f.data.Valid = true;
    f.data.Header.DeviceFamily = family;
    f.data.Header.DeviceType = type;
    f.data.Header.DeviceNumber = 40123;
    SetPhysicalUnits(units, f.data.RelatedUnitSettings);
    f.total.RelatedUnitSettings = f.data.RelatedUnitSettings;
    f.total.StartTestString = "2023-05-01 11:00";
    f.total.EndTestString = "2023-05-01 14:00";
    f.total.TotalSampleTime = 180;
    f.total.NumberOfSamples = 3;
    f.total.LeftIndex = 0;
}

// Plain Pellix: radon only, climate, movement, one region.
Fixture PlainPellix()
{
    Fixture f;
    Begin(f, 2, 1, 0);
    SetFlags(f.data, {viRadon, viMovement, viTemperature, viHumidity});
    f.data.SensorValidityMatrix.NumberOfValidROI = 1;
    const double radon[] = {123.4, 1234.5, -1}, err[] = {15.6, 4.5, -1}, temp[] = {21.35, 21.0, -1},
                 hum[] = {45.5, 50, -1};
    // Only the second record has invalid intervals, 2 of them.
    const int moved[] = {0, 2, 0};
    const Int64 counts[] = {512, 1024, 0};
    for (int i = 0; i < 3; ++i) {
        TMeasurementRecord r = Record(At(2023, 5, 1, 12 + i, 0));
        r.RadonValues.Radon = radon[i];
        r.RadonValues.RadonError = err[i];
        r.Temp = temp[i];
        r.rH = hum[i];
        r.InvalidIntervals = moved[i];
        r.CountSums[0] = counts[i];
        f.data.Data.push_back(r);
    }
    f.data.NumberOfRecords = 3;
    // The total spans all three records, indexes 0 to 2.
    f.total.RightIndex = 2;
    f.total.RadonAverage = 1234.4;
    f.total.RadonAverageError = 3.6;
    f.total.RadonExposure = 2468.8;
    f.total.DoseRadon = 12.34;
    return f;
}

// Pellix with a spectrum: radon, fast radon and thoron, climate with
// pressure, regions, spectra. Thoron lies below the detection limit in the
// total and in two records.
Fixture SpectrumPellix()
{
    Fixture f;
    Begin(f, 2, 4, 0);
    SetFlags(f.data, {viRadon, viRadonFast, viThoron, viMovement, viTemperature, viHumidity, viPressure});
    f.data.SensorValidityMatrix.NumberOfValidROI = 4;
    f.data.SensorValidityMatrix.SpectrumValid = true;
    f.data.SensorValidityMatrix.IntervalSpectrumValid = true;
    // 31 April and the step past midnight check how the export normalises and orders time stamps.
    const TRealTime times[] = {At(2023, 4, 30, 22, 0), At(2023, 4, 30, 23, 0), At(2023, 4, 31, 0, 0)};
    const double thoron[] = {9, 4.4, 5.6}, thoronErr[] = {50, -1, 0};
    auto raw = std::make_shared<std::vector<TCorvantilexBasicDataRecord>>(3);
    for (int i = 0; i < 3; ++i) {
        TMeasurementRecord r = Record(times[i]);
        r.RadonValues.Radon = 200 + i;
        r.RadonValues.RadonError = 10.5 + i;
        r.RadonValues.RadonFast = 190.49 + i;
        r.RadonValues.RadonFastError = 12.49;
        r.RadonValues.Thoron = thoron[i];
        r.RadonValues.ThoronError = thoronErr[i];
        r.Temp = 19.96 - 12 * i;  // -4.04 rounds to -4.0
        r.rH = 60;
        r.Pres = 1013.5 - i;
        r.InvalidIntervals = i;
        // Region k of record i counts 100 * (i + 1) + k, so record 2, region 3 holds 303.
        for (int k = 0; k < 4; ++k) r.CountSums[std::size_t(k)] = 100 * (i + 1) + k;
        // Channel ch of record i holds ch * (i + 1) over 38 channels.
        for (int ch = 0; ch < 38; ++ch) (*raw)[std::size_t(i)].Spectrum[std::size_t(ch)] = ch * (i + 1);
        f.data.Data.push_back(r);
    }
    f.data.RawRecords = raw;
    f.data.NumberOfRecords = 3;
    // The total covers the last two records only.
    f.total.LeftIndex = 1;
    f.total.RightIndex = 2;
    f.total.NumberOfSamples = 2;
    f.total.RadonAverage = 201.5;
    f.total.RadonAverageError = 8.49;
    f.total.RadonExposure = 403;
    f.total.DoseRadon = 0;
    f.total.RadonFastAverage = 191.99;
    f.total.RadonFastAverageError = 9.5;
    f.total.RadonFastExposure = 383.98;
    f.total.DoseRadonFast = -1;
    f.total.ThoronAverage = 3.2;
    f.total.ThoronAverageError = -1;
    f.total.ThoronExposure = 6.4;
    // Each of the 38 channels of the sum spectrum holds 1000 plus its channel number.
    f.total.SumSpectrum.Size = 38;
    for (int ch = 0; ch < 38; ++ch) f.total.SumSpectrum.Channels[std::size_t(ch)] = 1000 + ch;
    return f;
}

// Wearix PRO: EEC and PAEC blocks with the thoron PAEC, five regions and
// the instrument's sum spectrum; no climate sensors.
Fixture WearixPro()
{
    Fixture f;
    Begin(f, 1, 2, 0);
    SetFlags(f.data, {viRadonEEC, viRadonPAEC, viThoronPAEC});
    f.data.SensorValidityMatrix.NumberOfValidROI = 5;
    f.data.SensorValidityMatrix.SpectrumValid = true;
    for (int i = 0; i < 2; ++i) {
        // A two-digit year of 23, late on New Year's Eve.
        TMeasurementRecord r = Record(At(23, 12, 31, 22 + i, 30));
        r.RadonValues.RadonEEC = 80.5 + i;
        r.RadonValues.RadonPAEC = 445.25 + i;
        r.RadonValues.RadonPAECError = 7.5;
        r.RadonValues.ThoronPAEC = i == 0 ? 12.3 : 0.4;
        r.RadonValues.ThoronPAECError = i == 0 ? 30 : -1;
        r.Temp = -3.25;
        r.rH = 99.5;
        r.Pres = 1013.5;
        r.InvalidIntervals = 0;
        for (int k = 0; k < 5; ++k) r.CountSums[std::size_t(k)] = 10 + k + 5 * i;
        f.data.Data.push_back(r);
    }
    f.data.NumberOfRecords = 2;
    f.total.RightIndex = 1;
    f.total.NumberOfSamples = 2;
    f.total.TotalSampleTime = 120;
    f.total.RadonEECAverage = 81;
    f.total.RadonPAECAverageError = 6.5;
    f.total.RadonEECExposure = 162;
    f.total.RadonPAECAverage = 445.75;
    f.total.RadonPAECExposure = 891.5;
    f.total.DosePot = 0.55;
    f.total.ThoronPAECAverage = 6.35;
    // Only 8 of the 60 filled channels belong to the sum spectrum;
    // SumSpectrumIsClampedToItsChannels varies this size.
    f.total.SumSpectrum.Size = 8;
    for (int ch = 0; ch < 60; ++ch) f.total.SumSpectrum.Channels[std::size_t(ch)] = 7 * ch;
    return f;
}

// US customary units on a CO2 Pellix: one decimal for radon, two for
// pressure and CO2.
Fixture UsCo2Pellix()
{
    Fixture f;
    // Units selection 1 is US customary.
    Begin(f, 2, 13, 1);
    SetFlags(f.data, {viRadon, viMovement, viTemperature, viHumidity, viPressure, viCO2});
    f.data.SensorValidityMatrix.NumberOfValidROI = 1;
    // With five significant digits and two decimals, a CO2 value of 1234.56 prints as "1234.60"
    // (see the AsciiFixed table below).
    const double radon[] = {3.35, 0.05}, pres[] = {29.921, 30.0}, co2[] = {1234.56, 412};
    for (int i = 0; i < 2; ++i) {
        TMeasurementRecord r = Record(At(2024, 2, 29, 8 + i, 15));
        r.RadonValues.Radon = radon[i];
        r.RadonValues.RadonError = 25.5;
        r.Temp = 68;
        r.rH = 40;
        r.Pres = pres[i];
        r.CO2 = co2[i];
        r.CountSums[0] = 7;
        f.data.Data.push_back(r);
    }
    f.data.NumberOfRecords = 2;
    f.total.RightIndex = 1;
    f.total.NumberOfSamples = 2;
    f.total.TotalSampleTime = 125;
    f.total.RadonAverage = 1234.56;
    f.total.RadonAverageError = 0.5;
    f.total.RadonExposure = 2.25;
    f.total.DoseRadon = 0.04;
    return f;
}

class AsciiExportTest : public ::testing::Test {
protected:
    // Switches to invariant number formats and requires that no catalogue is installed, so the
    // output matches the golden bytes. TearDown restores the saved settings.
    void SetUp() override
    {
        m_saved = GetFormatSettings();
        SetFormatSettings(InvariantFormatSettings());
        ASSERT_EQ(Localizer::Instance(), nullptr) << "golden files are untranslated";
        ASSERT_TRUE(m_dir.isValid());
    }
    void TearDown() override { SetFormatSettings(m_saved); }

    QString Path(const QString& name) const { return m_dir.filePath(name); }

    // Each call overwrites the same export.txt in the temporary folder and returns its bytes. A
    // failed write is reported but the test goes on with whatever was read.
    QByteArray Export(const Fixture& f, const QString& comment = QStringLiteral("Basement, north wall"),
                      const QString& source = QStringLiteral("/data/plx-40123.qdx"))
    {
        const QString out = Path(QStringLiteral("export.txt"));
        EXPECT_TRUE(WriteAsciiExport(out, source, comment, f.total, f.data));
        return ReadAll(out);
    }

    // Comparing as std::string makes gtest print both texts on a mismatch.
    void ExpectGolden(const QByteArray& actual, const QString& name)
    {
        const QString golden = QStringLiteral(CVX_TEST_SOURCE_DIR "/evaluation/golden/") + name;
        const QByteArray expected = ReadAll(golden);
        if (actual != expected) {
            QDir().mkpath(QStringLiteral(CVX_BIN_DIR "/golden_actual"));
            QFile f(QStringLiteral(CVX_BIN_DIR "/golden_actual/") + name);
            if (f.open(QIODevice::WriteOnly)) f.write(actual);
        }
        EXPECT_EQ(actual.toStdString(), expected.toStdString()) << "golden file " << name.toStdString();
    }

    FormatSettings m_saved;
    QTemporaryDir m_dir;
    FakePrompts m_prompts;
};

}  // namespace

TEST_F(AsciiExportTest, PlainPellixGolden)
{
    ExpectGolden(Export(PlainPellix()), QStringLiteral("ascii_pellix_plain.txt"));
    // A successful export shows no prompt.
    EXPECT_TRUE(m_prompts.log.empty());
}

TEST_F(AsciiExportTest, SpectrumPellixGolden)
{
    // An empty comment and an empty source file name.
    ExpectGolden(Export(SpectrumPellix(), QString(), QString()), QStringLiteral("ascii_pellix_spectrum.txt"));
}

TEST_F(AsciiExportTest, WearixProGolden)
{
    ExpectGolden(Export(WearixPro()), QStringLiteral("ascii_wearix_pro.txt"));
}

TEST_F(AsciiExportTest, UsCustomaryUnitsGolden)
{
    ExpectGolden(Export(UsCo2Pellix()), QStringLiteral("ascii_pellix_us_co2.txt"));
}

// The export of what the evaluation hands over: the total of the shared data
// object, read field by field as the evaluation fills it. Two periods with a
// gap between them: the record lines run over the total's whole range.
TEST_F(AsciiExportTest, ExportsTheTotalTheEvaluationFills)
{
    using Lines = std::vector<std::string>;
    struct Case {
        Byte family, type;
        const char* headings;
        Lines (*results)(const TIntegralData&);
    };
    const Case cases[] = {
        {2, 4,
         "Time\tRadon\tError\tRadon (fast)\tError\tThoron\tError\tTemp.\trel. Hum.\tPres.\tMovement\tROI1\tROI2\t"
         "ROI3\tROI4\tChannel\t1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\t12\t13\t14\t15\t16\t17\t18\t19\t20\t21\t22\t"
         "23\t24\t25\t26\t27\t28\t29\t30\t31\t32\t33\t34\t35\t36\t37\t38",
         [](const TIntegralData& t) {
             // A thoron error of -1 marks the average as below the detection limit, printed as "<
             // " before the number.
             const std::string below = t.ThoronAverageError == -1.0 ? "< " : "";
             return Lines{"Radon Average:\t" + Number(t.RadonAverage, 0) + " Bq/m³",
                          "Error:\t" + Number(t.RadonAverageError, 0) + " %",
                          "Radon Exposure:\t" + Number(t.RadonExposure, 0) + " Bqh/m³",
                          "Radon Average (fast):\t" + Number(t.RadonFastAverage, 0) + " Bq/m³",
                          "Thoron Average:\t" + below + Number(t.ThoronAverage, 0) + " Bq/m³"};
         }},
        {1, 2, "Time\tEEC (Radon)\tError\tPAEC (Radon)\tError\tPAEC (Thoron)\tError\tROI1\tROI2\tROI3\tROI4\tROI5",
         [](const TIntegralData& t) {
             return Lines{"EEC (Radon) Average:\t" + Number(t.RadonEECAverage, 0) + " Bq/m³",
                          "Error:\t" + Number(t.RadonPAECAverageError, 0) + " %",
                          "PAEC (Radon) Average:\t" + Number(t.RadonPAECAverage, 0) + " nJ/m³",
                          "Dose:\t" + Number(t.DosePot, 1) + " µSv",
                          "PAEC (Thoron) Average:\t" + Number(t.ThoronPAECAverage, 0) + " nJ/m³"};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "family " << int(c.family) << " type " << int(c.type));
        // 48 generated records go through the real evaluation in TSharedData, so the total is the
        // one it fills.
        const TCorvantilexBasicData raw = RawData::Generated(c.family, c.type, 48, 60);
        TPhysicalUnits units;
        SetPhysicalUnits(0, units);
        TSharedData sd;
        sd.CalculateMeasurementData(units, &raw);
        const TMeasurementData& data = sd.MeasurementData();
        ASSERT_EQ(data.Data.size(), 48u);
        auto at = [&](int i) { return RealTimeToDateTime(data.Data[std::size_t(i)].SampleTimeStamp); };
        // Two periods, records 5 to 10 and 20 to 30, leave records 11 to 19 between them. The
        // window reaches 1 beyond the first and last time stamps, so all 48 records lie inside it.
        sd.SetExtendedIntegrSet({{at(5), at(10)}, {at(20), at(30)}});
        sd.SetEvaluationWindow({at(0) - 1, at(47) + 1});
        sd.ReCalculateIntegralData();
        // The last element of the integral set is the total.
        const TIntegralData& total = sd.IntegralDataSet().back();
        ASSERT_LT(total.LeftIndex, total.RightIndex);
        ASSERT_LT(total.RightIndex, 48);
        // If the total runs from 5 to 30, it spans 26 records but counts only the 17 inside the
        // periods.
        ASSERT_LT(total.NumberOfSamples, total.RightIndex - total.LeftIndex + 1) << "the periods leave a gap";

        const QString text = QString::fromUtf8(Export(Fixture{data, total}));
        // Every line ends in CR LF; dropping the last pair before splitting avoids an empty final
        // element.
        ASSERT_TRUE(text.endsWith(QStringLiteral("\r\n")));
        Lines lines;
        for (const QString& l : text.chopped(2).split(QStringLiteral("\r\n"))) lines.push_back(l.toStdString());
        auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };

        EXPECT_TRUE(has("Start Test:\t" + total.StartTestString)) << total.StartTestString;
        EXPECT_TRUE(has("End Test:\t" + total.EndTestString));
        // The sample time is converted to hours with one decimal, so 180 gives "3.0".
        EXPECT_TRUE(has("Sample Time:\t" + Number(total.TotalSampleTime / 60.0, 1) + " h"));
        EXPECT_TRUE(has("Data Records:\t" + std::to_string(total.NumberOfSamples)));
        for (const std::string& line : c.results(total)) EXPECT_TRUE(has(line)) << line;

        std::string counts = "Counts";
        // The Counts line lists at most WearixSpectrumChannels values, and none when the size is
        // negative.
        const int channels = std::clamp<Integer>(total.SumSpectrum.Size, 0, WearixSpectrumChannels);
        for (int ch = 0; ch < channels; ++ch) counts += "\t" + std::to_string(total.SumSpectrum.Channels[std::size_t(ch)]);
        EXPECT_TRUE(has(counts)) << counts;

        const auto heading = std::find(lines.begin(), lines.end(), std::string(c.headings));
        ASSERT_NE(heading, lines.end());
        // Two lines past the column names skips the units line; everything after it is one record
        // line per record.
        const Lines records(heading + 2, lines.end());
        ASSERT_EQ(int(records.size()), total.RightIndex - total.LeftIndex + 1);
        // Every record line must have as many tab-separated cells as the heading.
        const std::size_t cells = std::count(heading->begin(), heading->end(), '\t');
        for (std::size_t i = 0; i < records.size(); ++i) {
            // Record lines run over the total's whole index range, gap records included.
            const TMeasurementRecord& r = data.Data[total.LeftIndex + i];
            // A time stamp such as "2023-05-01 12:00:00" is 19 characters, plus its tab.
            EXPECT_EQ(records[i].substr(0, 20), RealTimeToText(3, 2, r.SampleTimeStamp) + "\t") << i;
            EXPECT_EQ(std::size_t(std::count(records[i].begin(), records[i].end(), '\t')), cells) << records[i];
        }
    }
}

// No period: the evaluation's single element covers no record, and the
// export ends with its two heading lines.
TEST_F(AsciiExportTest, TotalOverNoRecordFromTheEvaluation)
{
    // Five records and no period set, so the evaluation yields a single element covering no
    // record.
    const TCorvantilexBasicData raw = RawData::Generated(2, 1, 5, 60);
    TPhysicalUnits units;
    SetPhysicalUnits(0, units);
    TSharedData sd;
    sd.CalculateMeasurementData(units, &raw);
    sd.ReCalculateIntegralData();
    ASSERT_EQ(sd.IntegralDataSet().size(), 1u);
    const QByteArray text = Export(Fixture{sd.MeasurementData(), sd.IntegralDataSet().back()});
    EXPECT_TRUE(text.contains("\r\nData Records:\t0\r\n"));
    // No record, no results: dashes, never the numbers of an empty sum.
    EXPECT_TRUE(text.contains("\r\nRadon Average:\t-\r\nError:\t-\r\nRadon Exposure:\t-\r\n"))
        << text.toStdString();
    // The units line leaves the Movement cell empty and gives the region column "cts".
    EXPECT_TRUE(text.endsWith("Time\tRadon\tError\tTemp.\trel. Hum.\tMovement\tROI1\r\n"
                              "\tBq/m³\t%\t°C\t%\t\tcts\r\n"))
        << text.toStdString();
}

// Labels joined with a number format are composed at run time, so no scan of
// the sources can check them: every such text, in both unit systems and with
// thoron above and below its detection limit, must be in the installed
// catalogue.
TEST_F(AsciiExportTest, ComposedLabelsAreInTheCatalogue)
{
    // Loads the installed catalogue and switches to German. Culture 0 is not accepted, so a
    // translation is really in use.
    Localizer loc;
    ASSERT_TRUE(loc.LoadCatalogue(QStringLiteral(CVX_BIN_DIR "/Corvantilex_Languages.i18n")));
    const int german = loc.IndexOfCulture(QStringLiteral("de"));
    ASSERT_GT(german, 0);
    loc.SetCultureIndex(german);
    for (Fixture (*make)() : {PlainPellix, SpectrumPellix, WearixPro, UsCo2Pellix}) {
        for (Byte units : {Byte(0), Byte(1)}) {
            for (double thoronError : {-1.0, 12.0}) {
                Fixture f = make();
                SetPhysicalUnits(units, f.total.RelatedUnitSettings);
                f.total.ThoronAverageError = thoronError;
                // Every dose is set to 1.5, so the dose lines appear in each fixture.
                f.total.DoseRadon = f.total.DoseRadonFast = f.total.DosePot = 1.5;
                const QString text = QString::fromUtf8(Export(f));
                // An English word left in the output means a composed label has no catalogue
                // entry.
                for (const char* english : {"Average", "Exposure", "Dose", "Results"})
                    EXPECT_FALSE(text.contains(QLatin1String(english)))
                        << english << " left untranslated, units " << int(units) << "\n" << text.toStdString();
            }
        }
    }
}

TEST_F(AsciiExportTest, LinesEndWithCrLfAndNoByteOrderMark)
{
    const QByteArray text = Export(PlainPellix());
    ASSERT_FALSE(text.isEmpty());
    // No UTF-8 byte order mark. Equal counts of "\n" and "\r\n" rule out any bare LF.
    EXPECT_FALSE(text.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(text.endsWith("\r\n"));
    EXPECT_EQ(text.count("\n"), text.count("\r\n"));
}

// An invalid data set is refused quietly: no file and no prompt.
TEST_F(AsciiExportTest, InvalidDataSetWritesNothing)
{
    Fixture f = PlainPellix();
    f.data.Valid = false;
    const QString out = Path(QStringLiteral("never.txt"));
    EXPECT_FALSE(WriteAsciiExport(out, QString(), QString(), f.total, f.data));
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_TRUE(m_prompts.log.empty());
}

// Two unwritable targets: a file inside a missing folder, and an existing directory. Each must
// give exactly one error naming the target.
TEST_F(AsciiExportTest, UnwritablePathIsReportedAndCreatesNothing)
{
    const Fixture f = PlainPellix();
    const QString missingFolder = Path(QStringLiteral("no/such/folder/export.txt"));
    const QString folderItself = Path(QStringLiteral("sub"));
    ASSERT_TRUE(QDir().mkpath(folderItself));
    for (const QString& target : {missingFolder, folderItself}) {
        SCOPED_TRACE(target.toStdString());
        m_prompts.log.clear();
        EXPECT_FALSE(WriteAsciiExport(target, QString(), QString(), f.total, f.data));
        const auto messages = m_prompts.messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].type, TMsgDlgType::mtError);
        EXPECT_TRUE(messages[0].text.contains(target)) << messages[0].text.toStdString();
    }
    EXPECT_FALSE(QFile::exists(missingFolder));
    EXPECT_TRUE(QDir(folderItself).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    // The folder "sub" is not a file, so the temporary folder must hold no files at all.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files).size(), 0) << "no temporary file left behind";
}

TEST_F(AsciiExportTest, DiskFullMidwayKeepsTheOldFileAndReports)
{
    // A file-size limit makes writes fail part-way, as a full disk would.
    Fixture f = SpectrumPellix();
    f.total.LeftIndex = 0;
    // 5000 copies of the first record, far more text than the 256 KiB limit set below.
    f.data.Data.resize(5000, f.data.Data[0]);  // several megabytes of text
    f.total.RightIndex = 4999;
    const QString out = Path(QStringLiteral("export.txt"));
    {
        QFile old(out);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("previous export\r\n");
    }

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ is ignored, so a write past the limit fails with an error instead of ending the
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 256 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool ok = WriteAsciiExport(out, QString(), QString(), f.total, f.data);
    // The limit and the handler are restored straight after the call, before any assertion can
    // leave the test early.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    const auto messages = m_prompts.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, TMsgDlgType::mtError);
    EXPECT_TRUE(messages[0].text.contains(out));
    // The old content is untouched, and export.txt is the only file left in the folder.
    EXPECT_EQ(ReadAll(out), QByteArray("previous export\r\n"));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("export.txt")})
        << "no temporary file left behind";
}

TEST_F(AsciiExportTest, ReplacesAnExistingFileCompletely)
{
    const QString out = Path(QStringLiteral("export.txt"));
    {
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A 1 MiB old file of 'x' bytes, far longer than the new export.
        f.write(QByteArray(1 << 20, 'x'));
    }
    const QByteArray text = Export(PlainPellix());
    // No run of 11 'x' bytes may survive, so no tail of the old file remains.
    EXPECT_FALSE(text.contains('x' + QByteArray(10, 'x')));
    // The last line ends with the third record's region count of 0.
    EXPECT_TRUE(text.endsWith("\t0\r\n"));
}

TEST_F(AsciiExportTest, TotalWithoutRecordsWritesHeadingsOnly)
{
    Fixture f = PlainPellix();
    // NoRecordIndex on both sides means the total covers no record.
    f.total.LeftIndex = NoRecordIndex;
    f.total.RightIndex = NoRecordIndex;
    const QByteArray text = Export(f);
    EXPECT_TRUE(text.endsWith("Time\tRadon\tError\tTemp.\trel. Hum.\tMovement\tROI1\r\n"
                              "\tBq/m³\t%\t°C\t%\t\tcts\r\n"))
        << text.toStdString();
}

TEST_F(AsciiExportTest, RecordRangeStaysWithinTheRecords)
{
    Fixture f = PlainPellix();
    f.total.LeftIndex = 1;
    // The right index is clamped to the last record, 2, so the export ends with records 1 and 2.
    f.total.RightIndex = 60000;  // more than the set holds
    const QList<QByteArray> lines = Export(f).split('\n');
    // ..., names, units, record 1, record 2, "" after the last CR LF
    ASSERT_GE(lines.size(), 4);
    EXPECT_TRUE(lines[lines.size() - 3].startsWith("2023-05-01 13:00:00\t")) << lines[lines.size() - 3].toStdString();
    EXPECT_TRUE(lines[lines.size() - 2].startsWith("2023-05-01 14:00:00\t"));
    EXPECT_TRUE(lines[lines.size() - 4].startsWith("\tBq/m"));
}

TEST_F(AsciiExportTest, SumSpectrumIsClampedToItsChannels)
{
    struct Case {
        Integer size;
        int channels;
    };
    // A size of 100 is clamped to 60 cells, 60 stays at 60, and -5 and 0 leave only the row
    // labels.
    for (const Case c : {Case{100, 60}, Case{60, 60}, Case{-5, 0}, Case{0, 0}}) {
        SCOPED_TRACE(c.size);
        Fixture f = WearixPro();
        f.total.SumSpectrum.Size = c.size;
        const QList<QByteArray> lines = Export(f).split('\n');
        int at = -1;
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i] == "Sum Spectrum\r") at = i;
        ASSERT_GE(at, 0);
        EXPECT_EQ(lines[at + 1].count('\t'), c.channels);
        EXPECT_EQ(lines[at + 2].count('\t'), c.channels);
        EXPECT_TRUE(lines[at + 1].startsWith("Channel"));
        EXPECT_TRUE(lines[at + 2].startsWith("Counts"));
    }
}

TEST_F(AsciiExportTest, RegionColumnsNeverExceedTheCountSums)
{
    Fixture f = PlainPellix();
    // The region columns stop at ROI6 however many regions the matrix claims.
    f.data.SensorValidityMatrix.NumberOfValidROI = 200;
    const QByteArray text = Export(f);
    EXPECT_TRUE(text.contains("\tROI6\r\n"));
    EXPECT_FALSE(text.contains("ROI7"));
}

TEST_F(AsciiExportTest, FormatsThatDoNotFitTheirArgumentsNeverCrash)
{
    // A damaged unit setting and a badly translated catalogue.
    Fixture f = SpectrumPellix();
    // Format strings that cannot take their arguments, in the units and in the German texts below.
    f.total.RelatedUnitSettings.RadonFormatString = "%s%d%s%x";
    f.total.RelatedUnitSettings.ExpFormatString = "%";

    QTemporaryDir dir;
    const QString cat = dir.filePath("cat.i18n");
    QFile c(cat);
    ASSERT_TRUE(c.open(QIODevice::WriteOnly));
    c.write(R"json({"cultures":[{"name":"en"},{"name":"de"}],"texts":{
        "Serial Number:\t%u":{"de":"Seriennummer:\t%s %d %.2f"},
        "Error:\t%.0n %%":{"de":"Fehler:\t%s %"},
        "Sample Time:\t%.1n h":{"de":"Messzeit:\t%d"},
        "Data exported from \"%s\"":{"de":"Daten aus %d %d"}}})json");
    c.close();
    Localizer loc;
    ASSERT_TRUE(loc.LoadCatalogue(cat));
    loc.SetCultureIndex(1);

    const QByteArray text = Export(f);
    EXPECT_TRUE(text.contains("Seriennummer:"));
    // The export carries on through the broken formats: the translated serial number line appears,
    // along with the "[?]" marker.
    EXPECT_TRUE(text.contains("[?]"));
    EXPECT_TRUE(text.endsWith("\r\n"));
}

// ---------------------------------------------------------------------------
// Number and time cells

TEST(AsciiExportCells, FixedTexts)
{
    struct Case {
        double value;
        int precision, digits;
        const char* text;
    };
    // AsciiFixed(value, precision, digits) rounds the decimal text half away from zero. When the
    // integer digits exceed the precision, it switches to exponent form, so 12345678 at precision
    // 7 gives "1.234568E+07".
    const Case cases[] = {
        {123.4, 7, 0, "123"},
        {1234.5, 7, 0, "1235"},        // halves away from zero
        {-2.5, 7, 0, "-3"},
        {0.125, 7, 2, "0.13"},
        {2.675, 7, 2, "2.68"},         // the decimal text, not the binary neighbour
        {1.005, 7, 2, "1.01"},
        {12.0, 7, 1, "12.0"},          // missing decimals as zeros
        {-1.0, 7, 0, "-1"},
        {-1.0, 4, 1, "-1.0"},
        {-0.04, 3, 0, "0"},            // no "-0"
        {0.0, 5, 2, "0.00"},
        {0.004, 3, 2, "0.00"},
        {0.006, 3, 2, "0.01"},
        {99.96, 4, 1, "100.0"},        // carry into a new digit
        {21.35, 4, 1, "21.4"},
        {45.5, 3, 0, "46"},
        {29.921, 5, 2, "29.92"},
        {1234.56, 5, 2, "1234.60"},    // five significant digits, then two decimals
        {99999.4, 5, 0, "99999"},
        {9999999.0, 7, 0, "9999999"},
        {12345678.0, 7, 0, "1.234568E+07"},  // more integer digits than the precision
        {99999.5, 5, 0, "1E+05"},      // rounding makes the sixth digit
        {1234.0, 3, 0, "1.23E+03"},
        {-1.5e12, 7, 1, "-1.5E+12"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AsciiFixed(c.value, c.precision, c.digits), c.text)
            << c.value << " fixed " << c.precision << "," << c.digits;
    // The decimal separator can be given, here a comma.
    EXPECT_EQ(AsciiFixed(1234.5, 7, 1, QLatin1Char(',')), "1234,5");
    // A separator outside ASCII is written as UTF-8.
    EXPECT_EQ(AsciiFixed(12.25, 7, 2, QChar(0x066B)), "12\xD9\xAB" "25");
}

TEST(AsciiExportCells, FixedAgreesWithTheFormattingModuleWhereTheDigitsFit)
{
    const FormatSettings saved = GetFormatSettings();
    SetFormatSettings(InvariantFormatSettings());
    // A fixed seed makes the 20000 values the same on every run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-4, 5), decimals(0, 2);
    for (int i = 0; i < 20000; ++i) {
        const double v = mantissa(rng) * std::pow(10.0, exponent(rng));
        const int d = decimals(rng);
        // Only where integer digits plus decimals fit the precision: beyond
        // that the export keeps the significant digits (fixed 5,2 of
        // 1234.56 is 1234.60).
        const int p = 7 + d;
        ASSERT_EQ(AsciiFixed(v, p, d), FormatFixed(v, p, d).toStdString()) << v << " " << p << "," << d;
    }
    SetFormatSettings(saved);
}

TEST(AsciiExportCells, TimeTextMatchesTheClockTimeConversion)
{
    int year, m, d;
    DateUtils::DecodeDate(DateUtils::Now(), year, m, d);
    // Covers impossible dates (31 April, 29 February of 2023, hour 24, minute 60, months 0 and 13,
    // days 0 and 32), a two-digit year and years around the current one, which is passed in as the
    // reference year.
    const TRealTime cases[] = {
        At(2023, 5, 1, 12, 30),      At(23, 5, 1, 12, 30),       At(2023, 4, 31, 0, 0),
        At(2023, 2, 31, 10, 0),      At(2023, 2, 29, 10, 0),     At(2024, 2, 29, 10, 0),
        At(2023, 12, 31, 23, 59),    At(0, 1, 1, 0, 0),          At(2023, 5, 1, 24, 0),
        At(2023, 5, 1, 12, 60),      At(2023, 13, 1, 0, 0),      At(2023, 0, 1, 0, 0),
        At(2023, 5, 0, 0, 0),        At(2023, 5, 32, 0, 0),      At(year + 1, 1, 1, 0, 0),
        At(year, 1, 1, 0, 0),        At(year + 2, 1, 1, 0, 0),   TRealTime{59, 30, 12, 1, 5, 2023},
    };
    for (const TRealTime& t : cases) {
        SCOPED_TRACE(testing::Message() << t.Year << "-" << t.Month << "-" << t.Day << " " << t.Hour << ":" << t.Min);
        EXPECT_EQ(AsciiTimeText(t, year), RealTimeToText(3, 2, t));
    }
    // 31 April rolls over to 1 May.
    EXPECT_EQ(AsciiTimeText(At(2023, 4, 31, 6, 5), year), "2023-05-01 06:05:00");
    // Seconds are dropped: 59 seconds still gives "12:30:00".
    EXPECT_EQ(AsciiTimeText(TRealTime{59, 30, 12, 1, 5, 2023}, year), "2023-05-01 12:30:00");
}
