/*
 * Tests ReadPlxData, the record download, along with its record decoder and the progress window it
 * drives. PellixDownloadTest connects to a PellixSimulator as the access tests do, puts a
 * RecordingProgress into link.PellixProgress, fills the simulator's store with Store, and aims a
 * fault at one record reply with FaultOnRecord. A download runs the init commands (12, then 17 and
 * 19 for spectrum models, and 16 where setup values are kept), then 6 for the first record and 7
 * for each further one. Results come back as codes that add up, such as 32 + 2, plus the filled
 * TCorvantilexBasicData and, if asked, a TPlxDownloadOutcome.
 */
#include "FakePrompts.h"
#include "PellixDownload.h"
#include "PellixSimulator.h"
#include "PlxComProgressWindow.h"
#include "QtPrompts.h"
#include "TcpIpAccess.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {
using Bytes = std::vector<std::uint8_t>;
using Cmds = std::vector<int>;

// Counts ShowProgress calls, logs every text and raises Abort once a text equals abortAt.
// ShowProgress clears the flag, so an abort never carries into the next download.
class RecordingProgress : public IPlxDownloadProgress {
public:
    void ShowProgress() override
    {
        shown++;
        visible = true;
        abort = false;
    }
    void SetProgressText(const QString& text) override
    {
        texts.push_back(text);
        // The flag is raised only after the text is logged, so the record that produced the text
        // is still kept: "Records: 9" ends with 10 records.
        if (text == abortAt) abort = true;
    }
    bool Abort() const override { return abort; }
    void HideProgress() override { visible = false; }

    int shown = 0;
    bool visible = false;
    bool abort = false;
    QString abortAt;
    std::vector<QString> texts;
};

// The record the product should have decoded from a simulated one.
TPlxDownloadRecord Expected(const PellixSimRecord& r, int type, int sw)
{
    // Rebuilds the expected decoding on its own. Types 4, 6 and 10 are spectrum models, 1 and 2
    // are simple, and other types up to 13 with software below 8 are older. Types 0 and above 22
    // carry only interval and time stamp. Temperature keeps only its low byte outside spectrum
    // models (0x1234 gives 0x34). InvalidIntervals keeps one byte for spectrum models, all 32 bits
    // for simple and older models, and 16 bits otherwise (0x01020304 gives 0x0304).
    TPlxDownloadRecord e;
    e.SampleInterval = r.Interval;
    // Records hold the year minus 2000, and the decoded time stamp adds it back.
    e.TimeStamp = TRealTime{0, r.Minute, r.Hour, r.Day, r.Month, Word(r.Year + 2000)};
    const bool spectrum = type == 4 || type == 6 || type == 10;
    const bool simple = type == 1 || type == 2;
    const bool older = !simple && !spectrum && type <= 13 && sw < 8;
    if (type == 0 || type > 22) return e;
    e.Humidity = r.Humidity;
    e.Counter = spectrum ? 0 : Integer(r.Counter);
    e.Temperature = spectrum ? r.Temperature : (r.Temperature & 0xFF);
    e.Pressure = simple ? 0 : r.Pressure;
    e.InvalidIntervals = spectrum ? (r.InvalidIntervals & 0xFF)
                         : (simple || older) ? Integer(r.InvalidIntervals)
                                             : Integer(r.InvalidIntervals & 0xFFFF);
    if (spectrum)
        for (std::size_t c = 0; c < 38; ++c) e.Spectrum[c] = Integer(r.Spectrum[c]);
    return e;
}

// Checks each field with its own EXPECT, so each field that differs is reported by name.
void ExpectSameRecord(const TPlxDownloadRecord& a, const TPlxDownloadRecord& b)
{
    EXPECT_EQ(a.SampleInterval, b.SampleInterval);
    EXPECT_EQ(a.TimeStamp, b.TimeStamp);
    EXPECT_EQ(a.Humidity, b.Humidity);
    EXPECT_EQ(a.Temperature, b.Temperature);
    EXPECT_EQ(a.Pressure, b.Pressure);
    EXPECT_EQ(a.Counter, b.Counter);
    EXPECT_EQ(a.InvalidIntervals, b.InvalidIntervals);
    EXPECT_EQ(a.Spectrum, b.Spectrum);
}

class PellixDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        link.Timeouts.SetTransferMs(300).SetConnectMs(2000).SetDrainQuietMs(30);
        link.PellixProgress = &progress;
        ASSERT_TRUE(sim.Start());
        ASSERT_TRUE(TcpConnect(link, QString::fromStdString(sim.Host()), sim.Port()));
    }
    void TearDown() override
    {
        TcpDisconnect(link);
    }
    // The defaults, type 4 with software version 3, make a spectrum model that runs the full init
    // sequence.
    void Store(std::vector<PellixSimRecord> records, int type = 4, int sw = 3)
    {
        auto lock = sim.Lock();
        sim.State().DeviceType = static_cast<std::uint8_t>(type);
        sim.State().SoftwareVersion = static_cast<std::uint8_t>(sw);
        sim.State().Records = std::move(records);
    }
    // Example: k = 5 targets command 7 with SkipRequests 4, so four [7] requests pass and the
    // fifth reply fails, after records 0 to 4 have arrived.
    void FaultOnRecord(int k, SimFaultKind kind, SimFrame replacement = {})
    {
        // record k (0-based) is the answer to the k-th [7] (record 0 answers [6])
        SimFault f;
        f.Kind = kind;
        f.Command = k == 0 ? 6 : 7;
        f.SkipRequests = k == 0 ? 0 : k - 1;
        f.Replacement = replacement;
        sim.AddFault(f);
    }
    int Download(TCorvantilexBasicData& data) { return ReadPlxData(link, data); }
    // Keeps only 6 and 7, so init commands don't count as record requests.
    std::vector<int> RecordCommands()
    {
        std::vector<int> c;
        for (int x : sim.Commands())
            if (x == 6 || x == 7) c.push_back(x);
        return c;
    }

    FakePrompts prompts;
    PellixSimulator sim;
    RecordingProgress progress;
    TInstrumentLink link;
};
}  // namespace

// Record lengths: 16 bytes for simple and newer models, 18 for older ones (3, 5 and 13 below
// software 8), 126 for spectrum models and 6 for types 0 and 23. Type 9 at version 12 and type 14
// at version 1 both fall into the 16-byte layout.
TEST(PellixDecode, EveryModelLayout)
{
    // enc is never started, so its state is changed here without taking the lock.
    PellixSimulator enc;  // only its record encoder
    PellixSimRecord r = PellixSimulator::Generate(3)[2];
    // Each field gets different bytes in every position, so any truncation rule shows in the
    // comparison.
    r.Temperature = 0x1234;
    r.InvalidIntervals = 0x01020304;
    r.Counter = 0x0A0B0C0D;
    r.Pressure = 0xABCD;
    const struct {
        int type, sw;
        std::size_t length;
    } cases[] = {{1, 1, 16},  {2, 9, 16},  {3, 7, 18},  {5, 2, 18},  {13, 7, 18}, {3, 8, 16},  {9, 12, 16},
                 {14, 1, 16}, {22, 9, 16}, {4, 3, 126}, {6, 1, 126}, {10, 9, 126}, {0, 1, 6},  {23, 1, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " sw " << c.sw);
        enc.State().DeviceType = static_cast<std::uint8_t>(c.type);
        enc.State().SoftwareVersion = static_cast<std::uint8_t>(c.sw);
        const Bytes frame = enc.EncodeRecord(r);
        ASSERT_EQ(frame.size(), c.length);
        EXPECT_EQ(PlxRecordLength(Byte(c.type), Byte(c.sw)), c.length);
        auto buffer = std::make_unique<TPlxDownloadBuffer>();
        ASSERT_EQ(PlxDecodeRecord(Byte(c.type), Byte(c.sw), TByteView(frame.data(), frame.size()), 0, *buffer), 0);
        ExpectSameRecord(buffer->Records[0], Expected(r, c.type, c.sw));
    }
}

