#include "FrmChart.h"

#include "BusyCursor.h"
#include "CorvantilexTimeConversions.h"
#include "Format.h"
#include "Guarded.h"
#include "InstrumentAdapter.h"
#include "LargeArrays.h"
#include "Localizer.h"
#include "MetaTexts.h"
#include "Prompts.h"
#include "SharedData.h"
#include "TempFolder.h"
#include "uTagLabel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>

namespace {

constexpr double Nan = std::numeric_limits<double>::quiet_NaN();
constexpr double DelphiEpoch1970 = 25569.0;  // TDateTime of 1970-01-01
constexpr ChartKit::TKeyTransform DaysToSeconds{-DelphiEpoch1970, 86400.0};
// The chart image when the frame was never laid out.
const QSize FallbackImageSize(1024, 600);
// More points than this draw with thin pens: thick pens cost about a
// hundred times more per segment.
constexpr int ThinPenPoints = 5000;

QColor ToColor(const TRgb& c, int transparency = 0)
{
    return QColor(c.R, c.G, c.B, std::clamp(255 * (100 - transparency) / 100, 0, 255));
}

// The fixed climate ranges are in SI units; values stored in US units
// (about 70 °F, 28 inHg) would lie outside them, so temperature and pressure
// take the ranges their unit system names.
std::pair<double, double> ClimateAxisRange(const TMeasuredQuantity& q, const TPhysicalUnits& units)
{
    if (units.SelectedUnits == 1) {
        if (q.MetaIndex == miTemperature) return {units.TempOffset, units.TempOffset + units.TempSpan};
        if (q.MetaIndex == miPressure) return {units.PresOffset, units.PresOffset + units.PresSpan};
    }
    return {q.AxisMinimum, q.AxisMaximum};
}

bool IsRadonEntry(const TMetaRecord& m, int i)
{
    return i > 0 && i < QuantityCount && MeasuredQuantity(i).Kind == TQuantityKind::Radon && m.isRadonValue;
}

bool ShiftHeld(Qt::KeyboardModifiers m) { return m.testFlag(Qt::ShiftModifier); }
bool CtrlHeld(Qt::KeyboardModifiers m) { return m.testFlag(Qt::ControlModifier); }

// Index of the point whose x equals t exactly; -1 when there is none.
int ExactIndex(const std::vector<double>& x, double t)
{
    const auto it = std::lower_bound(x.begin(), x.end(), t);
    if (it == x.end() || *it != t) return -1;
    return int(it - x.begin());
}

QString ColourTag(const TRgb& c)
{
    // Red in the low byte, as the tag label reads it.
    const unsigned v = unsigned(c.B) << 16 | unsigned(c.G) << 8 | unsigned(c.R);
    return QStringLiteral("%1").arg(v, 6, 16, QLatin1Char('0')).toUpper();
}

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

bool TChartSeries::IsNull(int i) const
{
    return i < 0 || i >= int(Y.size()) || std::isnan(Y[std::size_t(i)]);
}

int AnnotationLeft(int cursorX, int labelWidth, int areaWidth)
{
    // Right of the cursor where it fits, else to its left; never past
    // either edge (a label wider than the area starts at its left edge).
    int left = cursorX;
    if (left + labelWidth > areaWidth) left = cursorX - labelWidth;
    return std::clamp(left, 0, std::max(0, areaWidth - labelWidth));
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

// ---------------------------------------------------------------------------
// Construction

TChartFrame::TChartFrame(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmChart"));
    m_customOf.fill(-1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    pnlChart = new QWidget(this);
    pnlChart->setObjectName(QStringLiteral("pnlChart"));
    outer->addWidget(pnlChart);
    auto* lay = new QVBoxLayout(pnlChart);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    actEdit = new QAction(QIcon::fromTheme(QStringLiteral("document-properties")), QString(), this);
    actEdit->setObjectName(QStringLiteral("actEdit"));
    actPreview = new QAction(QIcon::fromTheme(QStringLiteral("document-print-preview")), QString(), this);
    actPreview->setObjectName(QStringLiteral("actPreview"));
    actCopy = new QAction(QIcon::fromTheme(QStringLiteral("edit-copy")), QString(), this);
    actCopy->setObjectName(QStringLiteral("actCopy"));
    actSave = new QAction(QIcon::fromTheme(QStringLiteral("document-save")), QString(), this);
    actSave->setObjectName(QStringLiteral("actSave"));
    for (QAction* a : actionsChart()) a->setProperty("category", QStringLiteral("Chart"));
    connect(actEdit, &QAction::triggered, this, [this] { Guarded([this] { EditChart(); }); });
    connect(actPreview, &QAction::triggered, this, [this] { Guarded([this] { PreviewChart(); }); });
    connect(actCopy, &QAction::triggered, this, [this] { Guarded([this] { CopyChart(); }); });
    connect(actSave, &QAction::triggered, this, [this] { Guarded([this] { SaveChart(); }); });

    tcmndr1 = new TChartToolbar(pnlChart, actEdit, actPreview, actCopy, actSave);
    tcmndr1->setVisible(false);
    lay->addWidget(tcmndr1);

    m_plot = new TChartPlot(pnlChart);
    chtMain = m_plot;
    // The plot paints every pixel itself (background, then its buffers):
    // nothing beneath it needs painting first.
    chtMain->setAttribute(Qt::WA_OpaquePaintEvent);
    chtMain->setObjectName(QStringLiteral("chtMain"));
    chtMain->setFocusPolicy(Qt::StrongFocus);
    chtMain->setMouseTracking(true);
    chtMain->setContextMenuPolicy(Qt::NoContextMenu);
    chtMain->setMinimumSize(200, 150);
    lay->addWidget(chtMain, 1);

    pnlAnno = new QWidget(pnlChart);
    pnlAnno->setObjectName(QStringLiteral("pnlAnno"));
    pnlAnno->setAutoFillBackground(true);
    QPalette pal = pnlAnno->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pnlAnno->setPalette(pal);
    pnlAnno->setMinimumHeight(20);
    lay->addWidget(pnlAnno);
    lblAnno = new TTagLabel(pnlAnno);
    lblAnno->setObjectName(QStringLiteral("lblAnno"));
    lblAnno->SetTabSize(50);
    lblAnno->SetHighlightColor(Qt::red);
    lblAnno->SetTransparent(true);
    lblAnno->SetOnGetObjSize_Paint([](QObject*, const QString&, QPainter* canvas, QPoint& pt) {
        // No embedded objects are used in the annotation: they take no room.
        if (!canvas) pt = QPoint(0, 0);
        else pt.setX(0);
    });
    pnlAnno->installEventFilter(this);

    pmChart = new QMenu(this);
    pmChart->setObjectName(QStringLiteral("pmChart"));
    pmChart->addAction(actEdit);
    pmChart->addAction(actPreview);
    auto* actCopy1 = new QAction(this);
    actCopy1->setObjectName(QStringLiteral("actCopy1"));
    connect(actCopy1, &QAction::triggered, actCopy, &QAction::trigger);
    pmChart->addAction(actCopy1);
    pmChart->addAction(actSave);

    // Two stacked plots sharing the time axis: radon below, humidity and the
    // climate axes above. The legend stands to the right of both.
    m_lower = chtMain->axisRect();
    chtMain->plotLayout()->take(m_lower);
    chtMain->plotLayout()->simplify();
    m_lower->insetLayout()->take(chtMain->legend);
    auto* rects = new QCPLayoutGrid;
    chtMain->plotLayout()->addElement(0, 0, rects);
    m_upper = new QCPAxisRect(chtMain, true);
    rects->addElement(0, 0, m_upper);
    rects->addElement(1, 0, m_lower);
    rects->setRowSpacing(0);
    // The legend keeps its natural height at the top of its column; the
    // empty element below takes the rest, so entries are not spread out.
    auto* side = new QCPLayoutGrid;
    chtMain->plotLayout()->addElement(0, 1, side);
    chtMain->plotLayout()->setColumnStretchFactor(1, 0.001);
    side->addElement(0, 0, chtMain->legend);
    side->addElement(1, 0, new QCPLayoutElement(chtMain));
    side->setRowStretchFactor(0, 0.001);
    side->setRowSpacing(0);
    chtMain->legend->setVisible(true);
    // No fixed minimum: the legend is as wide as its longest entry, so no
    // entry is cut when the chart gets narrow.
    chtMain->legend->setMaximumSize(260, QWIDGETSIZE_MAX);
    chtMain->legend->setFillOrder(QCPLayoutGrid::foRowsFirst);
    auto* margins = new QCPMarginGroup(chtMain);
    m_upper->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
    m_lower->setMarginGroup(QCP::msLeft | QCP::msRight, margins);

    QCPAxis* upperBottom = m_upper->axis(QCPAxis::atBottom);
    upperBottom->setTickLabels(false);
    connect(chtMain->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), upperBottom,
            qOverload<const QCPRange&>(&QCPAxis::setRange));
    m_upperRight = m_upper->axis(QCPAxis::atRight);
    m_upper->removeAxis(m_upper->axis(QCPAxis::atLeft));
    m_upper->removeAxis(m_upper->axis(QCPAxis::atTop));
    for (int i = 0; i < 3; ++i) {
        QCPAxis* a = m_upper->addAxis(QCPAxis::atLeft);
        a->grid()->setVisible(false);
        a->grid()->setSubGridVisible(false);
        a->setVisible(false);
        a->setPadding(8);
        m_customAxes.push_back(a);
    }
    m_upperRight->setVisible(true);

    // Time labels never overprint, however narrow the chart gets (the dock
    // panel beside it takes room): ticks follow the axis length.
    auto ticker = QSharedPointer<ChartKit::TSpacedDateTimeTicker>::create(chtMain->xAxis);
    ticker->setDateTimeFormat(QStringLiteral("yyyy-MM-dd\nhh:mm:ss"));
    ticker->setDateTimeSpec(Qt::UTC);
    chtMain->xAxis->setTicker(ticker);
    upperBottom->setTicker(ticker);
    connect(chtMain, &QCustomPlot::afterLayout, this, [this, ticker] {
        // The ticks were made before the layout; a plot width they missed
        // needs new ones, and a legend that no longer fits is laid out
        // again: both by laying out once more before drawing.
        const bool legend = FitLegend();
        m_ticksStale = ticker->NeedsNewTicks() || legend;
        ticker->NoteLayout();
        // The line is placed in pixels: a new plot size moves its record.
        if (m_cursorLine->visible()) PlaceCursorLine();
    });
    m_plot->LayoutAgain = [this] {
        const bool again = m_ticksStale;
        m_ticksStale = false;
        return again;
    };
    m_legendFont = chtMain->legend->font();
    m_legendIconSize = chtMain->legend->iconSize();
    chtMain->xAxis2->setVisible(false);
    chtMain->yAxis2->setVisible(false);
    chtMain->yAxis->setRange(0, 1);

    // The cursor line lives on a buffered layer of its own, so a mouse move
    // repaints that layer only.
    chtMain->addLayer(QStringLiteral("cursor"), chtMain->layer(QStringLiteral("overlay")), QCustomPlot::limBelow);
    m_cursorLayer = chtMain->layer(QStringLiteral("cursor"));
    m_cursorLayer->setMode(QCPLayer::lmBuffered);
    m_cursorLine = new QCPItemStraightLine(chtMain);
    m_cursorLine->setLayer(m_cursorLayer);
    m_cursorLine->setClipToAxisRect(false);
    m_cursorLine->setPen(QPen(QColor(60, 60, 60), 1));
    m_cursorLine->point1->setType(QCPItemPosition::ptAbsolute);
    m_cursorLine->point2->setType(QCPItemPosition::ptAbsolute);
    m_cursorLine->setVisible(false);
    m_cursorLine->setSelectable(false);

    m_legend = new TChartLegend(chtMain);
    m_legend->SetToggled([this](QCPAbstractPlottable* p) {
        Guarded([this, p] {
            for (auto& s : m_series)
                if (s->Plot == p) s->Active = p->visible();
            chtMainClickLegend();
        });
    });
    m_zoom = new TChartZoom(chtMain, chtMain->xAxis);
    m_zoom->SetRects({m_upper, m_lower});
    m_zoom->SetZoomed([this] { Guarded([this] { chtMainZoom(); }); });
    m_zoom->SetScrolled([this] { Guarded([this] { chtMainScroll(); }); });
    new ChartKit::TAxisScroll(chtMain);
    connect(chtMain, &QCustomPlot::axisClick, this, [this](QCPAxis* axis, QCPAxis::SelectablePart, QMouseEvent* e) {
        Guarded([&] { chtMainClickAxis(axis, e->button(), e->modifiers()); });
    });
    connect(chtMain, &QCustomPlot::afterReplot, this, [this] { chtMainAfterDraw(); });

    cmbfltSmoothing = new QComboBox(chtMain);
    cmbfltSmoothing->setObjectName(QStringLiteral("cmbfltSmoothing"));
    cmbfltSmoothing->setFrame(false);
    for (int i = 0; i < 7; ++i) cmbfltSmoothing->addItem(QString());
    cmbfltSmoothing->setCurrentIndex(0);
    connect(cmbfltSmoothing, &QComboBox::currentIndexChanged, this, [this] {
        Guarded([this] {
            cmbfltSmoothingChange();
            chtMain->replot();
        });
    });
    chkLogScale = new QCheckBox(chtMain);
    chkLogScale->setObjectName(QStringLiteral("chkLogScale"));
    connect(chkLogScale, &QCheckBox::clicked, this, [this] { Guarded([this] { chkLogScaleClick(); }); });

    m_chartIndexTimer = new QTimer(this);
    m_chartIndexTimer->setSingleShot(true);
    m_chartIndexTimer->setInterval(0);
    connect(m_chartIndexTimer, &QTimer::timeout, this, [this] { FlushChartIndexSignal(); });

    chtMain->installEventFilter(this);
    m_appWatch = new TAppEventWatch(this, [this](QObject* watched, QEvent* event) { WatchApplication(watched, event); });
    qApp->installEventFilter(m_appWatch);

    // Series 0, never drawn: one point per displayed record, 1.0 where the
    // record is in the integration set.
    auto s0 = std::make_unique<TChartSeries>();
    s0->Name = QStringLiteral("sIntegrationSet");
    s0->Kind = TChartSeriesKind::FastLine;
    s0->Active = true;
    s0->Transparency = 100;
    s0->ValueAxis = chtMain->yAxis;
    sIntegrationSet = AddSeries(std::move(s0));

    Retranslate();
}

TChartFrame::~TChartFrame()
{
    if (qApp) qApp->removeEventFilter(m_appWatch);
    // Plottables refer to the series' point vectors: remove them first,
    // last to first.
    ClearSeries();
}

QList<QAction*> TChartFrame::actionsChart() const { return {actEdit, actPreview, actCopy, actSave}; }

QWidget* TChartFrame::ChartToolbar() const { return tcmndr1; }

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

void TChartFrame::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) Retranslate();
}

