// The Pellix set-up window against the simulated monitor: what each model
// offers, what OK writes and in which order, the confirmations, the WLAN
// checks, and the clock setting through the registration-server stand-in.
#include "Errors.h"
#include "FakePrompts.h"
#include "Format.h"
#include "Localizer.h"
#include "ModelTable.h"
#include "PellixControlLogic.h"
#include "PellixControlPanel.h"
#include "PellixSimulator.h"
#include "RegServerApi.h"
#include "RegServerStandIn.h"
#include "TcpIpAccess.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QThread>
#include <QTreeWidgetItem>

#include <QKeyEvent>

#include <algorithm>
#include <functional>
#include <map>

namespace {

using Cmds = std::vector<int>;
using namespace std::string_literals;

// Polls the condition and gives the Qt event loop up to 20 ms per round, plus a 1 ms sleep, so
// that timers, signals and socket data can arrive between checks. It returns false once more than
// ms milliseconds (5000 by default) have passed without the condition holding, so a test can
// ASSERT on the result instead of hanging.
bool WaitFor(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Display-free rules

QString Describe(const TPlxWindowLayout& l)
{
    // Names are looked up by category index, so their order must match the order of NodeEnabled.
    // The result is the disabled pages, then " | ", then the short names of hidden controls, so
    // one string per model stands for its whole layout.
    static const char* names[] = {"Start", "Info",  "Lock",  "Intervals", "Alarms", "Units",
                                  "Pump",  "Radon", "Lucas", "WiFi",      "Modbus"};
    QStringList off;
    for (int i = 0; i < plxCategoryCount; ++i)
        if (!l.NodeEnabled[i]) off << names[i];
    QStringList hidden;
    if (!l.StartVisible) hidden << "start";
    if (!l.StopVisible) hidden << "stop";
    if (!l.OneHourVisible) hidden << "1h";
    if (!l.ThreeHourVisible) hidden << "3h";
    if (!l.IntervalGroupVisible) hidden << "minutes";
    if (!l.BatteryVisible) hidden << "battery";
    if (!l.RecentVisible) hidden << "recent";
    if (!l.BuzzerVisible) hidden << "buzzer";
    if (!l.BaudGroupVisible) hidden << "baud";
    if (!l.ModbusPageEnabled) hidden << "modbus-page";
    // With nothing disabled and nothing hidden the result is " | ", as the last two cases expect.
    return off.join(' ') + " | " + hidden.join(' ');
}

// Type 4 shows one model changing with version and setup word: at version 25 with setup word 0 the
// Modbus page is off. Setting 0x80 turns it on, and version 19 has it on even with setup word 0.
TEST(PellixWindowLayout, EachModelOffersItsPagesAndButtons)
{
    const struct {
        int type, sw;
        Word setup;
        const char* expected;
    } cases[] = {
        {1, 5, 0, "Info Alarms Units Pump Radon Lucas WiFi Modbus | start stop minutes"},
        {2, 5, 0, "Alarms Units Pump Radon Lucas WiFi Modbus | start stop minutes recent"},
        {3, 9, 0, "Alarms Pump Radon Lucas WiFi Modbus | start stop 1h 3h buzzer"},
        {3, 5, 0, "Alarms Pump Radon Lucas WiFi Modbus | start stop 1h 3h recent buzzer"},
        {3, 10, 0, "Pump Radon Lucas WiFi Modbus | start stop 1h 3h buzzer"},
        {4, 25, 0, "Lucas WiFi Modbus | 1h 3h baud modbus-page"},
        {4, 25, 0x80, "Lucas WiFi | 1h 3h baud"},
        {4, 19, 0, "Lucas WiFi | 1h 3h baud"},
        {10, 6, 0, "Lucas WiFi | 1h 3h recent baud"},
        {5, 1, 0, "Alarms Pump Radon WiFi Modbus | start stop 1h 3h recent"},
        {6, 8, 0, "Pump Lucas WiFi Modbus | 1h 3h recent"},
        {6, 9, 0, "Pump Lucas WiFi Modbus | 1h 3h"},
        {8, 1, 0, "Intervals Alarms Pump Radon Lucas WiFi Modbus | start stop battery"},
        {12, 1, 0, "Pump Radon Lucas WiFi Modbus | start stop 1h 3h buzzer"},
        {15, 1, 0, "Lock Pump Radon Lucas | start stop 1h 3h buzzer"},
        {18, 1, 0, "Pump Radon Lucas Modbus | start stop 1h 3h buzzer"},
        {21, 1, 0, "Lock Pump Radon Lucas WiFi Modbus | start stop 1h 3h buzzer"},
        {23, 1, 0, " | "},
        {0, 0, 0, " | "},
    };
    // The version is narrowed to a Byte as the layout takes it, and a failure prints the type and
    // version of the case.
    for (const auto& c : cases)
        EXPECT_EQ(Describe(PlxWindowLayout(c.type, Byte(c.sw), c.setup)), QString::fromLatin1(c.expected))
            << "type " << c.type << " sw " << c.sw;
}

TEST(PellixWindowLogic, SetupWordKeepsTheLowByteAndWritesTheHighByteAsZero)
{
    // Every low byte survives a decode and an encode unchanged.
    for (unsigned w = 0; w < 256; ++w) EXPECT_EQ(EncodeSetupWord(DecodeSetupWord(Word(w))), w);
    // With 0xFF in the high byte the decode equals that of 0x6E alone, and the encode gives back
    // 0x6E, so the high byte is dropped.
    const TPlxSetupChoice c = DecodeSetupWord(0xFF00 | 0x6E);
    EXPECT_EQ(c, (TPlxSetupChoice{2, true, true, false, 3, false}));
    EXPECT_EQ(EncodeSetupWord(c), 0x6E);
}

TEST(PellixWindowLogic, AlarmLevelTextsAreWholeBecquerelOrPlainPicocurie)
{
    // The US text is the level times 0.027, so 300 Bq/m³ gives 8.1. The SI text is the whole
    // number itself.
    EXPECT_EQ(AlarmLevelText(300, true), "8.1");
    EXPECT_EQ(AlarmLevelText(300, false), "300");

    // -1: refused.
    const struct {
        const char* text;
        bool us;
        // The expected stored level, with -1 for refused. SI texts must be whole numbers, so
        // "250.5" is refused, while "-0" gives 0 and " 300 " is trimmed to 300.
        long long level;
    } cases[] = {{"abc", false, -1},      {"abc", true, -1},        {"", false, -1},          {"5.4", true, 200},
                 {"5.5", true, 204},      {"250.5", false, -1},     {"12.5", true, 463},      {" 300 ", false, 300},
                 {"1e2", false, -1},      {"1e2", true, -1},        {"nan", false, -1},       {"inf", true, -1},
                 {"4,0", true, -1},       {"0x10", false, -1},      {"-0", false, 0},         {"-1", false, -1},
                 {"-0.1", true, -1},      {"-0.01", true, -1},      {"2147483647", false, 2147483647}, {"2147483648", false, -1},
                 {"57982058.4", true, 2147483644},  {"57982058.5", true, -1}};
    // The US cases fit a factor of 1000/27 with rounding to the nearest level: 5.4 gives 200, 5.5
    // gives 203.7 → 204, and 12.5 gives 462.96 → 463. 57982058.4 gives 2147483644, while
    // 57982058.5 would pass 2147483647 and is refused.
    for (const auto& c : cases)
        EXPECT_EQ(AlarmLevelFromText(c.text, c.us).value_or(-1), c.level) << c.text << " us=" << c.us;
    // The US maximum is 2147483647 × 0.027 = 57982058.47 cut to one decimal. Rounding up to .5
    // would give a text that the parser refuses.
    EXPECT_EQ(MaxAlarmLevelText(false), "2147483647");
    EXPECT_EQ(MaxAlarmLevelText(true), "57982058.4");
}

TEST(PellixWindowLogic, BusAddressStaysOnTheSideOfTheCalibrationFormItWasReadIn)
{
    // For qtx the range depends on the version byte passed in: below 3 it is 1 to 2, and from 3 on
    // it is 3 to 255. For quillon it is 1 to 255 whatever the version.
    const TPlxWindowLayout qtx = PlxWindowLayout(4, 19, 0x80);
    const TPlxWindowLayout quillon = PlxWindowLayout(14, 30, 0);
    const struct {
        const TPlxWindowLayout& layout;
        int sw;
        int min, max;
    } cases[] = {{qtx, 0, 1, 2}, {qtx, 2, 1, 2}, {qtx, 3, 3, 255}, {qtx, 200, 3, 255}, {quillon, 1, 1, 255},
                 {quillon, 30, 1, 255}};
    for (const auto& c : cases) {
        const TBusAddressRange r = BusAddressRange(c.layout, Byte(c.sw));
        EXPECT_EQ(r.Min, c.min) << c.sw;
        EXPECT_EQ(r.Max, c.max) << c.sw;
        // Both limits count as inside: the maximum parses, while one below the minimum and one
        // above the maximum give no value.
        EXPECT_EQ(BusAddressFromText(QString::number(c.max), r), Byte(c.max));
        EXPECT_FALSE(BusAddressFromText(QString::number(c.min - 1), r));
        EXPECT_FALSE(BusAddressFromText(QString::number(c.max + 1), r));
    }
}

TEST(PellixWindowLogic, PortsAndClockWaits)
{
    // The whole 16-bit range is accepted. Signs, empty text, trailing letters, decimals and hex
    // are refused.
    EXPECT_EQ(ParsePort("0"), Word(0));
    EXPECT_EQ(ParsePort("65535"), Word(65535));
    for (const char* bad : {"65536", "-1", "", "80a", "8.0", "0x50"}) EXPECT_FALSE(ParsePort(bad)) << bad;

    TPellixClockTimes t;
    const struct {
        const char* wait;
        int ms;
    } cases[] = {{"0", 500}, {"5", 5500}, {"\"3\"", 3500}, {"2.5", 3000}, {"abc", 500}, {"-2", 500}, {"", 500},
                 {"1e9", 3600 * 1000 + 500}};
    // By default the timer gets 1000 ms per wait second plus 500 ms: "5" gives 5500, a quoted "3"
    // gives 3500 and "2.5" gives 3000. Unreadable or negative waits count as 0, and "1e9" is
    // capped at one hour plus 500 ms.
    for (const auto& c : cases) EXPECT_EQ(ClockTimerMs(c.wait, t), c.ms) << c.wait;
    // With 10 ms per wait second and 20 ms extra, a wait of 5 gives 5 × 10 + 20 = 70. The clock
    // fixture scales its waits the same way to keep them short.
    t.SetMsPerWaitSecond(10).SetExtraMs(20);
    EXPECT_EQ(ClockTimerMs("5", t), 70);
}

TEST(PellixWindowLogic, RecentReadingsTextFollowsModelAndUnits)
{
    // Invariant settings keep the expected texts independent of the machine's locale.
    SetFormatSettings(InvariantFormatSettings());
    TPlxRecentValues v;
    v.SampleInterval = 60;
    v.TimeStamp = TRealTime{0, 30, 12, 13, 12, 2026};
    v.Radon = 123.5f;
    v.RadonError = 12;
    v.RadonAverage = 98.25f;
    v.RadonAverageError = 8;
    v.Temperature = 21.5f;
    v.Humidity = 45.0f;
    v.PresOrCO2 = 1013.25f;
    v.Tilts = 3;
    // Thoron model with pressure, SI (four significant digits leave no
    // room for the pressure's decimal).
    EXPECT_EQ(PlxRecentValuesText(4, 0, v).toStdString(),
              "Interval: 60 min\rTime stamp: 2026-12-13 12:30:00\rRadon: 124 Bq/m³ +/-12 %\r"
              "Thoron: 98 Bq/m³ +/-8 %\rTemperature: 22 °C\rrel. Humidity: 45 %rH\r"
              "bar. Pressure: 1013.0 hPa\rTilt: 3\r"s);
    // CO2 model, US units.
    v.PresOrCO2 = 845.4f;
    // Setup word 0x10 changes only the unit labels to pCi/L and °F. The values print as given
    // (124, 22), and type 9 labels its second value "Radon Avg." and adds a CO2 line.
    EXPECT_EQ(PlxRecentValuesText(9, 0x10, v).toStdString(),
              "Interval: 60 min\rTime stamp: 2026-12-13 12:30:00\rRadon: 124 pCi/L +/-12 %\r"
              "Radon Avg.: 98 pCi/L +/-8 %\rTemperature: 22 °F\rrel. Humidity: 45 %rH\rCO2: 845 ppm\rTilt: 3\r"s);
    // A model with neither second value nor pressure.
    const QString plain = PlxRecentValuesText(5, 0, v);
    EXPECT_FALSE(plain.contains("Avg.") || plain.contains("Thoron") || plain.contains("Pressure") ||
                 plain.contains("CO2"));
    // The cell voltage is printed with two decimals, so 1.234 shows as 1.23.
    EXPECT_EQ(PlxBatteryText(1.234), "Battery voltage per cell: 1.23 V");
}

// ---------------------------------------------------------------------------
// The window against the simulated monitor

class PellixWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Short transfer and drain times keep the fault tests quick. The link is handed to the
        // window before any test shows it, because showing reads the instrument through that link.
        link.Timeouts.SetTransferMs(400).SetConnectMs(2000).SetDrainQuietMs(30);
        w.SetLink(&link);
        SetFormatSettings(InvariantFormatSettings());
        // The simulator is started and connected to before any test body runs. The instrument
        // fields below make the expected title "Pellix 4, SN 4711/30 @ lab-pc" once version 30 is
        // read.
        ASSERT_TRUE(sim.Start());
        ASSERT_TRUE(TcpConnect(link, QString::fromStdString(sim.Host()), sim.Port()));
        ASSERT_TRUE(sim.WaitForConnections(1));
        w.Instrument.DevName = "Pellix 4";
        w.Instrument.SerialNumber = 4711;
        w.Instrument.Host = "lab-pc";
        w.Instrument.ComSocket.ComIp = QString::fromStdString(sim.Host());
        w.Instrument.ComSocket.ComPort = sim.Port();
    }
    void TearDown() override
    {
        // The timer is stopped and the window hidden before the link closes, so a clock wait left
        // running by a test ends with it.
        w.tmr1.stop();
        w.hide();
        TcpDisconnect(link);
        // The password must never have reached a box.
        for (const auto& e : prompts.log) {
            // password holds what Model read from the simulator, or what a test typed. An empty
            // one is skipped because every text contains the empty string.
            EXPECT_FALSE(!password.isEmpty() && e.text.contains(password)) << e.text.toStdString();
            EXPECT_FALSE(!password.isEmpty() && e.caption.contains(password));
        }
    }
    void Model(int type, int sw, Word setupWord = 0, std::int32_t alarm = 200)
    {
        // The state is changed only while the guard from sim.Lock() is held, and the guard is
        // released at the end of the method.
        auto lock = sim.Lock();
        sim.State().DeviceType = std::uint8_t(type);
        sim.State().SoftwareVersion = std::uint8_t(sw);
        sim.State().SetupWord = setupWord;
        sim.State().AlarmLevel = alarm;
        // The password is captured here so that TearDown can look for it in every shown text.
        password = QString::fromStdString(sim.State().Password);
    }
    // Shows the window (it reads the instrument) and forgets the reads.
    void Open()
    {
        // Hiding first makes show() run again, so each Open repeats the reads made on showing.
        // Clearing the log afterwards leaves only what the test step itself sends.
        w.hide();
        w.show();
        sim.ClearLog();
    }
    void Fault(int command, SimFaultKind kind, SimFrame replacement = {})
    {
        // One fault per call, aimed at a command number. Replace swaps the reply for replacement,
        // and Silence sends none.
        SimFault f;
        f.Kind = kind;
        f.Command = command;
        f.Replacement = replacement;
        sim.AddFault(f);
    }
    std::vector<PromptLogEntry> Messages() const { return prompts.messages(); }
    // Gives an empty string when no message has been shown yet.
    QString LastText() const { return prompts.messages().empty() ? QString() : prompts.messages().back().text; }
    void LeaveEdit(QLineEdit* e)
    {
        // Sends the focus-out that the window's leave-time checks react to, without moving real
        // focus.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(e, &out);
    }

