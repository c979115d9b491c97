// The instrument half of the main window: the instrument list, requesting
// an instrument, the download, the set-up windows, text export, printed protocol, the units
// refresh and the manual. The request and download logic lives in
// TInstrumentFlow; this file gives it the window (actions, cursor, page
// control, controller, set-up windows).

#include "MainWindow.h"

#include "ApplicationVersionHelper.h"
#include "CorvantilexConfig.h"
#include "CorvantilexConfigWizard.h"
#include "CorvantilexPrinter.h"
#include "DataFooter.h"
#include "Errors.h"
#include "EvaluateCounts.h"
#include "FrmCalc.h"
#include "FrmInstrumentList.h"
#include "Guarded.h"
#include "InstrumentFlow.h"
#include "Localizer.h"
#include "PellixControlPanel.h"
#include "PlxComProgressWindow.h"
#include "Prompts.h"
#include "ProgramEntry.h"
#include "PythonEngine.h"
#include "QtPrintCanvas.h"
#include "VersionInfo.h"
#include "ShortStringCodec.h"
#include "WearixControlPanel.h"
#include "WearixProgressDisplay.h"

#include <QAction>
#include <QApplication>
#include <QTabWidget>
#include <QTimer>

#include <utility>
#include <vector>

// The window as the instrument flow sees it.
struct TInstrumentCommands : public IInstrumentFlowHost {
    explicit TInstrumentCommands(TMainWindow& window)
        : w(window), flow(window.frmnstrmntlst->List(), *this)
    {
    }

    bool DataLoaded() const override { return w.Controller().DataLoaded(); }
    bool DataSaved() const override { return w.Controller().DataSaved(); }
    void SetDataSaved(bool saved) override { w.Controller().SetDataSaved(saved); }
    const TCorvantilexBasicData& LoadedData() const override { return w.Controller().AccumulatedBasicData(); }
    bool RunSaveAs() override
    {
        // The download replaces every campaign, so all are saved; anything
        // short of a written file keeps the data and ends the request.
        const TSaveOutcome o = w.Controller().SaveAllCampaigns();
        w.UpdateActions();
        return o == TSaveOutcome::Saved;
    }
    bool PageControlVisible() const override { return !w.jvpgcntrlMain->isHidden(); }
    void SetPageControlVisible(bool visible) override
    {
        w.jvpgcntrlMain->setVisible(visible);
        if (QWidget* c = w.centralWidget()) c->update();
        w.UpdateActions();
    }
    void SetActionsSuspended(bool suspend) override
    {
        if (suspend) {
            suspended.clear();
            for (QAction* a : w.ActionList()) {
                // Quitting stays possible: it asks what to do with the work
                // that runs.
                if (a == w.AcFileExit) continue;
                suspended.emplace_back(a, a->isEnabled());
                a->setEnabled(false);
            }
            return;
        }
        for (auto& [a, enabled] : suspended) a->setEnabled(enabled);
        suspended.clear();
        w.UpdateActions();
    }
    void SetBusyCursor(bool busy) override
    {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    }
    void SetBusy(bool busy) override
    {
        if (busy) {
            w.Controller().BeginBusy();
        } else {
            w.Controller().EndBusy();
            w.DownloadEnded();
        }
    }
    void TakeDownload(TCorvantilexBasicData&& data) override
    {
        // A set that cannot be evaluated leaves everything shown as it was,
        // the spectrum window included.
        if (w.Controller().TakeDownload(std::move(data)) == TUpdateOutcome::Evaluated) w.CloseSpectrumWindow();
    }
    void InstrumentChanged(const TInstrument& instrument) override
    {
        if (TPellixControlWindow* p = PellixWindow()) p->Instrument = instrument;
    }
    void ShowPellixSetup(const TPlxInitValues& init, const TPlxSetupValues& setup, const TInstrument& instrument,
                         TInstrumentLink& link) override
    {
        TPellixControlWindow* p = PellixWindow();
        if (!p) return;
        p->InitValues = init;
        p->SetupValues = setup;
        p->Instrument = instrument;
        p->SetLink(&link);
        p->exec();
        p->SetLink(nullptr);
    }
    void ShowWearixSetup(const TWxInitValues& init, const TWxSetupValues& setup, TInstrumentLink& link) override
    {
        TWearixControlWindow* x = w.Services() ? w.Services()->WearixControlWindow.get() : nullptr;
        if (!x) return;
        x->InitValues = init;
        x->SetupValues = setup;
        x->SetLink(&link);
        x->exec();
        x->SetLink(nullptr);
    }
    IPlxDownloadProgress* PellixProgress() override
    {
        TPlxComProgressWindow* p = w.Services() ? w.Services()->PlxComProgressWindow.get() : nullptr;
        // Ctrl+Q asks also where the user has put the keyboard on the
        // progress window.
        if (p && !p->actions().contains(w.AcFileExit)) p->addAction(w.AcFileExit);
        return p;
    }
    IWearixProgress* WearixProgress() override
    {
        return w.Services() ? w.Services()->ProgressDisplay.get() : nullptr;
    }

