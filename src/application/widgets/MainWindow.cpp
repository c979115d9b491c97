#include "MainWindow.h"

#include "ApplicationVersionHelper.h"
#include "ClientArea.h"
#include "ChartKit.h"
#include "CorvantilexConfig.h"
#include "DataFooter.h"
#include "DateUtils.h"
#include "DockPanel.h"
#include "FrmCalc.h"
#include "FrmChart.h"
#include "FrmInstrumentList.h"
#include "Guarded.h"
#include "Localizer.h"
#include "ModelTable.h"
#include "ProgramEntry.h"
#include "SeriesDescriptions.h"
#include "VersionInfo.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QMoveEvent>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {

bool IsTextInput(QObject* o)
{
    if (qobject_cast<QLineEdit*>(o) || qobject_cast<QTextEdit*>(o) || qobject_cast<QPlainTextEdit*>(o) ||
        qobject_cast<QAbstractSpinBox*>(o))
        return true;
    if (auto* c = qobject_cast<QComboBox*>(o)) return c->isEditable();
    return false;
}

}  // namespace

TMainWindow::TMainWindow(TProgramServices* services, PythonEngine* engine, QWidget* parent)
    : QMainWindow(parent), fServices(services), fPythonEngine(engine),
      fController(std::make_unique<TMainController>())
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Main"));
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

    FitToScreen();
    FormCreate();
    // The program's start makes the hidden pages after the first frame.
    if (!(fServices && fServices->ShowFirst)) CreateDeferredPages();
}

TMainWindow::~TMainWindow()
{
    qApp->removeEventFilter(this);
    FormDestroy();
    // Children (instrument list, docked spectrum window) are destroyed after
    // this part of the window is gone: their notices must not reach it.
    for (QObject* child : findChildren<QObject*>()) disconnect(child, nullptr, this, nullptr);
    if (PanelDock) PanelDock->ReleaseClient();
}

// --- construction ---------------------------------------------------------------

void TMainWindow::CreateComponents()
{
    auto* client = new TClientArea(this, fServices ? fServices->StartPicture : std::shared_future<QImage>());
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
    client->SetParts(pnlToolbar, jvpgcntrlMain);
    connect(jvpgcntrlMain, &QTabWidget::currentChanged, this, [this](int) { UpdateActions(); });

    // Chart tab: chart and dock panel side by side, footer below. In the
    // program's start it is hidden until data come and is made after the
    // first frame (ChartFrame).
    auto* chartLayout = new QVBoxLayout(tsChart);
    chartLayout->setContentsMargins(2, 2, 2, 2);
    if (!(fServices && fServices->ShowFirst)) BuildChartPage();

    auto* calcLayout = new QVBoxLayout(tsCalc);
    calcLayout->setContentsMargins(0, 0, 0, 0);
}

void TMainWindow::BuildChartPage()
{
    auto* chartLayout = static_cast<QVBoxLayout*>(tsChart->layout());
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
    connect(FrmChart, &TChartFrame::metaListTaken, fController.get(), &TMainController::AdoptChartMetaList);
    chartHostLayout->addWidget(FrmChart);
    SplitterDock->addWidget(chartHost);
    SplitterDock->setStretchFactor(0, 1);
    PanelDock = new TDockPanel(SplitterDock);
    connect(PanelDock, &TDockPanel::clientChanged, this, [this] { actSpectrumUpdate(); });
    chartLayout->addWidget(SplitterDock, 1);

    grdpnlValues = new TDataFooter(tsChart);
    pnlCampaigns = grdpnlValues->pnlCampaigns;
    cbbCampaigns = grdpnlValues->cbbCampaigns;
    connect(grdpnlValues, &TDataFooter::campaignChosen, this, [this](int item) {
        Guarded([this, item] {
            fController->SetCampaignItem(item);
            UpdateCampaign(this);
        });
    });
    chartLayout->addWidget(grdpnlValues);
}

TChartFrame* TMainWindow::ChartFrame()
{
    if (FrmChart) return FrmChart;
    // What the window's construction, start and first showing do with the
    // page when it is made at once.
    BuildChartPage();
    grdpnlValues->Retranslate();
    PanelDock->Retranslate();
    ShowFooterMetaData();
    InitChartPage();
    UpdateActions();
    return FrmChart;
}