    FakePrompts prompts;
    PellixSimulator sim;
    TInstrumentLink link;
    TPellixControlWindow w;
    QString password;
};

TEST_F(PellixWindowTest, WithoutALinkTheCommandsFindNoConnection)
{
    // This window never gets SetLink. Each command reports tcpNotConnected at the start of its
    // message, and nothing reaches the simulator.
    TPellixControlWindow lone;
    lone.btnStartClick();
    lone.btnCheckBatteryClick();
    EXPECT_TRUE(sim.Commands().empty());
    ASSERT_EQ(Messages().size(), 2u);
    for (const auto& m : Messages()) EXPECT_TRUE(m.text.startsWith(ErrorMessageText(tcpNotConnected)));
}

TEST_F(PellixWindowTest, ShowingReadsTheInstrumentAndFillsEveryPage)
{
    // Setup word 0x5E with level 300 on type 15. The radio checks below are what the window makes
    // of these bits, and 300 Bq/m³ shows as 8.1 pCi/L.
    Model(15, 30, 0x10 | 0x04 | 0x08 | 0x40 | 0x02, 300);
    {
        auto lock = sim.Lock();
        sim.State().UniCon[3] = 0x0501;  // bus address 5, 19200 baud
    }
    w.show();
    // Showing sends commands 12, 16 and 24 in this order and shows no message when all of them
    // succeed.
    EXPECT_EQ(sim.Commands(), (Cmds{12, 16, 24}));
    EXPECT_TRUE(prompts.log.empty());
    // The title is built from DevName, SerialNumber, the version read from the instrument and
    // Host.
    EXPECT_EQ(w.windowTitle(), "Pellix 4, SN 4711/30 @ lab-pc");
    EXPECT_EQ(w.CurrentCategory(), TCategory::Start);
    EXPECT_TRUE(w.Node(TCategory::Lock)->isDisabled());
    EXPECT_FALSE(w.Node(TCategory::Modbus)->isDisabled());
    EXPECT_FALSE(w.Node(TCategory::WiFi)->isDisabled());
    EXPECT_TRUE(w.btnStart->isHidden());
    EXPECT_TRUE(w.grpBuzzer->isHidden());
    EXPECT_FALSE(w.grpBaudRate->isHidden());
    EXPECT_EQ(w.seBusAddress->text(), "5");
    EXPECT_EQ(w.cbbBaudRate->currentText(), "19200");
    EXPECT_TRUE(w.rbFast->isChecked());
    EXPECT_TRUE(w.rbInterval->isChecked());
    EXPECT_TRUE(w.rbUS->isChecked());
    EXPECT_TRUE(w.rbSizeL->isChecked());
    EXPECT_TRUE(w.rbBuzzerPo216->isChecked());
    EXPECT_EQ(w.edtAlarmLevel->text(), "8.1");
    EXPECT_EQ(w.lblAlarmUnit->text(), "pCi/L");
    EXPECT_EQ(w.edtSampleInterval->text(), "60");
    // These WLAN values are the simulator's own defaults, since this test sets none of them.
    EXPECT_EQ(w.edtSSID->text(), "TovekNet");
    EXPECT_EQ(w.edtIPAddress->text(), "192.168.1.50");
    EXPECT_EQ(w.edtPort->text(), "50000");
    EXPECT_EQ(w.edtPassword->text(), password);
    EXPECT_EQ(w.edtPassword->echoMode(), QLineEdit::Password);
    // Filling the Modbus controls is no change by the user.
    EXPECT_FALSE(w.InitValuesChangeMarked());
}

