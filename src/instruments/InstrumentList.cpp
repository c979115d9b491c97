#include "InstrumentList.h"

#include "Format.h"
#include "Guarded.h"
#include "Localizer.h"
#include "ModelTable.h"
#include "Prompts.h"
#include "RegServerApi.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

// The technical side of the service's failures; the user reads a sentence.
Q_LOGGING_CATEGORY(lcRegService, "corvantilex.regservice")

namespace {

QString TextOf(const TPyValue& v) { return v.text; }

int IntOf(const TPyValue& v)
{
    if (v.IsInteger())
        return (v.intValue < INT32_MIN || v.intValue > INT32_MAX) ? 0 : int(v.intValue);
    bool ok = false;
    const int n = v.text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

bool AcceptedCode(int code) { return code == 0 || code == 10 || code == 20; }

// Python's names for a service that could not be reached at all (urllib's
// URLError without an HTTP status, the socket and connection errors).
bool IsConnectionFailure(const QString& pythonType)
{
    static const QStringList names = {
        QStringLiteral("URLError"),          QStringLiteral("ConnectionError"),
        QStringLiteral("ConnectionRefusedError"), QStringLiteral("ConnectionResetError"),
        QStringLiteral("ConnectionAbortedError"), QStringLiteral("BrokenPipeError"),
        QStringLiteral("RemoteDisconnected"), QStringLiteral("gaierror"),
        QStringLiteral("herror"),            QStringLiteral("OSError")};
    return names.contains(pythonType);
}

// The script variables, by the number their assignments are recorded under.
enum Var { vDevList, vDevIds, vDevStates, vDevBlocker, vIp, vPort, vReservationState, vDevFamily, vDevType,
           vDevName, vHost, vSerialNumber, vError, vErrorCode, vEncodedId };

// The kind a variable takes over (list, text or integer); a value of another
// kind is ignored and the previous one stays.
bool OfItsKind(int variable, const TPyValue& v)
{
    switch (variable) {
    case vDevList:
    case vDevIds:
    case vDevStates:
    case vDevBlocker: return v.IsList();
    case vIp:
    case vDevName:
    case vHost:
    case vError:
    case vEncodedId: return v.IsText();
    default: return v.IsInteger();
    }
}

// What the service's answer must hold in a variable: its kind, and for the
// device list texts for names and IDs, integers for states and 4-tuples
// for holders. Anything else is an answer this program cannot read, never
// a value taken as 0 or as the one held before.
bool ReadableAnswer(int variable, const TPyValue& v)
{
    if (!OfItsKind(variable, v)) return false;
    switch (variable) {
    case vDevList:
    case vDevIds: return std::all_of(v.items.begin(), v.items.end(), [](const TPyValue& i) { return i.IsText(); });
    case vDevStates:
        return std::all_of(v.items.begin(), v.items.end(), [](const TPyValue& i) { return i.IsInteger(); });
    case vDevBlocker:
        return std::all_of(v.items.begin(), v.items.end(),
                           [](const TPyValue& i) { return i.IsSequence() && i.items.size() == 4; });
    default: return true;
    }
}

const char* const kVariableNames[] = {"dev_list", "dev_ids", "dev_states", "dev_blocker", "ip",
                                      "port", "reservation_state", "dev_family", "dev_type", "dev_name",
                                      "host", "serial_number", "error", "error_code", "encoded_id"};

// The script itself failed on the answer (its int() of a state or an error
// code, a missing key of the reply): the innermost frame is the script's.
bool RaisedByTheScript(const EPythonError& e)
{
    const QString trace = e.Traceback();
    const qsizetype last = trace.lastIndexOf(QStringLiteral("File \""));
    return last >= 0 && trace.mid(last).startsWith(QStringLiteral("File \"<string>\""));
}

// A failure that means the answer came but could not be read: not JSON, a
// field missing, a value of the wrong type. The package's own ValueError
// stays "no answer from the device", a time-out stays slow.
bool UnreadableAnswerFailure(const EPythonError& e)
{
    if (e.IsTimeout()) return false;
    static const QStringList kinds = {QStringLiteral("JSONDecodeError"), QStringLiteral("UnicodeDecodeError"),
                                      QStringLiteral("KeyError"),        QStringLiteral("IndexError"),
                                      QStringLiteral("TypeError"),       QStringLiteral("AttributeError")};
    if (kinds.contains(e.TypeName())) return true;
    return e.IsValueError() && RaisedByTheScript(e);
}

}  // namespace

struct InstrumentList::Variables {
    std::unique_ptr<TPythonVariable> dev_list, dev_ids, dev_states, dev_blocker, ip, port, reservation_state,
        dev_family, dev_type, dev_name, host, serial_number, error, error_code, encoded_id;
};

// One conversation with the service. The script is made on the list's
// thread (its literals come from Python's repr()), run there, and what it
// assigned is kept for the window's thread together with its failure.
struct InstrumentList::Call {
    std::function<QStringList(PythonEngine&)> script;
    int settleMs = 0;       // the list's thread waits this long after the script
    bool refresh = false;   // a read of the device list
    // The package promises an error text with a reservation; a release's
    // "error" may be anything (one of another kind is ignored, as ever).
    bool anyErrorText = false;
    std::function<void()> before;                    // window's thread, before the changes
    std::function<void(std::exception_ptr)> finish;  // window's thread, after the changes

    // Filled on the list's thread; read after done.
    std::vector<std::pair<int, TPyValue>> changes;
    std::exception_ptr failure;
    bool done = false;
    bool deliver = true;    // post the answer to the list (not when awaited)
};

// The list's thread: runs the calls one after another with an engine of its
// own on the process's interpreter. Its state is shared with the thread, so
// a thread still waiting for a hanging service when the list goes can be
// left to end by itself.
class InstrumentList::Calls {
public:
    Calls(const QString& programDir, std::function<void(const QString&)> observer)
        : d(std::make_shared<Shared>(programDir))
    {
        d->engine.SetScriptObserver(std::move(observer));
        d->thread = std::thread([d = d] { Loop(d); });
    }
    ~Calls()
    {
        {
            std::lock_guard<std::mutex> lock(d->m);
            d->receiver = nullptr;
            d->stop = true;
        }
        d->cv.notify_all();
        if (d->thread.joinable()) d->thread.detach();
    }
    Calls(const Calls&) = delete;
    Calls& operator=(const Calls&) = delete;

