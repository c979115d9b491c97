#include "CorvantilexPrinter.h"

#include "AxisRange.h"
#include "ChartSeriesBuilder.h"
#include "CorvantilexTimeConversions.h"
#include "DateUtils.h"
#include "Format.h"
#include "InstrumentAdapter.h"
#include "MeasuredQuantities.h"
#include "ModelTable.h"
#include "Localizer.h"
#include "Prompts.h"
#include "SharedData.h"
#include "ShortStringCodec.h"
#include "SpectrumRegions.h"
#include "StatisticValues.h"
#include "Tovek_DeviceIdentification.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// Halves to even, as everywhere in the protocol; far-off values (a broken
// record, a scale of a few pixels) are held to a range the canvas can take
// instead of overflowing an int.
int RoundI(double v)
{
    if (std::isnan(v)) return 0;
    constexpr double limit = 1.0e8;
    v = std::clamp(v, -limit, limit);
    return static_cast<int>(std::nearbyint(v));
}

// Draws polylines through a canvas but keeps every drawn point inside one
// rectangle (edges included): a curve never leaves its chart frame, however
// far a value or a record position lies outside it.
class ClippedPen {
public:
    ClippedPen(PrintCanvas& canvas, const TCanvasRect& r) : cv(canvas), box(r) {}
    void MoveTo(int x, int y)
    {
        cx = x;
        cy = y;
    }
    void LineTo(int x, int y)
    {
        double x1 = cx, y1 = cy, x2 = x, y2 = y;
        if (Clip(x1, y1, x2, y2)) {
            cv.MoveTo(RoundI(x1), RoundI(y1));
            cv.LineTo(RoundI(x2), RoundI(y2));
        }
        MoveTo(x, y);
    }

private:
    // Liang-Barsky: shortens the segment to the part inside the box; false
    // when no part lies inside.
    bool Clip(double& x1, double& y1, double& x2, double& y2) const
    {
        const double dx = x2 - x1, dy = y2 - y1;
        double t0 = 0.0, t1 = 1.0;
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {x1 - box.Left, box.Right - x1, y1 - box.Top, box.Bottom - y1};
        for (int i = 0; i < 4; ++i) {
            if (p[i] == 0) {
                if (q[i] < 0) return false;
                continue;
            }
            const double t = q[i] / p[i];
            if (p[i] < 0) {
                if (t > t1) return false;
                t0 = std::max(t0, t);
            } else {
                if (t < t0) return false;
                t1 = std::min(t1, t);
            }
        }
        const double ox = x1, oy = y1;
        x1 = ox + t0 * dx;
        y1 = oy + t0 * dy;
        x2 = ox + t1 * dx;
        y2 = oy + t1 * dy;
        // Rounding must not push an end back out of the box.
        x1 = std::clamp(x1, double(box.Left), double(box.Right));
        x2 = std::clamp(x2, double(box.Left), double(box.Right));
        y1 = std::clamp(y1, double(box.Top), double(box.Bottom));
        y2 = std::clamp(y2, double(box.Top), double(box.Bottom));
        return true;
    }

    PrintCanvas& cv;
    TCanvasRect box;
    int cx = 0, cy = 0;
};

bool IsZeroLayout(const TPageLayout& l)
{
    return l == TPageLayout{};
}

// Rows of the layout table.
constexpr TPageLayout kTwoClimate{0.3, 0.15, 0, 0.1, 0.1, 0.09, 0.025, 0.88, 1.0};
constexpr TPageLayout kThreeClimate{0.24, 0.12, 0, 0.1, 0.1, 0.09, 0.02, 0.88, 1.0};
constexpr TPageLayout kSpectrumClimate{0.28, 0.14, 0.28, 0.1, 0.1, 0.09, 0.025, 0.88, 1.0};
constexpr TPageLayout kFamily1Plain{0.3, 0, 0.3, 0.1, 0.1, 0.09, 0.033, 0.88, 1.0};
constexpr TPageLayout kFamily1Climate{0.35, 0.175, 0.35, 0.1, 0.1, 0.19, 0.033, 0.88, 1.0};

// An instrument without a table row (a newer model, a damaged header) still
// gets a readable protocol: the row of the family-2 group whose blocks match
// what the data set holds.
TPageLayout FallbackLayout(const TMeasurementData& data)
{
    const TSensorValidityMatrix& m = data.SensorValidityMatrix;
    if (m.SpectrumValid) return kSpectrumClimate;
    int climate = 0;
    for (int i = viTemperature; i <= viCO2; ++i)
        if (m.FValidityArray[std::size_t(i)]) ++climate;
    return climate > 2 ? kThreeClimate : kTwoClimate;
}

QString U8(const std::string& s)
{
    return QString::fromStdString(s);
}

// What the protocol prints of each radon quantity beyond the quantity table:
// its chart title, how its average shows the error and which of dose or
// exposure stands in the results box.
struct PrintedQuantityStyle {
    const char* title;
    const char* errorTail;  // after the error number
    enum { ErrorShown, ThoronLimit, NoError } errorPart;
    bool dose;      // a dose above 0 replaces the exposure
    bool exposure;  // row 2 shows an exposure at all
};
constexpr PrintedQuantityStyle kPrintedStyles[7] = {
    {"Radon", "%", PrintedQuantityStyle::ErrorShown, true, true},        // unused slot 0
    {"Radon", "%", PrintedQuantityStyle::ErrorShown, true, true},
    {"Radon*", "%", PrintedQuantityStyle::ErrorShown, true, true},
    {"Thoron", " %", PrintedQuantityStyle::ThoronLimit, false, true},
    {"EEC", " %", PrintedQuantityStyle::ErrorShown, false, true},
    {"PAEC(Rn)", " %", PrintedQuantityStyle::ErrorShown, true, true},
    {"PAEC(Tn)", "", PrintedQuantityStyle::NoError, false, false},
};

const PrintedQuantityStyle& StyleOf(int q)
{
    return kPrintedStyles[q >= 1 && q <= 6 ? q : 1];
}

const TMeasuredQuantity& RowOf(int q)
{
    return MeasuredQuantity(q >= 1 && q <= 6 ? q : miRadon);
}

QString QuantityTitle(int q)
{
    return Tr(StyleOf(q).title);
}

void QuantityValue(const TMeasurementRecord& r, int q, double& v, double& e)
{
    const TMeasuredQuantity& row = RowOf(q);
    v = row.Value(r);
    e = row.Error(r);
}

const std::string& QuantityUnit(const TPhysicalUnits& u, int q)
{
    return UnitText(RowOf(q), u);
}

struct ClimateQuantity {
    int flag;
    QString title;
    const std::string* unit;
    Real span, offset, subDiv;
    TCanvasColor colour;
    Real TMeasurementRecord::*value;
};

