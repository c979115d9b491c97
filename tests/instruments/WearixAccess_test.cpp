// The Wearix command set against the simulated instrument: which commands go
// out for each type and software version, how replies decode, how status
// bytes map to result codes, and what is refused before anything is sent.

#include "DateUtils.h"
#include "FakePrompts.h"
#include "Format.h"
#include "TcpIpAccess.h"
#include "WearixAccess.h"
#include "WearixSimulator.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Each test starts a Wearix simulator and connects one link with a 2000 ms connect and frame-read
// time-out; the model starts from the simulator's own defaults, which tests rely on for values
// such as Offset 3 and CAL1 to CAL6 of 11 to 16.
class WearixAccessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.Start());
        link.Timeouts.SetConnectMs(2000).SetFrameReadMs(2000);
        ASSERT_TRUE(TcpConnect(link, QString::fromStdString(sim.Host()), sim.Port()));
    }
    void TearDown() override
    {
        TcpDisconnect(link);
    }
    void SetType(int type, int version)
    {
        // The model is changed under the simulator's lock; type and version decide which commands
        // the Wearix calls send.
        auto lock = sim.Lock();
        sim.Model().DeviceType = std::uint8_t(type);
        sim.Model().SoftwareVersion = std::uint8_t(version);
    }
    // Commands sent since the last call, as text ('@' -> "@", 19 -> "<19>").
    std::string Sent()
    {
        std::string s;
        for (int c : sim.Commands()) s += (c >= 32 && c < 127) ? std::string(1, char(c)) : "<" + std::to_string(c) + ">";
        sim.ClearLog();
        return s;
    }
    SimBytes LastPayload()
    {
        // Payload of the last request, or an empty vector when nothing was sent.
        auto r = sim.Requests();
        return r.empty() ? SimBytes{} : r.back().Payload;
    }

    FakePrompts prompts;
    WearixSimulator sim;
    TInstrumentLink link;
};

}  // namespace

