// The instrument list against the stand-in package and server: the scripts it
// runs, injection attempts, the refresh table, reservations per code and
// state, releases, and the service-down question.
#include "InstrumentList.h"

#include "FakePrompts.h"
#include "Localizer.h"
#include "StandInPath.h"
#include "RegServerStandIn.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>
#include <QThread>

#include <functional>

namespace {

const QString kApp = QStringLiteral("Corvantilex - op-1 - LAB-PC-01");
const QString kFilter =
    QStringLiteral("[{\"family\": 1, \"type\": [1, 2, 4, 5, 6]}, {\"family\": 2, \"type\": list(range(1, 23))}]");

QJsonObject Dev(const QString& id, const QString& name, int state = 1, const QString& holder = QString())
{
    QJsonObject d = RegServerStandIn::Device(id, name, state);
    if (!holder.isEmpty()) d["holder"] = holder;
    return d;
}

class InstrumentListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Start(QStringLiteral(CVX_TEST_SOURCE_DIR "/fakes/python/regserver_standin.py")));
        engine.SetScriptObserver([this](const QString& s) { scripts << s; });
        list.SetZrsIp(QStringLiteral("127.0.0.1"));
        list.SetZrsPort(QString::number(server.Port()));
        list.SetApp(kApp);
        list.SetDevFilter(kFilter);
        list.Timings().SetSettleMs(0);
        list.FormCreate();
    }

    void Devices(const QJsonArray& devices) { ASSERT_TRUE(server.Configure(QJsonObject{{"devices", devices}})); }
    void Fault(const char* route, const QJsonObject& fault)
    {
        ASSERT_TRUE(server.Configure(QJsonObject{{"faults", QJsonObject{{route, fault}}}}));
    }
    void Init() { ASSERT_TRUE(list.Initialize(engine)); }

    QStringList Texts() const
    {
        QStringList t;
        for (const auto& i : list.ComboItems()) t << i.Text;
        return t;
    }
    std::vector<int> Icons() const
    {
        std::vector<int> v;
        for (const auto& i : list.ComboItems()) v.push_back(i.ImageIndex);
        return v;
    }
    QJsonArray Requests(const QString& call)
    {
        QJsonArray out;
        for (const auto& e : server.Log())
            if (e.toObject()["path"].toString() == "/adapter/" + call) out.append(e);
        return out;
    }

    // Declared first: the list's destructor still runs release scripts,
    // which the observer records here.
    QStringList scripts;
    FakePrompts prompts;
    RegServerStandIn server;
    StandInEngine engine;
    InstrumentList list;
};

TEST_F(InstrumentListTest, SetUpAndRefreshRunTheseScripts)
{
    list.SetApp(QStringLiteral("Corvantilex - o'neil - LAB"));
    Devices({Dev("QL1.lab", "Pellix A")});
    Init();
    ASSERT_GE(scripts.size(), 2);
    EXPECT_EQ(scripts[0],
              "from app_adapter.app_adapter import app_adapter, App\n"
              "app_adapter.zrs_ip = '127.0.0.1'\n"
              "app_adapter.zrs_port = " + QString::number(server.Port()) + "\n"
              "app_adapter.device_filter = eval(compile('[{\"family\": 1, \"type\": [1, 2, 4, 5, 6]}, {\"family\": 2, "
              "\"type\": list(range(1, 23))}]', \"<filter>\", \"eval\"), {\"__builtins__\": {}, \"list\": list, "
              "\"range\": range})\n"
              "app_adapter.app = App(\"Corvantilex - o'neil - LAB\")\n");
    EXPECT_EQ(scripts[1],
              "app_adapter.hide_remote_devices = False\n"
              "device_list = app_adapter.get_device_list()\n"
              "dev_list.value = device_list[0]\n"
              "dev_ids.value = device_list[1]\n"
              "dev_blocker.value = device_list[3]\n"
              "dev_states.value = [int(item) for item in device_list[2]]\n");
    // The filter arrived as data: family 2 holds types 1 to 22.
    EXPECT_EQ(engine.Eval("app_adapter.device_filter[1]['type'][-1]").intValue, 22);

    scripts.clear();
    list.SetHideRemoteDevices(true);
    list.GetDeviceList();
    ASSERT_EQ(scripts.size(), 1);
    EXPECT_TRUE(scripts[0].startsWith("app_adapter.hide_remote_devices = True\n"));

    scripts.clear();
    list.GetConnection("QL1.lab", true);
    ASSERT_GE(scripts.size(), 1);
    EXPECT_EQ(scripts[0],
              "socket = app_adapter.get_socket_address(\"Corvantilex - o'neil - LAB\", 'QL1.lab')\n"
              "reservation_state.value = int(app_adapter.get_device_state('QL1.lab'))\n"
              "if not socket[\"error_code\"]:\n"
              "    if socket[\"active\"]:\n"
              "        ip.value = socket[\"ip\"]\n"
              "        port.value = socket[\"port\"]\n"
              "        dev_family.value = socket[\"family\"]\n"
              "        dev_type.value = socket[\"type\"]\n"
              "        dev_name.value = socket[\"name\"]\n"
              "        serial_number.value = socket[\"serial_number\"]\n"
              "        host.value = socket[\"host\"]\n"
              "        error.value = socket[\"error\"]\n"
              "        error_code.value = socket[\"error_code\"]\n"
              "    else:\n"
              "        error.value = socket[\"error\"]\n"
              "        error_code.value = socket[\"error_code\"]\n"
              "else:\n"
              "    error.value = socket[\"error\"]\n"
              "    error_code.value = int(socket[\"error_code\"])\n");

    scripts.clear();
    list.ReleaseDevId("QL1.lab");
    ASSERT_EQ(scripts.size(), 1);
    EXPECT_EQ(scripts[0],
              "error_dict = app_adapter.release_device('QL1.lab')\n"
              "reservation_state.value = int(app_adapter.get_device_state('QL1.lab'))\n"
              "error.value = error_dict[\"error\"]\n"
              "error_code.value = error_dict[\"error_code\"]\n");

    scripts.clear();
    list.StartSignOfLife();
    list.StopSignOfLife();
    EXPECT_EQ(scripts, QStringList({"app_adapter.start_sign_of_life(\"Corvantilex - o'neil - LAB\")\n",
                                    "app_adapter.stop_sign_of_life()\n"}));
}