TEST_F(PellixWindowTest, TypeOneOffersStartStopLockAndIntervalsAndOkWritesNothing)
{
    // Type 1 at version 5 offers only Start, Lock and Intervals. OK closes the window as accepted
    // without sending anything.
    Model(1, 5);
    Open();
    for (TCategory c : {TCategory::Start, TCategory::Lock, TCategory::Intervals})
        EXPECT_FALSE(w.Node(c)->isDisabled());
    for (TCategory c : {TCategory::Info, TCategory::Alarms, TCategory::Units, TCategory::Pump, TCategory::Radon,
                        TCategory::Lucas, TCategory::WiFi, TCategory::Modbus}) {
        EXPECT_TRUE(w.Node(c)->isDisabled());
        // SelectCategory returns false for a disabled page.
        EXPECT_FALSE(w.SelectCategory(c));
    }
    EXPECT_TRUE(w.btnStart->isHidden());
    EXPECT_TRUE(w.btnStop->isHidden());
    EXPECT_FALSE(w.btnSetRTC->isHidden());
    EXPECT_TRUE(w.grpSampleInterval->isHidden());
    w.btnOK->click();
    EXPECT_TRUE(sim.Commands().empty());
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(PellixWindowTest, ModbusOfTypeFourFollowsVersionAndSetupBit)
{
    // Newer software without the Modbus bit: no Modbus page, and OK keeps the bit clear.
    Model(4, 25, 0x04, 200);
    Open();
    EXPECT_TRUE(w.Node(TCategory::Modbus)->isDisabled());
    w.btnOK->click();
    EXPECT_EQ(sim.Commands(), (Cmds{15}));
    {
        auto lock = sim.Lock();
        EXPECT_EQ(sim.State().SetupWord, 0x04);
        EXPECT_EQ(sim.State().AlarmLevel, 200);
    }

    // Older software: the page is there; OK sets the bit, and merely showing
    // the page writes the init values back with the address unchanged.
    Model(4, 19, 0x04, 200);
    Open();
    // At version 19, selecting the Modbus page is enough to mark the init values as changed, which
    // is why OK then adds command 9.
    ASSERT_TRUE(w.SelectCategory(TCategory::Modbus));
    EXPECT_TRUE(w.InitValuesChangeMarked());
    EXPECT_EQ(w.seBusAddress->text(), "19");
    w.btnOK->click();
    EXPECT_EQ(sim.Commands(), (Cmds{15, 9}));
    auto lock = sim.Lock();
    // 0x84 is the 0x04 held plus the 0x80 that OK sets.
    EXPECT_EQ(sim.State().SetupWord, 0x84);
    // The third byte of the init request carries the bus address, here 19, the same as the version
    // byte it came from.
    EXPECT_EQ(sim.State().LastInitRequest.at(2), 19);
}

TEST_F(PellixWindowTest, ModbusAddressAndBaudRateGoIntoUniCon4)
{
    Model(14, 30);
    {
        auto lock = sim.Lock();
        // 0x05A6 puts address 5 in the high byte and 0xA6 in the low byte.
        sim.State().UniCon[3] = 0x05A6;
    }
    Open();
    ASSERT_TRUE(w.SelectCategory(TCategory::Modbus));
    w.seBusAddress->setText("12");
    w.cbbBaudRate->setCurrentIndex(1);
    w.btnOK->click();
    // The expected word is 12 × 256 + 0xA6 + 1 = 0x0CA7: the new address in the high byte, and
    // combo index 1 added onto the low byte read as 0xA6.
    EXPECT_EQ(sim.Commands(), (Cmds{15, 9}));
    auto lock = sim.Lock();
    // The other bits of the low byte go back as read.
    EXPECT_EQ(sim.State().UniCon[3], 12 * 256 + 0xA6 + 1);
}

TEST_F(PellixWindowTest, UnitSwitchConvertsTheAlarmTextAndOkStoresBecquerel)
{
    Model(6, 10, 0, 200);
    Open();
    // The conversion is 200 × 0.027 = 5.4. A second click on US does not convert again, and
    // switching back to SI shows 200, not a value rounded through the text.
    EXPECT_EQ(w.edtAlarmLevel->text(), "200");
    EXPECT_EQ(w.lblAlarmUnit->text(), "Bq/m³");
    w.rbUS->click();
    EXPECT_EQ(w.edtAlarmLevel->text(), "5.4");
    EXPECT_EQ(w.lblAlarmUnit->text(), "pCi/L");
    w.rbUS->click();  // already US: no second conversion
    EXPECT_EQ(w.edtAlarmLevel->text(), "5.4");
    w.rbSI->click();
    EXPECT_EQ(w.edtAlarmLevel->text(), "200");

    // 5.4 pCi/L is stored as 200 Bq/m³.
    w.rbUS->click();
    w.edtAlarmLevel->setText("5.4");
    w.btnOK->click();
    {
        auto lock = sim.Lock();
        EXPECT_EQ(sim.State().AlarmLevel, 200);
        // After choosing US, OK stores the level in Bq/m³ and sets bit 0x10 in the setup word.
        EXPECT_EQ(sim.State().SetupWord & 0x10, 0x10);
        sim.State().AlarmLevel = 1;
    }
}

TEST_F(PellixWindowTest, AModelWithoutTheAlarmPageKeepsItsLevel)
{
    // Type 3 before version 10 has no alarm page: its level is out of reach
    // and goes back as the instrument gave it, even where the edit's US text
    // would round it to another level.
    Model(3, 9, 0x10, 201);
    Open();
    ASSERT_TRUE(w.Node(TCategory::Alarms)->isDisabled());
    // 201 × 0.027 = 5.427 shows as 5.4, which read back would give 200. The held 201 is expected
    // instead.
    EXPECT_EQ(w.edtAlarmLevel->text(), "5.4");
    w.btnOK->click();
    EXPECT_FALSE(w.isVisible());
    auto lock = sim.Lock();
    EXPECT_EQ(sim.State().AlarmLevel, 201);
}

TEST_F(PellixWindowTest, DestructiveCommandsAskFirstWithNoAsDefault)
{
    Model(4, 30);
    const struct {
        QPushButton* button;
        const char* caption;
        const char* question;
        int command;
        const char* done;
    } cases[] = {{w.btnStop, "Stop sampling", "Do you really want to stop sampling?", 21, "Sampling stopped!"},
                 {w.btnClearData, "Clear data", "Do you really want to clear all data?", 8, "Data memory cleared!"}};
    Open();
    for (const auto& c : cases) {
        prompts.log.clear();
        sim.ClearLog();
        // The fake prompts answer from this queue. No must leave the instrument untouched, and the
        // question must be a warning whose default button is No.
        prompts.messageAnswers = {mrNo};
        c.button->click();
        EXPECT_TRUE(sim.Commands().empty()) << c.caption;
        ASSERT_EQ(Messages().size(), 1u);
        const PromptLogEntry q = Messages()[0];
        EXPECT_EQ(q.caption, c.caption);
        EXPECT_EQ(q.text, c.question);
        EXPECT_EQ(q.type, TMsgDlgType::mtWarning);
        EXPECT_EQ(q.buttons, TMsgDlgButtons(mbYes | mbNo));
        EXPECT_EQ(q.defaultButton, mbNo);

        prompts.messageAnswers = {mrYes};
        c.button->click();
        // Yes sends exactly that button's command and then shows an information message.
        EXPECT_EQ(sim.Commands(), (Cmds{c.command}));
        EXPECT_EQ(LastText(), c.done);
        EXPECT_EQ(Messages().back().type, TMsgDlgType::mtInformation);
    }
    EXPECT_TRUE(w.isVisible());
}

TEST_F(PellixWindowTest, CommandsShowSuccessTextOrTheirCodeAndKeepTheWindowOpen)
{
    Model(4, 30);
    Open();
    w.btnStart->click();
    EXPECT_EQ(LastText(), "Sampling started!");
    w.btnCheckBattery->click();
    EXPECT_TRUE(LastText().startsWith("Battery voltage per cell: ")) << LastText().toStdString();
    EXPECT_TRUE(LastText().endsWith(" V"));
    w.btnRecentValues->click();
    // The recent readings come from the simulator's stored values, which start with a 60-minute
    // interval and a fixed time stamp.
    EXPECT_TRUE(LastText().startsWith("Interval: 60 min\rTime stamp: 2026-12-13 12:30:00\r")) << LastText().toStdString();

    // Lock and Unlock act as a pair: each click checks its own button and clears the other, and
    // the simulator's lock state follows.
    w.btnLock->click();
    EXPECT_EQ(LastText(), "Switch locked!");
    EXPECT_TRUE(w.btnLock->isChecked());
    EXPECT_FALSE(w.btnUnlock->isChecked());
    w.btnUnlock->click();
    EXPECT_TRUE(w.btnUnlock->isChecked());
    EXPECT_FALSE(w.btnLock->isChecked());
    {
        auto lock = sim.Lock();
        EXPECT_FALSE(sim.State().SwitchLocked);
    }

    // The instrument refuses: its code's message, the lock state unchanged.
    Fault(1, SimFaultKind::Replace, SimFrame::Status({0x55}));
    w.btnLock->click();
    EXPECT_EQ(LastText(), ErrorMessageText(4));
    EXPECT_EQ(Messages().back().type, FindErrorEntry(4)->DlgType);
    EXPECT_TRUE(w.btnUnlock->isChecked());
    EXPECT_TRUE(w.isVisible());

    // No answer at all.
    Fault(13, SimFaultKind::Silence);
    w.btnCheckBattery->click();
    EXPECT_EQ(LastText(), ErrorMessageText(2));
    EXPECT_TRUE(w.isVisible());
}

TEST_F(PellixWindowTest, IntervalButtonsWriteTheSetupOnTypeThreeAndUseTheirCommandsElsewhere)
{
    Model(3, 10, 0, 200);
    Open();
    w.btnThreeHours->setVisible(true);  // hidden on type 3, but its handler is what is checked
    w.btnThreeHours->click();
    // On type 3 at version 10, the button writes the setup with command 15 at 180 minutes, copies
    // 180 into the edit and confirms in hours.
    EXPECT_EQ(sim.Commands(), (Cmds{15}));
    EXPECT_EQ(w.edtSampleInterval->text(), "180");
    {
        auto lock = sim.Lock();
        EXPECT_EQ(sim.State().SampleInterval, 180);
    }
    EXPECT_EQ(LastText(), "Sample interval set to 3 hours!");

    Model(6, 10);
    Open();
    w.btnOneHour->setVisible(true);
    w.btnOneHour->click();
    w.btnThreeHours->click();
    // On type 6 the same buttons send commands 4 and 3 instead of a setup write.
    EXPECT_EQ(sim.Commands(), (Cmds{4, 3}));
}

TEST_F(PellixWindowTest, SamplingIntervalMustFitTheInstrumentsByte)
{
    Model(4, 30);
    Open();
    // 0 is no interval: the download would drop every record sampled so.
    for (const char* text : {"300", "256", "0", "-1"}) {
        SCOPED_TRACE(text);
        w.edtSampleInterval->setText(text);
        // Moving to Start first shows that the refusal switches the view back to the Intervals
        // page.
        w.SelectCategory(TCategory::Start);
        w.btnOK->click();
        EXPECT_TRUE(sim.Commands().empty());
        EXPECT_EQ(LastText(), "The sampling interval must be a whole number of minutes from 1 to 255.");
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.CurrentCategory(), TCategory::Intervals);
    }
    for (const char* text : {"1", "255"}) {
        SCOPED_TRACE(text);
        w.edtSampleInterval->setText(text);
        w.btnOK->click();
        ASSERT_EQ(sim.Requests().size(), 1u);
        // Byte 1 of the setup request's payload is the interval sent. Both limits, 1 and 255, go
        // through.
        EXPECT_EQ(sim.Requests()[0].Payload.at(1), std::atoi(text));
        sim.ClearLog();
        // OK closed the window, so Open shows it again and rereads before the next round.
        Open();
    }

    // Nothing but a whole number of minutes is sent: no default stands in
    // for a text the instrument cannot take.
    {
        auto lock = sim.Lock();
        // A held interval of 30 shows that a refused text is not replaced by the instrument's
        // value.
        sim.State().SampleInterval = 30;
    }
    for (const char* text : {"ten", "", "  ", "12.5", "12,5", "1e2", "0x10", "+"}) {
        SCOPED_TRACE(text);
        Open();
        prompts.log.clear();
        w.edtSampleInterval->setText(text);
        w.SelectCategory(TCategory::Start);
        w.btnOK->click();
        EXPECT_TRUE(sim.Commands().empty());
        EXPECT_EQ(LastText(), "The sampling interval must be a whole number of minutes from 1 to 255.");
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.CurrentCategory(), TCategory::Intervals);
    }
    Open();
    // Surrounding spaces are trimmed, so " 45 " writes 45.
    w.edtSampleInterval->setText(" 45 ");
    w.btnOK->click();
    EXPECT_EQ(sim.Commands(), (Cmds{15}));
    auto lock = sim.Lock();
    EXPECT_EQ(sim.State().SampleInterval, 45);
}