// One print job: the values that live from BeginDoc to EndDoc.
class ProtocolJob {
public:
    ProtocolJob(PrintCanvas& c, const TMeasurementData& data, const TRecordTimes& recordTimes,
                const TIntegralData& integral, const TPrintedQuantity& pq, const QString& comment,
                const QString& fileName, TDateTime printTime)
        : cv(c), md(data), times(recordTimes), id(integral), quantity(pq.Quantity), errorBars(pq.ErrorBars),
          commentText(comment), printFileName(fileName), printDateTime(printTime)
    {
    }

    void Run();

private:
    int PlaceBlock(int h);
    void PrintPageFooter();
    void ComputeTimeScale();
    // Records stand at their true times: a break between campaigns stays
    // empty on the time axis, as on the screen.
    int RecordX(std::size_t L) const
    {
        // Records all at one time (a range of one record) stand in the
        // middle of the chart rather than on its left edge.
        if (!(pxPerMinute > 0)) return f.ChartLeft + f.ChartWidth / 2;
        return f.ChartLeft + RoundI(double(offsetSeconds[L - first]) / 60.0 * pxPerMinute);
    }
    // A record that stands alone on its curve (the only one of the range,
    // or one between two breaks) has no line to show it; it gets a dot in
    // the curve's colour, inside the chart's frame.
    void Dot(int x, int y, TCanvasColor colour, const TCanvasRect& frame)
    {
        const int r = std::max(2, RoundI(0.2 * cv.TextHeight(QStringLiteral("X"))));
        const TCanvasRect d{std::max(x - r, frame.Left), std::max(y - r, frame.Top), std::min(x + r, frame.Right),
                            std::min(y + r, frame.Bottom)};
        if (d.Left > d.Right || d.Top > d.Bottom) return;
        cv.SetBrushStyle(TBrushStyle::bsSolid);
        cv.SetBrushColor(colour);
        cv.FillRect(d);
        cv.SetBrushStyle(TBrushStyle::bsClear);
    }
    // The points of a curve through the range; a null point (a break)
    // lifts the pen.
    template <class Put>
    void ForEachCurvePoint(Put&& put) const
    {
        const TChartSeriesBuilder b(md, times, Integer(first), Integer(last - first + 1));
        b.ForEachLinePoint([&](double, Integer r) { put(r < 0 ? std::size_t(-1) : std::size_t(r)); });
    }
    int LineSpacing() { return RoundI(1.1 * cv.TextHeight(QStringLiteral("X"))); }
    void TextRightAligned(int rightEdge, int yCentre, const QString& text);

    void CommentBox(int top, int h);
    void RadonChart(int top, int h);
    void ClimateChart(const ClimateQuantity& q, int top, int h);
    void SpectrumPanel(int top, int h);
    void ResultsBox(int top, int h);

    PrintCanvas& cv;
    const TMeasurementData& md;
    const TRecordTimes& times;
    const TIntegralData& id;
    int quantity;
    bool errorBars;
    QString commentText;
    QString printFileName;
    TDateTime printDateTime;

    TProtocolFrame f;
    int currentLine = 0;
    bool lastPage = false;
    int L10 = 0;
    int L8 = 0;

    // Time scale shared by every chart.
    bool haveRecords = false;
    std::size_t first = 0, last = 0;
    std::vector<Int64> offsetSeconds;  // per record of the range, from the first record
    double pxPerMinute = 0;
    int tickMinutes = 1;
    double tickSpacing = 0;
};

void ProtocolJob::Run()
{
    TPageLayout layout{};
    GetPageLayout(md.Header.DeviceFamily, md.Header.DeviceType, layout);
    if (IsZeroLayout(layout)) layout = FallbackLayout(md);
    f = ComputeProtocolFrame(cv.ClipRect(), layout);
    currentLine = f.FirstLine;
    ComputeTimeScale();

    const int fh = f.Height;
    CommentBox(PlaceBlock(RoundI(fh * layout.CommentHeight)), RoundI(fh * layout.CommentHeight));
    RadonChart(PlaceBlock(RoundI(fh * layout.RadonChartHeight)), RoundI(fh * layout.RadonChartHeight));

    const TPhysicalUnits& u = md.RelatedUnitSettings;
    const ClimateQuantity climate[] = {
        {viTemperature, Tr("Temp."), &u.TempUnitString, u.TempSpanPrinter, u.TempOffsetPrinter,
         u.SubDivTempPrinter, CanvasColors::Red, &TMeasurementRecord::Temp},
        {viHumidity, Tr("rel.Hum."), &u.HumUnitString, u.HumSpanPrinter, u.HumOffsetPrinter, u.SubDivHumPrinter,
         CanvasColors::Blue, &TMeasurementRecord::rH},
        {viPressure, Tr("Pres."), &u.PresUnitString, u.PresSpanPrinter, u.PresOffsetPrinter, u.SubDivPresPrinter,
         CanvasColors::Fuchsia, &TMeasurementRecord::Pres},
        {viCO2, Tr("CO2"), &u.CO2UnitString, u.CO2SpanPrinter, u.CO2OffsetPrinter, u.SubDivCO2Printer,
         CanvasColors::Maroon, &TMeasurementRecord::CO2},
    };
    const int climateH = RoundI(fh * layout.ClimateChartHeight);
    for (const ClimateQuantity& q : climate) {
        if (!md.SensorValidityMatrix.FValidityArray[std::size_t(q.flag)]) continue;
        ClimateChart(q, PlaceBlock(climateH), climateH);
    }
    if (md.SensorValidityMatrix.SpectrumValid) {
        const int h = RoundI(fh * layout.SpectrumHeight);
        SpectrumPanel(PlaceBlock(h), h);
    }
    const int resultsH = RoundI(fh * layout.ResultsHeight);
    ResultsBox(PlaceBlock(resultsH), resultsH);

    lastPage = true;
    PrintPageFooter();
    cv.EndDoc();
}

int ProtocolJob::PlaceBlock(int h)
{
    int top;
    if (currentLine + int(f.BlockGap) + h < f.Bottom) {
        top = currentLine + int(f.BlockGap);
    } else {
        PrintPageFooter();
        cv.NewPage();
        top = f.Top;
    }
    currentLine = top + h;
    return top;
}