    void SetReceiver(InstrumentList* list)
    {
        std::lock_guard<std::mutex> lock(d->m);
        d->receiver = list;
    }
    void Post(const std::shared_ptr<Call>& call)
    {
        {
            std::lock_guard<std::mutex> lock(d->m);
            d->queue.push_back(call);
        }
        d->cv.notify_all();
    }
    void Wait(const std::shared_ptr<Call>& call)
    {
        std::unique_lock<std::mutex> lock(d->m);
        d->cv.wait(lock, [&] { return call->done; });
    }
    // How long the script now running has been waiting for the service, in
    // ms; -1 when none runs (a settling pause after a script does not count).
    qint64 ScriptWaitingMs()
    {
        std::lock_guard<std::mutex> lock(d->m);
        if (!d->scriptRunning) return -1;
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                     d->scriptSince)
            .count();
    }
    // A call is running or waiting to run.
    bool Busy()
    {
        std::lock_guard<std::mutex> lock(d->m);
        return d->running || !d->queue.empty();
    }
    // Until every call posted so far has run, at most ms; true when so.
    bool WaitIdle(int ms)
    {
        std::unique_lock<std::mutex> lock(d->m);
        return d->cv.wait_for(lock, std::chrono::milliseconds(std::max(ms, 0)),
                              [&] { return d->queue.empty() && !d->running; });
    }
    // Ends the thread once it is idle (joined), or leaves it to end by
    // itself when it is still waiting for the service after ms.
    void Finish(int ms)
    {
        const bool idle = WaitIdle(ms);
        {
            std::lock_guard<std::mutex> lock(d->m);
            d->receiver = nullptr;
            d->stop = true;
            if (!idle) d->queue.clear();
        }
        d->cv.notify_all();
        if (!d->thread.joinable()) return;
        if (idle)
            d->thread.join();
        else
            d->thread.detach();
    }

private:
    struct Shared {
        explicit Shared(const QString& dir) : engine(dir) {}
        PythonEngine engine;
        std::mutex m;
        std::condition_variable cv;
        std::deque<std::shared_ptr<Call>> queue;
        bool running = false;
        bool scriptRunning = false;
        std::chrono::steady_clock::time_point scriptSince;
        bool stop = false;
        InstrumentList* receiver = nullptr;
        std::thread thread;
    };

    static void Loop(std::shared_ptr<Shared> d)
    {
        for (;;) {
            std::shared_ptr<Call> call;
            {
                std::unique_lock<std::mutex> lock(d->m);
                d->cv.wait(lock, [&] { return d->stop || !d->queue.empty(); });
                if (d->queue.empty()) return;
                call = d->queue.front();
                d->queue.pop_front();
                d->running = true;
            }
            Run(*d, *call);
            std::lock_guard<std::mutex> lock(d->m);
            d->running = false;
            call->done = true;
            // Under the lock: the list cannot go between the look and the
            // post, and a post to a list that goes later is dropped with it.
            if (call->deliver && d->receiver) {
                InstrumentList* list = d->receiver;
                QMetaObject::invokeMethod(list, [list, call] { list->Arrived(call); }, Qt::QueuedConnection);
            }
            d->cv.notify_all();
        }
    }

    static void Run(Shared& d, Call& call)
    {
        PythonEngine& engine = d.engine;
        auto waiting = [&d](bool on) {
            std::lock_guard<std::mutex> lock(d.m);
            d.scriptRunning = on;
            d.scriptSince = std::chrono::steady_clock::now();
        };
        t_recording = &call.changes;
        waiting(true);
        try {
            const QStringList lines = call.script(engine);
            if (!lines.isEmpty()) engine.ExecStrings(lines, QStringLiteral("<string>"));
        } catch (...) {
            call.failure = std::current_exception();
        }
        waiting(false);
        t_recording = nullptr;
        if (call.settleMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(call.settleMs));
    }

public:
    // The assignments of the script running on this thread are recorded
    // here (null on every other thread).
    static thread_local std::vector<std::pair<int, TPyValue>>* t_recording;

private:
    std::shared_ptr<Shared> d;
};

thread_local std::vector<std::pair<int, TPyValue>>* InstrumentList::Calls::t_recording = nullptr;

namespace {
// The program's entry turns this off; a list made anywhere else (a test, a
// tool) follows its calls one by one unless told otherwise.
bool g_awaitRepliesByDefault = true;
}

void InstrumentList::SetRepliesAwaitedByDefault(bool wait) { g_awaitRepliesByDefault = wait; }

InstrumentList::InstrumentList(QObject* parent) : QObject(parent), m_awaitReplies(g_awaitRepliesByDefault)
{
    m_timer.setObjectName(QStringLiteral("timer"));
    m_timer.setInterval(m_timings.refreshMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { timerTimer(); });
    m_slowWatch.setSingleShot(true);
    connect(&m_slowWatch, &QTimer::timeout, this, [this] { WatchSlowCalls(); });
}

InstrumentList::~InstrumentList()
{
    // The owners are going away too: the releases below tell nobody.
    OnChange = nullptr;
    OnSelect = nullptr;
    OnError = nullptr;
    disconnect(this, nullptr, nullptr, nullptr);
    try {
        FormDestroy();
    } catch (...) {
    }
    if (m_calls) m_calls->Finish(0);
    m_calls.reset();
    m_vars.reset();
}

// ---------------------------------------------------------------------------
// Properties

void InstrumentList::SetZrsPort(const QString& port)
{
    bool ok = false;
    const int n = port.trimmed().toInt(&ok);
    m_zrsPort = (ok && n >= 0 && n <= 65535) ? n : 0;
}

void InstrumentList::SetHideRemoteDevices(bool hide)
{
    const bool changed = hide != m_hideRemote;
    m_hideRemote = hide;
    if (changed) Q_EMIT hideRemoteDevicesChanged(hide);
}

void InstrumentList::SetMarkedInstruments(const TDeviceList& marked)
{
    m_marked.DevList = marked.DevList;
    m_marked.DevIds = marked.DevIds;
    m_marked.DevStates = marked.DevStates;
}

QString InstrumentList::ComboHint() const
{
    if (m_serviceSlow)
        return Tr("The Tovek Registration Server Service is slow to answer. The list shows its last answer.");
    switch (m_hint) {
    case Hint::NoDevice: return Tr("No measuring device available");
    case Hint::Occupied:
        return Format(Tr("Occupied by %s @ %s with %s"), {m_hintHolder.User, m_hintHolder.Host, m_hintHolder.App});
    case Hint::Choose: break;
    }
    return Tr("Choose a measuring device");
}

