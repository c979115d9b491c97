#include "MainWindow.h"

#include "About.h"
#include "ApplicationVersionHelper.h"
#include "CorvantilexConfig.h"
#include "CorvantilexTimeConversions.h"
#include "DateUtils.h"
#include "DockPanel.h"
#include "Errors.h"
#include "FrmCalc.h"
#include "FrmChart.h"
#include "FrmInstrumentList.h"
#include "Guarded.h"
#include "InstrumentFlow.h"
#include "Localizer.h"
#include "ModelTable.h"
#include "ProgramEntry.h"
#include "Prompts.h"
#include "PythonEngine.h"
#include "SeriesDescriptions.h"
#include "ShortStringCodec.h"
#include "VersionInfo.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTimeEdit>
#include <QGuiApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <stdexcept>
#include <utility>


namespace {

// The picture shown while no data are displayed: the program's mark, an
// alpha track leaving a nucleus, drawn once.
QPixmap DrawMainPicture()
{
    const int w = 360, h = 220;
    QPixmap pm(w, h);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(90, 100);
    // Shells.
    p.setPen(QPen(QColor(0x44, 0x66, 0xa3), 3));
    p.setBrush(Qt::NoBrush);
    for (int r : {28, 48, 68}) p.drawEllipse(centre, r, r * 0.62);
    // Nucleus.
    QRadialGradient g(centre, 20);
    g.setColorAt(0, QColor(0xf3, 0x9c, 0x35));
    g.setColorAt(1, QColor(0xb3, 0x08, 0x0e));
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawEllipse(centre, 16, 16);
    // Alpha track.
    QPainterPath track(centre + QPointF(14, -8));
    track.cubicTo(centre + QPointF(70, -60), centre + QPointF(110, 10), centre + QPointF(150, -50));
    p.setPen(QPen(QColor(0xf1, 0x4c, 0x14), 3, Qt::DashLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(track);
    p.setBrush(QColor(0xf1, 0x4c, 0x14));
    p.setPen(Qt::NoPen);
    p.drawEllipse(centre + QPointF(150, -50), 6, 6);
    // Name.
    QFont f = p.font();
    f.setPointSize(26);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0x2b, 0x40, 0x6b));
    p.drawText(QRectF(0, 160, w, 44), Qt::AlignCenter, QStringLiteral("Corvantilex"));
    return pm;
}

bool IsTextInput(QObject* o)
{
    if (qobject_cast<QLineEdit*>(o) || qobject_cast<QTextEdit*>(o) || qobject_cast<QPlainTextEdit*>(o) ||
        qobject_cast<QAbstractSpinBox*>(o))
        return true;
    if (auto* c = qobject_cast<QComboBox*>(o)) return c->isEditable();
    return false;
}

QString ShortHint(const QString& hint)
{
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.left(bar);
}

QString LongHint(const QString& hint)
{
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.mid(bar + 1);
}

}  // namespace

TMainWindow::TMainWindow(TProgramServices* services, PythonEngine* engine, QWidget* parent)
    : QMainWindow(parent), fServices(services), fPythonEngine(engine),
      fController(std::make_unique<TMainController>())
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Main"));
    imgMain = DrawMainPicture();
    CreateComponents();
    CreateActions();
    CreateMenusAndToolBar();
    Retranslate();
    ConnectController();
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // The cursor line only follows the mouse while the program is in front.
        if (state == Qt::ApplicationActive) {
            if (FrmChart) FrmChart->update();
        } else {
            FormDeactivate();
        }
    });

    resize(DesignedWidth, DesignedHeight);
    setMinimumSize(MinimumWidth, MinimumHeight);
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect area = s->availableGeometry();
        move(area.center() - QPoint(DesignedWidth / 2, DesignedHeight / 2));
    }
    FormCreate();
}

TMainWindow::~TMainWindow()
{
    qApp->removeEventFilter(this);
    FormDestroy();
    // Children (instrument list, docked spectrum window) are destroyed after
    // this part of the window is gone: their notices must not reach it.
    for (QObject* child : findChildren<QObject*>()) disconnect(child, nullptr, this, nullptr);
    PanelDock->ReleaseClient();
}

// --- construction ---------------------------------------------------------------