// ---------------------------------------------------------------------------
// Series bookkeeping

int TChartFrame::AddSeries(std::unique_ptr<TChartSeries> s)
{
    m_series.push_back(std::move(s));
    return int(m_series.size()) - 1;
}

void TChartFrame::ClearSeries()
{
    if (m_legend) m_legend->Clear();
    for (int i = int(m_series.size()) - 1; i >= 1; --i) {
        if (m_series[std::size_t(i)]->Plot) chtMain->removePlottable(m_series[std::size_t(i)]->Plot);
        m_series.pop_back();
    }
}

int TChartFrame::SeriesIndex(const QString& name) const
{
    for (int i = 0; i < SeriesCount(); ++i)
        if (S(i).Name == name) return i;
    return -1;
}

void TChartFrame::SetSeriesActive(int index, bool active)
{
    if (index < 0 || index >= SeriesCount()) return;
    S(index).Active = active;
    if (S(index).Plot) S(index).Plot->setVisible(active);
}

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

void TChartFrame::SyncPlot(int i)
{
    TChartSeries& s = S(i);
    if (!s.Plot) return;
    s.Plot->setVisible(s.Active);
    if (auto* g = qobject_cast<QCPGraph*>(s.Plot)) {
        if (!s.PointsInPlot) {
            QVector<QCPGraphData> pts;
            pts.reserve(qsizetype(s.X.size()));
            for (std::size_t k = 0; k < s.X.size(); ++k) {
                double y = s.Y[k];
                // "No value" is a gap, never a point at -1.
                if (y == -1.0) y = Nan;
                pts.emplace_back(DaysToSeconds(s.X[k]), y);
            }
            g->data()->set(pts, true);  // shared, not copied
            s.PointsInPlot = true;
        }
        QPen pen(ToColor(s.Colour));
        pen.setWidth(s.Count() > ThinPenPoints ? 1 : s.LineWidth);
        g->setPen(pen);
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
                for (std::size_t k = 0; k < s.X.size(); ++k) {
                    const double y = s.Y[k];
                    if (std::isnan(y) || y == -1.0) continue;
                    marks.push_back({DaysToSeconds(s.X[k]), y, f.isEmpty() ? QString::number(y) : Format(f, {y})});
                }
            }
            cg->SetMarks(std::move(marks));
        }
    } else if (auto* b = qobject_cast<ChartKit::TStepBands*>(s.Plot)) {
        b->SetSource(&s.X, &s.Y, DaysToSeconds);
        b->SetHatch(s.Hatched);
        b->setBrush(ToColor(s.Colour, s.Transparency));
    } else if (auto* e = qobject_cast<ChartKit::TThinErrorBars*>(s.Plot)) {
        e->SetSource(&s.X, &s.Y, &s.Err, DaysToSeconds);
        e->setPen(QPen(ToColor(s.Colour)));
    }
}

