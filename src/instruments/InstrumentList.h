#pragma once
// The list of instruments the registration service knows: device lists and
// their states, reserving a device for this application and learning where
// it answers, releasing it again, and the periodic refresh. Every
// conversation with the service goes through the Python package
// "app_adapter" run in the embedded engine; the scripts write their results
// into bound variables whose change handlers land here.
//
// The combo box the user sees is kept here as a small model (items, selected
// index, hint, enabled, dropped down) so that all decisions are testable
// without a display; TfrmInstrumentList mirrors it.
//
// The service may be slow or hang, so no script runs in the window's thread:
// one thread of the list runs them all, in the order they were asked for,
// and the variables a script assigned reach the list afterwards, in the
// window's thread and in the order assigned. A call therefore returns before
// its answer has arrived; what the answer does (lists, combo box, connected
// instruments, OnChange, messages) happens when it arrives. A script that
// has waited for the service longer than the slow limit shows the service as
// slow, and so does a call that ran into the package's time-out; "not running" is asked only when
// the service could not be reached at all. The periodic refresh is skipped
// while an earlier call is still waiting.
//
// Values from outside (application, user and host names, device ids, the
// service address) never become Python source: they are written into the
// scripts as Python literals (repr()).

#include "Errors.h"
#include "InstrumentTypes.h"
#include "PythonEngine.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

// The service refused a reservation or a release; the text is the service's.
class EInstrumentListError : public std::runtime_error {
public:
    explicit EInstrumentListError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    QString Text() const { return m_text; }

private:
    QString m_text;
};

// The service (or its package) answered in a form the program cannot read:
// not JSON, a field missing, a value of the wrong type. Never a success and
// never "no answer"; the detail is for the log.
class EUnreadableAnswer : public std::runtime_error {
public:
    explicit EUnreadableAnswer(const QString& detail) : std::runtime_error(detail.toStdString()), m_detail(detail) {}
    QString Detail() const { return m_detail; }

private:
    QString m_detail;
};

using TListSelectEvent = std::function<void(QObject* Sender, int f_index, const QString& f_DeviceName,
                                            const QString& f_DeviceID, int f_DeviceState)>;

struct TInstrumentListTimings {
    int refreshMs = 5000;  // list refresh, from the start of one to the start of the next
    int settleMs = 1000;   // wait after a scan or a steal before the list is read again
    int slowMs = 2000;     // a call unanswered this long shows the service as slow
    int closingMs = 15000; // at the end: how long the last releases may take
    void SetRefreshMs(int ms) { refreshMs = ms; }
    void SetSettleMs(int ms) { settleMs = ms; }
    void SetSlowMs(int ms) { slowMs = ms; }
    void SetClosingMs(int ms) { closingMs = ms; }
};

// One entry of the device combo box.
struct TComboItem {
    QString Text;
    QString DevId;
    int ImageIndex = 1;  // the state icon (0..7)
    bool operator==(const TComboItem&) const = default;
};

class InstrumentList : public QObject {
    Q_OBJECT
public:
    // How a call meets its answer: the program goes on at once and takes the
    // answer when it arrives (its entry sets that default before it makes
    // any window); otherwise each call waits for its answer (still run on
    // the list's thread), so a test can follow the list step by step. New
    // lists take the default.
    static void SetRepliesAwaitedByDefault(bool wait);
    void SetRepliesAwaited(bool wait) { m_awaitReplies = wait; }
    bool RepliesAwaited() const { return m_awaitReplies; }

    explicit InstrumentList(QObject* parent = nullptr);
    // Releases what is still connected (while its engine is there); never
    // throws.
    ~InstrumentList() override;

    // --- properties -------------------------------------------------------
    QString App() const { return m_app; }
    void SetApp(const QString& app) { m_app = app; }
    QString ZrsIp() const { return m_zrsIp; }
    void SetZrsIp(const QString& ip) { m_zrsIp = ip; }
    QString ZrsPort() const { return QString::number(m_zrsPort); }
    void SetZrsPort(const QString& port);  // kept as an integer; not a number gives 0
    QString DevFilter() const { return m_devFilter; }
    void SetDevFilter(const QString& filter) { m_devFilter = filter; }
    // The filter that offers every model the model table lists, in the
    // registration service's form: [{"family": 1, "type": [1, 2]}, ...].
    static QString ModelTableDevFilter();
    bool HideRemoteDevices() const { return m_hideRemote; }
    void SetHideRemoteDevices(bool hide);

