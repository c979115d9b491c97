/*
 * Tests the Pellix access routines against a PellixSimulator reached over a real TCP link. SetUp
 * starts the simulator and connects, and TearDown disconnects. Model sets the simulated device
 * type and software version, and Fault queues a misbehaviour for one command number. Each test
 * calls a Plx routine and checks three things: the returned code, the output record, and the
 * simulator's log of requests or command numbers. Simulator state is only changed while sim.Lock()
 * is held.
 */
#include "DateUtils.h"
#include "FakePrompts.h"
#include "PellixAccess.h"
#include "PellixSimulator.h"
#include "TcpIpAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {
using Bytes = std::vector<std::uint8_t>;
using Cmds = std::vector<int>;

class PellixAccessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Short time-outs keep the fault cases that wait in vain for a reply from slowing the
        // suite.
        link.Timeouts.SetTransferMs(400).SetConnectMs(2000).SetDrainQuietMs(30);
        // ASSERT in SetUp ends the test before its body if the simulator cannot start or the link
        // cannot connect.
        ASSERT_TRUE(sim.Start());
        ASSERT_TRUE(TcpConnect(link, QString::fromStdString(sim.Host()), sim.Port()));
    }
    void TearDown() override
    {
        TcpDisconnect(link);
    }
    void Model(int type, int sw)
    {
        // The lock lives to the end of the function, so both fields change under it.
        auto lock = sim.Lock();
        sim.State().DeviceType = static_cast<std::uint8_t>(type);
        sim.State().SoftwareVersion = static_cast<std::uint8_t>(sw);
    }
    // Kinds other than Replace leave the replacement frame empty.
    void Fault(int command, SimFaultKind kind, SimFrame replacement = {})
    {
        SimFault f;
        f.Kind = kind;
        f.Command = command;
        f.Replacement = replacement;
        sim.AddFault(f);
    }
    // Needs at least one logged request since the last ClearLog, since back() is taken unchecked.
    Bytes LastRequest() { return sim.Requests().back().Payload; }

    FakePrompts prompts;
    PellixSimulator sim;
    TInstrumentLink link;
};
}  // namespace

TEST(PellixVersion, ParsesThreeNumbersSplitAtDotsDashesAndBlanks)
{
    const struct {
        const char* text;
        bool ok;
        int major, minor, release;
    } cases[] = {{"8.1.3", true, 8, 1, 3},   {"8.1-3 beta", true, 8, 1, 3}, {"10 20 300", true, 10, 20, 300},
                 {"8.0.0.17", true, 8, 0, 0}, {"8.1", false, 0, 0, 0},      {"8.x.3", false, 0, 0, 0},
                 {"", false, 0, 0, 0},        {"8..1.3", false, 0, 0, 0}};
    for (const auto& c : cases) {
        // The -1 starting values make an output left unwritten on success show up in the
        // comparison.
        Integer a = -1, b = -1, r = -1;
        EXPECT_EQ(ParseProductVersion(c.text, a, b, r), c.ok) << c.text;
        if (c.ok) { EXPECT_EQ((std::array{a, b, r}), (std::array<Integer, 3>{c.major, c.minor, c.release})) << c.text; }
    }
}

// "8.1-3 beta" travels in the first request as 12, 8, 1, 3, and the parsed numbers also land in
// VersionMajor, VersionMinor and VersionRelease.
TEST_F(PellixAccessTest, InitValuesSendTheProgramVersion)
{
    link.ProgramVersion = "8.1-3 beta";
    TPlxInitValues v;
    ASSERT_EQ(PlxReadInitValues(link, v), 0);
    EXPECT_EQ(sim.Requests().front().Payload, (Bytes{12, 8, 1, 3}));
    EXPECT_EQ(VersionMajor, 8);
    EXPECT_EQ(VersionMinor, 1);
    EXPECT_EQ(VersionRelease, 3);

    // With no program version set, the payload 12, 8, 0, 0 is expected.
    link.ProgramVersion.clear();
    sim.ClearLog();
    ASSERT_EQ(PlxReadInitValues(link, v), 0);
    EXPECT_EQ(sim.Requests().front().Payload, (Bytes{12, 8, 0, 0}));  // the build's own version

    // An unparsable version throws EConvertError instead of returning a code.
    link.ProgramVersion = "8.1";
    EXPECT_THROW(PlxReadInitValues(link, v), EConvertError);
}

