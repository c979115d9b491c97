// The chart frame's axes: which vertical axes take room and which shows its
// grid, the time axis' range, the climate axes' ranges, and the rescaling
// by axis click, pan, zoom, double-click and the log-scale box.

#include "FrmChart.h"

#include "AxisRange.h"
#include "FrmChartShared.h"

#include <QCheckBox>
#include <QFontMetrics>

#include <algorithm>
#include <cmath>

using namespace FrmChartShared;

namespace {

// The default range of a climate axis and the subdivision it widens by.
// The table's fixed ranges are in SI units; values stored in US units
// (about 70 °F, 28 inHg) would lie outside them, so temperature and
// pressure take the ranges their unit system names.
TAxisRange ClimateDefaultRange(const TMeasuredQuantity& q, const TPhysicalUnits& units, double& step)
{
    const bool us = units.SelectedUnits == 1;
    switch (q.MetaIndex) {
    case miTemperature:
        step = units.SubDivTemp;
        if (us) return {units.TempOffset, units.TempOffset + units.TempSpan};
        break;
    case miPressure:
        step = units.SubDivPres;
        if (us) return {units.PresOffset, units.PresOffset + units.PresSpan};
        break;
    case miHumidity: step = units.SubDivHum; break;
    default: step = 0; break;
    }
    return {q.AxisMinimum, q.AxisMaximum};
}

}  // namespace

QCPAxis* TChartFrame::BottomAxis() const { return chtMain->xAxis; }
QCPAxis* TChartFrame::LeftAxis() const { return chtMain->yAxis; }
QCPAxis* TChartFrame::RightAxis() const { return fSimpleChart ? chtMain->yAxis2 : m_upperRight; }

QCPAxis* TChartFrame::CustomAxisOf(int metaIndex) const
{
    if (metaIndex < 0 || metaIndex >= QuantityCount) return nullptr;
    const int j = m_customOf[std::size_t(metaIndex)];
    if (j < 0 || j >= m_customUsed) return nullptr;
    // The last axis handed out sits innermost, next to the plot.
    return m_customAxes[std::size_t(m_customUsed - 1 - j)];
}

QCPAxis* TChartFrame::AxisFor(const TMeasuredQuantity& q)
{
    switch (q.Axis) {
    case TQuantityAxis::Left: return LeftAxis();
    case TQuantityAxis::Right: return RightAxis();
    case TQuantityAxis::Custom: return CustomAxisOf(q.MetaIndex);
    }
    return LeftAxis();
}

// ---------------------------------------------------------------------------
// Layout of the vertical axes

void TChartFrame::PlaceAxes(int nSeries)
{
    // The chart component stacks the shown axes outward from the plot's
    // left edge in the order of its axis list, innermost first, and sizes
    // the margin to the outermost; here only which axes take room is set,
    // so no pixel positions or margins are passed in.
    for (int a = nSeries; a >= 0; --a) {
        for (int i : QuantitiesOnAxis(TQuantityAxis::Custom)) {
            if (m_customOf[std::size_t(i)] != a) continue;
            const TMetaRecord& m = fMetaList[std::size_t(i)];
            QCPAxis* axis = CustomAxisOf(i);
            if (!axis || m.ValueIdx <= 0 || m.ValueIdx >= SeriesCount()) continue;
            axis->setVisible(S(m.ValueIdx).Active);
        }
    }
}