TEST_F(PellixWindowTest, OkStopsAtTheFirstFailingWrite)
{
    // On type 14, with Set WLAN confirmed and the Modbus page shown, a full OK writes commands 15,
    // 23, 230 and 9 in this order.
    Model(14, 30);
    Open();
    prompts.messageAnswers = {mrYes};
    w.btnSetWlan->click();
    ASSERT_TRUE(w.SetWlanRequested());
    ASSERT_TRUE(w.SelectCategory(TCategory::Modbus));
    w.edtSSID->setText("LabNet");
    w.edtPassword->setText("n3w-pass");
    password = "n3w-pass";
    w.edtIPAddress->setText("10.0.0.7");
    w.edtPort->setText("50001");

    // A refused setup write stops OK at once: nothing after command 15 is sent and the window
    // stays open.
    Fault(15, SimFaultKind::Replace, SimFrame::Status({0x55}));
    w.btnOK->click();
    EXPECT_EQ(sim.Commands(), (Cmds{15}));
    EXPECT_EQ(LastText(), ErrorMessageText(4));
    EXPECT_TRUE(w.isVisible());

    sim.ClearLog();
    // The earlier fault was used up, so command 15 now passes and command 23 is refused.
    Fault(23, SimFaultKind::Replace, SimFrame::Status({0x55}));
    w.btnOK->click();
    EXPECT_EQ(sim.Commands(), (Cmds{15, 23}));
    EXPECT_TRUE(w.isVisible());

    sim.ClearLog();
    // With no fault left, all four writes go out and the window closes as accepted.
    w.btnOK->click();
    EXPECT_EQ(sim.Commands(), (Cmds{15, 23, 230, 9}));
    EXPECT_EQ(w.result(), QDialog::Accepted);
    auto lock = sim.Lock();
    EXPECT_EQ(sim.State().SSID, "LabNet");
    EXPECT_EQ(sim.State().Password, "n3w-pass");
    EXPECT_EQ(sim.State().IPAddress, "10.0.0.7");
    EXPECT_EQ(sim.State().NetPort, 50001);
}

