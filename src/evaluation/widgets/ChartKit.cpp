#include "ChartKit.h"

#include "Format.h"
#include "Localizer.h"
#include "ModelTable.h"
#include "Prompts.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace ChartKit {

namespace {

bool IsGap(double v, double noValue) { return std::isnan(v) || v == noValue; }

// Pixel y of a value inside the rect, clamped to it; values at or below 0 on
// a log axis sit at the bottom, so bands stay visible there.
double ClampedPixel(const QCPAxis* axis, const QRect& rect, double v)
{
    if (v >= FullHeight) return rect.top();
    if (axis->scaleType() == QCPAxis::stLogarithmic && v <= 0) return rect.bottom();
    const double p = axis->coordToPixel(v);
    if (!std::isfinite(p)) return rect.bottom();
    return std::clamp(p, double(rect.top()), double(rect.bottom() + 1));
}

}  // namespace

std::vector<double> CentredMovingAverage(const std::vector<double>& y, int period, double noValue)
{
    const int n = int(y.size());
    std::vector<double> out(y.size(), std::numeric_limits<double>::quiet_NaN());
    if (period < 1) period = 1;
    // Prefix sums of the values and of their count, gaps left out.
    std::vector<double> sum(std::size_t(n) + 1, 0.0);
    std::vector<int> cnt(std::size_t(n) + 1, 0);
    for (int i = 0; i < n; ++i) {
        const bool gap = IsGap(y[std::size_t(i)], noValue);
        sum[std::size_t(i) + 1] = sum[std::size_t(i)] + (gap ? 0.0 : y[std::size_t(i)]);
        cnt[std::size_t(i) + 1] = cnt[std::size_t(i)] + (gap ? 0 : 1);
    }
    for (int i = 0; i < n; ++i) {
        if (IsGap(y[std::size_t(i)], noValue)) continue;
        const int lo = std::max(0, i - period / 2);
        const int hi = std::min(n - 1, i - period / 2 + period - 1);
        const int c = cnt[std::size_t(hi) + 1] - cnt[std::size_t(lo)];
        if (c > 0) out[std::size_t(i)] = (sum[std::size_t(hi) + 1] - sum[std::size_t(lo)]) / c;
    }
    return out;
}

int LowerBound(const std::vector<double>& keys, double x)
{
    return int(std::lower_bound(keys.begin(), keys.end(), x) - keys.begin());
}

// ---------------------------------------------------------------------------
// TStepBands

TStepBands::TStepBands(QCPAxis* keyAxis, QCPAxis* valueAxis) : QCPAbstractPlottable(keyAxis, valueAxis)
{
    setPen(Qt::NoPen);
}

void TStepBands::SetSource(const std::vector<double>* keys, const std::vector<double>* values, TKeyTransform t)
{
    m_keys = keys;
    m_values = values;
    m_t = t;
}

QCPRange TStepBands::getKeyRange(bool& foundRange, QCP::SignDomain) const
{
    foundRange = m_keys && !m_keys->empty();
    if (!foundRange) return {};
    return QCPRange(m_t(m_keys->front()), m_t(m_keys->back()));
}

QCPRange TStepBands::getValueRange(bool& foundRange, QCP::SignDomain, const QCPRange&) const
{
    // Bands follow the axis; they never take part in automatic scaling.
    foundRange = false;
    return {};
}