// The frame is 12 header bytes plus 38 channels of 3 bytes (114), making 126. Channel 0 at bytes
// 12..14 = 01 02 03 reads 0x030201. The header bytes set day 1, month 1 and interval 10, so the
// record is not dropped.
TEST(PellixDecode, SpectrumChannelsAreThreeBytesLowFirst)
{
    Bytes frame(126, 0);
    frame[2] = 1;
    frame[3] = 1;
    frame[5] = 10;
    frame[12] = 0x01;
    frame[13] = 0x02;
    frame[14] = 0x03;
    frame[123] = 0xFF;
    frame[124] = 0xFF;
    frame[125] = 0xFF;
    auto buffer = std::make_unique<TPlxDownloadBuffer>();
    ASSERT_EQ(PlxDecodeRecord(4, 3, TByteView(frame.data(), frame.size()), 0, *buffer), 0);
    EXPECT_EQ(buffer->Records[0].Spectrum[0], 1 + 2 * 256 + 3 * 65536);
    EXPECT_EQ(buffer->Records[0].Spectrum[37], 0xFFFFFF);
}

TEST(PellixDecode, TimeStampRules)
{
    // minute, hour, day, month, year-2000, interval
    auto frame = [](Bytes head) {
        head.resize(16, 0);
        return head;
    };
    auto buffer = std::make_unique<TPlxDownloadBuffer>();
    // Every decode writes into the same buffer, so each index is compared with the record already
    // in the slot before it.
    auto decode = [&](const Bytes& f, Word index) {
        return PlxDecodeRecord(2, 1, TByteView(f.data(), f.size()), index, *buffer);
    };
    ASSERT_EQ(decode(frame({0, 10, 5, 3, 26, 60}), 0), 0);
    // Interval 0 and dates that cannot exist are dropped, the slot untouched.
    EXPECT_EQ(decode(frame({0, 11, 5, 3, 26, 0}), 1), 128);
    // Month 13 and day 0 are dropped just like interval 0.
    EXPECT_EQ(decode(frame({0, 11, 5, 13, 26, 60}), 1), 128);
    EXPECT_EQ(decode(frame({0, 11, 0, 3, 26, 60}), 1), 128);
    EXPECT_EQ(buffer->Records[1].SampleInterval, 0);
    // Minute 60 is carried, not dropped.
    EXPECT_EQ(decode(frame({60, 10, 5, 3, 26, 60}), 1), 0);
    // Earlier than its predecessor: stored and flagged, except in the year 2000.
    EXPECT_EQ(decode(frame({0, 9, 5, 3, 26, 60}), 2), 32);
    EXPECT_EQ(buffer->Records[2].TimeStamp.Hour, 9);
    // A year byte of 0 is exempt from the order check: index 3 lies before the 2026 record at
    // index 2 and index 4 lies before index 3, yet both give 0.
    EXPECT_EQ(decode(frame({0, 9, 5, 3, 0, 60}), 3), 0);
    EXPECT_EQ(decode(frame({0, 8, 5, 3, 0, 60}), 4), 0);
    // The first record has no predecessor.
    EXPECT_EQ(decode(frame({0, 1, 1, 1, 20, 60}), 0), 0);
}

