// A crawlspace around freezing: a temperature the instrument measured is a
// value in every output, -1.0 °C (30.2 °F) included; only a record without
// a temperature reading keeps the "no value" marker.

#include "AsciiExport.h"
#include "CorvantilexPrinter.h"
#include "EvaluationTestUtil.h"
#include "FakePrompts.h"
#include "FrmChart.h"
#include "MeasuredQuantities.h"
#include "RecordingCanvas.h"
#include "SeriesDescriptions.h"
#include "SharedData.h"
#include "uTagLabel.h"

#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <map>
#include <optional>

namespace {

struct NoSignals : ISignalToMain {
    void IntegrationSetChanged(TSenderHandle) override {}
    void ChartIndexChanged(TSenderHandle) override {}
    void CampaignSelected(TSenderHandle) override {}
    void MetaListChanged(TSenderHandle) override {}
    void PrepareReportImages(TSenderHandle) override {}
    void SaveDataFile(TSenderHandle) override {}
};

// The readings of the records in °C; NaN: the record has no temperature.
const double kNone = std::nan("");
const std::vector<double> kCelsius = {0, -1, 1, -1, 0, -1, kNone, -1, 1, 0};
constexpr int kNoReading = 6;

// A Pellix type 2 (temperature = raw / 2 - 40, so -1.0 °C is exact) with the
// readings above, evaluated in the given units; the record without a
// reading is what a sensor fault leaves: no temperature.
void Evaluate(Byte units, TSharedData& shared, TCorvantilexBasicData& raw)
{
    RawData::Builder b(2, 2, 7);
    b.Calibration(1000).Serial(4711).StartAt(RawData::Time(2024, 1, 15, 6, 0));
    for (double c : kCelsius) {
        TCorvantilexBasicDataRecord r = RawData::Counter(60);
        r.TempValue = std::isnan(c) ? 80 : Integer(std::lround((c + 40) * 2));
        r.rHValue = 120;
        b.Next(10, r);
    }
    raw = b.Build();
    shared.CalculateMeasurementData(EvalTest::Units(units), &raw);
    TMeasurementData d = shared.MeasurementData();
    d.Data[kNoReading].Temp = -1.0;
    d.Data[kNoReading].TempMeasured = false;
    shared.SetMeasurementData(d);
    shared.SetMetaList(BuildMetaList(shared.MeasurementData()));
    shared.SetStartIndex(0);
    shared.SetLengthOfCampaign(Integer(d.Data.size()));
    shared.SetExtendedIntegrSet({TPeriod{RealTimeToDateTime(RawData::Time(2024, 1, 15, 5, 0)),
                                         RealTimeToDateTime(RawData::Time(2024, 1, 15, 8, 0))}});
    shared.SetEvaluationWindow(shared.ExtendedIntegrSet().front());
    shared.ReCalculateIntegralData();
}

double Shown(double celsius, Byte units)
{
    return units == 1 ? celsius * 1.8 + 32 : celsius;
}

}  // namespace