void TChartFrame::SyncAllPlots()
{
    for (int i = 1; i < SeriesCount(); ++i) SyncPlot(i);
}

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
// Properties

void TChartFrame::ShowSharedData(const TSharedData& data)
{
    SetExtMeasData(data);
    emit metaListTaken(fMetaList);
}

void TChartFrame::ShowRange(const TSharedData& data)
{
    ShowSharedData(data);
    SetBottomAxisAutomatic();
    RefreshChart();
}

void TChartFrame::ShowStatistics(const TSharedData& data)
{
    SetMeasurementData(data.SharedMeasurementData());
}

void TChartFrame::ShowPeriods(const TIntegrationSet& periods, const TPeriod& window)
{
    SetExtendedIntegrSet(periods);
    SetEvaluationWindow(window);
}

void TChartFrame::SetExtMeasData(const TSharedData& data)
{
    const TMetaList previous = fMetaList;
    fMetaList = data.MetaList();
    // The series indices are this frame's own: a list handed in before the
    // main window copied them back must not point a refill at the wrong
    // series. A changed set of valid entries needs new series.
    if (!fNewFile) {
        for (int i = 1; i < QuantityCount; ++i) {
            TMetaRecord& m = fMetaList[std::size_t(i)];
            const TMetaRecord& p = previous[std::size_t(i)];
            if (m.isValid != p.isValid) {
                fNewFile = true;
                break;
            }
            m.ValueIdx = p.ValueIdx;
            m.SmoothedIdx = p.SmoothedIdx;
            m.ErrorIdx = p.ErrorIdx;
            m.IntegralIdx = p.IntegralIdx;
        }
        if (fNewFile) fMetaList = data.MetaList();
    }
    // The titles in the language shown now, whenever the list was made.
    TranslateMetaTexts(fMetaList);
    fCampaignStartIndex = data.StartIndex();
    fCampaignLength = data.LengthOfCampaign();
    if (!data.IntegralDataSet().empty()) fIntegralData = data.IntegralDataSet().back();
    fBreaks = data.Breaks();
    SetMeasurementData(data.SharedMeasurementData());
}