// The filter the main window hands over comes from the model table and
// offers the same devices as the list the program always used.
TEST_F(InstrumentListTest, ModelTableFilterOffersTheKnownModels)
{
    const QString filter = InstrumentList::ModelTableDevFilter();
    EXPECT_TRUE(filter.startsWith(QStringLiteral("[{\"family\": 1, \"type\": [1, 2, 4, 5, 6]}, {\"family\": 2")));
    const TPyValue same = engine.Eval(QStringLiteral("eval(%1) == eval(%2)").arg(engine.Repr(filter), engine.Repr(kFilter)));
    EXPECT_TRUE(same.IsInteger() && same.intValue == 1) << filter.toStdString();
}

TEST_F(InstrumentListTest, NamesIdsAndAddressesCannotInjectCode)
{
    const QString evilApp = QStringLiteral("Corvantilex - x\"); hacked = 1 #\\ - host'\nhacked = 2");
    const QString evilId = QStringLiteral("QL7.\"); hacked = 3 #'\\\nhacked = 4");
    const QString evilHost = QStringLiteral("127.0.0.1\"\nhacked = 5");
    engine.ExecStrings({"hacked = 0"});
    list.SetApp(evilApp);
    Devices({Dev(evilId, "Pellix \"evil\"\n")});
    Init();
    ASSERT_EQ(list.AvailableInstruments().DevIds, QStringList{evilId});
    list.GetConnection(evilId, true);
    ASSERT_EQ(list.ConnectedInstruments().size(), 1u);
    EXPECT_EQ(list.ConnectedInstruments()[0].DevId, evilId);
    const QJsonArray sockets = Requests("socket");
    ASSERT_EQ(sockets.size(), 1);
    EXPECT_EQ(sockets[0].toObject()["json"].toObject()["app"].toString(), evilApp);
    EXPECT_EQ(sockets[0].toObject()["json"].toObject()["id"].toString(), evilId);
    list.ReleaseDevId(evilId);
    EXPECT_TRUE(list.ConnectedInstruments().empty());
    EXPECT_EQ(Requests("release")[0].toObject()["json"].toObject()["id"].toString(), evilId);

    // A configured address is data too (it simply does not answer).
    InstrumentList other;
    other.SetZrsIp(evilHost);
    other.SetApp(kApp);
    prompts.defaultMessageAnswer = mrIgnore;
    other.Initialize(engine);
    EXPECT_EQ(engine.Eval("app_adapter.zrs_ip").text, evilHost);
    EXPECT_EQ(engine.Eval("hacked").intValue, 0);
}

