// The chart frame's texts: the cursor annotation with the values under the
// cursor, the legend and axis titles in the language shown, and the legend
// fitted above the smoothing and log-scale boxes.

#include "FrmChart.h"

#include "CorvantilexTimeConversions.h"
#include "Format.h"
#include "FrmChartShared.h"
#include "Localizer.h"
#include "MetaTexts.h"
#include "uTagLabel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QMenu>

#include <algorithm>
#include <cmath>
#include <exception>

using namespace FrmChartShared;

namespace {

QString ColourTag(const TRgb& c)
{
    // Red in the low byte, as the tag label reads it.
    const unsigned v = unsigned(c.B) << 16 | unsigned(c.G) << 8 | unsigned(c.R);
    return QStringLiteral("%1").arg(v, 6, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

int AnnotationLeft(int cursorX, int labelWidth, int areaWidth)
{
    // Right of the cursor where it fits, else to its left; never past
    // either edge (a label wider than the area starts at its left edge).
    int left = cursorX;
    if (left + labelWidth > areaWidth) left = cursorX - labelWidth;
    return std::clamp(left, 0, std::max(0, areaWidth - labelWidth));
}

// ---------------------------------------------------------------------------
// Texts

void TChartFrame::Retranslate()
{
    static const char* const items[7] = {"no smoothing", "1 period", "2 periods", "3 periods",
                                         "4 periods",    "5 periods", "6 periods"};
    for (int i = 0; i < 7; ++i) cmbfltSmoothing->setItemText(i, Tr(items[i]));
    chkLogScale->setText(Tr("log scale"));
    ChartKit::RetranslateChartActions(actEdit, actPreview, actCopy, actSave);
    tcmndr1->tcbEdit->setToolTip(Tr("Advanced editing functions (experimental!)"));
    for (QAction* a : pmChart->actions())
        if (a->objectName() == QLatin1String("actCopy1")) a->setText(Tr("Copy Chart"));
    chtMain->xAxis->setLabel(Tr("Date"));
    // The legend texts: the frame's own and the quantities' (their catalogue
    // keys are in the table of measured quantities).
    for (int i = 1; i < SeriesCount(); ++i) {
        TChartSeries& s = S(i);
        const bool radonPart = s.Meta > 0 && s.Meta < QuantityCount && MeasuredQuantity(s.Meta).Kind == TQuantityKind::Radon;
        if (s.Kind == TChartSeriesKind::ErrorBars) s.LegendText = Tr("Error Bars");
        else if (s.Kind == TChartSeriesKind::Area && radonPart) s.LegendText = Tr("Integration Range");
        else if (s.Meta > 0 && s.Meta < QuantityCount) {
            s.LegendText = Tr(MeasuredQuantity(s.Meta).LegendTitle);
            fMetaList[std::size_t(s.Meta)].LegendTitle = s.LegendText.toStdString();
        } else
            continue;
        for (int k = 0; k < chtMain->legend->itemCount(); ++k)
            if (auto* item = qobject_cast<ChartKit::TCheckLegendItem*>(chtMain->legend->item(k));
                item && item->plottable() == s.Plot)
                item->SetText(s.LegendText);
    }
    if (SeriesCount() <= 1) chtMain->yAxis->setLabel(QStringLiteral("Bq/m³"));
    RetranslateQuantities();
}

void TChartFrame::RetranslateQuantities()
{
    // Axis titles and the annotation follow a language switch at once, as
    // the legend does, not only the next data set.
    TranslateMetaTexts(fMetaList);
    for (int i = 1; i < QuantityCount; ++i) {
        const TMetaRecord& m = fMetaList[std::size_t(i)];
        if (!m.isValid || m.ValueIdx <= 0 || m.ValueIdx >= SeriesCount()) continue;
        const TChartSeries& s = S(m.ValueIdx);
        if (s.Kind == TChartSeriesKind::Line && s.ValueAxis)
            s.ValueAxis->setLabel(Format(QStringLiteral("%s [%s]"), {m.AxisTitle, m.PhysUnit}));
    }
    if (m_annotationIndex >= 0) {
        BuildAnnotation(m_annotationIndex);
        lblAnno->MeasureCaption();
        lblAnno->update();
    }
    chtMain->replot(QCustomPlot::rpQueuedReplot);
}

// ---------------------------------------------------------------------------
// Cursor annotation

void TChartFrame::BuildAnnotation(int visIdx)
{
    m_annotationIndex = visIdx;
    QStringList lines;
    double lastX = 0;
    for (int i = 1; i < QuantityCount; ++i) {
        const TMetaRecord& m = fMetaList[std::size_t(i)];
        if (!m.isValid || m.ValueIdx <= 0 || m.ValueIdx >= SeriesCount()) continue;
        const TChartSeries& s = S(m.ValueIdx);
        if (!m.VisibleInAnnotation || s.Count() == 0) continue;
        if (visIdx < 0 || visIdx >= s.Count()) continue;
        const double x = s.X[std::size_t(visIdx)];
        if (x > lastX) {
            QString timeLine;
            try {
                timeLine = QString::fromStdString(RealTimeToText(3, 2, DateTimeToRealTime(x)));
            } catch (const std::exception&) {
                timeLine = QStringLiteral("-");
            }
            if (!lines.isEmpty() && lastX > 0) lines[0] = timeLine;
            else lines.prepend(timeLine);
            lastX = x;
            fDateTime = x;
        }
        const double y = s.Y[std::size_t(visIdx)];
        QString f = QString::fromStdString(m.ValueFormatString);
        QString valueText;
        QString errorText;
        if (IsNoValuePoint(i, y)) {
            // A missing value reads "-", never "<-1.0".
            valueText = QStringLiteral("-");
        } else {
            if (m.ErrorIdx >= 0 && m.ErrorIdx < SeriesCount() && S(m.ErrorIdx).Kind == TChartSeriesKind::ErrorBars) {
                const Real e = ErrorAt(m.ErrorIdx, m.ValueIdx, visIdx);
                if (e == -1) f = QStringLiteral("<<") + f;
                else errorText = Format(QString::fromStdString(m.ErrorFormatString), {e});
            }
            valueText = Format(f, {y});
        }
        const TRgb colour = s.Colour;
        lines.append(Format(QStringLiteral("<B><c=%s>%s:<b><c=.> "), {ColourTag(colour), m.AnnoTitle}) + valueText +
                     Format(QStringLiteral("%s %s"), {errorText, m.PhysUnit}));
    }
    QString caption;
    for (const QString& l : lines) caption += l + QStringLiteral("\r\n");
    lblAnno->SetCaption(caption);
}

void TChartFrame::PlaceAnnotation()
{
    if (!m_annotationKey) {
        lblAnno->move(std::clamp(lblAnno->x(), 0, std::max(0, pnlAnno->width() - lblAnno->width())), 0);
        return;
    }
    // Beside the place on the time axis the cursor stood, wherever the
    // present layout puts it (the panel spans the chart's width).
    const double px = chtMain->xAxis->coordToPixel(*m_annotationKey);
    const int x = std::isfinite(px) ? int(std::lround(std::clamp(px, -1e6, 1e6))) : lblAnno->x();
    lblAnno->move(AnnotationLeft(x, lblAnno->width(), pnlAnno->width()), 0);
}

Real TChartFrame::ErrorAt(int errorSeries, int valueSeries, int k) const
{
    if (errorSeries < 0 || errorSeries >= SeriesCount() || valueSeries < 0 || valueSeries >= SeriesCount()) return -1;
    const TChartSeries& v = S(valueSeries);
    if (k < 0 || k >= v.Count()) return -1;
    const TChartSeries& e = S(errorSeries);
    const int j = ExactIndex(e.X, v.X[std::size_t(k)]);
    if (j < 0 || j >= int(e.Err.size())) return -1;
    return e.Err[std::size_t(j)];
}

// ---------------------------------------------------------------------------
// Legend and the controls under it

bool TChartFrame::FitLegend()
{
    QCPLegend* lg = chtMain->legend;
    const int n = lg->itemCount();
    if (n == 0) return false;
    // The smoothing box and the log-scale box stand under the legend at the
    // plot's bottom: the legend ends above them. On a short chart they go
    // down to the chart's bottom edge, beside the time axis' labels, where
    // the legend's column is empty.
    const int controls = int(std::lround(2.5 * cmbfltSmoothing->sizeHint().height())) + 6;
    const int top = lg->outerRect().top();
    const int aboveControls = m_lower->rect().bottom() - controls - top;
    const int aboveLowControls = LowControlsBottom() - controls - top;
    const auto rowHeight = [&](const QFont& font, QSize icon) {
        const QFontMetrics fm(font);
        const QMargins m = lg->item(0)->margins();
        return std::max({icon.height(), fm.height(), 11}) + m.top() + m.bottom() + lg->rowSpacing();
    };
    // A short or narrow chart gets a smaller legend first: the plot keeps
    // its width. Then the boxes under it move down; only what still does
    // not fit goes into a second column, each column as wide as its
    // entries (cut entries say nothing).
    QFont small = m_legendFont;
    small.setPointSizeF(std::max(6.0, m_legendFont.pointSizeF() * 0.8));
    const QSize smallIcon(std::max(16, m_legendIconSize.width() * 2 / 3), std::max(8, m_legendIconSize.height() * 2 / 3));
    const bool narrow = chtMain->width() < CompactLegendWidth;
    const bool compact = narrow || n * rowHeight(m_legendFont, m_legendIconSize) > aboveControls;
    const QFont font = compact ? small : m_legendFont;
    const QSize icon = compact ? smallIcon : m_legendIconSize;
    const int row = std::max(1, rowHeight(font, icon));
    m_controlsLow = n * row > aboveControls;
    const int rows = std::max(1, (m_controlsLow ? aboveLowControls : aboveControls) / row);
    const int wrap = n > rows ? rows : 0;
    const int columns = wrap > 0 ? (n + wrap - 1) / wrap : 1;
    const int maxWidth = columns * LegendColumnWidth;
    if (lg->font() == font && lg->iconSize() == icon && lg->wrap() == wrap && lg->maximumSize().width() == maxWidth)
        return false;
    lg->setFont(font);
    lg->setIconSize(icon);
    lg->setWrap(wrap);
    lg->setMaximumSize(maxWidth, QWIDGETSIZE_MAX);
    // The entries are placed again by the new row count.
    lg->setFillOrder(QCPLayoutGrid::foRowsFirst, true);
    return true;
}

int TChartFrame::LowControlsBottom() const { return chtMain->height() - 3; }

void TChartFrame::chtMainAfterDraw()
{
    const QRect lg = chtMain->legend->outerRect();
    const QRect plot = m_lower->rect();
    const int bottom = m_controlsLow ? LowControlsBottom() : plot.bottom();
    cmbfltSmoothing->setFixedWidth(std::max(60, lg.width()));
    cmbfltSmoothing->move(lg.left(), bottom - cmbfltSmoothing->height());
    chkLogScale->move(lg.left(), cmbfltSmoothing->y() - int(std::nearbyint(1.5 * cmbfltSmoothing->height())));
}