TDataFooter* TMainWindow::Footer()
{
    ChartFrame();
    return grdpnlValues;
}

TDockPanel* TMainWindow::Dock()
{
    ChartFrame();
    return PanelDock;
}

TFrameCalc* TMainWindow::CalcFrame()
{
    if (frmclc) return frmclc;
    frmclc = new TFrameCalc(tsCalc);
    frmclc->setObjectName(QStringLiteral("frmclc"));
    frmclc->SetSignalTarget(this);
    tsCalc->layout()->addWidget(frmclc);
    // What the window's start and first showing hand the frame.
    frmclc->ShowEndInPickers(DateUtils::Now());
    frmclc->SetSystemOfUnits(fController->ActualPhysicalUnits().SelectedUnits == 1 ? 1 : 0);
    frmclc->SetAllowSignal(true);
    if (fShown) ApplyReportSettings();
    return frmclc;
}

void TMainWindow::CreateDeferredPages()
{
    if (fDeferredPagesCreated) return;
    fDeferredPagesCreated = true;
    ChartFrame();
    CalcFrame();
    // The chart page is hidden until data come: its first drawing follows
    // the first showing (FormShow starts it once these pages are made).
    if (fShown) QTimer::singleShot(0, FrmChart, [this] { Guarded([this] { FrmChart->DeferredStart(); }); });
}

void TMainWindow::ApplyReportSettings()
{
    if (TAppConfig* s = fApplicationSettings.get(); s && frmclc) {
        frmclc->SetTemplate(s->Template());
        frmclc->SetIcalDirectory(s->IcalDirectory());
        frmclc->SetReportDirectory(s->ReportDirectory());
    }
}

void TMainWindow::Retranslate()
{
    RetranslateActions();
    jvpgcntrlMain->setTabText(jvpgcntrlMain->indexOf(tsRecent), Tr("Recent values"));
    jvpgcntrlMain->setTabText(jvpgcntrlMain->indexOf(tsChart), Tr("Chart"));
    jvpgcntrlMain->setTabText(jvpgcntrlMain->indexOf(tsCalc), Tr("Calculation"));
    // The item captions depend on the selected campaign.
    ShowMetaData(this);
    if (grdpnlValues) grdpnlValues->Retranslate();
    if (PanelDock) PanelDock->Retranslate();
}

void TMainWindow::ConnectController()
{
    TMainController* c = fController.get();
    connect(c, &TMainController::stateChanged, this, [this] { UpdateActions(); });
    connect(c, &TMainController::captionChanged, this, [this](const QString& caption) { setWindowTitle(caption); });
    connect(c, &TMainController::commentChanged, this, [this](const QString& comment) {
        Footer()->lblComment->setText(comment);
        CalcFrame()->mmoComment->setPlainText(comment);
    });
    connect(c, &TMainController::fileNameChanged, this, [this](const QString& name, const QString& device) {
        CalcFrame()->SetFileName(name);
        CalcFrame()->SetDeviceString(device);
    });
    connect(c, &TMainController::campaignItemChanged, this, [this](int item) {
        Footer()->SetCampaignItem(item);
    });
    // Whoever changed the shown range (the box, a double-click, the close
    // question), footer, chart and with it the spectrum show that range.
    connect(c, &TMainController::campaignShown, this, [this] { Guarded([this] { ShowMetaData(this); }); });
    connect(c, &TMainController::campaignShown, this,
            [this](const TSharedData& data) { Guarded([&] { ChartFrame()->ShowRange(data); }); });
    ConnectFrames();
    connect(c, &TMainController::measurementDataUpdated, this, [this] {
        // Data shown before the first frame make the chart page at once.
        ChartFrame();
        // Remember the tab and show the chart while the new set goes in.
        QWidget* remembered = jvpgcntrlMain->currentWidget();
        jvpgcntrlMain->setCurrentWidget(tsChart);
        const bool us = fController->ActualPhysicalUnits().SelectedUnits == 1;
        jvpgcntrlMain->setTabVisible(jvpgcntrlMain->indexOf(tsCalc), !us);
        if (us || remembered == tsRecent) remembered = tsChart;

        CalcFrame()->ShowNewData(SharedData(), fController->FilePeriod(), fController->ActualFileName());
        grdpnlValues->ShowCampaigns(fController->CampaignCount());
        const TMeasurementData& data = SharedData().MeasurementData();
        if (data.SensorValidityMatrix.SpectrumValid) {
            if (SpectrumVisible()) Spectrum()->ShowSpectrum(false, SharedData());
        } else {
            CloseSpectrumWindow();
        }
        ShowMetaData(this);
        FrmChart->SetNewFile(true);
        PrepareChartDisplay(this);
        CalcFrame()->Initialize(this, fPythonEngine);
        actSpectrumUpdate();
        jvpgcntrlMain->setCurrentWidget(remembered);
        UpdateActions();
    });
}