void TChartFrame::SetMeasurementData(const TMeasurementData& value)
{
    SetMeasurementData(std::make_shared<const TMeasurementData>(value));
}

void TChartFrame::SetMeasurementData(std::shared_ptr<const TMeasurementData> value)
{
    if (!value) value = std::make_shared<const TMeasurementData>();
    const bool sameSet = value == fMeasurementData;
    if (!sameSet) {
        fMeasurementData = std::move(value);
        m_recordTimes.Build(*fMeasurementData);
    }
    // The period marks start from the set's; painting changes only these.
    const auto& recs = fMeasurementData->Data;
    fIntegral.resize(recs.size());
    for (std::size_t r = 0; r < recs.size(); ++r) fIntegral[r] = recs[r].Integral ? 1 : 0;
    // The displayed range never reaches outside the records.
    const Integer n = Integer(fMeasurementData->Data.size());
    fCampaignStartIndex = std::clamp<Integer>(fCampaignStartIndex, 0, std::max<Integer>(n, 0));
    fCampaignLength = std::clamp<Integer>(fCampaignLength, 0, n - fCampaignStartIndex);
    if (fNewFile) {
        initialize();
    } else if (sameSet && m_builtFirst == fCampaignStartIndex && m_builtCount == fCampaignLength) {
        // The same records in the same range: only the period and window
        // marks can have changed.
        RefreshMarks();
    } else {
        Real l = 1.0, r = 0.0;
        updateView(l, r);
    }
    RequestReplot();
}

void TChartFrame::RefreshMarks()
{
    const TChartSeriesBuilder b(*fMeasurementData, m_recordTimes, fCampaignStartIndex, fCampaignLength);
    TChartSeries& s0 = S(sIntegrationSet);
    for (Integer r = b.First(); r < b.End(); ++r)
        s0.Y[std::size_t(r - b.First())] = fIntegral[std::size_t(r)] ? 1.0 : 0.0;
    const TMetaRecord& w = fMetaList[miEvalWindow];
    if (w.isValid && w.ValueIdx > 0 && w.ValueIdx < SeriesCount()) {
        TChartSeries& s = S(w.ValueIdx);
        b.Band(MeasuredQuantity(miEvalWindow), ChartKit::FullHeight, s.X, s.Y);
    }
    UpdateDataSet();
    for (int i = 1; i < SeriesCount(); ++i)
        if (S(i).Kind != TChartSeriesKind::Line) SyncPlot(i);
}

void TChartFrame::SetHideToolsCursor(bool value)
{
    fHideToolsCursor = value;
    if (value) ShowCursorLine(false);
}

void TChartFrame::SetCursorToolActive(bool active)
{
    m_cursorToolActive = active;
    if (!active) ShowCursorLine(false);
}