void ProtocolJob::PrintPageFooter()
{
    cv.SetFontSize(8);
    cv.SetFontStyle(TFontStyle{false, true});
    cv.SetFontColor(CanvasColors::Black);
    const FormatSettings& fs = GetFormatSettings();
    QString right = Format(Tr("Page %u"), {unsigned(std::max(cv.PageNumber(), 0))});
    if (lastPage) right += Tr(" (Last Page)");
    const int rightX = f.Right - cv.TextWidth(right);
    const auto leftText = [&](const QString& fileName) {
        return Format(Tr("%s Protocol: %s %s from \"%s\""),
                      {U8(ApplicationTitle), FormatDateTime(fs.ShortDateFormat, printDateTime),
                       FormatDateTime(fs.LongTimeFormat, printDateTime), fileName});
    };
    // The names the program gives its data files are long enough to run
    // into the page number: the name gives up characters in its middle,
    // keeping the instrument at its start and the end date at its end.
    const int room = rightX - cv.TextWidth(QStringLiteral("00")) - f.BoxLeft;
    QString left = leftText(printFileName);
    for (qsizetype cut = 1; cv.TextWidth(left) > room && cut < printFileName.size(); ++cut) {
        const qsizetype keep = printFileName.size() - cut;
        const qsizetype head = (keep + 1) / 2;
        left = leftText(printFileName.left(head) + QChar(0x2026) + printFileName.right(keep - head));
    }
    const int y = f.Bottom + 8;  // the footer font's size, taken as pixels
    cv.TextOut(f.BoxLeft, y, left);
    cv.TextOut(rightX, y, right);
}

void ProtocolJob::ComputeTimeScale()
{
    const std::size_t n = md.Data.size();
    haveRecords = id.LeftIndex <= id.RightIndex && std::size_t(id.RightIndex) < n &&
                  std::size_t(id.RightIndex) < times.Count();
    if (!haveRecords) return;
    first = id.LeftIndex;
    last = id.RightIndex;
    // Whole seconds from the first record: records on whole minutes fall on
    // whole minutes exactly.
    offsetSeconds.resize(last - first + 1);
    const TDateTime t0 = times.TimeOf(first);
    Int64 latest = 0;
    for (std::size_t L = first; L <= last; ++L) {
        const double seconds = (times.TimeOf(L) - t0) * 86400.0;
        const Int64 s = std::isfinite(seconds) ? Int64(std::llround(std::clamp(seconds, -1.0e15, 1.0e15))) : 0;
        offsetSeconds[L - first] = s;
        latest = std::max(latest, s);
    }
    // The axis runs from the first record to the latest one, in minutes.
    const Int64 span = (latest + 59) / 60;
    // An interval of 0 cannot be stepped in; count in whole minutes then.
    const Int64 shortest = id.ShortestSampleInterval > 0 ? id.ShortestSampleInterval : 1;
    Int64 T = span > 0 ? span / 10 : 0;
    while (T % shortest != 0) ++T;
    if (T == 0) T = 1;
    tickMinutes = int(std::min<Int64>(T, 100000000));
    // A range without length (one record) is drawn on a degenerate axis: every
    // record on the left edge, one time label.
    pxPerMinute = span > 0 ? double(f.ChartWidth) / double(span) : 0.0;
    tickSpacing = double(T) * pxPerMinute;
}

void ProtocolJob::TextRightAligned(int rightEdge, int yCentre, const QString& text)
{
    cv.TextOut(rightEdge - cv.TextWidth(text), yCentre - RoundI(0.5 * cv.TextHeight(text)), text);
}

void ProtocolJob::CommentBox(int top, int h)
{
    cv.SetPenColor(CanvasColors::Black);
    cv.SetPenWidth(6);
    cv.SetBrushStyle(TBrushStyle::bsClear);
    cv.Rectangle(f.BoxLeft, top, f.BoxLeft + f.BoxWidth, top + h);

    cv.SetFontSize(10);
    cv.SetFontColor(CanvasColors::Black);
    cv.SetFontStyle(TFontStyle{true, false});
    const int textLeft = f.BoxLeft + RoundI(0.02 * f.BoxWidth);
    cv.TextOut(textLeft, top + RoundI(0.05 * h), Tr("COMMENT"));

    cv.SetFontStyle(TFontStyle{});
    L10 = LineSpacing();
    const double maxWidth = 0.96 * f.BoxWidth;
    QString R = commentText;
    int n = 0;
    // Lines stop at the box's bottom edge; the last line that fits ends with
    // an ellipsis when text is left over, so a long comment never runs into
    // the chart below.
    const int lineHeight = cv.TextHeight(QStringLiteral("X"));
    const QString ellipsis = QStringLiteral("…");
    while (!R.isEmpty()) {
        const int y = top + RoundI(0.3 * h) + RoundI(double(n) * L10);
        const bool lastRoom = y + RoundI(L10) + lineHeight > top + h;
        qsizetype len = R.size();
        while (len > 1 && cv.TextWidth(R.left(len)) > maxWidth) --len;
        // Never split a character given as a surrogate pair.
        if (len < R.size() && len > 1 && R.at(len - 1).isHighSurrogate()) --len;
        if (lastRoom && len < R.size() && n > 0) {
            while (len > 1 && cv.TextWidth(R.left(len) + ellipsis) > maxWidth) --len;
            if (len > 1 && R.at(len - 1).isHighSurrogate()) --len;
            cv.TextOut(textLeft, y, R.left(len) + ellipsis);
            break;
        }
        // A character wider than the box is still printed, alone on its line,
        // so the text always moves on.
        cv.TextOut(textLeft, y, R.left(len));
        R = R.mid(len);
        ++n;
    }
}