void TStepBands::draw(QCPPainter* painter)
{
    m_lastShapes = 0;
    QCPAxis* ka = keyAxis();
    QCPAxis* va = valueAxis();
    if (!ka || !va || !m_keys || !m_values) return;
    const std::vector<double>& k = *m_keys;
    const std::vector<double>& v = *m_values;
    const int n = int(std::min(k.size(), v.size()));
    if (n < 2) return;
    const QRect rect = clipRect();
    // Visible steps only: from the step before the range start to the one
    // that begins after its end.
    const double lo = m_t.Inverse(ka->range().lower);
    const double hi = m_t.Inverse(ka->range().upper);
    int first = std::max(0, LowerBound(k, lo) - 1);
    int last = std::min(n - 2, LowerBound(k, hi));
    if (first > last) return;

    // Rasterise to pixel columns first: each column keeps the tallest step
    // that touches it. Work and shapes stay bounded by the plot width, not
    // by the number of records. A column notes the highest and the lowest
    // height that touches it, and only those two become pixels: on any
    // axis, one of them is the tallest on screen.
    const int left = rect.left();
    const int width = rect.width() + 2;
    if (width <= 0) return;
    m_highest.assign(std::size_t(width), -std::numeric_limits<double>::infinity());
    m_lowest.assign(std::size_t(width), std::numeric_limits<double>::infinity());
    // A band has a step per record and most steps are empty (a height of
    // 0): they are passed over eight at a time before anything is computed
    // for them. Any other bit pattern stops the skip and is looked at below.
    const double* heights = v.data();
    const auto allZero = [heights](int from) {
        std::uint64_t bits = 0;
        for (int j = 0; j < 8; ++j) bits |= std::bit_cast<std::uint64_t>(heights[from + j]);
        return bits == 0;
    };
    // A step starts where the one before it ended: its pixel is known.
    int knownKey = -1;
    double knownPixel = 0;
    const auto pixel = [&](int i) {
        if (i != knownKey) {
            knownKey = i;
            knownPixel = ka->coordToPixel(m_t(k[std::size_t(i)]));
        }
        return knownPixel;
    };
    const double leftEdge = left - 1.0;
    const double rightEdge = left + width + 1.0;
    for (int i = first; i <= last; ++i) {
        while (i + 7 <= last && allZero(i)) i += 8;
        const double h = heights[i];
        if (!(h > 0)) continue;
        if (std::isnan(k[std::size_t(i)]) || std::isnan(k[std::size_t(i) + 1])) continue;
        // Neighbouring steps of one height (a full-height band, a flat
        // stretch) cover the columns their joined stretch covers: they are
        // placed as one.
        int j = i;
        while (j < last && heights[j + 1] == h && !std::isnan(k[std::size_t(j) + 2])) ++j;
        const double pi = pixel(i);
        const double pi1 = j == i ? 0 : ka->coordToPixel(m_t(k[std::size_t(i) + 1]));
        const double pj = j == i ? pi : ka->coordToPixel(m_t(k[std::size_t(j)]));
        const double pj1 = pixel(j + 1);
        // Pixels follow the keys in one direction, so the stretch's ends
        // are its outermost pixels. A step narrower than a pixel still
        // marks the column it starts in.
        double x0 = std::min(pi, pj1);
        double x1 = std::max(pi, pj1);
        double lastStart = j == i ? std::min(pi, pj1) : std::max(std::min(pi, pi1), std::min(pj, pj1));
        // Zoomed far in, the step that begins before the visible range (or
        // ends after it) lies billions of pixels off the plot: only the
        // columns of the plot matter, and an int holds those.
        if (!(x1 >= leftEdge && x0 <= rightEdge)) {
            i = j;
            continue;
        }
        x0 = std::max(x0, leftEdge);
        x1 = std::min(x1, rightEdge);
        lastStart = std::clamp(lastStart, leftEdge, rightEdge);
        int c0 = int(std::floor(x0)) - left;
        int c1 = std::max(int(std::ceil(x1)) - left - 1, int(std::floor(lastStart)) - left);
        i = j;
        if (c1 < 0 || c0 >= width) continue;
        c0 = std::max(c0, 0);
        c1 = std::min(c1, width - 1);
        for (int c = c0; c <= c1; ++c) {
            if (h > m_highest[std::size_t(c)]) m_highest[std::size_t(c)] = h;
            if (h < m_lowest[std::size_t(c)]) m_lowest[std::size_t(c)] = h;
        }
    }

    // Every run of touched columns is one shape; all shapes of the band are
    // filled at once.
    const double base = rect.bottom() + 1;
    QPainterPath path;
    bool open = false;
    double y = 0;
    for (int c = 0; c <= width; ++c) {
        const double x = left + c;
        if (c == width || m_highest[std::size_t(c)] < 0) {
            if (open) {
                path.lineTo(x, y);
                path.lineTo(x, base);
                path.closeSubpath();
                ++m_lastShapes;
                open = false;
            }
            continue;
        }
        const double t = std::min(ClampedPixel(va, rect, m_highest[std::size_t(c)]),
                                  ClampedPixel(va, rect, m_lowest[std::size_t(c)]));
        if (!open) {
            path.moveTo(x, base);
            path.lineTo(x, t);
            open = true;
        } else if (t != y) {
            path.lineTo(x, y);
            path.lineTo(x, t);
        }
        y = t;
    }
    if (m_lastShapes == 0) return;
    const QColor fill = brush().color();
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_hatched ? QBrush(fill, Qt::BDiagPattern) : QBrush(fill));
    painter->drawPath(path);
}

void TStepBands::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const
{
    painter->setPen(Qt::NoPen);
    QColor fill = brush().color();
    painter->setBrush(m_hatched ? QBrush(fill, Qt::BDiagPattern) : QBrush(fill));
    painter->drawRect(rect);
}

// ---------------------------------------------------------------------------
// TThinErrorBars

TThinErrorBars::TThinErrorBars(QCPAxis* keyAxis, QCPAxis* valueAxis) : QCPAbstractPlottable(keyAxis, valueAxis) {}

void TThinErrorBars::SetSource(const std::vector<double>* keys, const std::vector<double>* values,
                               const std::vector<double>* errors, TKeyTransform t)
{
    m_keys = keys;
    m_values = values;
    m_errors = errors;
    m_t = t;
}

QCPRange TThinErrorBars::getKeyRange(bool& foundRange, QCP::SignDomain) const
{
    foundRange = m_keys && !m_keys->empty();
    if (!foundRange) return {};
    return QCPRange(m_t(m_keys->front()), m_t(m_keys->back()));
}

QCPRange TThinErrorBars::getValueRange(bool& foundRange, QCP::SignDomain, const QCPRange&) const
{
    foundRange = false;
    return {};
}

void TThinErrorBars::draw(QCPPainter* painter)
{
    m_lastBars = 0;
    QCPAxis* ka = keyAxis();
    QCPAxis* va = valueAxis();
    if (!ka || !va || !m_keys || !m_values || !m_errors) return;
    const auto& k = *m_keys;
    const auto& v = *m_values;
    const auto& e = *m_errors;
    const int n = int(std::min({k.size(), v.size(), e.size()}));
    if (n == 0) return;
    const QRect rect = clipRect();
    const int first = std::max(0, LowerBound(k, m_t.Inverse(ka->range().lower)) - 1);
    const int last = std::min(n - 1, LowerBound(k, m_t.Inverse(ka->range().upper)));
    painter->setPen(pen());
    const bool logAxis = va->scaleType() == QCPAxis::stLogarithmic;
    // Per pixel column the union of the bars that fall into it.
    int col = std::numeric_limits<int>::min();
    double yTop = 0, yBottom = 0;
    std::vector<QLineF> lines;
    auto flush = [&]() {
        if (col != std::numeric_limits<int>::min()) lines.emplace_back(col + 0.5, yTop, col + 0.5, yBottom);
    };
    for (int i = first; i <= last; ++i) {
        const double err = e[std::size_t(i)];
        const double val = v[std::size_t(i)];
        if (!(err >= 0) || std::isnan(val)) continue;
        const double hiV = val + err;
        const double loV = val - err;
        const double x = ka->coordToPixel(m_t(k[std::size_t(i)]));
        if (x < rect.left() - 1 || x > rect.right() + 1) continue;
        const double pTop = ClampedPixel(va, rect, hiV);
        const double pBottom = (logAxis && loV <= 0) ? rect.bottom() : ClampedPixel(va, rect, loV);
        const int c = int(std::floor(x));
        if (c != col) {
            flush();
            col = c;
            yTop = pTop;
            yBottom = pBottom;
        } else {
            yTop = std::min(yTop, pTop);
            yBottom = std::max(yBottom, pBottom);
        }
    }
    flush();
    if (!lines.empty()) painter->drawLines(lines.data(), int(lines.size()));
    m_lastBars = int(lines.size());
}