TEST_F(PellixWindowTest, WlanTextsAreCheckedInUtf8BytesAndThePortAsAWholeNumber)
{
    Model(17, 30);
    Open();
    // 20 characters of two bytes each fit the edit but not the instrument.
    w.edtSSID->setText(QString(20, QChar(0x00E4)));
    EXPECT_EQ(w.edtSSID->text().size(), 20);
    // 20 × 'ä' is 40 UTF-8 bytes, over the 32-byte limit, although the edit holds 20 characters.
    // 16 × 'ä' is exactly 32 bytes and passes.
    LeaveEdit(w.edtSSID);
    EXPECT_EQ(LastText(), "Maximum length of SSID is 32 bytes (UTF-8 encoded).  Please shorten your string!");
    w.edtSSID->setText(QString(16, QChar(0x00E4)));
    prompts.log.clear();
    LeaveEdit(w.edtSSID);
    EXPECT_TRUE(prompts.log.empty());

    w.edtPassword->setText(QString(40, QChar(0x00DF)));  // 80 bytes
    LeaveEdit(w.edtPassword);
    EXPECT_EQ(LastText(), "Maximum length of Password is 63 bytes (UTF-8 encoded).  Please shorten your string!");

    // The port is checked when the edit loses focus. Out-of-range values, words and negatives all
    // give the same message.
    for (const char* bad : {"70000", "port", "-1"}) {
        w.edtPort->setText(bad);
        LeaveEdit(w.edtPort);
        EXPECT_EQ(LastText(), "Port must be an Integer between 0 and 65535") << bad;
    }

    // OK refuses what the instrument cannot take, before anything is sent.
    prompts.messageAnswers = {mrYes};
    w.btnSetWlan->click();
    ASSERT_TRUE(w.SetWlanRequested());
    // The port is valid again but the password is still 80 bytes, so OK refuses and opens the WiFi
    // page.
    w.edtPort->setText("50000");
    sim.ClearLog();
    w.btnOK->click();
    EXPECT_TRUE(sim.Commands().empty());
    EXPECT_EQ(LastText(), "Maximum length of Password is 63 bytes (UTF-8 encoded).  Please shorten your string!");
    EXPECT_EQ(w.CurrentCategory(), TCategory::WiFi);
    EXPECT_TRUE(w.isVisible());
    w.edtPort->setText("99999");
    w.btnOK->click();
    EXPECT_EQ(LastText(), "Port must be an Integer between 0 and 65535");
    auto lock = sim.Lock();
    // No network request reached the simulator during any of these refusals.
    EXPECT_TRUE(sim.State().LastNetworkRequest.empty());
}

TEST_F(PellixWindowTest, WlanWriteRequestHoldsForOneShowingOnly)
{
    Model(16, 30);
    Open();
    // No leaves the request unset. The question is a warning with No as its default.
    prompts.messageAnswers = {mrNo};
    w.btnSetWlan->click();
    EXPECT_FALSE(w.SetWlanRequested());
    const PromptLogEntry q = Messages().back();
    EXPECT_EQ(q.type, TMsgDlgType::mtWarning);
    EXPECT_EQ(q.defaultButton, mbNo);
    EXPECT_TRUE(q.text.startsWith("This action will cause a restart of the WLAN module"));

    prompts.messageAnswers = {mrYes};
    w.btnSetWlan->click();
    EXPECT_TRUE(w.SetWlanRequested());
    // Cancel rejects the window. The request holds only for that showing: after Open it is clear,
    // and OK sends command 15 alone.
    w.btnCancel->click();
    EXPECT_EQ(w.result(), QDialog::Rejected);

    Open();
    EXPECT_FALSE(w.SetWlanRequested());
    w.btnOK->click();
    EXPECT_EQ(sim.Commands(), (Cmds{15}));

    // Models without WLAN never ask.
    Model(4, 30);
    Open();
    prompts.log.clear();
    w.btnSetWlan->click();
    EXPECT_TRUE(prompts.log.empty());
    EXPECT_FALSE(w.SetWlanRequested());
}

TEST_F(PellixWindowTest, PasswordIsMaskedUntilTheUserAsksToViewIt)
{
    Model(18, 30);
    Open();
    EXPECT_EQ(w.edtPassword->echoMode(), QLineEdit::Password);
    // The mask character comes from the style hint and is U+25CF.
    EXPECT_EQ(w.edtPassword->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, w.edtPassword),
              0x25CF);
    EXPECT_EQ(w.mnuToggleView->text(), "Toggle view");
    // Each trigger flips the echo mode. The menu text reads "View" after the first trigger and
    // "Hide" after the second.
    w.mnuToggleView->trigger();
    EXPECT_EQ(w.edtPassword->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(w.mnuToggleView->text(), "View");
    w.mnuToggleView->trigger();
    EXPECT_EQ(w.edtPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w.mnuToggleView->text(), "Hide");
}

TEST_F(PellixWindowTest, AFailedReadAtShowingIsShownOnceAndTheFirstFillStays)
{
    Model(15, 30, 0x10, 300);
    // SetupValues is preset before showing, and the read of command 16 is made to fail.
    w.SetupValues = TPlxSetupValues{30, 0x00, 500};
    Fault(16, SimFaultKind::Replace, SimFrame::Status({0x55}));
    w.show();
    EXPECT_EQ(sim.Commands(), (Cmds{12, 16}));  // no WLAN read after the failure
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(LastText(), ErrorMessageText(4));
    // The edits keep the preset interval 30 and level 500 rather than the simulator's 300, and the
    // WLAN edit stays empty.
    EXPECT_EQ(w.edtSampleInterval->text(), "30");
    EXPECT_EQ(w.edtAlarmLevel->text(), "500");
    EXPECT_TRUE(w.edtSSID->text().isEmpty());
}