TEST_F(InstrumentListTest, RefreshTable)
{
    Devices({Dev("QL1.a", "Pellix A", 1), Dev("QL2.b", "Pellix B", 2, "Other - op-2 - PC-2"),
             Dev("QL3.c", "Twin", 6), Dev("QL4.d", "Twin", 4)});
    Init();
    // Items with their state icons; nothing chosen before, so the first.
    EXPECT_EQ(Texts(), QStringList({"Pellix A", "Pellix B", "Twin", "Twin"}));
    EXPECT_EQ(Icons(), (std::vector<int>{1, 2, 6, 4}));
    EXPECT_EQ(list.ComboItemIndex(), 0);
    EXPECT_EQ(list.MarkedInstruments().DevIds, QStringList{"QL1.a"});
    EXPECT_EQ(list.ComboHint(), "Choose a measuring device");

    // An occupied device names its holder in the hint.
    list.SelectComboItem(1);
    EXPECT_EQ(list.ComboHint(), "Occupied by op-2 @ PC-2 with Other");
    EXPECT_TRUE(list.MarkedInstruments().Blocker.value(0).Active);

    // Two devices with one name: the chosen one stays chosen by its ID even
    // when the order changes.
    list.SelectComboItem(3);
    Devices({Dev("QL4.d", "Twin", 4), Dev("QL1.a", "Pellix A", 1), Dev("QL3.c", "Twin", 6),
             Dev("QL2.b", "Pellix B", 2, "Other - op-2 - PC-2")});
    list.GetDeviceList();
    EXPECT_EQ(list.ComboItemIndex(), 0);
    EXPECT_EQ(list.MarkedInstruments().DevIds, QStringList{"QL4.d"});
    EXPECT_EQ(list.ComboHint(), "Choose a measuring device");

    // While the list is dropped down a refresh changes nothing visible, and
    // the marked device stays the one the chosen item shows, though the same
    // place in the new list holds another device.
    const auto before = list.ComboItems();
    list.SetComboDroppedDown(true);
    Devices({Dev("QL7.y", "Seven", 1), Dev("QL8.y", "Eight", 1), Dev("QL3.c", "Twin", 6), Dev("QL4.d", "Twin", 4)});
    list.GetDeviceList();
    EXPECT_EQ(list.ComboItems(), before);
    EXPECT_EQ(list.MarkedInstruments().DevIds, QStringList{"QL4.d"});
    Devices({Dev("QL9.z", "New one", 1), Dev("QL2.b", "Pellix B", 1)});
    list.GetDeviceList();
    list.timerTimer();
    EXPECT_EQ(list.ComboItems(), before);
    EXPECT_TRUE(list.MarkedInstruments().DevIds.isEmpty());  // gone from the service
    // Choosing from the open list marks the device that item shows.
    list.SelectComboItem(3);  // "Pellix B", now second at the service
    EXPECT_EQ(list.MarkedInstruments().DevIds, QStringList{"QL2.b"});
    list.SelectComboItem(0);  // "Twin" QL4.d, chosen before
    list.SetComboDroppedDown(false);
    Devices({Dev("QL9.z", "New one", 1)});

    // The chosen device vanished: it stays as the last item, missing, chosen.
    list.GetDeviceList();
    EXPECT_EQ(Texts(), QStringList({"New one", "Twin"}));
    EXPECT_EQ(Icons(), (std::vector<int>{1, 0}));
    EXPECT_EQ(list.ComboItemIndex(), 1);
    EXPECT_TRUE(list.MarkedInstruments().DevIds.isEmpty());

    // No device at all.
    Devices({});
    list.GetDeviceList();
    EXPECT_EQ(list.ComboHint(), "No measuring device available");
    EXPECT_TRUE(list.AvailableInstruments().DevList.isEmpty());
    EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(InstrumentListTest, ReservationPerCodeAndState)
{
    QJsonObject pellix = Dev("QL123.abc.local", "Pellix 7", 1);
    pellix["ip"] = "10.0.0.7";
    pellix["port"] = 5025;
    pellix["serial_number"] = 4711;
    pellix["family"] = 1;
    pellix["type"] = 2;
    pellix["host"] = "LAB-PC-01";
    Devices({pellix, Dev("QL5.x", "Held", 1, "Other - op-2 - PC-2"), Dev("QL6.x", "Mute", 6),
             Dev("QL8.x", "Mine already", 1, kApp)});
    Init();
    int changes = 0;
    list.OnChange = [&] { ++changes; };

    // Success with error_code False: counts as 0.
    list.GetConnection("QL123.abc.local", true);
    ASSERT_EQ(list.ConnectedInstruments().size(), 1u);
    const TInstrument& i = list.ConnectedInstruments()[0];
    EXPECT_EQ(i.InstrId, "QL123");
    EXPECT_EQ(i.ComSocket, (TComSocket{5025, "10.0.0.7"}));
    EXPECT_EQ(i.SerialNumber, 4711);
    EXPECT_EQ(i.DevType, 2);
    EXPECT_EQ(i.DevName, "Pellix 7");
    EXPECT_EQ(i.Host, "LAB-PC-01");
    EXPECT_EQ(i.BaseUrl, "http://127.0.0.1:" + QString::number(server.Port()));
    EXPECT_EQ(i.Blocker, (TBlocker{false, "Corvantilex", "LAB-PC-01", "op-1"}));
    EXPECT_EQ(i.State.ReservationState, 3);
    EXPECT_GT(changes, 0);
    EXPECT_TRUE(list.ComboEnabled());
    EXPECT_EQ(list.getDeviceState("QL123.abc.local"), 3);

    // Reserving again answers 10: still one instrument.
    list.GetConnection("QL123.abc.local", true);
    EXPECT_EQ(list.ConnectedInstruments().size(), 1u);
    EXPECT_EQ(list.ErrorCode(), 10);

    // Held by someone else: the service's text is raised, the code reset and
    // the box enabled again.
    try {
        list.GetConnection("QL5.x", true);
        ADD_FAILURE() << "no error";
    } catch (const EInstrumentListError& e) {
        EXPECT_EQ(e.Text(), "Device is occupied by Other - op-2 - PC-2");
    }
    EXPECT_EQ(list.ErrorCode(), 0);
    EXPECT_TRUE(list.ComboEnabled());
    EXPECT_EQ(list.ConnectedInstruments().size(), 1u);
    // The refusal is not repeated by a later answer of another kind (which
    // is ignored and reports the held code again).
    EXPECT_NO_THROW(engine.ExecStrings({"error_code.value = None"}));

    // No answer from the device (ValueError): error 2 when asked for.
    list.GetConnection("QL6.x", true);
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.messages()[0].text, "No response! Instrument connected? Cable OK?");
    list.GetConnection("QL6.x", false);
    EXPECT_EQ(prompts.messages().size(), 1u);
    EXPECT_TRUE(list.ComboEnabled());

    // Any other failure goes to the caller, with the box enabled again.
    Fault("socket", QJsonObject{{"mode", "http500"}});
    EXPECT_THROW(list.GetConnection("QL123.abc.local", true), EPythonError);
    EXPECT_TRUE(list.ComboEnabled());

    // A device the service already holds for us answers 10 and is added.
    Fault("socket", QJsonObject{});
    list.GetConnection("QL8.x", true);
    EXPECT_EQ(list.ErrorCode(), 10);
    ASSERT_EQ(list.ConnectedInstruments().size(), 2u);
    EXPECT_EQ(list.ConnectedInstruments().back().DevId, "QL8.x");
    list.ReleaseDevId("QL8.x");

    // Code 20 is a success too.
    Fault("socket", QJsonObject{{"mode", "override"}, {"reply", QJsonObject{{"error_code", 20}}}});
    list.ReleaseDevId("QL123.abc.local");
    EXPECT_TRUE(list.ConnectedInstruments().empty());
    list.GetConnection("QL123.abc.local", true);
    EXPECT_EQ(list.ConnectedInstruments().size(), 1u);
}

