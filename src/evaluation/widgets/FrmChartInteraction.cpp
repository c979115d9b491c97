// The chart frame and the user: the cursor line, painting integration
// ranges with Shift or Ctrl, double-clicks, the popup menu, the legend's
// check boxes, and the signals that tell the main window.

#include "FrmChart.h"

#include "BusyCursor.h"
#include "FrmChartShared.h"
#include "Guarded.h"
#include "uTagLabel.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <utility>

using namespace FrmChartShared;

namespace {

// Sees every event of the application, for key releases and focus changes
// that happen outside the chart.
class TAppEventWatch : public QObject {
public:
    TAppEventWatch(QObject* parent, std::function<void(QObject*, QEvent*)> f) : QObject(parent), m_f(std::move(f)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        m_f(watched, event);
        return false;
    }

private:
    std::function<void(QObject*, QEvent*)> m_f;
};

}  // namespace

void TChartFrame::WatchApplicationEvents()
{
    m_appWatch = new TAppEventWatch(this, [this](QObject* watched, QEvent* event) { WatchApplication(watched, event); });
    qApp->installEventFilter(m_appWatch);
}

// ---------------------------------------------------------------------------
// Cursor line

void TChartFrame::SetHideToolsCursor(bool value)
{
    fHideToolsCursor = value;
    if (value) ShowCursorLine(false);
}

void TChartFrame::SetCursorToolActive(bool active)
{
    if (active == m_cursorToolActive) return;
    if (!active) {
        m_cursorWanted = m_cursorWanted || m_cursorLine->visible();
        m_cursorToolActive = false;
        ShowCursorLine(false);
        return;
    }
    m_cursorToolActive = true;
    // Back from a dialog (Save chart) or another program with the mouse
    // still over the chart: the line stands under it at once, not only
    // after the mouse has moved.
    if (m_cursorWanted && m_lastMouse) RefreshCursor();
}

bool TChartFrame::CursorVisible() const { return m_cursorLine->visible(); }

double TChartFrame::CursorLineX() const { return m_cursorLine->point1->coords().x(); }

void TChartFrame::ShowCursorLine(bool show, double keySeconds)
{
    const bool visible = show && m_cursorToolActive && !fHideToolsCursor;
    if (visible) {
        m_cursorKey = keySeconds;
        PlaceCursorLine();
    }
    if (visible) m_cursorWanted = false;
    if (!visible && !m_cursorLine->visible()) return;
    m_cursorLine->setVisible(visible);
    ReplotCursorOnly();
}

void TChartFrame::PlaceCursorLine()
{
    const double px = chtMain->xAxis->coordToPixel(m_cursorKey);
    const QRect plot = PlotRect();
    m_cursorLine->point1->setCoords(px, plot.top());
    m_cursorLine->point2->setCoords(px, plot.bottom());
}

void TChartFrame::ReplotCursorOnly()
{
    // A replot on its way draws the cursor too.
    if (!m_plot->ReplotPending()) m_cursorLayer->replot();
}

void TChartFrame::RefreshCursor()
{
    if (!m_lastMouse) return;
    m_cursorOnly = true;
    chtMainMouseMove(Qt::NoModifier, Qt::NoButton, m_lastMouse->x(), m_lastMouse->y());
    m_cursorOnly = false;
}