void InstrumentList::SetHint(Hint hint, const TBlocker& holder)
{
    m_hint = hint;
    m_hintHolder = holder;
}

void InstrumentList::SetComboEnabled(bool on)
{
    if (m_comboEnabled == on) return;
    m_comboEnabled = on;
    Q_EMIT comboChanged();
}

void InstrumentList::SetComboDroppedDown(bool down)
{
    const bool closed = m_droppedDown && !down;
    m_droppedDown = down;
    // What arrived while the list was open is shown now, not only at the
    // next refresh (which may be far off, or not come at all while the
    // timer is off).
    if (closed) {
        RefreshDeviceCombo();
        cbbInstrumentsSelect();
    }
}

void InstrumentList::SetTimerEnabled(bool on)
{
    if (on && m_timerRefused) return;
    if (on) {
        m_timer.setInterval(m_timings.refreshMs);
        m_timer.start();
    } else {
        m_timer.stop();
    }
}

// ---------------------------------------------------------------------------
// Helpers

QString InstrumentList::ErrorTextOf(const std::exception& e)
{
    if (auto* p = dynamic_cast<const EPythonError*>(&e)) {
        // The package's own words ("timed out", "<urlopen error [Errno
        // 111] Connection refused>") mean nothing to a user: they go to the
        // log, the user reads what happened.
        qCWarning(lcRegService).noquote() << "registration service call failed:" << p->TypeName() << p->Message();
        if (UnreadableAnswerFailure(*p)) return Tr("The registration service answered in a form this program cannot read");
        if (p->IsTimeout()) return Tr("The Tovek Registration Server Service did not answer in time. Please try again.");
        // The package's sign that the device gave no answer.
        if (p->IsValueError()) return ErrorMessageText(2);
        if (IsConnectionFailure(p->TypeName()))
            return Tr("The Tovek Registration Server Service could not be reached. Make sure it is running, then try again.");
        return Tr("The Tovek Registration Server Service could not carry out the request. Please try again.");
    }
    if (dynamic_cast<const EUnreadableAnswer*>(&e))
        return Tr("The registration service answered in a form this program cannot read");
    if (auto* l = dynamic_cast<const EInstrumentListError*>(&e)) {
        // The service's own words for a refusal, when it gave any.
        if (!l->Text().trimmed().isEmpty()) return l->Text();
        return Tr("The Tovek Registration Server Service refused the request.");
    }
    return QString::fromUtf8(e.what());
}

QString InstrumentList::ModelTableDevFilter()
{
    QStringList families;
    for (Byte family : {WearixFamily, PellixFamily}) {
        QStringList types;
        for (Byte type : ModelListedTypes(family)) types << QString::number(type);
        families << QStringLiteral("{\"family\": %1, \"type\": [%2]}").arg(family).arg(types.join(QStringLiteral(", ")));
    }
    return QLatin1Char('[') + families.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString InstrumentList::InstrIdOf(const QString& DevId)
{
    const int dot = DevId.indexOf(QLatin1Char('.'));
    return (dot < 0 ? DevId : DevId.left(dot)).trimmed();
}

TBlocker InstrumentList::BlockerOfApp(const QString& app)
{
    // "Product - user - host". A user name may itself hold " - ": the first
    // part is the application, the last the host, the rest the user.
    TBlocker b;
    const QStringList parts = app.split(QStringLiteral(" - "));
    b.App = parts.value(0).trimmed();
    if (parts.size() >= 3) {
        b.Host = parts.last().trimmed();
        b.User = parts.mid(1, parts.size() - 2).join(QStringLiteral(" - ")).trimmed();
    } else if (parts.size() == 2) {
        b.User = parts[1].trimmed();
    }
    return b;
}

int InstrumentList::IconOfState(long long state)
{
    // A state the program does not know is shown greyed out.
    return (state >= 0 && state <= 7) ? int(state) : int(dsGreyedOut);
}

bool InstrumentList::Ready() const { return m_initialized && m_engine && !m_engineAlive.expired() && m_calls; }

void InstrumentList::Submit(const std::shared_ptr<Call>& call)
{
    ++m_pending;
    if (call->refresh) ++m_refreshPending;
    call->deliver = !m_awaitReplies;
    m_calls->Post(call);
    if (!m_slowWatch.isActive()) WatchSlowCalls();
    if (!m_awaitReplies) return;
    m_calls->Wait(call);
    Take(call);
}

void InstrumentList::Arrived(const std::shared_ptr<Call>& call)
{
    // Answers are taken one after another in the order they came, also when
    // taking one shows a box whose event loop lets the next one in.
    m_arrived.push_back(call);
    // The service has answered, whenever the answer can be taken.
    WatchSlowCalls();
    if (m_taking) return;
    m_taking = true;
    struct Done {
        bool& taking;
        ~Done() { taking = false; }
    } done{m_taking};
    while (!m_arrived.empty()) {
        const std::shared_ptr<Call> next = m_arrived.front();
        m_arrived.erase(m_arrived.begin());
        Guarded([&] { Take(next); }, ShowErrorMessage, ErrorTextOf);
    }
}

void InstrumentList::Take(const std::shared_ptr<Call>& call)
{
    // Still pending while it ends: a timer event in the meantime does not
    // start another conversation.
    struct Leave {
        InstrumentList* self;
        bool refresh;
        ~Leave()
        {
            --self->m_pending;
            if (refresh) --self->m_refreshPending;
            self->WatchSlowCalls();
        }
    } leave{this, call->refresh};
    if (call->before) call->before();
    std::exception_ptr failure = call->failure;
    // An answer: the service is no longer behind (a time-out is a failure).
    if (!failure) SetTimedOut(false);
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const EPythonError& e) {
            if (UnreadableAnswerFailure(e)) {
                SetTimedOut(false);
                qCWarning(lcRegService).noquote() << "unreadable answer of the registration service:" << e.TypeName()
                                                  << e.Message();
                failure = std::make_exception_ptr(EUnreadableAnswer(e.TypeName() + QStringLiteral(": ") + e.Message()));
            }
        } catch (...) {
        }
    }
    if (!failure) {
        // Nothing of an answer that breaks the service's types is taken.
        for (const auto& [variable, value] : call->changes) {
            if (ReadableAnswer(variable, value)) continue;
            if (variable == vError && call->anyErrorText) continue;
            const QString detail = QStringLiteral("%1 = %2").arg(QString::fromLatin1(kVariableNames[variable]), value.text);
            qCWarning(lcRegService).noquote() << "unreadable answer of the registration service:" << detail;
            failure = std::make_exception_ptr(EUnreadableAnswer(detail));
            break;
        }
    }
    if (!failure) {
        try {
            for (const auto& [variable, value] : call->changes)
                ApplyChange(variable, value);
        } catch (...) {
            // As a failing handler ended the script before, the rest of the
            // answer is not taken.
            failure = std::current_exception();
        }
    }
    if (call->finish) call->finish(failure);
}

