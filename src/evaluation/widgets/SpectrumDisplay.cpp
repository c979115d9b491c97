#include "SpectrumDisplay.h"

#include "ChartKit.h"
#include "CorvantilexTimeConversions.h"
#include "Format.h"
#include "Guarded.h"
#include "Localizer.h"
#include "Prompts.h"
#include "SharedData.h"
#include "TempFolder.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QRegularExpression>
#include <QStyleOptionDockWidget>
#include <QStylePainter>
#include <QToolButton>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QStandardPaths>

#include <algorithm>
#include <exception>
#include <utility>


namespace {

// The chart pack's transparency 66 (percent) as an alpha value.
constexpr int RegionAlpha = 255 * (100 - 66) / 100;
// Chart area when the chart has no size of its own yet (never laid out).
constexpr int DesignedChartHeight = TSpectrumWindow::DesignedHeight - 40;

QSharedPointer<QCPAxisTicker> IntegerTicker()
{
    auto t = QSharedPointer<QCPAxisTickerFixed>::create();
    t->setTickStep(1.0);
    t->setScaleStrategy(QCPAxisTickerFixed::ssMultiples);
    return t;
}

// A region bar: its colour, see-through, with a solid outline.
void StyleRegionRect(QCPItemRect& rect, const QColor& colour)
{
    QColor fill = colour;
    fill.setAlpha(RegionAlpha);
    rect.setBrush(fill);
    rect.setPen(QPen(colour));
}

}  // namespace

TSpectrumTitleBar::TSpectrumTitleBar(QDockWidget* dock) : QWidget(dock), m_dock(dock)
{
    setObjectName(QStringLiteral("titleBar"));
    lblCaption = new QLabel(this);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    lblCaption->setTextFormat(Qt::PlainText);
    lblCaption->setWordWrap(true);
    // The label may be narrower than its longest word would like: the dock
    // decides the width, the label the height.
    lblCaption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    const auto button = [this](const char* name, QStyle::StandardPixmap icon) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setIcon(style()->standardIcon(icon, nullptr, m_dock));
        const int size = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, m_dock);
        b->setIconSize(QSize(size, size));
        return b;
    };
    btnFloat = button("btnFloat", QStyle::SP_TitleBarNormalButton);
    btnClose = button("btnClose", QStyle::SP_TitleBarCloseButton);
    connect(btnFloat, &QToolButton::clicked, this, [this] { m_dock->setFloating(!m_dock->isFloating()); });
    connect(btnClose, &QToolButton::clicked, this, [this] { m_dock->close(); });
    auto* row = new QHBoxLayout(this);
    const int margin = style()->pixelMetric(QStyle::PM_DockWidgetTitleMargin, nullptr, m_dock);
    row->setContentsMargins(margin + 2, margin, margin, margin);
    row->setSpacing(2);
    row->addWidget(lblCaption, 1);
    row->addWidget(btnFloat, 0, Qt::AlignTop);
    row->addWidget(btnClose, 0, Qt::AlignTop);
    const auto caption = [this](const QString& title) {
        lblCaption->setText(title);
        lblCaption->setToolTip(title);
        updateGeometry();
    };
    connect(m_dock, &QDockWidget::windowTitleChanged, this, caption);
    caption(m_dock->windowTitle());
}

QSize TSpectrumTitleBar::sizeHint() const
{
    // The dock asks for a height only: the one the caption needs at the
    // width the bar has.
    QLayout* row = layout();
    const int w = width() > 0 ? width() : row->sizeHint().width();
    return QSize(row->minimumSize().width(), row->totalHeightForWidth(w));
}

QSize TSpectrumTitleBar::minimumSizeHint() const
{
    return QSize(layout()->minimumSize().width(), sizeHint().height());
}

void TSpectrumTitleBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Another width may want another number of lines.
    if (layout()->totalHeightForWidth(width()) != height()) updateGeometry();
}