bool TChartFrame::OnAxis(int x, int y, bool drawFirst) const
{
    // An axis knows where it lies only once it has been drawn.
    if (drawFirst && m_plot->ReplotPending()) chtMain->replot();
    for (QCPAxisRect* r : {m_lower, m_upper}) {
        if (!r->visible()) continue;
        for (QCPAxis* a : r->axes())
            if (a->visible() && a->selectTest(QPointF(x, y), false) >= 0) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Signals

bool TChartFrame::IsForeground() const
{
    if (m_foreground) return m_foreground();
    return QGuiApplication::applicationState() == Qt::ApplicationActive || QApplication::activeWindow() != nullptr;
}

void TChartFrame::Send(void (ISignalToMain::*op)(TSenderHandle))
{
    if (!FAllowSignal || !m_signalTarget) return;
    // A cursor move that has not been told yet happened before this.
    if (m_chartIndexPending) FlushChartIndexSignal();
    (m_signalTarget->*op)(this);
}

void TChartFrame::SendChartIndexChanged(bool coalesce)
{
    if (!FAllowSignal || !m_signalTarget) return;
    if (!coalesce) {
        m_chartIndexPending = false;
        m_chartIndexTimer->stop();
        m_signalTarget->ChartIndexChanged(this);
        return;
    }
    // Cursor moves arrive faster than a spectrum can be drawn: tell only the
    // latest record, once the event queue is empty.
    m_chartIndexPending = true;
    if (!m_chartIndexTimer->isActive()) m_chartIndexTimer->start();
}

void TChartFrame::FlushChartIndexSignal()
{
    if (!m_chartIndexPending) return;
    m_chartIndexPending = false;
    m_chartIndexTimer->stop();
    if (FAllowSignal && m_signalTarget) m_signalTarget->ChartIndexChanged(this);
}

// ---------------------------------------------------------------------------
// Mouse and keyboard

void TChartFrame::PaintRange(Qt::KeyboardModifiers shift, int dataIdx, int visIdx)
{
    const bool sh = ShiftHeld(shift);
    const bool ct = CtrlHeld(shift);
    if (!sh && !ct) {
        fMinDataIdx = fMaxDataIdx = dataIdx;
        fMinVisualIdx = fMaxVisualIdx = visIdx;
        return;
    }
    if (dataIdx < fMinDataIdx) {
        fMinDataIdx = dataIdx;
        fMinVisualIdx = visIdx;
    } else if (dataIdx > fMaxDataIdx) {
        fMaxDataIdx = dataIdx;
        fMaxVisualIdx = visIdx;
    }
    m_painting = true;
    const auto apply = [&](bool add) {
        for (Integer r = fCampaignStartIndex + fMinDataIdx; r <= fCampaignStartIndex + fMaxDataIdx; ++r)
            if (r >= 0 && r < Integer(fIntegral.size())) fIntegral[std::size_t(r)] = add ? 1 : 0;
        for (int i : QuantitiesOfKind(TQuantityKind::Radon)) {
            const TMetaRecord& m = fMetaList[std::size_t(i)];
            if (!m.isValid || !m.isRadonValue || m.IntegralIdx <= 0) continue;
            TChartSeries& in = S(m.IntegralIdx);
            const TChartSeries& v = S(m.ValueIdx);
            for (int k = std::max(0, fMinVisualIdx); k <= fMaxVisualIdx && k < int(in.Y.size()) && k < v.Count(); ++k)
                in.Y.Edit()[std::size_t(k)] = add ? v.Y[std::size_t(k)] : 0.0;
            SyncPlot(m.IntegralIdx);
        }
    };
    if (sh) apply(true);
    if (ct) apply(false);
    chtMain->replot(QCustomPlot::rpQueuedReplot);
}

void TChartFrame::EndPainting()
{
    if (!m_painting) return;
    m_painting = false;
    Send(&ISignalToMain::IntegrationSetChanged);
}

void TChartFrame::chtMainMouseMove(Qt::KeyboardModifiers shift, Qt::MouseButtons buttons, int x, int y)
{
    if (SeriesCount() == 0 || !PlotRect().contains(x, y)) {
        ShowCursorLine(false);
        m_cursorWanted = false;
        return;
    }
    if (!IsForeground()) return;
    // Shift and Ctrl were released somewhere we did not see: the painted
    // range is pending, tell it now.
    if (m_painting && !m_cursorOnly && !ShiftHeld(shift) && !CtrlHeld(shift)) EndPainting();
    const double keySeconds = chtMain->xAxis->pixelToCoord(x);
    ShowCursorLine(true, keySeconds);
    if (!chtMain->hasFocus()) chtMain->setFocus(Qt::MouseFocusReason);

    const double X = ChartDays(keySeconds);
    const int dataIdx = NearestPointIndex(sIntegrationSet, X);
    int visIdx = 0;
    for (int i = 1; i < QuantityCount; ++i)
        if (fMetaList[std::size_t(i)].isValid && fMetaList[std::size_t(i)].ValueIdx > 0) {
            visIdx = std::max(0, NearestPointIndex(fMetaList[std::size_t(i)].ValueIdx, X));
            break;
        }
    BuildAnnotation(visIdx);

    const bool noButton = !(buttons & (Qt::LeftButton | Qt::RightButton));
    bool hasRadon = false;
    for (int i : QuantitiesOfKind(TQuantityKind::Radon)) {
        const TMetaRecord& m = fMetaList[std::size_t(i)];
        if (m.isValid && m.isRadonValue && m.ValueIdx > 0 && S(m.ValueIdx).Count() > 0) hasRadon = true;
    }
    // A Shift- or Ctrl-click on an axis changes its range; the moves on the
    // way to the click must not paint the record under the axis line.
    if (hasRadon && noButton && dataIdx >= 0 && !m_cursorOnly &&
        !OnAxis(x, y, ShiftHeld(shift) || CtrlHeld(shift))) PaintRange(shift, dataIdx, visIdx);

    if (dataIdx >= 0) {
        lblAnno->MeasureCaption();
        m_annotationKey = keySeconds;
        PlaceAnnotation();
        // The panel grows with the lines (a refresh may have found the
        // program in the background and built no annotation).
        const int annoHeight = std::max(20, lblAnno->height() + 5);
        if (pnlAnno->minimumHeight() != annoHeight || pnlAnno->maximumHeight() != annoHeight)
            pnlAnno->setFixedHeight(annoHeight);
        lblAnno->raise();
        lblAnno->update();
        fChartIndex = dataIdx;
        SendChartIndexChanged(true);
    }
}

void TChartFrame::chtMainKeyUp(int key, Qt::KeyboardModifiers)
{
    // Ctrl and Shift also hold the program's shortcuts (Ctrl+P, Ctrl+S...)
    // while the chart has the focus: only a release that ends a painted
    // period changes the integration set, and with it the statistics.
    if ((key != Qt::Key_Control && key != Qt::Key_Shift) || !m_painting) return;
    BusyCursor hourglass;
    EndPainting();
}

void TChartFrame::chtMainDblClick(Qt::KeyboardModifiers shift, int x, int y)
{
    const QRect lr = m_lower->rect();
    const int leftLine = lr.left();
    QCPAxis* right = RightAxis();
    const QRect rr = right->axisRect()->rect();
    const int rightLine = rr.right();
    if (x >= leftLine - 30 && x <= leftLine && y >= lr.top() && y <= lr.bottom()) AutoScaleRadonAxis(false);
    if (x >= rightLine && x <= rightLine + 30 && y >= rr.top() && y <= rr.bottom()) AutoScaleRadonAxis(true);

    const QRect plot = PlotRect();
    if (!(x > plot.left() && x < plot.right() && y > plot.top() && y < plot.bottom())) return;
    BusyCursor hourglass;
    StoreSeriesState();

    const TChartSeries& s0 = S(sIntegrationSet);
    if (s0.Count() == 0) return;
    const double dt = fDateTime;
    const std::vector<TPeriod>& breaks = fBreaks;
    const int n = int(breaks.size());
    int firstPos = -1, lastPos = -1;
    bool found = false;
    if (n == 0) {
        // No breaks: the segment is every displayed record.
        firstPos = 0;
        lastPos = s0.Count() - 1;
        found = true;
    } else {
        for (int sgm = 0; sgm <= n; ++sgm) {
            const double a = sgm == 0 ? s0.X.front() : breaks[std::size_t(sgm) - 1].EndDateTime;
            const double b = sgm == n ? s0.X.back() : breaks[std::size_t(sgm)].StartDateTime;
            if (a <= dt && dt < b) {
                firstPos = ExactIndex(s0.X, a);
                lastPos = ExactIndex(s0.X, b);
                found = firstPos >= 0 && lastPos >= firstPos;
                break;
            }
        }
    }
    if (!found) {
        // Outside every segment: a plain refill.
        Real l = 1.0, r = 0.0;
        updateView(l, r);
        chtMain->replot();
        return;
    }
    const bool ct = CtrlHeld(shift);
    const bool sh = ShiftHeld(shift);
    if (ct || sh) {
        for (int i : QuantitiesOfKind(TQuantityKind::Radon)) {
            const TMetaRecord& m = fMetaList[std::size_t(i)];
            if (!m.isValid || !m.isRadonValue || m.IntegralIdx <= 0) continue;
            TChartSeries& in = S(m.IntegralIdx);
            const TChartSeries& v = S(m.ValueIdx);
            if (in.Count() == 0) continue;
            for (int p = firstPos; p <= lastPos; ++p) {
                const int k = NearestPointIndex(m.IntegralIdx, s0.X[std::size_t(p)]);
                if (k < 1 || k - 1 >= int(in.Y.size())) continue;
                in.Y.Edit()[std::size_t(k) - 1] = ct ? 0.0 : (k - 1 < v.Count() ? v.Y[std::size_t(k) - 1] : 0.0);
            }
        }
        for (int p = firstPos; p <= lastPos; ++p) {
            const Integer r = fCampaignStartIndex + p;
            if (r >= 0 && r < Integer(fIntegral.size())) fIntegral[std::size_t(r)] = ct ? 0 : 1;
        }
        for (int i : QuantitiesOfKind(TQuantityKind::Radon))
            if (fMetaList[std::size_t(i)].isValid && fMetaList[std::size_t(i)].IntegralIdx > 0)
                SyncPlot(fMetaList[std::size_t(i)].IntegralIdx);
        // The segment is painted: releasing the key tells the main window.
        m_painting = true;
        SendChartIndexChanged(false);
    } else {
        if (AllDisplayed()) {
            fCampaignStartIndex = firstPos;
            fCampaignLength = lastPos - firstPos + 1;
        }
        Real l = 1.0, r = 0.0;
        updateView(l, r);
        LeftAxis()->setRangeUpper(l);
        if (fSimpleChart) RightAxis()->setRangeUpper(r > 0 ? r : 1.0);
        Send(&ISignalToMain::CampaignSelected);
    }
    chtMain->replot();
}

void TChartFrame::chtMainMouseDown(QWidget* sender, Qt::MouseButton button, int x, int y)
{
    if (button != Qt::RightButton) return;
    if (PlotRect().contains(x, y)) return;  // the right button zooms inside the plot
    const QWidget* w = sender ? sender : chtMain;
    pmChart->popup(w->mapToGlobal(QPoint(x, y)));
}

void TChartFrame::chtMainClickLegend()
{
    StoreSeriesState();
    RefreshChart();
}

void TChartFrame::StoreSeriesState()
{
    for (int i = 1; i < QuantityCount; ++i) {
        TMetaRecord& m = fMetaList[std::size_t(i)];
        const auto ok = [&](int idx) { return idx > 0 && idx < SeriesCount(); };
        if (m.isValid && IsRadonEntry(m, i) && ok(m.ValueIdx) && ok(m.SmoothedIdx) && ok(m.ErrorIdx) &&
            ok(m.IntegralIdx)) {
            const TChartSeries& v = S(m.ValueIdx);
            const TChartSeries& sm = S(m.SmoothedIdx);
            const TChartSeries& er = S(m.ErrorIdx);
            const TChartSeries& in = S(m.IntegralIdx);
            m.Visible = v.Active || sm.Active;
            m.LegendTitle = v.LegendText.toStdString();
            m.SmoothedVisible = sm.Active;
            m.ErrorBarsVisible = er.Active;
            m.IntegralVisible = in.Active;
            m.VisibleInLegend = in.InLegend;
            m.VisibleInAnnotation = v.Active || sm.Active || er.Active || in.Active;
        } else if (m.isValid && m.VisibleInLegend && ok(m.ValueIdx)) {
            const TChartSeries& s = S(m.ValueIdx);
            m.Visible = s.Active;
            if (i != miMovement) m.VisibleInAnnotation = s.Active;
            m.VisibleInLegend = s.InLegend;
            m.LegendTitle = s.LegendText.toStdString();
        } else if (!m.isValid) {
            m.Visible = m.VisibleInLegend = m.VisibleInAnnotation = m.isRadonValue = false;
            m.ErrorBarsVisible = m.IntegralVisible = m.SmoothedVisible = false;
            m.Name.clear();
            m.PhysUnit.clear();
            m.AxisTitle.clear();
            m.AnnoTitle.clear();
            m.ValueSeries.clear();
            m.ErrorSeries.clear();
            m.SmoothedSeries.clear();
            m.IntegralSeries.clear();
            m.ValueFormatString.clear();
            m.ErrorFormatString.clear();
            m.ValueIdx = m.ErrorIdx = m.SmoothedIdx = m.IntegralIdx = -1;
        }
    }
    Send(&ISignalToMain::MetaListChanged);
}

void TChartFrame::WatchApplication(QObject* watched, QEvent* event)
{
    if (!m_painting || watched == chtMain) return;
    Guarded([&] {
        // Shift or Ctrl released over another widget or window, or the
        // program lost the foreground.
        if (event->type() == QEvent::KeyRelease) {
            auto* e = static_cast<QKeyEvent*>(event);
            if (!e->isAutoRepeat() && (e->key() == Qt::Key_Shift || e->key() == Qt::Key_Control)) EndPainting();
        } else if (event->type() == QEvent::ApplicationDeactivate ||
                   (event->type() == QEvent::ApplicationStateChange &&
                    QGuiApplication::applicationState() != Qt::ApplicationActive)) {
            EndPainting();
        }
    });
}

bool TChartFrame::eventFilter(QObject* watched, QEvent* event)
{

    Guarded([&] {
        if (watched == chtMain) {
            switch (event->type()) {
            case QEvent::MouseMove: {
                auto* e = static_cast<QMouseEvent*>(event);
                const QPoint p = e->position().toPoint();
                m_lastMouse = p;
                chtMainMouseMove(e->modifiers(), e->buttons(), p.x(), p.y());
                break;
            }
            case QEvent::MouseButtonRelease:
                // A zoom ends here: the cursor is placed again at this point.
                m_lastMouse = static_cast<QMouseEvent*>(event)->position().toPoint();
                break;
            case QEvent::MouseButtonDblClick: {
                auto* e = static_cast<QMouseEvent*>(event);
                if (e->button() == Qt::LeftButton) {
                    const QPoint p = e->position().toPoint();
                    chtMainDblClick(e->modifiers(), p.x(), p.y());
                }
                break;
            }
            case QEvent::MouseButtonPress: {
                auto* e = static_cast<QMouseEvent*>(event);
                const QPoint p = e->position().toPoint();
                chtMainMouseDown(chtMain, e->button(), p.x(), p.y());
                break;
            }
            case QEvent::KeyRelease: {
                auto* e = static_cast<QKeyEvent*>(event);
                if (!e->isAutoRepeat()) chtMainKeyUp(e->key(), e->modifiers());
                break;
            }
            case QEvent::FocusOut:
                // Focus went elsewhere while painting: nothing may stay
                // painted without being evaluated.
                EndPainting();
                break;
            case QEvent::Leave:
                // Also when a menu or a dialog (Save chart) comes over the
                // chart: the line is wanted back when it goes.
                m_cursorWanted = m_cursorWanted || m_cursorLine->visible();
                m_lastMouse.reset();
                ShowCursorLine(false);
                break;
            case QEvent::Enter: {
                // The menu or dialog has gone: the line returns under the
                // mouse at once (or when the window is active again).
                m_lastMouse = static_cast<QEnterEvent*>(event)->position().toPoint();
                if (m_cursorWanted) RefreshCursor();
                break;
            }
            default: break;
            }
            return;
        }
        if (watched == pnlAnno && event->type() == QEvent::MouseButtonPress) {
            auto* e = static_cast<QMouseEvent*>(event);
            const QPoint p = e->position().toPoint();
            chtMainMouseDown(pnlAnno, e->button(), p.x(), p.y());
        }
        // A narrower chart (the dock panel opened or grew) keeps the
        // annotation inside, beside the line.
        if (watched == pnlAnno && event->type() == QEvent::Resize) PlaceAnnotation();
    });
    return false;
}