void TMainWindow::CreateActions()
{
    auto make = [this](const char* name, const char* category, const QKeySequence& shortcut) {
        auto* a = new QAction(this);
        a->setObjectName(QString::fromLatin1(name));
        a->setProperty("category", QString::fromLatin1(category));
        if (!shortcut.isEmpty()) a->setShortcut(shortcut);
        a->setShortcutContext(Qt::WindowShortcut);
        fActionList.push_back(a);
        addAction(a);
        return a;
    };
    AcFileOpen = make("AcFileOpen", "File", QKeySequence(Qt::CTRL | Qt::Key_O));
    AcFileSaveAs = make("AcFileSaveAs", "File", QKeySequence(Qt::CTRL | Qt::Key_A));
    AcExportText = make("AcExportText", "File", QKeySequence(Qt::CTRL | Qt::Key_X));
    AcPrintReport = make("AcPrintReport", "File", QKeySequence(Qt::CTRL | Qt::Key_R));
    actCalibration = make("actCalibration", "File", QKeySequence());
    AcFileExit = make("AcFileExit", "File", QKeySequence(Qt::CTRL | Qt::Key_Q));
    AcInstrumentSetup = make("AcInstrumentSetup", "Instrument", QKeySequence(Qt::CTRL | Qt::Key_E));
    AcGetData = make("AcGetData", "Instrument", QKeySequence(Qt::CTRL | Qt::Key_G));
    actSpectrum = make("actSpectrum", "View", QKeySequence(Qt::CTRL | Qt::Key_P));
    actToolbar = make("actToolbar", "View", QKeySequence(Qt::CTRL | Qt::Key_T));
    actChartToolbar = make("actChartToolbar", "View", QKeySequence());
    actWizard = make("actWizard", "Help", QKeySequence());
    actManual = make("actManual", "Help", QKeySequence());
    actAbout = make("actAbout", "Help", QKeySequence());
    actcamp = make("actcamp", "", QKeySequence(Qt::Key_F2));
    actChartEdit = make("actChartEdit", "Chart", QKeySequence());
    actChartPreview = make("actChartPreview", "Chart", QKeySequence());
    actChartCopy = make("actChartCopy", "Chart", QKeySequence());
    actChartSave = make("actChartSave", "Chart", QKeySequence());

    // Initial states.
    AcFileSaveAs->setEnabled(false);
    AcExportText->setEnabled(false);
    AcExportText->setVisible(false);
    AcPrintReport->setEnabled(false);
    AcPrintReport->setVisible(false);
    actCalibration->setEnabled(false);
    AcInstrumentSetup->setEnabled(false);
    AcGetData->setEnabled(false);
    actSpectrum->setCheckable(true);
    actSpectrum->setVisible(false);
    fSpectrumGroup = new QActionGroup(this);
    fSpectrumGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    fSpectrumGroup->addAction(actSpectrum);
    actToolbar->setCheckable(true);
    actToolbar->setChecked(true);
    actChartToolbar->setCheckable(true);
    actChartToolbar->setChecked(false);
    actAbout->setCheckable(true);

    const QStyle* st = style();
    AcFileOpen->setIcon(st->standardIcon(QStyle::SP_DialogOpenButton));
    AcFileSaveAs->setIcon(st->standardIcon(QStyle::SP_DialogSaveButton));
    AcExportText->setIcon(st->standardIcon(QStyle::SP_FileIcon));
    AcPrintReport->setIcon(st->standardIcon(QStyle::SP_FileDialogDetailedView));
    AcInstrumentSetup->setIcon(st->standardIcon(QStyle::SP_FileDialogInfoView));
    AcGetData->setIcon(st->standardIcon(QStyle::SP_ArrowDown));
    actSpectrum->setIcon(st->standardIcon(QStyle::SP_FileDialogContentsView));

    auto guarded = [this](QAction* a, std::function<void()> f) {
        connect(a, &QAction::triggered, this, [this, f] { Guarded(f); });
    };
    guarded(AcFileOpen, [this] { AcFileOpenExecute(); });
    guarded(AcFileSaveAs, [this] { AcFileSaveAsExecute(); });
    guarded(AcExportText, [this] { AsciiExport(); });
    guarded(AcPrintReport, [this] { PrintProtocol(); });
    guarded(actCalibration, [this] { actCalibrationExecute(); });
    guarded(AcFileExit, [this] { close(); });
    guarded(AcInstrumentSetup, [this] { AcInstrumentSetupExecute(this); });
    guarded(AcGetData, [this] { AcGetDataExecute(this); });
    guarded(actSpectrum, [this] { DisplaySpectrum(); });
    guarded(actToolbar, [this] {
        pnlToolbar->setVisible(pnlToolbar->isHidden());
        UpdateActions();
    });
    guarded(actChartToolbar, [this] {
        if (QWidget* bar = FrmChart ? FrmChart->ChartToolbar() : nullptr) bar->setVisible(bar->isHidden());
        UpdateActions();
    });
    // The chart menu runs the chart frame's own commands.
    const QList<QAction*> chartActions = FrmChart->actionsChart();
    const QAction* mine[] = {actChartEdit, actChartPreview, actChartCopy, actChartSave};
    const QAction* theirs[] = {FrmChart->actEdit, FrmChart->actPreview, FrmChart->actCopy, FrmChart->actSave};
    for (int i = 0; i < 4; ++i) {
        QAction* target = const_cast<QAction*>(theirs[i]);
        if (!target || !chartActions.contains(target)) continue;
        guarded(const_cast<QAction*>(mine[i]), [target] { target->trigger(); });
    }
    guarded(actWizard, [this] { actWizardExecute(); });
    guarded(actManual, [this] { actManualExecute(this); });
    // actAbout is bound to the About box by whoever creates the box.
    guarded(actcamp, [this] { actcampExecute(); });
}