void InstrumentList::WatchSlowCalls()
{
    m_slowWatch.stop();
    const int limit = m_timings.slowMs;
    if (!m_calls || limit <= 0) {
        m_waitingTooLong = false;
        UpdateServiceSlow();
        return;
    }
    // Only a script that is itself waiting for the service counts. An
    // answer that is in but not yet taken (a download, a set-up window or a
    // question holds the window's thread meanwhile) says nothing about the
    // service.
    const qint64 waited = m_calls->ScriptWaitingMs();
    m_waitingTooLong = waited >= limit;
    UpdateServiceSlow();
    if (m_calls->Busy()) m_slowWatch.start(waited >= 0 && waited < limit ? int(limit - waited) : limit);
}

void InstrumentList::SetTimedOut(bool timedOut)
{
    m_timedOut = timedOut;
    UpdateServiceSlow();
}

void InstrumentList::UpdateServiceSlow()
{
    const bool slow = m_waitingTooLong || m_timedOut;
    if (m_serviceSlow == slow) return;
    m_serviceSlow = slow;
    Q_EMIT serviceSlowChanged(slow);
    Q_EMIT comboChanged();
}

void InstrumentList::Report(std::exception_ptr failure, const TDone& done)
{
    if (done) {
        done(failure);
        return;
    }
    if (!failure) return;
    if (m_awaitReplies) std::rethrow_exception(failure);
    Guarded([&] { std::rethrow_exception(failure); }, ShowErrorMessage, ErrorTextOf);
}

void InstrumentList::ApplyChange(int variable, const TPyValue& x)
{
    if (!OfItsKind(variable, x)) return;
    switch (variable) {
    case vDevList: DevListChanged(x); break;
    case vDevIds: DevIdsChanged(x); break;
    case vDevStates: DevStatesChanged(x); break;
    case vDevBlocker: DevBlockerChanged(x); break;
    case vIp: m_ip = TextOf(x); break;
    case vPort: {
        // A port the link cannot use would otherwise wrap to another one.
        const int p = IntOf(x);
        m_port = (p >= 0 && p <= 65535) ? p : 0;
        break;
    }
    case vReservationState: m_reservationState = IntOf(x); break;
    case vDevFamily: m_family = IntOf(x); break;
    case vDevType: m_type = IntOf(x); break;
    case vDevName: m_devName = TextOf(x); break;
    case vHost: m_host = TextOf(x); break;
    case vSerialNumber: m_serialNumber = IntOf(x); break;
    case vError: m_error = TextOf(x); break;
    case vErrorCode: ErrorCodeChanged(x); break;
    case vEncodedId: m_encodedId = TextOf(x); break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// Operations

void InstrumentList::FormCreate()
{
    m_available.Clear();
    m_marked.Clear();
}

void InstrumentList::Bind(PythonEngine& engine)
{
    // Every value is offered to the list, which keeps what is of a
    // variable's kind and tells an answer of the wrong kind as unreadable
    // rather than going on with the value held before.
    using A = TPythonVariable::Accept;
    auto v = std::make_unique<Variables>();
    // An assignment by a script of the list's thread is recorded for the
    // answer; one made here, in the list's own thread (a script run
    // directly on the engine), is taken at once.
    QPointer<InstrumentList> self(this);
    auto make = [&engine, self](const char* name, A accept, int variable) {
        return std::make_unique<TPythonVariable>(engine, QString::fromLatin1(name), accept,
                                                 [self, variable](const TPyValue& x) {
                                                     if (auto* rec = Calls::t_recording) {
                                                         rec->emplace_back(variable, x);
                                                     } else if (self && QThread::currentThread() == self->thread()) {
                                                         self->ApplyChange(variable, x);
                                                     }
                                                 });
    };
    v->dev_list = make("dev_list", A::Any, vDevList);
    v->dev_ids = make("dev_ids", A::Any, vDevIds);
    v->dev_states = make("dev_states", A::Any, vDevStates);
    v->dev_blocker = make("dev_blocker", A::Any, vDevBlocker);
    v->ip = make("ip", A::Any, vIp);
    v->port = make("port", A::Any, vPort);
    v->reservation_state = make("reservation_state", A::Any, vReservationState);
    v->dev_family = make("dev_family", A::Any, vDevFamily);
    v->dev_type = make("dev_type", A::Any, vDevType);
    v->dev_name = make("dev_name", A::Any, vDevName);
    v->host = make("host", A::Any, vHost);
    v->serial_number = make("serial_number", A::Any, vSerialNumber);
    v->error = make("error", A::Any, vError);
    v->error_code = make("error_code", A::Any, vErrorCode);
    v->encoded_id = make("encoded_id", A::Any, vEncodedId);
    m_vars = std::move(v);
}

bool InstrumentList::Initialize(PythonEngine& engine)
{
    m_engine = &engine;
    m_engineAlive = engine.LifeToken();
    m_initialized = false;
    try {
        engine.Initialize();
        Bind(engine);
        if (m_calls) m_calls->Finish(0);
        m_calls = std::make_shared<Calls>(engine.ProgramDir(), engine.ScriptObserver());
        m_calls->SetReceiver(this);
        // Only the package's own set-up, no service call: its answer is
        // waited for, so the list knows whether there is a package at all.
        auto call = std::make_shared<Call>();
        call->script = [ip = m_zrsIp, port = m_zrsPort, filter = m_devFilter, app = m_app](PythonEngine& e) {
            return QStringList{
                QStringLiteral("from app_adapter.app_adapter import app_adapter, App"),
                QStringLiteral("app_adapter.zrs_ip = ") + e.Repr(ip),
                QStringLiteral("app_adapter.zrs_port = %1").arg(port),
                // The filter is a Python expression (it may use list and
                // range); compiled as an expression it can never add
                // statements.
                QStringLiteral("app_adapter.device_filter = eval(compile(") +
                    e.Repr(filter.isEmpty() ? QStringLiteral("[]") : filter) +
                    QStringLiteral(", \"<filter>\", \"eval\"), {\"__builtins__\": {}, \"list\": list, \"range\": range})"),
                QStringLiteral("app_adapter.app = App(") + e.Repr(app) + QStringLiteral(")")};
        };
        call->deliver = false;
        m_calls->Post(call);
        m_calls->Wait(call);
        if (call->failure) std::rethrow_exception(call->failure);
    } catch (const std::exception& e) {
        m_available.Clear();
        m_marked.Clear();
        RefreshDeviceCombo();
        if (auto* p = dynamic_cast<const EPythonError*>(&e))
            qCWarning(lcRegService).noquote() << "the package could not be set up:" << p->TypeName() << p->Message();
        else
            qCWarning(lcRegService).noquote() << "the package could not be set up:" << e.what();
        GetPrompts().MessageDlg(
            Tr("The connection to the Tovek Registration Server could not be set up: the Python package \"app_adapter\" is missing or failed to load."),
            TMsgDlgType::mtError, mbOK, mbOK);
        return false;
    }
    m_initialized = true;
    GetDeviceList();
    return true;
}

void InstrumentList::GetDeviceList() { RequestRefresh({}); }

void InstrumentList::RequestRefresh(const std::function<void()>& after)
{
    struct After {
        const std::function<void()>& f;
        bool on = true;
        ~After()
        {
            if (on && f) f();
        }
    } afterNow{after};
    if (!Ready()) {
        RefreshDeviceCombo();
        return;
    }
    // One question at a time: a refresh while it is open waits for the answer.
    if (m_questionOpen) return;
    // One read of the list under way is enough: its answer is as new as
    // another one's would be.
    if (m_refreshPending > 0) return;
    afterNow.on = false;
    auto call = std::make_shared<Call>();
    call->refresh = true;
    call->script = [hide = m_hideRemote](PythonEngine&) {
        return QStringList{hide ? QStringLiteral("app_adapter.hide_remote_devices = True")
                                : QStringLiteral("app_adapter.hide_remote_devices = False"),
                           QStringLiteral("device_list = app_adapter.get_device_list()"),
                           QStringLiteral("dev_list.value = device_list[0]"),
                           QStringLiteral("dev_ids.value = device_list[1]"),
                           QStringLiteral("dev_blocker.value = device_list[3]"),
                           QStringLiteral("dev_states.value = [int(item) for item in device_list[2]]")};
    };
    call->finish = [this, after](std::exception_ptr failure) {
        struct After {
            const std::function<void()>& f;
            ~After()
            {
                if (f) f();
            }
        } afterTaken{after};
        RefreshFinished(failure);
    };
    Submit(call);
}

void InstrumentList::RefreshFinished(std::exception_ptr failure)
{
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const EUnreadableAnswer&) {
            // Reached and answering: not "not running". The last list stays.
            ServiceUnreadable();
            return;
        } catch (const EPythonError& e) {
            // Reached but not answering in time: slow, not gone. The last
            // list stays; the next refresh asks again.
            if (e.IsTimeout()) {
                SetTimedOut(true);
                return;
            }
            SetTimedOut(false);
            qCWarning(lcRegService).noquote() << "the device list could not be read:" << e.TypeName() << e.Message();
            ServiceNotRunning();
            return;
        } catch (...) {
        }
        Report(failure, {});
        return;
    }
    SetTimedOut(false);
    m_serviceDownReported = false;
    m_unreadableReported = false;
    GiveBackLateReservations();
    if (!m_available.DevList.isEmpty() && !m_available.DevIds.isEmpty() && !m_available.DevStates.isEmpty() &&
        !m_available.Blocker.isEmpty())
        cbbInstrumentsSelect();
}

