// The printed protocol, drawn on a recording canvas: page geometry, block
// placement and page breaks, footers, chart scales, the three boxes; and
// one real PDF printed offscreen.

#include "CorvantilexPrinter.h"

#include "CorvantilexTimeConversions.h"
#include "DateUtils.h"
#include "FakePrompts.h"
#include "Format.h"
#include "Localizer.h"
#include "PdfWords.h"
#include "PhysicalUnits.h"
#include "QtPrintCanvas.h"
#include "RawDataBuilders.h"
#include "RecordingCanvas.h"
#include "SeriesDescriptions.h"
#include "SharedData.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <memory>
#include <stdexcept>

// Readable failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

TCanvasRect TextRect(const CanvasOp& op, const RecordingCanvas& c);
bool Overlap(const TCanvasRect& a, const TCanvasRect& b);

// Portrait page 4800 x 6800: frame 480..4560 x 680..6460 (4080 x 5780).
constexpr int kFrameLeft = 480, kFrameRight = 4560, kFrameTop = 680, kFrameBottom = 6460;

struct DataSpec {
    Byte family = 2;
    Byte type = 1;
    int records = 61;
    int interval = 10;
    std::vector<int> climateFlags{viTemperature, viHumidity};
    bool spectrum = false;
    bool movement = false;
    Byte units = 0;
};

// A Pellix of type 4: three climate values and a spectrum.
DataSpec SpectrumModel()
{
    DataSpec s;
    s.type = 4;
    s.climateFlags = {viTemperature, viHumidity, viPressure};
    s.spectrum = true;
    return s;
}

TMeasurementData MakeData(const DataSpec& s)
{
    TMeasurementData d;
    d.Valid = true;
    d.Header.DeviceFamily = s.family;
    d.Header.DeviceType = s.type;
    d.Header.DeviceNumber = 4711;
    d.Header.Offset = 3;
    SetPhysicalUnits(s.units, d.RelatedUnitSettings);
    d.RelatedUnitSettings.RadonDecimals = 0;
    d.SensorValidityMatrix.FValidityArray[viRadon] = true;
    d.SensorValidityMatrix.FValidityArray[viThoron] = true;
    for (int f : s.climateFlags) d.SensorValidityMatrix.FValidityArray[std::size_t(f)] = true;
    d.SensorValidityMatrix.FValidityArray[viMovement] = s.movement;
    d.SensorValidityMatrix.SpectrumValid = s.spectrum;
    const TRealTime start = RawData::Time(2024, 3, 1, 0, 0);
    for (int i = 0; i < s.records; ++i) {
        TMeasurementRecord r;
        r.SampleInterval = Byte(s.interval);
        r.SampleTimeStamp = IncRealTimeMinutes(start, i * s.interval);
        r.RadonValues.Radon = 100 + i;
        r.RadonValues.RadonError = 10;
        r.RadonValues.Thoron = 20;
        r.RadonValues.ThoronError = 30;
        r.Temp = 21;
        r.rH = 45;
        r.Pres = 1000;
        d.Data.push_back(r);
    }
    d.NumberOfRecords = Word(d.Data.size());
    d.Comment.assign("Basement, north room");
    return d;
}

TIntegralData MakeIntegral(const TMeasurementData& d)
{
    TIntegralData id;
    id.RelatedUnitSettings = d.RelatedUnitSettings;
    id.LeftIndex = 0;
    id.RightIndex = Word(d.Data.size() - 1);
    id.NumberOfSamples = Integer(d.Data.size());
    Integer total = 0;
    Byte shortest = 255;
    for (const auto& r : d.Data) {
        total += r.SampleInterval;
        shortest = std::min(shortest, r.SampleInterval);
    }
    id.TotalSampleTime = total;
    id.ShortestSampleInterval = shortest;
    id.SamplePeriodString = "10 min";
    id.StartTestString = "2024-03-01 00:00";
    id.EndTestString = "2024-03-01 10:00";
    id.RadonAverage = 130;
    id.RadonAverageError = 4.5;
    id.RadonMaximum = 160;
    id.RadonMinimum = 100;
    id.RadonExposure = 78;
    id.DoseRadon = -1;
    id.ThoronAverage = 20;
    id.ThoronAverageError = 12.5;
    id.ThoronExposure = 12;
    id.ThoronPAECMaximum = 3;
    id.ThoronPAECMinimum = 1;
    id.ThoronPAECAverage = 2;
    id.TotalNumberOfTilts = 2;
    id.IntegralCountSums = {101, 202, 303, 404, 505, 606};
    return id;
}

class ProtocolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetFormatSettings(FormatSettings{});
        ApplicationTitle = "Corvantilex 8.0.0";
        window = std::make_unique<TPrinterWindow>(canvas, dialog);
        window->SetClock([] { return DateUtils::EncodeDateTime(2026, 12, 13, 15, 4, 5, 0); });
    }

    // Prints with the comment query confirmed with `comment`.
    void Print(const TMeasurementData& d, const TIntegralData& id, const QString& comment = QStringLiteral("Note"),
               int visibleQuantity = 1, bool errorBars = false)
    {
        shared.SetMeasurementData(d);
        TMetaList meta{};
        if (visibleQuantity > 0) {
            meta[std::size_t(visibleQuantity)].Visible = true;
            meta[std::size_t(visibleQuantity)].ErrorBarsVisible = errorBars;
        }
        shared.SetMetaList(meta);
        prompts.inputAnswers.push_back(comment);
        track = std::make_unique<TSmoothedTrack>();
        window->ProtocolPrint("/data/house.qdx", shared, id, *track);
    }
    void Print(const DataSpec& s, const QString& comment = QStringLiteral("Note"))
    {
        const TMeasurementData d = MakeData(s);
        Print(d, MakeIntegral(d), comment);
    }

    // Prints the protocol of a type 4 Pellix with climate values and a
    // spectrum into a PDF file, as the program does; adjust changes the
    // data first.
    void PrintToPdf(const QString& pdf, const QString& comment,
                    const std::function<void(TMeasurementData&, TIntegralData&)>& adjust = {},
                    const std::string& fileName = "house.qdx")
    {
        QtPrintCanvas pdfCanvas(pdf);
        FakePrintDialog ok;
        TPrinterWindow w(pdfCanvas, ok);
        TMeasurementData d = MakeData(SpectrumModel());
        TIntegralData id = MakeIntegral(d);
        if (adjust) adjust(d, id);
        id.SumSpectrum.Size = 38;
        for (int i = 0; i < 38; ++i) id.SumSpectrum.Channels[std::size_t(i)] = (i * 37) % 101;
        shared.SetMeasurementData(d);
        prompts.inputAnswers.push_back(comment);
        auto printTrack = std::make_unique<TSmoothedTrack>();
        w.ProtocolPrint(fileName, shared, id, *printTrack);
    }

    // The block frames (pen width 6 rectangles) in drawing order.
    std::vector<CanvasOp> Blocks() const
    {
        std::vector<CanvasOp> out;
        for (const CanvasOp& op : canvas.OfKind(CanvasOp::Rectangle))
            if (op.state.penWidth == 6) out.push_back(op);
        return out;
    }
    std::vector<CanvasOp> Footers() const
    {
        std::vector<CanvasOp> out;
        for (const CanvasOp& op : canvas.Texts())
            if (op.y1 == kFrameBottom + 8) out.push_back(op);
        return out;
    }
    // Texts drawn left of the chart column between y0 and y1 (scale labels).
    std::vector<CanvasOp> ScaleLabels(int chartLeft, int y0, int y1) const
    {
        std::vector<CanvasOp> out;
        for (const CanvasOp& op : canvas.Texts())
            if (op.x1 + canvas.CharWidthPerPoint * 8 * int(op.text.size()) <= chartLeft && op.x1 > kFrameLeft &&
                op.y1 >= y0 && op.y1 <= y1)
                out.push_back(op);
        return out;
    }

    FakePrompts prompts;
    RecordingCanvas canvas;
    FakePrintDialog dialog;
    TSharedData shared;
    std::unique_ptr<TSmoothedTrack> track;
    std::unique_ptr<TPrinterWindow> window;
};

QStringList TextsOf(const std::vector<CanvasOp>& ops)
{
    QStringList l;
    for (const auto& op : ops) l << op.text;
    return l;
}

}  // namespace