void TMainWindow::ConnectFrames()
{
    // The frames follow what the controller hands them; they report back
    // through ISignalToMain. The calculation frame and the chart may not be
    // made yet: what reaches them makes them.
    TMainController* c = fController.get();
    c->SetCalculationReader([this] {
        TFrameCalc* calc = CalcFrame();
        return TPeriodChoice{calc->extendedIntegrSet(), calc->EvaluationWindow(), calc->DoseCoefficients()};
    });
    connect(c, &TMainController::framesReportsAllowed, this, [this](bool on) { CalcFrame()->SetAllowSignal(on); });
    connect(c, &TMainController::framesReportsAllowed, this, [this](bool on) { ChartFrame()->SetAllowSignal(on); });
    connect(c, &TMainController::waiting, this, [](bool on) {
        if (on) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else QGuiApplication::restoreOverrideCursor();
    });
    connect(c, &TMainController::chartPeriodsChanged, this,
            [this](const TIntegrationSet& periods, const TPeriod& window) { ChartFrame()->ShowPeriods(periods, window); });
    connect(c, &TMainController::calculationPeriodsChanged, this,
            [this](const TIntegrationSet& periods, const TPeriod& window) { CalcFrame()->ShowPeriods(periods, window); });
    connect(c, &TMainController::calculationCoefficientsChanged, this,
            [this](const TDoseCoefficients& coefficients) { CalcFrame()->SetDoseCoefficients(coefficients); });
    connect(c, &TMainController::statisticsChanged, this,
            [this](const TSharedData& data) { CalcFrame()->ShowStatistics(data); });
    connect(c, &TMainController::statisticsChanged, this,
            [this](const TSharedData& data) { ChartFrame()->ShowStatistics(data); });
    connect(c, &TMainController::calculationMetaListChanged, this,
            [this](const TMetaList& meta) { CalcFrame()->SetMetaList(meta); });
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
    InitInstrumentList();

    if (Localizer* l = Localizer::Instance()) l->SetCultureIndex(s.Language());

    fController->SetDataLoaded(false);
    fController->SetDataSaved(false);
    fController->SetSystemOfUnits(s.SystemOfUnits() == 1 ? 1 : 0);
    fController->LoadPlaceholder();
    if (FrmChart) InitChartPage();
    connect(frmnstrmntlst, &QObject::destroyed, this, [this] { frmnstrmntlst = nullptr; });
    connect(&frmnstrmntlst->List(), &InstrumentList::comboChanged, this, [this] { UpdateActions(); });
    InitInstrumentCommands();
    UpdateActions();
}

void TMainWindow::InitChartPage()
{
    FrmChart->SetNewFile(true);
    FrmChart->ShowSharedData(SharedData());
    PanelDock->fPanelDockWidth = TDockPanel::DefaultWidth;
    FrmChart->SetAllowSignal(true);
}

void TMainWindow::FormShow()
{
    ApplicationTitle = "Tovek " + GetAppVersionInfo().DoGetString("ProductName") + " " +
                       GetAppVersionInfo().DoGetString("ProductVersion");
    setWindowTitle(fController->Caption());
    ApplyReportSettings();
    // Chart pictures are proposed in the data folder when there is no
    // pictures folder.
    ChartKit::SetDataFolderSource([w = QPointer<TMainWindow>(this)] {
        const TAppConfig* s = w ? w->ApplicationSettings() : nullptr;
        return s ? s->DataDirectory() : QString();
    });
    if (fDeferredPagesCreated)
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
        // A calculation frame never made holds what the settings hold.
        if (frmclc) {
            s->SetTemplate(frmclc->Template());
            s->SetIcalDirectory(frmclc->IcalDirectory());
            s->SetReportDirectory(frmclc->ReportDirectory());
        }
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
    // Asked again while its questions are open: the first asking decides.
    if (fInCloseEvent) {
        event->ignore();
        return;
    }
    const QScopedValueRollback<bool> inClose(fInCloseEvent, true);
    bool close = false;
    Guarded([&] {
        if (StopDownloadToQuit()) return;
        close = FormClose();
    });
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
    // The window manager's frame is known only once the window is on the
    // screen; until the first move or resize it brings, the estimate stands.
    fFrameFitPending = true;
    QTimer::singleShot(2000, this, [this] { fFrameFitPending = false; });
    Guarded([this] { FormShow(); });
}

void TMainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (centralWidget()) centralWidget()->update();
    FitFrameToScreen();
}

void TMainWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    FitFrameToScreen();
}

// --- size and place on the screen ----------------------------------------------------

namespace {

// Room for a title bar and borders while the window manager has not told
// its frame yet.
const QMargins EstimatedFrame(4, 32, 4, 4);

QScreen* ScreenOf(const QWidget* w)
{
    if (QScreen* s = w->screen()) return s;
    return QGuiApplication::primaryScreen();
}

}  // namespace

QRect TMainWindow::FittedGeometry(const QRect& available, const QMargins& frame)
{
    const QSize room = available.marginsRemoved(frame).size();
    const QSize client(std::clamp(room.width(), 1, int(DesignedWidth)), std::clamp(room.height(), 1, int(DesignedHeight)));
    // Centred with its frame; a frame larger than the area keeps the title
    // bar on the screen.
    const QSize outer = client.grownBy(frame);
    const QPoint topLeft(available.left() + std::max(0, (available.width() - outer.width()) / 2),
                         available.top() + std::max(0, (available.height() - outer.height()) / 2));
    return QRect(topLeft + QPoint(frame.left(), frame.top()), client);
}

QSize TMainWindow::FittedMinimumSize(const QRect& available, const QMargins& frame)
{
    const QSize room = available.marginsRemoved(frame).size();
    return QSize(std::clamp(room.width(), 1, int(MinimumWidth)), std::clamp(room.height(), 1, int(MinimumHeight)));
}

void TMainWindow::FitToScreen()
{
    if (QScreen* s = ScreenOf(this)) {
        FitToArea(s->availableGeometry());
    } else {
        resize(DesignedWidth, DesignedHeight);
        setMinimumSize(MinimumWidth, MinimumHeight);
    }
}

void TMainWindow::FitToArea(const QRect& available)
{
    const QRect client = FittedGeometry(available, EstimatedFrame);
    setMinimumSize(FittedMinimumSize(available, EstimatedFrame));
    resize(client.size());
    // A window's position is that of its frame.
    move(client.topLeft() - QPoint(EstimatedFrame.left(), EstimatedFrame.top()));
    fFittedSize = client.size();
}