TEST(ClimateBelowFreezing, AMeasuredTemperatureIsAValueInEveryOutput)
{
    for (Byte units : {Byte(0), Byte(1)}) {
        SCOPED_TRACE(units == 1 ? "US customary" : "SI");
        FakePrompts prompts;
        TSharedData shared;
        TCorvantilexBasicData raw;
        Evaluate(units, shared, raw);
        const TMeasurementData& md = shared.MeasurementData();
        const QString unit = QString::fromStdString(md.RelatedUnitSettings.TempUnitString);

        // The evaluated records: a reading converted like any other.
        for (std::size_t i = 0; i < kCelsius.size(); ++i) {
            const bool reading = !std::isnan(kCelsius[i]);
            EXPECT_EQ(RecordHasValue(MeasuredQuantity(miTemperature), md.Data[i]), reading) << i;
            if (reading) {
                EXPECT_NEAR(md.Data[i].Temp, Shown(kCelsius[i], units), 1e-9) << i;
            }
        }

        // Chart and readout.
        NoSignals target;
        TChartFrame frame;
        frame.resize(1200, 700);
        frame.SetForegroundCheck([] { return true; });
        frame.SetSignalTarget(&target);
        frame.show();
        frame.SetNewFile(true);
        frame.SetAllowSignal(false);
        frame.SetExtMeasData(shared);
        frame.SetAllowSignal(true);
        frame.chtMain->replot();
        frame.RefreshChart();
        const TMetaRecord& meta = frame.MetaList()[miTemperature];
        ASSERT_TRUE(meta.isValid);
        const TChartSeries& line = frame.Series(meta.ValueIdx);
        ASSERT_EQ(line.Count(), int(kCelsius.size()));
        auto* graph = qobject_cast<QCPGraph*>(line.Plot);
        ASSERT_NE(graph, nullptr);
        ASSERT_EQ(graph->dataCount(), int(kCelsius.size()));
        for (std::size_t i = 0; i < kCelsius.size(); ++i) {
            SCOPED_TRACE("record " + std::to_string(i));
            const double drawn = graph->data()->at(int(i))->value;
            const bool reading = !std::isnan(kCelsius[i]);
            EXPECT_EQ(std::isnan(drawn), !reading);
            if (reading) {
                EXPECT_NEAR(drawn, Shown(kCelsius[i], units), 1e-9);
            }

            // The readout under the cursor (the last record lies on the
            // plot's right border, outside the cursor's reach).
            if (i + 1 == kCelsius.size()) continue;
            frame.chtMainMouseMove(Qt::NoModifier, Qt::NoButton,
                                   frame.TimeToPixel(shared.RecordTimes().TimeOf(i)),
                                   frame.LowerRect()->rect().center().y());
            const QString caption = frame.lblAnno->Caption();
            const QString value = reading ? QString::number(Shown(kCelsius[i], units), 'f', 1) : QStringLiteral("-");
            EXPECT_TRUE(caption.contains(QStringLiteral("Temperature:<b><c=.> ") + value + QLatin1Char(' ') + unit))
                << caption.toStdString();
        }
        // The temperature axis takes in every reading, the coldest included.
        ASSERT_NE(line.ValueAxis, nullptr);
        EXPECT_LE(line.ValueAxis->range().lower, Shown(-1, units));
        EXPECT_GE(line.ValueAxis->range().upper, Shown(1, units));

        // Protocol: the temperature curve runs through every reading at its
        // height and breaks only at the record without one.
        RecordingCanvas canvas;
        FakePrintDialog dialog;
        TPrinterWindow printer(canvas, dialog);
        prompts.inputAnswers.push_back(QStringLiteral("Crawlspace"));
        TSmoothedTrack track;
        printer.ProtocolPrint("/data/crawlspace.qdx", shared, shared.IntegralDataSet().back(), track);
        std::map<int, int> yAtX;  // curve points by x, left to right
        int segments = 0;
        for (const CanvasOp& op : canvas.OfKind(CanvasOp::Line)) {
            if (!(op.state.penColor == CanvasColors::Red) || op.state.penWidth != 3) continue;
            ++segments;
            yAtX[op.x1] = op.y1;
            yAtX[op.x2] = op.y2;
        }
        EXPECT_EQ(segments, int(kCelsius.size()) - 1 - 2);
        ASSERT_EQ(yAtX.size(), kCelsius.size() - 1);
        std::map<double, int> yOf;  // reading -> height on paper
        auto it = yAtX.begin();
        for (double c : kCelsius) {
            if (std::isnan(c)) continue;
            if (yOf.count(c)) {
                EXPECT_EQ(it->second, yOf[c]) << c;
            }
            yOf[c] = (it++)->second;
        }
        // Equal steps of temperature are equal steps on paper.
        EXPECT_GT(yOf[-1], yOf[0]);
        EXPECT_NEAR(yOf[-1] - yOf[0], yOf[0] - yOf[1], 1);

        // Text export: the reading as it is; the record without one keeps
        // the marker the export has always written.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("crawlspace.txt"));
        ASSERT_TRUE(WriteAsciiExport(file, QStringLiteral("crawlspace.qdx"), QString(), shared.IntegralDataSet().back(),
                                     md));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
        const qsizetype head = lines.lastIndexOf(QRegularExpression(QStringLiteral("^Time\t.*")));
        ASSERT_GE(head, 0);
        const int column = int(lines[head].split(QLatin1Char('\t')).indexOf(QStringLiteral("Temp.")));
        ASSERT_GT(column, 0);
        for (std::size_t i = 0; i < kCelsius.size(); ++i) {
            const QStringList cells = lines[head + 2 + qsizetype(i)].split(QLatin1Char('\t'));
            const double expected = std::isnan(kCelsius[i]) ? -1.0 : Shown(kCelsius[i], units);
            EXPECT_EQ(cells.value(column), QString::number(expected, 'f', 1)) << i;
        }
    }
}

// The evaluation converts a measured -1.0 °C into °F like every other
// reading; a record of a model without the sensor keeps -1.0 in both.
TEST(ClimateBelowFreezing, UsUnitsConvertEveryReadingAndKeepTheMarker)
{
    const struct Case {
        const char* name;
        Byte family, type;
        Integer raw;
        bool measured;
        double si, us;
    } cases[] = {
        {"Pellix at -1.0 °C", 2, 2, 78, true, -1.0, 30.2},
        {"Pellix at -18.5 °C", 2, 2, 43, true, -18.5, -1.3},
        {"Wearix without the sensor", 1, 1, 0, false, -1.0, -1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (Byte units : {Byte(0), Byte(1)}) {
            RawData::Builder b(c.family, c.type, 7);
            b.Calibration(1000, 1000, 1000).StartAt(RawData::Time(2024, 1, 15, 6, 0));
            TCorvantilexBasicDataRecord r = RawData::Counter(60);
            r.TempValue = c.raw;
            r.rHValue = 120;
            b.Next(10, r);
            TCorvantilexBasicData raw = b.Build();
            TSharedData shared;
            shared.CalculateMeasurementData(EvalTest::Units(units), &raw);
            const TMeasurementRecord& rec = shared.MeasurementData().Data.front();
            EXPECT_EQ(rec.TempMeasured, c.measured);
            EXPECT_NEAR(rec.Temp, units == 1 ? c.us : c.si, 1e-9);
            EXPECT_EQ(RecordHasValue(MeasuredQuantity(miTemperature), rec), c.measured);
        }
    }
    // Humidity, pressure and CO2 cannot read -1 for real: there -1 stays the
    // marker, while a drawn -1 of the temperature is a point.
    for (int meta : {miHumidity, miPressure, miCO2}) EXPECT_TRUE(IsNoValuePoint(meta, -1.0)) << meta;
    EXPECT_FALSE(IsNoValuePoint(miTemperature, -1.0));
    EXPECT_TRUE(IsNoValuePoint(miTemperature, std::nan("")));
    EXPECT_TRUE(IsNoValuePoint(miRadon, -1.0));
}