void ProtocolJob::RadonChart(int top, int h)
{
    const int plotH = h - 2 * L10;
    const int right = f.ChartLeft + f.ChartWidth;

    if (haveRecords && md.SensorValidityMatrix.FValidityArray[viMovement]) {
        cv.SetBrushStyle(TBrushStyle::bsSolid);
        cv.SetBrushColor(CanvasColors::Silver);
        int prevX = RecordX(first);
        for (std::size_t L = first; L <= last; ++L) {
            const int x = RecordX(L);
            const int xr = std::min(x, right);
            if (md.Data[L].Movement && xr >= prevX) cv.FillRect(TCanvasRect{prevX, top + 1, xr, top + plotH - 1});
            prevX = xr;
        }
    }

    cv.SetFontSize(8);
    cv.SetFontStyle(TFontStyle{});
    cv.SetFontColor(CanvasColors::Black);
    L8 = LineSpacing();
    cv.SetPenColor(CanvasColors::Black);
    cv.SetPenWidth(6);
    cv.SetBrushStyle(TBrushStyle::bsClear);
    cv.Rectangle(f.ChartLeft, top, right, top + plotH);
    cv.SetPenWidth(1);

    // Time grid with the clock time of each line. Every line is drawn; the
    // labels are thinned to every k-th line so that neighbours keep a gap of
    // two characters, and a label that would leave the page frame is left out.
    if (haveRecords) {
        auto labelAt = [&](int J) {
            const Integer minutes = Integer(std::min<Int64>(Int64(J) * tickMinutes, 2000000000));
            return U8(RealTimeToText(3, 2, IncRealTimeMinutes(md.Data[first].SampleTimeStamp, minutes)));
        };
        const int gap = cv.TextWidth(QStringLiteral("00"));
        const int labelWidth = cv.TextWidth(labelAt(0));
        int stride = 1;
        if (tickSpacing > 0)
            while (stride < 1000000 && double(stride) * tickSpacing < double(labelWidth + gap)) ++stride;
        int lastLabelRight = std::numeric_limits<int>::min();
        for (int J = 0;; ++J) {
            const int x = tickSpacing > 0 ? f.ChartLeft + RoundI(J * tickSpacing) : RecordX(first);
            if (!(x < right)) break;
            cv.MoveTo(x, top);
            cv.LineTo(x, top + plotH);
            if (J % stride == 0) {
                const QString label = labelAt(J);
                const int w = cv.TextWidth(label);
                const int left = x - RoundI(0.5 * w);
                if (left >= f.Left && left + w <= f.Right &&
                    (lastLabelRight == std::numeric_limits<int>::min() || left >= lastLabelRight + gap)) {
                    cv.TextOut(left, top + plotH + L8, label);
                    lastLabelRight = left + w;
                }
            }
            if (tickSpacing <= 0) break;
        }
    }

    // Value scale: a round step near a tenth of the largest value plus error.
    double maxValue = haveRecords ? GetMaxValue(Integer(first), Integer(last), Byte(quantity), md) : 0.0;
    if (!(maxValue > 0) || !std::isfinite(maxValue)) maxValue = 10;
    double v = maxValue / 10;
    int j = 0;
    while (v > 10) {
        v /= 10;
        ++j;
    }
    const double step = (std::trunc(v) + 1) * std::pow(10.0, j);
    const double pxPerUnit = double(plotH) / maxValue;
    const int labelRight = f.ChartLeft - RoundI(0.015 * f.ChartWidth);
    const QString title = QuantityTitle(quantity);
    const QString unit = U8(QuantityUnit(md.RelatedUnitSettings, quantity));
    cv.SetFontStyle(TFontStyle{true, false});
    const int titleRight = f.BoxLeft + cv.TextWidth(title);
    cv.SetFontStyle(TFontStyle{});
    const int unitHeight = cv.TextHeight(unit);
    const int titlesRight = std::max(titleRight, f.BoxLeft + cv.TextWidth(unit));
    // Five-digit values near the top reach back to the title and unit: such
    // a label is left out (its grid line stays) rather than run into them.
    const int labelGap = cv.TextWidth(QStringLiteral("0"));
    const auto clearOfTitles = [&](int yCentre, const QString& text) {
        const int h = cv.TextHeight(text);
        const int labelTop = yCentre - RoundI(0.5 * h);
        if (labelTop >= top + 2 * unitHeight || labelTop + h <= top) return true;
        return labelRight - cv.TextWidth(text) >= titlesRight + labelGap;
    };
    const int d = RoundI(step * pxPerUnit);
    if (d > 0) {
        for (int k = 1;; ++k) {
            const int y = top + plotH - k * d;
            if (!(y > top)) break;
            cv.MoveTo(f.ChartLeft, y);
            cv.LineTo(right, y);
            const QString label = QString::number(static_cast<long long>(std::llround(k * step)));
            if (clearOfTitles(y, label)) TextRightAligned(labelRight, y, label);
        }
    }
    TextRightAligned(labelRight, top + plotH, QStringLiteral("0"));

    cv.SetFontStyle(TFontStyle{true, false});
    cv.TextOut(f.BoxLeft, top, title);
    cv.SetFontStyle(TFontStyle{});
    cv.TextOut(f.BoxLeft, top + unitHeight, unit);

    if (!haveRecords) return;
    cv.SetPenColor(CanvasColors::Green);
    cv.SetPenWidth(3);
    const TCanvasRect plot{f.ChartLeft, top, right, top + plotH};
    ClippedPen pen(cv, plot);
    bool penDown = false;
    int run = 0, runX = 0, runY = 0;
    const auto endRun = [&] {
        if (run == 1) Dot(runX, runY, CanvasColors::Green, plot);
        run = 0;
    };
    ForEachCurvePoint([&](std::size_t L) {
        if (L == std::size_t(-1)) {
            penDown = false;
            endRun();
            return;
        }
        double value = 0, error = 0;
        QuantityValue(md.Data[L], quantity, value, error);
        const int x = RecordX(L);
        int y = top + plotH;
        int half = 0;
        if (error > 0) {
            const int p = RoundI(value * pxPerUnit);
            y = top + plotH - p;
            half = RoundI(double(p) * error / 100.0);
        }
        if (!penDown)
            pen.MoveTo(x, y);
        else
            pen.LineTo(x, y);
        penDown = true;
        ++run, runX = x, runY = y;
        // A record without a value (error -1 or 0) sits on the baseline and
        // has no bar to show.
        if (errorBars && error > 0) {
            cv.SetPenWidth(1);
            pen.MoveTo(x - 4, y + half);
            pen.LineTo(x + 4, y + half);
            pen.MoveTo(x - 4, y - half);
            pen.LineTo(x + 4, y - half);
            pen.MoveTo(x, y + half);
            pen.LineTo(x, y - half);
            cv.SetPenWidth(3);
            pen.MoveTo(x, y);
        }
    });
    endRun();
}