void TSpectrumTitleBar::paintEvent(QPaintEvent*)
{
    // The standard bar's background, without its one-line title.
    QStylePainter p(this);
    QStyleOptionDockWidget opt;
    opt.initFrom(m_dock);
    opt.rect = rect();
    opt.title.clear();
    opt.closable = false;
    opt.floatable = false;
    opt.movable = true;
    p.drawControl(QStyle::CE_DockWidgetTitle, opt);
}

TSpectrumWindow::TSpectrumWindow(QWidget* parent) : QDockWidget(parent)
{
    setObjectName(QStringLiteral("SpectrumWindow"));
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                QDockWidget::DockWidgetFloatable);
    setAllowedAreas(Qt::AllDockWidgetAreas);
    setTitleBarWidget(new TSpectrumTitleBar(this));

    auto* grdpnl = new QWidget(this);
    grdpnl->setObjectName(QStringLiteral("grdpnl"));
    auto* grid = new QGridLayout(grdpnl);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setColumnStretch(0, 434);
    grid->setColumnStretch(1, 566);
    grid->setRowStretch(0, 1);
    grid->setRowMinimumHeight(1, 40);

    m_plot = new ChartKit::TDeferredPlot(grdpnl);
    chtSpectrum = m_plot;
    chtSpectrum->setObjectName(QStringLiteral("chtSpectrum"));
    chtSpectrum->setInteractions(QCP::Interactions());  // no hover or selection highlighting
    chtSpectrum->legend->setVisible(false);
    chtSpectrum->axisRect()->setMinimumMargins(QMargins(10, 22, 10, 10));
    grid->addWidget(chtSpectrum, 0, 0, 1, 2);

    chkLogScale = new QCheckBox(grdpnl);
    chkLogScale->setObjectName(QStringLiteral("chkLogScale"));
    chkLogScale->setChecked(false);
    chkLogScale->setFixedHeight(40);
    grid->addWidget(chkLogScale, 1, 0);
    chkMarks = new QCheckBox(grdpnl);
    chkMarks->setObjectName(QStringLiteral("chkMarks"));
    chkMarks->setChecked(true);
    chkMarks->setFixedHeight(40);
    grid->addWidget(chkMarks, 1, 1);
    setWidget(grdpnl);

    QCPAxis* bottom = chtSpectrum->xAxis;
    QCPAxis* left = chtSpectrum->yAxis;
    bottom->setNumberFormat(QStringLiteral("f"));
    bottom->setNumberPrecision(0);
    bottom->setTicker(IntegerTicker());
    left->setNumberFormat(QStringLiteral("f"));
    left->setNumberPrecision(0);
    left->setTicker(IntegerTicker());
    chtSpectrum->yAxis2->setVisible(false);
    chtSpectrum->yAxis2->grid()->setVisible(false);
    chtSpectrum->yAxis2->setTickLabels(false);

    // The count axis title sits at the axis end, above the plot, starting at
    // the axis line: right of it there is room for any translation, left of
    // it only the width of the tick labels.
    m_countTitle = new QCPItemText(chtSpectrum);
    m_countTitle->setClipToAxisRect(false);
    m_countTitle->position->setType(QCPItemPosition::ptAxisRectRatio);
    m_countTitle->position->setCoords(0, 0);
    m_countTitle->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
    m_countTitle->setPadding(QMargins(0, 0, 0, 4));

    brsrsSpec = new QCPBars(bottom, left);
    brsrsSpec->setName(QStringLiteral("brsrsSpec"));
    brsrsSpec->setSelectable(QCP::stNone);
    ApplyChartStyle(m_style);

    pmSpectrum = new QMenu(this);
    pmSpectrum->setObjectName(QStringLiteral("pmSpectrum"));
    actPreview = new QAction(QIcon::fromTheme(QStringLiteral("document-print-preview")), QString(), this);
    actPreview->setObjectName(QStringLiteral("Printpreview1"));
    actEdit = new QAction(QIcon::fromTheme(QStringLiteral("document-properties")), QString(), this);
    actEdit->setObjectName(QStringLiteral("Editchartexperimental1"));
    actCopy = new QAction(QIcon::fromTheme(QStringLiteral("edit-copy")), QString(), this);
    actCopy->setObjectName(QStringLiteral("Copytoclipboard1"));
    actSave = new QAction(QIcon::fromTheme(QStringLiteral("document-save")), QString(), this);
    actSave->setObjectName(QStringLiteral("Savechart1"));
    pmSpectrum->addAction(actEdit);
    pmSpectrum->addAction(actPreview);
    pmSpectrum->addAction(actCopy);
    pmSpectrum->addAction(actSave);
    chtSpectrum->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(chtSpectrum, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmSpectrum->popup(chtSpectrum->mapToGlobal(pos)); });
    // A failure (a full disk, a printer gone) is shown, never let out of the slot.
    connect(actPreview, &QAction::triggered, this, [this] { Guarded([this] { PreviewChart(); }); });
    connect(actEdit, &QAction::triggered, this, [this] { Guarded([this] { EditChart(); }); });
    connect(actCopy, &QAction::triggered, this, [this] { Guarded([this] { CopyChart(); }); });
    connect(actSave, &QAction::triggered, this, [this] { Guarded([this] { SaveChart(); }); });

    connect(chkLogScale, &QCheckBox::clicked, this, [this] { Guarded([this] { chkLogScaleClick(); }); });
    // The band is laid out in pixels: a new plot size lays it out again
    // before anything is drawn, and the count axis' new range once more.
    connect(chtSpectrum, &QCustomPlot::afterLayout, this, [this] {
        if (chtSpectrum->axisRect()->size() == m_laidOutFor) return;
        LayoutRegionAxis();
        UpdateCountRange();
        m_layoutAgain = true;
    });
    m_plot->LayoutAgain = [this] { return std::exchange(m_layoutAgain, false); };
    connect(chkMarks, &QCheckBox::clicked, this, [this] { Guarded([this] { chkMarksClick(); }); });
    // A window pulled out of the dock by its title bar floats at once but
    // the drag goes on: its drop ends the move. Floating or docking by the
    // float button or a double click on the title is a move of its own, so
    // both ends are reported together.
    connect(this, &QDockWidget::topLevelChanged, this, [this](bool floating) {
        if (floating && m_inMouseMove && !m_dockDragging) {
            m_dockDragging = true;
            FormStartDock();
            return;
        }
        if (m_dockDragging) return;
        FormStartDock();
        FormEndDock();
    });

    resize(DesignedWidth, DesignedHeight);
    Retranslate();
    FormCreate();
    DrawSpectrum();
}