TEST(PageLayout, RowsByFamilyAndTypeAndUnknownInstrumentsLeftUntouched)
{
    struct Case {
        Byte family, type;
        Real radon, climate, spectrum, firstTop, gap;
    } cases[] = {
        {2, 1, 0.3, 0.15, 0, 0.09, 0.025},    {2, 20, 0.3, 0.15, 0, 0.09, 0.025},
        {2, 3, 0.24, 0.12, 0, 0.09, 0.02},    {2, 22, 0.24, 0.12, 0, 0.09, 0.02},
        {2, 10, 0.28, 0.14, 0.28, 0.09, 0.025}, {1, 6, 0.3, 0, 0.3, 0.09, 0.033},
        {1, 5, 0.35, 0.175, 0.35, 0.19, 0.033},
    };
    for (const Case& c : cases) {
        TPageLayout l{};
        GetPageLayout(c.family, c.type, l);
        SCOPED_TRACE(testing::Message() << int(c.family) << "/" << int(c.type));
        EXPECT_DOUBLE_EQ(l.RadonChartHeight, c.radon);
        EXPECT_DOUBLE_EQ(l.ClimateChartHeight, c.climate);
        EXPECT_DOUBLE_EQ(l.SpectrumHeight, c.spectrum);
        EXPECT_DOUBLE_EQ(l.CommentHeight, 0.1);
        EXPECT_DOUBLE_EQ(l.ResultsHeight, 0.1);
        EXPECT_DOUBLE_EQ(l.FirstBlockTop, c.firstTop);
        EXPECT_DOUBLE_EQ(l.BlockGap, c.gap);
        EXPECT_DOUBLE_EQ(l.ChartWidth, 0.88);
        EXPECT_DOUBLE_EQ(l.BoxWidth, 1.0);
    }
    const std::pair<Byte, Byte> none[] = {{2, 0}, {2, 23}, {1, 0}, {1, 3}, {1, 7}, {3, 1}, {6, 4}};
    for (auto [family, type] : none) {
        TPageLayout l{};
        l.BlockGap = 0.5;
        GetPageLayout(family, type, l);
        TPageLayout expected{};
        expected.BlockGap = 0.5;
        EXPECT_EQ(l, expected) << int(family) << "/" << int(type);
    }
}

TEST(PageLayout, FrameColumnsAndGapInDevicePixels)
{
    TPageLayout l{};
    GetPageLayout(2, 1, l);
    const TProtocolFrame f = ComputeProtocolFrame(TCanvasRect{0, 0, 4800, 6800}, l);
    EXPECT_EQ(f.Left, kFrameLeft);
    EXPECT_EQ(f.Right, kFrameRight);
    EXPECT_EQ(f.Top, kFrameTop);
    EXPECT_EQ(f.Bottom, kFrameBottom);
    EXPECT_EQ(f.ChartWidth, 3590);  // round(4080 x 0.88 = 3590.4)
    EXPECT_EQ(f.ChartLeft, kFrameRight - 3590);
    EXPECT_EQ(f.BoxWidth, 4080);
    EXPECT_EQ(f.BoxLeft, kFrameLeft);
    EXPECT_EQ(f.BlockGap, 144);  // 144.5 rounds to the even neighbour
    EXPECT_EQ(f.FirstLine + f.BlockGap, kFrameTop + 520);
}

TEST(PrintedQuantity, FirstShownQuantityTheInstrumentMeasuresWithItsErrorBars)
{
    TMetaList m{};
    TValidityArray measured{};
    EXPECT_EQ(SelectPrintedQuantity(m, measured).Quantity, 1);
    EXPECT_FALSE(SelectPrintedQuantity(m, measured).ErrorBars);
    measured[viThoron] = measured[viRadonPAEC] = true;
    m[0].Visible = true;  // not a radon quantity slot
    m[1].Visible = true;  // shown, but not measured
    m[3].Visible = true;
    m[3].ErrorBarsVisible = true;
    m[5].Visible = true;
    EXPECT_EQ(SelectPrintedQuantity(m, measured).Quantity, 3);
    EXPECT_TRUE(SelectPrintedQuantity(m, measured).ErrorBars);
    // Nothing measured is shown: the first measured quantity, without bars.
    m[3].Visible = m[5].Visible = false;
    EXPECT_EQ(SelectPrintedQuantity(m, measured).Quantity, 3);
    EXPECT_FALSE(SelectPrintedQuantity(m, measured).ErrorBars);
}

TEST_F(ProtocolTest, OnePageProtocolWithOneLastPageFooter)
{
    Print(DataSpec{});
    EXPECT_EQ(canvas.title, "/data/house.qdx");
    EXPECT_EQ(canvas.PagesPrinted(), 1);
    EXPECT_EQ(canvas.OfKind(CanvasOp::EndDoc).size(), 1u);

    // Comment, radon chart, temperature, humidity, results; each after a gap of 144.
    const auto blocks = Blocks();
    ASSERT_EQ(blocks.size(), 5u);
    const int tops[] = {1200, 1922, 3800, 4811, 5822};
    const int bottoms[] = {1778, 3656 - 110, 4667, 5678, 6400};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(blocks[i].y1, tops[i]) << i;
        EXPECT_EQ(blocks[i].y2, bottoms[i]) << i;  // the radon frame ends above its two label lines
    }
    EXPECT_EQ(blocks[0].x1, kFrameLeft);
    EXPECT_EQ(blocks[0].x2, kFrameRight);
    EXPECT_EQ(blocks[1].x1, kFrameRight - 3590);

    const auto footers = Footers();
    ASSERT_EQ(footers.size(), 2u);
    EXPECT_EQ(footers[0].text, "Corvantilex 8.0.0 Protocol: 13.12.2026 15:04:05 from \"/data/house.qdx\"");
    EXPECT_EQ(footers[0].x1, kFrameLeft);
    EXPECT_EQ(footers[1].text, "Page 1 (Last Page)");
    EXPECT_EQ(footers[1].x1 + canvas.CharWidthPerPoint * 8 * int(footers[1].text.size()), kFrameRight);
    EXPECT_EQ(footers[1].state.fontSize, 8);
    EXPECT_TRUE(footers[1].state.fontStyle.Italic);
}

TEST_F(ProtocolTest, SpectrumModelBreaksBeforeTheSpectrumAndFootersEveryPage)
{
    TMeasurementData d = MakeData(SpectrumModel());
    TIntegralData id = MakeIntegral(d);
    id.SumSpectrum.Size = 38;
    id.SumSpectrum.Channels[5] = 50;
    Print(d, id);

    EXPECT_EQ(canvas.PagesPrinted(), 2);
    const auto blocks = Blocks();
    ASSERT_GE(blocks.size(), 7u);
    // Page 1: comment, radon, three climate charts (the last ends at 6399).
    for (int i = 0; i < 5; ++i) EXPECT_EQ(blocks[std::size_t(i)].page, 1) << i;
    EXPECT_EQ(blocks[4].y1, 5590);
    EXPECT_EQ(blocks[4].y2, 6399);
    // The spectrum no longer fits: it starts at the frame top of page 2.
    EXPECT_EQ(blocks[5].page, 2);
    EXPECT_EQ(blocks[5].y1, kFrameTop);
    EXPECT_EQ(blocks[5].y2, kFrameTop + 1618);
    EXPECT_EQ(blocks.back().page, 2);
    EXPECT_EQ(blocks.back().y1, kFrameTop + 1618 + 144);

    const auto footers = Footers();
    QStringList pages;
    for (const auto& f : footers)
        if (f.text.startsWith("Page")) pages << QString("%1:%2").arg(f.page).arg(f.text);
    EXPECT_EQ(pages, (QStringList{"1:Page 1", "2:Page 2 (Last Page)"}));
}

TEST_F(ProtocolTest, ResultsBoxMovingToANewPageStillClosesTheFirstPage)
{
    // Family 1 type 5 with temperature only: comment, radon and temperature
    // fill page 1 (down to 5773); the results box needs 191 + 578 more.
    DataSpec s;
    s.family = 1;
    s.type = 5;
    s.climateFlags = {viTemperature};
    Print(s);
    const auto blocks = Blocks();
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].y1, 1778);
    EXPECT_EQ(blocks[2].y2, 5772);  // 0.175 x 5780 is a hair below 1011.5 in binary
    EXPECT_EQ(blocks[3].page, 2);
    EXPECT_EQ(blocks[3].y1, kFrameTop);
    QStringList pages;
    for (const auto& f : Footers())
        if (f.text.startsWith("Page")) pages << QString("%1:%2").arg(f.page).arg(f.text);
    EXPECT_EQ(pages, (QStringList{"1:Page 1", "2:Page 2 (Last Page)"}));
}

TEST_F(ProtocolTest, QuestionsBeforeTheJob)
{
    const TMeasurementData d = MakeData(DataSpec{});
    shared.SetMeasurementData(d);
    TSmoothedTrack* t = new TSmoothedTrack();
    std::unique_ptr<TSmoothedTrack> own(t);

    // Comment query cancelled: no print dialog, nothing drawn.
    window->ProtocolPrint("x.qdx", shared, MakeIntegral(d), *t);
    ASSERT_EQ(prompts.log.size(), 1u);
    EXPECT_EQ(prompts.log[0].caption, "Add comment to protocol");
    EXPECT_EQ(prompts.log[0].text, "Comment:");
    EXPECT_EQ(prompts.log[0].dir, "Basement, north room");
    EXPECT_EQ(dialog.calls, 0);
    EXPECT_TRUE(canvas.ops.empty());

    // Print dialog cancelled.
    dialog.answer = false;
    prompts.inputAnswers.push_back("x");
    window->ProtocolPrint("x.qdx", shared, MakeIntegral(d), *t);
    EXPECT_EQ(dialog.calls, 1);
    EXPECT_TRUE(canvas.ops.empty());

    // Invalid data set: the query is asked, the print dialog is not.
    TMeasurementData invalid = d;
    invalid.Valid = false;
    shared.SetMeasurementData(invalid);
    prompts.inputAnswers.push_back("x");
    window->ProtocolPrint("x.qdx", shared, MakeIntegral(d), *t);
    EXPECT_EQ(prompts.log.size(), 3u);
    EXPECT_EQ(dialog.calls, 1);
    EXPECT_TRUE(canvas.ops.empty());
    EXPECT_TRUE(prompts.log.size() == 3u && std::all_of(prompts.log.begin(), prompts.log.end(), [](auto& e) {
                    return e.kind == PromptLogEntry::Input;
                }));
}

