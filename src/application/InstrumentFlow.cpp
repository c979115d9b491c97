#include "InstrumentFlow.h"

#include "AsciiExport.h"
#include "DesktopServices.h"
#include "Errors.h"
#include "EvaluateCounts.h"
#include "InstrumentList.h"
#include "Localizer.h"
#include "ModelTable.h"
#include "PellixDownload.h"
#include "Prompts.h"
#include "PythonEngine.h"
#include "SharedData.h"
#include "ShortStringCodec.h"
#include "Format.h"
#include "Tovek_DeviceIdentification.h"
#include "TcpIpAccess.h"
#include "WearixDownload.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QStandardPaths>
#include <QUrl>

#include <utility>

namespace {

// Runs its action when the scope ends, however it ends.
template <class F>
class ScopeExit {
public:
    explicit ScopeExit(F f) : m_f(std::move(f)) {}
    ~ScopeExit() { m_f(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    F m_f;
};

void ShowErrorText(const QString& text)
{
    GetPrompts().MessageDlg(text, TMsgDlgType::mtError, mbOK, mbOK);
}

// A failed download's message with what became of the records.
void ShowDownloadFailure(int code, const QString& note)
{
    const TErrorTableEntry* entry = FindErrorEntry(code);
    GetPrompts().MessageDlg(ErrorMessageText(code) + QStringLiteral("\n\n") + note,
                            entry ? entry->DlgType : TMsgDlgType::mtError, mbOK, mbOK);
}

// A failure that escaped the work: shown, never passed on (the callers are
// slots and the instrument list's script callbacks).
void ShowFailure(const std::exception& e)
{
    ShowErrorText(InstrumentList::ErrorTextOf(e));
}

}  // namespace

// Busy state, suspended actions and the instrument link for the duration of
// one piece of work.
class TFlowBusy {
public:
    explicit TFlowBusy(TInstrumentFlow& flow) : m_flow(flow)
    {
        if (m_flow.fBusyDepth++ == 0) {
            m_flow.m_host.SetBusy(true);
            m_flow.m_host.SetActionsSuspended(true);
            // The progress windows let events run: no list refresh may talk
            // to the service in the middle of the work.
            m_flow.fTimerWasOn = m_flow.m_list.TimerEnabled();
            m_flow.m_list.SetTimerEnabled(false);
        }
    }
    ~TFlowBusy()
    {
        if (m_forgotten) return;
        if (--m_flow.fBusyDepth == 0) {
            if (m_flow.fTimerWasOn) m_flow.m_list.SetTimerEnabled(true);
            m_flow.m_host.SetActionsSuspended(false);
            m_flow.m_host.SetBusy(false);
        }
    }
    TFlowBusy(const TFlowBusy&) = delete;
    TFlowBusy& operator=(const TFlowBusy&) = delete;
    // The flow is gone: nothing is left to restore.
    void Forget() { m_forgotten = true; }

private:
    TInstrumentFlow& m_flow;
    bool m_forgotten = false;
};

// A request from the moment it is made until the list has answered it (the
// service is asked off the window's thread, so that may be much later):
// busy, actions suspended, the hourglass, and for a download the page
// control hidden. Restored when it ends, unless the flow went first.
class TRequestScope {
public:
    TRequestScope(TInstrumentFlow& flow, bool forDownload) : m_flow(flow), m_alive(flow.m_alive), m_busy(flow)
    {
        m_flow.fPageWasVisible = false;
        if (forDownload) {
            m_flow.fPageWasVisible = m_flow.m_host.PageControlVisible();
            m_flow.m_host.SetPageControlVisible(false);
        }
        m_flow.m_host.SetBusyCursor(true);
    }
    ~TRequestScope()
    {
        if (!*m_alive) {
            m_busy.Forget();
            return;
        }
        m_flow.m_host.SetBusyCursor(false);
        // Whatever happened, loaded data do not stay hidden: a valid
        // download shows the page control itself.
        if (m_flow.fPageWasVisible && !m_flow.m_host.PageControlVisible()) m_flow.m_host.SetPageControlVisible(true);
        m_flow.fPageWasVisible = false;
    }
    TRequestScope(const TRequestScope&) = delete;
    TRequestScope& operator=(const TRequestScope&) = delete;

private:
    TInstrumentFlow& m_flow;
    std::shared_ptr<bool> m_alive;
    TFlowBusy m_busy;
};

TInstrumentFlow::TInstrumentFlow(InstrumentList& list, IInstrumentFlowHost& host) : m_list(list), m_host(host) {}

TInstrumentFlow::~TInstrumentFlow() { *m_alive = false; }

void TInstrumentFlow::AcGetDataExecute() { Request(TNextFunction::LoadData, true); }

void TInstrumentFlow::AcInstrumentSetupExecute() { Request(TNextFunction::DeviceSetup, false); }

void TInstrumentFlow::Request(TNextFunction next, bool forDownload)
{
    if (Busy()) return;
    try {
        const TDeviceList& marked = m_list.MarkedInstruments();
        if (marked.DevIds.size() != 1) return;
        const QString devId = marked.DevIds.first();

        if (forDownload && m_host.DataLoaded() && !m_host.DataSaved()) {
            const int answer = GetPrompts().MessageDlg(UnsavedDataQuestion(m_host.LoadedData()),
                                                       TMsgDlgType::mtConfirmation, mbYes | mbNo);
            if (answer == mrYes) {
                if (!m_host.RunSaveAs()) return;
            } else {
                m_host.SetDataSaved(true);
            }
        }

        fNextFunction = next;
        fPendingDevId = devId;
        fReadyToRun = false;

        auto scope = std::make_shared<TRequestScope>(*this, forDownload);
        fRequesting = true;
        std::shared_ptr<bool> alive = m_alive;
        m_list.GetConnection(devId, true, [this, alive, scope](std::exception_ptr failure) mutable {
            if (!*alive) return;
            fRequesting = false;
            if (failure) {
                // The reservation was refused or the service failed: the
                // request is over.
                ClearPending();
                try {
                    std::rethrow_exception(failure);
                } catch (const std::exception& e) {
                    ShowFailure(e);
                } catch (...) {
                }
            } else if (fReadyToRun) {
                // The list reported the device with this answer: the work
                // runs now, after the answer was taken.
                RunPending();
            }
            scope.reset();
        });
    } catch (const std::exception& e) {
        fRequesting = false;
        ShowFailure(e);
    }
}

void TInstrumentFlow::InstrumentListChange()
{
    const TInstruments& connected = m_list.ConnectedInstruments();
    if (connected.empty()) return;
    fInstrument = connected.back();
    // The request runs only for the device it was made for, whichever
    // device the list reported last.
    bool ready = false;
    if (fNextFunction != TNextFunction::None) {
        for (const TInstrument& i : connected) {
            if (i.DevId == fPendingDevId && !i.InstrId.isEmpty()) {
                fInstrument = i;
                ready = true;
            }
        }
    }
    m_host.InstrumentChanged(fInstrument);
    if (!ready || fReadyToRun) return;
    fReadyToRun = true;
    if (fRequesting) return;  // runs when the reservation call returns
    // Reported by a later refresh: run from the event loop, not from inside
    // the list's script.
    std::shared_ptr<bool> alive = m_alive;
    QTimer::singleShot(0, [this, alive] {
        if (*alive && fReadyToRun && !Busy()) RunPending();
    });
}

void TInstrumentFlow::MarkedDeviceChanged(const QString& devId)
{
    if (fNextFunction != TNextFunction::None && devId != fPendingDevId) ClearPending();
}

void TInstrumentFlow::RunPending()
{
    const TNextFunction next = fNextFunction;
    fReadyToRun = false;
    if (next == TNextFunction::LoadData) LoadData();
    else if (next == TNextFunction::DeviceSetup) DeviceSetup();
}

void TInstrumentFlow::ClearPending()
{
    fNextFunction = TNextFunction::None;
    fPendingDevId.clear();
    fReadyToRun = false;
}

bool TInstrumentFlow::Connect()
{
    m_link = std::make_unique<TInstrumentLink>(fLinkTimeouts);
    m_link->PellixProgress = m_host.PellixProgress();
    m_link->WearixProgress = m_host.WearixProgress();
    // While the flow talks to an instrument, a failed reconnection after a
    // lost link is not a box of its own: the command's code (no response)
    // reaches the user once, through the caller.
    m_link->OnError = [](QObject*, const QString&, TMsgDlgButtons, int& answer) { answer = mrOk; };
    fInstrumentConnected = TcpConnect(*m_link, fInstrument.ComSocket.ComIp, Word(fInstrument.ComSocket.ComPort));
    return fInstrumentConnected;
}

void TInstrumentFlow::ReleaseInstrument()
{
    if (m_link) {
        TcpDisconnect(*m_link);
        m_link.reset();
    }
    fInstrumentConnected = false;
    try {
        m_list.ReleaseInstrument(fInstrument);
    } catch (const std::exception& e) {
        ShowFailure(e);
    }
}

std::vector<int> PellixResultMessages(int result)
{
    if (result == plxNewerSoftwareNeeded) return {plxNewerSoftwareNeeded};
    std::vector<int> codes;
    // 16 is shown too: a download that found the link closed must not end
    // without a word.
    for (int bit : {1, 2, 4, 8, 16, 32})
        if (result & bit) codes.push_back(bit);
    return codes;
}

QString IncompleteDownloadMessage(const TPlxDownloadOutcome& o)
{
    if (!o.Incomplete()) return QString();
    if (o.Truncated)
        return Format(Tr("The instrument holds more records than one data set can take. The first %d records were "
                         "read and are shown; the rest stay on the instrument."),
                      {int(o.Records)});
    if (o.Cancelled)
        return Format(Tr("The download was cancelled and stopped early: %d records were read. They are shown; the "
                         "records not read stay on the instrument."),
                      {int(o.Records)});
    return ErrorMessageText(o.StopCode) + QStringLiteral("\n\n") +
           Format(Tr("The download stopped early: %d records were read. They are shown; the records not read stay "
                     "on the instrument."),
                  {int(o.Records)});
}

QString IncompleteDownloadNote(const TPlxDownloadOutcome& o)
{
    if (!o.Incomplete()) return QString();
    if (o.Truncated)
        return Format(Tr("Incomplete download: the first %d records; the rest stay on the instrument."),
                      {int(o.Records)});
    return Format(Tr("Incomplete download: %d records, the download stopped early."), {int(o.Records)});
}

QString FailedDownloadNote(const TCorvantilexBasicData* shown, const TInstrument& instrument)
{
    const QString none = Tr("No records were kept.");
    if (!shown || !shown->Valid) return none;
    const bool same = shown->Header.DeviceFamily == instrument.DevFamily &&
                      shown->Header.DeviceNumber == instrument.SerialNumber;
    if (same) return none + QLatin1Char(' ') + Tr("The chart still shows the data loaded before.");
    const auto name = [](int family, int type, long long serial) {
        QString text = QString::fromStdString(GetDeviceName(Byte(family), Byte(type)));
        if (text.isEmpty()) text = Tr("unknown instrument");
        return text + QStringLiteral(", SN: ") + QString::number(serial);
    };
    QString chosen = instrument.DevName.trimmed();
    if (chosen.isEmpty()) chosen = name(instrument.DevFamily, instrument.DevType, instrument.SerialNumber);
    return none + QLatin1Char(' ') +
           Format(Tr("The chart still shows the earlier data of %s, not data of %s."),
                  {name(shown->Header.DeviceFamily, shown->Header.DeviceType, shown->Header.DeviceNumber), chosen});
}

QString UnsavedDataQuestion(const TCorvantilexBasicData& loaded)
{
    const QString question = Tr("You did not save your data to a file. Save now?");
    if (loaded.DownloadNote.empty()) return question;
    return QString::fromStdString(loaded.DownloadNote) + QStringLiteral("\n") + question;
}

void TInstrumentFlow::LoadData()
{
    ClearPending();
    TFlowBusy busy(*this);
    try {
        TCorvantilexBasicData incoming;
        TPlxDownloadOutcome outcome;
        int result = 0;
        bool connected = false;
        {
            // The transfer ends here: the instrument is disconnected and
            // given back before any message waits for the user, so another
            // program can have it while the user reads.
            ScopeExit release([this] { ReleaseInstrument(); });
            connected = Connect();
            if (connected) {
                TInstrumentLink& link = *m_link;
                ScopeExit disconnect([this, &link] {
                    TcpDisconnect(link);
                    fInstrumentConnected = false;
                });
                if (IsWearixFamily(fInstrument.DevFamily))
                    result = ReadWearixData(link, incoming);
                else if (IsPellixFamily(fInstrument.DevFamily))
                    result = ReadPlxData(link, incoming, &outcome);
            }
        }
        // A download that ends without a set says so, and names the data
        // still shown when they are another instrument's.
        const TCorvantilexBasicData* shown = m_host.DataLoaded() ? &m_host.LoadedData() : nullptr;
        const QString keptNothing = FailedDownloadNote(shown, fInstrument);
        if (!connected) {
            // The instrument was not reached: that is the one message.
            result = tcpNotConnected;
            ShowDownloadFailure(tcpNotConnected, keptNothing);
        } else if (IsWearixFamily(fInstrument.DevFamily)) {
            // A Wearix download is whole or nothing.
            if (result != 0) ShowDownloadFailure(result, keptNothing);
        } else if (IsPellixFamily(fInstrument.DevFamily)) {
            if (outcome.Incomplete()) {
                // One message for the stop and its cause; a warning of its
                // own (time order) may follow.
                GetPrompts().MessageDlg(IncompleteDownloadMessage(outcome),
                                        outcome.StopCode ? TMsgDlgType::mtError : TMsgDlgType::mtWarning, mbOK,
                                        mbOK);
                const QString note = IncompleteDownloadNote(outcome);
                incoming.DownloadNote = note.toStdString();
                QStringToShortString(note, incoming.Comment);
                result &= plxDisturbedTimeOrder | plxImpossibleTimeStamp;
            }
            const std::vector<int> codes = PellixResultMessages(result);
            for (std::size_t i = 0; i < codes.size(); ++i) {
                if (i + 1 == codes.size() && !incoming.Valid)
                    ShowDownloadFailure(codes[i], keptNothing);
                else
                    ShowError(codes[i]);
            }
        }
        // Only an instrument that answered and holds no records has no data.
        if (result == 0 && !incoming.Valid)
            GetPrompts().MessageDlg(Tr("No data available!"), TMsgDlgType::mtInformation, mbOK, mbOK);
        // Only a set this attempt delivered replaces the loaded data.
        if (incoming.Valid) {
            try {
                m_host.TakeDownload(std::move(incoming));
            } catch (const std::exception&) {
                ShowError(EvaluationErrorCode);
            }
        }
    } catch (const std::exception& e) {
        ShowFailure(e);
    }
}

void TInstrumentFlow::DeviceSetup()
{
    ClearPending();
    TFlowBusy busy(*this);
    try {
        int result = tcpNotConnected;
        {
            // Given back before the error message waits for the user.
            ScopeExit release([this] { ReleaseInstrument(); });
            if (Connect()) {
                TInstrumentLink& link = *m_link;
                ScopeExit disconnect([this, &link] {
                    TcpDisconnect(link);
                    fInstrumentConnected = false;
                });
                if (IsWearixFamily(fInstrument.DevFamily)) {
                    result = OpenWearixSetup();
                } else if (IsPellixFamily(fInstrument.DevFamily)) {
                    TPlxInitValues scratch;
                    result = PlxReadInitValues(link, scratch);
                    if (result == 0) result = OpenPellixSetup();
                } else {
                    result = 0;
                }
            }
        }
        if (result != 0) ShowError(result);
    } catch (const std::exception& e) {
        ShowFailure(e);
    }
}

int TInstrumentFlow::OpenWearixSetup()
{
    // Outside a set-up there is no connection: the commands say so.
    TInstrumentLink unconnected(fLinkTimeouts);
    TInstrumentLink& link = m_link ? *m_link : unconnected;
    TWxInitValues init{};
    TWxSetupValues setup{};
    int r = WearixReadInitValues(link, init);
    if (r == wxInvalidOperation) {
        const int answer =
            GetPrompts().MessageDlg(Tr("Stop measurement?"), TMsgDlgType::mtConfirmation, mbYes | mbNo, mbNo);
        if (answer == mrYes) {
            r = WearixStopMeasurement(link);
            if (r == 0) r = WearixReadInitValues(link, init);
        } else {
            r = wxCancelledByUser;
        }
    }
    if (r != 0) return r;
    r = WearixReadSetup(link, setup);
    if (r == 0) m_host.ShowWearixSetup(init, setup, link);
    return r;
}

int TInstrumentFlow::OpenPellixSetup()
{
    TInstrumentLink unconnected(fLinkTimeouts);
    TInstrumentLink& link = m_link ? *m_link : unconnected;
    TPlxInitValues init;
    TPlxSetupValues setup;
    int r = PlxReadInitValues(link, init);
    if (r == 0 && PlxHasSetupValues(init.DeviceType)) r = PlxReadSetupValues(link, setup);
    if (r == 0) m_host.ShowPellixSetup(init, setup, fInstrument, link);
    return r;
}

// ---------------------------------------------------------------------------
// Enabling rules

TActionStates ComputeActionStates(const TActionInputs& in)
{
    TActionStates s;
    const bool idle = !in.Busy;
    const bool legacy = in.LegacyOn == 1;
    s.FileOpen = {idle, true, false};
    s.FileSaveAs = {idle && in.DataLoaded, true, false};
    const bool report = idle && in.DataLoaded && in.DataSaved && in.PeriodResultsAvailable;
    s.ExportText = {report && legacy, legacy, false};
    s.PrintReport = {report && legacy, legacy, false};
    s.Calibration = {idle && in.DataLoaded, true, false};
    // Always: a quit during an instrument operation asks or says why not.
    s.FileExit = {true, true, false};
    s.InstrumentSetup = {idle && in.OneInstrumentMarked, true, false};
    s.GetData = {idle && in.OneInstrumentMarked, true, false};
    s.Spectrum = {in.SpectrumValid, in.SpectrumValid, in.SpectrumVisible};
    return s;
}

// ---------------------------------------------------------------------------
// Text export

QString AsciiExportFilter() { return Tr("Text files") + QStringLiteral("|*.txt;*.csv"); }

QString AsciiExportProposedName(const QString& dataFileName)
{
    const QString name = QFileInfo(dataFileName).fileName();
    // "Keller.Haus3.qdx" names the house: only the extension goes.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? name : name.left(dot)) + QStringLiteral(".txt");
}

QString AsciiExportFileName(const QString& chosen)
{
    if (chosen.isEmpty() || !QFileInfo(chosen).suffix().isEmpty()) return chosen;
    return chosen + QStringLiteral(".txt");
}

bool RunAsciiExport(TSharedData& sharedData, const QString& comment, const QString& actualFileName)
{
    QString text = comment;
    if (!GetPrompts().InputQuery(Tr("Add comment to text file"), Tr("Comment:"), text)) return false;

    const QString dataFile = QString::fromStdString(sharedData.FileName());
    QString proposed = AsciiExportProposedName(dataFile);
    const QFileInfo dataInfo(dataFile);
    if (!dataFile.isEmpty() && dataInfo.isAbsolute() && dataInfo.dir().exists()) {
        proposed = dataInfo.dir().filePath(proposed);
    } else {
        // Downloaded and not yet saved: a bare name would open the dialog in
        // the process's working folder, which is the program's.
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        proposed = QDir(QFileInfo(documents).isDir() ? documents : QDir::homePath()).filePath(proposed);
    }
    const QString chosen = AsciiExportFileName(
        GetPrompts().GetSaveFileName(Tr("Export into text file"), proposed, AsciiExportFilter()));
    if (chosen.isEmpty()) return false;

    // A cursor move over the chart may have put a single record where the
    // total belongs.
    try {
        sharedData.ReCalculateIntegralData();
    } catch (const EEvaluationError& e) {
        ShowError(e.Code());
        return false;
    }
    if (sharedData.IntegralDataSet().empty()) return false;
    return WriteAsciiExport(chosen, actualFileName, text, sharedData.IntegralDataSet().back(),
                            sharedData.MeasurementData());
}

// ---------------------------------------------------------------------------
// Manual

QString ManualAddress() { return Tr("https://www.tovek.example/downloads/Corvantilex_Manual_en.pdf"); }

bool IsWebAddress(const QString& address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

namespace {
std::function<void(const QUrl&)>& WebAddressOpener()
{
    static std::function<void(const QUrl&)> opener;
    return opener;
}
}  // namespace

void SetWebAddressOpener(std::function<void(const QUrl&)> opener) { WebAddressOpener() = std::move(opener); }

bool OpenManual()
{
    const QString address = ManualAddress().trimmed();
    if (!IsWebAddress(address)) return false;
    const QUrl url(address, QUrl::StrictMode);
    if (WebAddressOpener())
        WebAddressOpener()(url);
    else
        OpenAddressOrTell(url);
    return true;
}
