// The chart frame's series: building them for a new file, filling them from
// the displayed records, the smoothing, the drawn integration range and the
// evaluation window, and the periods read back from the record marks.

#include "FrmChart.h"

#include "Format.h"
#include "FrmChartShared.h"
#include "LargeArrays.h"
#include "Localizer.h"

#include <QComboBox>

#include <algorithm>
#include <cmath>
#include <exception>

using namespace FrmChartShared;

// ---------------------------------------------------------------------------
// Series bookkeeping

int TChartFrame::AddSeries(std::unique_ptr<TChartSeries> s)
{
    // Series are appended to the end of m_series, so the returned index stays valid until
    // ClearSeries. initialize stores it in the meta entry's ValueIdx, SmoothedIdx, ErrorIdx or
    // IntegralIdx.
    m_series.push_back(std::move(s));
    return int(m_series.size()) - 1;
}

void TChartFrame::ClearSeries()
{
    if (m_legend) m_legend->Clear();
    // Drops every series except index 0, working from the back so the indices of the remaining
    // series don't shift. Each plottable is taken out of the chart before its series goes, and the
    // legend is emptied before either.
    for (int i = int(m_series.size()) - 1; i >= 1; --i) {
        if (m_series[std::size_t(i)]->Plot) chtMain->removePlottable(m_series[std::size_t(i)]->Plot);
        m_series.pop_back();
    }
}

// The first series with exactly this name wins. Returns -1 when no series matches.
int TChartFrame::SeriesIndex(const QString& name) const
{
    for (int i = 0; i < SeriesCount(); ++i)
        if (S(i).Name == name) return i;
    return -1;
}

void TChartFrame::SetSeriesActive(int index, bool active)
{
    // An index out of range, such as the -1 from SeriesIndex, is ignored.
    if (index < 0 || index >= SeriesCount()) return;
    S(index).Active = active;
    // A series without a plottable only keeps the flag, which later syncs read.
    if (S(index).Plot) S(index).Plot->setVisible(active);
}

// Copies one series' state onto its plottable, chosen by the plottable's type. A graph gets its
// points (unless BuildLine or an earlier sync already put them there), its pen, its marks and its
// curve flag. Step bands and error bars are given the series arrays together with the
// days-to-seconds transform. A series without a plottable is left alone.
void TChartFrame::SyncPlot(int i)
{
    TChartSeries& s = S(i);
    if (!s.Plot) return;
    s.Plot->setVisible(s.Active);
    if (auto* g = qobject_cast<QCPGraph*>(s.Plot)) {
        // Points are rebuilt only when PointsInPlot is false. Each X is converted from TDateTime
        // days to chart seconds: day 25570.5 is 1.5 days after 1970, so it becomes 129600 s.
        if (!s.PointsInPlot) {
            QVector<QCPGraphData> pts;
            pts.reserve(qsizetype(s.X.size()));
            for (std::size_t k = 0; k < s.X.size(); ++k) {
                double y = s.Y[k];
                // "No value" is a gap, never a point at -1 (where -1 is
                // no reading: -1 °C is one).
                if (IsNoValuePoint(s.Meta, y)) y = Nan;
                pts.emplace_back(DaysToSeconds(s.X[k]), y);
            }
            g->data()->set(pts, true);  // shared, not copied
            s.PointsInPlot = true;
        }
        QPen pen(ToColor(s.Colour));
        // Above ThinPenPoints the configured width is ignored. A 6000-point line with LineWidth 3
        // draws at width 1; one with 4000 points draws at width 3.
        pen.setWidth(s.Count() > ThinPenPoints ? 1 : s.LineWidth);
        g->setPen(pen);
        // Discs of size 7 in the series colour, drawn only when ApplyMarks found a single
        // displayed record.
        g->setScatterStyle(s.MarksVisible ? QCPScatterStyle(QCPScatterStyle::ssDisc, ToColor(s.Colour), 7)
                                          : QCPScatterStyle());
        if (auto* cg = qobject_cast<ChartKit::TChartGraph*>(g)) {
            cg->SetCurve(s.Curve);
            std::vector<ChartKit::TChartGraph::TMark> marks;
            if (s.MarksVisible) {
                // A lone point gets its value written beside it.
                const QString f = s.Meta > 0 && s.Meta < QuantityCount
                                      ? QString::fromStdString(fMetaList[std::size_t(s.Meta)].ValueFormatString)
                                      : QString();
                // The value format comes from the meta entry only for an index between 1 and
                // QuantityCount-1. Otherwise, or when that format is empty, the plain number is
                // written. "No value" points get no label, which matches the gap in the line.
                for (std::size_t k = 0; k < s.X.size(); ++k) {
                    const double y = s.Y[k];
                    if (IsNoValuePoint(s.Meta, y)) continue;
                    marks.push_back({DaysToSeconds(s.X[k]), y, f.isEmpty() ? QString::number(y) : Format(f, {y})});
                }
            }
            // Called even with marks off, so an empty list clears labels left over from a
            // single-record view.
            cg->SetMarks(std::move(marks));
        }
    } else if (auto* b = qobject_cast<ChartKit::TStepBands*>(s.Plot)) {
        // Bands and bars are given the addresses of the series arrays rather than a point list.
        // After a series' X, Y or Err are replaced, they are handed over again by a further
        // SyncPlot; updateView does this for every non-line series.
        b->SetSource(&s.X.Vec(), &s.Y.Vec(), DaysToSeconds);
        b->SetHatch(s.Hatched);
        // ToColor turns a transparency of 50 into an alpha of 255*50/100 = 127.
        b->setBrush(ToColor(s.Colour, s.Transparency));
    } else if (auto* e = qobject_cast<ChartKit::TThinErrorBars*>(s.Plot)) {
        e->SetSource(&s.X.Vec(), &s.Y.Vec(), &s.Err.Vec(), DaysToSeconds);
        e->setPen(QPen(ToColor(s.Colour)));
    }
}