bool TChartFrame::CursorVisible() const { return m_cursorLine->visible(); }

double TChartFrame::CursorLineX() const { return m_cursorLine->point1->coords().x(); }

bool TChartFrame::AllDisplayed() const
{
    return fCampaignStartIndex == 0 && fCampaignLength == Integer(fMeasurementData->Data.size());
}

TDateTime TChartFrame::RecordTime(Integer i) const
{
    return m_recordTimes.TimeOf(std::size_t(i));
}

// ---------------------------------------------------------------------------
// Building and filling the series

void TChartFrame::initialize()
{
    ClearSeries();
    TChartSeries& s0 = S(sIntegrationSet);
    s0.X.clear();
    s0.Y.clear();
    s0.Active = true;
    s0.InLegend = false;
    Real leftMax = 1.0, rightMax = 0.0;

    // Custom axes in hand-out order: temperature, pressure, CO2.
    m_customOf.fill(-1);
    m_customUsed = 0;
    for (int i : QuantitiesOnAxis(TQuantityAxis::Custom))
        if (fMetaList[std::size_t(i)].isValid) m_customOf[std::size_t(i)] = m_customUsed++;
    for (QCPAxis* a : m_customAxes) {
        a->setVisible(false);
        a->setLabel(QString());
    }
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
            m.ValueIdx = m.SmoothedIdx = m.ErrorIdx = m.IntegralIdx = -1;
            continue;
        }
        QCPAxis* axis = AxisFor(q);
        if (!axis) axis = LeftAxis();
        QCPAxis* keyAxis = axis->axisRect()->axis(QCPAxis::atBottom);
        // The legend shows the catalogue's text even for an untranslated key.
        const QString legend = Tr(QString::fromStdString(m.LegendTitle));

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
        switch (q.Kind) {
        case TQuantityKind::Band:
        case TQuantityKind::Breaks:
        case TQuantityKind::Window:
            axis = LeftAxis();
            keyAxis = chtMain->xAxis;
            s->Kind = TChartSeriesKind::Area;
            s->Hatched = q.Kind == TQuantityKind::Breaks;
            s->Plot = new ChartKit::TStepBands(keyAxis, axis);
            if (q.Kind == TQuantityKind::Window) s->Active = true;
            break;
        default: {
            s->Kind = TChartSeriesKind::Line;
            auto* g = new ChartKit::TChartGraph(keyAxis, axis);
            g->setAdaptiveSampling(true);
            s->Plot = g;
            axis->setLabel(valueTitle(m));
            axis->setBasePen(QPen(ToColor(q.Colour)));
            if (q.ManualRange) {
                const auto [lo, hi] = ClimateAxisRange(q, fMeasurementData->RelatedUnitSettings);
                axis->setRange(lo, hi);
            }
            break;
        }
        }
        s->ValueAxis = axis;
        const int idx = AddSeries(std::move(s));
        m.ValueIdx = m.SmoothedIdx = idx;
        m.ErrorIdx = m.IntegralIdx = -1;
    }

    // Layers: bands at the back, lines above, as the series order gives.
    for (int i = 1; i < SeriesCount(); ++i) {
        TChartSeries& s = S(i);
        if (!s.Plot) continue;
        s.Plot->setAntialiased(false);
        if (s.InLegend) m_legend->Add(s.Plot, s.LegendText);
    }

    updateView(leftMax, rightMax);

    LeftAxis()->setRange(LeftAxis()->scaleType() == QCPAxis::stLogarithmic ? 1.0 : 0.0,
                         std::max(leftMax, LeftAxis()->scaleType() == QCPAxis::stLogarithmic ? 10.0 : 0.0));
    if (fSimpleChart && rightMax > 0) RightAxis()->setRange(0, rightMax * 1.05);
    else if (fSimpleChart) RightAxis()->setRange(0, 1);

    for (QCPAxis* a : {LeftAxis(), RightAxis()}) a->grid()->setVisible(true);
    LeftAxis()->setVisible(true);
    SetBottomAxisAutomatic();
    fNewFile = false;
}

void TChartFrame::updateView(Real& leftMax, Real& rightMax)
{
    PrepareHeapForLargeData();
    const TChartSeriesBuilder b(*fMeasurementData, m_recordTimes, fCampaignStartIndex, fCampaignLength);
    const Integer first = b.First();
    const Integer last = b.End();  // exclusive
    const std::size_t n = std::size_t(b.Count());
    m_builtFirst = fCampaignStartIndex;
    m_builtCount = fCampaignLength;

    // 1. integration set
    TChartSeries& s0 = S(sIntegrationSet);
    s0.X.clear();
    s0.Y.clear();
    s0.X.reserve(n);
    s0.Y.reserve(n);
    for (Integer r = first; r < last; ++r) {
        s0.X.push_back(b.Time(r));
        s0.Y.push_back(fIntegral[std::size_t(r)] ? 1.0 : 0.0);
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
            BuildLine(b, q, v, &mx);
            // The smoothed line follows in SyncLines, which sets its period.

            TChartSeries& er = S(m.ErrorIdx);
            er.X.clear();
            er.Y.clear();
            er.Err.clear();
            er.X.reserve(n);
            er.Y.reserve(n);
            er.Err.reserve(n);
            b.ErrorBars(q, [&er](double x, double y, double e) {
                er.X.push_back(x);
                er.Y.push_back(y);
                er.Err.push_back(e);
            });

            TChartSeries& in = S(m.IntegralIdx);
            in.X.clear();
            in.Y.clear();
            if (!v.X.empty()) {
                in.X.reserve(v.X.size() + 1);
                in.X.push_back(v.X.front() - b.IntervalDays(first));
                in.X.insert(in.X.end(), v.X.begin(), v.X.end());
                in.Y.assign(in.X.size(), 0.0);
            }
            continue;
        }
        TChartSeries& s = S(m.ValueIdx);
        switch (q.Kind) {
        case TQuantityKind::Band:
        case TQuantityKind::Window: b.Band(q, ChartKit::FullHeight, s.X, s.Y); break;
        case TQuantityKind::Breaks: b.BreakBands(ChartKit::FullHeight, s.X, s.Y); break;
        default: BuildLine(b, q, s, nullptr); break;
        }
    }
    UpdateDataSet();
    SyncLines();
    for (int i = 1; i < SeriesCount(); ++i)
        if (S(i).Kind != TChartSeriesKind::Line) SyncPlot(i);
}