TSpectrumWindow::~TSpectrumWindow()
{
}

void TSpectrumWindow::FormCreate()
{
    m_dockOrientation = Qt::Vertical;
}

void TSpectrumWindow::Retranslate()
{
    UpdateCaption();
    chkLogScale->setText(Tr("log scale"));
    chkMarks->setText(Tr("ROI info"));
    ChartKit::RetranslateChartActions(actEdit, actPreview, actCopy, actSave);
    chtSpectrum->xAxis->setLabel(Tr("ROI channels"));
    m_countTitle->setText(Tr("cts"));
}

void TSpectrumWindow::UpdateCaption()
{
    // A period without a text (the statistics of a single record) names
    // none, rather than an empty bracket.
    if (m_hasSpectrum && !m_data.SamplePeriodString.empty())
        setWindowTitle(Format(Tr("Alpha Spectrum [%s]"), {m_data.SamplePeriodString}));
    else
        setWindowTitle(Tr("Alpha Spectrum"));
}

QString TSpectrumWindow::CountAxisTitle() const
{
    return m_countTitle->text();
}

void TSpectrumWindow::ShowSpectrum(bool ActivateView, const TInstrumentHeader& InstrumentHeader,
                                   const TIntegralData& IntegralData)
{
    m_header = InstrumentHeader;
    m_data = IntegralData;
    m_hasSpectrum = true;
    m_recordsFrom.clear();
    m_recordsTo.clear();
    UpdateCaption();
    ComputeRoiCounts(m_header, m_data.SumSpectrum, m_roiCounts);
    DrawSpectrum();
    if (ActivateView) {
        show();
        raise();
        if (isFloating()) activateWindow();
    }
}