TEST_F(PellixWindowTest, SwitchingTheLanguageRetranslatesPagesAndStateTexts)
{
    Model(15, 30);
    Open();
    // One toggle first, so the menu shows a state text ("View") that must be retranslated as well.
    w.mnuToggleView->trigger();
    Localizer localizer;
    // The test needs the language catalogue from the build directory.
    ASSERT_TRUE(localizer.LoadCatalogue(QStringLiteral(CVX_BIN_DIR "/Corvantilex_Languages.i18n")));
    const int de = localizer.IndexOfCulture("de");
    // Index 0 is the starting culture, which the end of the test restores.
    ASSERT_GT(de, 0);
    localizer.SetCultureIndex(de);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.Node(TCategory::Start)->text(0), "Start/Stopp");
    EXPECT_EQ(w.btnSetWlan->text(), "WLAN setzen und neu starten");
    EXPECT_EQ(w.mnuToggleView->text(), "Anzeigen");
    // The title is built from instrument data and stays the same in German.
    EXPECT_EQ(w.windowTitle(), "Pellix 4, SN 4711/30 @ lab-pc");
    // Texts built while German is in force.
    w.edtPort->setText("x");
    LeaveEdit(w.edtPort);
    EXPECT_EQ(LastText(), "Der Port muss eine ganze Zahl zwischen 0 und 65535 sein");
    localizer.SetCultureIndex(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.Node(TCategory::Start)->text(0), "Start/Stop");
    EXPECT_EQ(w.mnuToggleView->text(), "View");
}

// ---------------------------------------------------------------------------
// What OK sends for what the user typed, field by field and model by model

// Types a text into a field as a user does: select all, erase, then one key
// per character (so a field's own key handling takes part).
void TypeInto(QWidget* field, const QString& text)
{
    // Ctrl+A selects all and Backspace erases. Each character then goes as a press and a release
    // whose key code is its upper-case Unicode value, so letters map to Qt::Key_A to Key_Z and any
    // validator on the field sees every key.
    QKeyEvent all(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(field, &all);
    QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &erase);
    for (const QChar ch : text) {
        const int key = ch.toUpper().unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(field, &release);
    }
}