void TThinErrorBars::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const
{
    painter->setPen(pen());
    const double x = rect.center().x();
    painter->drawLine(QLineF(x, rect.top(), x, rect.bottom()));
    painter->drawLine(QLineF(x - 3, rect.top(), x + 3, rect.top()));
    painter->drawLine(QLineF(x - 3, rect.bottom(), x + 3, rect.bottom()));
}

// ---------------------------------------------------------------------------
// Lines drawn as curves, and point marks

QPainterPath CurveThrough(const QVector<QPointF>& points)
{
    QPainterPath path;
    const auto bad = [](const QPointF& p) { return !std::isfinite(p.x()) || !std::isfinite(p.y()); };
    int i = 0;
    const int n = int(points.size());
    while (i < n) {
        while (i < n && bad(points[i])) ++i;
        int end = i;
        while (end < n && !bad(points[end])) ++end;
        // Piece [i, end): each step from P1 to P2 bends by its neighbours.
        if (end - i >= 1) path.moveTo(points[i]);
        for (int k = i; k + 1 < end; ++k) {
            const QPointF p0 = points[k > i ? k - 1 : k];
            const QPointF p1 = points[k];
            const QPointF p2 = points[k + 1];
            const QPointF p3 = points[k + 2 < end ? k + 2 : k + 1];
            path.cubicTo(p1 + (p2 - p0) / 6.0, p2 - (p3 - p1) / 6.0, p2);
        }
        i = end;
    }
    return path;
}

void TChartGraph::drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const
{
    // Very many points lie closer than a pixel: a curve would look the same
    // and cost far more.
    constexpr int MaxCurvePoints = 4000;
    if (!m_curve || lineStyle() != lsLine || lines.size() < 3 || lines.size() > MaxCurvePoints) {
        QCPGraph::drawLinePlot(painter, lines);
        return;
    }
    if (painter->pen().style() == Qt::NoPen || painter->pen().color().alpha() == 0) return;
    applyDefaultAntialiasingHint(painter);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(CurveThrough(lines));
}

void TChartGraph::draw(QCPPainter* painter)
{
    QCPGraph::draw(painter);
    m_markRects.clear();
    if (m_marks.empty() || !keyAxis() || !valueAxis()) return;
    painter->save();
    painter->setFont(m_markFont);
    const QFontMetricsF fm(m_markFont, painter->device());
    const QColor back = pen().color();
    // Dark text on a light box, light text on a dark one.
    const QColor text = qGray(back.rgb()) > 140 ? Qt::black : Qt::white;
    // Labels drawn before these in this plot area (other graphs' and this
    // one's own) are not covered: points of about the same place and value,
    // as a data set of one record gives, would hide each other's labels.
    std::vector<QRectF> taken = MarkRectsDrawnBefore();
    const QRectF clip = clipRect();
    for (const TMark& m : m_marks) {
        if (!std::isfinite(m.Value)) continue;
        const QPointF at = coordsToPixels(m.Key, m.Value);
        const QSizeF size(fm.horizontalAdvance(m.Text) + 6, fm.height() + 2);
        QRectF box(QPointF(at.x() - size.width() / 2, at.y() - 6 - size.height()), size);
        // Inside the plot where there is room.
        if (box.top() < clip.top()) box.moveTop(at.y() + 6);
        if (box.left() < clip.left()) box.moveLeft(clip.left());
        if (box.right() > clip.right()) box.moveRight(clip.right());
        box = FreePlace(box, taken, clip);
        taken.push_back(box);
        painter->setPen(QPen(back.darker(130)));
        painter->setBrush(back);
        painter->drawRect(box);
        painter->setPen(text);
        painter->drawText(box, Qt::AlignCenter, m.Text);
        m_markRects.push_back(box);
    }
    painter->restore();
}

std::vector<QRectF> TChartGraph::MarkRectsDrawnBefore() const
{
    // Layers are drawn from the lowest up, a layer's children in order; a
    // graph drawn before this one has its rectangles of this drawing.
    std::vector<QRectF> rects;
    QCustomPlot* plot = parentPlot();
    if (!plot || !layer() || !keyAxis()) return rects;
    const auto drawnBefore = [this](const QCPLayerable* other) {
        if (other->layer() != layer()) return other->layer()->index() < layer()->index();
        const QList<QCPLayerable*> order = layer()->children();
        return order.indexOf(const_cast<QCPLayerable*>(other)) < order.indexOf(const_cast<TChartGraph*>(this));
    };
    for (int i = 0; i < plot->plottableCount(); ++i) {
        const auto* g = qobject_cast<const TChartGraph*>(plot->plottable(i));
        if (!g || g == this || !g->realVisibility() || !g->layer() || !g->keyAxis() ||
            g->keyAxis()->axisRect() != keyAxis()->axisRect() || !drawnBefore(g))
            continue;
        rects.insert(rects.end(), g->m_markRects.begin(), g->m_markRects.end());
    }
    return rects;
}

QRectF TChartGraph::FreePlace(QRectF box, const std::vector<QRectF>& taken, const QRectF& clip)
{
    // Steps past a covered label, upwards while there is room above, then
    // downwards; where neither is free the first place stays.
    const QRectF first = box;
    // The box moves up and down only: labels beside its column never meet it.
    std::vector<QRectF> column;
    for (const QRectF& t : taken)
        if (t.left() < box.right() && t.right() > box.left()) column.push_back(t);
    const auto covering = [&](const QRectF& r) -> const QRectF* {
        for (const QRectF& t : column)
            if (r.intersects(t)) return &t;
        return nullptr;
    };
    for (const bool up : {true, false}) {
        box = first;
        for (std::size_t step = 0; step <= column.size(); ++step) {
            const QRectF* other = covering(box);
            if (!other) return box;
            if (up)
                box.moveBottom(other->top() - 1);
            else
                box.moveTop(other->bottom() + 1);
            if (box.top() < clip.top() || box.bottom() > clip.bottom()) break;
        }
    }
    return first;
}