TEST_F(WearixAccessTest, CommandSequencesByTypeAndVersion)
{
    // Each row lists the commands sent by init, read setup, write setup and dose change, and both
    // setup calls repeat the init commands first. Types 3 and 6 never send 'D', type 3 from
    // version 10 adds "qs" when reading and "pr" when writing, types 5 and 6 leave out '!', and
    // types 4 and 5 add command 20 to the dose change.
    struct Case {
        int type, version;
        const char* init;
        const char* readSetup;
        const char* writeSetup;
        const char* dose;
    } cases[] = {
        {1, 4, "@ABCD", "@ABCDQPS", "@ABCD1 !", "<19>"},
        {2, 10, "@ABCD", "@ABCDQPS", "@ABCD1 !", "<19>"},
        {3, 9, "@ABC", "@ABCQPS", "@ABC1 !", "<19>"},
        {3, 10, "@ABC", "@ABCQPSqs", "@ABC1 !pr", "<19>"},
        {4, 1, "@ABCD", "@ABCDQPS", "@ABCD1 !", "<19><20>"},
        {5, 10, "@ABCD", "@ABCDQPS", "@ABCD1 ", "<19><20>"},
        {6, 2, "@ABC", "@ABCQPS", "@ABC1 ", "<19>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " version " << c.version);
        SetType(c.type, c.version);
        sim.ClearLog();
        TWxInitValues iv;
        // The init values read here feed the dose change further down.
        ASSERT_EQ(WearixReadInitValues(link, iv), 0);
        EXPECT_EQ(Sent(), c.init);
        TWxSetupValues sv;
        ASSERT_EQ(WearixReadSetup(link, sv), 0);
        EXPECT_EQ(Sent(), c.readSetup);
        ASSERT_EQ(WearixWriteSetup(link, sv), 0);
        EXPECT_EQ(Sent(), c.writeSetup);
        ASSERT_EQ(WearixChangeDoseConversion(link, iv), 0);
        EXPECT_EQ(Sent(), c.dose);
    }

    TAnalogSensorSetup as;
    TAnalogSensorValues av;
    ASSERT_EQ(WearixClearAndStart(link), 0);
    // Clear and start sends '4' and then '2'.
    EXPECT_EQ(Sent(), "42");
    ASSERT_EQ(WearixReadAnalogSetup(link, as), 0);
    EXPECT_EQ(Sent(), "TRU");
    ASSERT_EQ(WearixWriteAnalogSetup(link, as), 0);
    EXPECT_EQ(Sent(), "#\"$");
    ASSERT_EQ(WearixReadAnalogValues(link, av), 0);
    EXPECT_EQ(Sent(), "bcde");
    ASSERT_EQ(WearixStopMeasurement(link), 0);
    ASSERT_EQ(WearixSwitchOff(link), 0);
    // Stop and switch-off appear together because Sent() is only called after both have run: '3'
    // and then '5'.
    EXPECT_EQ(Sent(), "35");
}

TEST_F(WearixAccessTest, InitValuesDecode)
{
    SetType(2, 7);
    {
        auto lock = sim.Lock();
        sim.Model().DeviceNumber = 0xBEEF;
        // Five lower and upper pairs; the last upper limit of 254 becomes 255 after the increment,
        // the largest value a byte holds.
        sim.Model().RoiLimits = {0, 9, 10, 19, 20, 29, 30, 39, 40, 254};
        sim.Model().BetaLower = 5;
        sim.Model().BetaUpper = 55;
    }
    TWxInitValues iv;
    ASSERT_EQ(WearixReadInitValues(link, iv), 0);
    EXPECT_EQ(iv.DeviceType, 2);
    EXPECT_EQ(iv.SoftwareVersion, 7);
    EXPECT_EQ(iv.DeviceNumber, 0xBEEF);
    // Offset and the calibration bytes are not set here; they come from the simulator's default
    // model.
    EXPECT_EQ(iv.Offset, 3);
    // Every limit is stored one above what the instrument sent.
    const TROILimitArray expected{{{1, 10}, {11, 20}, {21, 30}, {31, 40}, {41, 255}}};
    EXPECT_EQ(iv.ROILimits, expected);
    // The beta limits get the same increment as the ROI limits: 5 and 55 become 6 and 56.
    EXPECT_EQ(iv.BetaLowerLimit, 6);
    EXPECT_EQ(iv.BetaUpperLimit, 56);
    EXPECT_EQ((std::array<Byte, 6>{iv.CAL1, iv.CAL2, iv.CAL3, iv.CAL4, iv.CAL5, iv.CAL6}),
              (std::array<Byte, 6>{11, 12, 13, 14, 15, 16}));

    // Types without 'D' leave the caller's dose bytes alone.
    for (int type : {3, 6}) {
        SetType(type, 1);
        TWxInitValues keep;
        keep.CAL5 = 77;
        keep.CAL6 = 88;
        ASSERT_EQ(WearixReadInitValues(link, keep), 0);
        EXPECT_EQ(keep.CAL5, 77);
        EXPECT_EQ(keep.CAL6, 88);
        // CAL4 still arrives for these types, so only CAL5 and CAL6 depend on 'D'.
        EXPECT_EQ(keep.CAL4, 14);
    }
}

TEST_F(WearixAccessTest, SetupDecodeAndDefaults)
{
    // Type 1: the breathing rate read by 'Q' is replaced by the default.
    SetType(1, 10);
    TWxSetupValues sv;
    // AlphaDetectionRate is preset to 9 to see whether reading touches it.
    sv.AlphaDetectionRate = 9;
    ASSERT_EQ(WearixReadSetup(link, sv), 0);
    EXPECT_EQ(sv.UserID, 17);
    EXPECT_EQ(sv.AlarmLevel, 300);
    // 8100 is the default the breathing rate is replaced with; the E50 values here differ from the
    // 1.25e-5 and 2.5e-7 that type 3 version 10 reads through 'q' and 's' below.
    EXPECT_EQ(sv.BreathingRate, 8100);
    EXPECT_EQ(sv.AlphaE50, 4.7E-5f);
    EXPECT_EQ(sv.BetaE50, 1.5E-7f);
    EXPECT_EQ(sv.AlphaDetectionRate, 9);  // never defaulted
    EXPECT_EQ((std::array<int, 5>{sv.CountryCode, sv.RegionCode, sv.EntryCode, sv.SetupByte, sv.SampleInterval}),
              (std::array<int, 5>{49, 5, 2, 5, 60}));

    // Type 3 from version 10 reads everything from the instrument.
    SetType(3, 10);
    TWxSetupValues ext;
    ASSERT_EQ(WearixReadSetup(link, ext), 0);
    // With 'q' and 's' the instrument's own values replace the defaults, including a breathing
    // rate of 7000.
    EXPECT_EQ(ext.BreathingRate, 7000);
    EXPECT_EQ(ext.AlphaE50, 1.25e-5f);
    EXPECT_EQ(ext.AlphaDetectionRate, 33);
    EXPECT_EQ(ext.BetaE50, 2.5e-7f);
    EXPECT_EQ(ext.BetaDetectionRate, 44);

    // A failed 'P' still sets the defaults; a failed 'q' does not.
    sim.SetStatusFor('P', 1);
    TWxSetupValues failedP;
    // Status 1 on 'P' gives 265; the read stops there, yet the breathing rate default is still
    // set.
    EXPECT_EQ(WearixReadSetup(link, failedP), 265);
    EXPECT_EQ(failedP.BreathingRate, 8100);
    EXPECT_EQ(failedP.UserID, 17);  // 'Q' had answered
    sim.ClearStatusOverrides();
    sim.SetStatusFor('q', 9);
    TWxSetupValues failedQ;
    // Status 9 on 'q' gives 4; the breathing rate of 7000 had already come from 'P', and AlphaE50
    // stays at the 0.0 it was constructed with.
    EXPECT_EQ(WearixReadSetup(link, failedQ), 4);
    EXPECT_EQ(failedQ.BreathingRate, 7000);
    EXPECT_EQ(failedQ.AlphaE50, 0.0f);
}

TEST_F(WearixAccessTest, WriteSetupFramesPerType)
{
    TWxSetupValues sv;
    sv.UserID = 0x1234;
    sv.AlarmLevel = 15000;
    sv.BreathingRate = 0x2233;
    sv.BetaDetectionRate = 66;
    sv.AlphaE50 = 3.5e-5f;
    sv.AlphaDetectionRate = 21;
    sv.SetupByte = 9;
    sv.SampleInterval = 10;
    sv.CountryCode = 1;
    sv.RegionCode = 2;
    sv.EntryCode = 3;

    // Returns the payload of the first '!' request since the last ClearLog, or an empty vector if
    // none went out.
    auto bangFrame = [&]() -> SimBytes {
        for (const SimRequest& r : sim.Requests())
            if (r.Command() == '!') return r.Payload;
        return {};
    };
    SetType(3, 9);
    sim.ClearLog();
    ASSERT_EQ(WearixWriteSetup(link, sv), 0);
    // Older type 3: the user ID goes out little-endian (0x1234 as 34 12), then the beta detection
    // rate 66, then the alarm level in hundreds, 15000 / 100 = 150.
    EXPECT_EQ(bangFrame(), (SimBytes{'!', 0x34, 0x12, 66, 150}));

    SetType(3, 10);
    sim.ClearLog();
    ASSERT_EQ(WearixWriteSetup(link, sv), 0);
    // From version 10 the alarm level goes as a little-endian word, 15000 = 0x3A98 as 98 3A,
    // followed by the breathing rate 0x2233 as 33 22; the alpha values, setup byte, interval and
    // codes reach the model through the other commands.
    EXPECT_EQ(bangFrame(), (SimBytes{'!', 0x34, 0x12, 0x98, 0x3A, 0x33, 0x22}));
    {
        auto lock = sim.Lock();
        EXPECT_EQ(sim.Model().AlphaE50, 3.5e-5f);
        EXPECT_EQ(sim.Model().AlphaDetectionRate, 21);
        EXPECT_EQ(sim.Model().SetupByte, 9);
        EXPECT_EQ(sim.Model().SampleInterval, 10);
        EXPECT_EQ(sim.Model().EntryCode, 3);
    }

    SetType(1, 10);
    sim.ClearLog();
    ASSERT_EQ(WearixWriteSetup(link, sv), 0);
    // Type 1 sends only the user ID and the alarm word.
    EXPECT_EQ(bangFrame(), (SimBytes{'!', 0x34, 0x12, 0x98, 0x3A}));

    // The older type 3 carries the alarm level in hundreds in one byte: the
    // largest level it can take goes out, a larger one changes nothing.
    SetType(3, 9);
    sv.AlarmLevel = 25599;
    sim.ClearLog();
    ASSERT_EQ(WearixWriteSetup(link, sv), 0);
    // 25599 / 100 truncates to 255, the largest value one byte holds.
    EXPECT_EQ(bangFrame(), (SimBytes{'!', 0x34, 0x12, 66, 255}));
    sv.AlarmLevel = 25600;
    sv.SampleInterval = 30;
    sim.ClearLog();
    // 25600 would need 256, so the write is refused with 261 after only the init commands, and no
    // setup command goes out.
    EXPECT_EQ(WearixWriteSetup(link, sv), 261);
    EXPECT_EQ(sim.Commands(), (std::vector<int>{'@', 'A', 'B', 'C'}));
    {
        auto lock = sim.Lock();
        // The interval of 30 was never sent: the model keeps the 10 from the version 10 write
        // above.
        EXPECT_EQ(sim.Model().SampleInterval, 10);
    }
}

TEST_F(WearixAccessTest, StatusBytesToResults)
{
    struct Case {
        int command;
        std::uint8_t status;
        std::function<int()> run;
        int result;
    };
    TWxInitValues iv;
    TAnalogSensorValues av;
    // The result depends on the command as well as the status: status 1 gives 265 for every
    // command listed, 5 gives 267 on '3' but 4 on 'C', 2 gives 265 on 'b' and 'e' but 4 on '@',
    // and 0xF0 on '@' gives 1, as on the TCP link.
    const std::vector<Case> cases = {
        {'@', 1, [&] { return WearixReadInitValues(link, iv); }, 265},
        {'@', 2, [&] { return WearixReadInitValues(link, iv); }, 4},
        {'@', 0xF0, [&] { return WearixReadInitValues(link, iv); }, 1},
        {'3', 5, [this] { return WearixStopMeasurement(link); }, 267},
        {'3', 1, [this] { return WearixStopMeasurement(link); }, 265},
        {'3', 6, [this] { return WearixStopMeasurement(link); }, 4},
        {'C', 5, [&] { return WearixReadInitValues(link, iv); }, 4},
        {'b', 2, [&] { return WearixReadAnalogValues(link, av); }, 265},
        {'d', 1, [&] { return WearixReadAnalogValues(link, av); }, 265},
        {'e', 2, [&] { return WearixReadAnalogValues(link, av); }, 265},
        {'e', 3, [&] { return WearixReadAnalogValues(link, av); }, 4},
        {'2', 1, [this] { return WearixClearAndStart(link); }, 265},
    };
    {
        auto lock = sim.Lock();
        // Set before the cases so that stop and the analog reads reach the status under test.
        sim.Model().Measuring = true;
    }
    for (const Case& c : cases) {
        // Only one command's status is forced in each case; every other command answers normally.
        sim.ClearStatusOverrides();
        sim.SetStatusFor(c.command, c.status);
        EXPECT_EQ(c.run(), c.result) << char(c.command) << " status " << int(c.status);
    }
    sim.ClearStatusOverrides();

    // The instrument's own refusals: switching off while measuring answers 2.
    EXPECT_EQ(WearixSwitchOff(link), 4);
    // Outputs of an idle sensor come with status 1 and still count.
    {
        auto lock = sim.Lock();
        sim.Model().OutputsIdle = true;
    }
    TAnalogSensorValues idle;
    EXPECT_EQ(WearixReadAnalogValues(link, idle), 0);
    // The first output of an idle sensor still decodes, to 500.
    EXPECT_EQ(idle.AOut1, 500);

    // Readings of a sensor that does not measure are refused at the first.
    {
        auto lock = sim.Lock();
        sim.Model().Measuring = false;
    }
    sim.ClearLog();
    // When the sensor is not measuring, the read fails at 'b' and sends nothing more.
    EXPECT_EQ(WearixReadAnalogValues(link, idle), 265);
    EXPECT_EQ(Sent(), "b");
}

TEST_F(WearixAccessTest, StopsAtTheFirstFailureAndKeepsWhatWasAnswered)
{
    SetType(2, 10);
    sim.SetStatusFor('B', 1);
    TWxInitValues iv;
    iv.BetaLowerLimit = 99;
    // Preset values show what the failing read leaves alone.
    iv.CAL1 = 98;
    sim.ClearLog();
    EXPECT_EQ(WearixReadInitValues(link, iv), 265);
    EXPECT_EQ(Sent(), "@AB");
    EXPECT_EQ(iv.DeviceType, 2);       // '@' answered
    EXPECT_EQ(iv.Offset, 3);           // 'A' answered
    EXPECT_EQ(iv.BetaLowerLimit, 99);  // 'B' failed
    EXPECT_EQ(iv.CAL1, 98);            // 'C' never sent
}

TEST_F(WearixAccessTest, ShortRepliesAreRefusedNotDecoded)
{
    // Each of these commands in turn gets a reply shorter than its decoder needs.
    for (int command : {'@', 'Q', 'R', 'b', 'e'}) {
        {
            auto lock = sim.Lock();
            sim.Model().Measuring = true;
        }
        sim.ClearFaults();
        SimFault f;
        f.Kind = SimFaultKind::ShortReply;
        f.Command = command;
        sim.AddFault(f);
        TWxInitValues iv;
        TWxSetupValues sv;
        TAnalogSensorSetup as;
        // The values are value-initialized, and AOut2 gets a marker that a short reply to 'e' must
        // not overwrite.
        TAnalogSensorValues av{};
        av.AOut2 = 4242;
        // Starts at -1 so that a command without a matching call fails the check against 4.
        int r = -1;
        if (command == '@') r = WearixReadInitValues(link, iv);
        if (command == 'Q') r = WearixReadSetup(link, sv);
        if (command == 'R') r = WearixReadAnalogSetup(link, as);
        if (command == 'b' || command == 'e') r = WearixReadAnalogValues(link, av);
        // Short replies give 4 and leave the fields that command decodes at their starting values.
        EXPECT_EQ(r, 4) << char(command);
        if (command == '@') {
            EXPECT_EQ(iv.DeviceNumber, 0);
        }
        if (command == 'Q') {
            EXPECT_EQ(sv.UserID, 0);
        }
        if (command == 'e') {
            EXPECT_EQ(av.AOut2, 4242);
        }
    }
}

TEST_F(WearixAccessTest, AnalogWordsTable)
{
    // Values up to 32767 go out unchanged; larger ones set the top bit and carry whole thousands
    // in the low 15 bits, so 40000 becomes 0x8000 | 40 = 32808, 40500 truncates to the same word
    // and reads back as 40000, and 32767999 becomes 0xFFFF and reads back as 32767000.
    struct Case {
        Integer value;
        Word word;
        Integer readBack;
    } cases[] = {
        {0, 0, 0},
        {1000, 1000, 1000},
        {32767, 32767, 32767},
        {32768, 0x8000 | 32, 32000},
        {40000, 32808, 40000},
        {40500, 32808, 40000},
        {50000, 32818, 50000},
        {32767999, 0xFFFF, 32767000},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(AnalogValueEncodable(c.value)) << c.value;
        EXPECT_EQ(EncodeAnalogValue(c.value), c.word) << c.value;
        EXPECT_EQ(DecodeAnalogValue(c.word), c.readBack) << c.value;
    }
    // Negative values, and any value from 32768000 up, whose thousands need more than 15 bits,
    // cannot be carried.
    for (Integer bad : {-1, -40000, 32768000, 2147483647}) EXPECT_FALSE(AnalogValueEncodable(bad)) << bad;
    // 0x8000 carries zero thousands.
    EXPECT_EQ(DecodeAnalogValue(0x8000), 0);

    // Through the sensor and back.
    TAnalogSensorSetup setup{50000, 700, 40500, 20, 0x81};
    ASSERT_EQ(WearixWriteAnalogSetup(link, setup), 0);
    {
        auto lock = sim.Lock();
        EXPECT_EQ(sim.Model().Range1, 32818);
        EXPECT_EQ(sim.Model().Range2, 700);
        EXPECT_EQ(sim.Model().DOUTMode, 0x81);
    }
    TAnalogSensorSetup back;
    ASSERT_EQ(WearixReadAnalogSetup(link, back), 0);
    EXPECT_EQ(back, (TAnalogSensorSetup{50000, 700, 40000, 20, 0x81}));

    // A value the word cannot carry is refused before anything is sent.
    for (TAnalogSensorSetup bad : {TAnalogSensorSetup{-5, 1, 1, 1, 0}, TAnalogSensorSetup{1, 1, 1, 40000000, 0}}) {
        sim.ClearLog();
        EXPECT_EQ(WearixWriteAnalogSetup(link, bad), 261);
        EXPECT_TRUE(sim.Commands().empty());
    }
}

TEST_F(WearixAccessTest, AnalogReadings)
{
    {
        auto lock = sim.Lock();
        sim.Model().Measuring = true;
        // Radon -1 and a large thoron value pass through unchanged, and a raw humidity of 255
        // decodes to 10000.0.
        sim.Model().Radon = -1;
        sim.Model().Thoron = 123456;
        sim.Model().HumRaw = 255;
        sim.Model().TempRaw = 51;
    }
    TAnalogSensorValues v;
    ASSERT_EQ(WearixReadAnalogValues(link, v), 0);
    EXPECT_EQ(v.Radon, -1);
    EXPECT_EQ(v.RadonError, 12);
    EXPECT_EQ(v.Thoron, 123456);
    EXPECT_EQ(v.ThoronError, 30);
    EXPECT_EQ(v.Hum, 10000.0);
    EXPECT_NEAR(v.Temp, 51 * 0.470588235, 1e-9);
    EXPECT_EQ(v.AOut1, 500);
    EXPECT_EQ(v.AOut2, 1023);

    struct Case {
        Byte raw;
        double hum, temp;
    } cases[] = {{0, -25.80645161, 0.0}, {100, 100 * 0.493358634 - 25.80645161, 47.0588235}, {255, 10000.0, 10000.0}};
    for (const Case& c : cases) {
        EXPECT_NEAR(DecodeAnalogHumidity(c.raw), c.hum, 1e-6) << int(c.raw);
        EXPECT_NEAR(DecodeAnalogTemperature(c.raw), c.temp, 1e-6) << int(c.raw);
    }
}

TEST_F(WearixAccessTest, OutputsAndSwitch)
{
    ASSERT_EQ(WearixSetDacOutputs(link, 0x0102, 999), 0);
    // '%' followed by each output as a little-endian word: 0x0102 as 02 01, and 999 = 0x03E7 as E7
    // 03.
    EXPECT_EQ(LastPayload(), (SimBytes{'%', 0x02, 0x01, 0xE7, 0x03}));
    // Only 1 switches on and is sent as 255; both 0 and 2 are sent as 0.
    for (auto [on, sent] : {std::pair{1, 255}, std::pair{0, 0}, std::pair{2, 0}}) {
        ASSERT_EQ(WearixSetSwitchOutput(link, Byte(on)), 0);
        EXPECT_EQ(LastPayload(), (SimBytes{'&', std::uint8_t(sent)})) << on;
    }
}

TEST_F(WearixAccessTest, SetClockSendsTheComputersTimeAndReportsIt)
{
    // The global format settings are replaced so the reported text has a fixed layout, and the
    // saved ones are put back at the end.
    const FormatSettings saved = GetFormatSettings();
    FormatSettings fs = InvariantFormatSettings();
    fs.DateSeparator = '.';
    fs.ShortDateFormat = "dd.mm.yyyy";
    fs.LongTimeFormat = "hh:nn:ss";
    SetFormatSettings(fs);
    // A fixed clock makes the sent bytes and the text predictable.
    link.Clock = [] { return DateUtils::EncodeDateTime(2026, 11, 7, 14, 5, 9, 0); };

    std::string text = "old";
    ASSERT_EQ(WearixSetClock(link, text), 0);
    EXPECT_EQ(text, "07.11.2026 14:05:09");
    // The payload is '0' followed by seconds, minutes, hour, day and month, with no year byte.
    EXPECT_EQ(LastPayload(), (SimBytes{'0', 9, 5, 14, 7, 11}));

    // A refusal empties the text; a silent instrument leaves it alone.
    text = "before";
    sim.SetStatusFor('0', 1);
    EXPECT_EQ(WearixSetClock(link, text), 265);
    EXPECT_EQ(text, "");
    sim.ClearStatusOverrides();
    text = "before";
    SimFault f;
    f.Kind = SimFaultKind::Silence;
    f.Command = '0';
    sim.AddFault(f);
    // A short frame-read time-out keeps the silent case brief; its result is 2, as for silence on
    // the TCP link.
    link.Timeouts.SetFrameReadMs(200);
    EXPECT_EQ(WearixSetClock(link, text), 2);
    EXPECT_EQ(text, "before");
    SetFormatSettings(saved);
}
