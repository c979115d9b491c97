// The chart frame itself: its components and how they are wired, the data
// it is handed and the refresh that lays it out. The series, the axes, the
// mouse and keyboard, the texts and the pictures each have a unit of their
// own (FrmChartSeries, FrmChartAxes, FrmChartInteraction, FrmChartLabels,
// FrmChartImages).

#include "FrmChart.h"

#include "FrmChartShared.h"
#include "Guarded.h"
#include "InstrumentAdapter.h"
#include "Localizer.h"
#include "MetaTexts.h"
#include "SharedData.h"
#include "uTagLabel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace FrmChartShared;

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
    // The legend's frame is drawn on its outer rectangle, whose right line
    // falls one pixel past it: a little room keeps the frame whole at the
    // chart's right edge, on screen and in every picture.
    side->setAutoMargins(QCP::msNone);
    side->setMargins(QMargins(0, 0, 2, 0));
    chtMain->legend->setVisible(true);
    // No fixed minimum: the legend is as wide as its longest entry, so no
    // entry is cut when the chart gets narrow.
    chtMain->legend->setMaximumSize(LegendColumnWidth, QWIDGETSIZE_MAX);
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
        const bool titles = FitAxisTitles();
        m_ticksStale = ticker->NeedsNewTicks() || legend || titles;
        ticker->NoteLayout();
        // Line and readout are placed in pixels: a new plot size moves the
        // record they stand on.
        if (m_cursorLine->visible()) PlaceCursorLine();
        PlaceAnnotation();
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
    // repaints that layer only. The zoom band is drawn there too: the layer
    // is the top one, and the empty overlay below it shares the plot's
    // buffer instead of holding a window-sized buffer of its own.
    chtMain->addLayer(QStringLiteral("cursor"), chtMain->layer(QStringLiteral("overlay")), QCustomPlot::limAbove);
    chtMain->layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmLogical);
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
    m_zoom->SetBandLayer(m_cursorLayer);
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
    WatchApplicationEvents();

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

void TChartFrame::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) Retranslate();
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
        s0.Y.Edit()[std::size_t(r - b.First())] = fIntegral[std::size_t(r)] ? 1.0 : 0.0;
    const TMetaRecord& w = fMetaList[miEvalWindow];
    if (w.isValid && w.ValueIdx > 0 && w.ValueIdx < SeriesCount()) {
        TChartSeries& s = S(w.ValueIdx);
        b.Band(MeasuredQuantity(miEvalWindow), ChartKit::FullHeight, s.X, s.Y);
    }
    UpdateDataSet();
    for (int i = 1; i < SeriesCount(); ++i)
        if (S(i).Kind != TChartSeriesKind::Line) SyncPlot(i);
}

bool TChartFrame::AllDisplayed() const
{
    return fCampaignStartIndex == 0 && fCampaignLength == Integer(fMeasurementData->Data.size());
}

TDateTime TChartFrame::RecordTime(Integer i) const
{
    return m_recordTimes.TimeOf(std::size_t(i));
}

// ---------------------------------------------------------------------------
// Refresh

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