// ---------------------------------------------------------------------------
// Legend

namespace {
// A point-size font as the pixel font it is on screen; pixel fonts unchanged.
QFont ScreenPixelFont(QFont font, double dpi)
{
    if (font.pointSizeF() > 0) font.setPixelSize(std::max(1, int(std::lround(font.pointSizeF() * dpi / 72.0))));
    return font;
}
}  // namespace

bool DrawLegendIcon(QCPAbstractPlottable* plottable, QCPPainter* painter, const QRectF& rect)
{
    if (auto* g = qobject_cast<TChartGraph*>(plottable)) g->drawLegendIcon(painter, rect);
    else if (auto* b = qobject_cast<TStepBands*>(plottable)) b->drawLegendIcon(painter, rect);
    else if (auto* e = qobject_cast<TThinErrorBars*>(plottable)) e->drawLegendIcon(painter, rect);
    else return false;
    return true;
}

TCheckLegendItem::TCheckLegendItem(QCPLegend* parent, QCPAbstractPlottable* plottable, const QString& text)
    : QCPAbstractLegendItem(parent), m_plottable(plottable), m_text(text)
{
    setAntialiased(false);
}

void TCheckLegendItem::draw(QCPPainter* painter)
{
    if (!m_plottable) return;
    painter->setFont(TextFont());
    const QRect r = mRect;
    const bool checkBox = TPlainLegend::CheckBoxesShown(mParentPlot);
    const int box = checkBox ? 11 : 0;
    const QRect boxRect(r.left(), r.top() + (r.height() - box) / 2, box, box);
    if (checkBox) {
        painter->setPen(QPen(Qt::black));
        painter->setBrush(Qt::white);
        painter->drawRect(boxRect);
    }
    if (checkBox && m_plottable->visible()) {
        QPen tick(Qt::black);
        tick.setWidth(2);
        painter->setPen(tick);
        painter->drawLine(QLine(boxRect.left() + 2, boxRect.center().y(), boxRect.center().x(), boxRect.bottom() - 2));
        painter->drawLine(QLine(boxRect.center().x(), boxRect.bottom() - 2, boxRect.right() - 2, boxRect.top() + 2));
    }
    const QSize icon = mParentLegend->iconSize();
    const QRect iconRect(checkBox ? boxRect.right() + 4 : r.left(), r.top() + (r.height() - icon.height()) / 2,
                         icon.width(), icon.height());
    painter->save();
    painter->setClipRect(iconRect, Qt::IntersectClip);
    DrawLegendIcon(m_plottable, painter, iconRect);
    painter->restore();
    painter->setPen(QPen(mParentLegend->textColor()));
    const QRect textRect(iconRect.right() + mParentLegend->iconTextPadding(), r.top(), r.width(), r.height());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

QSize TCheckLegendItem::minimumOuterSizeHint() const
{
    // A layout asks each entry several times and every resize lays out: the
    // text is measured again only when it, its font or the screen changed.
    const QFont font = TextFont();
    const int dpi = mParentPlot ? mParentPlot->logicalDpiY() : 0;
    if (m_measuredText != m_text || m_measuredFont != font || m_measuredDpi != dpi || m_measuredDpi < 0) {
        const QFontMetrics fm(font);
        m_measuredText = m_text;
        m_measuredFont = font;
        m_measuredDpi = dpi;
        m_textSize = QSize(fm.horizontalAdvance(m_text), fm.height());
    }
    const QSize icon = mParentLegend->iconSize();
    const int box = TPlainLegend::CheckBoxesShown(mParentPlot) ? 11 : 0;
    const int w = (box ? box + 4 : 0) + icon.width() + mParentLegend->iconTextPadding() + m_textSize.width();
    const int h = std::max({icon.height(), m_textSize.height(), box});
    return QSize(w + mMargins.left() + mMargins.right(), h + mMargins.top() + mMargins.bottom());
}

QFont TCheckLegendItem::TextFont() const
{
    QFont font = mParentLegend->font();
    // A document (print, preview, PDF, picture) draws text at its screen
    // size. The legend's owner may give it a point-size font while the
    // document is laid out (a legend fitted to the plot's height); on a
    // printer that would resolve at the printer's resolution, many times
    // too large for the chart.
    if (TPlainLegend::CheckBoxesShown(mParentPlot)) return font;
    return ScreenPixelFont(font, mParentPlot && mParentPlot->logicalDpiY() > 0 ? mParentPlot->logicalDpiY() : 96.0);
}

TChartLegend::TChartLegend(QCustomPlot* plot) : QObject(plot), m_plot(plot)
{
    // Only entries added here belong in the legend; the plot's own automatic
    // entries would show every hidden series as a blank icon row.
    plot->setAutoAddPlottableToLegend(false);
    connect(plot, &QCustomPlot::legendClick, this, [this](QCPLegend*, QCPAbstractLegendItem* item, QMouseEvent* e) {
        auto* check = qobject_cast<TCheckLegendItem*>(item);
        if (!check || !check->plottable() || (e && e->button() != Qt::LeftButton)) return;
        check->plottable()->setVisible(!check->plottable()->visible());
        if (m_toggled) m_toggled(check->plottable());
    });
}

void TChartLegend::Clear()
{
    m_plot->legend->clearItems();
}

TCheckLegendItem* TChartLegend::Add(QCPAbstractPlottable* plottable, const QString& text)
{
    auto* item = new TCheckLegendItem(m_plot->legend, plottable, text);
    m_plot->legend->addItem(item);
    return item;
}

bool TChartLegend::Has(const QCPAbstractPlottable* plottable) const
{
    for (int i = 0; i < m_plot->legend->itemCount(); ++i)
        if (auto* c = qobject_cast<TCheckLegendItem*>(m_plot->legend->item(i)); c && c->plottable() == plottable)
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Zoom and pan

TChartZoom::TChartZoom(QCustomPlot* plot, QCPAxis* keyAxis) : QObject(plot), m_plot(plot), m_key(keyAxis)
{
    plot->installEventFilter(this);
}

QCPAxisRect* TChartZoom::RectAt(const QPoint& p) const
{
    for (QCPAxisRect* r : m_rects)
        if (r && r->visible() && r->rect().contains(p)) return r;
    return nullptr;
}

bool TChartZoom::InRects(const QPoint& p) const { return RectAt(p) != nullptr; }

void TChartZoom::ZoomTo(double from, double to)
{
    if (!(to > from)) return;
    m_history.push_back(m_key->range());
    m_key->setRange(from, to);
}

bool TChartZoom::Undo()
{
    if (m_history.empty()) return false;
    m_key->setRange(m_history.back());
    m_history.pop_back();
    return true;
}

bool TChartZoom::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_plot) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint p = e->position().toPoint();
        if (!InRects(p) || m_mode != Mode::None) return false;
        if (e->button() == Qt::RightButton) {
            m_mode = Mode::Zoom;
            m_start = p;
            m_startRect = RectAt(p);
            if (!m_band) {
                m_band = new QCPItemRect(m_plot);
                m_band->setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
                m_band->setBrush(QColor(128, 128, 128, 40));
                m_band->topLeft->setType(QCPItemPosition::ptAbsolute);
                m_band->bottomRight->setType(QCPItemPosition::ptAbsolute);
                m_band->setClipToAxisRect(false);
                if (m_bandLayer)
                    m_band->setLayer(m_bandLayer);
                else if (m_plot->layer(QStringLiteral("overlay")))
                    m_band->setLayer(QStringLiteral("overlay"));
            }
            m_band->topLeft->setCoords(p);
            m_band->bottomRight->setCoords(p);
            m_band->setVisible(false);
            return false;
        }
        if (e->button() == Qt::LeftButton) {
            m_mode = Mode::Pan;
            m_start = p;
            m_startRange = m_key->range();
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint p = e->position().toPoint();
        if (m_mode == Mode::Zoom && m_band) {
            const QRect area = m_startRect ? m_startRect->rect() : m_plot->axisRect()->rect();
            m_band->topLeft->setCoords(QPointF(m_start.x(), area.top()));
            m_band->bottomRight->setCoords(QPointF(p.x(), area.bottom()));
            m_band->setVisible(std::abs(p.x() - m_start.x()) > 3);
            m_plot->layer(m_band->layer()->name())->replot();
        } else if (m_mode == Mode::Pan && (e->buttons() & Qt::LeftButton)) {
            const double dx = m_key->pixelToCoord(m_start.x()) - m_key->pixelToCoord(p.x());
            if (p.x() != m_start.x()) {
                m_key->setRange(m_startRange.lower + dx, m_startRange.upper + dx);
                if (m_scrolled) m_scrolled();
                m_plot->replot(QCustomPlot::rpQueuedReplot);
            }
        }
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint p = e->position().toPoint();
        if (m_mode == Mode::Zoom && e->button() == Qt::RightButton) {
            m_mode = Mode::None;
            if (m_band) m_band->setVisible(false);
            const int dx = p.x() - m_start.x();
            if (dx > 3) {
                ZoomTo(m_key->pixelToCoord(m_start.x()), m_key->pixelToCoord(p.x()));
                if (m_zoomed) m_zoomed();
            } else if (dx < -3) {
                Undo();
                if (m_zoomed) m_zoomed();
            }
            m_plot->replot(QCustomPlot::rpQueuedReplot);
            return std::abs(dx) > 3;
        }
        if (m_mode == Mode::Pan && e->button() == Qt::LeftButton) m_mode = Mode::None;
        return false;
    }
    default: return false;
    }
}

