/*
 * Tests the spreadsheet report from end to end. A workbook template is filled from report data and
 * saved where the save dialog's answer points. An openpyxl script then reads the result back as
 * JSON, and the tests check it cell by cell. The fixture copies the default template into a
 * temporary folder, fixes number and date formats, records each prompt through FakePrompts and
 * each file the report would open through an opener lambda, and builds three one-hour periods plus
 * a total. FakeHost answers the report's requests to save the data file and to draw its two
 * pictures, while .ods and .xls work goes through LibreOffice or a FakeOffice object set to one
 * behaviour.
 */
#include "WorkbookReport.h"

#include "DateUtils.h"
#include "EvaluationTestUtil.h"
#include "FakeOffice.h"
#include "FakePrompts.h"
#include "Format.h"
#include "Localizer.h"
#include "TempFolder.h"
#include "Workbook.h"
#include "WorkbookConversion.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <memory>

namespace {

// Taken from the build's binary folder; the fixture copies it, so no test writes into this file.
const QString DefaultTemplate = QStringLiteral(CVX_BIN_DIR "/Templates/tmp-report.xlsx");

// The workbook as openpyxl (an independent reader) sees it.
QJsonObject ReadBack(const QString& path)
{
    // Runs the dump script with the system python3 and waits up to 60 s. A failing exit only adds
    // a test failure carrying the script's stderr, and the output is still parsed, so a broken
    // read gives an empty object and later lookups on it read as undefined.
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral(CVX_TEST_SOURCE_DIR "/platform/workbook_dump.py"), path});
    EXPECT_TRUE(py.waitForFinished(60000));
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(py.readAllStandardOutput()).object();
}

QJsonObject SheetNamed(const QJsonObject& book, const QString& name)
{
    // Matches the name exactly and returns the first hit; with no match it records a failure but
    // returns an empty object, so each Val on it reads as undefined instead of ending the test.
    for (const auto& s : book.value("sheets").toArray())
        if (s.toObject().value("name").toString() == name) return s.toObject();
    ADD_FAILURE() << "no sheet " << name.toStdString();
    return {};
}

QStringList SheetNames(const QJsonObject& book)
{
    // Keeps the workbook's sheet order, and the tests compare whole lists, so a sheet in the wrong
    // place fails as surely as a missing one.
    QStringList names;
    for (const auto& s : book.value("sheets").toArray()) names << s.toObject().value("name").toString();
    return names;
}

QJsonValue Val(const QJsonObject& sheet, const char* ref)
{
    // Each missing level (cells, reference, value) yields an undefined QJsonValue, which the tests
    // treat like a null cell: empty.
    return sheet.value("cells").toObject().value(ref).toObject().value("value");
}

// Answers the report's host calls without any window: the data-file save returns saveAnswer, the
// device text is whatever device holds, and the picture request writes plain PNGs of known sizes
// so the tests can check how the report scales them.
struct FakeHost : IReportHost {
    // Empty means the save of the data file was cancelled, and SaveDataFile then leaves device
    // unchanged.
    QString saveAnswer;
    int saveCalls = 0;
    int imageCalls = 0;
    // The report fits the chart to width 960, so 1024 x 768 becomes 960 x 720.
    QSize chartSize{1024, 768};
    // When false, PrepareReportImages still records both paths but writes no file, for the report
    // without pictures.
    bool writeImages = true;
    QStringList imageFiles;
    // Device text that takes effect only after a successful save, so a test can see the report ask
    // for it again after saving.
    QString deviceAfterSave;
    QString device;
    QString SaveDataFile() override
    {
        ++saveCalls;
        // Only a non-empty answer counts as saved; device switches then, so ReportDeviceString
        // called after the save returns the new text.
        if (!saveAnswer.isEmpty()) device = deviceAfterSave;
        return saveAnswer;
    }
    QString ReportDeviceString() override { return device; }
    void PrepareReportImages(const QString& chartFile, const QString& spectrumFile) override
    {
        ++imageCalls;
        // Kept so the first test can check that both files are removed once the report is written.
        imageFiles = {chartFile, spectrumFile};
        if (!writeImages) return;
        QImage chart(chartSize, QImage::Format_RGB32);
        chart.fill(Qt::white);
        chart.save(chartFile, "PNG");
        // 200 x 50 is a 4:1 ratio, so at width 960 the picture is 240 high.
        QImage spectrum(200, 50, QImage::Format_RGB32);
        spectrum.fill(Qt::blue);
        spectrum.save(spectrumFile, "PNG");
    }
};

// Builds measurement data for a device family and type with the listed sensor columns valid, and
// records one hour apart from 08:00. Record i has radon 100 + i, counts 10 + i and 20 + i in the
// first two ROIs, and a raw spectrum with 7 + i at index 0 and 99 at index 37. With the default
// three records the last one has radon 102, ROI 2 count 22 and spectrum value 9, the numbers the
// sheets are checked against.
TMeasurementData DataSet(Byte family, Byte type, std::initializer_list<int> valid, int records = 3)
{
    TMeasurementData md;
    md.Valid = true;
    md.Header.DeviceFamily = family;
    md.Header.DeviceType = type;
    // The indices are vi constants; only the listed columns become valid.
    for (int v : valid) md.SensorValidityMatrix.FValidityArray[size_t(v)] = true;
    md.SensorValidityMatrix.NumberOfValidROI = 2;
    // One raw record per measurement record, shared with the data set by PairRawRecords below.
    auto raw = std::make_shared<std::vector<TCorvantilexBasicDataRecord>>(std::size_t(records));
    for (int i = 0; i < records; ++i) {
        TMeasurementRecord r;
        r.SampleTimeStamp = RawData::Time(2024, 3, 1, 8 + i, 0);
        r.SampleInterval = 60;
        r.RealSampleTime = 59.5;
        // Only the first record starts a campaign and only the later ones are integral, so those
        // two columns differ between rows.
        r.SampleStartPoint = i == 0;
        r.Integral = i > 0;
        r.Temp = 21.5;
        r.rH = 45;
        r.RadonValues.Radon = 100.0 + i;
        r.RadonValues.RadonError = 12.5;
        r.CountSums = {10 + i, 20 + i, 0, 0, 0, 0};
        (*raw)[std::size_t(i)].Spectrum[0] = 7 + i;
        (*raw)[std::size_t(i)].Spectrum[37] = 99;
        md.Data.push_back(r);
    }
    // Pairs the raw spectra with the records pushed above, so it must follow the loop.
    md.PairRawRecords(raw);
    md.NumberOfRecords = Word(records);
    // Size 4 with five channel values: the Sum Spectrum sheet is checked to stop after Ch 4, so
    // the size, not the vector's length, decides how many channels are written.
    md.SumSpectrum.Size = 4;
    md.SumSpectrum.Channels = {1, 2, 3, 4, 5};
    return md;
}

TIntegralData Stats(Real radon, Real error, int samples)
{
    // Integral results for one period or for the total: minimum half and maximum twice the
    // average, 60 of total time per sample, and thoron -1, which the report leaves as an empty
    // cell. An error of -1 is the same kind of marker, as the I22 check shows.
    TIntegralData d;
    d.RadonAverage = radon;
    d.RadonAverageError = error;
    d.RadonMinimum = radon / 2;
    d.RadonMaximum = radon * 2;
    d.NumberOfSamples = samples;
    d.TotalSampleTime = samples * 60;
    d.DataOfOneCampaign = true;
    d.ThoronAverage = -1.0;
    return d;
}

class WorkbookReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Format settings are global; the invariant ones make dates and numbers read back alike on
        // any machine, and TearDown restores the previous ones.
        saved = GetFormatSettings();
        SetFormatSettings(InvariantFormatSettings());
        // Works on a copy in the temporary folder, so template dialogs start there and the
        // installed file is never touched.
        ASSERT_TRUE(QFile::copy(DefaultTemplate, dir.filePath("tmp-report.xlsx")));
        tpl = dir.filePath("tmp-report.xlsx");
        // Records what the report would open instead of starting a program; returning true counts
        // as opened.
        report.SetOpener([this](const QString& p) {
            opened << p;
            return true;
        });
        TMetaList meta{};
        meta[0].Name = "sRadon";
        meta[0].isValid = meta[0].Visible = meta[0].ErrorBarsVisible = true;
        TIntegrationSet periods;
        TIntegralDataSet stats;
        // Three one-hour periods from 08:00. The second has error -1, the marker for a value below
        // the detection limit, which shows as the plain 101 in Report and as <101 in Results.
        for (int i = 0; i < 3; ++i) {
            periods.push_back({EvalTest::At(8 + i, 0), EvalTest::At(9 + i, 0)});
            stats.push_back(Stats(100.0 + i, i == 1 ? -1.0 : 10.0, 1));
        }
        // The last entry is the total: three samples, error 6, written into the Total row.
        stats.push_back(Stats(101, 6, 3));
        threePeriods.Rebuild(stats, periods, meta, md.SensorValidityMatrix, EvalTest::Units());
        // Only a total with no samples and no periods, so the report must drop the template's
        // repeated rows entirely.
        noPeriod.Rebuild({Stats(0, -1, 0)}, {}, meta, md.SensorValidityMatrix, EvalTest::Units());

        data.Meta.Title = "Basement survey";
        data.Meta.Person = "Family Doe";
        data.Meta.Place = "Cellar";
        data.Meta.Instrument = "Wearix 1234";
        // CR LF must come back as a single line feed in a wrapped cell.
        data.Meta.Comment = "line one\r\nline two";
        data.Meta.PersonInCharge = "J. Smith";
        data.Meta.FileName = "/data/wx-1234.qdx";
        // 0.4 / 86400 of a day is 0.4 s past 08:00; dates are written to the second, so the sheet
        // shows 08:00:00.
        data.Meta.Start = EvalTest::At(8, 0) + 0.4 / 86400;
        data.Meta.End = EvalTest::At(11, 0);
        // With radon alone, Report shows the first and third coefficient and Meta information the
        // first two; the PAEC instrument's meta sheet shows the second and third.
        data.Meta.DoseCoefficients = {0.4, 7.8, 0.5};
        // TReportData holds pointers, so md and the grids must outlive each report call; tests
        // that reassign md or swap Results rely on that.
        data.MeasurementData = &md;
        data.Results = &threePeriods;
        data.EvaluationWindow = {EvalTest::At(8, 0), EvalTest::At(11, 0)};
        // Becomes the device part of the suggested file name, rep-WX1234-…
        data.DeviceString = "WX1234";
    }
    void TearDown() override { SetFormatSettings(saved); }

    QString Out(const char* name) { return dir.filePath(QString::fromUtf8(name)); }

    FormatSettings saved;
    QTemporaryDir dir;
    QString tpl;
    FakePrompts prompts;
    TWorkbookReport report;
    QStringList opened;
    // Default data: family 1, type 1, with radon, temperature and humidity columns.
    TMeasurementData md = DataSet(1, 1, {viRadon, viTemperature, viHumidity});
    TResultsGrid threePeriods, noPeriod;
    TReportData data;
    FakeHost host;
};

