// The chart frame's plot and series: the deferred replot and the points of
// one series.

#include "FrmChartPlot.h"

#include "FrmChartShared.h"

#include <cmath>

using namespace FrmChartShared;

bool TChartSeries::IsNull(int i) const
{
    return i < 0 || i >= int(Y.size()) || std::isnan(Y[std::size_t(i)]);
}

double ChartSeconds(TDateTime t) { return DaysToSeconds(t); }
TDateTime ChartDays(double seconds) { return DaysToSeconds.Inverse(seconds); }

// ---------------------------------------------------------------------------
// The plot

TChartPlot::TChartPlot(QWidget* parent) : QCustomPlot(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_pending && isVisible()) replot();
    });
    // Any replot draws what was pending.
    QObject::connect(this, &QCustomPlot::beforeReplot, this, [this] {
        m_pending = false;
        m_timer.stop();
    });
}

void TChartPlot::ReplotLater()
{
    m_pending = true;
    if (isVisible()) m_timer.start();
}

void TChartPlot::resizeEvent(QResizeEvent*)
{
    // Positions are known at once; the drawing waits until the resizes of
    // one layout are all through (the paint buffers are made once).
    setViewport(rect());
    LayoutNow();
    ReplotLater();
}

void TChartPlot::showEvent(QShowEvent* event)
{
    QCustomPlot::showEvent(event);
    if (m_pending) m_timer.start();
}

void TChartPlot::paintEvent(QPaintEvent* event)
{
    if (m_pending) replot(rpQueuedRefresh);
    QCustomPlot::paintEvent(event);
}

void TChartPlot::updateLayout()
{
    QCustomPlot::updateLayout();
    // A pass can change what the next one finds (ticks, the legend's size);
    // a few passes settle it.
    for (int pass = 0; pass < 3 && LayoutAgain && LayoutAgain(); ++pass) QCustomPlot::updateLayout();
}