// ---------------------------------------------------------------------------
// Axis scroll

TAxisScroll::TAxisScroll(QCustomPlot* plot) : QObject(plot), m_plot(plot)
{
    plot->installEventFilter(this);
}

bool TAxisScroll::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_plot) return false;
    if (event->type() == QEvent::MouseButtonPress) {
        auto* e = static_cast<QMouseEvent*>(event);
        m_axis = nullptr;
        if (e->button() != Qt::LeftButton) return false;
        const QPointF p = e->position();
        for (QCPAxisRect* r : m_plot->axisRects()) {
            for (QCPAxis* a : r->axes(QCPAxis::atLeft | QCPAxis::atRight)) {
                if (!a->visible()) continue;
                QVariant details;
                const double d = a->selectTest(p, false, &details);
                if (d >= 0 && d < m_plot->selectionTolerance()) {
                    m_axis = a;
                    m_last = p.toPoint();
                    return false;
                }
            }
        }
        return false;
    }
    if (event->type() == QEvent::MouseMove && m_axis) {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint p = e->position().toPoint();
        if (!(e->buttons() & Qt::LeftButton)) {
            m_axis = nullptr;
            return false;
        }
        if (m_axis->scaleType() == QCPAxis::stLogarithmic) {
            const double f = m_axis->pixelToCoord(m_last.y()) / m_axis->pixelToCoord(p.y());
            if (std::isfinite(f) && f > 0) m_axis->setRange(m_axis->range().lower * f, m_axis->range().upper * f);
        } else {
            m_axis->moveRange(m_axis->pixelToCoord(m_last.y()) - m_axis->pixelToCoord(p.y()));
        }
        m_last = p;
        m_plot->replot(QCustomPlot::rpQueuedReplot);
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) m_axis = nullptr;
    return false;
}

// ---------------------------------------------------------------------------
// Toolbar

// ---------------------------------------------------------------------------
// TDeferredPlot