// Types 4, 6 and 10 follow 12 with 17 at any software version, and add 19 from version 3 on. Every
// other type sends only 12.
TEST_F(PellixAccessTest, InitValueSequencePerModelAndSoftwareVersion)
{
    const struct {
        int type, sw;
        Cmds commands;
    } cases[] = {{2, 5, {12}},          {1, 9, {12}},          {4, 2, {12, 17}},     {4, 3, {12, 17, 19}},
                 {6, 3, {12, 17, 19}},  {10, 4, {12, 17, 19}}, {10, 1, {12, 17}},    {14, 8, {12}},
                 {22, 9, {12}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " sw " << c.sw);
        Model(c.type, c.sw);
        sim.ClearLog();
        TPlxInitValues v;
        v.Offset = 99;  // kept by the models without spectrum
        // UniCon5 keeps its preset 55 unless command 19 was sent.
        v.UniCon5 = 55;
        ASSERT_EQ(PlxReadInitValues(link, v), 0);
        EXPECT_EQ(sim.Commands(), c.commands);
        EXPECT_EQ(v.DeviceType, c.type);
        EXPECT_EQ(v.SoftwareVersion, c.sw);
        EXPECT_EQ(v.DeviceNumber, 4711);
        EXPECT_EQ((std::array{v.UniCon1, v.UniCon2, v.UniCon3, v.UniCon4}), (std::array<Word, 4>{101, 202, 303, 404}));
        // The command count stands for the model class here: more than one means a spectrum model,
        // and three means 19 also delivered UniCon5 and UniCon6.
        const bool spectrum = c.commands.size() > 1;
        EXPECT_EQ(v.Offset, spectrum ? 7 : 99);
        EXPECT_EQ(v.ROILevel, spectrum ? (TPlxROILevel{5, 10, 15, 20, 25}) : TPlxROILevel{});
        EXPECT_EQ(v.UniCon5, c.commands.size() == 3 ? 505 : 55);
        EXPECT_EQ(v.UniCon6, c.commands.size() == 3 ? 606 : 0);
    }
}

// Once the simulator asks for a newer program, init stops after 12 with 257 and leaves a default
// record. The battery read then also gives 257 and leaves volts at -1.
TEST_F(PellixAccessTest, NewerProgramNeededStopsTheSequence)
{
    // The lock temporary lives to the end of the full expression, so the assignment after the
    // comma happens under it.
    sim.Lock(), sim.State().NeedsNewerProgram = true;
    TPlxInitValues v;
    EXPECT_EQ(PlxReadInitValues(link, v), 257);
    EXPECT_EQ(sim.Commands(), (Cmds{12}));
    EXPECT_EQ(v, TPlxInitValues{});
    Real volts = -1;
    EXPECT_EQ(PlxReadBatteryVoltage(link, volts), 257);
    EXPECT_EQ(volts, -1);
}

// With 12 and 17 already answered, a bad reply to 19 still leaves v default. The record is only
// written once every step has succeeded.
TEST_F(PellixAccessTest, AFailedLaterStepLeavesTheRecordUntouched)
{
    Model(4, 3);
    Fault(19, SimFaultKind::Replace, SimFrame::Status({12}));
    TPlxInitValues v;
    EXPECT_EQ(PlxReadInitValues(link, v), 4);
    EXPECT_EQ(v, TPlxInitValues{});
    EXPECT_EQ(sim.Commands(), (Cmds{12, 17, 19}));
}

// Each routine sends a one-byte payload holding its command number, flagged as a command. Each
// queued fault is then expected to show in the call after it: status 0x55 gives 4, a bad checksum
// 8, and status 0xF0 gives 1.
TEST_F(PellixAccessTest, SimpleCommandsSendTheirNumberAndCheckTheAcknowledge)
{
    const struct {
        const char* name;
        int (*routine)(TInstrumentLink&);
        int command;
    } cases[] = {{"lock", PlxLockSwitch, 1},        {"unlock", PlxUnlockSwitch, 2},
                 {"long", PlxSetLongInterval, 3},   {"short", PlxSetShortInterval, 4},
                 {"clear", PlxClearData, 8},        {"start", PlxStartMeasurement, 18},
                 {"stop", PlxStopMeasurement, 21}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.ClearLog();
        EXPECT_EQ(c.routine(link), 0);
        EXPECT_EQ(sim.Requests().back().Payload, (Bytes{static_cast<std::uint8_t>(c.command)}));
        EXPECT_TRUE(sim.Requests().back().IsCommand);
        Fault(c.command, SimFaultKind::Replace, SimFrame::Status({0x55}));
        EXPECT_EQ(c.routine(link), 4);
        Fault(c.command, SimFaultKind::BadSum);
        EXPECT_EQ(c.routine(link), 8);
        Fault(c.command, SimFaultKind::Replace, SimFrame::Status({0xF0}));
        EXPECT_EQ(c.routine(link), 1);
    }
    // The table runs lock before unlock and start before stop, so the simulator ends unlocked and
    // not measuring.
    auto lock = sim.Lock();
    EXPECT_FALSE(sim.State().Measuring);
    EXPECT_FALSE(sim.State().SwitchLocked);
}