TEST_F(ProtocolTest, CommentIsWrappedAtTheBoxWidthInTheMiddleOfWords)
{
    // 10-point characters are 30 px wide; 0.96 x 4080 = 3916.8 holds 130.
    QString comment;
    for (int i = 0; i < 300; ++i) comment += QChar('a' + i % 26);
    Print(MakeData(DataSpec{}), MakeIntegral(MakeData(DataSpec{})), comment);
    std::vector<CanvasOp> lines;
    for (const auto& op : canvas.Texts())
        if (op.page == 1 && op.y1 >= 1200 + 173 && op.y1 < 1778 && op.x1 == kFrameLeft + 82) lines.push_back(op);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, comment.left(130));
    EXPECT_EQ(lines[1].text, comment.mid(130, 130));
    EXPECT_EQ(lines[2].text, comment.mid(260));
    // L10 = round(1.1 x 50) = 55.
    EXPECT_EQ(lines[0].y1, 1373);
    EXPECT_EQ(lines[1].y1, 1428);
    EXPECT_EQ(lines[2].y1, 1483);
    // The data set keeps its own comment.
    EXPECT_EQ(shared.Comment().str(), "Basement, north room");
}

TEST_F(ProtocolTest, EmptyCommentPrintsTheTitleOnly)
{
    Print(DataSpec{}, QString());
    int inBox = 0;
    for (const auto& op : canvas.Texts())
        if (op.y1 >= 1200 && op.y1 < 1778) ++inBox;
    EXPECT_EQ(inBox, 1);
    ASSERT_EQ(canvas.TextsEqual("COMMENT").size(), 1u);
    EXPECT_EQ(canvas.TextsEqual("COMMENT")[0].x1, kFrameLeft + 82);  // round(0.02 x 4080 = 81.6)
    EXPECT_EQ(canvas.TextsEqual("COMMENT")[0].y1, 1200 + 29);        // round(0.05 x 578 = 28.9)
}

TEST_F(ProtocolTest, TimeScaleStepsFollowTheSpanAndTheShortestInterval)
{
    // A label is 19 x 24 = 456 px wide and keeps two characters (48 px) from
    // the next: lines closer than 504 px carry a label only every k-th time,
    // and a label that would leave the page frame (right edge 4560) is left out.
    struct Case {
        int records, interval, shortest;
        int lines, labels, stepMinutes, labelStep;
    } cases[] = {
        {61, 10, 10, 10, 5, 60, 120},  // span 600: lines 0, 60 .. 540 (359 px apart); 600 lies on the right edge
        {62, 10, 60, 6, 5, 120, 120},  // span 610: Trunc(61) raised to 120; the label at 600 would pass the frame
        {2, 5, 5, 5, 5, 1, 1},         // span 5: T = 0 becomes 1 minute
        {2, 5, 60, 5, 5, 1, 1},        // also when the shortest interval is longer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records);
        canvas.ops.clear();
        DataSpec s;
        s.records = c.records;
        s.interval = c.interval;
        TMeasurementData d = MakeData(s);
        TIntegralData id = MakeIntegral(d);
        id.ShortestSampleInterval = Byte(c.shortest);
        Print(d, id);
        std::vector<CanvasOp> labels;
        for (const auto& op : canvas.Texts())
            if (op.text.startsWith("2024-03-01")) labels.push_back(op);
        int lines = 0;
        for (const auto& op : canvas.OfKind(CanvasOp::Line))
            if (op.state.penWidth == 1 && op.state.penColor == CanvasColors::Black && op.x1 == op.x2 &&
                op.y1 == 1922 && op.y2 == 1922 + 1624)
                ++lines;
        EXPECT_EQ(lines, c.lines);
        ASSERT_EQ(int(labels.size()), c.labels);
        EXPECT_EQ(labels[0].text, "2024-03-01 00:00:00");
        const TRealTime second = IncRealTimeMinutes(RawData::Time(2024, 3, 1, 0, 0), c.labelStep);
        EXPECT_EQ(labels[1].text.toStdString(), RealTimeToText(3, 2, second));
        // Centred on its grid line; the line of the second label at round(step x width / span).
        const int span = (c.records - 1) * c.interval;
        const int x1 = 970 + int(std::nearbyint(c.labelStep * 3590.0 / span));
        EXPECT_EQ(labels[1].x1, x1 - int(std::nearbyint(0.5 * 19 * 24)));
        (void)c.stepMinutes;
    }
}

TEST_F(ProtocolTest, RecordsAndTimeLabelsStandAtTheirTrueTimesAcrossACampaignGap)
{
    // Two campaigns of six 10-minute records, 00:00-00:50 and 02:00-02:50:
    // the axis spans 170 minutes, the 70 minutes between them stay empty and
    // no curve bridges them.
    DataSpec s;
    s.records = 12;
    TMeasurementData d = MakeData(s);
    const TRealTime start = RawData::Time(2024, 3, 1, 0, 0);
    std::vector<int> minutes;
    for (int i = 0; i < 12; ++i) {
        minutes.push_back(i < 6 ? i * 10 : 120 + (i - 6) * 10);
        d.Data[std::size_t(i)].SampleTimeStamp = IncRealTimeMinutes(start, minutes.back());
    }
    d.Data[0].SampleStartPoint = d.Data[6].SampleStartPoint = true;
    Print(d, MakeIntegral(d));

    const auto xAt = [](int m) { return 970 + int(std::nearbyint(m * 3590.0 / 170)); };
    // Each label centred on the line of the time it names (a label is
    // 19 x 24 px wide).
    int labels = 0, afterGap = 0;
    for (const auto& op : canvas.Texts()) {
        if (!op.text.startsWith("2024-03-01")) continue;
        int m = 0;
        while (m <= 170 && RealTimeToText(3, 2, IncRealTimeMinutes(start, m)) != op.text.toStdString()) ++m;
        ASSERT_LE(m, 170) << op.text.toStdString();
        EXPECT_EQ(op.x1, xAt(m) - int(std::nearbyint(0.5 * 19 * 24))) << op.text.toStdString();
        ++labels;
        if (m >= 120) ++afterGap;
    }
    EXPECT_GE(labels, 3);
    EXPECT_GE(afterGap, 1);

    // The radon curve: five segments per campaign, each between two records
    // at their true times; nothing drawn inside the gap.
    std::vector<CanvasOp> curve;
    for (const auto& op : canvas.OfKind(CanvasOp::Line))
        if (op.state.penColor == CanvasColors::Green && op.state.penWidth == 3) curve.push_back(op);
    ASSERT_EQ(curve.size(), 10u);
    for (std::size_t k = 0; k < curve.size(); ++k) {
        const std::size_t i = k < 5 ? k : k + 1;
        EXPECT_EQ(curve[k].x1, xAt(minutes[i])) << k;
        EXPECT_EQ(curve[k].x2, xAt(minutes[i + 1])) << k;
    }
    // The climate curves break at the gap too.
    for (const auto& op : canvas.OfKind(CanvasOp::Line))
        if (op.state.penWidth == 3 && op.x1 != op.x2) EXPECT_FALSE(op.x1 <= xAt(50) && op.x2 >= xAt(120));
}

TEST_F(ProtocolTest, OneRecordRangeDrawsADegenerateAxisInsteadOfHanging)
{
    DataSpec s;
    s.records = 1;
    Print(s);
    int labels = 0;
    for (const auto& op : canvas.Texts())
        if (op.text.startsWith("2024-03-01")) ++labels;
    EXPECT_EQ(labels, 1);
    EXPECT_EQ(canvas.OfKind(CanvasOp::EndDoc).size(), 1u);
}