void InstrumentList::ServiceUnreadable()
{
    // Told once, not at every refresh, until a readable list comes.
    if (m_unreadableReported) return;
    m_unreadableReported = true;
    GetPrompts().MessageDlg(Tr("The registration service answered in a form this program cannot read"),
                            TMsgDlgType::mtError, mbOK, mbOK);
}

void InstrumentList::GiveBackLateReservations()
{
    const QStringList abandoned = m_abandoned;
    for (const QString& id : abandoned) {
        // Asked for again meanwhile: that request decides.
        if (m_connectionsPending.contains(id)) continue;
        if (isConnected(id)) {
            m_abandoned.removeAll(id);
            continue;
        }
        const qsizetype i = m_available.DevIds.indexOf(id);
        if (i < 0 || i >= m_available.DevStates.size() || m_available.DevStates[i] != dsReservedByMe) continue;
        m_abandoned.removeAll(id);
        qCInfo(lcRegService).noquote() << "giving back a reservation granted after the program stopped waiting:" << id;
        ReleaseDevId(id);
    }
}

std::shared_ptr<InstrumentList::Call> InstrumentList::MakeReleaseIfHeld(const QString& DevId)
{
    auto call = std::make_shared<Call>();
    call->script = [DevId](PythonEngine& e) {
        const QString id = e.Repr(DevId);
        return QStringList{QStringLiteral("if int(app_adapter.get_device_state(%1)) == %2:").arg(id).arg(int(dsReservedByMe)),
                           QStringLiteral("    app_adapter.release_device(%1)").arg(id)};
    };
    call->finish = [DevId](std::exception_ptr failure) {
        if (!failure) return;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            qCWarning(lcRegService).noquote() << "an unused reservation could not be given back:" << DevId << e.what();
        } catch (...) {
        }
    };
    return call;
}

void InstrumentList::ServiceNotRunning()
{
    // Asked once per outage, not at every refresh.
    if (m_serviceDownReported) return;
    m_serviceDownReported = true;
    const QString text =
        Tr("Error acquiring the list of connected instruments.%sThe Tovek Registration Server Service that is required to connect to Tovek instruments is not running.%s")
            .replace(QStringLiteral("%s"), QStringLiteral("\n\n")) +
        Tr("Start the Tovek Registration Server Service on this computer (or ask your administrator to start it), then open the device list again.%sPress Abort to proceed without connection to Tovek hardware.%sPress Ignore to ignore this hint if you made sure that the RegServer is running.")
            .replace(QStringLiteral("%s"), QStringLiteral("\n"));
    int answer = mrAbort;
    m_questionOpen = true;
    try {
        if (OnError)
            OnError(this, text, mbAbort | mbIgnore, answer);
        else
            answer = GetPrompts().MessageDlg(text, TMsgDlgType::mtError, mbAbort | mbIgnore, mbAbort);
    } catch (...) {
        m_questionOpen = false;
        throw;
    }
    m_questionOpen = false;
    if (answer == mrIgnore) return;
    // Abort (or the box closed otherwise): go on without the service.
    m_timerRefused = true;
    m_timer.stop();
    // Nothing is shown any more, so nothing stays marked either (not only
    // the names): a download must not go for a device from the old list.
    m_available.Clear();
    m_marked.Clear();
    RefreshDeviceCombo();
}