void TChartFrame::ApplyLayout()
{
    int n = 0;
    bool climateActive = false;
    for (int i : QuantitiesOnAxis(TQuantityAxis::Custom)) {
        const TMetaRecord& m = fMetaList[std::size_t(i)];
        if (!m.isValid || m.ValueIdx <= 0 || m.ValueIdx >= SeriesCount()) continue;
        ++n;
        climateActive = climateActive || S(m.ValueIdx).Active;
    }
    PlaceAxes(n - 1);

    bool rActive = false;
    bool rExists = false;
    QCPAxis* right = RightAxis();
    for (int i = 1; i < SeriesCount(); ++i) {
        if (S(i).ValueAxis != right || !S(i).Plot) continue;
        rExists = true;
        rActive = S(i).Active;
        break;
    }
    m_split = !fSimpleChart && (rActive || climateActive);
    m_upper->setVisible(m_split);
    if (m_split) {
        m_upper->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        m_upper->setAutoMargins(QCP::msAll);
    } else {
        m_upper->setMaximumSize(QWIDGETSIZE_MAX, 0);
        m_upper->setAutoMargins(QCP::msLeft | QCP::msRight);
        m_upper->setMargins(QMargins());
    }
    right->setVisible(rExists);
    const bool rightGrid = !fSimpleChart && rActive;
    right->grid()->setVisible(rightGrid);
    bool gridShown = rightGrid;
    for (int j = 0; j < m_customUsed; ++j) {
        for (int i : QuantitiesOnAxis(TQuantityAxis::Custom)) {
            if (m_customOf[std::size_t(i)] != j) continue;
            const TMetaRecord& m = fMetaList[std::size_t(i)];
            QCPAxis* axis = CustomAxisOf(i);
            if (!axis || m.ValueIdx <= 0 || m.ValueIdx >= SeriesCount() || !S(m.ValueIdx).Active) continue;
            axis->grid()->setVisible(!gridShown);
            gridShown = true;
        }
    }
    LeftAxis()->grid()->setVisible(true);
}

void TChartFrame::ScaleClimateAxes()
{
    // A crawlspace below freezing, an attic above 40 °C or a house at
    // 1,600 m (836 hPa) lies outside the fixed ranges: they widen to the
    // records shown, in whole steps, so no curve leaves its axis.
    const TPhysicalUnits& units = fMeasurementData->RelatedUnitSettings;
    for (int i : QuantitiesOfKind(TQuantityKind::Line)) {
        const TMetaRecord& m = fMetaList[std::size_t(i)];
        if (!m.isValid || m.ValueIdx <= 0 || m.ValueIdx >= SeriesCount()) continue;
        const TChartSeries& s = S(m.ValueIdx);
        if (!s.ValueAxis) continue;
        TValueExtent data;
        // "No value" is drawn as a gap (a -1 °C is a value); gap points are NaN.
        for (double y : s.Y)
            if (!IsNoValuePoint(i, y)) data.Add(y);
        const TMeasuredQuantity& q = MeasuredQuantity(i);
        if (q.ManualRange) {
            double step = 0;
            const TAxisRange d = ClimateDefaultRange(q, units, step);
            const TAxisRange r = WidenAxisRange(d.Min, d.Max, step, data.Min(), data.Max());
            s.ValueAxis->setRange(r.Min, r.Max);
        } else if (!data.Empty()) {
            // An automatic axis fits the values shown.
            const double pad = data.Max() > data.Min() ? 0.0 : std::max(1.0, std::fabs(data.Max()) * 0.05);
            s.ValueAxis->setRange(data.Min() - pad, data.Max() + pad);
        }
    }
}

// ---------------------------------------------------------------------------
// Titles of the vertical axes