void TMainWindow::CreateComponents()
{
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    client->installEventFilter(this);
    setCentralWidget(client);
    auto* clientLayout = new QVBoxLayout(client);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(0);

    // Top panel: instrument list and tool bar.
    pnlToolbar = new QFrame(client);
    pnlToolbar->setObjectName(QStringLiteral("pnlToolbar"));
    auto* topLayout = new QHBoxLayout(pnlToolbar);
    topLayout->setContentsMargins(4, 2, 4, 2);
    PanelInstrument = new QFrame(pnlToolbar);
    PanelInstrument->setObjectName(QStringLiteral("PanelInstrument"));
    auto* instrLayout = new QHBoxLayout(PanelInstrument);
    instrLayout->setContentsMargins(0, 0, 0, 0);
    frmnstrmntlst = new TfrmInstrumentList(PanelInstrument);
    frmnstrmntlst->setObjectName(QStringLiteral("frmnstrmntlst"));
    frmnstrmntlst->setMinimumWidth(260);
    instrLayout->addWidget(frmnstrmntlst);
    topLayout->addWidget(PanelInstrument);
    ActionToolBar1 = new QToolBar(pnlToolbar);
    ActionToolBar1->setObjectName(QStringLiteral("ActionToolBar1"));
    ActionToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    topLayout->addWidget(ActionToolBar1, 1);
    // At the top: with the page control hidden (no data yet) the rest of the
    // client area stays free for the start picture.
    clientLayout->addWidget(pnlToolbar, 0, Qt::AlignTop);

    // Page control.
    jvpgcntrlMain = new QTabWidget(client);
    jvpgcntrlMain->setObjectName(QStringLiteral("jvpgcntrlMain"));
    tsRecent = new QWidget;
    tsRecent->setObjectName(QStringLiteral("tsRecent"));
    tsChart = new QWidget;
    tsChart->setObjectName(QStringLiteral("tsChart"));
    tsCalc = new QWidget;
    tsCalc->setObjectName(QStringLiteral("tsCalc"));
    jvpgcntrlMain->addTab(tsRecent, QString());
    jvpgcntrlMain->addTab(tsChart, QString());
    jvpgcntrlMain->addTab(tsCalc, QString());
    clientLayout->addWidget(jvpgcntrlMain, 1);
    connect(jvpgcntrlMain, &QTabWidget::currentChanged, this, [this](int) { UpdateActions(); });

    // Chart tab: chart and dock panel side by side, footer below.
    auto* chartLayout = new QVBoxLayout(tsChart);
    chartLayout->setContentsMargins(2, 2, 2, 2);
    SplitterDock = new QSplitter(Qt::Horizontal, tsChart);
    SplitterDock->setObjectName(QStringLiteral("SplitterDock"));
    SplitterDock->setChildrenCollapsible(false);
    auto* chartHost = new QWidget(SplitterDock);
    chartHost->setObjectName(QStringLiteral("ChartHost"));
    auto* chartHostLayout = new QVBoxLayout(chartHost);
    chartHostLayout->setContentsMargins(0, 0, 0, 0);
    FrmChart = new TChartFrame(chartHost);
    FrmChart->setObjectName(QStringLiteral("FrmChart"));
    FrmChart->SetSignalTarget(this);
    chartHostLayout->addWidget(FrmChart);
    SplitterDock->addWidget(chartHost);
    SplitterDock->setStretchFactor(0, 1);
    PanelDock = new TDockPanel(SplitterDock);
    connect(PanelDock, &TDockPanel::clientChanged, this, [this] { actSpectrumUpdate(); });
    chartLayout->addWidget(SplitterDock, 1);

    grdpnlValues = new QFrame(tsChart);
    grdpnlValues->setObjectName(QStringLiteral("grdpnlValues"));
    auto* grid = new QGridLayout(grdpnlValues);
    grid->setContentsMargins(6, 2, 6, 2);
    auto label = [this](const char* name) {
        auto* l = new QLabel(grdpnlValues);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    lblInstrumentItem = label("lblInstrumentItem");
    lblDevNumber = label("lblDevNumber");
    lblTotalPeriodItem = label("lblTotalPeriodItem");
    lblPeriod = label("lblPeriod");
    lblTotalRecordsItem = label("lblTotalRecordsItem");
    lblTotalRecords = label("lblTotalRecords");
    lblCommendItem = label("lblCommendItem");
    scrlbxComment = new QScrollArea(grdpnlValues);
    scrlbxComment->setObjectName(QStringLiteral("scrlbxComment"));
    scrlbxComment->setFrameShape(QFrame::NoFrame);
    scrlbxComment->setWidgetResizable(true);
    scrlbxComment->setMaximumHeight(44);
    lblComment = new QLabel;
    lblComment->setObjectName(QStringLiteral("lblComment"));
    lblComment->setWordWrap(true);
    lblComment->setTextFormat(Qt::PlainText);
    lblComment->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scrlbxComment->setWidget(lblComment);
    for (QLabel* l : {lblDevNumber, lblPeriod, lblTotalRecords}) l->setTextFormat(Qt::PlainText);

    pnlCampaigns = new QFrame(grdpnlValues);
    pnlCampaigns->setObjectName(QStringLiteral("pnlCampaigns"));
    auto* campLayout = new QHBoxLayout(pnlCampaigns);
    campLayout->setContentsMargins(0, 0, 0, 0);
    lblSeriesLabel = new QLabel(pnlCampaigns);
    lblSeriesLabel->setObjectName(QStringLiteral("lblSeriesLabel"));
    cbbCampaigns = new QComboBox(pnlCampaigns);
    cbbCampaigns->setObjectName(QStringLiteral("cbbCampaigns"));
    cbbCampaigns->setMinimumWidth(70);
    lblTotalCampaigns = new QLabel(pnlCampaigns);
    lblTotalCampaigns->setObjectName(QStringLiteral("lblTotalCampaigns"));
    lblSeriesLabel->setBuddy(cbbCampaigns);
    campLayout->addWidget(lblSeriesLabel);
    campLayout->addWidget(cbbCampaigns);
    campLayout->addWidget(lblTotalCampaigns);
    campLayout->addStretch();
    pnlCampaigns->hide();
    connect(cbbCampaigns, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (fUpdatingCampaignBox || index < 0) return;
        Guarded([this, index] {
            fController->SetCampaignItem(index);
            UpdateCampaign(this);
        });
    });

    grid->addWidget(lblInstrumentItem, 0, 0);
    grid->addWidget(lblDevNumber, 0, 1);
    grid->addWidget(lblTotalPeriodItem, 1, 0);
    grid->addWidget(lblPeriod, 1, 1);
    grid->addWidget(lblTotalRecordsItem, 2, 0);
    grid->addWidget(lblTotalRecords, 2, 1);
    grid->addWidget(lblCommendItem, 0, 2, Qt::AlignTop);
    grid->addWidget(scrlbxComment, 0, 3, 2, 1);
    grid->addWidget(pnlCampaigns, 2, 2, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 2);
    chartLayout->addWidget(grdpnlValues);

    auto* calcLayout = new QVBoxLayout(tsCalc);
    calcLayout->setContentsMargins(0, 0, 0, 0);
    frmclc = new TFrameCalc(tsCalc);
    frmclc->setObjectName(QStringLiteral("frmclc"));
    frmclc->SetSignalTarget(this);
    calcLayout->addWidget(frmclc);
}