    const TDeviceList& AvailableInstruments() const { return m_available; }
    const TDeviceList& MarkedInstruments() const { return m_marked; }
    void SetMarkedInstruments(const TDeviceList& marked);  // takes names, ids and states
    const TInstruments& ConnectedInstruments() const { return m_connected; }
    QString Error() const { return m_error; }
    int ErrorCode() const { return m_errorCode; }
    QString EncodedId() const { return m_encodedId; }

    std::function<void()> OnChange;
    TErrorEvent OnError;
    TListSelectEvent OnSelect;

    // --- operations -------------------------------------------------------
    void FormCreate();
    // Binds the script variables, sets the package up and reads the list.
    // A package that cannot be loaded is reported to the user; the list then
    // stays empty. Returns false in that case.
    bool Initialize(PythonEngine& engine);
    bool Initialized() const { return m_initialized; }
    void GetDeviceList();
    // Reserves the device and reads its connection. A ValueError (no answer)
    // shows error 2 when show_error is set; a refusal by the service is an
    // EInstrumentListError, any other script failure an EPythonError. The
    // combo box is enabled again in every case. done, when given, is called
    // once the answer has been taken (after OnChange), with the failure or
    // null; without it a failure is thrown when replies are awaited and
    // shown as a message otherwise.
    using TDone = std::function<void(std::exception_ptr failure)>;
    void GetConnection(const QString& DevId, bool show_error, TDone done = {});
    void ReleaseInstrument(const TInstrument& Instrument) { ReleaseDevId(Instrument.DevId); }
    void ReleaseDevId(const QString& DevId);
    // Releases every connected instrument and every device whose
    // reservation this program gave up waiting for and that the service
    // holds for it after all (failures are swallowed: it runs on the way
    // out), and waits, at most the closing time, until the service has
    // taken the releases; then empties the lists.
    void FormDestroy();
    void StartSignOfLife();
    void StopSignOfLife();

    // --- queries ----------------------------------------------------------
    // The one available device with that ID, or an empty list.
    std::vector<TInstrumentOffline> getInstrument(const QString& DevId) const;
    bool isConnected(const QString& DevId) const;
    bool isAvailable(const QString& DevId) const;
    QString InstrIdToDevId(const QString& InstrId) const;
    int getDeviceState(const QString& DevId) const;

    // --- the combo box model ----------------------------------------------
    const std::vector<TComboItem>& ComboItems() const { return m_items; }
    int ComboItemIndex() const { return m_itemIndex; }
    QString ComboHint() const;  // translated now, so a language switch shows at once
    bool ComboEnabled() const { return m_comboEnabled; }
    bool ComboDroppedDown() const { return m_droppedDown; }
    void SetComboDroppedDown(bool down);
    void RefreshDeviceCombo();

    // --- handlers (the frame calls them) ----------------------------------
    void cbbInstrumentsDropDown();
    void cbbInstrumentsSelect();
    void SelectComboItem(int index);  // the user's choice
    void ScanClick();
    void StealChosenDeviceClick();
    void Hideremotedevices1Click(bool checked) { SetHideRemoteDevices(checked); }
    void timerTimer();

    // --- refresh timer ----------------------------------------------------
    QTimer& timer() { return m_timer; }
    // Switching on is refused after the user chose to go on without the
    // service (it stays off until the program starts again).
    void SetTimerEnabled(bool on);
    bool TimerEnabled() const { return m_timer.isActive(); }
    TInstrumentListTimings& Timings() { return m_timings; }
    bool ServiceQuestionOpen() const { return m_questionOpen; }
    // The service is slow: the script now running has waited for it longer
    // than the slow limit, or the last call ran into the package's time-out
    // (cleared by the next answer). Time the window's thread spends on an
    // answer (a download, a set-up window, a question) does not count.
    bool ServiceSlow() const { return m_serviceSlow; }
    // Calls asked for whose answers have not been taken yet.
    int CallsPending() const { return m_pending; }
    // Devices whose reservation failed (time-out, unreadable answer...):
    // should the service grant one later, it is given back as soon as a
    // device list shows it held for this program, and at the latest at the
    // end.
    const QStringList& AbandonedReservations() const { return m_abandoned; }

    // InstrId of a device ID: the part before the first ".", trimmed.
    static QString InstrIdOf(const QString& DevId);
    // App, user and host from an application name "App - User - Host".
    static TBlocker BlockerOfApp(const QString& app);
    static int IconOfState(long long state);
    // The text shown for a failure of a list operation: the script's or the
    // service's message rather than the exception's decorated what().
    static QString ErrorTextOf(const std::exception& e);

Q_SIGNALS:
    void comboChanged();
    void hideRemoteDevicesChanged(bool hide);
    void busyChanged(bool busy);
    void serviceSlowChanged(bool slow);

private:
    struct Variables;
    struct Call;
    class Calls;
    enum class Hint { Choose, NoDevice, Occupied };

