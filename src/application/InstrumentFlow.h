#pragma once
// The main window's way to an instrument, free of widgets: asking the
// instrument list to reserve the marked device, downloading its records or
// reading it for its set-up window, and giving the device back. The window
// (or a test) supplies what lies outside this logic through
// IInstrumentFlowHost: the save question's save flow, the page control, the
// action list, the cursor, taking over a downloaded set and the set-up
// windows.
//
// A request belongs to the device it was made for: the reserved instrument
// that the list reports must be that device, or the request does not run.
// A download goes into a set of its own; the loaded data change only when
// this download delivered a valid set. The action list, the cursor, the
// link and the reservation are restored on every way out, errors and
// exceptions included.
//
// Each download or set-up talks to the instrument over a link of its own
// (TInstrumentLink), created when the work connects and closed and
// destroyed when it ends; the host's progress windows and the flow's link
// time-outs go with it.
//
// Also here: the enabling rules of the main window's actions and the small
// pieces of the text export and the manual command that need no window.

#include "GlobalDefinitions.h"
#include "InstrumentTypes.h"
#include "PellixAccess.h"
#include "TcpIpAccess.h"
#include "WearixAccess.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class IPlxDownloadProgress;
class IWearixProgress;
class InstrumentList;
class QUrl;
class TSharedData;

// What the flow needs of the main window.
class IInstrumentFlowHost {
public:
    virtual ~IInstrumentFlowHost() = default;

    virtual bool DataLoaded() const = 0;
    virtual bool DataSaved() const = 0;
    virtual void SetDataSaved(bool saved) = 0;
    // The loaded raw data set (the save question names an incomplete
    // download).
    virtual const TCorvantilexBasicData& LoadedData() const
    {
        static const TCorvantilexBasicData none;
        return none;
    }
    // Runs the save flow ("Save as") for all campaigns; true only when the
    // data were written. A cancelled comment question or file dialog, a
    // folder that cannot be made or a write that did not happen end the
    // request: the loaded data are still unsaved.
    virtual bool RunSaveAs() = 0;

    virtual bool PageControlVisible() const = 0;
    virtual void SetPageControlVisible(bool visible) = 0;
    // Suspends or resumes the window's action list.
    virtual void SetActionsSuspended(bool suspended) = 0;
    // Hourglass on (true) or back to the previous cursor (false).
    virtual void SetBusyCursor(bool busy) = 0;
    // While busy the main window refuses to close.
    virtual void SetBusy(bool busy) = 0;

    // A download delivered a valid set: make it the loaded data set and
    // display it (spectrum window closed, caption, flags, evaluation). An
    // exception leaving it is shown as error 258.
    virtual void TakeDownload(TCorvantilexBasicData&& data) = 0;

    // The instrument the list reported (the Pellix set-up window keeps it).
    virtual void InstrumentChanged(const TInstrument& instrument) { (void)instrument; }

    // The set-up windows, shown modally with the values read; they talk to
    // the instrument over link, which stays open while they show.
    virtual void ShowPellixSetup(const TPlxInitValues& init, const TPlxSetupValues& setup,
                                 const TInstrument& instrument, TInstrumentLink& link) = 0;
    virtual void ShowWearixSetup(const TWxInitValues& init, const TWxSetupValues& setup, TInstrumentLink& link) = 0;

    // The downloads' progress windows (null: the download runs without one).
    virtual IPlxDownloadProgress* PellixProgress() { return nullptr; }
    virtual IWearixProgress* WearixProgress() { return nullptr; }
};

// Where a request stands.
enum class TNextFunction { None, LoadData, DeviceSetup };

class TInstrumentFlow {
public:
    // list and host are not owned and must outlive the flow.
    TInstrumentFlow(InstrumentList& list, IInstrumentFlowHost& host);
    ~TInstrumentFlow();
    TInstrumentFlow(const TInstrumentFlow&) = delete;
    TInstrumentFlow& operator=(const TInstrumentFlow&) = delete;

    // "&Get data" and "S&etup": ask the list to reserve the marked device;
    // the download or the set-up runs once the list reports that device as
    // reserved for this program. Refused while a request runs.
    void AcGetDataExecute();
    void AcInstrumentSetupExecute();

    // OnChange of the instrument list.
    void InstrumentListChange();
    // The user marked a device (empty: none); a pending request for another
    // device is dropped.
    void MarkedDeviceChanged(const QString& devId);

    // The work itself (normally run through the pending request).
    void LoadData();
    void DeviceSetup();
    int OpenWearixSetup();
    int OpenPellixSetup();