void TSpectrumWindow::ShowSpectrum(bool ActivateView, const TSharedData& data)
{
    const TIntegralDataSet& set = data.IntegralDataSet();
    ShowSpectrum(ActivateView, data.InstrumentHeader(), set.empty() ? TIntegralData{} : set.back());
    // The records the spectrum sums (all of them when no period is set).
    const auto& records = data.MeasurementData().Data;
    std::size_t first = 0, last = records.size();
    if (!set.empty() && set.back().LeftIndex <= set.back().RightIndex && set.back().RightIndex < records.size()) {
        first = set.back().LeftIndex;
        last = std::size_t(set.back().RightIndex) + 1;
    }
    if (first < last) {
        m_recordsFrom = QString::fromStdString(RealTimeToText(3, 1, records[first].SampleTimeStamp));
        m_recordsTo = QString::fromStdString(RealTimeToText(3, 1, records[last - 1].SampleTimeStamp));
    }
}

void TSpectrumWindow::ClearRegions()
{
    for (auto& r : m_regions) {
        chtSpectrum->removeItem(r.Rect);
        chtSpectrum->removeItem(r.Label);
    }
    m_regions.clear();
}

void TSpectrumWindow::DrawSpectrum()
{
    brsrsSpec->data()->clear();
    ClearRegions();
    if (chkMarks->isChecked()) m_marksVisible = true;

    QCPAxis* bottom = chtSpectrum->xAxis;
    QCPAxis* right = chtSpectrum->yAxis2;
    bottom->setLabel(Format(Tr("ROI channels (offset %d)"), {static_cast<int>(m_header.Offset)}));

    const auto bars = SpectrumBars(m_data.SumSpectrum);
    QVector<double> keys, values;
    keys.reserve(static_cast<int>(bars.size()));
    values.reserve(static_cast<int>(bars.size()));
    for (const auto& b : bars) {
        keys.push_back(b.Channel);
        values.push_back(b.Count);
    }
    brsrsSpec->setData(keys, values, true);

    double xMax = bars.empty() ? 0 : bars.back().Channel;
    double xMin = 1;
    for (const TRegionBar& bar : RegionBars(m_header, m_roiCounts)) {
        TRegionBarItem item;
        item.Bar = bar;
        item.Rect = new QCPItemRect(chtSpectrum);
        item.Rect->setClipToAxisRect(true);
        for (QCPItemPosition* p : {item.Rect->topLeft, item.Rect->bottomRight}) p->setAxes(bottom, right);
        // The bar covers the whole width of its first and last channel bars.
        item.Rect->topLeft->setCoords(bar.Start - 0.5, bar.Row + 0.3);
        item.Rect->bottomRight->setCoords(bar.End + 0.5, bar.Row - 0.3);
        StyleRegionRect(*item.Rect, m_style.RegionColour);
        item.Rect->setSelectable(false);

        item.Label = new QCPItemText(chtSpectrum);
        item.Label->position->setAxes(bottom, right);
        // The label sits on top of its bar, so the bar itself stays visible.
        item.Label->position->setCoords((bar.Start + bar.End) / 2.0, bar.Row + 0.3);
        item.Label->setPositionAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        item.Label->setTextAlignment(Qt::AlignCenter);
        item.Label->setPadding(QMargins(3, 1, 4, 1));
        item.Label->setBrush(QColor(255, 255, 255, 200));
        item.Label->setPen(QPen(Qt::gray));
        item.Label->setText(RegionLabel(bar).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        item.Label->setVisible(m_marksVisible);
        item.Label->setSelectable(false);
        xMin = std::min<double>(xMin, std::min(bar.Start, bar.End));
        xMax = std::max<double>(xMax, std::max(bar.Start, bar.End));
        m_regions.push_back(item);
    }
    bottom->setRange(xMin - 0.5, std::max(xMax, xMin + 9) + 0.5);
    LayoutRegionAxis();
    chkLogScaleClick();  // sets the count axis range for the present scale
}

void TSpectrumWindow::LayoutRegionAxis()
{
    // The plot keeps the spectrum in its lower part and the region bars with
    // their labels in a band above it, so neither a bar nor a label covers a
    // peak, on a linear or a log axis. The region axis counts pixels from the
    // plot's bottom. Labels of neighbouring regions that would touch stand
    // one above the other.
    const QCPAxisRect* rect = chtSpectrum->axisRect();
    const double plotH = std::max(rect->height(), 120);
    const double plotW = std::max(rect->width(), 120);
    m_laidOutFor = rect->size();
    const QCPRange xr = chtSpectrum->xAxis->range();
    const double pxPerChannel = plotW / std::max(xr.size(), 1.0);
    constexpr double barH = 10, gap = 4;
    double labelH = 0;
    struct Placed {
        double left, right;
        int tier;
    };
    std::vector<Placed> placed;
    std::vector<int> tierOf(m_regions.size(), 0);
    std::vector<double> centreOf(m_regions.size(), 0);
    int tiers = 0;
    for (std::size_t i = 0; i < m_regions.size(); ++i) {
        const TRegionBarItem& r = m_regions[i];
        const QFontMetrics fm(r.Label->font());
        const QRect text = fm.boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignCenter, r.Label->text());
        const double w = text.width() + 9, h = text.height() + 4;
        labelH = std::max(labelH, h);
        double centre = ((r.Bar.Start + r.Bar.End) / 2.0 - xr.lower) * pxPerChannel;
        // A label that would reach past an edge of the plot (a region at the
        // last channels) moves inward, so the plot's edge cuts none of it.
        centre = std::max(std::min(centre, plotW - w / 2), w / 2);
        centreOf[i] = xr.lower + centre / pxPerChannel;
        const double left = centre - w / 2, right = centre + w / 2;
        int tier = 0;
        for (bool clash = true; clash && tier < 10;) {
            clash = false;
            for (const Placed& p : placed)
                if (p.tier == tier && left < p.right + 2 && p.left < right + 2) clash = true;
            if (clash) ++tier;
        }
        placed.push_back({left, right, tier});
        tierOf[i] = tier;
        tiers = std::max(tiers, tier + 1);
    }
    const double labels = m_marksVisible ? tiers * labelH : 0;
    m_regionBand = m_regions.empty() ? 0 : std::min(labels + barH + 2 * gap, 0.6 * plotH);
    chtSpectrum->yAxis2->setRange(0, plotH);
    const double barBottom = plotH - m_regionBand + gap;
    for (std::size_t i = 0; i < m_regions.size(); ++i) {
        TRegionBarItem& r = m_regions[i];
        r.Rect->topLeft->setCoords(r.Bar.Start - 0.5, barBottom + barH);
        r.Rect->bottomRight->setCoords(r.Bar.End + 0.5, barBottom);
        r.Label->position->setCoords(centreOf[i], barBottom + barH + 1 + tierOf[i] * labelH);
    }
}