void TMainWindow::CreateMenusAndToolBar()
{
    ActionMainMenuBar1 = menuBar();
    ActionMainMenuBar1->setObjectName(QStringLiteral("ActionMainMenuBar1"));
    mnuFile = ActionMainMenuBar1->addMenu(QString());
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    for (QAction* a : {AcFileOpen, AcFileSaveAs, AcExportText, AcPrintReport, actCalibration, AcFileExit})
        mnuFile->addAction(a);
    mnuInstrument = ActionMainMenuBar1->addMenu(QString());
    mnuInstrument->setObjectName(QStringLiteral("mnuInstrument"));
    mnuInstrument->addAction(AcInstrumentSetup);
    mnuInstrument->addAction(AcGetData);
    mnuChart = ActionMainMenuBar1->addMenu(QString());
    mnuChart->setObjectName(QStringLiteral("mnuChart"));
    for (QAction* a : {actChartEdit, actChartPreview, actChartCopy, actChartSave}) mnuChart->addAction(a);
    mnuView = ActionMainMenuBar1->addMenu(QString());
    mnuView->setObjectName(QStringLiteral("mnuView"));
    for (QAction* a : {actSpectrum, actToolbar, actChartToolbar}) mnuView->addAction(a);
    mnuHelp = ActionMainMenuBar1->addMenu(QString());
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuHelp->addAction(actWizard);
    mnuHelp->addAction(actManual);
    mnuHelp->addSeparator();
    mnuHelp->addAction(actAbout);

    ActionToolBar1->addAction(AcInstrumentSetup);
    ActionToolBar1->addAction(AcGetData);
    ActionToolBar1->addSeparator();
    ActionToolBar1->addAction(AcFileSaveAs);
    ActionToolBar1->addAction(AcFileOpen);
    ActionToolBar1->addAction(AcPrintReport);
    ActionToolBar1->addAction(AcExportText);
    ActionToolBar1->addSeparator();
    ActionToolBar1->addAction(actSpectrum);
}

void TMainWindow::Retranslate()
{
    struct Text {
        QAction* action;
        QString caption;
        QString hint;
    };
    const Text texts[] = {
        {AcFileOpen, Tr("&Open file"), Tr("Open|Opens an existing file")},
        {AcFileSaveAs, Tr("Save &as..."), Tr("Save As|Saves the active file with a new name")},
        {AcExportText, Tr("&Export"), Tr("Export into text file")},
        {AcPrintReport, Tr("Print &report"), Tr("Create a report and send it to printer or file")},
        {actCalibration, Tr("&View calibration parameters"), Tr("Display a window with calibration data of the instrument")},
        {AcFileExit, Tr("E&xit"), Tr("Exit|Quits the application")},
        {AcInstrumentSetup, Tr("S&etup"), Tr("Check and change instrument settings")},
        {AcGetData, Tr("&Get data"), Tr("Download data from instrument to PC")},
        {actSpectrum, Tr("S&pectrum"), Tr("Show Alpha Spectrum")},
        {actToolbar, Tr("Main &toolbar"), Tr("Show toolbar")},
        {actChartToolbar, Tr("&Chart toolbar"), QString()},
        {actWizard, Tr("Re-run setup &wizard"), QString()},
        {actManual, Tr("&Read manual"), Tr("Open the online help")},
        {actAbout, Tr("&About"), QString()},
        {actcamp, QStringLiteral("actcamp"), QString()},
        {actChartEdit, Tr("&Edit chart (experimental)"), QString()},
        {actChartPreview, Tr("&Print preview"), QString()},
        {actChartCopy, Tr("&Copy to clipboard"), QString()},
        {actChartSave, Tr("&Save chart"), QString()},
    };
    for (const Text& t : texts) {
        t.action->setText(t.caption);
        t.action->setToolTip(t.hint.isEmpty() ? QString(t.caption).remove(QLatin1Char('&')) : ShortHint(t.hint));
        t.action->setStatusTip(LongHint(t.hint));
    }
    // The tool bar names the export differently.
    AcExportText->setIconText(Tr("E&xport").remove(QLatin1Char('&')));

    mnuFile->setTitle(Tr("&File"));
    mnuInstrument->setTitle(Tr("&Instrument"));
    mnuChart->setTitle(Tr("&Chart"));
    mnuView->setTitle(Tr("&View"));
    mnuHelp->setTitle(Tr("&Help"));

    jvpgcntrlMain->setTabText(jvpgcntrlMain->indexOf(tsRecent), Tr("Recent values"));
    jvpgcntrlMain->setTabText(jvpgcntrlMain->indexOf(tsChart), Tr("Chart"));
    jvpgcntrlMain->setTabText(jvpgcntrlMain->indexOf(tsCalc), Tr("Calculation"));
    lblInstrumentItem->setText(Tr("Instrument:"));
    lblCommendItem->setText(Tr("Comment:"));
    lblSeriesLabel->setText(Tr("Campaign"));
    // The item captions depend on the selected campaign.
    ShowMetaData(this);
    const int n = fController->CampaignCount();
    lblTotalCampaigns->setText(Tr("of") + QLatin1Char(' ') + QString::number(n));
    if (cbbCampaigns->count() > 0) cbbCampaigns->setItemText(0, Tr("all"));
    PanelDock->Retranslate();
}