void ProtocolJob::ClimateChart(const ClimateQuantity& q, int top, int h)
{
    const int right = f.ChartLeft + f.ChartWidth;
    cv.SetFontSize(8);
    cv.SetFontColor(CanvasColors::Black);
    cv.SetFontStyle(TFontStyle{});
    cv.SetPenColor(CanvasColors::Black);
    cv.SetPenWidth(6);
    cv.SetBrushStyle(TBrushStyle::bsClear);
    cv.Rectangle(f.ChartLeft, top, right, top + h);
    cv.SetPenWidth(1);

    if (haveRecords && tickSpacing > 0) {
        for (int J = 1;; ++J) {
            const int x = f.ChartLeft + RoundI(J * tickSpacing);
            if (!(x < right)) break;
            cv.MoveTo(x, top);
            cv.LineTo(x, top + h);
        }
    }

    // The printer range of the quantity is the default; values outside it
    // widen the scale in whole subdivisions, so every record's value stays
    // on the paper and the lines keep their round labels. A span of 0 (a
    // damaged setting) has no scale; the curve then lies on the offset line
    // instead of the printout failing.
    const double step = q.subDiv != 0 ? q.span / q.subDiv : 0.0;
    double offset = q.offset, span = q.span;
    int steps = std::isfinite(q.subDiv) ? RoundI(q.subDiv) : 0;
    // A record without a value is left out of the scale and the curve; a
    // -1.0 °C the instrument measured is a value like any other.
    const TMeasuredQuantity* row = QuantityOfValidity(q.flag);
    const auto hasValue = [&](const TMeasurementRecord& r) {
        const double v = r.*q.value;
        if (row && !RecordHasValue(*row, r)) return false;
        return v == -1.0 || !IsNoValue(v);
    };
    if (step > 0 && std::isfinite(step) && haveRecords) {
        TValueExtent extent;
        for (std::size_t L = first; L <= last; ++L)
            if (hasValue(md.Data[L])) extent.Add(md.Data[L].*q.value);
        const TAxisRange r = WidenAxisRange(q.offset, q.offset + q.span, step, extent.Min(), extent.Max());
        offset = r.Min;
        span = r.Max - r.Min;
        steps += RoundI((span - q.span) / step);
    }
    const double pxPerUnit = span != 0 && std::isfinite(span) ? double(h) / span : 0.0;
    const int labelRight = f.ChartLeft - RoundI(0.015 * f.ChartWidth);
    const int n = steps - 1;
    const int lineStep = RoundI(pxPerUnit * step);
    // Every line gets its grid line while lines stay a few pixels apart
    // (a scale widened by a broken record would otherwise be solid ink);
    // its label only where labels keep a line of text apart (a fine
    // subdivision in a low chart labels every second or third line). The
    // top and bottom labels always stand.
    const int textLine = LineSpacing();
    const int every = lineStep > 0 ? std::max(1, int(std::ceil(double(textLine) / lineStep))) : 1;
    const int minLineGap = std::max(2, textLine / 4);
    const int lineEvery = lineStep > 0 ? std::max(1, int(std::ceil(double(minLineGap) / lineStep))) : 1;
    int labelWidth = 0;
    auto label = [&](int y, double value) {
        const QString text = FormatFixed(value, 4, 0);
        labelWidth = std::max(labelWidth, cv.TextWidth(text));
        TextRightAligned(labelRight, y, text);
    };
    label(top, offset + span);
    const int labelEvery = (every + lineEvery - 1) / lineEvery * lineEvery;
    for (int k = lineEvery; k <= n && lineStep > 0; k += lineEvery) {
        const int y = top + k * lineStep;
        if (y >= top + h) break;
        cv.MoveTo(f.ChartLeft, y);
        cv.LineTo(right, y);
        if (k % labelEvery == 0 && top + h - y >= textLine) label(y, offset + span - k * step);
    }
    label(top + h, offset);

    // Title and unit stand left of the scale; a title too long for that
    // room (a translated one) is set smaller, down to 6 points, and then
    // broken after its dots and spaces ("rel." over "Feuchte"). One that
    // still does not fit stands in the plot's top left corner, on white, in
    // the band between the top edge and the first grid line, so no line
    // runs through or along the words; it is drawn before the curve, which
    // therefore stays whole where it runs through that band.
    const QString unit = QStringLiteral("[") + U8(*q.unit) + QStringLiteral("]");
    const int unitWidth = cv.TextWidth(unit);
    const int unitHeight = cv.TextHeight(unit);
    const int room = labelRight - labelWidth - RoundI(0.01 * f.ChartWidth) - f.BoxLeft;
    const QString insideText = q.title + QStringLiteral(" ") + unit;
    cv.SetFontStyle(TFontStyle{true, false});
    bool inside = true;
    int titleSize = 6;
    QStringList titleLines{q.title};
    for (const int size : {8, 7, 6}) {
        cv.SetFontSize(size);
        if (cv.TextWidth(q.title) <= room && unitWidth <= room) {
            inside = false;
            titleSize = size;
            break;
        }
    }
    if (inside && unitWidth <= room) {
        QStringList parts;
        QString part;
        for (const QChar c : q.title) {
            if (c == QLatin1Char(' ')) {
                if (!part.isEmpty()) parts << part;
                part.clear();
                continue;
            }
            part += c;
            if (c == QLatin1Char('.')) parts << part, part.clear();
        }
        if (!part.isEmpty()) parts << part;
        for (const int size : {8, 7, 6}) {
            if (parts.size() < 2) break;
            cv.SetFontSize(size);
            const bool fits = std::all_of(parts.cbegin(), parts.cend(),
                                          [&](const QString& p) { return cv.TextWidth(p) <= room; });
            if (fits && int(parts.size()) * cv.TextHeight(q.title) + unitHeight <= h) {
                inside = false;
                titleSize = size;
                titleLines = parts;
                break;
            }
        }
    }
    const int firstLine = lineStep > 0 && n >= 1 ? lineStep : h;
    const int edge = 3;  // half the frame's pen
    int insideY = top + edge;
    if (inside) {
        for (const int size : {8, 7, 6}) {
            cv.SetFontSize(size);
            titleSize = size;
            const int th = cv.TextHeight(insideText);
            if (th + 2 * edge < firstLine) {
                insideY = top + (firstLine - th + 1) / 2;
                break;
            }
        }
    }
    cv.SetFontSize(8);
    cv.SetFontStyle(TFontStyle{});
    auto titles = [&] {
        cv.SetFontSize(titleSize);
        cv.SetFontStyle(TFontStyle{true, false});
        int unitY = top + unitHeight;
        if (inside) {
            const int x = f.ChartLeft + RoundI(0.01 * f.ChartWidth);
            cv.SetBrushStyle(TBrushStyle::bsSolid);
            cv.SetBrushColor(CanvasColors::White);
            const int w = cv.TextWidth(insideText) + RoundI(0.01 * f.ChartWidth);
            cv.FillRect(TCanvasRect{x - RoundI(0.005 * f.ChartWidth), insideY, x + w, insideY + cv.TextHeight(insideText)});
            cv.SetBrushStyle(TBrushStyle::bsClear);
            cv.TextOut(x, insideY, insideText);
        } else {
            int y = top;
            for (const QString& line : titleLines) {
                cv.TextOut(f.BoxLeft, y, line);
                y += cv.TextHeight(line);
            }
            if (titleLines.size() > 1) unitY = y;
        }
        cv.SetFontSize(8);
        cv.SetFontStyle(TFontStyle{});
        if (!inside) cv.TextOut(f.BoxLeft, unitY, unit);
    };
    titles();

    if (!haveRecords) return;
    cv.SetPenColor(q.colour);
    cv.SetPenWidth(3);
    const TCanvasRect plot{f.ChartLeft, top, right, top + h};
    ClippedPen pen(cv, plot);
    bool penDown = false;
    int run = 0, runX = 0, runY = 0;
    const auto endRun = [&] {
        if (run == 1) Dot(runX, runY, q.colour, plot);
        run = 0;
    };
    ForEachCurvePoint([&](std::size_t L) {
        if (L == std::size_t(-1) || !hasValue(md.Data[L])) {
            penDown = false;
            endRun();
            return;
        }
        const int x = RecordX(L);
        const int y = top + h - RoundI((md.Data[L].*q.value - offset) * pxPerUnit);
        if (!penDown)
            pen.MoveTo(x, y);
        else
            pen.LineTo(x, y);
        penDown = true;
        ++run, runX = x, runY = y;
    });
    endRun();
}

