#pragma once
// The main window: menu bar and tool bar driven by one action list, the
// instrument list, the page control with the chart tab (chart frame, footer,
// campaign box, dock panel for the spectrum window) and the calculation
// tab. It lays out and wires; the state and the data flow live in
// TMainController.
//
// The actions (list, menus, tool bar, texts, rules) are implemented in
// MainWindowActions.cpp, the instrument half (get data, set-up, download,
// set-up windows, text export, printed protocol, units refresh, manual) in
// MainWindowCommands.cpp.

#include "DataFileSaving.h"
#include "GlobalDefinitions.h"
#include "InstrumentTypes.h"
#include "MainController.h"
#include "SpectrumDisplay.h"

#include <QMainWindow>
#include <QMargins>
#include <QRect>
#include <QPixmap>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class PythonEngine;
class QAction;
class QActionGroup;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QScrollArea;
class QSplitter;
class QTabWidget;
class QToolBar;
class QWidget;
class TAboutBox;
class TAppConfig;
class TChartFrame;
class TDataFooter;
class TDockPanel;
class TFrameCalc;
class TfrmInstrumentList;
class TInstrumentFlow;
struct TActionInputs;
struct TInstrumentCommands;
struct TProgramServices;

class TMainWindow : public QMainWindow, public ISignalToMain {
    Q_OBJECT
public:
    // services: the program's single windows (may be partly empty in tests);
    // engine: the shared Python engine (null: the program's own).
    explicit TMainWindow(TProgramServices* services = nullptr, PythonEngine* engine = nullptr,
                         QWidget* parent = nullptr);
    ~TMainWindow() override;

    // The designed client size and the smallest size.
    static constexpr int DesignedWidth = 992;
    static constexpr int DesignedHeight = 713;
    static constexpr int MinimumWidth = 700;
    static constexpr int MinimumHeight = 600;
    // Where the window opens on a screen whose free area is `available`,
    // with the window manager's frame around it: the designed client size
    // where the area has room, else what it holds, centred. The minimum
    // size likewise shrinks to the area.
    static QRect FittedGeometry(const QRect& available, const QMargins& frame);
    static QSize FittedMinimumSize(const QRect& available, const QMargins& frame);
    // Sizes and places the window for that free area (the constructor
    // does so for its screen's).
    void FitToArea(const QRect& available);

    // --- state --------------------------------------------------------------
    TMainController& Controller() { return *fController; }
    const TMainController& Controller() const { return *fController; }
    TAppConfig* ApplicationSettings() const { return fApplicationSettings.get(); }
    const TPhysicalUnits& ActualPhysicalUnits() const { return fController->ActualPhysicalUnits(); }
    TSharedData& SharedData() { return fController->SharedData(); }
    PythonEngine& Engine() { return *fPythonEngine; }
    TProgramServices* Services() const { return fServices; }
    void SetServices(TProgramServices* services) { fServices = services; }

    // --- life cycle (run by the constructor, the first showing and closing) --
    void FormCreate();
    void FormShow();
    // The save question and the settings at close; false keeps the window open.
    bool FormClose();
    // A Pellix download runs (its progress window shows).
    bool PellixDownloadRunning() const;
    // A quit asked for while a Pellix download runs: asks whether to stop
    // the download and quit. Yes stops it as its Cancel does; once the
    // download has ended, closing runs again with the save question. True
    // when a download was running (the window stays for now).
    bool StopDownloadToQuit();
    // The download stopped for a quit has ended: closing runs again.
    void DownloadEnded();
    void FormDestroy();
    // Arms the deferred start with the program's arguments (without the
    // program name); delayMs is shortened by tests.
    void StartDeferred(const QStringList& arguments, int delayMs = 1000);