TEST_F(PellixAccessTest, SetupValuesRoundTrip)
{
    // Command 15 is followed by 30 as one byte, then 0xBEEF low byte first (EF BE), then 70000 =
    // 0x00011170 as four bytes low first (70 11 01 00).
    TPlxSetupValues w{30, 0xBEEF, 70000};
    ASSERT_EQ(PlxWriteSetupValues(link, w), 0);
    EXPECT_EQ(LastRequest(), (Bytes{15, 30, 0xEF, 0xBE, 0x70, 0x11, 0x01, 0x00}));
    TPlxSetupValues r;
    ASSERT_EQ(PlxReadSetupValues(link, r), 0);
    EXPECT_EQ(r, w);
}

// Write init is command 9. Models outside 4, 6 and 10 send 13 bytes. A spectrum model with
// software version 2 adds offset and five ROI levels (19 bytes), and from version 3 it also adds
// UniCon5 and UniCon6 (23 bytes).
TEST_F(PellixAccessTest, WriteInitValuesLengthsPerModelAndAcknowledge)
{
    TPlxInitValues v;
    v.DeviceNumber = 0x1234;
    v.UniCon1 = 0x0102;
    v.UniCon5 = 0x0A0B;
    v.UniCon6 = 0x0C0D;
    v.Offset = 3;
    v.ROILevel = {1, 2, 3, 4, 5};
    const struct {
        int type, sw;
        std::size_t length;
    } cases[] = {{6, 2, 19}, {6, 3, 23}, {4, 3, 23}, {10, 7, 23}, {2, 9, 13}, {14, 8, 13}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " sw " << c.sw);
        v.DeviceType = static_cast<Byte>(c.type);
        v.SoftwareVersion = static_cast<Byte>(c.sw);
        ASSERT_EQ(PlxWriteInitValues(link, v), 0);
        const Bytes q = LastRequest();
        ASSERT_EQ(q.size(), c.length);
        // The header is 9, type, version, then device number 0x1234 as 34 12 and UniCon1 0x0102 as
        // 02 01, all low byte first.
        EXPECT_EQ(Bytes(q.begin(), q.begin() + 7), (Bytes{9, Byte(c.type), Byte(c.sw), 0x34, 0x12, 0x02, 0x01}));
        // Bytes 13 to 22 are: offset, the five ROI levels, then UniCon5 and UniCon6 low byte
        // first. The 19-byte form stops after the ROI levels.
        if (c.length == 23) { EXPECT_EQ(Bytes(q.begin() + 13, q.end()), (Bytes{3, 1, 2, 3, 4, 5, 0x0B, 0x0A, 0x0D, 0x0C})); }
    }
    // A refused write is reported, not taken for stored.
    Fault(9, SimFaultKind::Replace, SimFrame::Status({0x55}));
    EXPECT_EQ(PlxWriteInitValues(link, v), 4);
}

// Command 13's raw value scales per model: types 2 and 14 use raw * 3.3 / 255 / 2, types 4 and 10
// use raw * 0.01801, and type 6 uses raw * 0.00323.
TEST_F(PellixAccessTest, BatteryVoltagePerModel)
{
    const struct {
        int type;
        std::uint16_t raw;
        double volts;
    } cases[] = {{2, 200, 200 * 3.3 / 255 / 2}, {14, 255, 255 * 3.3 / 255 / 2}, {4, 400, 400 * 0.01801},
                 {10, 500, 500 * 0.01801},      {6, 1000, 1000 * 0.00323}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        {
            auto lock = sim.Lock();
            sim.State().DeviceType = static_cast<std::uint8_t>(c.type);
            sim.State().BatteryRaw = c.raw;
        }
        Real volts = 0;
        ASSERT_EQ(PlxReadBatteryVoltage(link, volts), 0);
        EXPECT_NEAR(volts, c.volts, 1e-9);
        EXPECT_EQ(sim.Commands().back(), 13);
    }
    // Worked value for the first case: raw 200 gives about 1.294 V.
    EXPECT_NEAR(200 * 3.3 / 255 / 2, 1.294, 0.001);
}