void TMainWindow::ConnectController()
{
    TMainController* c = fController.get();
    connect(c, &TMainController::stateChanged, this, [this] { UpdateActions(); });
    connect(c, &TMainController::captionChanged, this, [this](const QString& caption) { setWindowTitle(caption); });
    connect(c, &TMainController::commentChanged, this, [this](const QString& comment) {
        lblComment->setText(comment);
        frmclc->mmoComment->setPlainText(comment);
    });
    connect(c, &TMainController::fileNameChanged, this, [this](const QString& name, const QString& device) {
        frmclc->SetFileName(name);
        frmclc->SetDeviceString(device);
    });
    connect(c, &TMainController::campaignItemChanged, this, [this](int item) {
        fUpdatingCampaignBox = true;
        cbbCampaigns->setCurrentIndex(item);
        fUpdatingCampaignBox = false;
    });
    // Whoever changed the shown range (the box, a double-click, the close
    // question), footer, chart and with it the spectrum show that range.
    connect(c, &TMainController::campaignShown, this, [this] { Guarded([this] { ShowMetaData(this); }); });
    connect(c, &TMainController::campaignShown, FrmChart,
            [this](const TSharedData& data) { Guarded([&] { FrmChart->ShowRange(data); }); });
    ConnectFrames();
    connect(c, &TMainController::measurementDataUpdated, this, [this] {
        // Remember the tab and show the chart while the new set goes in.
        QWidget* remembered = jvpgcntrlMain->currentWidget();
        jvpgcntrlMain->setCurrentWidget(tsChart);
        const bool us = fController->ActualPhysicalUnits().SelectedUnits == 1;
        jvpgcntrlMain->setTabVisible(jvpgcntrlMain->indexOf(tsCalc), !us);
        if (us || remembered == tsRecent) remembered = tsChart;

        frmclc->SetAllowSignal(false);
        frmclc->SetDoseCoefficients(SharedData().DoseCoefficients());
        ShowCampaignBox();
        const TMeasurementData& data = SharedData().MeasurementData();
        if (data.SensorValidityMatrix.SpectrumValid) {
            if (SpectrumVisible()) Spectrum()->ShowSpectrum(false, SharedData());
        } else {
            CloseSpectrumWindow();
        }
        ShowMetaData(this);
        const TPeriod period = fController->FilePeriod();
        frmclc->SetDataValid(data.Valid);
        frmclc->SetFilePeriod(period);
        frmclc->SetEvaluationWindow(period);
        frmclc->SetAllowSignal(true);
        frmclc->SetFileName(fController->ActualFileName());
        FrmChart->SetNewFile(true);
        PrepareChartDisplay(this);
        frmclc->Initialize(this, fPythonEngine);
        actSpectrumUpdate();
        jvpgcntrlMain->setCurrentWidget(remembered);
        UpdateActions();
    });
}

void TMainWindow::ConnectFrames()
{
    // The frames follow what the controller hands them; they report back
    // through ISignalToMain.
    TMainController* c = fController.get();
    c->SetCalculationReader([this] {
        return TPeriodChoice{frmclc->extendedIntegrSet(), frmclc->EvaluationWindow(), frmclc->DoseCoefficients()};
    });
    connect(c, &TMainController::framesReportsAllowed, frmclc, &TFrameCalc::SetAllowSignal);
    connect(c, &TMainController::framesReportsAllowed, FrmChart, &TChartFrame::SetAllowSignal);
    connect(c, &TMainController::waiting, this, [](bool on) {
        if (on) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else QGuiApplication::restoreOverrideCursor();
    });
    connect(c, &TMainController::chartPeriodsChanged, FrmChart, &TChartFrame::ShowPeriods);
    connect(c, &TMainController::calculationPeriodsChanged, frmclc, &TFrameCalc::ShowPeriods);
    connect(c, &TMainController::calculationCoefficientsChanged, frmclc, &TFrameCalc::SetDoseCoefficients);
    connect(c, &TMainController::statisticsChanged, frmclc, &TFrameCalc::ShowStatistics);
    connect(c, &TMainController::statisticsChanged, FrmChart, &TChartFrame::ShowStatistics);
    connect(c, &TMainController::calculationMetaListChanged, frmclc, &TFrameCalc::SetMetaList);
    connect(FrmChart, &TChartFrame::metaListTaken, c, &TMainController::AdoptChartMetaList);
    // The spectrum window is one of the program's single windows, reached
    // when a change arrives.
    connect(c, &TMainController::periodSpectrumChanged, this, [this](const TSharedData& data) {
        if (SpectrumVisible()) Spectrum()->ShowSpectrum(false, data);
    });
    connect(c, &TMainController::recordSpectrumChanged, this,
            [this](const TInstrumentHeader& header, const TIntegralData& data) {
                if (TSpectrumWindow* s = Spectrum()) s->ShowSpectrum(false, header, data);
            });
}

// --- life cycle -------------------------------------------------------------------

void TMainWindow::SetRefreshTimer(bool on)
{
    if (frmnstrmntlst) frmnstrmntlst->SetTimerEnabled(on);
}