    // --- actions ---------------------------------------------------------------
    QAction* AcFileOpen = nullptr;
    QAction* AcFileSaveAs = nullptr;
    QAction* AcExportText = nullptr;
    QAction* AcPrintReport = nullptr;
    QAction* actCalibration = nullptr;
    QAction* AcFileExit = nullptr;
    QAction* AcInstrumentSetup = nullptr;
    QAction* AcGetData = nullptr;
    QAction* actSpectrum = nullptr;
    QAction* actToolbar = nullptr;
    QAction* actChartToolbar = nullptr;
    QAction* actWizard = nullptr;
    QAction* actManual = nullptr;
    QAction* actAbout = nullptr;
    QAction* actcamp = nullptr;
    // The chart menu's commands (they run the chart frame's own actions).
    QAction* actChartEdit = nullptr;
    QAction* actChartPreview = nullptr;
    QAction* actChartCopy = nullptr;
    QAction* actChartSave = nullptr;
    // Every action of the window in the order of the action list.
    const std::vector<QAction*>& ActionList() const { return fActionList; }
    // Category of an action ("File", "Instrument", "View", "Help", "Chart"; empty for actcamp).
    static QString ActionCategory(const QAction* action);

    // Applies every enabling, checking and visibility rule of the actions.
    // Runs after every change of the state the rules read.
    void UpdateActions();
    // What the rules of the action table read.
    TActionInputs ActionInputs() const;
    // The chart frame's actions: enabled exactly on the visible chart tab.
    void frmChartactionsChartUpdate();
    bool OneInstrumentMarked() const;

    // --- components (named as on the form) ----------------------------------
    QMenuBar* ActionMainMenuBar1 = nullptr;
    QMenu* mnuFile = nullptr;
    QMenu* mnuInstrument = nullptr;
    QMenu* mnuChart = nullptr;
    QMenu* mnuView = nullptr;
    QMenu* mnuHelp = nullptr;
    QToolBar* ActionToolBar1 = nullptr;
    QFrame* pnlToolbar = nullptr;
    QFrame* PanelInstrument = nullptr;
    TfrmInstrumentList* frmnstrmntlst = nullptr;
    QTabWidget* jvpgcntrlMain = nullptr;
    QWidget* tsRecent = nullptr;
    QWidget* tsChart = nullptr;
    QWidget* tsCalc = nullptr;
    // The chart page's parts; in the program's own start they are made
    // after the window's first frame (null until then), see ChartFrame.
    QSplitter* SplitterDock = nullptr;
    TDockPanel* PanelDock = nullptr;
    TChartFrame* FrmChart = nullptr;
    TDataFooter* grdpnlValues = nullptr;
    // The footer's campaign box and its panel.
    QFrame* pnlCampaigns = nullptr;
    QComboBox* cbbCampaigns = nullptr;
    // The chart frame, with the rest of the chart page (dock panel,
    // footer), made now if it is not there yet.
    TChartFrame* ChartFrame();
    TDataFooter* Footer();
    TDockPanel* Dock();
    // The calculation frame; in the program's own start it is made after
    // the window's first frame (null until then), see CreateDeferredPages.
    TFrameCalc* frmclc = nullptr;
    // The calculation frame, made now if it is not there yet.
    TFrameCalc* CalcFrame();
    // What the first frame does not show: the chart and calculation pages
    // and the chart's first drawing (once). The constructor runs it, unless
    // the program's start runs it after the window's first frame; whatever
    // needs either page before then makes it at once.
    void CreateDeferredPages();

    // --- data flow -------------------------------------------------------------
    // The open dialog and the chosen files.
    void AcFileOpenExecute();
    bool OpenFile(const QString& OpenFileName, bool Append);
    // Evaluates IncomingBasicData and shows it (downloads, unit changes).
    TUpdateOutcome UpdateMeasurementData(QObject* Sender, bool Append);
    void PrepareChartDisplay(QObject* Sender);
    void UpdateCampaign(QObject* Sender);
    void ShowMetaData(QObject* Sender);
    // The save flow; the outcome tells a caller whether to go on.
    TSaveOutcome AcFileSaveAsExecute();
    void actCalibrationExecute();
    void actAboutExecute();
    void actcampExecute();
    void DisplaySpectrum();
    void actSpectrumUpdate();
    void actWizardExecute();
    // Closes the spectrum window (downloads and data without a spectrum).
    void CloseSpectrumWindow();