    // State.
    TNextFunction NextFunction() const { return fNextFunction; }
    QString PendingDevId() const { return fPendingDevId; }
    const TInstrument& Instrument() const { return fInstrument; }
    bool InstrumentConnected() const { return fInstrumentConnected; }
    // The link of the work that runs (null between downloads and set-ups).
    TInstrumentLink* Link() const { return m_link.get(); }
    // The time-outs every new link starts with (tests shorten them).
    TTcpTimeouts& LinkTimeouts() { return fLinkTimeouts; }
    bool Busy() const { return fBusyDepth > 0; }

private:
    void Request(TNextFunction next, bool forDownload);
    void RunPending();
    void ClearPending();
    void ReleaseInstrument();
    bool Connect();

    InstrumentList& m_list;
    IInstrumentFlowHost& m_host;
    TTcpTimeouts fLinkTimeouts;
    std::unique_ptr<TInstrumentLink> m_link;
    TNextFunction fNextFunction = TNextFunction::None;
    QString fPendingDevId;
    TInstrument fInstrument;
    bool fInstrumentConnected = false;
    // The list reported the requested device while our own reservation
    // call was still running: the work runs once that call has returned.
    bool fReadyToRun = false;
    bool fRequesting = false;
    int fBusyDepth = 0;
    bool fTimerWasOn = false;
    // The page control was visible when the request hid it.
    bool fPageWasVisible = false;
    // Cleared on destruction, so a queued run never reaches a dead flow.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    friend class TFlowBusy;
    friend class TRequestScope;
};

// The Pellix download result as single codes for ShowError, in the order
// they are shown: 257 alone, otherwise the transport and warning bits 1,
// 2, 4, 8, 16 and 32 that are set.
std::vector<int> PellixResultMessages(int result);

struct TPlxDownloadOutcome;

// The one message of a download that kept records but not all of them
// (cancelled, stopped by a failure, or more records than a data set
// holds): how many records were read, that the download stopped early, and
// why. Empty when the download was complete.
QString IncompleteDownloadMessage(const TPlxDownloadOutcome& outcome);
// The short note the incomplete set carries (its comment and the save
// question); empty when complete.
QString IncompleteDownloadNote(const TPlxDownloadOutcome& outcome);
// The part of a failed download's message that says no records were kept
// and, when a data set is shown (shown not null), that it stays, naming its
// instrument when that is not the one of the failed download.
QString FailedDownloadNote(const TCorvantilexBasicData* shown, const TInstrument& instrument);
// The question before unsaved data are given up (a new download, the
// program's end), naming an incomplete download.
QString UnsavedDataQuestion(const TCorvantilexBasicData& loaded);

// --- enabling rules of the main window's actions ---------------------------

struct TActionInputs {
    bool DataLoaded = false;
    bool DataSaved = false;
    bool PeriodResultsAvailable = false;
    bool OneInstrumentMarked = false;
    bool SpectrumValid = false;
    bool SpectrumVisible = false;
    int LegacyOn = 0;
    bool Busy = false;  // a download or set-up runs
};

struct TActionState {
    bool Enabled = false;
    bool Visible = true;
    bool Checked = false;
    bool operator==(const TActionState&) const = default;
};

struct TActionStates {
    TActionState FileOpen, FileSaveAs, ExportText, PrintReport, Calibration, FileExit;
    TActionState InstrumentSetup, GetData, Spectrum;
    bool operator==(const TActionStates&) const = default;
};

TActionStates ComputeActionStates(const TActionInputs& in);

// --- text export -------------------------------------------------------------

// Filter of the export's save dialog: the translated "Text files", then the
// two patterns.
QString AsciiExportFilter();
// The proposed name: the data file's name (without folder) without its
// extension (up to its last "."), then ".txt"; ".txt" alone without a file
// name.
QString AsciiExportProposedName(const QString& dataFileName);
// The chosen name with ".txt" added when it has no extension.
QString AsciiExportFileName(const QString& chosen);

// Runs the text export: asks for the comment (preset from comment), then
// for the file, recomputes the statistics (a cursor move may have replaced
// the total by one record) and writes the export. False when the user
// cancelled, the total could not be recomputed or the write failed
// (reported). The data set's own comment is not changed.
bool RunAsciiExport(TSharedData& sharedData, const QString& comment, const QString& actualFileName);

// --- manual ---------------------------------------------------------------------

// The online manual's address for the current language.
QString ManualAddress();
// Only an absolute http or https address with a host is opened.
bool IsWebAddress(const QString& address);
// Opens the manual's address in the desktop's browser; false (nothing
// opened) for an address that is no web address. When no browser could be
// started the user is told so.
bool OpenManual();
// Replaces the desktop's browser (tests); nullptr restores it.
void SetWebAddressOpener(std::function<void(const QUrl&)> opener);