void TMainWindow::FormCreate()
{
    SetRefreshTimer(false);
    if (Localizer* l = Localizer::Instance(); l && l->CatalogueFileName().isEmpty())
        l->LoadCatalogue(QDir(QCoreApplication::applicationDirPath())
                             .filePath(QStringLiteral("Corvantilex_Languages.i18n")));

    // Finds the settings, or runs the first-run wizard.
    fApplicationSettings = TAppConfigManager::Create<TAppConfig>();
    TAppConfig& s = *fApplicationSettings;
    fController->SetSettings(&s);
    if (s.ZrsIp().isEmpty()) s.SetZrsIp(QStringLiteral("localhost"));
    if (s.ZrsPort().isEmpty()) s.SetZrsPort(QStringLiteral("8008"));
    frmnstrmntlst->SetZrsIp(s.ZrsIp());
    frmnstrmntlst->SetZrsPort(s.ZrsPort());
    frmnstrmntlst->SetHideRemoteDevices(s.HideRemoteDevices());
    frmnstrmntlst->SetApp(QString::fromStdString(GetAppVersionInfo().DoGetString("ProductName") + " - " +
                                                 GetWindowsUserName() + " - " + GetDnsHostName()));
    frmnstrmntlst->SetDevFilter(InstrumentList::ModelTableDevFilter());
    InitInstrumentList();

    if (Localizer* l = Localizer::Instance()) l->SetCultureIndex(s.Language());

    fController->SetDataLoaded(false);
    fController->SetDataSaved(false);
    fController->SetSystemOfUnits(s.SystemOfUnits() == 1 ? 1 : 0);
    fController->LoadPlaceholder();
    FrmChart->SetNewFile(true);
    FrmChart->ShowSharedData(SharedData());
    PanelDock->fPanelDockWidth = TDockPanel::DefaultWidth;
    // The pickers hold zone-free clock times; the page converts them itself.
    frmclc->ShowEndInPickers(DateUtils::Now());
    frmclc->SetSystemOfUnits(s.SystemOfUnits() == 1 ? 1 : 0);
    frmclc->SetAllowSignal(true);
    FrmChart->SetAllowSignal(true);
    connect(frmnstrmntlst, &QObject::destroyed, this, [this] { frmnstrmntlst = nullptr; });
    connect(&frmnstrmntlst->List(), &InstrumentList::comboChanged, this, [this] { UpdateActions(); });
    InitInstrumentCommands();
    UpdateActions();
}

void TMainWindow::InitInstrumentList()
{
    frmnstrmntlst->FormCreate();
    frmnstrmntlst->SetOnChange([this] { Guarded([this] { InstrumentListChange(this); }); });

    // Without the registration service's package there is nothing to list:
    // say so on the list itself instead of with a box at every start.
    QString unavailable;
    if (!fPythonEngine) {
        unavailable = Tr("The instrument list is not available: the Python engine could not be started.");
    } else {
        try {
            fPythonEngine->Initialize();
            const TPyValue found = fPythonEngine->Eval(
                QStringLiteral("__import__('importlib.util').util.find_spec('app_adapter') is not None"));
            if (!(found.IsInteger() && found.intValue != 0))
                unavailable = Tr("The instrument list is not available: the Python package \"app_adapter\" of the Tovek Registration Server is not installed.");
        } catch (const std::exception& e) {
            unavailable = Tr("The instrument list is not available: the Python engine could not be started.") +
                          QLatin1Char('\n') + QString::fromStdString(e.what());
        }
    }
    if (!unavailable.isEmpty()) {
        frmnstrmntlst->setEnabled(false);
        frmnstrmntlst->setToolTip(unavailable);
        return;
    }
    frmnstrmntlst->setToolTip(QString());
    if (frmnstrmntlst->Initialize(*fPythonEngine)) SetRefreshTimer(true);
}

void TMainWindow::FormShow()
{
    ApplicationTitle = "Tovek " + GetAppVersionInfo().DoGetString("ProductName") + " " +
                       GetAppVersionInfo().DoGetString("ProductVersion");
    setWindowTitle(fController->Caption());
    if (TAppConfig* s = fApplicationSettings.get()) {
        frmclc->SetTemplate(s->Template());
        frmclc->SetIcalDirectory(s->IcalDirectory());
        frmclc->SetReportDirectory(s->ReportDirectory());
    }
    QTimer::singleShot(0, FrmChart, [this] { Guarded([this] { FrmChart->DeferredStart(); }); });
    jvpgcntrlMain->hide();
    jvpgcntrlMain->setTabVisible(jvpgcntrlMain->indexOf(tsRecent), false);
    UpdateActions();
}

void TMainWindow::StartDeferred(const QStringList& arguments, int delayMs)
{
    fController->StartDeferred(arguments, delayMs);
}

bool TMainWindow::FormClose()
{
    if (fController->QueryClose() == TCloseDecision::Stay) return false;
    fController->BeginClosing();
    if (TAppConfig* s = fApplicationSettings.get()) {
        if (frmnstrmntlst) s->SetHideRemoteDevices(frmnstrmntlst->HideRemoteDevices());
        s->SetTemplate(frmclc->Template());
        s->SetIcalDirectory(frmclc->IcalDirectory());
        s->SetReportDirectory(frmclc->ReportDirectory());
        s->SaveCurrentSettings();
    }
    return true;
}

void TMainWindow::FormDestroy()
{
    if (frmnstrmntlst) {
        SetRefreshTimer(false);
        frmnstrmntlst->FormDestroy();
    }
    fController->SetSettings(nullptr);
    fApplicationSettings.reset();
}

void TMainWindow::closeEvent(QCloseEvent* event)
{
    bool close = false;
    Guarded([&] { close = FormClose(); });
    if (close)
        event->accept();
    else
        event->ignore();
}

void TMainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (fShown) return;
    fShown = true;
    Guarded([this] { FormShow(); });
}

void TMainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (centralWidget()) centralWidget()->update();
}

void TMainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) Retranslate();
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            FormActivate();
        else
            FormDeactivate();
    }
}