TEST_F(WorkbookReportTest, FillsTemplateRowsTotalsImagesAndSheets)
{
    // No extension typed: the report adds .xlsx, the template's own format.
    prompts.fileAnswers = {Out("out/my-report")};
    ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("reports"));
    // The dialog opens here; after the save the report directory follows the folder actually
    // chosen, out.
    report.SetReportDirectory(Out("reports"));
    const QString saved = report.ReportButtonClick(tpl, data, host);
    ASSERT_EQ(saved, Out("out/my-report.xlsx"));
    EXPECT_EQ(opened, QStringList{saved});
    EXPECT_EQ(report.ReportDirectory(), Out("out"));
    // The data already has a file name, so the host is never asked to save it.
    EXPECT_EQ(host.saveCalls, 0);
    EXPECT_EQ(host.imageCalls, 1);
    // The images are gone with the report.
    for (const QString& f : host.imageFiles) EXPECT_FALSE(QFile::exists(f)) << f.toStdString();

    ASSERT_EQ(prompts.log.size(), 1u);
    EXPECT_EQ(prompts.log[0].kind, PromptLogEntry::SaveFile);
    // The suggested name joins the report folder, rep-, the device string and the first and last
    // calendar day of the evaluation window.
    EXPECT_EQ(prompts.log[0].dir, Out("reports/rep-WX1234-20240301--20240301.xlsx"));
    EXPECT_TRUE(prompts.log[0].filter.contains("xlsx"));

    const QJsonObject book = ReadBack(saved);
    // Report comes from the template; the other four are appended after it in this order.
    EXPECT_EQ(SheetNames(book),
              (QStringList{"Report", "Meta information", "Results", "Measuring data", "Sum Spectrum"}));
    const QJsonObject s = SheetNamed(book, "Report");
    EXPECT_EQ(Val(s, "B3").toString(), "Basement survey");
    EXPECT_EQ(Val(s, "B5").toString(), "2024-03-01T08:00:00");  // to the second
    EXPECT_EQ(Val(s, "B10").toString(), "/data/wx-1234.qdx");
    EXPECT_DOUBLE_EQ(Val(s, "B11").toDouble(), 0.4);
    EXPECT_DOUBLE_EQ(Val(s, "B13").toDouble(), 0.5);
    EXPECT_EQ(Val(s, "B14").toString(), "line one\nline two");
    EXPECT_TRUE(s.value("cells").toObject().value("B14").toObject().value("wrap").toBool());
    // One block of five rows (a row per quantity) per period where the
    // template block stood, then the total's block.
    EXPECT_EQ(Val(s, "A17").toString(), "2024-03-01T08:00:00");
    // Column B holds the period end: the third period ends at 11:00.
    EXPECT_EQ(Val(s, "B27").toString(), "2024-03-01T11:00:00");
    EXPECT_EQ(Val(s, "E22").toString(), "Rn-222");
    EXPECT_EQ(Val(s, "E23").toString(), "Rn-222 fast");
    EXPECT_DOUBLE_EQ(Val(s, "H17").toDouble(), 100);
    EXPECT_DOUBLE_EQ(Val(s, "H22").toDouble(), 101);  // below the detection limit: the plain number
    // Markers and quantities the instrument does not measure: empty cells.
    auto empty = [&](const char* cell) { return Val(s, cell).isNull() || Val(s, cell).isUndefined(); };
    EXPECT_TRUE(empty("I22"));  // error -1
    EXPECT_TRUE(empty("H29"));  // no thoron value
    EXPECT_TRUE(empty("F18"));  // no fast radon measured
    // The total follows the three blocks: 17 + 3 * 5 = 32.
    EXPECT_EQ(Val(s, "A32").toString(), "Total");
    EXPECT_DOUBLE_EQ(Val(s, "D32").toDouble(), 3);
    EXPECT_DOUBLE_EQ(Val(s, "I32").toDouble(), 6);
    const QString xml = book.value("parts").toObject().value("xl/worksheets/sheet1.xml").toString();
    // Every $ROW_ placeholder of the template block must be replaced, even in cells that end up
    // empty.
    EXPECT_FALSE(xml.contains("$ROW_"));
    // A picture 960 wide takes a 1024 by 768 chart at height 720.
    const QJsonArray anchors = book.value("anchors").toObject().begin().value().toArray();
    ASSERT_EQ(anchors.size(), 2);
    EXPECT_EQ(anchors[0].toObject().value("row").toInt(), 37);
    // Sizes come back in drawing units of 9525 per pixel, as multiplied here.
    EXPECT_EQ(anchors[0].toObject().value("cx").toInt(), 960 * 9525);
    EXPECT_EQ(anchors[0].toObject().value("cy").toInt(), 720 * 9525);
    EXPECT_EQ(anchors[1].toObject().value("cy").toInt(), 240 * 9525);  // 200 x 50 at width 960

    const QJsonObject meta = SheetNamed(book, "Meta information");
    EXPECT_EQ(Val(meta, "A1").toString(), "Title / Project");
    EXPECT_EQ(Val(meta, "J1").toString(), "Equilibrium factor\n(Radon-222)");
    EXPECT_EQ(Val(meta, "K1").toString(), "Dose coefficient\n(Radon-222)\nin nSv m3 (Bq h)-1");
    // Header cells keep the template's styling: italic with a medium bottom border.
    EXPECT_TRUE(meta.value("cells").toObject().value("A1").toObject().value("italic").toBool());
    EXPECT_EQ(meta.value("cells").toObject().value("A1").toObject().value("bottom").toString(), "medium");
    EXPECT_DOUBLE_EQ(Val(meta, "J2").toDouble(), 0.4);
    EXPECT_DOUBLE_EQ(Val(meta, "K2").toDouble(), 7.8);
    EXPECT_EQ(Val(meta, "H2").toString(), "/data/wx-1234.qdx");

    const QJsonObject results = SheetNamed(book, "Results");
    EXPECT_EQ(Val(results, "E1").toString(), "Radon avg.\nin Bq/m³");
    // In Results the below-limit value is text with a leading <, unlike the plain number in
    // Report.
    EXPECT_EQ(Val(results, "E3").toString(), "<101");
    EXPECT_EQ(Val(results, "A5").toString(), "Total");
    // Row 5, after the head and three periods, is the total; its B cell stays empty.
    EXPECT_TRUE(Val(results, "B5").isNull() || Val(results, "B5").isUndefined());
    // Columns fit their longest line: a period text of 19 or 10 characters
    // is never cut, a short column keeps the standard width (in characters
    // of the sheet: 7 pixels each).
    const QJsonObject widths = results.value("widths").toObject();
    // Widths are in characters of 7 pixels; the 19-character period text needs at least 133
    // pixels.
    EXPECT_GE(widths.value("A").toDouble() * 7, 7.0 * QString("2024-03-01T09:00:00").size());
    // A column whose head is its longest line gets that line's width plus about 10 pixels, within
    // one character.
    EXPECT_NEAR(widths.value("D").toDouble() * 7, 7.0 * QString("Data records").size() + 10, 7);

    const QJsonObject rec = SheetNamed(book, "Measuring data");
    // One head row plus the three records.
    EXPECT_EQ(rec.value("max_row").toInt(), 4);
    QStringList heads;
    for (const char* c : {"A1", "B1", "C1", "D1", "E1", "F1", "G1", "H1", "I1", "J1", "K1", "L1", "M1"})
        heads << Val(rec, c).toString();
    EXPECT_EQ(heads, (QStringList{"Index", "Time stamp", "Sample interval\nin min", "Real sample time\nin min",
                                  "Invalid intervals", "Campaign start", "Integral", "Relative humidity\nin %",
                                  "Temperature\nin grdC", "Radon\nin Bq/m³", "Radon error\nin %", "Counts\nROI 1",
                                  "Counts\nROI 2"}));
    // Row 4 holds the third record, 08:00 + 2 h.
    EXPECT_EQ(Val(rec, "B4").toString(), "2024-03-01T10:00:00");
    const QJsonObject recWidths = rec.value("widths").toObject();
    // The time-stamp column comes out near 130 pixels, within a character.
    EXPECT_NEAR(recWidths.value("B").toDouble() * 7, 130, 7);
    EXPECT_NEAR(recWidths.value("F").toDouble() * 7, 7.0 * QString("Campaign start").size() + 10, 7);
    // The index counts from 0, so the third record is 2; its radon is 100 + 2 and its ROI 2 count
    // 20 + 2.
    EXPECT_DOUBLE_EQ(Val(rec, "A4").toDouble(), 2);
    EXPECT_DOUBLE_EQ(Val(rec, "J4").toDouble(), 102);
    EXPECT_DOUBLE_EQ(Val(rec, "M4").toDouble(), 22);

    const QJsonObject sum = SheetNamed(book, "Sum Spectrum");
    EXPECT_EQ(Val(sum, "D1").toString(), "Ch 4");
    // The fifth stored channel value gets neither a head nor a cell.
    EXPECT_TRUE(Val(sum, "E1").isUndefined());
    EXPECT_DOUBLE_EQ(Val(sum, "D2").toDouble(), 4);
}

TEST_F(WorkbookReportTest, MeasuringDataHeadsReadAsTheCatalogueSaysInEachLanguage)
{
    // The temperature column's unit is kept in the instruments' old spelling
    // "grdC"; a reader of the sheet sees degrees Celsius in either language.
    Localizer loc;
    // Loads the built catalogue from the binary folder; the test depends on it being present.
    ASSERT_TRUE(loc.LoadCatalogue(QStringLiteral(CVX_BIN_DIR "/Corvantilex_Languages.i18n")));
    const struct {
        const char* culture;
        const char* temperature;
        const char* pressure;
        const char* interval;
    } cases[] = {
        {"en", "Temperature\nin °C", "Pressure\nin hPa", "Sample interval\nin min"},
        {"de", "Temperatur\nin °C", "Luftdruck\nin hPa", "Messintervall\nin min"},
    };
    // Pressure is made valid so its head is checked in both languages as well.
    md.SensorValidityMatrix.FValidityArray[viPressure] = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.culture);
        const int index = loc.IndexOfCulture(QString::fromLatin1(c.culture));
        ASSERT_GE(index, 0);
        // Switching the culture changes the report's heads and sheet names, so the sheet is looked
        // up by its translated name.
        loc.SetCultureIndex(index);
        // One output per language, so the second run meets no existing file and no overwrite
        // question.
        const QString out = Out((std::string("heads-") + c.culture + ".xlsx").c_str());
        prompts.fileAnswers = {out};
        ASSERT_EQ(report.ReportButtonClick(tpl, data, host), out);
        const QJsonObject rec = SheetNamed(ReadBack(out), loc.Translate(QStringLiteral("Measuring data")));
        QStringList heads;
        for (const char* col : {"A1", "B1", "C1", "D1", "E1", "F1", "G1", "H1", "I1", "J1", "K1", "L1"})
            heads << Val(rec, col).toString();
        EXPECT_TRUE(heads.contains(QString::fromUtf8(c.temperature))) << heads.join('|').toStdString();
        EXPECT_TRUE(heads.contains(QString::fromUtf8(c.pressure))) << heads.join('|').toStdString();
        EXPECT_TRUE(heads.contains(QString::fromUtf8(c.interval))) << heads.join('|').toStdString();
        // The instruments' grdC spelling must never reach the sheet.
        EXPECT_FALSE(heads.join('|').contains("grdC")) << heads.join('|').toStdString();
    }
}