// Command 20 is decoded from the simulator's default state. TRealTime is ordered seconds, minute,
// hour, day, month, year, so this is 12:30 on day 13 of month 12.
TEST_F(PellixAccessTest, RecentValuesDecode)
{
    TPlxRecentValues v;
    ASSERT_EQ(PlxReadRecentValues(link, v), 0);
    EXPECT_EQ(v.SampleInterval, 60);
    EXPECT_EQ(v.TimeStamp, (TRealTime{0, 30, 12, 13, 12, 26}));  // year as delivered
    EXPECT_FLOAT_EQ(v.Radon, 123.5f);
    EXPECT_EQ(v.RadonError, 12);
    EXPECT_FLOAT_EQ(v.RadonAverage, 98.25f);
    EXPECT_EQ(v.RadonAverageError, 8);
    EXPECT_FLOAT_EQ(v.Temperature, 21.5f);
    EXPECT_FLOAT_EQ(v.Humidity, 45.0f);
    EXPECT_FLOAT_EQ(v.PresOrCO2, 1013.0f);
    EXPECT_EQ(v.Tilts, 3);

    // Non-finite values in the pressure-or-CO2 field must come out as 0 instead of passing
    // through.
    for (std::array<std::uint8_t, 4> bad : {std::array<std::uint8_t, 4>{0x7F, 0xC0, 0, 0},   // NaN
                                            std::array<std::uint8_t, 4>{0xFF, 0x80, 0, 0}}) {  // -inf
        {
            auto lock = sim.Lock();
            sim.State().RawPresOrCO2 = true;
            sim.State().PresOrCO2Bytes = bad;
        }
        ASSERT_EQ(PlxReadRecentValues(link, v), 0);
        EXPECT_EQ(v.PresOrCO2, 0.0f);
    }
}

