#include "InstrumentList.h"

#include "Format.h"
#include "Localizer.h"
#include "ModelTable.h"
#include "Prompts.h"
#include "RegServerApi.h"

#include <QThread>

#include <cstdint>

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

// Shows an error that ended a handler; handlers never let one escape.
void ShowGeneralError(const QString& text)
{
    GetPrompts().MessageDlg(text, TMsgDlgType::mtError, mbOK, mbOK);
}

}  // namespace

struct InstrumentList::Variables {
    std::unique_ptr<TPythonVariable> dev_list, dev_ids, dev_states, dev_blocker, ip, port, reservation_state,
        dev_family, dev_type, dev_name, host, serial_number, error, error_code, encoded_id;
};

InstrumentList::InstrumentList(QObject* parent) : QObject(parent)
{
    m_timer.setObjectName(QStringLiteral("timer"));
    m_timer.setInterval(m_timings.refreshMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { timerTimer(); });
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
    m_droppedDown = down;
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
    if (auto* p = dynamic_cast<const EPythonError*>(&e)) return p->Message().isEmpty() ? p->TypeName() : p->Message();
    if (auto* l = dynamic_cast<const EInstrumentListError*>(&e)) return l->Text();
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

QString InstrumentList::Lit(const QString& text) { return m_engine->Repr(text); }

bool InstrumentList::Ready() const { return m_initialized && m_engine && !m_engineAlive.expired(); }

void InstrumentList::Run(const QStringList& lines)
{
    ++m_scriptDepth;
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{m_scriptDepth};
    m_engine->ExecStrings(lines, QStringLiteral("<string>"));
}

void InstrumentList::Wait(int ms)
{
    if (ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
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
    using A = TPythonVariable::Accept;
    auto v = std::make_unique<Variables>();
    auto make = [&engine](const char* name, A accept, TPythonVariable::ChangeHandler h) {
        return std::make_unique<TPythonVariable>(engine, QString::fromLatin1(name), accept, std::move(h));
    };
    v->dev_list = make("dev_list", A::List, [this](const TPyValue& x) { DevListChanged(x); });
    v->dev_ids = make("dev_ids", A::List, [this](const TPyValue& x) { DevIdsChanged(x); });
    v->dev_states = make("dev_states", A::List, [this](const TPyValue& x) { DevStatesChanged(x); });
    v->dev_blocker = make("dev_blocker", A::List, [this](const TPyValue& x) { DevBlockerChanged(x); });
    v->ip = make("ip", A::Text, [this](const TPyValue& x) { m_ip = TextOf(x); });
    v->port = make("port", A::Integer, [this](const TPyValue& x) {
        // A port the link cannot use would otherwise wrap to another one.
        const int p = IntOf(x);
        m_port = (p >= 0 && p <= 65535) ? p : 0;
    });
    v->reservation_state = make("reservation_state", A::Integer, [this](const TPyValue& x) { m_reservationState = IntOf(x); });
    v->dev_family = make("dev_family", A::Integer, [this](const TPyValue& x) { m_family = IntOf(x); });
    v->dev_type = make("dev_type", A::Integer, [this](const TPyValue& x) { m_type = IntOf(x); });
    v->dev_name = make("dev_name", A::Text, [this](const TPyValue& x) { m_devName = TextOf(x); });
    v->host = make("host", A::Text, [this](const TPyValue& x) { m_host = TextOf(x); });
    v->serial_number = make("serial_number", A::Integer, [this](const TPyValue& x) { m_serialNumber = IntOf(x); });
    v->error = make("error", A::Text, [this](const TPyValue& x) { m_error = TextOf(x); });
    v->error_code = make("error_code", A::Integer, [this](const TPyValue& x) { ErrorCodeChanged(x); });
    v->encoded_id = make("encoded_id", A::Text, [this](const TPyValue& x) { m_encodedId = TextOf(x); });
    m_vars = std::move(v);
}

bool InstrumentList::Initialize(PythonEngine& engine)
{
    m_engine = &engine;
    m_engineAlive = engine.LifeToken();
    m_initialized = false;
    try {
        Bind(engine);
        Run({QStringLiteral("from app_adapter.app_adapter import app_adapter, App"),
             QStringLiteral("app_adapter.zrs_ip = ") + Lit(m_zrsIp),
             QStringLiteral("app_adapter.zrs_port = %1").arg(m_zrsPort),
             // The filter is a Python expression (it may use list and range);
             // compiled as an expression it can never add statements.
             QStringLiteral("app_adapter.device_filter = eval(compile(") + Lit(m_devFilter.isEmpty() ? QStringLiteral("[]") : m_devFilter) +
                 QStringLiteral(", \"<filter>\", \"eval\"), {\"__builtins__\": {}, \"list\": list, \"range\": range})"),
             QStringLiteral("app_adapter.app = App(") + Lit(m_app) + QStringLiteral(")")});
    } catch (const std::exception& e) {
        m_available.Clear();
        m_marked.Clear();
        RefreshDeviceCombo();
        GetPrompts().MessageDlg(
            Tr("The connection to the Tovek Registration Server could not be set up: the Python package \"app_adapter\" is missing or failed to load.") +
                QStringLiteral("\n\n") + ErrorTextOf(e),
            TMsgDlgType::mtError, mbOK, mbOK);
        return false;
    }
    m_initialized = true;
    GetDeviceList();
    return true;
}

void InstrumentList::GetDeviceList()
{
    if (!Ready()) {
        RefreshDeviceCombo();
        return;
    }
    // One question at a time: a refresh while it is open waits for the answer.
    if (m_questionOpen) return;
    try {
        Run({m_hideRemote ? QStringLiteral("app_adapter.hide_remote_devices = True")
                          : QStringLiteral("app_adapter.hide_remote_devices = False"),
             QStringLiteral("device_list = app_adapter.get_device_list()"),
             QStringLiteral("dev_list.value = device_list[0]"),
             QStringLiteral("dev_ids.value = device_list[1]"),
             QStringLiteral("dev_blocker.value = device_list[3]"),
             QStringLiteral("dev_states.value = [int(item) for item in device_list[2]]")});
    } catch (const EPythonError&) {
        ServiceNotRunning();
        return;
    }
    m_serviceDownReported = false;
    if (!m_available.DevList.isEmpty() && !m_available.DevIds.isEmpty() && !m_available.DevStates.isEmpty() &&
        !m_available.Blocker.isEmpty())
        cbbInstrumentsSelect();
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

void InstrumentList::GetConnection(const QString& DevIdRef, bool show_error)
{
    // A copy: callers pass entries of the lists that the refresh rebuilds.
    const QString DevId = DevIdRef;
    const bool wasEnabled = m_comboEnabled;
    SetComboEnabled(false);
    m_currentDevId = DevId;
    m_updateDevId = DevId;
    struct Reenable {
        InstrumentList* self;
        bool was;
        ~Reenable() { self->SetComboEnabled(was); }
    } reenable{this, wasEnabled};

    if (!Ready()) return;
    const QString app = Lit(m_app);
    const QString id = Lit(DevId);
    try {
        Run({QStringLiteral("socket = app_adapter.get_socket_address(%1, %2)").arg(app, id),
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
             QStringLiteral("    error_code.value = int(socket[\"error_code\"])")});
    } catch (const EPythonError& e) {
        if (!e.IsValueError()) throw;
        if (show_error) ShowError(2);
    }
    SetComboEnabled(wasEnabled);
    GetDeviceList();
}

void InstrumentList::ReleaseDevId(const QString& DevIdRef)
{
    if (!Ready()) return;
    const QString DevId = DevIdRef;  // may point into the connected list
    // The reply is about this device, whatever was reserved last; once it is
    // handled, the stored reply describes the current device again, so a
    // later refresh cannot drop that one instead.
    m_updateDevId = DevId;
    struct Restore {
        InstrumentList* self;
        bool other;
        int state, code;
        QString error;
        ~Restore()
        {
            self->m_updateDevId = self->m_currentDevId;
            if (other) {
                self->m_reservationState = state;
                self->m_errorCode = code;
                self->m_error = error;
            }
        }
    } restore{this, DevId != m_currentDevId, m_reservationState, m_errorCode, m_error};
    const QString id = Lit(DevId);
    try {
        Run({QStringLiteral("error_dict = app_adapter.release_device(%1)").arg(id),
             QStringLiteral("reservation_state.value = int(app_adapter.get_device_state(%1))").arg(id),
             QStringLiteral("error.value = error_dict[\"error\"]"),
             QStringLiteral("error_code.value = error_dict[\"error_code\"]")});
    } catch (const EPythonError& e) {
        if (!e.IsValueError()) throw;
    }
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
    m_connected.clear();
    m_available.Clear();
    m_marked.Clear();
}

void InstrumentList::StartSignOfLife()
{
    if (!Ready()) return;
    Run({QStringLiteral("app_adapter.start_sign_of_life(%1)").arg(Lit(m_app))});
}

void InstrumentList::StopSignOfLife()
{
    if (!Ready()) return;
    Run({QStringLiteral("app_adapter.stop_sign_of_life()")});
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

void InstrumentList::BusyThenReread(const std::function<void()>& action)
{
    Q_EMIT busyChanged(true);
    struct Idle {
        InstrumentList* self;
        ~Idle() { Q_EMIT self->busyChanged(false); }
    } idle{this};
    action();
    Wait(m_timings.settleMs);
    GetDeviceList();
}

void InstrumentList::ScanClick()
{
    BusyThenReread([this] {
        if (Ready()) Run({QStringLiteral("app_adapter.scan()")});
    });
}

void InstrumentList::StealChosenDeviceClick()
{
    BusyThenReread([this] {
        if (!m_marked.DevIds.isEmpty()) ReleaseDevId(m_marked.DevIds.first());
    });
}

void InstrumentList::timerTimer()
{
    if (m_timerRefused) {
        m_timer.stop();  // started behind the list's back after Abort
        return;
    }
    // Not while the list is open, a question is waiting for the user, or a
    // conversation with the service is still under way (a download started
    // from a reservation runs inside its script and lets timer events in).
    if (m_droppedDown || m_questionOpen || m_scriptDepth > 0) return;
    try {
        GetDeviceList();
    } catch (const std::exception& e) {
        ShowGeneralError(ErrorTextOf(e));
    } catch (...) {
    }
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