TEST_F(InstrumentListTest, ReleaseRemovesTheReleasedDeviceAndDestroyReleasesAll)
{
    Devices({Dev("QL1.a", "A"), Dev("QL2.b", "B")});
    Init();
    // The main window passes the marked ID itself; the refresh inside
    // rebuilds that list.
    list.GetConnection(list.MarkedInstruments().DevIds.first(), true);
    list.GetConnection("QL2.b", true);
    ASSERT_EQ(list.ConnectedInstruments().size(), 2u);
    ASSERT_EQ(Icons(), (std::vector<int>{3, 3}));
    // Releasing the first keeps the one reserved last, and the list shows
    // it free again without waiting for the next read.
    list.ReleaseInstrument(list.ConnectedInstruments()[0]);
    ASSERT_EQ(list.ConnectedInstruments().size(), 1u);
    EXPECT_EQ(list.ConnectedInstruments()[0].DevId, "QL2.b");
    EXPECT_EQ(Icons(), (std::vector<int>{1, 3}));
    EXPECT_EQ(list.getDeviceState("QL1.a"), 1);
    // A refresh afterwards does not bring it back or drop the other.
    list.GetDeviceList();
    ASSERT_EQ(list.ConnectedInstruments().size(), 1u);

    list.GetConnection("QL1.a", true);
    // A release that fails with ValueError is ignored.
    Fault("release", QJsonObject{{"mode", "value_error"}});
    EXPECT_NO_THROW(list.ReleaseDevId("QL1.a"));
    server.Configure(QJsonObject{{"faults", QJsonObject{}}});
    list.FormDestroy();
    EXPECT_TRUE(list.ConnectedInstruments().empty());
    for (const auto& d : server.Devices()) EXPECT_TRUE(d.toObject()["holder"].isNull());
}

TEST_F(InstrumentListTest, StealReleasesTheChosenDeviceEvenWhenHeldElsewhere)
{
    Devices({Dev("QL2.b", "B", 1, "Other - op-2 - PC-2")});
    Init();
    EXPECT_EQ(list.MarkedInstruments().DevStates, QList<Integer>{2});
    list.StealChosenDeviceClick();
    EXPECT_EQ(list.AvailableInstruments().DevStates, QList<Integer>{1});
    EXPECT_EQ(Requests("release").size(), 1);
}

TEST_F(InstrumentListTest, DestructorReleasesAndSwallowsFailures)
{
    Devices({Dev("QL1.a", "A")});
    auto make = [&](InstrumentList& l) {
        l.SetZrsIp("127.0.0.1");
        l.SetZrsPort(QString::number(server.Port()));
        l.SetApp(kApp);
        ASSERT_TRUE(l.Initialize(engine));
        l.GetConnection("QL1.a", true);
        ASSERT_EQ(l.ConnectedInstruments().size(), 1u);
    };
    int callsOnTheWayOut = 0;
    bool destroying = false;
    {
        InstrumentList local;
        make(local);
        local.OnChange = [&] { callsOnTheWayOut += destroying ? 1 : 0; };
        destroying = true;
    }
    EXPECT_EQ(Requests("release").size(), 1);
    EXPECT_TRUE(server.Devices()[0].toObject()["holder"].isNull());
    EXPECT_EQ(callsOnTheWayOut, 0);  // its owner is going away too

    {
        InstrumentList local;
        make(local);
        Fault("release", QJsonObject{{"mode", "http500"}});
    }  // must not throw
    EXPECT_EQ(Requests("release").size(), 2);
}

class ServiceDownTest : public InstrumentListTest {
protected:
    void SetUp() override
    {
        InstrumentListTest::SetUp();
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        deadPort = closed.serverPort();
        closed.close();
        list.SetZrsPort(QString::number(deadPort));
    }
    quint16 deadPort = 0;
};

TEST_F(ServiceDownTest, AbortStopsTheRefreshForGood)
{
    prompts.messageAnswers = {mrAbort};
    list.SetTimerEnabled(true);
    Init();
    ASSERT_EQ(prompts.messages().size(), 1u);
    const auto messages = prompts.messages();
    const auto& m = messages[0];
    EXPECT_EQ(m.buttons, TMsgDlgButtons(mbAbort | mbIgnore));
    EXPECT_EQ(m.defaultButton, mbAbort);
    EXPECT_EQ(m.type, TMsgDlgType::mtError);
    EXPECT_TRUE(m.text.startsWith("Error acquiring the list of connected instruments.\n\nThe Tovek Registration "
                                  "Server Service that is required to connect to Tovek instruments is not running.\n\n"));
    EXPECT_TRUE(m.text.contains("Start the Tovek Registration Server Service"));
    EXPECT_FALSE(m.text.contains("download"));
    EXPECT_FALSE(list.TimerEnabled());
    list.SetTimerEnabled(true);  // the main window switching it on again
    EXPECT_FALSE(list.TimerEnabled());
    list.timer().start();  // or starting it directly
    list.timerTimer();
    EXPECT_FALSE(list.TimerEnabled());
    EXPECT_EQ(prompts.messages().size(), 1u);
    EXPECT_TRUE(list.ComboItems().empty());
    EXPECT_EQ(list.ComboHint(), "No measuring device available");

    // The user opens the list once the service runs, then it stops again:
    // after Abort nothing of the old list stays marked.
    engine.ExecStrings({"app_adapter.zrs_port = " + QString::number(server.Port())});
    Devices({Dev("QL1.a", "A")});
    list.cbbInstrumentsDropDown();
    ASSERT_EQ(list.MarkedInstruments().DevIds, QStringList{"QL1.a"});
    engine.ExecStrings({"app_adapter.zrs_port = " + QString::number(deadPort)});
    prompts.messageAnswers = {mrAbort};
    list.cbbInstrumentsDropDown();
    EXPECT_EQ(prompts.messages().size(), 2u);
    EXPECT_TRUE(list.MarkedInstruments().DevIds.isEmpty());
    EXPECT_TRUE(list.MarkedInstruments().DevList.isEmpty());
    EXPECT_TRUE(list.MarkedInstruments().DevStates.isEmpty());
    EXPECT_FALSE(list.TimerEnabled());
}