// The simulator's bytes are read as UTF-8, so they can be compared with the typed QString.
QString Utf8Text(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

struct TypedField {
    const char* name;
    TCategory page;
    // Returns the field's widget from a given window, so the same table entry works after every
    // Open.
    QWidget* (*field)(TPellixControlWindow&);
    // The models it is checked on (empty: every model that offers it), and
    // what the instrument holds beforehand.
    std::vector<int> types;
    // Version and setup word are loaded into the simulator before each Open.
    int softwareVersion;
    Word setupWord;
    // WiFi fields are written only after Set WLAN has been confirmed, so the loop clicks it first
    // for these.
    bool needsWlanConfirmed;
    // The exact message expected when OK refuses the typed text.
    QString refusal;
    // What reached the instrument, as text.
    std::function<QString(const PellixSimState&)> written;
    // Typed text -> what the instrument gets (nullptr: refused, nothing sent).
    std::vector<std::pair<QString, const char*>> inputs;
};

template <auto member>
QWidget* FieldOf(TPellixControlWindow& w)
{
    // The pointer-to-member template argument lets each table entry name its widget without a
    // lambda.
    return w.*member;
}

TEST_F(PellixWindowTest, EveryFieldOfEveryModelIsCheckedBeforeAnythingIsSent)
{
    // At two bytes per 'ä', 16 of them make 32 bytes, which fits the SSID, and 17 make 34, which
    // does not.
    const QString ae = QString(QChar(0x00E4));  // two bytes in UTF-8
    const auto number = [](auto v) { return QString::number(v); };
    // An expected value of "=" means the typed text itself must reach the instrument. The
    // password's 31 × 'ä' + "a" is exactly 63 bytes, and the IP entry is 23 characters.
    const std::vector<TypedField> fields = {
        {"sampling interval", TCategory::Intervals, FieldOf<&TPellixControlWindow::edtSampleInterval>, {}, 30, 0x80,
         false, "The sampling interval must be a whole number of minutes from 1 to 255.",
         [&](const PellixSimState& s) { return number(s.SampleInterval); },
         {{"abc", nullptr}, {"12.5", nullptr}, {"1e2", nullptr}, {"", nullptr}, {"0", nullptr}, {"-1", nullptr},
          {"256", nullptr}, {"1", "1"}, {"255", "255"}}},
        {"alarm level (SI)", TCategory::Alarms, FieldOf<&TPellixControlWindow::edtAlarmLevel>, {}, 30, 0x80, false,
         "The alarm level must be a whole number from 0 to 2147483647 Bq/m³.",
         [&](const PellixSimState& s) { return number(s.AlarmLevel); },
         {{"abc", nullptr}, {"12.5", nullptr}, {"1e2", nullptr}, {"", nullptr}, {"-1", nullptr},
          {"2147483648", nullptr}, {"0", "0"}, {"2147483647", "2147483647"}}},
        {"alarm level (US)", TCategory::Alarms, FieldOf<&TPellixControlWindow::edtAlarmLevel>, {}, 30, 0x90, false,
         "The alarm level must be a number from 0 to 57982058.4 pCi/L, with a point as the decimal separator.",
         [&](const PellixSimState& s) { return number(s.AlarmLevel); },
         {{"abc", nullptr}, {"12.5", "463"}, {"1e2", nullptr}, {"", nullptr}, {"1,5", nullptr}, {"-0.1", nullptr},
          {"57982058.5", nullptr}, {"0", "0"}, {"57982058.4", "2147483644"}}},
        {"port", TCategory::WiFi, FieldOf<&TPellixControlWindow::edtPort>, {}, 30, 0x80, true,
         "Port must be an Integer between 0 and 65535", [&](const PellixSimState& s) { return number(s.NetPort); },
         {{"abc", nullptr}, {"12.5", nullptr}, {"1e2", nullptr}, {"", nullptr}, {"-1", nullptr}, {"65536", nullptr},
          {"0", "0"}, {"65535", "65535"}}},
        {"SSID", TCategory::WiFi, FieldOf<&TPellixControlWindow::edtSSID>, {}, 30, 0x80, true,
         "Maximum length of SSID is 32 bytes (UTF-8 encoded).  Please shorten your string!",
         [&](const PellixSimState& s) { return Utf8Text(s.SSID); },
         {{"abc", "abc"}, {"12.5", "12.5"}, {"", ""}, {ae.repeated(17), nullptr}, {ae.repeated(16), "="}}},
        {"password", TCategory::WiFi, FieldOf<&TPellixControlWindow::edtPassword>, {}, 30, 0x80, true,
         "Maximum length of Password is 63 bytes (UTF-8 encoded).  Please shorten your string!",
         [&](const PellixSimState& s) { return Utf8Text(s.Password); },
         {{"1e2", "1e2"}, {"", ""}, {ae.repeated(32), nullptr}, {ae.repeated(31) + "a", "="}}},
        {"IP address", TCategory::WiFi, FieldOf<&TPellixControlWindow::edtIPAddress>, {}, 30, 0x80, true,
         "Maximum length of IP address is 23 bytes (UTF-8 encoded).  Please shorten your string!",
         [&](const PellixSimState& s) { return Utf8Text(s.IPAddress); },
         {{"abc", "abc"}, {"", ""}, {ae.repeated(12), nullptr}, {"192.168.100.100:65535ab", "="}}},
        {"bus address (UniCon4)", TCategory::Modbus, FieldOf<&TPellixControlWindow::seBusAddress>, {14, 15, 16}, 30,
         0x80, false, "The bus address must be a whole number from 1 to 255.",
         [&](const PellixSimState& s) { return number(s.UniCon[3] >> 8); },
         {{"abc", nullptr}, {"12.5", nullptr}, {"1e2", nullptr}, {"", nullptr}, {"0", nullptr}, {"-1", nullptr},
          {"256", nullptr}, {"1", "1"}, {"255", "255"}}},
    };
    // Types 4 and 10 keep the address in the firmware byte: its range
    // depends on the side of 3 the instrument is on.
    const QString sideNote = "\nThis instrument keeps its bus address in the byte of its firmware version, and its "
                             "calibration values take another form from 3 on: the address stays on its side of 3.";
    // The two firmware-byte variants apply only to types 4 and 10. At version 19 the range is 3 to
    // 255, and at version 2 it is 1 to 2.
    std::vector<TypedField> all = fields;
    all.push_back({"bus address (firmware byte 19)", TCategory::Modbus, FieldOf<&TPellixControlWindow::seBusAddress>,
                   {4, 10}, 19, 0x80, false, "The bus address must be a whole number from 3 to 255." + sideNote,
                   [&](const PellixSimState& s) { return number(s.SoftwareVersion); },
                   {{"abc", nullptr}, {"12.5", nullptr}, {"1e2", nullptr}, {"", nullptr}, {"0", nullptr},
                    {"2", nullptr}, {"256", nullptr}, {"3", "3"}, {"255", "255"}}});
    all.push_back({"bus address (firmware byte 2)", TCategory::Modbus, FieldOf<&TPellixControlWindow::seBusAddress>,
                   {4, 10}, 2, 0x80, false, "The bus address must be a whole number from 1 to 2." + sideNote,
                   [&](const PellixSimState& s) { return number(s.SoftwareVersion); },
                   {{"abc", nullptr}, {"12.5", nullptr}, {"", nullptr}, {"0", nullptr}, {"3", nullptr},
                    {"1", "1"}, {"2", "2"}}});

    // Records, per field, the types on which the field was actually shown and exercised.
    std::map<std::string, std::vector<int>> reached;
    for (const Byte type : ModelListedTypes(PellixFamily)) {
        for (const TypedField& f : all) {
            // A field with a type list is tried only on those types.
            if (!f.types.empty() && std::find(f.types.begin(), f.types.end(), type) == f.types.end()) continue;
            for (const auto& [text, expected] : f.inputs) {
                SCOPED_TRACE(std::string(f.name) + ", type " + std::to_string(type) + ", typed \"" +
                             text.toStdString() + "\"");
                // Each input starts from known values (level 300, interval 30, port 50000, UniCon4
                // 0x0700), so a write can be told from an untouched value.
                Model(type, f.softwareVersion, f.setupWord, 300);
                {
                    auto lock = sim.Lock();
                    sim.State().SampleInterval = 30;
                    sim.State().NetPort = 50000;
                    sim.State().UniCon[3] = 0x0700;
                }
                Open();
                QWidget* field = f.field(w);
                // Only what the model offers the user.
                if (!w.SelectCategory(f.page) || !field->isVisibleTo(&w)) break;
                if (f.needsWlanConfirmed) {
                    prompts.messageAnswers = {mrYes};
                    w.btnSetWlan->click();
                    if (!w.SetWlanRequested()) break;  // a model without WLAN
                }
                // Types arrive in loop order, so each type is recorded once per field.
                if (reached[f.name].empty() || reached[f.name].back() != type) reached[f.name].push_back(type);
                TypeInto(field, text);
                prompts.log.clear();
                sim.ClearLog();
                w.btnOK->click();
                // A refused text must send nothing, show the field's refusal last, and leave the
                // window open on the field's page.
                if (!expected) {
                    EXPECT_TRUE(sim.Commands().empty()) << "sent: " << ::testing::PrintToString(sim.Commands());
                    EXPECT_EQ(LastText().toStdString(), f.refusal.toStdString());
                    EXPECT_TRUE(w.isVisible());
                    EXPECT_EQ(w.CurrentCategory(), f.page);
                    continue;
                }
                // An accepted text shows no message, closes the window, and reaches the instrument
                // as expected.
                EXPECT_TRUE(prompts.log.empty()) << LastText().toStdString();
                EXPECT_FALSE(w.isVisible());
                auto lock = sim.Lock();
                EXPECT_EQ(f.written(sim.State()).toStdString(),
                          (QString(expected) == "=" ? text : QString(expected)).toStdString());
            }
        }
    }
    // Each field was reached on every model that offers it.
    const std::vector<int> wlan{14, 15, 16, 17, 18, 19};
    // The comparison is order-sensitive, so each list follows the order in which ModelListedTypes
    // yields the types.
    const std::map<std::string, std::vector<int>> offered = {
        {"sampling interval", {3, 4, 5, 6, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}},
        {"alarm level (SI)", {3, 4, 6, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}},
        {"alarm level (US)", {3, 4, 6, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}},
        {"port", wlan},
        {"SSID", wlan},
        {"password", wlan},
        {"IP address", wlan},
        {"bus address (UniCon4)", {14, 15, 16}},
        {"bus address (firmware byte 19)", {4, 10}},
        {"bus address (firmware byte 2)", {4, 10}},
    };
    // A mismatch shows a field that was skipped or reached on the wrong models.
    EXPECT_EQ(reached, offered);
}

TEST_F(PellixWindowTest, AnAlarmLevelTheUserLeavesAloneIsWrittenAsHeldAndUnitsSwitchWithoutDrift)
{
    // Steps: "US"/"SI" click the units, anything else is typed. Written -1:
    // refused, nothing sent.
    const struct {
        std::int32_t held;
        bool us;
        std::vector<const char*> steps;
        const char* shown;
        long long written;
    } cases[] = {
        {150, true, {}, "4.0", 150},
        {201, true, {}, "5.4", 201},
        {1001, true, {}, "27.0", 1001},
        {150, false, {"US", "SI"}, "150", 150},
        {202, false, {"US", "SI"}, "202", 202},
        {202, false, {"US", "SI", "US", "SI"}, "202", 202},
        {150, true, {"SI"}, "150", 150},
        {202, false, {"US"}, "5.5", 202},
        {300, false, {"202", "US", "SI"}, "202", 202},
        {300, true, {"5.5", "SI"}, "204", 204},
        {300, true, {"4.0"}, "4.0", 148},  // typed: the text's own level
        {300, false, {"abc", "US"}, "abc", -1},
        {300, false, {"", "US"}, "", -1},
        {300, false, {"1,5", "US", "SI"}, "1,5", -1},
        {300, true, {"abc", "SI"}, "abc", -1},
    };
    // A held level never passes through its shown text: 150 in US shows 4.0 but is written as 150,
    // not 148, and 202 shown as 5.5 returns as 202, not 204. Typed text counts by its own value,
    // so "5.5" then SI gives 204.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.held << (c.us ? " US" : " SI") << " steps "
                                          << ::testing::PrintToString(c.steps));
        // Setup bit 0x10 makes the window open in US units.
        Model(6, 10, c.us ? 0x10 : 0, c.held);
        Open();
        for (const char* step : c.steps) {
            if (std::string(step) == "US") w.rbUS->click();
            else if (std::string(step) == "SI") w.rbSI->click();
            else TypeInto(w.edtAlarmLevel, QString::fromUtf8(step));
        }
        EXPECT_EQ(w.edtAlarmLevel->text(), QString::fromUtf8(c.shown));
        {
            auto lock = sim.Lock();
            sim.State().AlarmLevel = -7;  // so a write shows
        }
        prompts.log.clear();
        w.btnOK->click();
        auto lock = sim.Lock();
        if (c.written < 0) {
            EXPECT_TRUE(sim.Commands().empty());
            EXPECT_TRUE(w.isVisible());
            EXPECT_EQ(w.CurrentCategory(), TCategory::Alarms);
            EXPECT_TRUE(LastText().startsWith("The alarm level must be")) << LastText().toStdString();
        } else {
            EXPECT_FALSE(w.isVisible());
            EXPECT_EQ(sim.State().AlarmLevel, c.written);
        }
    }
}

TEST_F(PellixWindowTest, IntervalButtonsChangeTheEditOnlyAfterTheInstrumentTookTheInterval)
{
    // The held interval is 45, so any change in the edit or in SetupValues comes from the button.
    Model(3, 10, 0, 200);
    {
        auto lock = sim.Lock();
        sim.State().SampleInterval = 45;
    }
    Open();
    ASSERT_EQ(w.edtSampleInterval->text(), "45");
    const struct {
        QPushButton* button;
        const char* done;
    } cases[] = {{w.btnOneHour, "60"}, {w.btnThreeHours, "180"}};
    for (const auto& c : cases) {
        w.edtSampleInterval->setText("45");
        // The first click's setup write is refused: the edit and SetupValues must both stay at 45.
        Fault(15, SimFaultKind::Replace, SimFrame::Status({0x55}));
        c.button->setVisible(true);  // hidden on this model; its handler is what is checked
        c.button->click();
        EXPECT_EQ(LastText(), ErrorMessageText(4));
        EXPECT_EQ(w.edtSampleInterval->text(), "45");
        EXPECT_EQ(w.SetupValues.SampleInterval, 45);

        // The second click succeeds, and the edit, SetupValues and the instrument all agree on the
        // new interval.
        c.button->click();
        EXPECT_EQ(w.edtSampleInterval->text(), c.done);
        EXPECT_EQ(QString::number(w.SetupValues.SampleInterval), c.done);
        auto lock = sim.Lock();
        EXPECT_EQ(QString::number(sim.State().SampleInterval), c.done);
        // All three are reset to 45 for the next button.
        sim.State().SampleInterval = 45;
        w.SetupValues.SampleInterval = 45;
    }
}