void ProtocolJob::SpectrumPanel(int top, int h)
{
    const int right = f.ChartLeft + f.ChartWidth;
    cv.SetFontSize(8);
    cv.SetFontStyle(TFontStyle{});
    cv.SetFontColor(CanvasColors::Black);
    const int L8s = LineSpacing();
    const int M = RoundI(0.01 * f.ChartWidth);

    cv.SetPenColor(CanvasColors::Black);
    cv.SetPenWidth(6);
    cv.SetBrushStyle(TBrushStyle::bsClear);
    cv.Rectangle(f.ChartLeft, top, right, top + h);

    const TWearixSpectrum& s = id.SumSpectrum;
    const int size = SpectrumChannelCount(s);
    // Without channels there is nothing to scale; frame and captions only.
    if (size > 0) {
        const double B = double(f.ChartWidth / size);
        const TInstrumentHeader& hd = md.Header;

        // Region marks: a line at each boundary and a three-line label right
        // of the region's first line. A label keeps its usual line (family 1
        // staggers odd and even regions) unless it would run into a label
        // already placed; it then moves down four lines at a time. Labels
        // that would pass the frame's right edge move left into it.
        struct RegionMark {
            std::vector<int> lines;
            int labelX = 0;
            int firstLine = 1;  // label lines, counted in L8 from the block top
            QString texts[3];
        };
        std::vector<RegionMark> marks;
        auto counts = [&](int j) {
            return QString::number(static_cast<long long>(id.IntegralCountSums[std::size_t(j)])) + Tr(" cts");
        };
        if (IsPellixFamily(hd.DeviceFamily)) {
            const QString labels[4] = {Tr("Po-218 (6002 keV)"), Tr("Po-216 (6778 keV)"), Tr("Po-214 (7687 keV)"),
                                       Tr("Po-212 (8785 keV)")};
            for (int j = 1; j <= 5; ++j) {
                RegionMark m;
                const int x = f.ChartLeft + RoundI(hd.ROILevel[std::size_t(j - 1)] * B);
                m.lines = {x};
                m.labelX = x + M;
                if (j <= 4) {
                    m.texts[0] = labels[j - 1];
                    m.texts[1] = Format(Tr("Channels %d:%d"),
                                        {int(hd.ROILevel[std::size_t(j - 1)]) + 1, int(hd.ROILevel[std::size_t(j)])});
                    m.texts[2] = counts(j - 1);
                }
                marks.push_back(m);
            }
        } else if (IsWearixFamily(hd.DeviceFamily)) {
            const QString labels[5] = {Tr("Rn-222 (5490 keV)"), Tr("Po-218 (6002 keV)"), Tr("Po-216 (6778 keV)"),
                                       Tr("Po-214 (7687 keV)"), Tr("Po-212 (8785 keV)")};
            for (int j = 1; j <= 5; ++j) {
                RegionMark m;
                const int lower = hd.ROILimits[std::size_t(j - 1)].LowerLimit;
                const int upper = hd.ROILimits[std::size_t(j - 1)].UpperLimit;
                const int x = f.ChartLeft + RoundI((lower - 1) * B);
                m.lines = {x, f.ChartLeft + RoundI(upper * B)};
                m.labelX = x + M;
                m.firstLine = (j % 2 == 1) ? 5 : 1;
                m.texts[0] = labels[j - 1];
                m.texts[1] = Format(Tr("Channels %d:%d"), {lower, upper});
                m.texts[2] = counts(j - 1);
                marks.push_back(m);
            }
        }

        cv.SetFontSize(6);
        struct Placed {
            int left, right, firstLine;
        };
        std::vector<Placed> placed;
        int lowestLine = 0;
        for (RegionMark& m : marks) {
            if (m.texts[0].isEmpty()) continue;
            int w = 0;
            for (const QString& t : m.texts) w = std::max(w, cv.TextWidth(t));
            m.labelX = std::max(f.ChartLeft + M, std::min(m.labelX, right - M - w));
            const int left = m.labelX, rightEdge = m.labelX + w;
            auto collides = [&](int line) {
                for (const Placed& p : placed)
                    if (left < p.right + M && p.left < rightEdge + M && line < p.firstLine + 3 &&
                        p.firstLine < line + 3)
                        return true;
                return false;
            };
            int line = m.firstLine;
            while (collides(line) && line < 400) line += 4;
            m.firstLine = line;
            placed.push_back({left, rightEdge, line});
            lowestLine = std::max(lowestLine, line + 2);
        }

        // The bars stand below the labels, the tallest one reaching just
        // under the lowest label line; the labels never cover a peak. When
        // labels would leave less than half of the panel, the bars keep
        // that half.
        const int labelBand = std::min(marks.empty() ? 0 : (lowestLine + 1) * L8s + L8s / 2, h / 2);
        Integer cmax = 0;
        for (int i = 0; i < size; ++i) cmax = std::max(cmax, s.Channels[std::size_t(i)]);
        const double pxPerCount = cmax > 0 ? double(h - labelBand) / double(cmax) : 0.0;

        cv.SetPenWidth(2);
        cv.SetBrushStyle(TBrushStyle::bsSolid);
        cv.SetBrushColor(CanvasColors::Grey);
        for (int P = 1; P <= size; ++P) {
            cv.Rectangle(f.ChartLeft + RoundI((P - 1) * B), top + h, f.ChartLeft + RoundI(P * B),
                         top + h - RoundI(double(std::max<Integer>(s.Channels[std::size_t(P - 1)], 0)) * pxPerCount));
        }

        cv.SetPenWidth(4);
        cv.SetBrushStyle(TBrushStyle::bsClear);
        for (const RegionMark& m : marks) {
            for (int x : m.lines) {
                // A damaged header must not draw outside the panel.
                const int xc = std::clamp(x, f.ChartLeft, right);
                cv.MoveTo(xc, top + h);
                cv.LineTo(xc, top);
            }
        }
        for (const RegionMark& m : marks) {
            if (m.texts[0].isEmpty()) continue;
            // A white ground keeps the boundary lines of other regions out
            // of the text.
            int w = 0;
            for (const QString& t : m.texts) w = std::max(w, cv.TextWidth(t));
            cv.SetBrushStyle(TBrushStyle::bsSolid);
            cv.SetBrushColor(CanvasColors::White);
            cv.FillRect(TCanvasRect{m.labelX, top + m.firstLine * L8s, m.labelX + w,
                                    top + (m.firstLine + 2) * L8s + cv.TextHeight(m.texts[2])});
            cv.SetBrushStyle(TBrushStyle::bsClear);
            cv.SetFontColor(CanvasColors::Black);
            cv.TextOut(m.labelX, top + m.firstLine * L8s, m.texts[0]);
            cv.TextOut(m.labelX, top + (m.firstLine + 1) * L8s, m.texts[1]);
            cv.SetFontColor(CanvasColors::Red);
            cv.TextOut(m.labelX, top + (m.firstLine + 2) * L8s, m.texts[2]);
        }
    }

    cv.SetFontSize(8);
    cv.SetFontColor(CanvasColors::Black);
    cv.SetFontStyle(TFontStyle{true, false});
    cv.TextOut(f.BoxLeft, top, Tr("Counts"));
    const QString channels = Tr("Channels");
    cv.TextOut(right - cv.TextWidth(channels), top + h + RoundI(0.2 * cv.TextHeight(channels)), channels);
    cv.SetFontStyle(TFontStyle{false, true});
    const QString offset = Format(Tr("Spectrum Offset %d Channels"), {int(md.Header.Offset)});
    cv.TextOut(f.ChartLeft, top + h + RoundI(0.2 * cv.TextHeight(offset)), offset);
}