void InstrumentList::GetConnection(const QString& DevIdRef, bool show_error, TDone done)
{
    // A copy: callers pass entries of the lists that the refresh rebuilds.
    const QString DevId = DevIdRef;
    const bool wasEnabled = m_comboEnabled;
    SetComboEnabled(false);
    m_currentDevId = DevId;
    m_updateDevId = DevId;
    if (!Ready()) {
        SetComboEnabled(wasEnabled);
        Report(nullptr, done);
        return;
    }
    m_connectionsPending << DevId;
    auto call = std::make_shared<Call>();
    call->script = [app = m_app, DevId](PythonEngine& e) {
        const QString a = e.Repr(app);
        const QString id = e.Repr(DevId);
        return QStringList{
            QStringLiteral("socket = app_adapter.get_socket_address(%1, %2)").arg(a, id),
            QStringLiteral("reservation_state.value = int(app_adapter.get_device_state(%1))").arg(id),
            QStringLiteral("if not socket[\"error_code\"]:"),
            QStringLiteral("    if socket[\"active\"]:"),
            QStringLiteral("        ip.value = socket[\"ip\"]"),
            QStringLiteral("        port.value = socket[\"port\"]"),
            QStringLiteral("        dev_family.value = socket[\"family\"]"),
            QStringLiteral("        dev_type.value = socket[\"type\"]"),
            QStringLiteral("        dev_name.value = socket[\"name\"]"),
            QStringLiteral("        serial_number.value = socket[\"serial_number\"]"),
            QStringLiteral("        host.value = socket[\"host\"]"),
            QStringLiteral("        error.value = socket[\"error\"]"),
            QStringLiteral("        error_code.value = socket[\"error_code\"]"),
            QStringLiteral("    else:"),
            QStringLiteral("        error.value = socket[\"error\"]"),
            QStringLiteral("        error_code.value = socket[\"error_code\"]"),
            QStringLiteral("else:"),
            QStringLiteral("    error.value = socket[\"error\"]"),
            QStringLiteral("    error_code.value = int(socket[\"error_code\"])")};
    };
    call->finish = [this, wasEnabled, show_error, done, DevId](std::exception_ptr failure) {
        SetComboEnabled(wasEnabled);
        m_connectionsPending.removeOne(DevId);
        // A reservation that failed here may still be granted by the
        // service (it may have answered too late, or in a form we cannot
        // read): it is given back should it show up. A refusal is none.
        bool refused = false;
        if (failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const EInstrumentListError&) {
                refused = true;
            } catch (...) {
            }
        }
        if (!failure) m_abandoned.removeAll(DevId);
        else if (!refused && !m_abandoned.contains(DevId)) m_abandoned << DevId;
        if (failure) {
            bool noAnswer = false;
            try {
                std::rethrow_exception(failure);
            } catch (const EPythonError& e) {
                noAnswer = e.IsValueError();
                if (!noAnswer && e.IsTimeout()) SetTimedOut(true);
            } catch (...) {
            }
            if (!noAnswer) {
                Report(failure, done);
                return;
            }
            if (show_error) ShowError(2);
        } else {
            SetTimedOut(false);
        }
        GetDeviceList();
        Report(nullptr, done);
    };
    Submit(call);
}

void InstrumentList::ReleaseDevId(const QString& DevIdRef)
{
    if (!Ready()) return;
    Submit(MakeRelease(DevIdRef));
}

std::shared_ptr<InstrumentList::Call> InstrumentList::MakeRelease(const QString& DevIdRef)
{
    const QString DevId = DevIdRef;  // may point into the connected list
    auto call = std::make_shared<Call>();
    call->anyErrorText = true;
    call->script = [DevId](PythonEngine& e) {
        const QString id = e.Repr(DevId);
        return QStringList{QStringLiteral("error_dict = app_adapter.release_device(%1)").arg(id),
                           QStringLiteral("reservation_state.value = int(app_adapter.get_device_state(%1))").arg(id),
                           QStringLiteral("error.value = error_dict[\"error\"]"),
                           QStringLiteral("error_code.value = error_dict[\"error_code\"]")};
    };
    // The reply is about this device, whatever was reserved last; once it
    // is taken, the stored reply describes the current device again, so a
    // later refresh cannot drop that one instead. The values are those of
    // when the answer is taken: a reservation may have come in between.
    struct Saved {
        bool other = false;
        int state = 0, code = 0;
        QString error;
    };
    auto saved = std::make_shared<Saved>();
    const auto before = [this, DevId, saved] {
        m_updateDevId = DevId;
        *saved = Saved{DevId != m_currentDevId, m_reservationState, m_errorCode, m_error};
    };
    call->finish = [this, saved, DevId](std::exception_ptr failure) {
        // The list shows the device's new state at once: the list read last
        // may be older than the release (the one asked for with a
        // reservation is taken only after the download it started).
        if (!failure) {
            const qsizetype i = m_available.DevIds.indexOf(DevId);
            if (i >= 0 && i < m_available.DevStates.size() && m_available.DevStates[i] != m_reservationState) {
                m_available.DevStates[i] = m_reservationState;
                RefreshDeviceCombo();
            }
        }
        if (saved->other) {
            m_reservationState = saved->state;
            m_errorCode = saved->code;
            m_error = saved->error;
        }
        m_updateDevId = m_currentDevId;
        if (!failure) return;
        try {
            std::rethrow_exception(failure);
        } catch (const EPythonError& e) {
            if (e.IsValueError()) return;
        } catch (...) {
        }
        Report(failure, {});
    };
    call->before = before;
    return call;
}