    TPellixControlWindow* PellixWindow() const
    {
        return w.Services() ? w.Services()->PellixControlWindow.get() : nullptr;
    }

    TMainWindow& w;
    TInstrumentFlow flow;
    std::vector<std::pair<QAction*, bool>> suspended;
};

void TMainWindow::InitInstrumentList()
{
    const TAppConfig& s = *fApplicationSettings;
    frmnstrmntlst->SetZrsIp(s.ZrsIp());
    frmnstrmntlst->SetZrsPort(s.ZrsPort());
    frmnstrmntlst->SetHideRemoteDevices(s.HideRemoteDevices());
    frmnstrmntlst->SetApp(QString::fromStdString(GetAppVersionInfo().DoGetString("ProductName") + " - " +
                                                 GetWindowsUserName() + " - " + GetDnsHostName()));
    frmnstrmntlst->SetDevFilter(InstrumentList::ModelTableDevFilter());
    frmnstrmntlst->FormCreate();
    frmnstrmntlst->SetOnChange([this] { Guarded([this] { InstrumentListChange(this); }); });
    if (!fPythonEngine) {
        frmnstrmntlst->setEnabled(false);
        frmnstrmntlst->setToolTip(
            Tr("The instrument list is not available: the Python engine could not be started."));
        return;
    }
    // The program's window shows first; its start runs the rest.
    if (fServices && fServices->ShowFirst) return;
    StartInstrumentList();
}

void TMainWindow::StartInstrumentList()
{
    if (fListStarted || !frmnstrmntlst || !fPythonEngine) return;
    fListStarted = true;
    // Without the registration service's package there is nothing to list:
    // say so on the list itself instead of with a box at every start.
    QString unavailable;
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
    if (!unavailable.isEmpty()) {
        frmnstrmntlst->setEnabled(false);
        frmnstrmntlst->setToolTip(unavailable);
        return;
    }
    frmnstrmntlst->setToolTip(QString());
    if (frmnstrmntlst->Initialize(*fPythonEngine)) SetRefreshTimer(true);
}

void TMainWindow::InitInstrumentCommands()
{
    if (fCommands || !frmnstrmntlst) return;
    fCommands = std::make_shared<TInstrumentCommands>(*this);
    frmnstrmntlst->SetOnSelect([this](QObject*, int, const QString&, const QString& devId, int) {
        if (fCommands) fCommands->flow.MarkedDeviceChanged(devId);
    });
}

TInstrumentFlow* TMainWindow::InstrumentFlow()
{
    InitInstrumentCommands();
    return fCommands ? &fCommands->flow : nullptr;
}

bool TMainWindow::PellixDownloadRunning() const
{
    const TPlxComProgressWindow* progress = fServices ? fServices->PlxComProgressWindow.get() : nullptr;
    return fController->Busy() && progress && progress->isVisible();
}