// This covers a spectrum model (4), a simple one (2) and a newer one (14 at version 8). Comment is
// reset, header fields the download does not own keep their values, and progress shows once and
// ends hidden. Progress gets 26 texts: the bare label, then one per record from 0 to 24.
TEST_F(PellixDownloadTest, DownloadsEveryRecordWithIdentityAndSetup)
{
    const auto records = PellixSimulator::Generate(25, 10);
    for (int type : {4, 2, 14}) {
        SCOPED_TRACE(type);
        Store(records, type, type == 14 ? 8 : 3);
        sim.ClearLog();
        // Progress is reset per model, so counts and texts belong to this download alone.
        progress = RecordingProgress{};
        TCorvantilexBasicData data;
        data.Comment.assign("old");
        data.Header.BetaLowerLimit = 9;  // not touched by the download
        ASSERT_EQ(Download(data), 0);
        ASSERT_TRUE(data.Valid);
        ASSERT_EQ(data.NumberOfRecords, 25);
        ASSERT_EQ(data.Data.size(), 25u);
        EXPECT_EQ(data.Comment.str(), "");
        EXPECT_EQ(data.Header.DeviceFamily, 2);
        EXPECT_EQ(data.Header.DeviceNumber, 4711);
        EXPECT_EQ(data.Header.DeviceType, type);
        EXPECT_EQ(data.Header.BetaLowerLimit, 9);
        EXPECT_EQ(data.Header.Calibration.UniCon1, 101);
        EXPECT_EQ(data.Header.Calibration.UniCon6, type == 4 ? 606 : 0);
        EXPECT_EQ(data.Header.ROILevel, type == 4 ? (TPlxROILevel{5, 10, 15, 20, 25}) : TPlxROILevel{});
        const bool setup = type != 2;
        EXPECT_EQ(data.Setup.Setup, setup ? 0x12 : 0);
        EXPECT_EQ(data.Setup.SampleInterval, setup ? 60 : 0);
        EXPECT_EQ(data.Setup.AlarmLevel, setup ? 300 : 0);
        for (std::size_t i = 0; i < records.size(); ++i) {
            const TPlxDownloadRecord e = Expected(records[i], type, type == 14 ? 8 : 3);
            const auto& d = data.Data[i];
            EXPECT_EQ(d.TimeStamp, e.TimeStamp);
            EXPECT_EQ(d.SampleInterval, 10);
            EXPECT_EQ(d.rHValue, e.Humidity);
            EXPECT_EQ(d.TempValue, e.Temperature);
            EXPECT_EQ(d.PresValue, e.Pressure);
            EXPECT_EQ(d.Counter, e.Counter);
            EXPECT_EQ(d.InvalidIntervals, e.InvalidIntervals);
            EXPECT_EQ(d.Spectrum, e.Spectrum);
            EXPECT_EQ(d.BetaROI, 0);
        }
        // The spectrum model adds 17, 19 and 16, the newer type 14 adds 16 only, the simple type 2
        // neither. Each of the 25 records after the first costs one 7.
        Cmds expected = type == 4 ? Cmds{12, 17, 19, 16, 6} : type == 2 ? Cmds{12, 6} : Cmds{12, 16, 6};
        expected.insert(expected.end(), 25, 7);
        EXPECT_EQ(sim.Commands(), expected);
        EXPECT_EQ(progress.shown, 1);
        EXPECT_FALSE(progress.visible);
        ASSERT_EQ(progress.texts.size(), 26u);
        EXPECT_EQ(progress.texts.front(), "Records:");
        EXPECT_EQ(progress.texts[1], "Records: 0");
        EXPECT_EQ(progress.texts.back(), "Records: 24");
    }
    EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(PellixDownloadTest, SetupValuesAreReadOnlyForTheModelsThatKeepThem)
{
    // Types 3 to 6 and 10 to 22 keep set-up values; 1, 2, 7, 8, 9 and unknown types do not.
    const struct {
        int type;
        bool setup;
    } cases[] = {{1, false}, {2, false}, {3, true},  {5, true},  {6, true},   {7, false}, {9, false},
                 {10, true}, {13, true}, {22, true}, {0, false}, {23, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Software version 9 is used throughout, so the setup rule is tested apart from the
        // older-model rule.
        Store(PellixSimulator::Generate(2), c.type, 9);
        sim.ClearLog();
        TCorvantilexBasicData data;
        ASSERT_EQ(Download(data), 0);
        ASSERT_EQ(data.NumberOfRecords, 2);
        const bool spectrum = c.type == 4 || c.type == 6 || c.type == 10;
        Cmds expected{12};
        if (spectrum) expected.insert(expected.end(), {17, 19});
        if (c.setup) expected.push_back(16);
        expected.insert(expected.end(), {6, 7, 7});
        EXPECT_EQ(sim.Commands(), expected);
        EXPECT_EQ(data.Setup.AlarmLevel, c.setup ? 300 : 0);
    }
}

// An empty store still returns 0 and fills the header from init, but clears the three preset
// entries and marks the set invalid.
TEST_F(PellixDownloadTest, NoRecordsGivesAnEmptyInvalidSet)
{
    Store({});
    TCorvantilexBasicData data;
    data.Data.resize(3);
    EXPECT_EQ(Download(data), 0);
    EXPECT_FALSE(data.Valid);
    EXPECT_EQ(data.NumberOfRecords, 0);
    EXPECT_TRUE(data.Data.empty());
    EXPECT_EQ(data.Header.DeviceNumber, 4711);
    EXPECT_FALSE(progress.visible);
}

// A failure at record k keeps the k records before it, but fewer than two kept records make the
// whole set invalid. Status 0xF0 gives 1, silence 2, status 0x55 or a short record 4, and a bad
// checksum 8. Bytes dribbled in pieces still complete all 20 records.
TEST_F(PellixDownloadTest, TransferErrorsKeepRecordsOnlyAfterTwo)
{
    const struct {
        const char* name;
        int k;  // record that fails
        SimFaultKind kind;
        SimFrame replacement;
        int result;
        int kept;  // 0: invalid set
    } cases[] = {
        {"silence after one", 1, SimFaultKind::Silence, {}, 2, 0},
        {"silence after two", 2, SimFaultKind::Silence, {}, 2, 2},
        {"silence after seven", 7, SimFaultKind::Silence, {}, 2, 7},
        {"instrument link time-out", 5, SimFaultKind::Replace, SimFrame::Status({0xF0}), 1, 5},
        // The records before any failure are real records.
        {"unexpected status", 5, SimFaultKind::Replace, SimFrame::Status({0x55}), 4, 5},
        {"frame error", 5, SimFaultKind::BadSum, {}, 8, 5},
        {"short record", 5, SimFaultKind::ShortReply, {}, 4, 5},
        {"frame error after one", 1, SimFaultKind::BadSum, {}, 8, 0},
        {"dribbled records", 3, SimFaultKind::SplitBytes, {}, 0, 20},
    };
    Store(PellixSimulator::Generate(20));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing first means only this case's fault is queued.
        sim.ClearFaults();
        FaultOnRecord(c.k, c.kind, c.replacement);
        TCorvantilexBasicData data;
        TPlxDownloadOutcome outcome;
        EXPECT_EQ(ReadPlxData(link, data, &outcome), c.result);
        EXPECT_EQ(data.Valid, c.kept > 0);
        EXPECT_EQ(data.NumberOfRecords, c.kept);
        EXPECT_EQ(data.Data.size(), std::size_t(c.kept));
        // A kept set names the failure that cut it short.
        EXPECT_EQ(outcome.Records, c.kept);
        // StopCode is set only when a valid set was cut short. A full set or a discarded one
        // reports 0.
        EXPECT_EQ(outcome.StopCode, c.kept > 0 && c.result != 0 ? c.result : 0);
        EXPECT_EQ(outcome.Incomplete(), c.kept > 0 && c.result != 0);
        EXPECT_FALSE(outcome.Cancelled || outcome.Truncated);
        // The link survives every failure, so the next case runs on the same connection.
        EXPECT_TRUE(TcpIsConnected(link));
    }
    EXPECT_TRUE(prompts.messages().empty());
}

// Init failure stops after 12, before any record command, and the progress window is not left
// visible.
TEST_F(PellixDownloadTest, InitErrorsEndBeforeAnyRecord)
{
    sim.Lock(), sim.State().NeedsNewerProgram = true;
    TCorvantilexBasicData data;
    EXPECT_EQ(Download(data), 257);
    EXPECT_FALSE(data.Valid);
    EXPECT_EQ(sim.Commands(), (Cmds{12}));
    EXPECT_FALSE(progress.visible);
}

// Record 4, moved back to hour 2, is stored with its own time and flagged with 32.
TEST_F(PellixDownloadTest, DisturbedTimeOrderIsFlaggedAndKept)
{
    auto records = PellixSimulator::Generate(100);
    records[4].Hour = 2;  // the fifth record lies before the fourth
    Store(records);
    TCorvantilexBasicData data;
    EXPECT_EQ(Download(data), 32);
    EXPECT_TRUE(data.Valid);
    EXPECT_EQ(data.NumberOfRecords, 100);
    EXPECT_EQ(data.Data[4].TimeStamp.Hour, 2);

    // With a time-out after it, both bits.
    FaultOnRecord(50, SimFaultKind::Silence);
    // The same data object is reused: the second download overwrites it, keeps 50 records, and
    // adds the time-out's 2 to the order flag.
    EXPECT_EQ(Download(data), 32 + 2);
    EXPECT_EQ(data.NumberOfRecords, 50);
}

// Records 3, 7 and 8 are dropped, leaving 9 of 12 and code 128. Answering Ignore asks only once.
// Answering Ok asks once per dropped record.
TEST_F(PellixDownloadTest, ImpossibleTimeStampsAreDroppedAndAskedOnce)
{
    auto records = PellixSimulator::Generate(12);
    records[3].Interval = 0;
    records[7].Month = 13;
    records[8].Day = 0;
    Store(records);
    for (int answer : {mrIgnore, mrOk}) {
        SCOPED_TRACE(answer);
        prompts.log.clear();
        prompts.defaultMessageAnswer = answer;
        TCorvantilexBasicData data;
        EXPECT_EQ(Download(data), 128);
        ASSERT_EQ(data.NumberOfRecords, 9);
        // The record after a dropped one takes its slot.
        EXPECT_EQ(data.Data[3].TimeStamp, (TRealTime{0, records[4].Minute, records[4].Hour, 13, 12, 2026}));
        const auto msgs = prompts.messages();
        ASSERT_EQ(msgs.size(), answer == mrIgnore ? 1u : 3u);
        EXPECT_EQ(msgs[0].buttons, TMsgDlgButtons(mbOK | mbIgnore));
        EXPECT_TRUE(msgs[0].text.startsWith("The timestamp of the received record"));
    }
}

// The abort raised at "Records: 9" is honoured before another request: 6 plus nine 7s. The return
// is still 0, with Cancelled set in the outcome.
TEST_F(PellixDownloadTest, CancelKeepsWhatArrived)
{
    Store(PellixSimulator::Generate(40));
    progress.abortAt = "Records: 9";
    TCorvantilexBasicData data;
    TPlxDownloadOutcome outcome;
    EXPECT_EQ(ReadPlxData(link, data, &outcome), 0);
    EXPECT_TRUE(data.Valid);
    EXPECT_EQ(data.NumberOfRecords, 10);
    EXPECT_EQ(RecordCommands().size(), 10u);  // nothing asked after Cancel
    EXPECT_FALSE(progress.visible);
    EXPECT_TRUE(outcome.Cancelled);
    EXPECT_TRUE(outcome.Incomplete());
    EXPECT_EQ(outcome.Records, 10);
}

TEST_F(PellixDownloadTest, MoreRecordsThanTheBufferHoldsKeepsTheFirstAndSaysSo)
{
    // A data set's worth: the record count of a data set is 16 bits wide.
    EXPECT_EQ(PlxRecordCapacity, 65535);
    // A default buffer's capacity matches PlxRecordCapacity.
    EXPECT_EQ(TPlxDownloadBuffer().Capacity, std::size_t(PlxRecordCapacity));

    link.RecordCapacity = 30;
    Store(PellixSimulator::Generate(35, 1), 2, 1);
    TCorvantilexBasicData data;
    TPlxDownloadOutcome outcome;
    const int result = ReadPlxData(link, data, &outcome);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(data.Valid);
    ASSERT_EQ(data.NumberOfRecords, 30);
    EXPECT_TRUE(outcome.Truncated);
    EXPECT_TRUE(outcome.Incomplete());
    EXPECT_EQ(outcome.Records, 30);
    // The 31st record was offered and left where it is.
    EXPECT_EQ(RecordCommands().size(), 31u);
    // The last kept record must match the 30th record of the same generated sequence.
    const auto last = PellixSimulator::Generate(30, 1).back();
    EXPECT_EQ(data.Data.back().TimeStamp.Min, last.Minute);
    EXPECT_EQ(data.Data.back().TimeStamp.Day, last.Day);

    // Exactly a full store is complete.
    link.RecordCapacity = 35;
    EXPECT_EQ(ReadPlxData(link, data, &outcome), 0);
    EXPECT_EQ(data.NumberOfRecords, 35);
    EXPECT_FALSE(outcome.Incomplete());
}

// The zero-interval timer only fires while the download lets Qt events run, so it also checks that
// the window is visible mid-download. It clicks Cancel at "Records: 9". The 2 ms frame delay gives
// those events time to come through.
TEST_F(PellixDownloadTest, ProgressWindowCancelStopsTheDownload)
{
    TPlxComProgressWindow window;
    link.PellixProgress = &window;
    Store(PellixSimulator::Generate(60));
    sim.SetFrameDelay(std::chrono::milliseconds(2));
    QTimer clicker;
    clicker.setInterval(0);
    bool sawVisible = false;
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        sawVisible = sawVisible || window.isVisible();
        if (window.ProgressText() == "Records: 9") window.btnCancel->click();
    });
    clicker.start();
    TCorvantilexBasicData data;
    EXPECT_EQ(ReadPlxData(link, data), 0);
    clicker.stop();
    EXPECT_TRUE(sawVisible);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(data.NumberOfRecords, 10);
    // The window is as wide as its whole title needs.
    EXPECT_EQ(window.height(), 100);
    EXPECT_GE(window.width(), std::max(200, QtPrompts::TitleRoomWidth(window.windowTitle())));

    // Shown again, the abort is cleared and the next download runs to the end.
    EXPECT_EQ(ReadPlxData(link, data), 0);
    EXPECT_EQ(data.NumberOfRecords, 60);
    EXPECT_EQ(window.ProgressWindowLabel->text(), "Records: 59");
}