void InstrumentList::FormDestroy()
{
    const TInstruments toRelease = m_connected;
    for (const TInstrument& inst : toRelease) {
        try {
            ReleaseDevId(inst.DevId);
        } catch (...) {
            // On the way out a failed release must not stop the others.
        }
    }
    // Reservations this program stopped waiting for, and those still on
    // their way: the service may hold them for a program that is leaving.
    QStringList unused = m_abandoned;
    for (const QString& id : m_connectionsPending)
        if (!unused.contains(id)) unused << id;
    unused.removeIf([this](const QString& id) { return isConnected(id); });
    m_abandoned.clear();
    if (Ready()) {
        for (const QString& id : unused) {
            try {
                Submit(MakeReleaseIfHeld(id));
            } catch (...) {
            }
        }
    } else {
        unused.clear();
    }
    // The program is ending: the releases must reach the service first,
    // but a hanging service must not keep the program from ending.
    if (m_calls && !m_awaitReplies && (!toRelease.empty() || !unused.isEmpty())) m_calls->WaitIdle(m_timings.closingMs);
    m_connected.clear();
    m_available.Clear();
    m_marked.Clear();
}

void InstrumentList::StartSignOfLife()
{
    if (!Ready()) return;
    auto call = std::make_shared<Call>();
    call->script = [app = m_app](PythonEngine& e) {
        return QStringList{QStringLiteral("app_adapter.start_sign_of_life(%1)").arg(e.Repr(app))};
    };
    call->finish = [this](std::exception_ptr failure) { Report(failure, {}); };
    Submit(call);
}

void InstrumentList::StopSignOfLife()
{
    if (!Ready()) return;
    auto call = std::make_shared<Call>();
    call->script = [](PythonEngine&) { return QStringList{QStringLiteral("app_adapter.stop_sign_of_life()")}; };
    call->finish = [this](std::exception_ptr failure) { Report(failure, {}); };
    Submit(call);
}

void InstrumentList::UpdateConnectedInstruments()
{
    TInstrument inst;
    inst.DevId = m_updateDevId;
    inst.DevFamily = m_family;
    inst.DevType = m_type;
    inst.DevName = m_devName;
    inst.SerialNumber = m_serialNumber;
    inst.InstrId = InstrIdOf(inst.DevId);
    inst.BaseUrl = RegServerBaseUrl(m_zrsIp, m_zrsPort);
    inst.Blocker = BlockerOfApp(m_app);
    inst.Host = m_host;
    inst.ComSocket.ComIp = m_ip;
    inst.ComSocket.ComPort = m_port;
    inst.State.ErrorCode = m_errorCode;
    inst.State.Error = m_error;
    inst.State.ReservationState = m_reservationState;

    if (!AcceptedCode(m_errorCode)) {
        // Reset on both sides: a later assignment of another kind (ignored,
        // so the held value is reported again) must not repeat the refusal.
        m_errorCode = 0;
        if (m_vars && m_vars->error_code) m_vars->error_code->SetValue(0LL);
        throw EInstrumentListError(m_error);
    }
    if (m_reservationState == dsAvailable) {
        std::erase_if(m_connected, [&](const TInstrument& c) { return c.DevId == inst.DevId; });
    } else if (m_reservationState == dsReservedByMe && !inst.DevId.isEmpty() && !isConnected(inst.DevId)) {
        m_connected.push_back(inst);
    }
    if (OnChange) OnChange();
    cbbInstrumentsSelect();
}

// ---------------------------------------------------------------------------
// Variable change handlers

void InstrumentList::DevListChanged(const TPyValue& v)
{
    QStringList names;
    for (const TPyValue& item : v.items)
        names << item.text;
    m_available.DevList = names;
    m_marked.DevList = names;
    RefreshDeviceCombo();
}

void InstrumentList::DevIdsChanged(const TPyValue& v)
{
    QStringList ids;
    for (const TPyValue& item : v.items)
        ids << item.text;
    m_available.DevIds = ids;
    m_marked.DevIds = ids;
}

void InstrumentList::DevBlockerChanged(const TPyValue& v)
{
    QList<TBlocker> holders;
    for (const TPyValue& item : v.items) {
        TBlocker b;
        // A 4-tuple: "True" when held, application, host, user. Anything
        // shorter leaves the missing parts empty.
        if (item.IsSequence()) {
            const auto& e = item.items;
            b.Active = !e.empty() && e[0].text == QLatin1String("True");
            if (e.size() > 1) b.App = e[1].text;
            if (e.size() > 2) b.Host = e[2].text;
            if (e.size() > 3) b.User = e[3].text;
        }
        holders << b;
    }
    m_available.Blocker = holders;
    m_marked.Blocker = holders;
}

void InstrumentList::DevStatesChanged(const TPyValue& v)
{
    QList<Integer> states;
    for (const TPyValue& item : v.items)
        states << IntOf(item);
    m_available.DevStates = states;
    m_marked.DevStates.clear();
    // While the list is open nothing visible changes; the next refresh
    // after it closes brings the icons up to date.
    if (!m_droppedDown) {
        for (std::size_t i = 0; i < m_items.size() && i < std::size_t(states.size()); ++i)
            m_items[i].ImageIndex = IconOfState(states[qsizetype(i)]);
    }
    if (!states.isEmpty() && !m_items.empty() && m_itemIndex >= 0 && m_itemIndex < int(m_items.size()))
        m_marked.DevStates = {m_items[std::size_t(m_itemIndex)].ImageIndex};
    RefreshDeviceCombo();
    UpdateConnectedInstruments();
}

void InstrumentList::ErrorCodeChanged(const TPyValue& v)
{
    m_errorCode = IntOf(v);  // False counts as 0
    UpdateConnectedInstruments();
}

// ---------------------------------------------------------------------------
// Combo box