void TSpectrumWindow::UpdateCountRange()
{
    QCPAxis* left = chtSpectrum->yAxis;
    double maxCount = 0;
    double minCount = 0;
    double minPositive = 0;
    for (auto it = brsrsSpec->data()->constBegin(); it != brsrsSpec->data()->constEnd(); ++it) {
        maxCount = std::max(maxCount, it->value);
        minCount = std::min(minCount, it->value);
        if (it->value > 0 && (minPositive == 0 || it->value < minPositive)) minPositive = it->value;
    }
    // The highest bar ends just below the region band.
    const double plotH = std::max(chtSpectrum->axisRect()->height(), 120);
    const double stretch = plotH / std::max(plotH - m_regionBand, 1.0);
    if (chkLogScale->isChecked()) {
        // Empty channels have no place on a log axis; the bars start below the
        // smallest count shown.
        const double lower = minPositive > 0 ? std::min(1.0, minPositive) * 0.5 : 0.5;
        const double top = std::max(maxCount * 1.3, 10.0);
        left->setRange(lower, lower * std::pow(top / lower, stretch));
        // Bars grow from their base by their count: from 0 (below the log
        // axis, cut at the plot's bottom) a bar of 10 ends at 10.
        brsrsSpec->setBaseValue(0);
    } else {
        // A count that wrapped in a long sum shows as a negative bar rather
        // than vanishing below the axis.
        const double lower = minCount * 1.05;
        const double top = std::max(maxCount * 1.05, 1.0);
        left->setRange(lower, lower + (top - lower) * stretch);
        brsrsSpec->setBaseValue(0);
    }
}