// Key handling, the confirmation question and the cancel button are checked on a window with no
// download behind it. FakePrompts supplies the answers.
TEST(PlxComProgressWindow, OnlyADeliberateCancelAborts)
{
    FakePrompts prompts;
    TPlxComProgressWindow window;
    EXPECT_EQ(window.windowTitle(), "Data download");
    EXPECT_EQ(window.btnCancel->text(), "Cancel");
    // Never above other programs, never activated by showing, and its
    // button can neither take the focus nor be the default.
    EXPECT_FALSE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(window.btnCancel->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(window.btnCancel->isDefault());
    EXPECT_FALSE(window.btnCancel->autoDefault());

    window.ShowProgress();
    EXPECT_FALSE(window.Abort());
    // Space and Enter typed into the window press nothing.
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        // The events carry a blank text, so neither the key code nor the typed character may
        // trigger the button.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QStringLiteral(" "));
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(&window, &press);
        QCoreApplication::sendEvent(&window, &release);
    }
    EXPECT_FALSE(window.Abort());
    EXPECT_TRUE(prompts.messages().empty());

    // Escape and closing the window ask; only Yes stops the download, and
    // the window stays until the download has stopped.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Answers are used in order: Escape gets No and nothing stops, and the close request gets Yes.
    prompts.messageAnswers = {mrNo, mrYes};
    QCoreApplication::sendEvent(&window, &esc);
    EXPECT_FALSE(window.Abort());
    EXPECT_TRUE(window.isVisible());
    window.close();
    EXPECT_TRUE(window.Abort());
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(prompts.messages().size(), 2u);
    EXPECT_EQ(prompts.messages()[0].text, "Stop the download? The records read so far are kept.");
    // No is the default button, so a hasty Enter in the question keeps the download running.
    EXPECT_EQ(prompts.messages()[0].defaultButton, mbNo);
    window.HideProgress();
    EXPECT_FALSE(window.isVisible());

    // A click on Cancel stops at once, without a question.
    prompts.log.clear();
    window.ShowProgress();
    EXPECT_FALSE(window.Abort());
    window.btnCancel->click();
    EXPECT_TRUE(window.Abort());
    EXPECT_TRUE(prompts.messages().empty());
    window.HideProgress();
}