namespace {

// The length of a title drawn along its axis: its longest line.
int TitleLength(const QFontMetrics& fm, const QString& title)
{
    int longest = 0;
    for (const QString& line : title.split(QLatin1Char('\n'))) longest = std::max(longest, fm.horizontalAdvance(line));
    return longest;
}

// The title cut to `room` pixels; a unit in brackets at its end stays whole.
QString ElidedTitle(const QString& title, const QFontMetrics& fm, int room)
{
    if (fm.horizontalAdvance(title) <= room) return title;
    const qsizetype unit = title.endsWith(QLatin1Char(']')) ? title.lastIndexOf(QStringLiteral(" [")) : -1;
    if (unit > 0) {
        const QString suffix = title.mid(unit);
        const int left = room - fm.horizontalAdvance(suffix);
        const QString name = fm.elidedText(title.left(unit), Qt::ElideRight, left);
        // Nothing of the name left: the unit alone says more than "…".
        if (left > 0 && !name.isEmpty() && name != QStringLiteral("\u2026")) return name + suffix;
        if (fm.horizontalAdvance(suffix) <= room) return suffix.trimmed();
    }
    return fm.elidedText(title, Qt::ElideRight, std::max(0, room));
}

// The title within `room` pixels: on one line where it fits, else on two
// (the unit in brackets on the second, or split at the blank nearest the
// middle) where they fit, so that a picture of a small chart keeps every
// word; only a title too long for two lines is cut short.
QString ShortenedTitle(const QString& title, const QFontMetrics& fm, int room)
{
    if (fm.horizontalAdvance(title) <= room) return title;
    qsizetype split = title.endsWith(QLatin1Char(']')) ? title.lastIndexOf(QStringLiteral(" [")) : -1;
    if (split <= 0) {
        for (qsizetype i = 0; i < title.size(); ++i) {
            if (title[i] != QLatin1Char(' ')) continue;
            if (split <= 0 || std::abs(title.size() - 2 * i) < std::abs(title.size() - 2 * split)) split = i;
        }
    }
    if (split > 0) {
        const QString first = title.left(split).trimmed(), second = title.mid(split).trimmed();
        if (!first.isEmpty() && !second.isEmpty() && fm.horizontalAdvance(first) <= room &&
            fm.horizontalAdvance(second) <= room)
            return first + QLatin1Char('\n') + second;
    }
    return ElidedTitle(title, fm, room);
}

}  // namespace

bool TChartFrame::FitAxisTitles()
{
    // A title is drawn along its axis, centred on the plot beside it. Beside
    // a short plot a long one reaches past it: the lower plot's titles may
    // run to the chart's bottom edge (only the time axis' labels are below,
    // further in) but not up into the titles of the upper plot's axes on
    // the same side, which keep to the upper plot's end.
    const int chartBottom = chtMain->height();
    const auto wholeTitle = [this](QCPAxis* a) -> QString {
        TAxisTitle& t = m_axisTitles[a];
        // A title set since the last fitting is the new whole title.
        if (a->label() != t.Shown) t.Full = a->label();
        return t.Full;
    };
    bool linesChanged = false;
    const auto fit = [this, &linesChanged](QCPAxis* a, const QString& full, int room) {
        TAxisTitle& t = m_axisTitles[a];
        t.Shown = ShortenedTitle(full, QFontMetrics(a->labelFont()), room);
        if (a->label() == t.Shown) return;
        // A second line takes room beside the axis: laid out again.
        linesChanged = linesChanged || a->label().count(QLatin1Char('\n')) != t.Shown.count(QLatin1Char('\n'));
        a->setLabel(t.Shown);
    };
    for (const QCPAxis::AxisType side : {QCPAxis::atLeft, QCPAxis::atRight}) {
        // The lowest point an upper title on this side reaches.
        int upperEnd = 0;
        if (m_upper->visible() && m_upper->rect().height() > 0) {
            const QRect r = m_upper->rect();
            const int centre = r.center().y();
            for (QCPAxis* a : m_upper->axes(side)) {
                if (!a->visible()) continue;
                const QString full = wholeTitle(a);
                if (full.isEmpty()) continue;
                // Up to the chart's top edge or the lower plot, whichever is nearer.
                fit(a, full, 2 * std::max(0, std::min(centre, m_lower->rect().top() - centre)));
                upperEnd = std::max(upperEnd, centre + (TitleLength(QFontMetrics(a->labelFont()), a->label()) + 1) / 2);
            }
        }
        const QRect r = m_lower->rect();
        const int centre = r.center().y();
        // A little space between the titles of the two plots.
        const int gap = upperEnd > 0 ? 4 : 0;
        const int room = 2 * std::max(0, std::min(centre - upperEnd - gap, chartBottom - centre));
        for (QCPAxis* a : m_lower->axes(side)) {
            if (!a->visible()) continue;
            const QString full = wholeTitle(a);
            if (!full.isEmpty()) fit(a, full, room);
        }
    }
    return linesChanged;
}