TEST_F(WorkbookReportTest, MarkersAndUnmeasuredQuantitiesLeaveEmptyCells)
{
    // Three periods: no record lowered the minimum; no record at all; results.
    TMetaList meta{};
    meta[0].Name = "sRadon";
    meta[0].isValid = meta[0].Visible = true;
    TIntegralDataSet stats{Stats(100, 10, 1), Stats(0, 0, 0), Stats(102, 10, 1), Stats(101, 6, 2)};
    // A minimum still at 1e12 with a maximum of 0 means no record moved them: both cells stay
    // empty while average and error remain.
    stats[0].RadonMinimum = 1.0E12;
    stats[0].RadonMaximum = 0;
    // Zero samples and dose -1: only the time and count cells are written.
    stats[1].RadonMinimum = 1.0E12;
    stats[1].DoseRadon = -1;
    TIntegrationSet periods;
    for (int i = 0; i < 3; ++i) periods.push_back({EvalTest::At(8 + i, 0), EvalTest::At(9 + i, 0)});
    TResultsGrid grid;
    grid.Rebuild(stats, periods, meta, md.SensorValidityMatrix, EvalTest::Units());
    data.Results = &grid;
    prompts.fileAnswers = {Out("markers")};
    const QString saved = report.ReportButtonClick(tpl, data, host);
    ASSERT_FALSE(saved.isEmpty());
    const QJsonObject s = SheetNamed(ReadBack(saved), "Report");
    auto empty = [&](const QString& cell) { return Val(s, cell.toLatin1().constData()).isNull() ||
                                                   Val(s, cell.toLatin1().constData()).isUndefined(); };
    struct Case {
        int row;
        const char* emptyColumns;  // radon: F min, G max, H avg, I error, J exposure, K dose
        const char* numberColumns;
    } cases[] = {
        {17, "FG", "CDHIJ"},      // minimum never set: minimum and maximum empty
        {22, "FGHIJK", "CD"},     // no record: only time and count
        {27, "", "CDFGHIJ"},      // results
        {32, "", "CDFGHI"},       // the total
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        for (const char* col = c.emptyColumns; *col; ++col)
            EXPECT_TRUE(empty(QString("%1%2").arg(*col).arg(c.row))) << *col;
        for (const char* col = c.numberColumns; *col; ++col)
            EXPECT_FALSE(empty(QString("%1%2").arg(*col).arg(c.row))) << *col;
        // Fast radon and thoron (the next two rows) are not measured: empty.
        for (int below : {1, 2})
            for (char col = 'F'; col <= 'K'; ++col)
                EXPECT_TRUE(empty(QString("%1%2").arg(col).arg(c.row + below))) << col << below;
    }
    // The third period's minimum is half of 102, 51.
    EXPECT_DOUBLE_EQ(Val(s, "F27").toDouble(), 51);
}

TEST_F(WorkbookReportTest, GermanTemplateFillsLikeTheEnglishOne)
{
    // The program's German template: German texts, the same placeholders.
    const QString german = QStringLiteral(CVX_BIN_DIR "/Templates/tmp-report-de.xlsx");
    ASSERT_TRUE(QFileInfo(german).isFile());
    // The translated template is found beside the default one by its -de suffix.
    EXPECT_EQ(TWorkbookReport::TemplateForLanguage(DefaultTemplate, "de"), german);
    prompts.fileAnswers = {Out("bericht.xlsx")};
    // With false no sheets are appended, so only the filled template is read back.
    ASSERT_FALSE(report.CreateReport(german, data, false).isEmpty());
    const QJsonObject book = ReadBack(Out("bericht.xlsx"));
    const QJsonObject s = SheetNamed(book, "Bericht");
    EXPECT_EQ(Val(s, "A1").toString(), "Radon-Messbericht");
    EXPECT_EQ(Val(s, "A14").toString(), "Kommentar");
    EXPECT_EQ(Val(s, "B3").toString(), "Basement survey");
    EXPECT_DOUBLE_EQ(Val(s, "H17").toDouble(), 100);
    EXPECT_EQ(Val(s, "A32").toString(), "Gesamt");
    // No $ of any placeholder survives in the German sheet.
    EXPECT_FALSE(book.value("parts").toObject().value("xl/worksheets/sheet1.xml").toString().contains("$"));
}