void TSpectrumWindow::chkLogScaleClick()
{
    QCPAxis* left = chtSpectrum->yAxis;
    if (chkLogScale->isChecked()) {
        auto ticker = QSharedPointer<QCPAxisTickerLog>::create();
        ticker->setLogBase(10);
        left->setScaleType(QCPAxis::stLogarithmic);
        left->setTicker(ticker);
    } else {
        left->setScaleType(QCPAxis::stLinear);
        left->setTicker(IntegerTicker());
    }
    UpdateCountRange();
    m_plot->ReplotLater();
}

void TSpectrumWindow::chkMarksClick()
{
    m_marksVisible = chkMarks->isChecked();
    for (auto& r : m_regions) r.Label->setVisible(m_marksVisible);
    LayoutRegionAxis();
    UpdateCountRange();
    m_plot->ReplotLater();
}

void TSpectrumWindow::FormStartDock()
{
    if (m_host) m_host->OpenDock(this);
}

void TSpectrumWindow::FormEndDock()
{
    if (m_host) m_host->CloseDock(this);
}

void TSpectrumWindow::DockDragMoved(const QPoint& globalPos)
{
    if (!m_dockDragging) {
        m_dockDragging = true;
        FormStartDock();
    }
    if (m_host) m_host->DockDragMove(this, globalPos);
}

void TSpectrumWindow::DockDragEnded(const QPoint& globalPos)
{
    if (!m_dockDragging) return;
    m_dockDragging = false;
    if (isFloating() && m_host) m_host->DockDrop(this, globalPos);
    FormEndDock();
}

bool TSpectrumWindow::event(QEvent* event)
{
    // While the floating window is dragged by its title bar it holds the
    // mouse grab, so every move and the release of that drag arrive here.
    switch (event->type()) {
    case QEvent::MouseMove: {
        const auto* me = static_cast<QMouseEvent*>(event);
        const QPoint globalPos = me->globalPosition().toPoint();
        m_inMouseMove = true;
        const bool handled = QDockWidget::event(event);
        m_inMouseMove = false;
        if (isFloating() && (me->buttons() & Qt::LeftButton) && QWidget::mouseGrabber() == this)
            DockDragMoved(globalPos);
        return handled;
    }
    case QEvent::MouseButtonRelease: {
        const auto* me = static_cast<QMouseEvent*>(event);
        const bool endsDrag = m_dockDragging && me->button() == Qt::LeftButton;
        const QPoint globalPos = me->globalPosition().toPoint();
        const bool handled = QDockWidget::event(event);
        if (endsDrag) DockDragEnded(globalPos);
        return handled;
    }
    default:
        return QDockWidget::event(event);
    }
}

void TSpectrumWindow::paintEvent(QPaintEvent* event)
{
    // With a title bar of its own the window draws no frame when it floats.
    if (isFloating()) {
        QStylePainter p(this);
        QStyleOptionFrame frame;
        frame.initFrom(this);
        p.drawPrimitive(QStyle::PE_FrameDockWidget, frame);
    }
    QDockWidget::paintEvent(event);
}

void TSpectrumWindow::showEvent(QShowEvent* event)
{
    QDockWidget::showEvent(event);
    DrawSpectrum();
}