bool TMainWindow::StopDownloadToQuit()
{
    if (!PellixDownloadRunning()) return false;
    if (fQuitAfterDownload) return true;  // already stopping
    const int answer =
        GetPrompts().MessageDlg(Tr("A download is running. Stop the download and quit? The records read so far "
                                   "are kept."),
                                TMsgDlgType::mtConfirmation, mbYes | mbNo, mbNo);
    if (answer != mrYes) return true;
    // The download may have ended while the question was open: the quit
    // then simply goes on once the work is over.
    if (PellixDownloadRunning()) fServices->PlxComProgressWindow->btnCancelClick();
    fQuitAfterDownload = true;
    if (!fController->Busy()) DownloadEnded();
    return true;
}

void TMainWindow::DownloadEnded()
{
    if (!fQuitAfterDownload) return;
    fQuitAfterDownload = false;
    // From the event loop, once the download's own messages are answered
    // and the flow has put everything back.
    QTimer::singleShot(0, this, [this] { close(); });
}

void TMainWindow::AcGetDataExecute(QObject*)
{
    if (TInstrumentFlow* f = InstrumentFlow()) f->AcGetDataExecute();
    UpdateActions();
}

void TMainWindow::AcInstrumentSetupExecute(QObject*)
{
    if (TInstrumentFlow* f = InstrumentFlow()) f->AcInstrumentSetupExecute();
    UpdateActions();
}

void TMainWindow::InstrumentListChange(QObject*)
{
    if (TInstrumentFlow* f = InstrumentFlow()) f->InstrumentListChange();
}

void TMainWindow::LoadData(QObject*)
{
    if (TInstrumentFlow* f = InstrumentFlow()) f->LoadData();
}

void TMainWindow::DeviceSetup(QObject*)
{
    if (TInstrumentFlow* f = InstrumentFlow()) f->DeviceSetup();
}

Integer TMainWindow::OpenWearixSetup()
{
    TInstrumentFlow* f = InstrumentFlow();
    return f ? f->OpenWearixSetup() : 0;
}

Integer TMainWindow::OpenPellixSetup()
{
    TInstrumentFlow* f = InstrumentFlow();
    return f ? f->OpenPellixSetup() : 0;
}

void TMainWindow::AsciiExport()
{
    if (!AcExportText->isEnabled()) return;
    RunAsciiExport(SharedData(), ShortStringToQString(std::as_const(*fController).IncomingBasicData().Comment),
                   fController->ActualFileName());
    UpdateActions();
}

void TMainWindow::PrintProtocol()
{
    if (!AcPrintReport->isEnabled()) return;
    // A cursor move over the chart may have put a single record where the
    // total belongs.
    try {
        SharedData().ReCalculateIntegralData();
    } catch (const EEvaluationError& e) {
        ShowError(e.Code());
        return;
    }
    if (SharedData().IntegralDataSet().empty()) return;
    const TIntegralData& total = SharedData().IntegralDataSet().back();
    const std::string name = fController->ActualFileName().toStdString();
    if (fServices && fServices->PrinterWindow) {
        fServices->PrinterWindow->ProtocolPrint(name, SharedData(), total, fController->ProtocolSmoothedTrack());
    } else {
        QtPrintCanvas canvas;
        QtPrintDialog dialog(canvas, this);
        TPrinterWindow printer(canvas, dialog);
        printer.ProtocolPrint(name, SharedData(), total, fController->ProtocolSmoothedTrack());
    }
    UpdateActions();
}

void TMainWindow::RefreshUnits(QObject*)
{
    const int units = fController->ActualPhysicalUnits().SelectedUnits == 1 ? 1 : 0;
    if (fApplicationSettings) fApplicationSettings->SetSystemOfUnits(units);
    if (frmclc) frmclc->SetSystemOfUnits(units);
    jvpgcntrlMain->setTabVisible(jvpgcntrlMain->indexOf(tsCalc), units == 0);
    if (jvpgcntrlMain->isHidden()) return;

    if (fController->ReEvaluate(fController->CampaignItem())) Footer()->FocusCampaigns();
}

void TMainWindow::actManualExecute(QObject*)
{
    OpenManual();
}