TEST_F(WorkbookReportTest, TemplateForTheLanguageShown)
{
    ASSERT_TRUE(QFile::copy(DefaultTemplate, Out("tmp-report-de.xlsx")));
    ASSERT_TRUE(QFile::copy(DefaultTemplate, Out("company.xlsx")));
    QDir(dir.path()).mkdir("other");
    ASSERT_TRUE(QFile::copy(DefaultTemplate, Out("other/tmp-report.xlsx")));
    struct Case {
        QString path;
        const char* culture;
        QString expected;
    };
    // A default-named template switches to its translation when one lies beside it, de-AT uses the
    // de template, a language without a translation falls back to the untranslated name, and a
    // template of another name, or with no translation beside it, is kept as given.
    const Case cases[] = {
        {tpl, "de", Out("tmp-report-de.xlsx")},
        {tpl, "de-AT", Out("tmp-report-de.xlsx")},
        {Out("tmp-report-de.xlsx"), "en", tpl},
        {Out("tmp-report-de.xlsx"), "fr", tpl},  // no French one: the untranslated template
        {tpl, "en", tpl},
        {Out("company.xlsx"), "de", Out("company.xlsx")},           // the user's own stays
        {Out("other/tmp-report.xlsx"), "de", Out("other/tmp-report.xlsx")},  // no translation beside it
        {QString(), "de", QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TWorkbookReport::TemplateForLanguage(c.path, c.culture), c.expected)
            << c.path.toStdString() << " " << c.culture;
}

TEST_F(WorkbookReportTest, NoPeriodLeavesNothingOfTheRepeatedRow)
{
    data.Results = &noPeriod;
    // No image files are written, yet the picture placeholders must still disappear.
    host.writeImages = false;
    prompts.fileAnswers = {Out("r.xlsx")};
    ASSERT_FALSE(report.CreateReport(tpl, data, false).isEmpty());
    const QJsonObject book = ReadBack(Out("r.xlsx"));
    EXPECT_EQ(SheetNames(book), QStringList{"Report"});
    const QJsonObject s = SheetNamed(book, "Report");
    // With no periods the total moves up to the block's first row, 17.
    EXPECT_EQ(Val(s, "A17").toString(), "Total");
    EXPECT_DOUBLE_EQ(Val(s, "D17").toDouble(), 0);
    // Without image files the placeholder cells are only emptied.
    EXPECT_FALSE(book.value("parts").toObject().value("xl/worksheets/sheet1.xml").toString().contains("$"));
}

TEST_F(WorkbookReportTest, UnusableTemplatesAreRefusedWithError260)
{
    // Wrong-case or unsupported extensions; the copy results are unchecked, and missing.ods and
    // the empty path never exist.
    for (const char* name : {"T.XLSX", "t.ODS", "t.Xls", "t.csv"}) QFile::copy(DefaultTemplate, Out(name));
    for (const QString& path : {Out("T.XLSX"), Out("t.ODS"), Out("t.Xls"), Out("t.csv"), Out("missing.ods"), QString()}) {
        // Extensions are matched by case: T.XLSX and t.ODS are refused although their contents are
        // a valid workbook.
        EXPECT_FALSE(TWorkbookReport::IsUsableTemplate(path)) << path.toStdString();
        prompts.log.clear();
        // A refused template ends the click with one message and no request for images.
        EXPECT_TRUE(report.ReportButtonClick(path, data, host).isEmpty());
        ASSERT_EQ(prompts.log.size(), 1u) << path.toStdString();
        EXPECT_EQ(prompts.log[0].text, "The given file does not exist or is not a template file.");
        prompts.log.clear();
        // TemplateEditExit keeps the previous template and shows one message when the new one is
        // refused.
        EXPECT_EQ(TWorkbookReport::TemplateEditExit(path, tpl), tpl);
        EXPECT_EQ(prompts.log.size(), 1u);
    }
    EXPECT_EQ(host.imageCalls, 0);
    EXPECT_TRUE(TWorkbookReport::IsUsableTemplate(tpl));
    for (const char* name : {"t.ods", "t.xls", "t.xlsm", "t.xltx"}) {
        QFile::copy(DefaultTemplate, Out(name));
        EXPECT_TRUE(TWorkbookReport::IsUsableTemplate(Out(name))) << name;
    }
    prompts.log.clear();
    // A usable new path is taken without any message.
    EXPECT_EQ(TWorkbookReport::TemplateEditExit(tpl, "/old.xlsx"), tpl);
    EXPECT_TRUE(prompts.log.empty());
}

TEST_F(WorkbookReportTest, UnsavedDataMustBeSavedFirst)
{
    data.Meta.FileName.clear();
    // With no file name the host is asked to save the data; its empty answer ends the report right
    // after the request to save.
    EXPECT_TRUE(report.ReportButtonClick(tpl, data, host).isEmpty());
    EXPECT_EQ(host.saveCalls, 1);
    EXPECT_EQ(host.imageCalls, 0);
    ASSERT_EQ(prompts.log.size(), 1u);  // the request to save, nothing after the cancelled save
    EXPECT_TRUE(prompts.log[0].text.startsWith("We do not allow to create reports"));

    // Appended files have no instrument part until they are saved.
    data.DeviceString.clear();
    host.saveAnswer = "/data/saved.qdx";
    host.deviceAfterSave = "PX4711";
    prompts.fileAnswers = {Out("r.xlsx")};
    ASSERT_FALSE(report.ReportButtonClick(tpl, data, host).isEmpty());
    // The saved data path reaches the report's cell B10.
    EXPECT_EQ(Val(SheetNamed(ReadBack(Out("r.xlsx")), "Report"), "B10").toString(), "/data/saved.qdx");
    ASSERT_FALSE(prompts.log.empty());
    // Searched from the end, since the log begins with the request to save the data.
    const auto saveBox = std::find_if(prompts.log.rbegin(), prompts.log.rend(),
                                      [](const PromptLogEntry& e) { return e.kind == PromptLogEntry::SaveFile; });
    ASSERT_NE(saveBox, prompts.log.rend());
    EXPECT_TRUE(QFileInfo(saveBox->dir).fileName().startsWith("rep-PX4711-")) << saveBox->dir.toStdString();
}

TEST_F(WorkbookReportTest, CancelledSaveDialogWritesNothing)
{
    // No file answer is queued for this test, so the save dialog comes back with nothing.
    report.SetReportDirectory(dir.path());
    EXPECT_TRUE(report.ReportButtonClick(tpl, data, host).isEmpty());
    EXPECT_EQ(report.ReportDirectory(), dir.path());
    EXPECT_TRUE(opened.isEmpty());
    // Only the fixture's template copy is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"tmp-report.xlsx"});
    EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(WorkbookReportTest, AddedExtensionNeverReplacesAFileUnasked)
{
    QFile old(Out("r.xlsx"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("keep me");
    old.close();
    // Typed without extension; with .xlsx added the name hits the existing file, which must lead
    // to a question.
    prompts.fileAnswers = {Out("r")};
    prompts.messageAnswers = {mrNo};
    // Answering No ends the call without writing.
    EXPECT_TRUE(report.CreateReport(tpl, data, false).isEmpty());
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_TRUE(prompts.messages()[0].text.endsWith("already exists. Do you want to overwrite the file?"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "keep me");
    old.close();

    prompts.fileAnswers = {Out("r")};
    prompts.messageAnswers = {mrYes};
    // Yes overwrites and returns the full name with its extension.
    EXPECT_EQ(report.CreateReport(tpl, data, false), Out("r.xlsx"));
    EXPECT_EQ(SheetNames(ReadBack(Out("r.xlsx"))), QStringList{"Report"});
}

TEST_F(WorkbookReportTest, TemplateDialogStartsInTheTemplatesFolder)
{
    prompts.fileAnswers = {"/somewhere/else.xlsx"};
    EXPECT_EQ(TWorkbookReport::ChooseTemplate(tpl), "/somewhere/else.xlsx");
    ASSERT_EQ(prompts.log.size(), 1u);
    EXPECT_EQ(prompts.log[0].kind, PromptLogEntry::OpenFile);
    // The open dialog starts in the current template's folder.
    EXPECT_EQ(prompts.log[0].dir, dir.path());
    EXPECT_EQ(prompts.log[0].filter, "Excel files (*.xlsx *.xls);;LibreOffice files (*.ods);;"
                                     "Excel workbooks and templates (*.xlsm *.xltx *.xltm)");
    // No answer is left in the queue: the dialog is cancelled and the result is empty.
    EXPECT_TRUE(TWorkbookReport::ChooseTemplate(tpl).isEmpty());
}

TEST_F(WorkbookReportTest, DamagedTemplateShowsTheErrorAndSavesNothing)
{
    QFile f(Out("bad.xlsx"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Text under an .xlsx name: opening fails before any save dialog, with one error message.
    f.write("not a workbook");
    f.close();
    EXPECT_TRUE(report.ReportButtonClick(Out("bad.xlsx"), data, host).isEmpty());
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.messages()[0].type, TMsgDlgType::mtError);
    for (const auto& e : prompts.log) EXPECT_NE(e.kind, PromptLogEntry::SaveFile);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(WorkbookReportTest, AppendedSheetsFollowTheInstrument)
{
    struct Case {
        Byte family, type;
        std::initializer_list<int> valid;
        QStringList sheets;
    };
    const QStringList common = {"Report", "Meta information", "Results", "Measuring data"};
    // Family 2 type 6 with radon and thoron adds a Spectrums sheet; the other two cases get only
    // the common four.
    const Case cases[] = {
        {2, 6, {viRadon, viThoron}, common + QStringList{"Spectrums"}},
        {2, 1, {viRadon}, common},
        {3, 0, {viRadonPAEC, viThoronPAEC}, common},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Reassigns the fixture's md, which data already points to.
        md = DataSet(c.family, c.type, c.valid);
        const QString out = Out("r") + QString::number(++n) + ".xlsx";
        prompts.fileAnswers = {out};
        ASSERT_FALSE(report.CreateReport(tpl, data, true).isEmpty());
        const QJsonObject book = ReadBack(out);
        EXPECT_EQ(SheetNames(book), c.sheets) << int(c.family) << "/" << int(c.type);
        if (c.sheets.contains("Spectrums")) {
            const QJsonObject sp = SheetNamed(book, "Spectrums");
            // B4 is the third record's index 0, 7 + 2 = 9, so channel 1 starts in column B and AM,
            // the 39th column, is Ch 38, holding index 37's value 99.
            EXPECT_EQ(Val(sp, "AM1").toString(), "Ch 38");
            EXPECT_DOUBLE_EQ(Val(sp, "B4").toDouble(), 9);
            EXPECT_DOUBLE_EQ(Val(sp, "AM4").toDouble(), 99);
        }
        // Only the third case has PAEC columns; its meta heads switch to Sv m3 (J h)-1 and use the
        // second and third coefficients.
        if (c.valid.size() == 2 && md.SensorValidityMatrix.FValidityArray[viThoronPAEC]) {
            const QJsonObject meta = SheetNamed(book, "Meta information");
            EXPECT_EQ(Val(meta, "J1").toString(), "Dose coefficient\n(Radon-222)\nin Sv m3 (J h)-1");
            EXPECT_EQ(Val(meta, "K1").toString(), "Dose coefficient\n(Radon-220 (Thoron))\nin Sv m3 (J h)-1");
            EXPECT_DOUBLE_EQ(Val(meta, "J2").toDouble(), 7.8);
            EXPECT_DOUBLE_EQ(Val(meta, "K2").toDouble(), 0.5);
        }
    }
}

// Every filled cell of every sheet, as openpyxl reads it: numbers, texts,
// date-times.
std::map<QString, QJsonValue> FilledCells(const QJsonObject& book)
{
    // Keys are sheet name, !, reference; null, undefined and empty text are left out, so a format
    // that drops empty strings still compares equal.
    std::map<QString, QJsonValue> cells;
    for (const auto& s : book.value("sheets").toArray()) {
        const QJsonObject sheet = s.toObject();
        const QJsonObject c = sheet.value("cells").toObject();
        for (auto it = c.begin(); it != c.end(); ++it) {
            const QJsonValue v = it.value().toObject().value("value");
            if (!v.isNull() && !v.isUndefined() && v != QJsonValue(QString()))
                cells[sheet.value("name").toString() + "!" + it.key()] = v;
        }
    }
    return cells;
}

QJsonArray Anchors(const QJsonObject& book)
{
    // Joins the anchors of every drawing, in the order of the drawings' keys.
    QJsonArray all;
    const QJsonObject drawings = book.value("anchors").toObject();
    for (auto it = drawings.begin(); it != drawings.end(); ++it)
        for (const auto& a : it.value().toArray()) all.append(a);
    return all;
}

TEST_F(WorkbookReportTest, TemplatesInEveryFormatGiveTheSameReport)
{
    // Needs an installed LibreOffice; the test fails rather than skips without it.
    ASSERT_FALSE(OfficeConverter::FindOffice().isEmpty()) << "LibreOffice (libreoffice-calc-nogui) is not installed";
    // The same template in LibreOffice's format and in the old Excel one.
    OfficeConverter office;
    // One job each, converting the xlsx template to ods and to xls.
    std::vector<ConversionJob> toOds{{tpl, Out("t.ods")}}, toXls{{tpl, Out("t.xls")}};
    office.Convert(toOds, WorkbookFormat::Ods);
    office.Convert(toXls, WorkbookFormat::Xls);
    ASSERT_TRUE(toOds[0].converted && toXls[0].converted);

    ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
    QStringList reports;
    for (const QString& t : {tpl, Out("t.ods"), Out("t.xls")}) {
        const QString ext = QFileInfo(t).suffix();
        // A name without extension: the report takes the template's format.
        prompts.fileAnswers = {Out("out/r-") + ext};
        prompts.log.clear();
        const QString saved = report.ReportButtonClick(t, data, host);
        // r-ods gets .ods added and r-xls gets .xls.
        ASSERT_EQ(saved, Out("out/r-") + ext + "." + ext) << ext.toStdString();
        EXPECT_TRUE(prompts.messages().empty()) << prompts.messages()[0].text.toStdString();
        ASSERT_EQ(prompts.log.size(), 1u);
        // The suggested name carries the template's extension.
        EXPECT_TRUE(prompts.log[0].dir.endsWith("rep-WX1234-20240301--20240301." + ext));
        reports << saved;
    }
    EXPECT_EQ(opened, reports);
    // Nothing but the reports in the folder; no working files left.
    EXPECT_EQ(QDir(Out("out")).entryList(QDir::Files | QDir::Hidden), (QStringList{"r-ods.ods", "r-xls.xls", "r-xlsx.xlsx"}));
    // Working folders named report-* or convert-* in the process temp folder must all be gone.
    EXPECT_TRUE(QDir(ProcessTempFolder()).entryList({"report-*", "convert-*"}, QDir::Dirs).isEmpty());

    // Read back: LibreOffice's own conversion of the two, openpyxl for all.
    std::vector<ConversionJob> back{{reports[1], Out("back-ods.xlsx")}, {reports[2], Out("back-xls.xlsx")}};
    // The ods and xls reports are turned back into xlsx so openpyxl can read them; the xlsx report
    // is the reference.
    office.Convert(back, WorkbookFormat::Xlsx);
    ASSERT_TRUE(back[0].converted && back[1].converted);
    const QJsonObject want = ReadBack(reports[0]);
    const std::map<QString, QJsonValue> wantCells = FilledCells(want);
    ASSERT_EQ(wantCells.at("Report!B3").toString(), "Basement survey");
    // Keeps two near-empty books from passing: the reference must have over 150 filled cells.
    ASSERT_GT(wantCells.size(), 150u);
    for (const ConversionJob& b : back) {
        SCOPED_TRACE(b.source.toStdString());
        const QJsonObject got = ReadBack(b.target);
        EXPECT_EQ(SheetNames(got), SheetNames(want));
        const std::map<QString, QJsonValue> gotCells = FilledCells(got);
        EXPECT_EQ(gotCells.size(), wantCells.size());
        for (const auto& [ref, v] : wantCells) {
            const auto it = gotCells.find(ref);
            if (it == gotCells.end()) {
                ADD_FAILURE() << ref.toStdString() << " missing";
                continue;
            }
            // Numbers compare with a relative tolerance of 1e-9, and at least 1e-9 absolute: a
            // value of 100 may differ by 1e-7.
            if (v.isDouble())
                EXPECT_NEAR(it->second.toDouble(), v.toDouble(), 1e-9 * std::max(1.0, std::abs(v.toDouble())))
                    << ref.toStdString();
            else
                EXPECT_EQ(it->second, v) << ref.toStdString();
        }
        // Both pictures, where the template had them, at the size the
        // images' proportions give: 960 x 720 and 960 x 240 pixels.
        const QJsonArray anchors = Anchors(got);
        ASSERT_EQ(anchors.size(), 2);
        // Rows 37 and 38 in column 1, where the template places the pictures.
        const int rows[] = {37, 38};
        const double heights[] = {720, 240};
        for (int i = 0; i < 2; ++i) {
            const QJsonObject a = anchors[i].toObject();
            EXPECT_EQ(a.value("col").toInt(), 1);
            EXPECT_EQ(a.value("row").toInt(), rows[i]);
            // .xls keeps picture sizes in its own units: within half a percent.
            EXPECT_NEAR(a.value("pic_cx").toDouble() / 9525, 960, 0.005 * 960);
            // At least one pixel of slack: 720 allows 3.6, 240 allows 1.2.
            EXPECT_NEAR(a.value("pic_cy").toDouble() / 9525, heights[i], std::max(1.0, 0.005 * heights[i]));
        }
        int media = 0;
        // Counts the picture parts in the package: exactly the two images.
        for (const auto& n : got.value("names").toArray()) media += n.toString().startsWith("xl/media/");
        EXPECT_EQ(media, 2);
    }
}

// One message, whatever way LibreOffice tells that it cannot read the
// template: the real one (which ends with exit code 0 or, on a machine's
// first run, with one of its own), and stand-ins for both endings.
TEST_F(WorkbookReportTest, DamagedOdsTemplateIsError260)
{
    ASSERT_FALSE(OfficeConverter::FindOffice().isEmpty()) << "LibreOffice (libreoffice-calc-nogui) is not installed";
    QFile f(Out("damaged.ods"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A short header followed by 3000 filler bytes, a file that cannot be read as a workbook.
    f.write(QByteArray("PK\x03\x04", 4) + QByteArray(3000, '\x5a'));
    f.close();
    enum Office { Real, NoOutput, Failing };
    for (const Office which : {Real, NoOutput, Failing}) {
        SCOPED_TRACE(int(which));
        std::unique_ptr<FakeOffice> office;
        // The FakeOffice object lives for one pass of the loop; with Real it stays null.
        if (which != Real) office = std::make_unique<FakeOffice>(which == NoOutput ? FakeOffice::NoOutput : FakeOffice::HalfAndFail);
        prompts.log.clear();
        EXPECT_TRUE(report.ReportButtonClick(Out("damaged.ods"), data, host).isEmpty());
        ASSERT_EQ(prompts.log.size(), 1u);
        EXPECT_EQ(prompts.log[0].text, "The given file does not exist or is not a template file.");
        EXPECT_TRUE(opened.isEmpty());
        // No partial output: only the damaged file and the template copy remain.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"damaged.ods", "tmp-report.xlsx"}));
    }
}

TEST_F(WorkbookReportTest, WithoutLibreOfficeOdsAndXlsSayWhatIsMissingAndWriteNothing)
{
    // Kept in Missing mode for the whole test.
    FakeOffice office(FakeOffice::Missing);
    for (const char* name : {"t.ods", "t.xls"}) QFile::copy(DefaultTemplate, Out(name));
    ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
    struct Case {
        QString templ, answer;
        int filter;
        bool dialog;  // whether the save dialog came before the message
    };
    // An ods or xls template fails before the save dialog. An xlsx template fails only once the
    // dialog asks for another format, through filter index 1 or a typed .xls, so its log holds the
    // dialog and the message.
    const Case cases[] = {
        {Out("t.ods"), Out("out/r"), 0, false},
        {Out("t.xls"), Out("out/r.xlsx"), 0, false},
        {tpl, Out("out/r"), 1, true},      // LibreOffice files chosen in the dialog
        {tpl, Out("out/r.xls"), 0, true},  // the extension typed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.templ + " -> " + c.answer).toStdString());
        prompts.log.clear();
        prompts.fileAnswers = {c.answer};
        prompts.filterAnswers = {c.filter};
        EXPECT_TRUE(report.ReportButtonClick(c.templ, data, host).isEmpty());
        ASSERT_EQ(prompts.messages().size(), 1u);
        EXPECT_EQ(prompts.messages()[0].text,
                  "Templates in .ods or .xls need LibreOffice (package libreoffice-calc-nogui)");
        EXPECT_EQ(prompts.log.size(), c.dialog ? 2u : 1u);
        EXPECT_TRUE(QDir(Out("out")).entryList(QDir::Files | QDir::Hidden).isEmpty());
        EXPECT_TRUE(QDir(ProcessTempFolder()).entryList({"report-*", "convert-*"}, QDir::Dirs).isEmpty());
        // Clears unused answers so they do not spill into the next case.
        prompts.fileAnswers.clear();
        prompts.filterAnswers.clear();
    }
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(WorkbookReportTest, TheTypedExtensionOrTheChosenFilterGivesTheFormat)
{
    // A stand-in office that "converts" by copying: the template stays an
    // .xlsx inside, the name and the conversions asked for are what counts.
    FakeOffice office(FakeOffice::Copy);
    QFile::copy(DefaultTemplate, Out("t.ods"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
    struct Case {
        QString templ, answer;
        int filter;
        QString saved;
        int runs;              // LibreOffice runs: template in, report out
        const char* lastInto;  // the last run's target format
    };
    // For the xlsx template the filters run xlsx, ods, xls. An ods template costs one run to read
    // and one to write an ods report, or just the read for an xlsx one. g.v2 with the ods
    // template's filter 1, xlsx, gets .xlsx appended because .v2 is not a workbook extension.
    const Case cases[] = {
        {tpl, Out("out/a"), 0, Out("out/a.xlsx"), 0, ""},
        {tpl, Out("out/b"), 1, Out("out/b.ods"), 1, "ods:calc8"},
        {tpl, Out("out/c"), 2, Out("out/c.xls"), 1, "xls:MS Excel 97"},
        {tpl, Out("out/d.XLS"), 1, Out("out/d.XLS"), 1, "xls:MS Excel 97"},  // typed beats chosen
        {Out("t.ods"), Out("out/e"), 0, Out("out/e.ods"), 2, "ods:calc8"},
        {Out("t.ods"), Out("out/f.xlsx"), 0, Out("out/f.xlsx"), 1, "xlsx:Calc MS Excel 2007 XML"},
        {Out("t.ods"), Out("out/g.v2"), 1, Out("out/g.v2.xlsx"), 1, "xlsx:Calc MS Excel 2007 XML"},
    };
    int runs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        prompts.log.clear();
        prompts.fileAnswers = {c.answer};
        prompts.filterAnswers = {c.filter};
        EXPECT_EQ(report.CreateReport(c.templ, data, false), c.saved);
        EXPECT_TRUE(prompts.messages().empty());
        EXPECT_TRUE(QFileInfo(c.saved).isFile());
        // Runs add up over the loop; the difference is this case's conversions.
        EXPECT_EQ(office.Runs() - runs, c.runs);
        runs = office.Runs();
        if (c.runs) {
            const QStringList args = office.Arguments();
            // The argument after --convert-to names the last run's target format.
            EXPECT_EQ(args.value(args.indexOf("--convert-to") + 1), c.lastInto);
        }
    }
    // The template's own format first, the dialog's default.
    EXPECT_EQ(TWorkbookReport::SaveDialogFilter(WorkbookFormat::Ods),
              "LibreOffice files (*.ods);;Excel workbook (*.xlsx);;Excel 97-2003 workbook (*.xls)");
    // For an xlsm template, xlsx is not offered.
    EXPECT_EQ(TWorkbookReport::SaveDialogFilter(WorkbookFormat::Xlsm),
              "Excel macro-enabled workbook (*.xlsm);;LibreOffice files (*.ods);;Excel 97-2003 workbook (*.xls)");
}

TEST_F(WorkbookReportTest, AFailedConversionKeepsTheFileItWouldReplace)
{
    // The conversion fails; the existing r.ods must survive unchanged, with no partial file beside
    // it.
    FakeOffice office(FakeOffice::HalfAndFail);
    QFile old(Out("r.ods"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("keep me");
    old.close();
    prompts.fileAnswers = {Out("r.ods")};
    EXPECT_TRUE(report.CreateReport(tpl, data, false).isEmpty());
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.messages()[0].type, TMsgDlgType::mtError);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "keep me");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"r.ods", "tmp-report.xlsx"}));
    EXPECT_TRUE(opened.isEmpty());
}

TEST(WorkbookReportName, CarriesCalendarDaysOnly)
{
    // From 21:30 on one day to 06:15 on the next: the name carries both days and drops the times.
    const TPeriod window = {EvalTest::At(21, 30, 4), EvalTest::At(6, 15, 5)};
    EXPECT_EQ(TWorkbookReport::SuggestedFileName("PX-0042", window), "rep-PX-0042-20240304--20240305");
    // No instrument part: no empty field between dashes.
    EXPECT_EQ(TWorkbookReport::SuggestedFileName("", window), "rep-20240304--20240305");
    // The 34 row placeholders are checked by name below.
    EXPECT_EQ(TWorkbookReport::RowPlaceholders().size(), 34);
}

TEST(WorkbookReportName, RowPlaceholdersInTheirOrder)
{
    // Period fields first, then radon, fast radon and thoron with six each, radon and thoron PAEC
    // with five each, then the two totals: 4 + 18 + 10 + 2 = 34.
    const QStringList expected{
        "$ROW_START", "$ROW_END", "$ROW_TIME", "$ROW_NO",
        "$ROW_222MIN", "$ROW_222MAX", "$ROW_222AVG", "$ROW_222AVG_ERROR", "$ROW_222EXP", "$ROW_222DOSE",
        "$ROW_222FAST_MIN", "$ROW_222FAST_MAX", "$ROW_222FAST_AVG", "$ROW_222FAST_AVG_ERROR", "$ROW_222FAST_EXP",
        "$ROW_222FAST_DOSE",
        "$ROW_220MIN", "$ROW_220MAX", "$ROW_220AVG", "$ROW_220AVG_ERROR", "$ROW_220EXP", "$ROW_220DOSE",
        "$ROW_222PAEC_MIN", "$ROW_222PAEC_MAX", "$ROW_222PAEC", "$ROW_222PAEC_ERROR", "$ROW_222PAEE",
        "$ROW_220PAEC_MIN", "$ROW_220PAEC_MAX", "$ROW_220PAEC", "$ROW_220PAEC_ERROR", "$ROW_220PAEE",
        "$ROW_TOTAL_EXP", "$ROW_TOTAL_DOSE"};
    EXPECT_EQ(TWorkbookReport::RowPlaceholders(), expected);
}

// The save dialog opens in a folder that exists: the report folder while
// it does, then the data file's, then the documents folder, never the
// program's working folder.
TEST_F(WorkbookReportTest, SaveDialogOpensInAFolderThatExists)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath("reports"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("data"));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The final fallback is the documents folder if it exists, otherwise the home folder.
    const QString last = QFileInfo(documents).isDir() ? documents : QDir::homePath();
    struct Case {
        QString reports, dataFile, opens;
    };
    // A folder is used only when it exists, so gone, and a data file inside gone, fall through to
    // the final fallback; relative paths give the final fallback as well.
    const Case cases[] = {
        {Out("reports"), Out("data/wx.qdx"), Out("reports")},
        {Out("gone"), Out("data/wx.qdx"), Out("data")},
        {QString(), Out("data/wx.qdx"), Out("data")},
        {Out("gone"), Out("gone/wx.qdx"), last},
        {QString(), QString(), last},
        {QStringLiteral("reports"), QStringLiteral("wx.qdx"), last},  // relative: the working folder's
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TWorkbookReport::ReportStartFolder(c.reports, c.dataFile), c.opens)
            << c.reports.toStdString() << " " << c.dataFile.toStdString();
    }
    // As the dialog is asked.
    report.SetReportDirectory(Out("gone"));
    data.Meta.FileName = Out("data/wx.qdx");
    // No answer: the dialog is cancelled and the report directory stays as set.
    prompts.fileAnswers = {};
    EXPECT_TRUE(report.CreateReport(tpl, data, false).isEmpty());
    ASSERT_EQ(prompts.log.size(), 1u);
    // The dialog gets the data file's folder joined with the suggested name.
    EXPECT_EQ(prompts.log[0].dir, Out("data/rep-WX1234-20240301--20240301.xlsx"));
    EXPECT_EQ(report.ReportDirectory(), Out("gone"));
}

// A saved report that no program opens is still saved, and the user hears
// why nothing opened.
TEST_F(WorkbookReportTest, AReportNoProgramOpensIsSavedAndSaysSo)
{
    // This opener reports failure, so the report has to warn after saving.
    report.SetOpener([this](const QString& p) {
        opened << p;
        return false;
    });
    prompts.fileAnswers = {Out("r.xlsx")};
    // The path is still returned; a failed open does not undo the save.
    EXPECT_EQ(report.CreateReport(tpl, data, false), Out("r.xlsx"));
    EXPECT_EQ(opened, QStringList{Out("r.xlsx")});
    EXPECT_TRUE(QFileInfo(Out("r.xlsx")).isFile());
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.messages()[0].type, TMsgDlgType::mtWarning);
    EXPECT_EQ(prompts.messages()[0].text.toStdString(),
              "The report was saved as " + Out("r.xlsx").toStdString() +
                  ", but no program could be started to open it. Please install a spreadsheet program, or open the "
                  "file from the one you use.");
}

// Cancels the work it is shown for a while after it began.
class CancelAfter : public ITaskProgress {
public:
    // Single-shot: on timeout it cancels the control seen in Begin, if any, and starts cancelled
    // so the test can measure how long the work takes to stop.
    explicit CancelAfter(int ms) : m_ms(ms)
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (!m_control) return;
            m_control->Cancel();
            cancelled.start();
        });
    }
    void Begin(TaskControl& control) override
    {
        // Keeps the control and starts the countdown when the work begins.
        m_control = &control;
        m_timer.start(m_ms);
    }
    void ShowStage(const QString&) override {}
    void End() override
    {
        // Stops the timer and forgets the control, so a late timeout cancels nothing.
        m_timer.stop();
        m_control = nullptr;
    }
    QElapsedTimer cancelled;  // valid once cancelled

private:
    int m_ms;
    QTimer m_timer;
    TaskControl* m_control = nullptr;
};

// A year of 10-minute records filtered by weekday office hours gives a few
// thousand periods: each is one copy of the template's repeated rows, and
// the time to write them grows with their number, not with its square; a
// cancel acts between two of them.
TEST_F(WorkbookReportTest, ThousandsOfPeriodsFillInLinearTimeAndCancelAtOnce)
{
    TMetaList meta{};
    meta[0].Name = "sRadon";
    meta[0].isValid = meta[0].Visible = meta[0].ErrorBarsVisible = true;
    // Periods every 10 minutes (1/144 of a day), each 5 minutes long, with radon cycling 100 to
    // 106 by i % 7; the total, with n samples, comes last.
    const auto periods = [&](int n) {
        TIntegrationSet set;
        TIntegralDataSet stats;
        for (int i = 0; i < n; ++i) {
            set.push_back({EvalTest::At(8, 0) + i / 144.0, EvalTest::At(8, 0) + (i + 0.5) / 144.0});
            stats.push_back(Stats(100.0 + i % 7, 10.0, 1));
        }
        stats.push_back(Stats(101, 6, n));
        auto grid = std::make_unique<TResultsGrid>();
        grid->Rebuild(stats, set, meta, md.SensorValidityMatrix, EvalTest::Units());
        return grid;
    };
    // The processor time of the whole program (the work runs on a thread of
    // its own): unlike the time on the clock, a busy machine hardly moves it.
    const auto seconds = [&](const TResultsGrid& grid) {
        data.Results = &grid;
        prompts.fileAnswers = {Out("many.xlsx")};
        timespec a{}, b{};
        // Seconds and nanoseconds are subtracted apart; a negative nanosecond part is harmless
        // because the sum is taken as a double.
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
        EXPECT_EQ(report.CreateReport(tpl, data, false), Out("many.xlsx"));
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
        return double(b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) / 1e9;
    };
    // 300 and 2400 periods, eight times as many.
    const auto few = periods(300), many = periods(2400);
    // The smaller of two timings of the small case is the baseline.
    const double fewSeconds = std::min(seconds(*few), seconds(*few));
    const double manySeconds = seconds(*many);
    // Eight times the periods: about eight times the time (the template's
    // reading and the saving come once), not sixty-four; twice that leaves
    // room for a machine's moods.
    EXPECT_LT(manySeconds, 16 * fewSeconds + 0.5) << fewSeconds << " s for 300, " << manySeconds << " s for 2400";
    // Every period is there, in order, once.
    // (Read back with the layer itself: an outside reader takes half a
    // minute for these rows.)
    Workbook back;
    // Read back by the program's Workbook layer: sheet 0, with rows and columns counted from 1 as
    // the checks use them, so column 8 is H.
    back.Load(Out("many.xlsx"));
    // H17 is the first period's average, 100.
    EXPECT_EQ(back.CellText({0, 17, 8}), "100");
    // The last period's row is 17 + 5 * 2399 = 12012, and 2399 % 7 = 5 gives 105.
    EXPECT_EQ(back.CellText({0, 17 + 5 * 2399, 8}), QString::number(100 + 2399 % 7));
    // The total follows at 17 + 5 * 2400 = 12017.
    EXPECT_EQ(back.CellText({0, 17 + 5 * 2400, 1}), "Total");
    EXPECT_TRUE(prompts.messages().empty());

    // Cancelled while the rows are written: nothing saved, nothing asked,
    // and done within a second.
    const auto most = periods(6000);
    // Cancels 300 ms into the work on 6000 periods.
    CancelAfter cancel(300);
    report.SetProgress(&cancel);
    data.Results = most.get();
    prompts.log.clear();
    prompts.fileAnswers = {Out("cancelled.xlsx")};
    EXPECT_TRUE(report.CreateReport(tpl, data, false).isEmpty());
    // Removed right after the call because cancel is a local object.
    report.SetProgress(nullptr);
    // The timeout must have fired, or the elapsed check below would mean nothing.
    ASSERT_TRUE(cancel.cancelled.isValid());
    EXPECT_LT(cancel.cancelled.elapsed(), 1000);
    // The log stays empty: the save dialog comes after the rows, and the cancel ends the call
    // before it.
    EXPECT_TRUE(prompts.log.empty());
    EXPECT_FALSE(QFileInfo::exists(Out("cancelled.xlsx")));
}

}  // namespace