// With a 10000 ms repaint interval, the first text is painted at once. Later texts wait in
// ProgressText until the interval passes or HideProgress flushes the latest one.
TEST(PlxComProgressWindow, LabelFollowsTheLatestCountWithoutPaintingEveryRecord)
{
    TPlxComProgressWindow window;
    window.SetRepaintIntervalMs(10000);
    window.ShowProgress();
    window.SetProgressText("Records: 0");
    EXPECT_EQ(window.ProgressWindowLabel->text(), "Records: 0");
    window.SetProgressText("Records: 1");
    window.SetProgressText("Records: 2");
    EXPECT_EQ(window.ProgressText(), "Records: 2");
    EXPECT_EQ(window.ProgressWindowLabel->text(), "Records: 0");
    window.HideProgress();
    EXPECT_EQ(window.ProgressWindowLabel->text(), "Records: 2");

    // A pending text reaches the label by itself within the interval.
    window.SetRepaintIntervalMs(20);
    window.ShowProgress();
    window.SetProgressText("Records: 3");
    window.SetProgressText("Records: 4");
    QElapsedTimer t;
    t.start();
    // The 2000 ms cap ends the loop if the pending text never arrives, so the final EXPECT reports
    // it.
    while (window.ProgressWindowLabel->text() != "Records: 4" && t.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(window.ProgressWindowLabel->text(), "Records: 4");
}