    // --- the instrument half (MainWindowCommands.cpp) ---------------------------
    void AcGetDataExecute(QObject* Sender);
    void AcInstrumentSetupExecute(QObject* Sender);
    void InstrumentListChange(QObject* Sender);
    void LoadData(QObject* Sender);
    void DeviceSetup(QObject* Sender);
    Integer OpenWearixSetup();
    Integer OpenPellixSetup();
    void AsciiExport();
    void PrintProtocol();
    void RefreshUnits(QObject* Sender);
    void actManualExecute(QObject* Sender);
    // The embedded engine, the registration service's package and the first
    // read of the instrument list (once). FormCreate runs it, unless the
    // program's start runs it after the window's first frame.
    void StartInstrumentList();
    // Creates the request and download logic and hooks it to the instrument
    // list and the wizard (once; FormCreate calls it).
    void InitInstrumentCommands();
    // The request and download logic (null without an instrument list).
    TInstrumentFlow* InstrumentFlow();

    // --- ISignalToMain ---------------------------------------------------------
    void IntegrationSetChanged(TSenderHandle sender) override;
    void ChartIndexChanged(TSenderHandle sender) override;
    void CampaignSelected(TSenderHandle sender) override;
    void MetaListChanged(TSenderHandle sender) override;
    void PrepareReportImages(TSenderHandle sender) override;
    void SaveDataFile(TSenderHandle sender) override;
    // The handle the window passes when it asks itself to recompute.
    TSenderHandle Handle() const { return this; }

    // --- spectrum window ---------------------------------------------------------
    // Docks the spectrum window into the dock panel.
    void DockSpectrumWindow();
    // The single windows the main window works with, from the services
    // (nullptr without them).
    TSpectrumWindow* Spectrum() const;
    TAboutBox* About() const;
    bool SpectrumVisible() const;

    // The chart's cursor line follows activation.
    void FormActivate();
    void FormDeactivate();

Q_SIGNALS:
    // The window's first frame is on screen (once).
    void firstFrameShown();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateActions();
    void CreateMenusAndToolBar();
    void CreateComponents();
    // The chart page's widgets, and what the window's start hands them.
    void BuildChartPage();
    void InitChartPage();
    void ShowFooterMetaData();
    void Retranslate();
    void RetranslateActions();
    void ConnectController();
    void ConnectFrames();
    void SetRefreshTimer(bool on);
    void InitInstrumentList();
    // Size and place for the screen, before the first showing.
    void FitToScreen();
    // Once shown: the frame the window manager put around the window stays
    // inside the screen's free area.
    void FitFrameToScreen();
    // The template and the report and calendar folders of the settings, to
    // the calculation frame.
    void ApplyReportSettings();

    TProgramServices* fServices = nullptr;
    PythonEngine* fPythonEngine = nullptr;
    std::unique_ptr<TMainController> fController;
    std::unique_ptr<TAppConfig> fApplicationSettings;
    // The instrument half's state (MainWindowCommands.cpp).
    std::shared_ptr<TInstrumentCommands> fCommands;
    std::vector<QAction*> fActionList;
    QActionGroup* fSpectrumGroup = nullptr;
    bool fShown = false;
    bool fFrameFitPending = false;
    QSize fFittedSize;
    bool fFirstFrameSeen = false;
    bool fListStarted = false;
    bool fDeferredPagesCreated = false;
    bool fClosingAccepted = false;
    // The user chose to stop the running download and quit.
    bool fQuitAfterDownload = false;
    // Inside closeEvent: its questions (unsaved data, a running download)
    // are open, and a second close request waits for their answer.
    bool fInCloseEvent = false;
};