void TSpectrumWindow::closeEvent(QCloseEvent* event)
{
    // Closing only hides the window; it lives until the program ends.
    QDockWidget::closeEvent(event);
    if (m_host) m_host->PanelDockAutoSize(this, true);
}

void TSpectrumWindow::changeEvent(QEvent* event)
{
    QDockWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        Retranslate();
        DrawSpectrum();
    }
}

QPixmap TSpectrumWindow::ChartPixmap()
{
    return ChartKit::ChartPixmap(chtSpectrum, QSize(DesignedWidth, DesignedChartHeight));
}

QString TSpectrumWindow::SpectrumImageFileName()
{
    try {
        QString folder = m_imageFolder.isEmpty() ? ProcessTempFolder() : m_imageFolder;
        if (folder.isEmpty()) return {};
        const QFileInfo info(folder);
        if (info.exists()) folder = info.canonicalFilePath();
        const QString name = QDir(folder).absoluteFilePath(QString::fromLatin1(ImageFileName));
        return ChartKit::WriteImage(DocumentPixmap(ChartKit::ReportSpectrumSize), name, "BMP") ? name : QString();
    } catch (const std::exception&) {
        return {};
    }
}

QString TSpectrumWindow::SpectrumImageFileName(const TInstrumentHeader& header, const TIntegralData& data)
{
    // The window's copies stand aside while the report's period is drawn.
    const TInstrumentHeader ownHeader = m_header;
    const TIntegralData ownData = m_data;
    const TRoiCounts ownCounts = m_roiCounts;
    m_header = header;
    m_data = data;
    ComputeRoiCounts(m_header, m_data.SumSpectrum, m_roiCounts);
    DrawSpectrum();
    const QString name = SpectrumImageFileName();
    m_header = ownHeader;
    m_data = ownData;
    m_roiCounts = ownCounts;
    DrawSpectrum();
    return name;
}

QString TSpectrumWindow::SpectrumImageFileName(const TSharedData& data)
{
    const TIntegralDataSet& set = data.IntegralDataSet();
    return SpectrumImageFileName(data.InstrumentHeader(), set.empty() ? TIntegralData{} : set.back());
}

QPixmap TSpectrumWindow::DocumentPixmap(QSize size)
{
    // The region band is placed in pixels of the plot being drawn.
    return ChartKit::RenderChart(chtSpectrum, size, [this] {
        LayoutRegionAxis();
        UpdateCountRange();
    });
}

QString TSpectrumWindow::SaveChartTo(const QString& fileName)
{
    return ChartKit::SaveChartTo(chtSpectrum, QSize(DesignedWidth, DesignedChartHeight), fileName);
}

QString TSpectrumWindow::ProposedChartFileName() const
{
    // The period's text holds its first and last time, "yyyy-mm-dd hh:nn:ss"
    // each, joined by "/"; file names take them as "yyyymmddThhnn".
    QString from, to;
    const QStringList bounds = QString::fromStdString(m_data.SamplePeriodString).split(QLatin1Char('/'));
    const auto compact = [](QString t) {
        t.remove(QLatin1Char('-')).remove(QLatin1Char(':')).replace(QLatin1Char(' '), QLatin1Char('T'));
        static const QRegularExpression stamp(QStringLiteral("^\\d{8}T\\d{4}"));
        const QRegularExpressionMatch m = stamp.match(t.trimmed());
        return m.hasMatch() ? m.captured(0) : QString();
    };
    if (m_hasSpectrum && bounds.size() == 2) {
        from = compact(bounds[0]);
        to = compact(bounds[1]);
    }
    if (from.isEmpty() && to.isEmpty()) {
        // A time that is no clock time ("invalid") names nothing.
        const QRegularExpression stamp(QStringLiteral("^\\d{8}T\\d{4}$"));
        if (stamp.match(m_recordsFrom).hasMatch()) from = m_recordsFrom;
        if (stamp.match(m_recordsTo).hasMatch()) to = m_recordsTo;
    }
    const TInstrumentHeader none{};
    const QString name = ChartKit::PictureBaseName(QStringLiteral("spectrum"), m_hasSpectrum ? m_header : none, from, to);
    return ChartKit::PicturesFilePath(name + QStringLiteral(".bmp"));
}