TDeferredPlot::TDeferredPlot(QWidget* parent) : QCustomPlot(parent)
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

void TDeferredPlot::ReplotLater()
{
    m_pending = true;
    if (isVisible()) m_timer.start();
}

void TDeferredPlot::resizeEvent(QResizeEvent*)
{
    // Positions are known at once; the drawing waits until the resizes of
    // one layout are all through (the paint buffers are made once).
    setViewport(rect());
    LayoutNow();
    ReplotLater();
}

void TDeferredPlot::showEvent(QShowEvent* event)
{
    QCustomPlot::showEvent(event);
    if (m_pending) m_timer.start();
}

void TDeferredPlot::paintEvent(QPaintEvent* event)
{
    if (m_pending) replot(rpQueuedRefresh);
    QCustomPlot::paintEvent(event);
}

void TDeferredPlot::updateLayout()
{
    QCustomPlot::updateLayout();
    // A pass can change what the next one finds; a few passes settle it.
    for (int pass = 0; pass < 3 && LayoutAgain && LayoutAgain(); ++pass) QCustomPlot::updateLayout();
}

// ---------------------------------------------------------------------------
// TChartToolbar

TChartToolbar::TChartToolbar(QWidget* parent, QAction* edit, QAction* preview, QAction* copy, QAction* save)
    : QToolBar(parent)
{
    setObjectName(QStringLiteral("tcmndr1"));
    tcbEdit = edit;
    tcbPrintPreview = preview;
    addAction(edit);
    addAction(preview);
    tcbSeparator = addSeparator();
    tcbCopy = copy;
    tcbSave = save;
    addAction(copy);
    addAction(save);
}

// ---------------------------------------------------------------------------
// Images

void RetranslateChartActions(QAction* edit, QAction* preview, QAction* copy, QAction* save)
{
    preview->setText(Tr("Print preview"));
    preview->setToolTip(Tr("Print preview Chart"));
    edit->setText(Tr("Edit chart (experimental)"));
    edit->setToolTip(Tr("Edit Chart"));
    copy->setText(Tr("Copy to clipboard"));
    copy->setToolTip(Tr("Copy to Clipboard"));
    save->setText(Tr("Save chart"));
    save->setToolTip(Tr("Save Chart"));
}

QString ImageFormatOf(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("png")) return QStringLiteral("PNG");
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) return QStringLiteral("JPG");
    if (suffix == QLatin1String("pdf")) return QStringLiteral("PDF");
    if (suffix == QLatin1String("bmp")) return QStringLiteral("BMP");
    return {};
}