// A record with no neighbour on its curve (the only record of the range,
// or one alone between two campaign breaks) has no line to show it: it is
// drawn as a dot where its value lies, as the results box reports it.
TEST_F(ProtocolTest, ARecordAloneOnItsCurveIsDrawnAsADot)
{
    const auto dots = [&](TCanvasColor colour) {
        std::vector<CanvasOp> out;
        for (const auto& op : canvas.OfKind(CanvasOp::FillRect))
            if (op.state.brushColor == colour) out.push_back(op);
        return out;
    };
    const auto centre = [](const CanvasOp& op) { return QPoint((op.x1 + op.x2) / 2, (op.y1 + op.y2) / 2); };

    DataSpec s;
    s.records = 1;
    Print(s);
    std::vector<CanvasOp> blocks = Blocks();
    ASSERT_EQ(blocks.size(), 5u);
    // Radon 100 of a scale up to 110 (value plus error), 21 degrees, 45 %.
    const struct {
        TCanvasColor colour;
        std::size_t block;
        double fraction;
    } one[] = {{CanvasColors::Green, 1, 100 / 110.0}, {CanvasColors::Red, 2, 41 / 60.0}, {CanvasColors::Blue, 3, 0.45}};
    for (const auto& c : one) {
        SCOPED_TRACE(c.block);
        const CanvasOp& frame = blocks[c.block];
        const auto found = dots(c.colour);
        ASSERT_EQ(found.size(), 1u);
        const QPoint p = centre(found.front());
        EXPECT_EQ(p.x(), (frame.x1 + frame.x2) / 2) << "the one record stands in the middle";
        EXPECT_NEAR(p.y(), frame.y2 - c.fraction * (frame.y2 - frame.y1), 2);
        EXPECT_GT(found.front().x2 - found.front().x1, 10) << "a dot one can see";
    }
    // The time label stands under the record.
    for (const auto& op : canvas.Texts())
        if (op.text.startsWith("2024-03-01"))
            EXPECT_EQ(op.x1 + int(std::nearbyint(0.5 * 8 * 3 * op.text.size())), (blocks[1].x1 + blocks[1].x2) / 2);

    // Six records, the fourth alone between two breaks: one dot per curve,
    // at that record; the others are joined by lines as before.
    canvas.ops.clear();
    s.records = 6;
    TMeasurementData d = MakeData(s);
    d.Data[3].SampleStartPoint = d.Data[4].SampleStartPoint = true;
    Print(d, MakeIntegral(d));
    blocks = Blocks();
    int segments = 0;
    for (const auto& op : canvas.OfKind(CanvasOp::Line))
        if (op.state.penColor == CanvasColors::Green && op.state.penWidth == 3) ++segments;
    EXPECT_EQ(segments, 3);  // 0-1, 1-2 and 4-5
    for (const TCanvasColor colour : {CanvasColors::Green, CanvasColors::Red, CanvasColors::Blue}) {
        const auto found = dots(colour);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(centre(found.front()).x(), 970 + int(std::nearbyint(30 * 3590.0 / 50)));
    }
}

TEST_F(ProtocolTest, RadonValueScaleFromTheLargestValuePlusError)
{
    // Radon chart of family 2 type 1: top 1922, plot height 1734 - 110 = 1624.
    struct Case {
        double value, error;  // one record; the others are 0 with error -1
        QStringList labels;
    } cases[] = {
        {300, 15, {"40", "80", "120", "160", "200", "240", "280", "320", "0"}},
        {80, 25, {"11", "22", "33", "44", "55", "66", "77", "88", "99", "0"}},
        {0, -1, {"2", "4", "6", "8", "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        canvas.ops.clear();
        TMeasurementData d = MakeData(DataSpec{});
        for (auto& r : d.Data) r.RadonValues.Radon = 0, r.RadonValues.RadonError = -1;
        d.Data[7].RadonValues.Radon = c.value;
        d.Data[7].RadonValues.RadonError = c.error;
        Print(d, MakeIntegral(d));
        EXPECT_EQ(TextsOf(ScaleLabels(970, 1922 - 40, 1922 + 1624)), c.labels);
    }
}

TEST_F(ProtocolTest, RadonCurveBaselineErrorBarsAndTiltBands)
{
    DataSpec s;
    s.records = 4;
    s.movement = true;
    TMeasurementData d = MakeData(s);
    d.Data[0].Movement = true;
    d.Data[2].Movement = true;
    d.Data[0].RadonValues.Radon = 50;
    d.Data[0].RadonValues.RadonError = 10;
    d.Data[1].RadonValues.Radon = 80;  // positive value, but no error: baseline
    d.Data[1].RadonValues.RadonError = 0;
    d.Data[2].RadonValues.Radon = 100;
    d.Data[2].RadonValues.RadonError = 20;  // max = 120
    d.Data[3].RadonValues.Radon = 30;
    d.Data[3].RadonValues.RadonError = -1;
    Print(d, MakeIntegral(d), "c", 1, true);

    const int top = 1922, plotH = 1624, base = top + plotH;
    const double ppu = plotH / 120.0;
    auto xOf = [](int i) { return 970 + int(std::nearbyint(i * 10 * 3590.0 / 30)); };

    // Tilt bands: the flagged first record gets a band of width 0.
    const auto fills = canvas.OfKind(CanvasOp::FillRect);
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0].x1, 970);
    EXPECT_EQ(fills[0].x2, 970);
    EXPECT_EQ(fills[1].x1, xOf(1));
    EXPECT_EQ(fills[1].x2, xOf(2));
    EXPECT_EQ(fills[1].y1, top + 1);
    EXPECT_EQ(fills[1].y2, base - 1);
    EXPECT_EQ(fills[1].state.brushColor, CanvasColors::Silver);

    // Curve segments (green, width 3) and error bars (green, width 1).
    std::vector<CanvasOp> curve, bars;
    for (const auto& op : canvas.OfKind(CanvasOp::Line)) {
        if (!(op.state.penColor == CanvasColors::Green)) continue;
        (op.state.penWidth == 3 ? curve : bars).push_back(op);
    }
    const int p0 = int(std::nearbyint(50 * ppu)), p2 = int(std::nearbyint(100 * ppu));
    ASSERT_EQ(curve.size(), 3u);
    EXPECT_EQ(curve[0].x1, xOf(0));
    EXPECT_EQ(curve[0].y1, base - p0);
    EXPECT_EQ(curve[0].y2, base);  // record 1 lies on the baseline
    EXPECT_EQ(curve[1].y2, base - p2);
    EXPECT_EQ(curve[2].y2, base);
    // Bars only at the records 0 and 2: three lines each, whiskers 4 px to each side.
    ASSERT_EQ(bars.size(), 6u);
    const int half2 = int(std::nearbyint(p2 * 20 / 100.0));
    EXPECT_EQ(bars[3].x1, xOf(2) - 4);
    EXPECT_EQ(bars[3].x2, xOf(2) + 4);
    EXPECT_EQ(bars[3].y1, base - p2 + half2);
    EXPECT_EQ(bars[5].y1, base - p2 + half2);
    EXPECT_EQ(bars[5].y2, base - p2 - half2);
}

TEST_F(ProtocolTest, ThoronShownAloneIsPrintedInChartAndResults)
{
    TMeasurementData d = MakeData(DataSpec{});
    Print(d, MakeIntegral(d), "c", 3);
    ASSERT_EQ(canvas.TextsEqual("Thoron").size(), 1u);
    EXPECT_TRUE(canvas.TextsEqual("Radon").empty());
    // The curve starts at the first record's thoron point (20 of max 26).
    std::vector<CanvasOp> curve;
    for (const auto& op : canvas.OfKind(CanvasOp::Line))
        if (op.state.penColor == CanvasColors::Green) curve.push_back(op);
    ASSERT_FALSE(curve.empty());
    EXPECT_EQ(curve[0].y1, 1922 + 1624 - int(std::nearbyint(20 * 1624 / 26.0)));
    EXPECT_NE(canvas.FirstTextStartingWith("20 Bq/m³ ±12.5 %"), nullptr);
}

TEST_F(ProtocolTest, ClimateScaleLabelsAndCurveColour)
{
    Print(DataSpec{});
    // Temperature chart at 3800, 867 high; SI printer range 60 / -20 / 6.
    const TPhysicalUnits& u = shared.MeasurementData().RelatedUnitSettings;
    ASSERT_DOUBLE_EQ(u.TempSpanPrinter, 60);
    ASSERT_DOUBLE_EQ(u.TempOffsetPrinter, -20);
    ASSERT_DOUBLE_EQ(u.SubDivTempPrinter, 6);
    const auto labels = ScaleLabels(970, 3800 - 40, 3800 + 867);
    EXPECT_EQ(TextsOf(labels), (QStringList{"40", "30", "20", "10", "0", "-10", "-20"}));
    ASSERT_EQ(canvas.TextsEqual("Temp.").size(), 1u);
    EXPECT_EQ(canvas.TextsEqual("[" + QString::fromStdString(u.TempUnitString) + "]").size(), 1u);
    std::vector<CanvasOp> red;
    for (const auto& op : canvas.OfKind(CanvasOp::Line))
        if (op.state.penColor == CanvasColors::Red && op.state.penWidth == 3) red.push_back(op);
    ASSERT_EQ(red.size(), 60u);
    EXPECT_EQ(red[0].y1, 3800 + 867 - int(std::nearbyint(41 * 867 / 60.0)));
}