void TMainWindow::FitFrameToScreen()
{
    if (!fFrameFitPending || !isVisible() || isMaximized() || isFullScreen()) return;
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    if (frame.isNull()) return;  // not framed (yet)
    fFrameFitPending = false;
    // Sized since by someone else (the user, the window manager): theirs.
    if (size() != fFittedSize) return;
    QScreen* s = ScreenOf(this);
    if (!s) return;
    const QRect area = s->availableGeometry();
    const QRect client = FittedGeometry(area, frame);
    if (client.size() == size() && area.contains(outer)) return;
    setMinimumSize(FittedMinimumSize(area, frame));
    resize(client.size());
    move(client.topLeft() - QPoint(frame.left(), frame.top()));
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
    // A close request while the closing questions are open: Qt hands it to
    // the window that is already closing and, without asking again, ends
    // the program past the open question. It waits for the answer instead.
    if (event->type() == QEvent::Close && fInCloseEvent && watched == windowHandle()) {
        event->ignore();
        return true;
    }
    // The first frame is painted while the window's first exposure is
    // handled: once that is through, the frame is on screen.
    if (!fFirstFrameSeen && event->type() == QEvent::Expose && watched == windowHandle() &&
        windowHandle()->isExposed()) {
        fFirstFrameSeen = true;
        QTimer::singleShot(0, this, [this] { Q_EMIT firstFrameShown(); });
    }
    // The window's Ctrl+A and Ctrl+X must not take Select All and Cut away
    // from a text field that has the focus.
    if (event->type() == QEvent::ShortcutOverride && IsTextInput(watched)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::SelectAll) || key->matches(QKeySequence::Cut)) {
            event->accept();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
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

void TMainWindow::PrepareChartDisplay(QObject*)
{
    if (!SharedData().Valid()) return;
    if (jvpgcntrlMain->isHidden()) {
        jvpgcntrlMain->show();
        centralWidget()->update();
    }
    const TInstrumentHeader& h = SharedData().InstrumentHeader();
    const TModelInfo* model = FindModel(h.DeviceFamily, h.DeviceType);
    ChartFrame()->SetSimpleChart(model && model->SimpleChart);
    UpdateCampaign(this);
}

void TMainWindow::UpdateCampaign(QObject*)
{
    const int item = Footer()->cbbCampaigns->currentIndex();
    fController->SetCampaignItem(item < 0 ? 0 : item);
    // The footer and the chart follow through campaignShown.
    fController->UpdateCampaign();
    grdpnlValues->FocusCampaigns();
}

void TMainWindow::ShowMetaData(QObject*)
{
    const TMetaDataTexts t = BuildMetaDataTexts(SharedData(), fController->CampaignItem());
    if (grdpnlValues) grdpnlValues->ShowMetaData(t, fController->PlaceholderOnly());
    if (fController->PlaceholderOnly()) return;
    CalcFrame()->lblInstrumentValue->setText(t.DevNumber);
    CalcFrame()->mmoComment->setPlainText(t.CommentMemo);
}

void TMainWindow::ShowFooterMetaData()
{
    grdpnlValues->ShowMetaData(BuildMetaDataTexts(SharedData(), fController->CampaignItem()),
                               fController->PlaceholderOnly());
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
    Dock()->DockSpectrumWindow(Spectrum());
}

void TMainWindow::DisplaySpectrum()
{
    TSpectrumWindow* s = Spectrum();
    if (!s) return;
    if (SpectrumVisible()) {
        CloseSpectrumWindow();
        return;
    }
    if (!Dock()->Docks(s)) DockSpectrumWindow();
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
    TChartFrame* chart = ChartFrame();
    if ((frmclc && sender == frmclc) || sender == Handle())
        fController->ChangeIntegration(TPeriodSource::Calculation, CalcFrame()->extendedIntegrSet(),
                                       CalcFrame()->EvaluationWindow(), chart->MetaList());
    else if (sender != nullptr && sender == chart)
        fController->ChangeIntegration(TPeriodSource::Chart, chart->extendedIntegrSet(), chart->EvaluationWindow(),
                                       chart->MetaList());
    else
        fController->ChangeIntegration(TPeriodSource::Unknown, {}, {}, chart->MetaList());
}

void TMainWindow::ChartIndexChanged(TSenderHandle)
{
    fController->ChartRecordChanged(ChartFrame()->ChartIndex(), SpectrumVisible());
}

void TMainWindow::CampaignSelected(TSenderHandle)
{
    fController->CampaignChosenInChart(ChartFrame()->CampaignStartIndex());
    grdpnlValues->FocusCampaigns();
}

void TMainWindow::MetaListChanged(TSenderHandle)
{
    fController->ChangeMetaList(ChartFrame()->MetaList());
}

void TMainWindow::PrepareReportImages(TSenderHandle)
{
    if (!fController->FramesReportsMeaningful()) return;
    // Both pictures are drawn off the screen at the report's own size,
    // whatever the windows show: the spectrum window may be closed, docked
    // beside a narrow chart or showing the record under the cursor.
    Guarded([&] {
        const QString chartImage = ChartFrame()->ChartImageFileName();
        TSpectrumWindow* spectrum = Spectrum();
        const QString spectrumImage =
            spectrum && fController->ReportHasSpectrum() ? spectrum->SpectrumImageFileName(SharedData()) : QString();
        if (!spectrumImage.isEmpty()) CalcFrame()->SetSpectrumImageFileName(spectrumImage);
        if (!chartImage.isEmpty()) CalcFrame()->SetChartImageFileName(chartImage);
    });
}

void TMainWindow::SaveDataFile(TSenderHandle)
{
    AcFileSaveAsExecute();
}