    void Bind(PythonEngine& engine);
    // Initialised and its engine still there.
    bool Ready() const;
    // Hands the call to the list's thread; with replies awaited it waits
    // for the answer and takes it before returning.
    void Submit(const std::shared_ptr<Call>& call);
    // The answer of a call (window's thread): the variables in the order
    // assigned, then the call's own ending.
    void Take(const std::shared_ptr<Call>& call);
    void Arrived(const std::shared_ptr<Call>& call);
    void ApplyChange(int variable, const TPyValue& value);
    void Report(std::exception_ptr failure, const TDone& done);
    // The package's time-out was met (set) or an answer came (cleared).
    void SetTimedOut(bool timedOut);
    // Looks whether the script now running has waited past the slow limit,
    // and looks again while calls are under way.
    void WatchSlowCalls();
    void UpdateServiceSlow();
    void RefreshFinished(std::exception_ptr failure);
    void UpdateConnectedInstruments();
    void ServiceNotRunning();
    // An unreadable device list, told once until a readable one comes.
    void ServiceUnreadable();
    // Gives back the abandoned reservations that the list just read shows
    // as held for this program.
    void GiveBackLateReservations();
    // A release that runs only when the service holds the device for this
    // program (nothing is assigned: it is for reservations nobody uses).
    std::shared_ptr<Call> MakeReleaseIfHeld(const QString& DevId);
    // The busy cursor over the action, then the service's settling time and
    // a fresh read of the list (the user's scan and steal).
    void BusyThenReread(const std::shared_ptr<Call>& call);
    std::shared_ptr<Call> MakeRelease(const QString& DevId);
    // Reads the list unless a read is under way already; after runs once
    // this read's answer was taken (at once when none is started).
    void RequestRefresh(const std::function<void()>& after);
    void SetHint(Hint hint, const TBlocker& holder = TBlocker());
    void SetComboEnabled(bool on);

    // Handlers of the script variables.
    void DevListChanged(const TPyValue& v);
    void DevIdsChanged(const TPyValue& v);
    void DevStatesChanged(const TPyValue& v);
    void DevBlockerChanged(const TPyValue& v);
    void ErrorCodeChanged(const TPyValue& v);

    PythonEngine* m_engine = nullptr;
    std::weak_ptr<const void> m_engineAlive;
    std::unique_ptr<Variables> m_vars;
    std::shared_ptr<Calls> m_calls;
    bool m_initialized = false;
    bool m_awaitReplies = false;
    int m_pending = 0;         // calls asked for, answer not yet taken
    int m_refreshPending = 0;  // of these, list refreshes
    std::vector<std::shared_ptr<Call>> m_arrived;  // answers waiting to be taken, in order
    bool m_taking = false;
    QTimer m_slowWatch;
    bool m_waitingTooLong = false;  // the running script has waited past the slow limit
    bool m_timedOut = false;        // the last answer was the package's time-out
    bool m_serviceSlow = false;

    QString m_app;
    QString m_zrsIp;
    int m_zrsPort = 0;
    QString m_devFilter;
    bool m_hideRemote = false;

    TDeviceList m_available;
    TDeviceList m_marked;
    TInstruments m_connected;

    // The last reply of the service.
    QString m_currentDevId;  // set by GetConnection
    QString m_updateDevId;   // the device the next error-code change is about
    QString m_ip;
    int m_port = 0;
    int m_reservationState = 0;
    int m_family = 0;
    int m_type = 0;
    QString m_devName;
    QString m_host;
    int m_serialNumber = 0;
    QString m_error;
    int m_errorCode = 0;
    QString m_encodedId;

    std::vector<TComboItem> m_items;
    int m_itemIndex = -1;
    Hint m_hint = Hint::Choose;
    TBlocker m_hintHolder;
    bool m_comboEnabled = true;
    bool m_droppedDown = false;

    QTimer m_timer;
    TInstrumentListTimings m_timings;
    bool m_questionOpen = false;
    bool m_serviceDownReported = false;
    bool m_unreadableReported = false;
    QStringList m_abandoned;           // see AbandonedReservations()
    QStringList m_connectionsPending;  // reservations asked for, answer not yet taken
    bool m_timerRefused = false;
};