TEST_F(ServiceDownTest, IgnoreAsksOnceAndAgainAfterTheServiceCameBack)
{
    prompts.defaultMessageAnswer = mrIgnore;
    list.SetTimerEnabled(true);
    Init();
    EXPECT_EQ(prompts.messages().size(), 1u);
    for (int i = 0; i < 3; ++i) list.timerTimer();
    list.cbbInstrumentsDropDown();
    EXPECT_EQ(prompts.messages().size(), 1u);
    EXPECT_TRUE(list.TimerEnabled());

    // Back, then down again: one new question.
    list.SetZrsPort(QString::number(server.Port()));
    engine.ExecStrings({"app_adapter.zrs_port = " + QString::number(server.Port())});
    Devices({Dev("QL1.a", "A")});
    list.GetDeviceList();
    EXPECT_EQ(list.AvailableInstruments().DevIds, QStringList{"QL1.a"});
    engine.ExecStrings({"app_adapter.zrs_port = " + QString::number(deadPort)});
    list.GetDeviceList();
    list.timerTimer();
    EXPECT_EQ(prompts.messages().size(), 2u);
    // Ignore leaves the last list as it was.
    EXPECT_EQ(list.AvailableInstruments().DevIds, QStringList{"QL1.a"});
}

TEST_F(ServiceDownTest, AReservationWithTheServiceDownIsToldInOurWords)
{
    // "Ignore" to the question, then Get data: the package's
    // "<urlopen error [Errno 111] Connection refused>" is not for the user.
    prompts.defaultMessageAnswer = mrIgnore;
    Init();
    std::exception_ptr failure;
    try {
        list.GetConnection("QL1.a", true);
    } catch (...) {
        failure = std::current_exception();
    }
    ASSERT_TRUE(failure);
    const auto text = [&] {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            return InstrumentList::ErrorTextOf(e);
        }
    };
    EXPECT_EQ(text(), "The Tovek Registration Server Service could not be reached. Make sure it is running, then try again.");
    Localizer localizer;
    ASSERT_TRUE(localizer.LoadCatalogue(QStringLiteral(CVX_BIN_DIR "/Corvantilex_Languages.i18n")));
    localizer.SetCultureIndex(localizer.IndexOfCulture("de"));
    EXPECT_EQ(text(), QString::fromUtf8("Der Dienst Tovek Registration Server ist nicht erreichbar. Stellen Sie "
                                        "sicher, dass er läuft, und versuchen Sie es dann erneut."));
    EXPECT_TRUE(list.ComboEnabled());
}

TEST(InstrumentListRules, ServiceFailuresAreToldInASentenceOfOurs)
{
    const QString unreachable =
        QStringLiteral("The Tovek Registration Server Service could not be reached. Make sure it is running, then try again.");
    const QString failed = QStringLiteral("The Tovek Registration Server Service could not carry out the request. Please try again.");
    struct Case {
        const char* what;
        std::function<void()> raise;
        QString text;
    } cases[] = {
        {"refused connection",
         [] { throw EPythonError("URLError", "<urlopen error [Errno 111] Connection refused>", "", false); }, unreachable},
        {"connection reset", [] { throw EPythonError("ConnectionResetError", "[Errno 104] Connection reset by peer", "", false); },
         unreachable},
        {"unknown host", [] { throw EPythonError("gaierror", "[Errno -2] Name or service not known", "", false); }, unreachable},
        {"server error", [] { throw EPythonError("HTTPError", "HTTP Error 500: Internal Server Error", "", false); }, failed},
        {"odd reply", [] { throw EPythonError("KeyError", "'error_code'", "", false); },
         QStringLiteral("The registration service answered in a form this program cannot read")},
        {"time-out", [] { throw EPythonError("TimeoutError", "timed out", "", false, true); },
         QStringLiteral("The Tovek Registration Server Service did not answer in time. Please try again.")},
        {"no answer from the device", [] { throw EPythonError("ValueError", "no answer", "", true); }, ErrorMessageText(2)},
        {"refusal in the service's words", [] { throw EInstrumentListError("Device is occupied"); },
         QStringLiteral("Device is occupied")},
        {"refusal without words", [] { throw EInstrumentListError(""); },
         QStringLiteral("The Tovek Registration Server Service refused the request.")},
    };
    for (const Case& c : cases) {
        try {
            c.raise();
        } catch (const std::exception& e) {
            EXPECT_EQ(InstrumentList::ErrorTextOf(e), c.text) << c.what;
        }
    }
}

TEST_F(ServiceDownTest, RefreshWaitsWhileTheQuestionIsOpen)
{
    int questions = 0;
    int scriptsDuringQuestion = -1;
    list.OnError = [&](QObject*, const QString&, TMsgDlgButtons options, int& answer) {
        ++questions;
        EXPECT_EQ(options, TMsgDlgButtons(mbAbort | mbIgnore));
        EXPECT_TRUE(list.ServiceQuestionOpen());
        const auto before = scripts.size();
        list.timerTimer();  // timer events arriving while the box is open
        list.GetDeviceList();
        scriptsDuringQuestion = int(scripts.size() - before);
        answer = mrIgnore;
    };
    Init();
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(scriptsDuringQuestion, 0);
    EXPECT_FALSE(list.ServiceQuestionOpen());
    EXPECT_TRUE(prompts.messages().empty());  // the owner showed it
}