bool TSpectrumWindow::SaveChart()
{
    return ChartKit::SaveChart(
        chtSpectrum, QSize(DesignedWidth, DesignedChartHeight), ProposedChartFileName(),
        Tr("Bitmap files|*.bmp|PNG files|*.png|JPEG files|*.jpg|PDF files|*.pdf"),
        {QStringLiteral(".bmp"), QStringLiteral(".png"), QStringLiteral(".jpg"), QStringLiteral(".pdf")});
}

void TSpectrumWindow::CopyChart()
{
    ChartKit::CopyChart(ChartPixmap());
}

void TSpectrumWindow::PrintChart(QPagedPaintDevice& printer)
{
    ChartKit::PrintChart(chtSpectrum, QSize(DesignedWidth, DesignedChartHeight), printer);
}

void TSpectrumWindow::PreviewChart()
{
    ChartKit::PreviewChart(chtSpectrum, QSize(DesignedWidth, DesignedChartHeight), this, Tr("Print preview Chart"));
}

void TSpectrumWindow::ApplyChartStyle(const TSpectrumChartStyle& style)
{
    m_style = style;
    m_style.BarWidthPercent = std::clamp(m_style.BarWidthPercent, 10, 100);
    brsrsSpec->setWidth(m_style.BarWidthPercent / 100.0);
    brsrsSpec->setBrush(m_style.BarColour);
    brsrsSpec->setPen(QPen(m_style.BarColour.darker(130)));
    chtSpectrum->xAxis->grid()->setVisible(m_style.GridLines);
    chtSpectrum->yAxis->grid()->setVisible(m_style.GridLines);
    for (auto& r : m_regions) StyleRegionRect(*r.Rect, m_style.RegionColour);
    m_plot->ReplotLater();
}

namespace {

// A button that shows its colour and lets the user pick another.
class TColourButton : public QPushButton {
public:
    TColourButton(QColor colour, const QString& title, QWidget* parent)
        : QPushButton(parent), m_colour(colour), m_title(title)
    {
        Paint();
        connect(this, &QPushButton::clicked, this, [this] {
            const QColor c = QColorDialog::getColor(m_colour, this, m_title);
            if (c.isValid()) {
                m_colour = c;
                Paint();
            }
        });
    }
    QColor Colour() const { return m_colour; }

private:
    void Paint()
    {
        QPixmap swatch(32, 14);
        swatch.fill(m_colour);
        setIcon(QIcon(swatch));
        setText(m_colour.name());
    }
    QColor m_colour;
    QString m_title;
};

}  // namespace

void TSpectrumWindow::EditChart()
{
    QDialog dlg(this);
    dlg.setWindowTitle(Tr("Edit Chart"));
    auto* form = new QFormLayout(&dlg);
    auto* bars = new TColourButton(m_style.BarColour, Tr("Bar colour"), &dlg);
    auto* regions = new TColourButton(m_style.RegionColour, Tr("Region colour"), &dlg);
    auto* grid = new QCheckBox(&dlg);
    grid->setChecked(m_style.GridLines);
    auto* width = new QSpinBox(&dlg);
    width->setRange(10, 100);
    width->setSuffix(QStringLiteral(" %"));
    width->setValue(m_style.BarWidthPercent);
    form->addRow(Tr("Bar colour"), bars);
    form->addRow(Tr("Region colour"), regions);
    form->addRow(Tr("Grid lines"), grid);
    form->addRow(Tr("Bar width"), width);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    form->addRow(buttons);
    if (dlg.exec() != QDialog::Accepted) return;
    TSpectrumChartStyle style;
    style.BarColour = bars->Colour();
    style.RegionColour = regions->Colour();
    style.GridLines = grid->isChecked();
    style.BarWidthPercent = width->value();
    ApplyChartStyle(style);
}