// ---------------------------------------------------------------------------
// Time axis

QRect TChartFrame::PlotRect() const
{
    QRect r = m_lower->rect();
    if (m_split) r = r.united(m_upper->rect());
    return r;
}

int TChartFrame::TimeToPixel(TDateTime t) const { return int(std::lround(chtMain->xAxis->coordToPixel(ChartSeconds(t)))); }

TPeriod TChartFrame::BottomRange() const
{
    return {ChartDays(chtMain->xAxis->range().lower), ChartDays(chtMain->xAxis->range().upper)};
}

void TChartFrame::SetBottomRange(TDateTime from, TDateTime to)
{
    chtMain->xAxis->setRange(ChartSeconds(from), ChartSeconds(to));
}

int TChartFrame::ExtentSeries() const
{
    for (int i : QuantitiesOfKind(TQuantityKind::Radon)) {
        const TMetaRecord& m = fMetaList[std::size_t(i)];
        if (m.isValid && m.isRadonValue && m.IntegralIdx > 0 && m.IntegralIdx < SeriesCount()) return m.IntegralIdx;
    }
    return sIntegrationSet;
}

bool TChartFrame::TimeExtent(double& lo, double& hi) const
{
    const TChartSeries& s = S(ExtentSeries());
    if (s.X.empty()) return false;
    lo = s.X.front();
    hi = s.X.back();
    if (!(hi > lo)) {
        lo -= 1.0 / 24;
        hi += 1.0 / 24;
    } else if (S(sIntegrationSet).Count() == 1) {
        // One record ends its interval on the right border, where its point
        // and labels would be cut in half: as much room after it as before.
        hi += hi - lo;
    }
    return true;
}

void TChartFrame::SetBottomAxisAutomatic()
{
    m_zoom->ClearHistory();
    double lo = 0, hi = 0;
    if (TimeExtent(lo, hi)) SetBottomRange(lo, hi);
}

// ---------------------------------------------------------------------------
// Axis scaling

void TChartFrame::ApplyLogScale()
{
    const bool log = chkLogScale->isChecked();
    std::vector<QCPAxis*> axes{LeftAxis()};
    if (fSimpleChart) axes.push_back(RightAxis());
    for (QCPAxis* a : axes) {
        const double upper = a->range().upper;
        if (log) {
            a->setScaleType(QCPAxis::stLogarithmic);
            a->setTicker(QSharedPointer<QCPAxisTickerLog>::create());
            // A logarithmic axis never reaches 0.
            a->setRange(1.0, upper > 1.0 ? upper : 10.0);
        } else {
            a->setScaleType(QCPAxis::stLinear);
            a->setTicker(QSharedPointer<QCPAxisTicker>::create());
            a->setRange(0.0, upper > 0 ? upper : 1.0);
        }
    }
}

void TChartFrame::chkLogScaleClick()
{
    ApplyLogScale();
    chtMain->replot();
}

void TChartFrame::chtMainClickAxis(QCPAxis* axis, Qt::MouseButton button, Qt::KeyboardModifiers shift)
{
    if (!axis || button != Qt::LeftButton) return;
    double lo = axis->range().lower;
    double hi = axis->range().upper;
    const double d = (hi - lo) / 10;
    if (ShiftHeld(shift)) {
        hi += d;
        if (lo != 0) lo -= (hi - lo) / 10;
    } else if (CtrlHeld(shift)) {
        hi -= d;
        if (lo != 0) lo += (hi - lo) / 10;
    } else {
        return;
    }
    if (axis->scaleType() == QCPAxis::stLogarithmic && lo <= 0) lo = axis->range().lower;
    if (!(hi > lo)) return;
    axis->setRange(lo, hi);
    chtMain->replot(QCustomPlot::rpQueuedReplot);
}