// Model 4 with software version 3 makes init reach 17 and 19, so each of the three init commands
// can be cut short in turn. Every lambda checks that its output keeps its preset.
TEST_F(PellixAccessTest, ShortRepliesAreUnexpectedAndDecodeNothing)
{
    Model(4, 3);
    const struct {
        const char* name;
        int command;
        std::function<int()> run;
    } cases[] = {
        {"setup", 16, [this] { TPlxSetupValues v{1, 2, 3}; int r = PlxReadSetupValues(link, v); EXPECT_EQ(v, (TPlxSetupValues{1, 2, 3})); return r; }},
        {"init 12", 12, [this] { TPlxInitValues v; int r = PlxReadInitValues(link, v); EXPECT_EQ(v, TPlxInitValues{}); return r; }},
        {"init 17", 17, [this] { TPlxInitValues v; int r = PlxReadInitValues(link, v); EXPECT_EQ(v, TPlxInitValues{}); return r; }},
        {"init 19", 19, [this] { TPlxInitValues v; int r = PlxReadInitValues(link, v); EXPECT_EQ(v, TPlxInitValues{}); return r; }},
        {"battery", 13, [this] { Real v = -1; int r = PlxReadBatteryVoltage(link, v); EXPECT_EQ(v, -1); return r; }},
        {"recent", 20, [this] { TPlxRecentValues v; v.Tilts = 77; int r = PlxReadRecentValues(link, v); EXPECT_EQ(v.Tilts, 77); return r; }},
        {"network", 24, [this] { QString s = "x", p = "y", i = "z"; Word port = 9; int r = PlxReadNetworkSettings(link, s, p, i, port); EXPECT_EQ(s, "x"); EXPECT_EQ(port, 9); return r; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fault(c.command, SimFaultKind::ShortReply);
        EXPECT_EQ(c.run(), 4);
    }
    // The battery reply of a spectrum model needs its 16-bit value: [10, lo] alone is short.
    Fault(13, SimFaultKind::Replace, SimFrame::Status({10, 200}));
    Real volts = -1;
    EXPECT_EQ(PlxReadBatteryVoltage(link, volts), 4);
}

// The texts go with command 23 and are committed by a separate one-byte 230. The block has 124
// bytes: command byte 0, a 33-byte SSID field (1..33), a 64-byte password field (34..97), a
// 24-byte IP field (98..121) and the port low byte first. 8080 = 0x1F90 gives bytes 90 1F.
TEST_F(PellixAccessTest, NetworkSettingsRoundTripWithUtf8Texts)
{
    const QString ssid = QString::fromUtf8("B\xC3\xBCro-WLAN");
    ASSERT_EQ(PlxWriteNetworkSettings(link, ssid, "pa ss\xC2\xA7", "10.0.0.7", 8080), 0);
    EXPECT_EQ(sim.Commands(), (Cmds{23, 230}));
    EXPECT_EQ(LastRequest(), (Bytes{230}));
    {
        auto lock = sim.Lock();
        const Bytes& q = sim.State().LastNetworkRequest;
        ASSERT_EQ(q.size(), 124u);
        EXPECT_EQ(q[1], 'B');
        // The SSID's UTF-8 bytes are copied as they are, starting at byte 1.
        EXPECT_EQ(q[2], 0xC3);
        EXPECT_EQ(q[11], 0);  // zero-filled field
        EXPECT_EQ(q[34], 'p');
        EXPECT_EQ(q[98], '1');
        EXPECT_EQ(q[122], 0x90);
        EXPECT_EQ(q[123], 0x1F);
    }
    QString s, p, ip;
    Word port = 0;
    ASSERT_EQ(PlxReadNetworkSettings(link, s, p, ip, port), 0);
    EXPECT_EQ(s, ssid);
    EXPECT_EQ(p, QString::fromUtf8("pa ss\xC2\xA7"));
    EXPECT_EQ(ip, "10.0.0.7");
    EXPECT_EQ(port, 8080);
}

// Lengths count UTF-8 bytes against limits of 32, 63 and 23, each one byte below its field width.
// Sixteen two-byte characters (32 bytes) fit, and one more ASCII character makes 33 and returns
// 261.
TEST_F(PellixAccessTest, NetworkTextsBeyondTheirFieldsAreRefusedUnsent)
{
    const QString ok32(32, 'a'), ok63(63, 'b'), ok23(23, '1');
    ASSERT_EQ(PlxWriteNetworkSettings(link, ok32, ok63, ok23, 1), 0);
    sim.ClearLog();
    const QString umlaut16 = QString(16, QChar(0xFC));  // 32 bytes in UTF-8
    EXPECT_EQ(PlxWriteNetworkSettings(link, umlaut16, "", "", 1), 0);
    sim.ClearLog();
    EXPECT_EQ(PlxWriteNetworkSettings(link, QString(33, 'a'), ok63, ok23, 1), 261);
    EXPECT_EQ(PlxWriteNetworkSettings(link, ok32, QString(64, 'b'), ok23, 1), 261);
    EXPECT_EQ(PlxWriteNetworkSettings(link, ok32, ok63, QString(24, '1'), 1), 261);
    EXPECT_EQ(PlxWriteNetworkSettings(link, umlaut16 + "a", "", "", 1), 261);
    // The log was cleared before the four refused calls, so an empty receive buffer shows none of
    // them sent a byte.
    EXPECT_TRUE(sim.ReceivedBytes().empty());
    // The password never reaches a message.
    for (const auto& m : prompts.messages()) EXPECT_FALSE(m.text.contains(ok63));
}

// A refused commit gives 4 even though 23 was acknowledged. When 23 itself is refused, 230 is
// never sent.
TEST_F(PellixAccessTest, NetworkCommitNeedsItsOwnAcknowledge)
{
    Fault(230, SimFaultKind::Replace, SimFrame::Status({10}));
    EXPECT_EQ(PlxWriteNetworkSettings(link, "a", "b", "c", 1), 4);
    Fault(23, SimFaultKind::Replace, SimFrame::Status({0x55}));
    sim.ClearLog();
    EXPECT_EQ(PlxWriteNetworkSettings(link, "a", "b", "c", 1), 4);
    EXPECT_EQ(sim.Commands(), (Cmds{23}));
}

// A reply's SSID is read as at most its 33-byte field even without a terminator, so 40 stored 'S'
// arrive as 33.
TEST_F(PellixAccessTest, NetworkReplyTextsStayWithinTheirFields)
{
    {
        auto lock = sim.Lock();
        sim.State().SSID = std::string(40, 'S');  // fills all 33 bytes, no terminator
        sim.State().Password = "pw";
    }
    QString s, p, ip;
    Word port = 0;
    ASSERT_EQ(PlxReadNetworkSettings(link, s, p, ip, port), 0);
    EXPECT_EQ(s, QString(33, 'S'));
    EXPECT_EQ(p, "pw");

    // A password that is no UTF-8 leaves it and the texts after it as they were.
    {
        auto lock = sim.Lock();
        sim.State().SSID = "net";
        sim.State().Password = "\xFF\xFE";
        sim.State().NetPort = 1234;
    }
    s = p = ip = "old";
    port = 7;
    // The call still returns 0, and the SSID, which comes before the bad password, is updated.
    ASSERT_EQ(PlxReadNetworkSettings(link, s, p, ip, port), 0);
    EXPECT_EQ(s, "net");
    EXPECT_EQ(p, "old");
    EXPECT_EQ(ip, "old");
    EXPECT_EQ(port, 7);
}