void ProtocolJob::ResultsBox(int top, int h)
{
    cv.SetPenColor(CanvasColors::Black);
    cv.SetPenWidth(6);
    cv.SetBrushStyle(TBrushStyle::bsClear);
    cv.Rectangle(f.BoxLeft, top, f.BoxLeft + f.BoxWidth, top + h);
    cv.SetFontStyle(TFontStyle{true, false});
    cv.SetFontColor(CanvasColors::Black);

    const bool landscape = cv.Orientation() == TPrinterOrientation::poLandscape;
    const double fr[4] = {landscape ? 0.125 : 0.02, landscape ? 0.225 : 0.198, landscape ? 0.475 : 0.57,
                          landscape ? 0.55 : 0.688};
    const int O = landscape ? -RoundI(0.1 * h) : RoundI(0.07 * h);
    // The texts first (four columns of four rows), the layout from them:
    // every text of the box in one font size.
    QString cells[4][5];
    auto put = [&](int column, int k, const QString& text) { cells[column][k] = text; };
    put(0, 1, Tr("Instrument:"));
    put(0, 2, Tr("Data Records:"));
    put(0, 3, Tr("Sample Period:"));
    put(0, 4, Tr("Exposure Time:"));

    const TInstrumentHeader& hd = md.Header;
    put(1, 1, U8(GetDeviceName(hd.DeviceFamily, hd.DeviceType)) + Tr(" SN: ") + QString::number(hd.DeviceNumber));
    put(1, 2, QString::number(id.NumberOfSamples));
    put(1, 3, id.NumberOfSamples > 0 ? U8(id.SamplePeriodString) : QStringLiteral("-"));
    put(1, 4, FormatFixed(id.TotalSampleTime / 60.0, 7, 1) + Tr(" h"));

    const TPhysicalUnits& u = md.RelatedUnitSettings;
    const int dec = u.RadonDecimals;
    const Integer samples = id.NumberOfSamples;
    const QString dash = QStringLiteral("-");
    auto valueText = [&](std::optional<Real> v, const QString& unit) {
        return v ? FormatFixed(*v, 7, dec) + QStringLiteral(" ") + unit : dash;
    };
    // Row 1: an average with its error. An error of -1 marks a value below
    // the detection limit: "< " in front and no error part (thoron also for
    // an error of 0). An average that is no result at all shows "-".
    enum class ErrorPart { Shown, ThoronLimit, None };
    auto average = [&](Real v, Real e, const char* tail, const QString& unit, ErrorPart mode) {
        const std::optional<Real> value = StatisticValue(samples, v);
        if (!value) return dash;
        const QString text = valueText(value, unit);
        if (mode == ErrorPart::None) return text;
        if (e > 0) return text + QStringLiteral(" ±") + FormatFixed(e, 4, 1) + QString::fromUtf8(tail);
        if (e == -1.0 || mode == ErrorPart::ThoronLimit) return QStringLiteral("< ") + text;
        return text;
    };
    auto extreme = [&](Real minimum, Real v, const QString& unit) {
        return valueText(ExtremeValue(samples, minimum, v), unit);
    };

    const TMeasuredQuantity& printed = RowOf(quantity);
    const PrintedQuantityStyle& style = StyleOf(quantity);
    const QString unit = U8(UnitText(printed, u));
    auto stat = [&](TStatField f) { return f ? id.*f : -1.0; };
    const ErrorPart errorPart = style.errorPart == PrintedQuantityStyle::ThoronLimit ? ErrorPart::ThoronLimit
                                : style.errorPart == PrintedQuantityStyle::NoError  ? ErrorPart::None
                                                                                     : ErrorPart::Shown;
    const QString avg = average(stat(printed.Average), stat(printed.AverageError), style.errorTail, unit, errorPart);

    // Rows 2 to 4 in SI: dose or exposure, maximum, minimum.
    enum class Row2 { None, Dose, Exposure };
    Row2 row2Kind = Row2::None;
    QString row2;
    if (style.exposure) {
        const Real dose = stat(printed.Dose);
        if (style.dose && dose > 0 && samples > 0) {
            row2Kind = Row2::Dose;
            row2 = FormatFixed(dose, 7, 3) + Tr(" µSv");
        } else {
            row2Kind = Row2::Exposure;
            const std::optional<Real> e = StatisticValue(samples, stat(printed.Exposure));
            row2 = e ? FormatFixed(*e, 7, 0) + QStringLiteral(" ") + U8(ExposureUnitText(printed, u)) : dash;
            if (errorPart == ErrorPart::ThoronLimit && stat(printed.AverageError) == -1 && row2 != dash)
                row2.prepend(QStringLiteral("< "));
        }
    }
    const QString row3 = extreme(stat(printed.Minimum), stat(printed.Maximum), unit);
    const QString row4 = extreme(stat(printed.Minimum), stat(printed.Minimum), unit);

    put(2, 1, Tr("Average:"));
    if (u.SelectedUnits == 0) {
        if (row2Kind == Row2::Dose) put(2, 2, Tr("Dose:"));
        if (row2Kind == Row2::Exposure) put(2, 2, Tr("Exposure:"));
        put(2, 3, Tr("Maximum:"));
        put(2, 4, Tr("Minimum:"));
    } else if (u.SelectedUnits == 1) {
        put(2, 2, Tr("Tilts:"));
        put(2, 3, Tr("Start Test:"));
        put(2, 4, Tr("End Test:"));
    }

    put(3, 1, avg);
    if (id.RelatedUnitSettings.SelectedUnits != 0) {
        put(3, 2, QString::number(id.TotalNumberOfTilts));
        put(3, 3, samples > 0 ? U8(id.StartTestString) : dash);
        put(3, 4, samples > 0 ? U8(id.EndTestString) : dash);
    } else {
        if (row2Kind != Row2::None) put(3, 2, row2);
        put(3, 3, row3);
        put(3, 4, row4);
    }

    // Columns start where the table puts them, or further right when the
    // column before needs the room (translated labels are longer). When the
    // four columns do not fit the box, the whole box takes a smaller font,
    // down to 5 points; only then is a text shortened.
    const int gap = RoundI(0.01 * f.BoxWidth);
    const int boxRight = f.BoxLeft + f.BoxWidth - gap;
    int c[4];
    auto layout = [&] {
        for (int i = 0; i < 4; ++i) {
            c[i] = f.BoxLeft + RoundI(fr[i] * f.BoxWidth);
            if (i > 0) {
                int widest = 0;
                for (int k = 1; k <= 4; ++k) widest = std::max(widest, cv.TextWidth(cells[i - 1][k]));
                c[i] = std::max(c[i], c[i - 1] + widest + gap);
            }
        }
        int widest = 0;
        for (int k = 1; k <= 4; ++k) widest = std::max(widest, cv.TextWidth(cells[3][k]));
        return c[3] + widest <= boxRight;
    };
    int fontSize = landscape ? 8 : 10;
    cv.SetFontStyle(TFontStyle{});
    cv.SetFontSize(fontSize);
    // The four rows must end inside the box as well.
    while (fontSize > 5 && (4 * LineSpacing() + O + cv.TextHeight(QStringLiteral("X")) > h || !layout()))
        cv.SetFontSize(--fontSize);
    layout();
    const int C = LineSpacing();
    cv.SetFontStyle(TFontStyle{true, false});
    if (landscape)
        cv.TextOut(f.BoxLeft + RoundI(0.02 * f.BoxWidth), top + C + O, Tr("RESULTS"));
    else
        cv.TextOut(c[0], top + RoundI(0.05 * h), Tr("RESULTS"));
    cv.SetFontStyle(TFontStyle{});
    for (int column = 0; column < 4; ++column) {
        const int room = (column < 3 ? c[column + 1] : boxRight + gap) - gap - c[column];
        for (int k = 1; k <= 4; ++k) {
            QString shown = cells[column][k];
            if (shown.isEmpty()) continue;
            if (cv.TextWidth(shown) > room) {
                const QString ellipsis = QStringLiteral("…");
                while (shown.size() > 1 && cv.TextWidth(shown + ellipsis) > room) shown.chop(1);
                shown += ellipsis;
            }
            cv.TextOut(c[column], top + k * C + O, shown);
        }
    }
}

}  // namespace