bool WriteImage(const QPixmap& pixmap, const QString& fileName, const char* format)
{
    if (pixmap.isNull()) return false;
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (!pixmap.save(&file, format)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QPixmap ChartPixmap(QCustomPlot* plot, QSize fallback)
{
    int w = plot->width();
    int h = plot->height();
    if ((!plot->testAttribute(Qt::WA_Resized) && !plot->isVisible()) || w < 16 || h < 16) {
        w = fallback.width();
        h = fallback.height();
    }
    return plot->toPixmap(w, h);
}

// ---------------------------------------------------------------------------
// Documents: fonts at screen size, plain legend, rendering at a given size

namespace {
const char* const PlainLegendProperty = "cvxPlainLegend";

// Remembers a font property of an object and sets its screen pixel form.
template <class T, class Get, class Set>
void Pin(std::vector<std::function<void()>>& restore, T* object, Get get, Set set, double dpi)
{
    const QFont old = (object->*get)();
    (object->*set)(ScreenPixelFont(old, dpi));
    restore.push_back([object, set, old] { (object->*set)(old); });
}
}  // namespace

TScreenSizedFonts::TScreenSizedFonts(QCustomPlot* plot)
{
    // Point sizes resolve against the device drawn on; the layout of the
    // chart is made with the screen's metrics.
    const double dpi = plot->logicalDpiY() > 0 ? plot->logicalDpiY() : 96.0;
    for (QCPAxis* a : plot->findChildren<QCPAxis*>()) {
        Pin(m_restore, a, &QCPAxis::labelFont, &QCPAxis::setLabelFont, dpi);
        Pin(m_restore, a, &QCPAxis::selectedLabelFont, &QCPAxis::setSelectedLabelFont, dpi);
        Pin(m_restore, a, &QCPAxis::tickLabelFont, &QCPAxis::setTickLabelFont, dpi);
        Pin(m_restore, a, &QCPAxis::selectedTickLabelFont, &QCPAxis::setSelectedTickLabelFont, dpi);
    }
    for (QCPLegend* l : plot->findChildren<QCPLegend*>()) {
        Pin(m_restore, l, &QCPLegend::font, &QCPLegend::setFont, dpi);
        Pin(m_restore, l, &QCPLegend::selectedFont, &QCPLegend::setSelectedFont, dpi);
    }
    for (QCPAbstractLegendItem* i : plot->findChildren<QCPAbstractLegendItem*>()) {
        Pin(m_restore, i, &QCPAbstractLegendItem::font, &QCPAbstractLegendItem::setFont, dpi);
        Pin(m_restore, i, &QCPAbstractLegendItem::selectedFont, &QCPAbstractLegendItem::setSelectedFont, dpi);
    }
    for (QCPTextElement* t : plot->findChildren<QCPTextElement*>()) {
        Pin(m_restore, t, &QCPTextElement::font, &QCPTextElement::setFont, dpi);
        Pin(m_restore, t, &QCPTextElement::selectedFont, &QCPTextElement::setSelectedFont, dpi);
    }
    for (QCPItemText* t : plot->findChildren<QCPItemText*>()) {
        Pin(m_restore, t, &QCPItemText::font, &QCPItemText::setFont, dpi);
        Pin(m_restore, t, &QCPItemText::selectedFont, &QCPItemText::setSelectedFont, dpi);
    }
    for (TChartGraph* g : plot->findChildren<TChartGraph*>())
        Pin(m_restore, g, &TChartGraph::MarkFont, &TChartGraph::SetMarkFont, dpi);
}

TScreenSizedFonts::~TScreenSizedFonts()
{
    for (auto it = m_restore.rbegin(); it != m_restore.rend(); ++it) (*it)();
}

TPlainLegend::TPlainLegend(QCustomPlot* plot) : m_plot(plot)
{
    plot->setProperty(PlainLegendProperty, true);
    QCPLegend* legend = plot->legend;
    if (!legend) return;
    for (int i = 0; i < legend->itemCount(); ++i)
        if (QCPAbstractLegendItem* item = legend->item(i)) m_items.push_back(item);
    // Entries of series that are switched off leave the legend for a while.
    for (QCPAbstractLegendItem* item : m_items) legend->take(item);
    legend->simplify();
    for (QCPAbstractLegendItem* item : m_items) {
        auto* check = qobject_cast<TCheckLegendItem*>(item);
        if (!check || !check->plottable() || check->plottable()->visible()) {
            legend->addItem(item);
        } else if (item->visible()) {
            // Out of the layout it would still draw itself where it stood.
            item->setVisible(false);
            m_hidden.push_back(item);
        }
    }
}

TPlainLegend::~TPlainLegend()
{
    m_plot->setProperty(PlainLegendProperty, QVariant());
    QCPLegend* legend = m_plot->legend;
    if (!legend) return;
    for (QCPAbstractLegendItem* item : m_items)
        if (legend->hasItem(item)) legend->take(item);
    legend->simplify();
    for (QCPAbstractLegendItem* item : m_items) legend->addItem(item);
    for (QCPAbstractLegendItem* item : m_hidden) item->setVisible(true);
}

bool TPlainLegend::CheckBoxesShown(const QCustomPlot* plot)
{
    return !plot || !plot->property(PlainLegendProperty).toBool();
}

QPixmap RenderChart(QCustomPlot* plot, QSize size, const std::function<void()>& afterLayout)
{
    if (size.width() <= 0 || size.height() <= 0) return {};
    QPixmap result;
    {
        TPlainLegend plain(plot);
        const QRect own = plot->viewport();
        plot->setViewport(QRect(QPoint(0, 0), size));
        // The layout for the document's size first, so that what the owner
        // places in pixels fits it; drawing lays out the same way again.
        for (auto phase : {QCPLayoutElement::upPreparation, QCPLayoutElement::upMargins, QCPLayoutElement::upLayout})
            plot->plotLayout()->update(phase);
        if (afterLayout) afterLayout();
        result = plot->toPixmap(size.width(), size.height());
        plot->setViewport(own);
    }
    // Back to the widget's own layout (and its owner's pixel placements).
    plot->replot();
    return result;
}

void PrintChart(QCustomPlot* plot, QSize size, QPagedPaintDevice& printer)
{
    const QPixmap probe = ChartPixmap(plot, size);  // settles the size the chart is drawn at
    const int w = probe.width();
    const int h = probe.height();
    if (w <= 0 || h <= 0) return;
    const QRect page = printer.pageLayout().paintRectPixels(printer.logicalDpiX());
    {
        TPlainLegend plain(plot);
        TScreenSizedFonts fonts(plot);
        QCPPainter painter(&printer);
        if (!painter.isActive()) return;
        painter.setMode(QCPPainter::pmVectorized);
        painter.setMode(QCPPainter::pmNoCaching);
        const double scale = std::min(page.width() / double(w), page.height() / double(h));
        painter.scale(scale, scale);
        plot->toPainter(&painter, w, h);
    }
    plot->replot(QCustomPlot::rpQueuedReplot);
}

void PreviewChart(QCustomPlot* plot, QSize size, QWidget* parent, const QString& title)
{
    PreviewChart(parent, title, [plot, size](QPagedPaintDevice& p) { PrintChart(plot, size, p); });
}

void PreviewChart(QWidget* parent, const QString& title, const std::function<void(QPagedPaintDevice&)>& print)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintPreviewDialog dlg(&printer, parent);
    dlg.setWindowTitle(title);
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, parent, [&print](QPrinter* p) { print(*p); });
    dlg.exec();
}

void CopyChart(const QPixmap& pixmap)
{
    if (QClipboard* cb = QGuiApplication::clipboard()) cb->setPixmap(pixmap);
}

QString SaveChartTo(QCustomPlot* plot, QSize size, const QString& fileName)
{
    QString name = fileName;
    QString format = ImageFormatOf(name);
    if (format.isEmpty()) {
        name += QStringLiteral(".bmp");
        format = QStringLiteral("BMP");
    }
    if (format == QLatin1String("PDF")) {
        QSaveFile file(name);
        if (!file.open(QIODevice::WriteOnly)) return {};
        {
            QPdfWriter pdf(&file);
            pdf.setPageOrientation(QPageLayout::Landscape);
            pdf.setCreator(QApplication::applicationName());
            PrintChart(plot, size, pdf);
        }
        return file.commit() ? name : QString();
    }
    return WriteImage(ChartPixmap(plot, size), name, format.toLatin1().constData()) ? name : QString();
}

QString AskPictureFileName(const QString& caption, const QString& proposed, const QString& filter,
                           const QStringList& extensions)
{
    int chosen = 0;
    QString name = GetPrompts().GetSaveFileNameAndFilter(caption, proposed, filter, chosen);
    if (name.isEmpty() || !ImageFormatOf(name).isEmpty() || extensions.isEmpty()) return name;
    name += extensions.value(chosen, extensions.front());
    if (QFileInfo::exists(name) &&
        GetPrompts().MessageDlg(Format(Tr("%s already exists. Do you want to overwrite the file?"), {name}),
                                TMsgDlgType::mtConfirmation, mbYes | mbNo, mbNo) != mrYes)
        return {};
    return name;
}