TEST_F(PellixWindowTest, AnUntouchedBusAddressGoesBackAsTheInstrumentHoldsIt)
{
    // The box cannot show 0, and the bits of UniCon4 beside the address and
    // the baud rate are no business of this window.
    const struct {
        int type, sw;
        Word uniCon4;
        const char* shown;
        int sentSw;
        Word sentUniCon4;
    } cases[] = {{14, 30, 0x00A6, "1", 30, 0x00A6}, {15, 30, 0x05A7, "5", 30, 0x05A7}, {4, 0, 0x1234, "1", 0, 0x1234},
                 {10, 19, 0x1234, "19", 19, 0x1234}};
    // 0x00A6 on type 14 shows 1 because the box cannot show 0, yet 0x00A6 goes back unchanged.
    // Type 4 at version 0 also shows 1 and still sends version 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Setup word 0x80 turns the Modbus page on, so OK sends commands 15 and 9 in each case.
        Model(c.type, c.sw, 0x80);
        {
            auto lock = sim.Lock();
            sim.State().UniCon[3] = c.uniCon4;
        }
        Open();
        ASSERT_TRUE(w.SelectCategory(TCategory::Modbus));
        EXPECT_EQ(w.seBusAddress->text(), c.shown);
        w.btnOK->click();
        EXPECT_FALSE(w.isVisible());
        auto lock = sim.Lock();
        EXPECT_EQ(sim.Commands(), (Cmds{15, 9}));
        EXPECT_EQ(sim.State().SoftwareVersion, c.sentSw);
        EXPECT_EQ(sim.State().UniCon[3], c.sentUniCon4);
    }
}

// ---------------------------------------------------------------------------
// Clock setting through the registration server

class PellixClockTest : public PellixWindowTest {
protected:
    void SetUp() override
    {
        PellixWindowTest::SetUp();
        ASSERT_TRUE(server.Start(QStringLiteral(CVX_TEST_SOURCE_DIR "/fakes/python/regserver_standin.py")));
        ASSERT_TRUE(server.Configure(QJsonObject{{"devices", QJsonArray{RegServerStandIn::Device("PX1.lab", "Pellix 4")}}}));
        api.Timeouts().SetRequestMs(3000);
        w.SetRegServerApi(&api);
        // Clock waits are scaled to 20 ms per second plus 50 ms, so a 2-second wait takes 90 ms.
        w.ClockTimes().SetMsPerWaitSecond(20).SetExtraMs(50);
        w.Instrument.DevId = "PX1.lab";
        w.Instrument.InstrId = "PX1";
        w.Instrument.BaseUrl = server.BaseUrl();
        w.Instrument.Blocker.App = "Corvantilex";
        w.Instrument.Blocker.User = "op";
        w.Instrument.Blocker.Host = "lab-pc";
        // Model and Open run again after the API is set up. Clearing the server log leaves only
        // the requests of the test itself.
        Model(4, 30);
        Open();
        server.ClearLog();
    }
    QStringList Routes()
    {
        QStringList r;
        for (const auto& e : server.Log()) r << e.toObject()["path"].toString();
        return r;
    }

    RegServerStandIn server;
    TdmRegServerApi api;
};

TEST_F(PellixClockTest, ClockSettingWaitsThenReservesAndReconnects)
{
    ASSERT_TRUE(server.Configure(QJsonObject{{"set_rtc", QJsonObject{{"UTC offset", 1}, {"Wait", 2}}}}));
    w.btnSetRTC->click();
    // The link is dropped before the wait starts, so the instrument is free for the server.
    EXPECT_FALSE(TcpIsConnected(link));
    EXPECT_EQ(LastText(), "Set clock with UTC offset of 1 hours.\nWill take effect in 2 s.");
    // 2 × 20 + 50 = 90 ms.
    EXPECT_EQ(w.tmr1.interval(), 2 * 20 + 50);
    EXPECT_TRUE(w.ClockWaitRunning());
    EXPECT_TRUE(w.ActivityRunning());
    // While waiting, the buttons and the page list are disabled.
    EXPECT_FALSE(w.btnOK->isEnabled());
    EXPECT_FALSE(w.btnCancel->isEnabled());
    EXPECT_FALSE(w.lstSetup->isEnabled());
    w.reject();  // Escape while the instrument is not ours
    EXPECT_TRUE(w.isVisible());

    ASSERT_TRUE(WaitFor([&] { return !w.ClockWaitRunning() && w.btnOK->isEnabled(); }));
    // The window frees the device, sets the clock, then reserves the device again.
    EXPECT_EQ(Routes(), (QStringList{"/list/PX1.lab/free", "/instruments/PX1/set-rtc", "/list/PX1.lab/reserve"}));
    // The holder text is Blocker App, User and Host joined by " - ".
    EXPECT_EQ(server.Devices()[0].toObject()["holder"].toString(), "Corvantilex - op - lab-pc");
    EXPECT_TRUE(TcpIsConnected(link));
    // The simulator sees a second connection, so the window reconnected over the same link.
    EXPECT_TRUE(sim.WaitForConnections(2));
    EXPECT_FALSE(w.ActivityRunning());
    EXPECT_TRUE(w.btnCancel->isEnabled());
    EXPECT_TRUE(w.isVisible());
    // The link works again.
    w.btnStart->click();
    EXPECT_EQ(LastText(), "Sampling started!");
}

TEST_F(PellixClockTest, NoWaitShowsOnlyTheOffsetLine)
{
    // The offset is given as the string "+2" and appears as given.
    ASSERT_TRUE(server.Configure(QJsonObject{{"set_rtc", QJsonObject{{"UTC offset", "+2"}, {"Wait", 0}}}}));
    w.btnSetRTC->click();
    EXPECT_EQ(LastText(), "Set clock with UTC offset of +2 hours.");
    // With a wait of 0 only the 50 ms extra remains.
    EXPECT_EQ(w.tmr1.interval(), 50);
    ASSERT_TRUE(WaitFor([&] { return !w.ClockWaitRunning() && w.btnOK->isEnabled(); }));
    EXPECT_TRUE(TcpIsConnected(link));
}

TEST_F(PellixClockTest, RefusedClockSettingClosesTheWindow)
{
    ASSERT_TRUE(server.Configure(QJsonObject{
        {"faults", QJsonObject{{"set-rtc", QJsonObject{{"mode", "error"},
                                                       {"reply", QJsonObject{{"Error code", 7}, {"Error", "busy"}}}}}}}}));
    w.btnSetRTC->click();
    // The server's error text is shown as an error, and the window closes as rejected without
    // starting a wait.
    EXPECT_EQ(LastText(), "busy\nPlease close the setup window and try again!");
    EXPECT_EQ(Messages().back().type, TMsgDlgType::mtError);
    EXPECT_FALSE(w.ClockWaitRunning());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Rejected);
}

TEST_F(PellixClockTest, FailedReReservationReportsClosesAndStillReconnects)
{
    ASSERT_TRUE(server.Configure(QJsonObject{
        {"set_rtc", QJsonObject{{"UTC offset", 0}, {"Wait", 0}}},
        {"faults", QJsonObject{{"reserve", QJsonObject{{"mode", "error"},
                                                       {"reply", QJsonObject{{"Error code", 5}, {"Error", "held by X"}}}}}}}}));
    w.btnSetRTC->click();
    // The window closes only after the reservation fails at the end of the wait, so the test polls
    // for it.
    ASSERT_TRUE(WaitFor([&] { return !w.isVisible(); }));
    EXPECT_EQ(LastText(), "Setting the clock failed.\nheld by X\nPlease try again!");
    EXPECT_EQ(w.result(), QDialog::Rejected);
    EXPECT_TRUE(w.btnOK->isEnabled());
    // The link is open again even though the window closed.
    EXPECT_TRUE(TcpIsConnected(link));
    EXPECT_TRUE(sim.WaitForConnections(2));
}

}  // namespace