TEST_F(InstrumentListTest, ATimedOutServiceIsSlowNotGone)
{
    // The package gives up after its time-out: the service was reached but
    // did not answer. The list stays, no "not running" question comes, the
    // hint says slow; the next answer clears it.
    Devices({Dev("QL1.a", "A", 2, "Other - op-2 - PC-2")});
    Init();
    ASSERT_EQ(list.AvailableInstruments().DevIds, QStringList{"QL1.a"});
    engine.ExecStrings({"app_adapter.timeout = 0.3"});
    Fault("devices", QJsonObject{{"mode", "hang"}, {"seconds", 1}});
    list.SetTimerEnabled(true);
    list.GetDeviceList();
    EXPECT_TRUE(list.ServiceSlow());
    EXPECT_TRUE(list.ComboHint().contains("slow to answer"));
    EXPECT_TRUE(prompts.messages().empty());
    EXPECT_EQ(list.AvailableInstruments().DevIds, QStringList{"QL1.a"});
    EXPECT_TRUE(list.TimerEnabled());
    // So is a reservation that times out: reported, and the service slow.
    Fault("socket", QJsonObject{{"mode", "hang"}, {"seconds", 1}});
    try {
        list.GetConnection("QL1.a", true);
        ADD_FAILURE() << "no time-out";
    } catch (const EPythonError& e) {
        EXPECT_TRUE(e.IsTimeout());
        // Told in words a user understands, not the package's "timed out".
        EXPECT_EQ(InstrumentList::ErrorTextOf(e),
                  "The Tovek Registration Server Service did not answer in time. Please try again.");
    }
    EXPECT_TRUE(list.ServiceSlow());
    EXPECT_TRUE(list.ComboEnabled());

    ASSERT_TRUE(server.Configure(QJsonObject{{"faults", QJsonObject()}}));
    list.GetDeviceList();
    EXPECT_FALSE(list.ServiceSlow());
    EXPECT_EQ(list.ComboHint(), "Occupied by op-2 @ PC-2 with Other");
    EXPECT_TRUE(prompts.messages().empty());
    list.SetTimerEnabled(false);
    engine.ExecStrings({"app_adapter.timeout = 10"});
}