bool SaveChart(QCustomPlot* plot, QSize size, const QString& proposed, const QString& filter,
               const QStringList& extensions)
{
    const QString fileName = AskPictureFileName(Tr("Save Chart"), proposed, filter, extensions);
    if (fileName.isEmpty()) return false;
    if (SaveChartTo(plot, size, fileName).isEmpty()) {
        GetPrompts().MessageDlg(Format(Tr("The chart could not be saved to %s."), {fileName}), TMsgDlgType::mtError,
                                mbOK);
        return false;
    }
    return true;
}

namespace {
std::function<QString()>& DataFolderSource()
{
    static std::function<QString()> source;
    return source;
}
}  // namespace

void SetDataFolderSource(std::function<QString()> source) { DataFolderSource() = std::move(source); }

QString PicturesFolder()
{
    // A folder that does not exist would make the dialog fall back to the
    // process's working folder, which is the program's, not the user's.
    const auto usable = [](const QString& dir) { return !dir.isEmpty() && QFileInfo(dir).isDir(); };
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (usable(pictures)) return pictures;
    const QString data = DataFolderSource() ? DataFolderSource()() : QString();
    if (usable(data)) return QDir::cleanPath(data);
    return QDir::homePath();
}

QString PicturesFilePath(const QString& name) { return QDir(PicturesFolder()).filePath(name); }

QString PictureBaseName(const QString& what, const TInstrumentHeader& header, const QString& from,
                        const QString& to)
{
    QStringList parts{what};
    if (const char* model = ModelFileAbbreviation(header.DeviceFamily, header.DeviceType); model && *model)
        parts << QString::fromLatin1(model) + QString::number(header.DeviceNumber);
    if (!from.isEmpty()) parts << from;
    if (!to.isEmpty()) parts << to;
    QString name = parts.join(QStringLiteral("--"));
    for (QChar& ch : name) {
        const char16_t c = ch.unicode();
        if (c < 0x20 || c == 0x7F || QStringView(u"/\\:*?\"<>|").contains(ch)) ch = u'_';
    }
    return name;
}

// --- TSpacedDateTimeTicker ----------------------------------------------------

int TSpacedDateTimeTicker::AxisLength() const
{
    if (!m_axis || !m_axis->axisRect()) return 0;
    const QRect r = m_axis->axisRect()->rect();
    return m_axis->orientation() == Qt::Horizontal ? r.width() : r.height();
}

int TSpacedDateTimeTicker::ViewportWidth() const
{
    return m_axis && m_axis->parentPlot() ? m_axis->parentPlot()->viewport().width() : 0;
}

int TSpacedDateTimeTicker::EstimatedLength() const
{
    if (m_layoutViewport < 0) return AxisLength();
    return m_layoutLength + ViewportWidth() - m_layoutViewport;
}

bool TSpacedDateTimeTicker::NeedsNewTicks() const
{
    return m_lastLength != AxisLength();
}

void TSpacedDateTimeTicker::NoteLayout()
{
    m_layoutLength = AxisLength();
    m_layoutViewport = ViewportWidth();
}

int TSpacedDateTimeTicker::LabelWidth(const QString& label) const
{
    const QFontMetrics fm(m_axis ? m_axis->tickLabelFont() : QFont());
    int w = 0;
    for (const QString& line : label.split(QLatin1Char('\n'))) w = std::max(w, fm.horizontalAdvance(line));
    return w;
}

void TSpacedDateTimeTicker::generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision,
                                     QVector<double>& ticks, QVector<double>* subTicks, QVector<QString>* tickLabels)
{
    const int length = EstimatedLength();
    m_lastLength = length;
    // A label of this format at its widest: every digit an 8. Measured once
    // per format and font, not on every layout.
    const QFont font = m_axis ? m_axis->tickLabelFont() : QFont();
    if (m_roomFormat != dateTimeFormat() || m_roomFont != font || m_room < 0) {
        const QString sample =
            QDateTime(QDate(2088, 10, 28), QTime(18, 58, 58), Qt::UTC).toString(dateTimeFormat());
        m_roomFormat = dateTimeFormat();
        m_roomFont = font;
        m_room = LabelWidth(sample) + LabelGap;
    }
    const int room = m_room;
    setTickCount(std::clamp(length / std::max(room, 1), 1, int(MaxTickCount)));
    // Labels only for an axis that shows them.
    QVector<QString> labels;
    QCPAxisTickerDateTime::generate(range, locale, formatChar, precision, ticks, subTicks, tickLabels ? &labels : nullptr);
    if (length <= room && ticks.size() > 1) {
        // No room for two labels (a squeezed layout may even leave none):
        // one tick in the middle.
        const int mid = int(ticks.size()) / 2;
        ticks = {ticks[mid]};
        labels = {labels.value(mid)};
    } else if (ticks.size() > 1 && range.size() > 0) {
        double step = ticks[1] - ticks[0];
        for (int i = 2; i < ticks.size(); ++i) step = std::min(step, ticks[i] - ticks[i - 1]);
        const double px = step / range.size() * length;
        if (step > 0 && px < room) {
            const int k = int(std::ceil(room / px));
            QVector<double> keptTicks;
            QVector<QString> keptLabels;
            // Every k-th tick, counted from the step grid so that panning
            // keeps the same ticks; never two kept ticks less than k steps apart.
            const long long phase = ((std::llround(ticks[0] / step) % k) + k) % k;
            for (int i = 0; i < ticks.size(); ++i) {
                if ((i + phase) % k == 0) {
                    keptTicks.append(ticks[i]);
                    keptLabels.append(labels.value(i));
                } else if (subTicks) {
                    subTicks->append(ticks[i]);
                }
            }
            if (keptTicks.isEmpty()) {
                keptTicks.append(ticks[ticks.size() / 2]);
                keptLabels.append(labels.value(ticks.size() / 2));
            }
            if (subTicks) std::sort(subTicks->begin(), subTicks->end());
            ticks = keptTicks;
            labels = keptLabels;
        }
    }
    if (tickLabels) *tickLabels = labels;
}

}  // namespace ChartKit