bool TMainWindow::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // The window's Ctrl+A and Ctrl+X must not take Select All and Cut
        // away from a text field that has the focus.
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->matches(QKeySequence::SelectAll) || key->matches(QKeySequence::Cut)) && IsTextInput(watched)) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::Paint:
        if (watched == centralWidget() && !jvpgcntrlMain->isVisible()) {
            QPainter p(centralWidget());
            const QWidget* c = centralWidget();
            const int top = pnlToolbar->isVisible() ? pnlToolbar->geometry().bottom() : 0;
            const int left = c->width() / 2 - imgMain.width() / 2;
            const int y = top + (c->height() - top) / 2 - imgMain.height() / 2;
            p.drawPixmap(left, y, imgMain);
        }
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

// --- actions ------------------------------------------------------------------------

QString TMainWindow::ActionCategory(const QAction* action)
{
    return action ? action->property("category").toString() : QString();
}

bool TMainWindow::OneInstrumentMarked() const
{
    return frmnstrmntlst && frmnstrmntlst->isEnabled() && frmnstrmntlst->MarkedInstruments().DevIds.size() == 1;
}

TActionInputs TMainWindow::ActionInputs() const
{
    const TMainController& c = *fController;
    TActionInputs in;
    in.DataLoaded = c.DataLoaded();
    in.DataSaved = c.DataSaved();
    in.PeriodResultsAvailable = c.PeriodResultsAvailable();
    in.OneInstrumentMarked = OneInstrumentMarked();
    in.SpectrumValid = !c.PlaceholderOnly() && c.SharedData().Valid() &&
                       c.SharedData().MeasurementData().SensorValidityMatrix.SpectrumValid;
    in.SpectrumVisible = SpectrumVisible();
    in.LegacyOn = fApplicationSettings ? fApplicationSettings->LegacyOn() : 0;
    in.Busy = c.Busy();
    return in;
}

namespace {

void Apply(QAction* a, const TActionState& state)
{
    a->setEnabled(state.Enabled);
    a->setVisible(state.Visible);
    if (a->isCheckable()) a->setChecked(state.Checked);
}

}  // namespace

void TMainWindow::UpdateActions()
{
    const TActionStates s = ComputeActionStates(ActionInputs());
    const std::pair<QAction*, const TActionState*> table[] = {
        {AcFileOpen, &s.FileOpen},           {AcFileSaveAs, &s.FileSaveAs},   {AcExportText, &s.ExportText},
        {AcPrintReport, &s.PrintReport},     {actCalibration, &s.Calibration}, {AcFileExit, &s.FileExit},
        {AcInstrumentSetup, &s.InstrumentSetup}, {AcGetData, &s.GetData},     {actSpectrum, &s.Spectrum},
    };
    for (const auto& [action, state] : table) Apply(action, *state);
    actToolbar->setChecked(!pnlToolbar->isHidden());
    if (QWidget* bar = FrmChart->ChartToolbar()) actChartToolbar->setChecked(!bar->isHidden());
    actAbout->setChecked(About() && About()->isVisible());
    frmChartactionsChartUpdate();
}

void TMainWindow::frmChartactionsChartUpdate()
{
    const bool onChart = !jvpgcntrlMain->isHidden() && jvpgcntrlMain->currentWidget() == tsChart;
    for (QAction* a : {actChartEdit, actChartPreview, actChartCopy, actChartSave}) a->setEnabled(onChart);
    for (QAction* a : FrmChart->actionsChart()) a->setEnabled(onChart);
}

void TMainWindow::actSpectrumUpdate()
{
    // The spectrum's row alone: it follows the window's showing and hiding,
    // also while a download holds the other actions.
    Apply(actSpectrum, ComputeActionStates(ActionInputs()).Spectrum);
}

void TMainWindow::actcampExecute()
{
    if (!pnlCampaigns->isHidden()) cbbCampaigns->setFocus();
}

void TMainWindow::actAboutExecute()
{
    if (TAboutBox* about = About()) about->ToggleVisible();
    UpdateActions();
}

void TMainWindow::actCalibrationExecute()
{
    ShowInitParameter(std::as_const(*fController).IncomingBasicData(), fController->ActualPhysicalUnits());
}

void TMainWindow::actWizardExecute()
{
    if (fApplicationSettings) fApplicationSettings->RunConfigWizard(false);
}

// --- data flow ------------------------------------------------------------------------

void TMainWindow::AcFileOpenExecute()
{
    fController->AcFileOpenExecute();
    UpdateActions();
}

bool TMainWindow::OpenFile(const QString& OpenFileName, bool Append)
{
    return fController->OpenFile(OpenFileName, Append);
}

TUpdateOutcome TMainWindow::UpdateMeasurementData(QObject*, bool Append)
{
    return fController->UpdateMeasurementData(Append);
}

void TMainWindow::ShowCampaignBox()
{
    const int n = fController->CampaignCount();
    pnlCampaigns->setVisible(n >= 2);
    lblTotalCampaigns->setText(Tr("of") + QLatin1Char(' ') + QString::number(n));
    fUpdatingCampaignBox = true;
    cbbCampaigns->clear();
    cbbCampaigns->addItem(Tr("all"));
    for (int i = 1; i <= n; ++i) cbbCampaigns->addItem(QString::number(i));
    cbbCampaigns->setCurrentIndex(0);
    fUpdatingCampaignBox = false;
}

void TMainWindow::PrepareChartDisplay(QObject*)
{
    if (!SharedData().Valid()) return;
    if (jvpgcntrlMain->isHidden()) {
        jvpgcntrlMain->show();
        centralWidget()->update();
    }
    const TInstrumentHeader& h = SharedData().InstrumentHeader();
    const TModelInfo* model = FindModel(h.DeviceFamily, h.DeviceType);
    FrmChart->SetSimpleChart(model && model->SimpleChart);
    UpdateCampaign(this);
}