void TChartFrame::BuildLine(const TChartSeriesBuilder& b, const TMeasuredQuantity& q, TChartSeries& s, Real* max)
{
    // A drawn line gets its points straight into the graph's own container
    // in the same pass that fills the series.
    s.X.clear();
    s.Y.clear();
    const std::size_t n = b.LinePointCount();
    s.X.reserve(n);
    s.Y.reserve(n);
    auto* g = s.SourceIdx < 0 ? qobject_cast<QCPGraph*>(s.Plot) : nullptr;
    QVector<QCPGraphData> pts;
    if (g) pts.reserve(qsizetype(n));
    b.Line(q, [&](double x, double y) {
        s.X.push_back(x);
        s.Y.push_back(y);
        if (max && y > *max) *max = y;
        // "No value" is a gap, never a point at -1.
        if (g) pts.emplace_back(DaysToSeconds(x), y == -1.0 ? Nan : y);
    });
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
    sm.Y = ChartKit::CentredMovingAverage(v.Y, sm.SmoothingPeriod);
    sm.PointsInPlot = false;
}

int TChartFrame::NearestPointIndex(int seriesIndex, double x) const
{
    if (seriesIndex < 0 || seriesIndex >= SeriesCount()) return -1;
    const TChartSeries& s = S(seriesIndex);
    return NearestPointAt(s, x, ChartKit::LowerBound(s.X, x));
}

int TChartFrame::NearestPointAt(const TChartSeries& s, double x, int pos)
{
    const int n = s.Count();
    if (n == 0) return -1;
    int next = pos;
    while (next < n && s.IsNull(next)) ++next;
    int prev = pos - 1;
    while (prev >= 0 && s.IsNull(prev)) --prev;
    if (prev < 0) return next < n ? next : -1;
    if (next >= n) return prev;
    return x <= (s.X[std::size_t(prev)] + s.X[std::size_t(next)]) / 2 ? prev : next;
}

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
            if (k < 0 || k >= int(in.Y.size())) continue;
            in.Y[std::size_t(k)] = s0.Y[std::size_t(j)] == 1.0 ? v.Y[std::size_t(k)] : 0.0;
        }
    }
    ApplyMarks(s0.Count() == 1);
}

void TChartFrame::ApplyMarks(bool show)
{
    for (int i = 1; i < SeriesCount(); ++i) {
        TChartSeries& s = S(i);
        const bool marks = show && s.Kind == TChartSeriesKind::Line;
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
    const int item = std::max(0, cmbfltSmoothing->currentIndex());
    for (int i = 1; i < SeriesCount(); ++i) {
        TMetaRecord meta;
        if (!GetMetaRecordOfSeries(i, meta) || !meta.isValid) continue;
        TChartSeries& s = S(i);
        if (s.Kind != TChartSeriesKind::Line) continue;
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
        for (std::size_t k = 0; k < s.X.size(); ++k)
            s.Y[k] = (value.StartDateTime <= s.X[k] && s.X[k] < value.EndDateTime) ? 0.0 : ChartKit::FullHeight;
        SyncPlot(m.ValueIdx);
    }
    RequestReplot();
}

void TChartFrame::SetExtendedIntegrSet(const TIntegrationSet& periods)
{
    TChartSeries& s0 = S(sIntegrationSet);
    std::fill(s0.Y.begin(), s0.Y.end(), 0.0);
    const int count = s0.Count();
    if (count > 0 && !fMeasurementData->Data.empty()) {
        const TDateTime t0 = s0.X.front();
        const auto& recs = fMeasurementData->Data;
        for (const TPeriod& p : periods) {
            Integer firstRec;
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
            const Integer b = std::min<Integer>(lastRec - fCampaignStartIndex, count - 1);
            for (Integer j = a; j <= b; ++j) s0.Y[std::size_t(j)] = 1.0;
        }
    }
    UpdateDataSet();
    for (int i : QuantitiesOfKind(TQuantityKind::Radon))
        if (fMetaList[std::size_t(i)].isValid && fMetaList[std::size_t(i)].IntegralIdx > 0)
            SyncPlot(fMetaList[std::size_t(i)].IntegralIdx);
    RequestReplot();
}

TIntegrationSet TChartFrame::extendedIntegrSet() const
{
    TIntegrationSet result;
    const auto& recs = fMeasurementData->Data;
    const std::size_t n = std::min(recs.size(), fIntegral.size());
    TDateTime start = 0;
    bool open = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (!fIntegral[i]) continue;
        if (i == 0 || !fIntegral[i - 1]) {
            try {
                start = StepTime(*fMeasurementData, m_recordTimes, -1, RecordTime(Integer(i)));
            } catch (const std::exception&) {
                start = RecordTime(Integer(i)) - recs[i].SampleInterval / 1440.0;
            }
            open = true;
        }
        if (open && (i + 1 == n || !fIntegral[i + 1])) {
            result.push_back({start, RecordTime(Integer(i))});
            open = false;
        }
    }
    return result;
}