// Real sites: frost, a hot attic and a mountain hut at 830 hPa. The
// printer's ranges are the defaults; a scale grows in whole subdivisions
// until it takes in every value, so no record leaves the paper, and a
// "no value" marker (-1) widens nothing.
TEST_F(ProtocolTest, ClimateScalesWidenInWholeSubdivisionsToTakeInEveryValue)
{
    const struct Case {
        const char* what;
        Byte units;
        double cold, hot, pressure;  // record 3 cold, record 40 hot, record 20 at the pressure
        QStringList temp, hum, pres;
    } cases[] = {
        {"SI inside the defaults", 0, 2, 31, 990,
         {"40", "30", "20", "10", "0", "-10", "-20"},
         {"100", "90", "80", "70", "60", "50", "40", "30", "20", "10", "0"},
         {"1060", "1020", "980", "940", "900", "860"}},
        {"SI frost, heat and 830 hPa", 0, -23.4, 45.2, 830,
         {"50", "40", "30", "20", "10", "0", "-10", "-20", "-30"},
         {"100", "90", "80", "70", "60", "50", "40", "30", "20", "10", "0"},
         {"1060", "1020", "980", "940", "900", "860", "820"}},
        {"US -30 degC, 45 degC and 830 hPa", 1, -22, 113, 24.51,
         {"130", "110", "90", "70", "50", "30", "10", "-10", "-30"},
         {"100", "90", "80", "70", "60", "50", "40", "30", "20", "10", "0"},
         {"32", "31", "30", "29", "28", "27", "26", "25", "24"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        canvas.ops.clear();
        DataSpec s;
        s.type = 3;
        s.climateFlags = {viTemperature, viHumidity, viPressure};
        s.units = c.units;
        TMeasurementData d = MakeData(s);
        for (auto& r : d.Data) r.Pres = c.units ? 29.5 : 1000;
        d.Data[3].Temp = c.cold;
        d.Data[40].Temp = c.hot;
        d.Data[20].Pres = c.pressure;
        d.Data[7].rH = -1;  // no value
        d.Data[8].Pres = -1;
        Print(d, MakeIntegral(d));

        const std::vector<CanvasOp> blocks = Blocks();
        ASSERT_EQ(blocks.size(), 6u);
        const auto labels = [&](std::size_t b) { return TextsOf(ScaleLabels(970, blocks[b].y1 - 40, blocks[b].y2)); };
        EXPECT_EQ(labels(2), c.temp);
        EXPECT_EQ(labels(3), c.hum);
        EXPECT_EQ(labels(4), c.pres);

        // The coldest and the hottest record lie where the scale puts them,
        // inside the frame, not cut off at its edge.
        const CanvasOp& frame = blocks[2];
        const double low = c.temp.back().toDouble(), high = c.temp.front().toDouble();
        const auto yOf = [&](double v) {
            return frame.y2 - int(std::nearbyint((v - low) * (frame.y2 - frame.y1) / (high - low)));
        };
        int top = frame.y2, bottom = frame.y1;
        for (const auto& op : canvas.OfKind(CanvasOp::Line)) {
            if (!(op.state.penColor == CanvasColors::Red) || op.state.penWidth != 3) continue;
            top = std::min({top, op.y1, op.y2});
            bottom = std::max({bottom, op.y1, op.y2});
        }
        EXPECT_EQ(top, yOf(c.hot));
        EXPECT_EQ(bottom, yOf(c.cold));
        EXPECT_GT(top, frame.y1);
        EXPECT_LT(bottom, frame.y2);
    }
}

// A climate title wider than the room left of its scale (wide glyphs here,
// a long translation such as "rel.Feuchte" in practice) is set smaller there,
// then broken after its dots; one that still does not fit stands in the
// plot, between the top edge and the first grid line: never on a line, never
// on a label, and under the curve, which stays whole.
TEST_F(ProtocolTest, ClimateTitleTooWideForItsRoomStandsClearOfLinesAndLabels)
{
    const struct {
        int charWidth;
        QStringList texts;
        int size;
        bool inside;
    } cases[] = {
        {3, {"rel.Hum."}, 8, false},
        {5, {"rel.Hum."}, 7, false},
        {6, {"rel.", "Hum."}, 8, false},
        {8, {"rel.", "Hum."}, 6, false},
        {16, {"rel.Hum. [%]"}, 8, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.charWidth);
        canvas.ops.clear();
        canvas.CharWidthPerPoint = c.charWidth;
        // Humidity up to 150 %: fifteen grid lines, closer than a title is
        // high; near 150 % all along, so the curve runs through the top band.
        TMeasurementData d = MakeData(DataSpec{});
        for (auto& r : d.Data) r.rH = 148;
        d.Data[5].rH = 150;
        Print(d, MakeIntegral(d));
        const CanvasOp frame = Blocks()[3];  // the humidity chart
        std::vector<TCanvasRect> rects;
        for (int i = 0; i < c.texts.size(); ++i) {
            const auto found = canvas.TextsEqual(c.texts[i]);
            ASSERT_EQ(found.size(), 1u) << c.texts[i].toStdString();
            const CanvasOp& title = found.front();
            EXPECT_EQ(title.state.fontSize, c.size);
            EXPECT_TRUE(title.state.fontStyle.Bold);
            rects.push_back(TextRect(title, canvas));
            if (i > 0) EXPECT_GE(rects[i].Top, rects[i - 1].Bottom) << "lines stand one under the other";
        }
        for (const TCanvasRect& r : rects) {
            if (c.inside) {
                EXPECT_GT(r.Left, frame.x1);
                EXPECT_GT(r.Top, frame.y1);
            } else {
                EXPECT_LE(r.Right, frame.x1);
            }
            for (const auto& op : canvas.OfKind(CanvasOp::Line))
                if (op.y1 == op.y2 && op.state.penWidth == 1 && op.x1 < r.Right && op.x2 > r.Left)
                    EXPECT_FALSE(op.y1 >= r.Top && op.y1 <= r.Bottom) << "grid line at " << op.y1;
            for (const auto& label : ScaleLabels(970, frame.y1 - 40, frame.y2))
                EXPECT_FALSE(Overlap(r, TextRect(label, canvas))) << label.text.toStdString();
        }
        if (!c.inside) {
            const auto unit = canvas.TextsEqual(QStringLiteral("[%]"));
            ASSERT_EQ(unit.size(), 1u);
            EXPECT_GE(TextRect(unit.front(), canvas).Top, rects.back().Bottom);
            EXPECT_LE(TextRect(unit.front(), canvas).Bottom, frame.y2);
        }
        // Every stroke of the curve comes after the titles: no white box
        // or word covers a value.
        std::size_t lastTitle = 0, firstCurve = canvas.ops.size();
        for (std::size_t i = 0; i < canvas.ops.size(); ++i) {
            const CanvasOp& op = canvas.ops[i];
            if (op.page != frame.page) continue;
            if (op.kind == CanvasOp::Text && c.texts.contains(op.text)) lastTitle = i;
            if (op.kind == CanvasOp::Line && op.state.penWidth == 3 && op.y1 > frame.y1 && op.y1 < frame.y2 &&
                op.x1 >= frame.x1 && op.x1 <= frame.x2)
                firstCurve = std::min(firstCurve, i);
        }
        ASSERT_LT(firstCurve, canvas.ops.size()) << "the curve is drawn";
        EXPECT_LT(lastTitle, firstCurve);
    }
}

TEST_F(ProtocolTest, ABrokenRecordWidensTheScaleWithoutFloodingTheChartWithLines)
{
    DataSpec s = SpectrumModel();
    TMeasurementData d = MakeData(s);
    d.Data[13].Pres = 1.0e9;
    Print(d, MakeIntegral(d));
    const std::vector<CanvasOp> blocks = Blocks();
    ASSERT_GE(blocks.size(), 5u);
    const CanvasOp& pres = blocks[4];
    int grid = 0;
    for (const auto& op : canvas.OfKind(CanvasOp::Line))
        if (op.page == pres.page && op.y1 == op.y2 && op.y1 > pres.y1 && op.y1 < pres.y2 && op.x1 == pres.x1) ++grid;
    EXPECT_LT(grid, (pres.y2 - pres.y1) / 4);
    const QStringList labels = TextsOf(ScaleLabels(970, pres.y1 - 40, pres.y2));
    ASSERT_GE(labels.size(), 2);
    EXPECT_EQ(labels.back(), "860");
    EXPECT_GE(labels.front().toDouble(), 1.0e9);
}

TEST_F(ProtocolTest, SpectrumPanelBarsRegionsAndCaptions)
{
    DataSpec s;
    s.type = 4;
    s.climateFlags = {};
    s.spectrum = true;
    TMeasurementData d = MakeData(s);
    d.Header.ROILevel = {10, 14, 18, 22, 26};
    TIntegralData id = MakeIntegral(d);
    id.SumSpectrum.Size = 38;
    for (int i = 0; i < 38; ++i) id.SumSpectrum.Channels[std::size_t(i)] = i;
    Print(d, id);

    const int left = 970, B = 3590 / 38;  // 94 px; 18 px stay empty at the right
    std::vector<CanvasOp> bars;
    for (const auto& op : canvas.OfKind(CanvasOp::Rectangle))
        if (op.state.penWidth == 2) bars.push_back(op);
    ASSERT_EQ(bars.size(), 38u);
    const CanvasOp panel = Blocks()[2];
    EXPECT_EQ(bars[37].x1, left + 37 * B);
    EXPECT_EQ(bars[37].x2, left + 38 * B);
    // The highest channel reaches just under the labels (three lines of
    // L8 = 44 from line 1, plus half a line), never into them.
    EXPECT_EQ(bars[37].y2, panel.y1 + 4 * 44 + 22);
    EXPECT_EQ(bars[0].y1, bars[0].y2);
    EXPECT_EQ(bars[0].state.brushColor, CanvasColors::Grey);

    std::vector<int> marks;
    for (const auto& op : canvas.OfKind(CanvasOp::Line))
        if (op.state.penWidth == 4) marks.push_back(op.x1 - left);
    EXPECT_EQ(marks, (std::vector<int>{10 * B, 14 * B, 18 * B, 22 * B, 26 * B}));
    EXPECT_EQ(TextsOf(canvas.TextsEqual("Channels 11:14")).size(), 1);
    const auto cts = canvas.TextsEqual("101 cts");
    ASSERT_EQ(cts.size(), 1u);
    EXPECT_EQ(cts[0].state.fontColor, CanvasColors::Red);
    EXPECT_EQ(cts[0].state.fontSize, 6);
    EXPECT_TRUE(canvas.TextsEqual("Po-212 (8785 keV)").size() == 1u);
    EXPECT_EQ(canvas.TextsEqual("Spectrum Offset 3 Channels").size(), 1u);
    EXPECT_EQ(canvas.TextsEqual("Counts").size(), 1u);
}

TEST_F(ProtocolTest, SpectrumOfFamilyOneStaggersItsRegionLabels)
{
    DataSpec s;
    s.family = 1;
    s.type = 1;
    s.climateFlags = {};
    s.spectrum = true;
    TMeasurementData d = MakeData(s);
    d.Header.ROILimits = {TROILimits{5, 10}, TROILimits{20, 25}, TROILimits{26, 30}, TROILimits{31, 34},
                          TROILimits{35, 38}};
    TIntegralData id = MakeIntegral(d);
    id.SumSpectrum.Size = 38;  // all channels 0: bars of height 0, no division by zero
    Print(d, id);
    const int left = 970, B = 3590 / 38;
    std::vector<int> marks;
    for (const auto& op : canvas.OfKind(CanvasOp::Line))
        if (op.state.penWidth == 4) marks.push_back(op.x1 - left);
    ASSERT_EQ(marks.size(), 10u);
    EXPECT_EQ(marks[2], 19 * B);
    EXPECT_EQ(marks[3], 25 * B);
    const CanvasOp panel = Blocks()[2];
    const int L8 = 44;  // round(1.1 x 40)
    const auto r2 = canvas.TextsEqual("Po-218 (6002 keV)");
    const auto r1 = canvas.TextsEqual("Rn-222 (5490 keV)");
    ASSERT_EQ(r2.size(), 1u);
    ASSERT_EQ(r1.size(), 1u);
    EXPECT_EQ(r2[0].y1, panel.y1 + L8);
    EXPECT_EQ(r1[0].y1, panel.y1 + 5 * L8);
    EXPECT_EQ(canvas.TextsEqual("Channels 20:25").size(), 1u);
    for (const auto& op : canvas.OfKind(CanvasOp::Rectangle))
        if (op.state.penWidth == 2) { EXPECT_EQ(op.y1, op.y2); }
}

TEST_F(ProtocolTest, EmptySumSpectrumPrintsFrameAndCaptionsOnly)
{
    DataSpec s;
    s.type = 4;
    s.spectrum = true;
    Print(s);  // SumSpectrum.Size stays 0
    for (const auto& op : canvas.OfKind(CanvasOp::Rectangle)) EXPECT_NE(op.state.penWidth, 2);
    EXPECT_EQ(canvas.TextsEqual("Counts").size(), 1u);
    EXPECT_EQ(canvas.OfKind(CanvasOp::EndDoc).size(), 1u);
}

TEST_F(ProtocolTest, ResultsBoxRowsByQuantityAndUnitSystem)
{
    struct Case {
        const char* name;
        int quantity;
        Byte units;
        double doseRadon, thoronError;
        QString row1, label2, row2, label3;
    };
    const Case cases[] = {
        {"dose", 1, 0, 0.8, 12.5, "130 Bq/m³ ±4.5%", "Dose:", "0.800 µSv", "Maximum:"},
        {"exposure", 1, 0, -1, 12.5, "130 Bq/m³ ±4.5%", "Exposure:", "78 Bqh/m³", "Maximum:"},
        {"thoron below limit", 3, 0, -1, -1, "< 20 Bq/m³", "Exposure:", "< 12 Bqh/m³", "Maximum:"},
        {"thoron PAEC", 6, 0, -1, 12.5, "2 ", "", "", "Maximum:"},
        {"US customary", 1, 1, -1, 12.5, "", "Tilts:", "2", "Start Test:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        canvas.ops.clear();
        DataSpec s;
        s.units = c.units;
        TMeasurementData d = MakeData(s);
        d.SensorValidityMatrix.FValidityArray[std::size_t(c.quantity - 1)] = true;
        TIntegralData id = MakeIntegral(d);
        id.DoseRadon = c.doseRadon;
        id.ThoronAverageError = c.thoronError;
        Print(d, id, "c", c.quantity);
        // Portrait: columns at 0.02, 0.198, 0.57, 0.688 of 4080; rows C = 55 apart from top + 40.
        const int top = 5822, c3 = kFrameLeft + 2326, c4 = kFrameLeft + 2807;
        auto at = [&](int x, int row) {
            for (const auto& op : canvas.Texts())
                if (op.x1 == x && op.y1 == top + row * 55 + 40) return op.text;
            return QString();
        };
        ASSERT_EQ(canvas.TextsEqual("RESULTS").size(), 1u);
        EXPECT_EQ(canvas.TextsEqual("RESULTS")[0].y1, top + 29);  // round(0.05 x 578)
        EXPECT_EQ(at(kFrameLeft + 82, 1), "Instrument:");
        EXPECT_TRUE(at(kFrameLeft + 808, 1).endsWith(" SN: 4711"));
        EXPECT_EQ(at(kFrameLeft + 808, 4), "10.2 h");
        if (c.units == 0) { EXPECT_TRUE(at(c4, 1).startsWith(c.row1)) << at(c4, 1).toStdString(); }
        EXPECT_EQ(at(c3, 2), c.label2);
        if (c.units == 0) {
            if (c.row2.isEmpty())
                EXPECT_EQ(at(c4, 2), "");
            else
                EXPECT_TRUE(at(c4, 2).startsWith(c.row2)) << at(c4, 2).toStdString();
        } else {
            EXPECT_EQ(at(c4, 2), c.row2);
            EXPECT_EQ(at(c4, 3), "2024-03-01 00:00");
        }
        EXPECT_EQ(at(c3, 3), c.label3);
        if (c.quantity == 6) { EXPECT_FALSE(at(c4, 1).contains("±")); }
    }
}

TEST_F(ProtocolTest, LandscapeChangesOnlyTheResultsColumns)
{
    canvas.clip = TCanvasRect{0, 0, 6800, 4800};
    canvas.orientation = TPrinterOrientation::poLandscape;
    Print(DataSpec{});
    const auto results = canvas.TextsEqual("RESULTS");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].state.fontSize, 8);
    const auto inst = canvas.TextsEqual("Instrument:");
    ASSERT_EQ(inst.size(), 1u);
    // Frame width 5780: c1 = 680 + round(0.125 x 5780 = 722.5) = 1402; the title stands left of it on row 1.
    EXPECT_EQ(inst[0].x1, 680 + 722);
    EXPECT_EQ(results[0].y1, inst[0].y1);
    EXPECT_EQ(results[0].x1, 680 + 116);
}

TEST_F(ProtocolTest, UnknownInstrumentGetsAReadableDefaultLayout)
{
    DataSpec s;
    s.family = 2;
    s.type = 99;
    Print(s, QString(200, 'x'));
    const auto blocks = Blocks();
    ASSERT_EQ(blocks.size(), 5u);
    for (const auto& b : blocks) EXPECT_GT(b.y2 - b.y1, 0);
    EXPECT_EQ(canvas.PagesPrinted(), 1);
}

TEST_F(ProtocolTest, PrinterFailureAbortsTheJobAndPropagates)
{
    canvas.onDraw = [](const CanvasOp& op) {
        if (op.kind == CanvasOp::Text && op.text == "Temp.") throw std::runtime_error("paper jam");
    };
    EXPECT_THROW(Print(DataSpec{}), std::runtime_error);
    EXPECT_EQ(canvas.OfKind(CanvasOp::Abort).size(), 1u);
    EXPECT_TRUE(canvas.OfKind(CanvasOp::EndDoc).empty());
}

TEST_F(ProtocolTest, PrintsARealPdfOffscreen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath("protocol.pdf");
    PrintToPdf(pdf, QStringLiteral("PDF check"));

    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    const auto pages = QString::fromLatin1(bytes).count(QRegularExpression("/Type\\s*/Page(?!s)"));
    EXPECT_EQ(pages, 2);
}

// The protocol as a reader sees it on paper (poppler's pdftotext), in both
// languages: every word at the size its font has, none on another one, the
// results box in one font. The data file carries a name as the program
// gives it, and the radon values of a badly affected house (five-digit
// scale labels).
TEST_F(ProtocolTest, PrintedWordsKeepTheirSizeAndNeverOverlapInBothLanguages)
{
    Localizer localizer;
    ASSERT_TRUE(localizer.LoadCatalogue(QStringLiteral(CVX_BIN_DIR "/Corvantilex_Languages.i18n")));
    ApplicationTitle = "Tovek Corvantilex 8.0.0";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string fileName = "QTX4711--20261201T2300--20261214T1100.qdx";
    for (const char* language : {"en", "de"}) {
        SCOPED_TRACE(language);
        localizer.SetCultureIndex(localizer.IndexOfCulture(QString::fromLatin1(language)));
        const QString pdf = dir.filePath(QStringLiteral("protocol-%1.pdf").arg(QString::fromLatin1(language)));
        PrintToPdf(
            pdf, QStringLiteral("Basement, north wall"),
            [](TMeasurementData& d, TIntegralData& id) {
                d.Header.ROILevel = {5, 12, 19, 26, 33};
                // Up to about 56,000 Bq/m³: the top scale label, 54000, stands
                // at the height of the title.
                for (std::size_t i = 0; i < d.Data.size(); ++i) {
                    d.Data[i].RadonValues.Radon = 12000 + 730 * double(i);
                    d.Data[i].RadonValues.RadonError = 1;
                }
                id.SamplePeriodString = "2024-03-01 00:00/2024-03-01 10:00";
            },
            fileName);
        const TPdfText text = ReadPdfWords(pdf);
        ASSERT_TRUE(text.Ok) << "pdftotext (poppler-utils) is needed";
        ASSERT_GT(text.Words.size(), 50u);
        // 6 to 10 point fonts: word boxes of their size on paper, not a
        // printer's dots taken for points.
        for (const TPdfWord& word : text.Words) {
            EXPECT_GT(word.Box.height(), 4.0) << word.Text.toStdString();
            EXPECT_LT(word.Box.height(), 15.0) << word.Text.toStdString();
        }
        const auto overlaps = text.Overlaps();
        for (const QString& o : overlaps) ADD_FAILURE() << o.toStdString();
        // Words side by side on a line keep a little space between them
        // (touching words read as one).
        for (std::size_t i = 0; i < text.Words.size(); ++i)
            for (std::size_t j = i + 1; j < text.Words.size(); ++j) {
                const TPdfWord& a = text.Words[i];
                const TPdfWord& b = text.Words[j];
                const QRectF common = a.Box.adjusted(-0.5, 0, 0.5, 0).intersected(b.Box);
                if (a.Page == b.Page && common.width() > 0 && common.height() > 1.0)
                    ADD_FAILURE() << "touching: " << a.Text.toStdString() << " / " << b.Text.toStdString();
            }
        const bool de = QLatin1String(language) == QLatin1String("de");
        // Each footer still names the data file, shortened in its middle
        // if need be, and ends with its page number.
        const auto pageWords = text.Find(de ? QStringLiteral("Seite") : QStringLiteral("Page"));
        ASSERT_EQ(pageWords.size(), 2u);
        for (const TPdfWord& page : pageWords) {
            bool named = false;
            for (const TPdfWord& word : text.Words)
                if (word.Page == page.Page && std::abs(word.Box.center().y() - page.Box.center().y()) < 2 &&
                    word.Text.startsWith(QStringLiteral("\"QTX4711-")) && word.Text.endsWith(QStringLiteral("1100.qdx\"")))
                    named = true;
            EXPECT_TRUE(named) << "page " << page.Page;
        }
        for (const char* title : {de ? "Feuchte" : "rel.Hum.", de ? "Druck" : "Pres.", de ? "Impulse" : "Counts"})
            EXPECT_FALSE(text.Find(QString::fromUtf8(title)).empty()) << title;
        // Every climate title stands left of its scale, none in a plot
        // over the curve: its right edge is left of the scale's numbers.
        const auto hundred = text.Find(QStringLiteral("100"));
        ASSERT_FALSE(hundred.empty());
        for (const char* title : {de ? "Feuchte" : "rel.Hum.", de ? "Druck" : "Pres.", "[%]"})
            for (const TPdfWord& word : text.Find(QString::fromUtf8(title)))
                EXPECT_LT(word.Box.right(), hundred.front().Box.left()) << title;
        // The results box: labels, values and the period in one size.
        const auto average = text.Find(QString::fromUtf8(de ? "Mittelwert:" : "Average:"));
        const auto instrument = text.Find(QString::fromUtf8(de ? "Messgerät:" : "Instrument:"));
        const auto period = text.Find(QStringLiteral("2024-03-01"));
        ASSERT_FALSE(average.empty());
        ASSERT_FALSE(instrument.empty());
        ASSERT_FALSE(period.empty());
        EXPECT_NEAR(average.front().Box.height(), instrument.front().Box.height(), 0.3);
        EXPECT_NEAR(period.back().Box.height(), instrument.front().Box.height(), 0.3);
    }
    localizer.SetCultureIndex(0);
}

TEST_F(ProtocolTest, PdfThatCannotBeWrittenFailsLoudlyAndLeavesNoJobOpen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath("missing-folder/protocol.pdf");
    QtPrintCanvas pdfCanvas(pdf);
    FakePrintDialog ok;
    TPrinterWindow w(pdfCanvas, ok);
    const TMeasurementData d = MakeData(DataSpec{});
    shared.SetMeasurementData(d);
    prompts.inputAnswers.push_back("x");
    TSmoothedTrack* t = new TSmoothedTrack();
    std::unique_ptr<TSmoothedTrack> own(t);
    EXPECT_THROW(w.ProtocolPrint("house.qdx", shared, MakeIntegral(d), *t), std::runtime_error);
    EXPECT_FALSE(QFile::exists(pdf));
    // The canvas is usable for the next job.
    pdfCanvas.Printer().setOutputFileName(dir.filePath("second.pdf"));
    prompts.inputAnswers.push_back("x");
    w.ProtocolPrint("house.qdx", shared, MakeIntegral(d), *t);
    EXPECT_TRUE(QFile::exists(dir.filePath("second.pdf")));
}

namespace {

bool Inside(const CanvasOp& line, const CanvasOp& frame)
{
    auto in = [&](int x, int y) { return x >= frame.x1 && x <= frame.x2 && y >= frame.y1 && y <= frame.y2; };
    return in(line.x1, line.y1) && in(line.x2, line.y2);
}

// Text rectangles of the recording canvas (its metrics are known).
TCanvasRect TextRect(const CanvasOp& op, const RecordingCanvas& c)
{
    const int w = int(op.text.size()) * c.CharWidthPerPoint * op.state.fontSize;
    return TCanvasRect{op.x1, op.y1, op.x1 + w, op.y1 + c.HeightPerPoint * op.state.fontSize};
}

bool Overlap(const TCanvasRect& a, const TCanvasRect& b)
{
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

}  // namespace

TEST_F(ProtocolTest, CurvesStayInsideTheirFramesAndTimeLabelsNeverOverlap)
{
    // A spectrum monitor with three climate charts, two evaluated periods
    // with records between them (the sample time counts only the periods'
    // records), climate values far outside the printer ranges and an error
    // bar taller than the chart; wide glyphs make the labels crowd.
    for (const bool landscape : {false, true}) {
        SCOPED_TRACE(landscape);
        canvas.ops.clear();
        canvas.CharWidthPerPoint = 5;
        canvas.clip = landscape ? TCanvasRect{0, 0, 6800, 4800} : TCanvasRect{0, 0, 4800, 6800};
        canvas.orientation = landscape ? TPrinterOrientation::poLandscape : TPrinterOrientation::poPortrait;
        DataSpec s = SpectrumModel();
        s.records = 700;
        TMeasurementData d = MakeData(s);
        d.Data[10].Temp = -1;       // no value, below the range
        d.Data[11].Temp = 500;      // far above it
        d.Data[12].rH = -300;
        d.Data[13].Pres = 1.0e9;
        d.Data[20].RadonValues.Radon = 400;
        d.Data[20].RadonValues.RadonError = 400;  // the bar reaches far above the top
        TIntegralData id = MakeIntegral(d);
        id.TotalSampleTime = 3000;  // less than the 7000 minutes the range spans
        id.SumSpectrum.Size = 38;
        Print(d, id, "c", 1, true);

        const std::vector<CanvasOp> blocks = Blocks();
        ASSERT_GE(blocks.size(), 6u);
        // Radon frame, then temperature, humidity, pressure.
        const struct {
            TCanvasColor colour;
            std::size_t block;
        } curves[] = {{CanvasColors::Green, 1}, {CanvasColors::Red, 2}, {CanvasColors::Blue, 3},
                      {CanvasColors::Fuchsia, 4}};
        for (const auto& c : curves) {
            int drawn = 0;
            for (const auto& op : canvas.OfKind(CanvasOp::Line)) {
                if (!(op.state.penColor == c.colour) || op.page != blocks[c.block].page) continue;
                ++drawn;
                EXPECT_TRUE(Inside(op, blocks[c.block]))
                    << "block " << c.block << ": " << op.x1 << "," << op.y1 << " - " << op.x2 << "," << op.y2;
            }
            EXPECT_GT(drawn, 0) << "block " << c.block;
        }
        // The last record of the range lies on the radon frame's right edge.
        int rightmost = 0;
        for (const auto& op : canvas.OfKind(CanvasOp::Line))
            if (op.state.penColor == CanvasColors::Green && op.state.penWidth == 3) rightmost = std::max(rightmost, op.x2);
        EXPECT_EQ(rightmost, blocks[1].x2);

        std::vector<CanvasOp> labels;
        for (const auto& op : canvas.Texts())
            if (op.text.startsWith("2024-03-")) labels.push_back(op);
        ASSERT_GE(labels.size(), 3u);
        const int frameRight = landscape ? 6460 : 4560, frameLeft = landscape ? 680 : 480;
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const TCanvasRect r = TextRect(labels[i], canvas);
            EXPECT_GE(r.Left, frameLeft);
            EXPECT_LE(r.Right, frameRight);
            for (std::size_t j = i + 1; j < labels.size(); ++j)
                EXPECT_FALSE(Overlap(r, TextRect(labels[j], canvas))) << labels[i].text.toStdString() << " / "
                                                                      << labels[j].text.toStdString();
        }
    }
}

TEST_F(ProtocolTest, ResultsBoxShowsADashForEveryMarker)
{
    // SI, radon printed: row 1 average, row 2 exposure, rows 3 and 4 maximum and minimum.
    struct Case {
        const char* name;
        std::function<void(TIntegralData&)> change;
        QString average, exposure, maximum, minimum;
    };
    const Case cases[] = {
        {"results", [](TIntegralData&) {}, "130 Bq/m³ ±4.5%", "78 Bqh/m³", "160 Bq/m³", "100 Bq/m³"},
        {"minimum never set",
         [](TIntegralData& id) {
             id.RadonMinimum = 1.0E12;
             id.RadonMaximum = 0;
         },
         "130 Bq/m³ ±4.5%", "78 Bqh/m³", "-", "-"},
        {"no value", [](TIntegralData& id) { id.RadonAverage = id.RadonAverageError = -1; }, "-", "78 Bqh/m³",
         "160 Bq/m³", "100 Bq/m³"},
        {"below the detection limit", [](TIntegralData& id) { id.RadonAverageError = -1; }, "< 130 Bq/m³",
         "78 Bqh/m³", "160 Bq/m³", "100 Bq/m³"},
        {"no sample",
         [](TIntegralData& id) {
             id.NumberOfSamples = 0;
             id.RadonAverage = 0;
             id.RadonAverageError = 0;
             id.RadonExposure = 0;
             id.RadonMinimum = 1.0E12;
             id.RadonMaximum = 0;
         },
         "-", "-", "-", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        canvas.ops.clear();
        TMeasurementData d = MakeData(DataSpec{});
        TIntegralData id = MakeIntegral(d);
        c.change(id);
        Print(d, id);
        const int top = 5822, c4 = kFrameLeft + 2807;
        auto at = [&](int row) {
            for (const auto& op : canvas.Texts())
                if (op.x1 == c4 && op.y1 == top + row * 55 + 40) return op.text;
            return QString();
        };
        EXPECT_EQ(at(1), c.average);
        EXPECT_EQ(at(2), c.exposure);
        EXPECT_EQ(at(3), c.maximum);
        EXPECT_EQ(at(4), c.minimum);
        for (const auto& op : canvas.Texts()) EXPECT_FALSE(op.text.contains("E+")) << op.text.toStdString();
    }
}

TEST_F(ProtocolTest, ResultsBoxTextsNeverRunIntoTheNextColumn)
{
    // Real printers have wide glyphs for their 10 points; a period of two
    // clock times then is wider than its column.
    canvas.CharWidthPerPoint = 5;
    TMeasurementData d = MakeData(DataSpec{});
    TIntegralData id = MakeIntegral(d);
    id.SamplePeriodString = "2024-03-01 00:00:00/2024-03-01 10:00:00";
    Print(d, id);
    const std::vector<CanvasOp> blocks = Blocks();
    const CanvasOp box = blocks.back();
    std::vector<CanvasOp> texts;
    for (const auto& op : canvas.Texts())
        if (op.y1 > box.y1 && op.y1 < box.y2) texts.push_back(op);
    ASSERT_GE(texts.size(), 12u);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const TCanvasRect r = TextRect(texts[i], canvas);
        EXPECT_LE(r.Right, box.x2) << texts[i].text.toStdString();
        EXPECT_LE(r.Bottom, box.y2) << texts[i].text.toStdString();
        for (std::size_t j = i + 1; j < texts.size(); ++j)
            EXPECT_FALSE(Overlap(r, TextRect(texts[j], canvas)))
                << texts[i].text.toStdString() << " / " << texts[j].text.toStdString();
    }
    const auto period = canvas.FirstTextStartingWith("2024-03-01 00:00:00/");
    ASSERT_NE(period, nullptr);
    EXPECT_LT(period->state.fontSize, 10);
    // The whole box takes that size: no text smaller than its neighbours.
    for (const auto& op : texts) EXPECT_EQ(op.state.fontSize, period->state.fontSize) << op.text.toStdString();
}

TEST_F(ProtocolTest, WearixProPrintsWhatItMeasuresWithTheMainWindowsSeriesList)
{
    // Family 1 type 2 measures radon EEC and the PAECs, never radon itself;
    // the series list the main window builds still marks radon as shown.
    DataSpec s;
    s.family = 1;
    s.type = 2;
    s.climateFlags = {};
    s.spectrum = true;
    TMeasurementData d = MakeData(s);
    auto& va = d.SensorValidityMatrix.FValidityArray;
    va[viRadon] = va[viThoron] = false;
    va[viRadonEEC] = va[viRadonPAEC] = va[viThoronPAEC] = true;
    for (auto& r : d.Data) {
        r.RadonValues.Radon = r.RadonValues.RadonError = -1;
        r.RadonValues.RadonEEC = 80;
        r.RadonValues.RadonPAEC = 440;
        r.RadonValues.RadonPAECError = 8;
    }
    // Narrow neighbouring regions on 60 channels, a peak under them.
    d.Header.ROILimits = {TROILimits{20, 24}, TROILimits{25, 28}, TROILimits{29, 33}, TROILimits{34, 38},
                          TROILimits{44, 50}};
    TIntegralData id = MakeIntegral(d);
    id.RadonAverage = 0;
    id.RadonAverageError = 0;
    id.RadonMinimum = 1.0E12;
    id.RadonMaximum = 0;
    id.RadonEECAverage = 81;
    id.RadonPAECAverageError = 7;
    id.RadonEECExposure = 162;
    id.RadonEECMinimum = 80;
    id.RadonEECMaximum = 82;
    id.SumSpectrum.Size = 60;
    for (int i = 0; i < 60; ++i) id.SumSpectrum.Channels[std::size_t(i)] = i == 30 ? 900 : 10;

    shared.SetMeasurementData(d);
    shared.SetMetaList(BuildMetaList(d));
    prompts.inputAnswers.push_back("c");
    TSmoothedTrack track;
    window->ProtocolPrint("/data/wearix.qdx", shared, id, track);

    EXPECT_EQ(canvas.TextsEqual("EEC").size(), 1u);
    EXPECT_TRUE(canvas.TextsEqual("Radon").empty());
    EXPECT_NE(canvas.FirstTextStartingWith("81 Bq/m³ ±7.0 %"), nullptr);
    for (const auto& op : canvas.Texts()) EXPECT_FALSE(op.text.contains("E+")) << op.text.toStdString();
    // Region labels: never over each other, never over a bar.
    const std::vector<CanvasOp> blocks = Blocks();
    // The curve is the EEC, well off the radon chart's baseline.
    int above = 0;
    for (const auto& op : canvas.OfKind(CanvasOp::Line))
        if (op.state.penColor == CanvasColors::Green && op.y2 < blocks[1].y2 - 100) ++above;
    EXPECT_GT(above, 0);

    const CanvasOp panel = blocks[2];
    std::vector<TCanvasRect> labels;
    for (const auto& op : canvas.Texts())
        if (op.state.fontSize == 6 && op.page == panel.page) labels.push_back(TextRect(op, canvas));
    ASSERT_EQ(labels.size(), 15u);
    std::vector<TCanvasRect> bars;
    for (const auto& op : canvas.OfKind(CanvasOp::Rectangle))
        if (op.state.penWidth == 2) bars.push_back(TCanvasRect{op.x1, std::min(op.y1, op.y2), op.x2, std::max(op.y1, op.y2)});
    ASSERT_EQ(bars.size(), 60u);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        EXPECT_LE(labels[i].Right, panel.x2);
        EXPECT_GE(labels[i].Top, panel.y1);
        for (std::size_t j = i + 1; j < labels.size(); ++j) EXPECT_FALSE(Overlap(labels[i], labels[j])) << i << "/" << j;
        for (const TCanvasRect& b : bars) EXPECT_FALSE(Overlap(labels[i], b)) << i;
    }
}