TEST_F(InstrumentListTest, ReservationAnswersThatCannotBeReadAreToldAsSuch)
{
    // Not JSON, a field missing, a value of another type than the service's:
    // never "no answer from the device", never a success with 0 or the value
    // held before, nothing connected.
    const QString unreadable = QStringLiteral("The registration service answered in a form this program cannot read");
    QJsonObject device = Dev("QL1.a", "A");
    device["port"] = 5025;
    device["serial_number"] = 4711;
    Devices({device});
    Init();
    const auto override = [](const QJsonObject& reply) { return QJsonObject{{"mode", "override"}, {"reply", reply}}; };
    struct Case {
        const char* what;
        QJsonObject fault;
    };
    const Case cases[] = {
        {"not JSON", QJsonObject{{"mode", "non_json"}}},
        {"error code E5", override({{"error_code", "E5"}, {"active", false}})},
        {"error code E5 while active", override({{"error_code", "E5"}})},
        {"error code null", override({{"error_code", QJsonValue()}})},
        {"error code a blank text", override({{"error_code", ""}})},
        {"port a text", override({{"port", "abc"}})},
        {"serial number a text", override({{"serial_number", "x12"}})},
        {"family a text", override({{"family", "1"}})},
        {"ip a number", override({{"ip", 127}})},
        {"no active field", QJsonObject{{"mode", "drop"}, {"keys", QJsonArray{"active"}}}},
        {"no port field", QJsonObject{{"mode", "drop"}, {"keys", QJsonArray{"port"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fault("socket", c.fault);
        std::exception_ptr failure;
        try {
            list.GetConnection("QL1.a", true);
        } catch (...) {
            failure = std::current_exception();
        }
        ASSERT_TRUE(failure);
        try {
            std::rethrow_exception(failure);
        } catch (const EUnreadableAnswer& e) {
            EXPECT_EQ(InstrumentList::ErrorTextOf(e), unreadable);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "told as: " << InstrumentList::ErrorTextOf(e).toStdString();
        }
        EXPECT_TRUE(list.ConnectedInstruments().empty());
        EXPECT_TRUE(prompts.messages().empty());  // no "No response!" box
        EXPECT_TRUE(list.ComboEnabled());
        Fault("socket", QJsonObject{});
        // Whatever the service did with the request, it is given back.
        list.ReleaseDevId("QL1.a");
    }

    // A release answer of another type is no success either.
    Fault("release", override({{"error_code", "E5"}}));
    list.GetConnection("QL1.a", true);
    ASSERT_EQ(list.ConnectedInstruments().size(), 1u);
    EXPECT_THROW(list.ReleaseDevId("QL1.a"), EUnreadableAnswer);
    EXPECT_EQ(list.ConnectedInstruments().size(), 1u);
    // A release promises no error text: none at all is read as ever.
    Fault("release", override({{"error", QJsonValue()}}));
    list.ReleaseDevId("QL1.a");
    EXPECT_TRUE(list.ConnectedInstruments().empty());
}

TEST_F(InstrumentListTest, DeviceListsThatCannotBeReadAreToldOnceNotAsAServiceDown)
{
    const QString unreadable = QStringLiteral("The registration service answered in a form this program cannot read");
    Devices({Dev("QL1.a", "A"), Dev("QL2.b", "B")});
    Init();
    const QStringList before = list.AvailableInstruments().DevIds;
    struct Case {
        const char* what;
        QJsonObject fault;
    };
    const Case cases[] = {
        {"not JSON", QJsonObject{{"mode", "non_json"}}},
        {"no holders", QJsonObject{{"mode", "drop"}, {"keys", QJsonArray{"holders"}}}},
        {"a state that is no number", QJsonObject{{"mode", "override"}, {"reply", QJsonObject{{"states", QJsonArray{"1", "x"}}}}}},
        {"names that are no texts", QJsonObject{{"mode", "override"}, {"reply", QJsonObject{{"names", QJsonArray{1, 2}}}}}},
        {"a holder missing a field",
         QJsonObject{{"mode", "override"},
                     {"reply", QJsonObject{{"holders", QJsonArray{QJsonArray{"False", "", ""}, QJsonArray{"False", "", "", ""}}}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fault("devices", c.fault);
        prompts.log.clear();
        list.GetDeviceList();
        list.timerTimer();  // told once, not at every refresh
        ASSERT_EQ(prompts.messages().size(), 1u);
        EXPECT_EQ(prompts.messages()[0].text, unreadable);
        EXPECT_EQ(prompts.messages()[0].buttons, TMsgDlgButtons(mbOK));
        // The last readable list stays; the refresh goes on.
        EXPECT_EQ(list.AvailableInstruments().DevIds, before);
        EXPECT_EQ(Texts(), QStringList({"A", "B"}));
        EXPECT_FALSE(list.ServiceSlow());
        // A readable list ends the spell: the next unreadable one is told again.
        Fault("devices", QJsonObject{});
        list.GetDeviceList();
    }
}

TEST_F(InstrumentListTest, AReservationGrantedAfterTheProgramStoppedWaitingIsGivenBack)
{
    // The service takes longer than the package waits, then reserves the
    // device for this program after all.
    Devices({Dev("QL1.a", "A"), Dev("QL2.b", "B", 1, "Other - op-2 - PC-2")});
    Init();
    engine.ExecStrings({"app_adapter.timeout = 0.3"});
    const auto lateGrant = [&] {
        Fault("socket", QJsonObject{{"mode", "delay"}, {"seconds", 1.2}});
        EXPECT_THROW(list.GetConnection("QL1.a", true), EPythonError);
        EXPECT_EQ(list.AbandonedReservations(), QStringList{"QL1.a"});
        Fault("socket", QJsonObject{});
    };
    const auto holder = [&](const QString& id) {
        for (const auto& d : server.Devices())
            if (d.toObject()["id"].toString() == id) return d.toObject()["holder"].toString();
        return QString();
    };
    const auto waitForHolder = [&](const QString& who) {
        QElapsedTimer t;
        t.start();
        while (holder("QL1.a") != who && t.elapsed() < 5000) QThread::msleep(20);
        return holder("QL1.a") == who;
    };
    lateGrant();
    // Not yet granted: a refresh leaves it be.
    list.GetDeviceList();
    EXPECT_TRUE(Requests("release").isEmpty());
    // Granted: the next list shows it held for us, and it is given back.
    ASSERT_TRUE(waitForHolder(kApp));
    list.GetDeviceList();
    EXPECT_EQ(Requests("release").size(), 1);
    EXPECT_TRUE(holder("QL1.a").isEmpty());
    EXPECT_TRUE(list.ConnectedInstruments().empty());
    EXPECT_TRUE(list.AbandonedReservations().isEmpty());
    // Another's reservation is never given back, though its request failed.
    EXPECT_THROW(list.GetConnection("QL2.b", true), EInstrumentListError);
    list.GetDeviceList();
    EXPECT_EQ(holder("QL2.b"), "Other - op-2 - PC-2");

    // Asked for again before the refresh: that request has it, nothing is
    // given back under it.
    lateGrant();
    ASSERT_TRUE(waitForHolder(kApp));
    list.GetConnection("QL1.a", true);
    ASSERT_EQ(list.ConnectedInstruments().size(), 1u);
    EXPECT_TRUE(list.AbandonedReservations().isEmpty());
    list.GetDeviceList();
    EXPECT_EQ(holder("QL1.a"), kApp);
    list.ReleaseDevId("QL1.a");

    // At the end, at the latest, also when no refresh came in between.
    server.ClearLog();
    {
        InstrumentList local;
        local.SetZrsIp("127.0.0.1");
        local.SetZrsPort(QString::number(server.Port()));
        local.SetApp(kApp);
        ASSERT_TRUE(local.Initialize(engine));
        Fault("socket", QJsonObject{{"mode", "delay"}, {"seconds", 1.2}});
        EXPECT_THROW(local.GetConnection("QL1.a", true), EPythonError);
        Fault("socket", QJsonObject{});
        ASSERT_TRUE(waitForHolder(kApp));
    }
    EXPECT_TRUE(holder("QL1.a").isEmpty());
    EXPECT_EQ(Requests("release").size(), 1);
    engine.ExecStrings({"app_adapter.timeout = 10"});
}

TEST_F(InstrumentListTest, MissingPackageShowsAMessageAndLeavesAnEmptyList)
{
    engine.ExecStrings({"import sys", "_saved = {k: sys.modules.pop(k) for k in list(sys.modules) if k.startswith('app_adapter')}",
                        "sys.modules['app_adapter'] = None"});
    Devices({Dev("QL1.a", "A")});
    EXPECT_FALSE(list.Initialize(engine));
    engine.ExecStrings({"del sys.modules['app_adapter']", "sys.modules.update(_saved)"});
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_TRUE(prompts.messages()[0].text.contains("app_adapter"));
    EXPECT_TRUE(list.ComboItems().empty());
    EXPECT_EQ(list.ComboHint(), "No measuring device available");
    // Nothing else runs against a package that is not there.
    scripts.clear();
    list.GetDeviceList();
    list.GetConnection("QL1.a", true);
    list.ScanClick();
    EXPECT_TRUE(scripts.isEmpty());
    EXPECT_TRUE(list.ComboEnabled());
}

TEST_F(InstrumentListTest, ValuesOfTheWrongKindAreIgnored)
{
    Devices({Dev("QL1.a", "A", 1)});
    Init();
    engine.ExecStrings({"dev_list.value = 'not a list'", "dev_states.value = 7", "port.value = 'x'",
                        "ip.value = 5", "dev_blocker.value = [('True',)]"});
    EXPECT_EQ(list.AvailableInstruments().DevList, QStringList{"A"});
    EXPECT_EQ(list.AvailableInstruments().DevStates, QList<Integer>{1});
    ASSERT_EQ(list.AvailableInstruments().Blocker.size(), 1);
    EXPECT_TRUE(list.AvailableInstruments().Blocker[0].Active);
    EXPECT_TRUE(list.AvailableInstruments().Blocker[0].User.isEmpty());
}

TEST_F(InstrumentListTest, APortOutsideTheTcpRangeIsNeverUsed)
{
    for (int port : {70000, -1}) {
        QJsonObject d = Dev("QL1.a", "A");
        d["port"] = port;
        Devices({d});
        InstrumentList l;
        l.SetZrsIp("127.0.0.1");
        l.SetZrsPort(QString::number(server.Port()));
        l.SetApp(kApp);
        ASSERT_TRUE(l.Initialize(engine));
        l.GetConnection("QL1.a", true);
        ASSERT_EQ(l.ConnectedInstruments().size(), 1u);
        EXPECT_EQ(l.ConnectedInstruments()[0].ComSocket.ComPort, 0) << port;
    }
}

TEST_F(InstrumentListTest, TimerRefreshesUnlessDroppedDown)
{
    Devices({Dev("QL1.a", "A")});
    Init();
    list.Timings().SetRefreshMs(30);
    list.SetTimerEnabled(true);
    auto pump = [](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    scripts.clear();
    pump(200);
    EXPECT_GE(scripts.size(), 2);
    list.SetComboDroppedDown(true);
    scripts.clear();
    pump(150);
    EXPECT_TRUE(scripts.isEmpty());
    list.SetTimerEnabled(false);
}

TEST_F(InstrumentListTest, NoTimerRefreshInsideARunningConversation)
{
    // The main window starts a download from OnChange, inside the
    // reservation script; the download lets timer events in.
    Devices({Dev("QL1.a", "A")});
    Init();
    int scriptsFromTimer = -1;
    bool explicitRefreshWorked = false;
    list.OnChange = [&] {
        if (scriptsFromTimer >= 0 || list.ConnectedInstruments().empty()) return;
        const auto before = scripts.size();
        list.timerTimer();
        scriptsFromTimer = int(scripts.size() - before);
        list.GetDeviceList();  // an explicit call still runs
        explicitRefreshWorked = scripts.size() > before;
    };
    list.GetConnection("QL1.a", true);
    EXPECT_EQ(scriptsFromTimer, 0);
    EXPECT_TRUE(explicitRefreshWorked);
    ASSERT_EQ(list.ConnectedInstruments().size(), 1u);
    // Outside a script the timer refreshes again.
    list.OnChange = nullptr;
    scripts.clear();
    list.timerTimer();
    EXPECT_EQ(scripts.size(), 1);
}

TEST_F(InstrumentListTest, AnEngineGoneFirstIsNeverCalled)
{
    Devices({Dev("QL1.a", "A")});
    auto shortLived = std::make_unique<StandInEngine>();
    shortLived->SetScriptObserver([this](const QString& s) { scripts << s; });
    {
        InstrumentList local;
        local.SetZrsIp("127.0.0.1");
        local.SetZrsPort(QString::number(server.Port()));
        local.SetApp(kApp);
        ASSERT_TRUE(local.Initialize(*shortLived));
        local.GetConnection("QL1.a", true);
        ASSERT_EQ(local.ConnectedInstruments().size(), 1u);
        shortLived.reset();  // an owner that tore its engine down first
        scripts.clear();
        local.GetDeviceList();
        local.ScanClick();
        local.StealChosenDeviceClick();
    }  // the destructor must not run a release through the dead engine
    EXPECT_TRUE(scripts.isEmpty());
    EXPECT_TRUE(prompts.messages().empty());
}

TEST(InstrumentListRules, QueriesAndNameParts)
{
    EXPECT_EQ(InstrumentList::InstrIdOf("QL123.abc.local"), "QL123");
    EXPECT_EQ(InstrumentList::InstrIdOf(" QL9 .x"), "QL9");
    EXPECT_EQ(InstrumentList::InstrIdOf("nodot"), "nodot");
    EXPECT_EQ(InstrumentList::InstrIdOf(""), "");

    struct Case {
        const char* app;
        TBlocker expect;
    };
    const Case cases[] = {
        {"Corvantilex - op-1 - LAB-PC-01", {false, "Corvantilex", "LAB-PC-01", "op-1"}},
        {"Corvantilex -  anna - maria  - pc-2", {false, "Corvantilex", "pc-2", "anna - maria"}},
        {"Corvantilex - op", {false, "Corvantilex", "", "op"}},
        {"Corvantilex", {false, "Corvantilex", "", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(InstrumentList::BlockerOfApp(c.app), c.expect) << c.app;

    EXPECT_EQ(InstrumentList::IconOfState(0), 0);
    EXPECT_EQ(InstrumentList::IconOfState(7), 7);
    EXPECT_EQ(InstrumentList::IconOfState(9), 4);
    EXPECT_EQ(InstrumentList::IconOfState(-1), 4);

    InstrumentList l;
    l.SetZrsPort("8008");
    EXPECT_EQ(l.ZrsPort(), "8008");
    l.SetZrsPort("80x");
    EXPECT_EQ(l.ZrsPort(), "0");
}

TEST_F(InstrumentListTest, QueriesOverTheAvailableList)
{
    Devices({Dev("QL1.a", "A", 1), Dev("QL1.b", "A2", 4), Dev("QL2.c", "B", 6), Dev("QL3.d", "C", 2, "X - y - z")});
    Init();
    EXPECT_TRUE(list.isAvailable("QL2.c"));
    EXPECT_FALSE(list.isAvailable("QL2"));
    EXPECT_EQ(list.InstrIdToDevId("QL1"), "QL1.b");  // the last one
    EXPECT_EQ(list.InstrIdToDevId("QL7"), "");
    EXPECT_EQ(list.getDeviceState("QL1.a"), 1);
    EXPECT_EQ(list.getDeviceState("QL1.b"), 0);  // greyed out counts as none
    EXPECT_EQ(list.getDeviceState("QL2.c"), 6);
    EXPECT_EQ(list.getDeviceState("QL3.d"), 2);
    EXPECT_EQ(list.getDeviceState("nope"), 0);
    const auto one = list.getInstrument("QL3.d");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].DevName, "C");
    EXPECT_EQ(one[0].Blocker.User, "y");
    EXPECT_TRUE(list.getInstrument("nope").empty());
}

}  // namespace