QString TChartFrame::ChartImageFileName(const QString& fileName)
{
    try {
        const QString folder = ProcessTempFolder();
        const QString base = QFileInfo(fileName).fileName();
        if (folder.isEmpty() || base.isEmpty()) return {};
        const QString name = QDir(folder).absoluteFilePath(base);
        QString format = ChartKit::ImageFormatOf(name);
        if (format.isEmpty() || format == QLatin1String("PDF")) format = QStringLiteral("BMP");
        return ChartKit::WriteImage(DocumentPixmap(ChartKit::ReportChartSize), name, format.toLatin1().constData())
                   ? name
                   : QString();
    } catch (...) {
        return {};
    }
}

// ---------------------------------------------------------------------------
// Layout and refresh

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

void TChartFrame::SetBottomAxisAutomatic()
{
    m_zoom->ClearHistory();
    // The displayed records, the start of the first record's interval
    // included.
    const TChartSeries& s = S(ExtentSeries());
    if (s.X.empty()) return;
    double lo = s.X.front();
    double hi = s.X.back();
    if (!(hi > lo)) {
        lo -= 1.0 / 24;
        hi += 1.0 / 24;
    }
    SetBottomRange(lo, hi);
}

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

void TChartFrame::RefreshChart()
{
    ApplyLayout();
    // Laid out now, so the annotation finds the plot's right edge; drawn
    // once the layout of the whole window has settled.
    m_plot->LayoutNow();
    const QRect plot = PlotRect();
    chtMainMouseMove(Qt::NoModifier, Qt::NoButton, plot.right() - 5, plot.top() + 5);
    pnlAnno->setFixedHeight(std::max(20, lblAnno->height() + 5));
    RequestReplot();
}

void TChartFrame::DeferredStart()
{
    RefreshChart();
}

void TChartFrame::RequestReplot() { m_plot->ReplotLater(); }

bool TChartFrame::ReplotPending() const { return m_plot->ReplotPending(); }

bool TChartFrame::FitLegend()
{
    QCPLegend* lg = chtMain->legend;
    const int n = lg->itemCount();
    if (n == 0) return false;
    // The smoothing box and the log-scale box stand under the legend at the
    // plot's bottom: the legend ends above them.
    const int controls = int(std::lround(2.5 * cmbfltSmoothing->sizeHint().height())) + 6;
    const int available = m_lower->rect().bottom() - controls - lg->outerRect().top();
    const auto rowHeight = [&](const QFont& font, QSize icon) {
        const QFontMetrics fm(font);
        const QMargins m = lg->item(0)->margins();
        return std::max({icon.height(), fm.height(), 11}) + m.top() + m.bottom() + lg->rowSpacing();
    };
    // A short or narrow chart gets a smaller legend first: the plot keeps
    // its width; only what still does not fit goes into a second column.
    QFont small = m_legendFont;
    small.setPointSizeF(std::max(6.0, m_legendFont.pointSizeF() * 0.8));
    const QSize smallIcon(std::max(16, m_legendIconSize.width() * 2 / 3), std::max(8, m_legendIconSize.height() * 2 / 3));
    const bool narrow = chtMain->width() < CompactLegendWidth;
    const bool compact = narrow || n * rowHeight(m_legendFont, m_legendIconSize) > available;
    const QFont font = compact ? small : m_legendFont;
    const QSize icon = compact ? smallIcon : m_legendIconSize;
    const int rows = std::max(1, available / std::max(1, rowHeight(font, icon)));
    const int wrap = n > rows ? rows : 0;
    if (lg->font() == font && lg->iconSize() == icon && lg->wrap() == wrap) return false;
    lg->setFont(font);
    lg->setIconSize(icon);
    lg->setWrap(wrap);
    // The entries are placed again by the new row count.
    lg->setFillOrder(QCPLayoutGrid::foRowsFirst, true);
    return true;
}

void TChartFrame::chtMainAfterDraw()
{
    const QRect lg = chtMain->legend->outerRect();
    const QRect plot = m_lower->rect();
    cmbfltSmoothing->setFixedWidth(std::max(60, lg.width()));
    cmbfltSmoothing->move(lg.left(), plot.bottom() - cmbfltSmoothing->height());
    chkLogScale->move(lg.left(), cmbfltSmoothing->y() - int(std::nearbyint(1.5 * cmbfltSmoothing->height())));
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
    const TChartSeries& s = S(ExtentSeries());
    if (!s.X.empty()) {
        const double xmin = ChartSeconds(s.X.front());
        const double xmax = ChartSeconds(s.X.back());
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

// ---------------------------------------------------------------------------
// Mouse, keyboard and signals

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

void TChartFrame::ShowCursorLine(bool show, double keySeconds)
{
    const bool visible = show && m_cursorToolActive && !fHideToolsCursor;
    if (visible) {
        m_cursorKey = keySeconds;
        PlaceCursorLine();
    }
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
        if (y == -1.0 || std::isnan(y)) {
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
                in.Y[std::size_t(k)] = add ? v.Y[std::size_t(k)] : 0.0;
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
        lblAnno->move(AnnotationLeft(x, lblAnno->width(), pnlAnno->width()), 0);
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
    BusyCursor hourglass;
    if (key == Qt::Key_Control || key == Qt::Key_Shift) {
        m_painting = false;
        Send(&ISignalToMain::IntegrationSetChanged);
    }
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
                in.Y[std::size_t(k) - 1] = ct ? 0.0 : (k - 1 < v.Count() ? v.Y[std::size_t(k) - 1] : 0.0);
            }
        }
        for (int p = firstPos; p <= lastPos; ++p) {
            const Integer r = fCampaignStartIndex + p;
            if (r >= 0 && r < Integer(fIntegral.size())) fIntegral[std::size_t(r)] = ct ? 0 : 1;
        }
        for (int i : QuantitiesOfKind(TQuantityKind::Radon))
            if (fMetaList[std::size_t(i)].isValid && fMetaList[std::size_t(i)].IntegralIdx > 0)
                SyncPlot(fMetaList[std::size_t(i)].IntegralIdx);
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
                m_lastMouse.reset();
                ShowCursorLine(false);
                break;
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
        // annotation inside.
        if (watched == pnlAnno && event->type() == QEvent::Resize)
            lblAnno->move(std::clamp(lblAnno->x(), 0, std::max(0, pnlAnno->width() - lblAnno->width())), 0);
    });
    return false;
}