void TMainWindow::UpdateCampaign(QObject*)
{
    fController->SetCampaignItem(cbbCampaigns->currentIndex() < 0 ? 0 : cbbCampaigns->currentIndex());
    // The footer and the chart follow through campaignShown.
    fController->UpdateCampaign();
    if (!pnlCampaigns->isHidden() && isVisible()) cbbCampaigns->setFocus();
}

void TMainWindow::ShowMetaData(QObject*)
{
    const TMetaDataTexts t = BuildMetaDataTexts(SharedData(), fController->CampaignItem());
    if (fController->PlaceholderOnly()) {
        for (QLabel* l : {lblDevNumber, lblPeriod, lblTotalRecords}) l->setText(QStringLiteral("-"));
        lblTotalPeriodItem->setText(Tr("Total Period:"));
        lblTotalRecordsItem->setText(Tr("Total Records:"));
        return;
    }
    lblDevNumber->setText(t.DevNumber);
    lblPeriod->setText(t.Period);
    lblTotalRecords->setText(t.TotalRecords);
    lblComment->setText(t.Comment);
    frmclc->lblInstrumentValue->setText(t.DevNumber);
    frmclc->mmoComment->setPlainText(t.CommentMemo);
    if (!t.TotalPeriodItem.isEmpty()) lblTotalPeriodItem->setText(t.TotalPeriodItem);
    if (!t.TotalRecordsItem.isEmpty()) lblTotalRecordsItem->setText(t.TotalRecordsItem);
}

TSaveOutcome TMainWindow::AcFileSaveAsExecute()
{
    const TSaveResult r = fController->SaveAs();
    UpdateActions();
    return r.Outcome;
}

// --- spectrum and dock panel ---------------------------------------------------------------

TSpectrumWindow* TMainWindow::Spectrum() const
{
    return fServices ? fServices->SpectrumWindow.get() : nullptr;
}

TAboutBox* TMainWindow::About() const
{
    return fServices ? fServices->AboutBox.get() : nullptr;
}

bool TMainWindow::SpectrumVisible() const
{
    TSpectrumWindow* s = Spectrum();
    return s && !s->isHidden();
}

void TMainWindow::CloseSpectrumWindow()
{
    TSpectrumWindow* s = Spectrum();
    if (!s || s->isHidden()) return;
    try {
        s->close();
    } catch (...) {
        // Closing a window that is already going changes nothing here.
    }
    actSpectrumUpdate();
}

void TMainWindow::DockSpectrumWindow()
{
    PanelDock->DockSpectrumWindow(Spectrum());
}

void TMainWindow::DisplaySpectrum()
{
    TSpectrumWindow* s = Spectrum();
    if (!s) return;
    if (SpectrumVisible()) {
        CloseSpectrumWindow();
        return;
    }
    if (!PanelDock->Docks(s)) DockSpectrumWindow();
    s->ShowSpectrum(true, SharedData());
    PanelDock->SyncDockSite();
    PanelDock->PanelDockAutoSize(s, false);
    actSpectrumUpdate();
}

void TMainWindow::FormActivate()
{
    if (FrmChart) FrmChart->SetCursorToolActive(true);
}

void TMainWindow::FormDeactivate()
{
    if (FrmChart) FrmChart->SetCursorToolActive(false);
}

// --- ISignalToMain ------------------------------------------------------------------------------

void TMainWindow::IntegrationSetChanged(TSenderHandle sender)
{
    if (sender == frmclc || sender == Handle())
        fController->ChangeIntegration(TPeriodSource::Calculation, frmclc->extendedIntegrSet(),
                                       frmclc->EvaluationWindow(), FrmChart->MetaList());
    else if (sender != nullptr && sender == FrmChart)
        fController->ChangeIntegration(TPeriodSource::Chart, FrmChart->extendedIntegrSet(),
                                       FrmChart->EvaluationWindow(), FrmChart->MetaList());
    else
        fController->ChangeIntegration(TPeriodSource::Unknown, {}, {}, FrmChart->MetaList());
}

void TMainWindow::ChartIndexChanged(TSenderHandle)
{
    fController->ChartRecordChanged(FrmChart->ChartIndex(), SpectrumVisible());
}

void TMainWindow::CampaignSelected(TSenderHandle)
{
    fController->CampaignChosenInChart(FrmChart->CampaignStartIndex());
    if (!pnlCampaigns->isHidden() && isVisible()) cbbCampaigns->setFocus();
}

void TMainWindow::MetaListChanged(TSenderHandle)
{
    fController->ChangeMetaList(FrmChart->MetaList());
}

void TMainWindow::PrepareReportImages(TSenderHandle)
{
    if (!fController->FramesReportsMeaningful()) return;
    // Both pictures are drawn off the screen at the report's own size,
    // whatever the windows show: the spectrum window may be closed, docked
    // beside a narrow chart or showing the record under the cursor.
    Guarded([&] {
        const QString chartImage = FrmChart->ChartImageFileName();
        TSpectrumWindow* spectrum = Spectrum();
        const QString spectrumImage =
            spectrum && fController->ReportHasSpectrum() ? spectrum->SpectrumImageFileName(SharedData()) : QString();
        if (!spectrumImage.isEmpty()) frmclc->SetSpectrumImageFileName(spectrumImage);
        if (!chartImage.isEmpty()) frmclc->SetChartImageFileName(chartImage);
    });
}

void TMainWindow::SaveDataFile(TSenderHandle)
{
    AcFileSaveAsExecute();
}