void TChartFrame::SyncAllPlots()
{
    // Index 0, the integration set, has no plottable, so the loop starts at 1.
    for (int i = 1; i < SeriesCount(); ++i) SyncPlot(i);
}

// Copies the first meta entry whose value, error, smoothed or integral index matches. For a
// non-radon quantity, ValueIdx and SmoothedIdx name the same series. Invalid entries carry -1
// everywhere, so they never match a real series.
bool TChartFrame::GetMetaRecordOfSeries(int seriesIndex, TMetaRecord& meta) const
{
    for (int i = 1; i < QuantityCount; ++i) {
        const TMetaRecord& m = fMetaList[std::size_t(i)];
        if (m.ValueIdx == seriesIndex || m.ErrorIdx == seriesIndex || m.SmoothedIdx == seriesIndex ||
            m.IntegralIdx == seriesIndex) {
            meta = m;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Building and filling the series

void TChartFrame::initialize()
{
    // The series must exist, and fMetaList must hold their indices, before updateView fills them
    // and the axes are ranged below.
    ClearSeries();
    TChartSeries& s0 = S(sIntegrationSet);
    s0.X.clear();
    s0.Y.clear();
    s0.Active = true;
    s0.InLegend = false;
    // leftMax starts at 1 so an empty or all-small left axis still spans 0..1. rightMax at 0 means
    // no PAEC value was seen, which the right-axis fallback below relies on.
    Real leftMax = 1.0, rightMax = 0.0;

    // Custom axes in hand-out order: temperature, pressure, CO2.
    m_customOf.fill(-1);
    m_customUsed = 0;
    // Each valid quantity on a custom axis gets the next slot in QuantitiesOnAxis order; invalid
    // ones keep -1. With pressure invalid, temperature gets 0 and CO2 gets 1.
    for (int i : QuantitiesOnAxis(TQuantityAxis::Custom))
        if (fMetaList[std::size_t(i)].isValid) m_customOf[std::size_t(i)] = m_customUsed++;
    for (QCPAxis* a : m_customAxes) {
        a->setVisible(false);
        a->setLabel(QString());
    }
    // The right-hand axes start hidden. The radon branch shows again the axis it uses.
    RightAxis()->setVisible(false);
    chtMain->yAxis2->setVisible(false);
    m_upperRight->setVisible(false);

    const auto valueTitle = [](const TMetaRecord& m) {
        return Format(QStringLiteral("%s [%s]"), {m.AxisTitle, m.PhysUnit});
    };

    for (int i = 1; i < QuantityCount; ++i) {
        TMetaRecord& m = fMetaList[std::size_t(i)];
        const TMeasuredQuantity& q = MeasuredQuantity(i);
        if (!m.isValid) {
            // All four indices set to -1, so updateView, UpdateDataSet and GetMetaRecordOfSeries
            // skip this entry.
            m.ValueIdx = m.SmoothedIdx = m.ErrorIdx = m.IntegralIdx = -1;
            continue;
        }
        QCPAxis* axis = AxisFor(q);
        if (!axis) axis = LeftAxis();
        QCPAxis* keyAxis = axis->axisRect()->axis(QCPAxis::atBottom);
        // The legend shows the catalogue's text even for an untranslated key.
        const QString legend = Tr(QString::fromStdString(m.LegendTitle));

        // A radon entry gets four series in fixed order: value, smoothed, error bars and
        // integration range. PAEC goes on the right axis and everything else on the left, each
        // against the bottom axis of its own axis rect.
        if (IsRadonEntry(m, i)) {
            axis = m.isPaec ? RightAxis() : LeftAxis();
            keyAxis = axis->axisRect()->axis(QCPAxis::atBottom);
            axis->setLabel(valueTitle(m));
            axis->setBasePen(QPen(ToColor(q.Colour)));
            axis->setVisible(true);

            auto v = std::make_unique<TChartSeries>();
            v->Name = QString::fromStdString(m.ValueSeries);
            v->Kind = TChartSeriesKind::Line;
            v->Meta = i;
            v->Colour = q.Colour;
            v->ValueAxis = axis;
            // The raw value line has no plottable and stays inactive. It only holds the values
            // that the smoothed line, the error bars and the integration band are made from.
            v->Active = false;
            v->LegendText = legend;
            m.ValueIdx = AddSeries(std::move(v));

            auto sm = std::make_unique<TChartSeries>();
            sm->Name = QString::fromStdString(m.SmoothedSeries);
            sm->Kind = TChartSeriesKind::Line;
            sm->Meta = i;
            sm->Colour = q.Colour;
            sm->ValueAxis = axis;
            sm->Active = m.SmoothedVisible;
            sm->InLegend = m.VisibleInLegend;
            sm->LegendText = legend;
            sm->LineWidth = q.LineWidth;
            // SourceIdx needs m.ValueIdx, so the value series must be added first. SyncLines, run
            // from updateView, later resets the period from the combo box.
            sm->SourceIdx = m.ValueIdx;
            sm->SmoothingPeriod = cmbfltSmoothing->currentIndex() + 1;
            auto* g = new ChartKit::TChartGraph(keyAxis, axis);
            g->setAdaptiveSampling(true);
            sm->Plot = g;
            m.SmoothedIdx = AddSeries(std::move(sm));

            auto er = std::make_unique<TChartSeries>();
            er->Name = QString::fromStdString(m.ErrorSeries);
            er->Kind = TChartSeriesKind::ErrorBars;
            er->Meta = i;
            er->Colour = q.Colour;
            er->ValueAxis = axis;
            er->Active = m.ErrorBarsVisible;
            er->InLegend = m.VisibleInLegend;
            er->LegendText = Tr("Error Bars");
            er->Plot = new ChartKit::TThinErrorBars(keyAxis, axis);
            m.ErrorIdx = AddSeries(std::move(er));

            auto in = std::make_unique<TChartSeries>();
            in->Name = QString::fromStdString(m.IntegralSeries);
            in->Kind = TChartSeriesKind::Area;
            in->Meta = i;
            in->Colour = q.Colour;
            in->Transparency = 50;
            in->ValueAxis = axis;
            in->Active = m.IntegralVisible;
            in->InLegend = m.VisibleInLegend;
            in->LegendText = Tr("Integration Range");
            in->Plot = new ChartKit::TStepBands(keyAxis, axis);
            m.IntegralIdx = AddSeries(std::move(in));
            continue;
        }

        auto s = std::make_unique<TChartSeries>();
        s->Name = QString::fromStdString(m.ValueSeries);
        s->Meta = i;
        s->Colour = q.Colour;
        s->Active = m.Visible;
        s->InLegend = m.VisibleInLegend;
        s->LegendText = legend;
        s->Transparency = q.Transparency;
        s->LineWidth = q.LineWidth;
        // Bands, breaks and the window become stepped areas on the left axis against the main x
        // axis. Every other kind is a line on its own axis, and that axis also takes the
        // quantity's title and colour.
        switch (q.Kind) {
        case TQuantityKind::Band:
        case TQuantityKind::Breaks:
        case TQuantityKind::Window:
            axis = LeftAxis();
            keyAxis = chtMain->xAxis;
            s->Kind = TChartSeriesKind::Area;
            s->Hatched = q.Kind == TQuantityKind::Breaks;
            s->Plot = new ChartKit::TStepBands(keyAxis, axis);
            // The evaluation window is always active, whatever m.Visible says.
            if (q.Kind == TQuantityKind::Window) s->Active = true;
            break;
        default: {
            s->Kind = TChartSeriesKind::Line;
            auto* g = new ChartKit::TChartGraph(keyAxis, axis);
            g->setAdaptiveSampling(true);
            s->Plot = g;
            axis->setLabel(valueTitle(m));
            axis->setBasePen(QPen(ToColor(q.Colour)));
            break;
        }
        }
        s->ValueAxis = axis;
        const int idx = AddSeries(std::move(s));
        // A non-radon quantity has a single series, so its smoothed index points at it too. It has
        // no error or integral series.
        m.ValueIdx = m.SmoothedIdx = idx;
        m.ErrorIdx = m.IntegralIdx = -1;
    }

    // Layers: bands at the back, lines above, as the series order gives.
    for (int i = 1; i < SeriesCount(); ++i) {
        TChartSeries& s = S(i);
        if (!s.Plot) continue;
        s.Plot->setAntialiased(false);
        // Legend entries follow the series order and are added only for series marked InLegend.
        if (s.InLegend) m_legend->Add(s.Plot, s.LegendText);
    }

    // New series: every axis is fitted to the records.
    m_builtFirst = m_builtCount = -1;
    // Resetting the built range makes updateView treat the records as new, so the climate axes are
    // rescaled.
    updateView(leftMax, rightMax);

    // A single record's highest point would stand on the top border, cut in
    // half: a little room above it.
    if (S(sIntegrationSet).Count() == 1) leftMax *= 1.15;
    // A logarithmic axis starts at 1 and reaches at least 10; a linear one runs from 0 to leftMax.
    // With one record and a leftMax of 200, the linear axis runs 0..230.
    LeftAxis()->setRange(LeftAxis()->scaleType() == QCPAxis::stLogarithmic ? 1.0 : 0.0,
                         std::max(leftMax, LeftAxis()->scaleType() == QCPAxis::stLogarithmic ? 10.0 : 0.0));
    // In the simple chart the right axis gets 5% headroom, so a rightMax of 400 gives 0..420. With
    // no PAEC value (rightMax 0) it falls back to 0..1.
    if (fSimpleChart && rightMax > 0) RightAxis()->setRange(0, rightMax * 1.05);
    else if (fSimpleChart) RightAxis()->setRange(0, 1);

    for (QCPAxis* a : {LeftAxis(), RightAxis()}) a->grid()->setVisible(true);
    LeftAxis()->setVisible(true);
    SetBottomAxisAutomatic();
    fNewFile = false;
}

// Refills every series from the displayed records through a TChartSeriesBuilder and raises leftMax
// and rightMax to the largest radon value on each side. The order is: the integration set, then
// bands and lines, then climate scaling, UpdateDataSet and SyncLines. The remaining plots are
// synced last, so they see the final arrays.
void TChartFrame::updateView(Real& leftMax, Real& rightMax)
{
    PrepareHeapForLargeData();
    const TChartSeriesBuilder b(*fMeasurementData, m_recordTimes, fCampaignStartIndex, fCampaignLength);
    const Integer first = b.First();
    const Integer last = b.End();  // exclusive
    const std::size_t n = std::size_t(b.Count());
    // Other records than last time: the climate axes fit them anew. A refill
    // of the same records keeps what the user made of the ranges.
    const bool otherRecords = m_builtFirst != fCampaignStartIndex || m_builtCount != fCampaignLength;
    // Stored before filling, so a later call over the same records counts as a refill.
    m_builtFirst = fCampaignStartIndex;
    m_builtCount = fCampaignLength;

    // The times every line runs over, and those of the bands: made once
    // and shared by the series.
    const TChartArray lineTimes(b.LineTimes());
    const TChartArray bandTimes(b.BandTimes());
    // Arrays other series may share where they hold the same numbers (the
    // record times are the line's times where no null point lies between
    // them; unpainted periods, bands and window all zeros). The plots are
    // handed their arrays again below, and a series painted in place gets
    // its own array first (TChartArray::Edit).
    std::vector<const TChartArray*> shareable{&lineTimes, &bandTimes};
    // Shares the array with the first earlier candidate that holds the same numbers. If none
    // matches, the array itself becomes a candidate for the arrays that follow.
    const auto share = [&shareable](TChartArray& a) {
        for (const TChartArray* o : shareable)
            if (a.ShareIfSame(*o)) return;
        shareable.push_back(&a);
    };

    // 1. integration set
    TChartSeries& s0 = S(sIntegrationSet);
    s0.X = b.RecordTimes();
    share(s0.X);
    {
        std::vector<double> marks;
        marks.reserve(n);
        // One mark per displayed record: 1.0 where fIntegral, indexed by absolute record number,
        // is set. UpdateDataSet turns these marks into band heights.
        for (Integer r = first; r < last; ++r) marks.push_back(fIntegral[std::size_t(r)] ? 1.0 : 0.0);
        s0.Y = std::move(marks);
    }
    // 2. breaks among the displayed records
    m_localBreaks = b.Breaks();

    for (int i = 1; i < QuantityCount; ++i) {
        const TMetaRecord& m = fMetaList[std::size_t(i)];
        if (!m.isValid || m.ValueIdx < 0) continue;
        const TMeasuredQuantity& q = MeasuredQuantity(i);
        if (IsRadonEntry(m, i)) {
            TChartSeries& v = S(m.ValueIdx);
            Real& mx = m.isPaec ? rightMax : leftMax;
            // BuildLine raises rightMax for a PAEC entry and leftMax otherwise.
            BuildLine(b, q, lineTimes, v, &mx);
            // The smoothed line follows in SyncLines, which sets its period.

            // The bars stand on the line's points, with its values.
            TChartSeries& er = S(m.ErrorIdx);
            // Assigned from the value series, so the bars stand on its times and values.
            er.X = v.X;
            er.Y = v.Y;
            {
                std::vector<double> e;
                e.reserve(b.LinePointCount());
                b.LineErrors(q, [&e](double pe) { e.push_back(pe); });
                er.Err = std::move(e);
            }

            TChartSeries& in = S(m.IntegralIdx);
            in.X.clear();
            in.Y.clear();
            if (!v.X.empty()) {
                std::vector<double> x;
                x.reserve(v.X.size() + 1);
                // The band gets one extra leading point, one record interval before the first line
                // point. Each step from in.X[k] to in.X[k+1] then covers the interval ending at
                // line point k: line times 10.5 and 10.6 with a 0.1-day interval give band times
                // 10.4, 10.5 and 10.6.
                x.push_back(v.X.front() - b.IntervalDays(first));
                x.insert(x.end(), v.X.begin(), v.X.end());
                in.X = std::move(x);
                share(in.X);
                // All zeros until UpdateDataSet raises the marked intervals, so at this point it
                // can share with any zero array of the same size.
                in.Y = std::vector<double>(in.X.size(), 0.0);
                share(in.Y);
            }
            continue;
        }
        TChartSeries& s = S(m.ValueIdx);
        switch (q.Kind) {
        case TQuantityKind::Band:
        case TQuantityKind::Window:
            b.Band(q, ChartKit::FullHeight, s.X, s.Y);
            share(s.X);
            share(s.Y);
            break;
        // Breaks come from the builder's own list and are not offered for sharing.
        case TQuantityKind::Breaks: b.BreakBands(ChartKit::FullHeight, s.X, s.Y); break;
        default: BuildLine(b, q, lineTimes, s, nullptr); break;
        }
    }
    if (otherRecords) ScaleClimateAxes();
    UpdateDataSet();
    // SyncLines syncs the line series itself. The loop below handles bands and bars, after
    // UpdateDataSet has set the integration heights.
    SyncLines();
    for (int i = 1; i < SeriesCount(); ++i)
        if (S(i).Kind != TChartSeriesKind::Line) SyncPlot(i);
}

// Fills one line's Y from the builder. For a series drawn as its own graph, the graph's points are
// built in the same pass. When max is given, it rises to the highest y; the -1 "no value" marker
// never lifts it, since both maxima start at 0 or above.
void TChartFrame::BuildLine(const TChartSeriesBuilder& b, const TMeasuredQuantity& q, const TChartArray& times,
                            TChartSeries& s, Real* max)
{
    // A drawn line gets its points straight into the graph's own container
    // in the same pass that fills the series; the times are the ones every
    // line shares.
    s.X = times;
    const std::size_t n = b.LinePointCount();
    std::vector<double> values;
    values.reserve(n);
    // A smoothed series gets its points from SmoothSeries instead, and the radon value series has
    // no plottable, so g is null for both.
    auto* g = s.SourceIdx < 0 ? qobject_cast<QCPGraph*>(s.Plot) : nullptr;
    QVector<QCPGraphData> pts;
    if (g) pts.reserve(qsizetype(n));
    b.Line(q, [&](double x, double y) {
        values.push_back(y);
        if (max && y > *max) *max = y;
        // "No value" is a gap, never a point at -1.
        if (g) pts.emplace_back(DaysToSeconds(x), IsNoValuePoint(q.MetaIndex, y) ? Nan : y);
    });
    s.Y = std::move(values);
    // Left false when no graph took the points, so the next SyncPlot builds them from X and Y.
    s.PointsInPlot = false;
    if (g) {
        g->data()->set(pts, true);  // shared, not copied
        s.PointsInPlot = true;
    }
}

void TChartFrame::SmoothSeries(int smoothedIndex)
{
    TChartSeries& sm = S(smoothedIndex);
    if (sm.SourceIdx < 0) return;
    const TChartSeries& v = S(sm.SourceIdx);
    sm.X = v.X;
    // Set false so the next SyncPlot pushes the new Y into the graph.
    sm.PointsInPlot = false;
    if (sm.SmoothingPeriod <= 1) {
        // An average over one record is its value: the line's own values,
        // "no value" a gap as in any average.
        if (std::find(v.Y.begin(), v.Y.end(), -1.0) == v.Y.end()) {
            // Without a -1 the values are shared as they are. Only when one occurs is a private
            // copy made, with NaN in its place.
            sm.Y = v.Y;
            return;
        }
        std::vector<double> y(v.Y.begin(), v.Y.end());
        std::replace(y.begin(), y.end(), -1.0, Nan);
        sm.Y = std::move(y);
        return;
    }
    sm.Y = ChartKit::CentredMovingAverage(v.Y, sm.SmoothingPeriod);
}

int TChartFrame::NearestPointIndex(int seriesIndex, double x) const
{
    // Out-of-range series give -1. LowerBound gives the starting position, and NearestPointAt
    // picks the nearer non-null neighbour.
    if (seriesIndex < 0 || seriesIndex >= SeriesCount()) return -1;
    const TChartSeries& s = S(seriesIndex);
    return NearestPointAt(s, x, ChartKit::LowerBound(s.X, x));
}

int TChartFrame::NearestPointAt(const TChartSeries& s, double x, int pos)
{
    // Walks forward from pos and back from pos-1, skipping null points. If only one side has a
    // point, that point wins. Returns -1 for an empty series or one whose points are all null.
    const int n = s.Count();
    if (n == 0) return -1;
    int next = pos;
    while (next < n && s.IsNull(next)) ++next;
    int prev = pos - 1;
    while (prev >= 0 && s.IsNull(prev)) --prev;
    if (prev < 0) return next < n ? next : -1;
    if (next >= n) return prev;
    // Ties go to the earlier point: with points at 10 and 12, x = 11 picks 10 and x = 11.1 picks
    // 12.
    return x <= (s.X[std::size_t(prev)] + s.X[std::size_t(next)]) / 2 ? prev : next;
}

// For each valid radon entry, the integration band takes the line value at the point nearest each
// marked record, and 0 at the point nearest each unmarked one.
void TChartFrame::UpdateDataSet()
{
    const TChartSeries& s0 = S(sIntegrationSet);
    const bool recordsInOrder = std::is_sorted(s0.X.begin(), s0.X.end());
    for (int i : QuantitiesOfKind(TQuantityKind::Radon)) {
        const TMetaRecord& m = fMetaList[std::size_t(i)];
        if (!m.isValid || !IsRadonEntry(m, i) || m.IntegralIdx < 0) continue;
        const TChartSeries& v = S(m.ValueIdx);
        TChartSeries& in = S(m.IntegralIdx);
        // Records and points in time order: one walk finds every record's
        // point. A set with disordered time stamps is searched as before.
        const bool walk = recordsInOrder && std::is_sorted(v.X.begin(), v.X.end());
        // pos only moves forward, so one pass over the line points serves every record instead of
        // one search per record. This needs both arrays sorted, hence the checks above.
        int pos = 0;
        for (int j = 0; j < s0.Count(); ++j) {
            const double x = s0.X[std::size_t(j)];
            int k;
            if (walk) {
                while (pos < v.Count() && v.X[std::size_t(pos)] < x) ++pos;
                k = NearestPointAt(v, x, pos);
            } else {
                k = NearestPointIndex(m.ValueIdx, x);
            }
            // Skips -1 (no non-null point); the upper bound keeps writes within the band's
            // heights.
            if (k < 0 || k >= int(in.Y.size())) continue;
            // Because in.X is shifted by one point, height k is the step ending at line point k. A
            // marked record therefore raises its nearest point's interval to that point's value.
            const double y = s0.Y[std::size_t(j)] == 1.0 ? v.Y[std::size_t(k)] : 0.0;
            // Written only where it changes: unpainted series keep sharing.
            if (!(in.Y[std::size_t(k)] == y)) in.Y.Edit()[std::size_t(k)] = y;
        }
    }
    // Exactly one displayed record turns point marks on for the lines; any other count turns them
    // off.
    ApplyMarks(s0.Count() == 1);
}

void TChartFrame::ApplyMarks(bool show)
{
    for (int i = 1; i < SeriesCount(); ++i) {
        TChartSeries& s = S(i);
        // Only lines carry marks. Other kinds are just set false, without a resync.
        const bool marks = show && s.Kind == TChartSeriesKind::Line;
        // Only series whose mark state changes are synced again.
        if (s.MarksVisible == marks) continue;
        s.MarksVisible = marks;
        if (s.Kind == TChartSeriesKind::Line) SyncPlot(i);
    }
}

void TChartFrame::cmbfltSmoothingChange()
{
    SyncLines();
}

void TChartFrame::SyncLines()
{
    PrepareHeapForLargeData();
    // currentIndex is -1 when nothing is selected; that case is treated as item 0.
    const int item = std::max(0, cmbfltSmoothing->currentIndex());
    for (int i = 1; i < SeriesCount(); ++i) {
        TMetaRecord meta;
        // Series with no valid meta entry (index 0 among them) and non-line kinds (error bars,
        // integration range) are left alone.
        if (!GetMetaRecordOfSeries(i, meta) || !meta.isValid) continue;
        TChartSeries& s = S(i);
        if (s.Kind != TChartSeriesKind::Line) continue;
        // Item 0 draws straight, unsmoothed lines. Any other item n draws curves and gives
        // smoothed series a period of n: item 4 averages over four records, and item 1 has a
        // period of 1.
        s.Curve = item != 0;
        if (s.SourceIdx >= 0) {
            s.SmoothingPeriod = item == 0 ? 1 : item;
            SmoothSeries(i);
        }
        SyncPlot(i);
    }
}

void TChartFrame::SetEvaluationWindow(const TPeriod& value)
{
    FEvaluationWindow = value;
    const TMetaRecord& m = fMetaList[miEvalWindow];
    if (m.isValid && m.ValueIdx > 0 && m.ValueIdx < SeriesCount()) {
        TChartSeries& s = S(m.ValueIdx);
        // Edit gives this series its own array before painting, so arrays it shared stay
        // unchanged.
        std::vector<double>& y = s.Y.Edit();
        // Inside [start, end) the height is 0 and elsewhere it is full height, so the area covers
        // what lies outside the window. For a window from day 10 to 12, points at 9, 10 and 12 get
        // full, 0 and full.
        for (std::size_t k = 0; k < s.X.size() && k < y.size(); ++k)
            y[k] = (value.StartDateTime <= s.X[k] && s.X[k] < value.EndDateTime) ? 0.0 : ChartKit::FullHeight;
        SyncPlot(m.ValueIdx);
    }
    RequestReplot();
}

// Only the marks of series 0 change here; fIntegral is not written. The marks are cleared, each
// period marks the displayed records it spans, UpdateDataSet turns them into heights, and the
// integration plots are resynced.
void TChartFrame::SetExtendedIntegrSet(const TIntegrationSet& periods)
{
    TChartSeries& s0 = S(sIntegrationSet);
    std::vector<double>& marks = s0.Y.Edit();
    std::fill(marks.begin(), marks.end(), 0.0);
    const int count = s0.Count();
    if (count > 0 && !fMeasurementData->Data.empty()) {
        const TDateTime t0 = s0.X.front();
        const auto& recs = fMeasurementData->Data;
        for (const TPeriod& p : periods) {
            Integer firstRec;
            // A period starting at or before the first shown record begins at the campaign start.
            if (p.StartDateTime <= t0) {
                firstRec = fCampaignStartIndex;
            } else {
                // The record nearest the start belongs to the period only
                // when it opens a campaign, as in the statistics.
                const Integer nearest = GetNearestIndex(m_recordTimes, p.StartDateTime);
                firstRec = nearest;
                if (nearest >= 0 && nearest < Integer(recs.size()) && !recs[std::size_t(nearest)].SampleStartPoint)
                    ++firstRec;
            }
            const Integer lastRec = GetNearestIndex(m_recordTimes, p.EndDateTime);
            // Only the shown points exist: marks stay within them.
            const Integer a = std::max<Integer>(firstRec - fCampaignStartIndex, 0);
            // Record numbers become display positions, clamped to the shown range. With a campaign
            // start of 100 and 50 shown records, records 95..180 mark positions 0..49. A period
            // wholly before or after the shown records leaves a > b and marks nothing.
            const Integer b = std::min<Integer>(lastRec - fCampaignStartIndex, count - 1);
            for (Integer j = a; j <= b; ++j) marks[std::size_t(j)] = 1.0;
        }
    }
    UpdateDataSet();
    // Only the integration bands are resynced; no other plot reads these marks.
    for (int i : QuantitiesOfKind(TQuantityKind::Radon))
        if (fMetaList[std::size_t(i)].isValid && fMetaList[std::size_t(i)].IntegralIdx > 0)
            SyncPlot(fMetaList[std::size_t(i)].IntegralIdx);
    RequestReplot();
}

// Turns each run of set fIntegral flags over all records, not only the displayed ones, into one
// period. The period runs from one step before the run's first record to the time of its last
// record: records 5..8 set, with the rest clear, give a single period.
TIntegrationSet TChartFrame::extendedIntegrSet() const
{
    TIntegrationSet result;
    const auto& recs = fMeasurementData->Data;
    // Only indices present in both the records and the flags are read.
    const std::size_t n = std::min(recs.size(), fIntegral.size());
    TDateTime start = 0;
    bool open = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (!fIntegral[i]) continue;
        if (i == 0 || !fIntegral[i - 1]) {
            try {
                start = StepTime(*fMeasurementData, m_recordTimes, -1, RecordTime(Integer(i)));
            } catch (const std::exception&) {
                // If stepping back fails, the start falls back to the record time minus its
                // SampleInterval, converted from minutes to days at 1440 per day: 30 minutes is
                // about 0.0208 days.
                start = RecordTime(Integer(i)) - recs[i].SampleInterval / 1440.0;
            }
            open = true;
        }
        // A run closes at the last index or before a clear flag. A run of one record opens and
        // closes on the same index.
        if (open && (i + 1 == n || !fIntegral[i + 1])) {
            result.push_back({start, RecordTime(Integer(i))});
            open = false;
        }
    }
    return result;
}