void InstrumentList::RefreshDeviceCombo()
{
    if (m_droppedDown) return;
    QString rememberedText;
    QString rememberedId;
    if (m_itemIndex >= 0 && m_itemIndex < int(m_items.size())) {
        rememberedText = m_items[std::size_t(m_itemIndex)].Text;
        rememberedId = m_items[std::size_t(m_itemIndex)].DevId;
    }
    m_items.clear();
    m_itemIndex = -1;
    SetHint(Hint::Choose);
    const TDeviceList& a = m_available;
    for (int i = 0; i < a.DevList.size(); ++i) {
        TComboItem item;
        item.Text = a.DevList[i];
        item.DevId = a.DevIds.value(i);
        item.ImageIndex = i < a.DevStates.size() ? IconOfState(a.DevStates[i]) : int(dsAvailable);
        m_items.push_back(item);
    }
    // The selection follows the device, not its name: two devices may share
    // a name, and a renamed device stays chosen.
    for (int i = int(m_items.size()) - 1; i >= 0; --i) {
        const TComboItem& item = m_items[std::size_t(i)];
        const bool same = rememberedId.isEmpty() ? (!rememberedText.isEmpty() && item.Text == rememberedText)
                                                 : item.DevId == rememberedId;
        if (same) {
            m_itemIndex = i;
            break;
        }
    }
    if (m_itemIndex < 0) {
        if (!rememberedText.isEmpty() || !rememberedId.isEmpty()) {
            // The chosen device vanished: keep it, shown as missing.
            m_items.push_back(TComboItem{rememberedText, rememberedId, int(dsMissing)});
            m_itemIndex = int(m_items.size()) - 1;
        } else if (!m_items.empty()) {
            m_itemIndex = 0;
        }
    }
    if (a.DevList.isEmpty()) SetHint(Hint::NoDevice);
    Q_EMIT comboChanged();
}

void InstrumentList::cbbInstrumentsSelect()
{
    m_marked.Clear();
    const TDeviceList& a = m_available;
    // The marked device is the one the chosen item shows, found by its ID:
    // while the list is open its items stay as they were, so the same index
    // in a newer list may be another device. Without IDs the index counts
    // when the items match the names one to one.
    int i = -1;
    if (m_itemIndex >= 0 && m_itemIndex < int(m_items.size())) {
        const QString& id = m_items[std::size_t(m_itemIndex)].DevId;
        if (!id.isEmpty())
            i = int(a.DevIds.indexOf(id));
        else if (int(m_items.size()) == a.DevList.size() && a.DevIds.isEmpty())
            i = m_itemIndex;
    }
    if (i >= 0 && i < a.DevList.size()) {
        m_marked.DevList << a.DevList[i];
        if (i < a.DevIds.size()) m_marked.DevIds << a.DevIds[i];
        if (i < a.DevStates.size()) m_marked.DevStates << a.DevStates[i];
        if (i < a.Blocker.size()) m_marked.Blocker << a.Blocker[i];
    }
    if (m_marked.DevStates.size() == 1 && m_marked.DevStates[0] == dsReserved)
        SetHint(Hint::Occupied, m_marked.Blocker.value(0));
    else
        SetHint(a.DevList.isEmpty() ? Hint::NoDevice : Hint::Choose);
    Q_EMIT comboChanged();
    if (OnSelect)
        OnSelect(this, m_itemIndex, m_marked.DevList.value(0), m_marked.DevIds.value(0),
                 m_marked.DevStates.value(0, 0));
}

void InstrumentList::SelectComboItem(int index)
{
    m_itemIndex = (index >= 0 && index < int(m_items.size())) ? index : -1;
    cbbInstrumentsSelect();
}

void InstrumentList::cbbInstrumentsDropDown()
{
    if (m_available.DevList.isEmpty()) {
        m_items.clear();
        m_itemIndex = -1;
        Q_EMIT comboChanged();
    }
    GetDeviceList();
}

void InstrumentList::BusyThenReread(const std::shared_ptr<Call>& call)
{
    Q_EMIT busyChanged(true);
    struct Idle {
        InstrumentList* self;
        bool on = true;
        ~Idle()
        {
            if (on) Q_EMIT self->busyChanged(false);
        }
    };
    if (!m_calls) {
        Idle idle{this};
        GetDeviceList();
        return;
    }
    // The service's settling time passes on the list's thread, after the
    // action; then the list is read again and the hourglass goes.
    call->settleMs = m_timings.settleMs;
    const auto action = call->finish;
    call->finish = [this, action](std::exception_ptr failure) {
        Idle idle{this};
        if (action)
            action(failure);
        else
            Report(failure, {});
        idle.on = false;
        RequestRefresh([this] { Q_EMIT busyChanged(false); });
    };
    Submit(call);
}

void InstrumentList::ScanClick()
{
    auto call = std::make_shared<Call>();
    if (Ready()) call->script = [](PythonEngine&) { return QStringList{QStringLiteral("app_adapter.scan()")}; };
    else call->script = [](PythonEngine&) { return QStringList(); };
    BusyThenReread(call);
}

void InstrumentList::StealChosenDeviceClick()
{
    std::shared_ptr<Call> call;
    if (!m_marked.DevIds.isEmpty() && Ready()) call = MakeRelease(m_marked.DevIds.first());
    if (!call) {
        call = std::make_shared<Call>();
        call->script = [](PythonEngine&) { return QStringList(); };
    }
    BusyThenReread(call);
}

void InstrumentList::timerTimer()
{
    if (m_timerRefused) {
        m_timer.stop();  // started behind the list's back after Abort
        return;
    }
    // Not while the list is open, a question is waiting for the user, or an
    // earlier conversation with the service is still waiting for its answer
    // (a slow service is not asked twice; the refresh comes with the next
    // timer event after the answer).
    if (m_droppedDown || m_questionOpen || m_pending > 0) return;
    Guarded([this] { GetDeviceList(); }, ShowErrorMessage, ErrorTextOf);
}

// ---------------------------------------------------------------------------
// Queries

std::vector<TInstrumentOffline> InstrumentList::getInstrument(const QString& DevId) const
{
    std::vector<TInstrumentOffline> out;
    const int i = int(m_available.DevIds.indexOf(DevId));
    if (i < 0) return out;
    TInstrumentOffline o;
    o.DevId = DevId;
    o.DevName = m_available.DevList.value(i);
    o.ReservationState = m_available.DevStates.value(i, 0);
    o.Blocker = m_available.Blocker.value(i);
    out.push_back(o);
    return out;
}

bool InstrumentList::isConnected(const QString& DevId) const
{
    for (const TInstrument& c : m_connected)
        if (c.DevId == DevId) return true;
    return false;
}

bool InstrumentList::isAvailable(const QString& DevId) const { return m_available.DevIds.contains(DevId); }

QString InstrumentList::InstrIdToDevId(const QString& InstrId) const
{
    QString found;
    for (const QString& id : m_available.DevIds)
        if (InstrIdOf(id) == InstrId) found = id;
    return found;
}

int InstrumentList::getDeviceState(const QString& DevId) const
{
    const int i = int(m_available.DevIds.indexOf(DevId));
    if (i < 0 || i >= m_available.DevStates.size()) return 0;
    const int s = m_available.DevStates[i];
    return (s == 1 || s == 2 || s == 3 || s == 6) ? s : 0;
}