void GetPageLayout(Byte family, Byte deviceType, TPageLayout& layout)
{
    const TModelInfo* model = FindModel(family, deviceType);
    switch (model ? model->Protocol : TProtocolLayout::None) {
    case TProtocolLayout::TwoClimate: layout = kTwoClimate; return;
    case TProtocolLayout::ThreeClimate: layout = kThreeClimate; return;
    case TProtocolLayout::SpectrumClimate: layout = kSpectrumClimate; return;
    case TProtocolLayout::WearixPlain: layout = kFamily1Plain; return;
    case TProtocolLayout::WearixClimate: layout = kFamily1Climate; return;
    case TProtocolLayout::None: return;
    }
}

TProtocolFrame ComputeProtocolFrame(const TCanvasRect& clip, const TPageLayout& layout)
{
    TProtocolFrame f;
    const int W = clip.Right - clip.Left;
    const int H = clip.Bottom - clip.Top;
    f.Left = RoundI(0.1 * W);
    f.Right = RoundI(0.95 * W);
    f.Top = RoundI(0.1 * H);
    f.Bottom = RoundI(0.95 * H);
    f.Width = f.Right - f.Left;
    f.Height = f.Bottom - f.Top;
    f.ChartWidth = RoundI(f.Width * layout.ChartWidth);
    f.ChartLeft = f.Right - f.ChartWidth;
    f.BoxWidth = RoundI(f.Width * layout.BoxWidth);
    f.BoxLeft = f.Right - f.BoxWidth;
    f.BlockGap = static_cast<Word>(RoundI(f.Height * layout.BlockGap));
    f.FirstLine = f.Top + RoundI(f.Height * layout.FirstBlockTop) - int(f.BlockGap);
    return f;
}

TPrintedQuantity SelectPrintedQuantity(const TMetaList& metaList, const TValidityArray& measured)
{
    auto isMeasured = [&](int i) {
        const int v = MeasuredQuantity(i).ValidityIndex;
        return v >= 0 && v < int(measured.size()) && measured[std::size_t(v)];
    };
    for (int i = 1; i <= 6; ++i) {
        if (metaList[std::size_t(i)].Visible && isMeasured(i))
            return TPrintedQuantity{i, metaList[std::size_t(i)].ErrorBarsVisible};
    }
    for (int i = 1; i <= 6; ++i)
        if (isMeasured(i)) return TPrintedQuantity{i, false};
    return TPrintedQuantity{1, false};
}

TPrinterWindow::TPrinterWindow(PrintCanvas& printer, PrintDialog& printDialog)
    : m_printer(printer), m_printDialog(printDialog), m_clock([] { return DateUtils::Now(); })
{
}

QString TPrinterWindow::Caption() const
{
    return Tr("Print Protocol");
}

void TPrinterWindow::ProtocolPrint(const std::string& PrintFileName, const TSharedData& ExtMeasData,
                                   const TIntegralData& IntegralData, const TSmoothedTrack& /*SmoothedTrack*/)
{
    const TMeasurementData& md = ExtMeasData.MeasurementData();
    const TPrintedQuantity pq = SelectPrintedQuantity(ExtMeasData.MetaList(), md.SensorValidityMatrix.FValidityArray);

    // The comment is edited for this protocol only; the data set keeps its own.
    QString comment = ShortStringToQString(md.Comment);
    if (!GetPrompts().InputQuery(Tr("Add comment to protocol"), Tr("Comment:"), comment)) return;
    if (!md.Valid) return;
    if (!m_printDialog.Execute()) return;

    const QString fileName = QString::fromStdString(PrintFileName);
    m_printer.SetTitle(fileName);
    const TDateTime printTime = m_clock ? m_clock() : DateUtils::Now();
    m_printer.BeginDoc();
    try {
        ProtocolJob job(m_printer, md, ExtMeasData.RecordTimes(), IntegralData, pq, comment, fileName, printTime);
        job.Run();
    } catch (...) {
        // A job that failed half-way is dropped, not handed to the spooler.
        m_printer.Abort();
        throw;
    }
}