void TChartFrame::chtMainScroll()
{
    if (double first = 0, last = 0; TimeExtent(first, last)) {
        const double xmin = ChartSeconds(first);
        const double xmax = ChartSeconds(last);
        double lo = chtMain->xAxis->range().lower;
        double hi = chtMain->xAxis->range().upper;
        const double width = hi - lo;
        // Keep the zoomed width while it fits; never beyond the data.
        if (hi > xmax) {
            hi = xmax;
            lo = std::max(xmin, hi - width);
        }
        if (lo < xmin) {
            lo = xmin;
            hi = std::min(xmax, lo + width);
        }
        if (!(hi > lo)) {
            lo = xmin;
            hi = xmax > xmin ? xmax : xmin + 1;
        }
        chtMain->xAxis->setRange(lo, hi);
    }
    const auto minimum = [](QCPAxis* a) {
        const double m = a->scaleType() == QCPAxis::stLogarithmic ? 1.0 : 0.0;
        a->setRange(m, std::max(a->range().upper, m + (m > 0 ? 9 : 1)));
    };
    minimum(LeftAxis());
    if (fSimpleChart) minimum(RightAxis());
}

void TChartFrame::chtMainZoom()
{
    Real leftMax = 0, rightMax = 0;
    const double lo = chtMain->xAxis->range().lower;
    const double hi = chtMain->xAxis->range().upper;
    for (int i : QuantitiesOfKind(TQuantityKind::Radon)) {
        const TMetaRecord& m = fMetaList[std::size_t(i)];
        // Entries that are not valid have no series.
        if (!m.isValid || !m.isRadonValue || m.ValueIdx <= 0 || m.ValueIdx >= SeriesCount()) continue;
        const TChartSeries& v = S(m.ValueIdx);
        const int a = ChartKit::LowerBound(v.X, ChartDays(lo) - 1e-9);
        for (int p = a; p < v.Count() && ChartSeconds(v.X[std::size_t(p)]) <= hi + 1e-6; ++p) {
            const double y = v.Y[std::size_t(p)];
            Real& mx = m.isPaec ? rightMax : leftMax;
            if (y > mx) mx = y;
        }
    }
    if (leftMax > 0) LeftAxis()->setRangeUpper(leftMax);
    if (rightMax > 0) RightAxis()->setRangeUpper(rightMax);
    RefreshCursor();
}

void TChartFrame::AutoScaleRadonAxis(bool right)
{
    Real leftMax = 0, rightMax = 0;
    const TChartSeries& s0 = S(sIntegrationSet);
    const double lo = ChartDays(chtMain->xAxis->range().lower);
    const double hi = ChartDays(chtMain->xAxis->range().upper);
    const int a = ChartKit::LowerBound(s0.X, lo - 1e-9);
    for (int j = a; j < s0.Count() && s0.X[std::size_t(j)] <= hi + 1e-9; ++j) {
        for (int i : QuantitiesOfKind(TQuantityKind::Radon)) {
            const TMetaRecord& m = fMetaList[std::size_t(i)];
            if (!m.isValid || !m.isRadonValue || m.ValueIdx <= 0 || m.ValueIdx >= SeriesCount()) continue;
            const int k = NearestPointIndex(m.ValueIdx, s0.X[std::size_t(j)]);
            if (k < 0) continue;
            const double y = S(m.ValueIdx).Y[std::size_t(k)];
            Real& mx = m.isPaec ? rightMax : leftMax;
            if (y > mx) mx = y;
        }
    }
    if (!right && leftMax > 0) LeftAxis()->setRangeUpper(leftMax);
    if (right && rightMax > 0) RightAxis()->setRangeUpper(rightMax);
    chtMain->replot(QCustomPlot::rpQueuedReplot);
}