// ---------------------------------------------------------------------------
// Images, printing, editing

QPixmap TChartFrame::ChartPixmap()
{
    const bool cursor = m_cursorLine->visible();
    m_cursorLine->setVisible(false);
    const QPixmap p = ChartKit::ChartPixmap(chtMain, FallbackImageSize);
    m_cursorLine->setVisible(cursor);
    return p;
}

QPixmap TChartFrame::DocumentPixmap(QSize size)
{
    const bool cursor = m_cursorLine->visible();
    m_cursorLine->setVisible(false);
    const QPixmap p = ChartKit::RenderChart(chtMain, size);
    m_cursorLine->setVisible(cursor);
    return p;
}

void TChartFrame::PrintChart(QPagedPaintDevice& printer)
{
    const bool cursor = m_cursorLine->visible();
    m_cursorLine->setVisible(false);
    ChartKit::PrintChart(chtMain, FallbackImageSize, printer);
    m_cursorLine->setVisible(cursor);
}

void TChartFrame::CopyChart() { ChartKit::CopyChart(ChartPixmap()); }

QString TChartFrame::SaveChartTo(const QString& fileName)
{
    return ChartKit::SaveChartTo(chtMain, FallbackImageSize, fileName);
}

QString TChartFrame::ProposedChartFileName() const
{
    // Named after the records shown, as data files are.
    QString name = QStringLiteral("chart");
    const Integer first = fCampaignStartIndex;
    const Integer last = DisplayedEnd() - 1;
    if (fCampaignLength > 0 && first >= 0 && last < Integer(fMeasurementData->Data.size())) {
        const std::string from = RealTimeToText(3, 1, fMeasurementData->Data[std::size_t(first)].SampleTimeStamp);
        const std::string to = RealTimeToText(3, 1, fMeasurementData->Data[std::size_t(last)].SampleTimeStamp);
        name += QStringLiteral("--") + QString::fromStdString(from) + QStringLiteral("--") + QString::fromStdString(to);
    }
    return ChartKit::PicturesFilePath(name + QStringLiteral(".png"));
}

bool TChartFrame::SaveChart()
{
    return ChartKit::SaveChart(chtMain, FallbackImageSize, ProposedChartFileName(),
                               Tr("PNG files|*.png|Bitmap files|*.bmp"), {QStringLiteral(".png"), QStringLiteral(".bmp")});
}

void TChartFrame::PreviewChart() { ChartKit::PreviewChart(chtMain, FallbackImageSize, this, Tr("Print preview Chart")); }

void TChartFrame::EditChart()
{
    QDialog dlg(this);
    dlg.setWindowTitle(Tr("Edit Chart"));
    auto* form = new QFormLayout(&dlg);
    struct Row {
        int series;
        QCheckBox* shown;
        QPushButton* colour;
        QColor value;
    };
    std::vector<Row> rows;
    for (int i = 1; i < SeriesCount(); ++i) {
        const TChartSeries& s = S(i);
        if (!s.Plot || !s.InLegend) continue;
        auto* box = new QCheckBox(&dlg);
        box->setChecked(s.Active);
        auto* button = new QPushButton(&dlg);
        Row row{i, box, button, ToColor(s.Colour)};
        button->setText(row.value.name());
        auto* line = new QWidget(&dlg);
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(box);
        h->addWidget(button);
        form->addRow(s.LegendText, line);
        rows.push_back(row);
    }
    for (auto& r : rows) {
        QPushButton* b = r.colour;
        QColor* value = &r.value;
        connect(b, &QPushButton::clicked, &dlg, [b, value, &dlg] {
            const QColor c = QColorDialog::getColor(*value, &dlg);
            if (c.isValid()) {
                *value = c;
                b->setText(c.name());
            }
        });
    }
    auto* lo = new QDoubleSpinBox(&dlg);
    auto* hi = new QDoubleSpinBox(&dlg);
    for (QDoubleSpinBox* b : {lo, hi}) {
        b->setRange(-1e9, 1e9);
        b->setDecimals(2);
    }
    lo->setValue(LeftAxis()->range().lower);
    hi->setValue(LeftAxis()->range().upper);
    form->addRow(Tr("Left axis minimum"), lo);
    form->addRow(Tr("Left axis maximum"), hi);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    form->addRow(buttons);
    if (dlg.exec() != QDialog::Accepted) return;
    for (const Row& r : rows) {
        TChartSeries& s = S(r.series);
        const TRgb colour{Byte(r.value.red()), Byte(r.value.green()), Byte(r.value.blue())};
        // A radon line's value series carries its colour into the annotation.
        if (s.SourceIdx > 0 && s.Colour != colour) S(s.SourceIdx).Colour = colour;
        s.Colour = colour;
        s.Active = r.shown->isChecked();
        SyncPlot(r.series);
    }
    if (hi->value() > lo->value() && !(LeftAxis()->scaleType() == QCPAxis::stLogarithmic && lo->value() <= 0))
        LeftAxis()->setRange(lo->value(), hi->value());
    StoreSeriesState();
    RefreshChart();
}
