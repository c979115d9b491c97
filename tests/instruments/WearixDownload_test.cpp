// The Wearix download: joining frames, parsing the spectrum and record
// streams (as pure functions over bytes), the start year, the raw data set
// built from the store, and whole downloads from the simulated instrument.
// Streams come from the simulator's own encoder, so the parser is checked
// against an independent view of the format.

#include "DateUtils.h"
#include "FakePrompts.h"
#include "TcpIpAccess.h"
#include "WearixDownload.h"
#include "WearixSimulator.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

namespace {

// Builds a time with zero seconds, at noon unless hour and minute are given.
TDateTime At(int y, int mo, int d, int h = 12, int mi = 0) { return DateUtils::EncodeDateTime(y, mo, d, h, mi, 0, 0); }

// A store with only the device type and version set, which select the record layout the parsers
// expect.
std::unique_ptr<TWearixDownload> StoreFor(int type, int version)
{
    auto s = std::make_unique<TWearixDownload>();
    s->InitValues.DeviceType = Byte(type);
    s->InitValues.SoftwareVersion = Byte(version);
    return s;
}

// A record stream as the simulated instrument of that type would send it.
SimBytes RecordStreamOf(int type, int version, int records, int lengthDelta = 0)
{
    WearixSimulator sim;  // not started: only its encoder is used
    {
        auto lock = sim.Lock();
        sim.Model().DeviceType = std::uint8_t(type);
        sim.Model().SoftwareVersion = std::uint8_t(version);
    }
    // Records follow the simulator's fill pattern: record i counts i × 10 + 1 to i × 10 + 5, so
    // record 2 holds 21 to 25.
    sim.FillRecords(records);
    // lengthDelta is added to the stream's length word, so any non-zero value makes the head
    // disagree with the bytes.
    sim.SetLengthWordDelta(lengthDelta);
    return sim.RecordStream();
}

// The whole payload array is filled whatever Length says; Length alone decides how many bytes are
// joined.
TWearixFrame DataFrame(int length, Byte fill, bool status = false)
{
    TWearixFrame f;
    f.Length = Byte(length);
    f.IsStatus = status ? 1 : 0;
    f.Payload.fill(fill);
    return f;
}

}  // namespace

TEST(WearixParse, RecordLayoutsByTypeAndVersion)
{
    struct Case {
        int type, version, size;
    } cases[] = {{1, 4, 11}, {1, 10, 32}, {1, 11, 11}, {2, 9, 21}, {2, 10, 32}, {2, 11, 21}, {3, 10, 25},
                 {4, 10, 21}, {5, 9, 23},  {5, 10, 32}, {6, 10, 21}};
    // Record size depends on the type and, for types 1, 2 and 5, on version 10: type 1 is 11 bytes
    // but 32 at version 10, type 2 is 21 but 32, and type 5 is 23 at version 9 and 32 at version
    // 10.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " version " << c.version);
        EXPECT_EQ(WearixRecordSize(Byte(c.type), Byte(c.version)), c.size);
        const SimBytes stream = RecordStreamOf(c.type, c.version, 3);
        // A stream is a 6-byte head followed by the records, e.g. type 2 version 9 gives 6 + 3 ×
        // 21 = 69 bytes.
        ASSERT_EQ(stream.size(), std::size_t(6 + 3 * c.size));
        auto store = StoreFor(c.type, c.version);
        ASSERT_EQ(WearixParseRecords(stream, *store, At(2026, 6, 1)), 0);
        ASSERT_EQ(store->RecordCount, 3);
        const TWearixDownloadRecord& r = store->Records[2];
        EXPECT_EQ(r.ValidIntervals, 58);
        EXPECT_EQ(r.Counts, (std::array<std::uint32_t, 5>{21, 22, 23, 24, 25}));
        // Only type 3 layouts carry a beta count, and only type 5 carries temperature and
        // humidity; other types leave these fields at 0.
        EXPECT_EQ(r.BetaCount, c.type == 3 ? 100002u : 0u);
        EXPECT_EQ(r.TempRaw, c.type == 5 ? 42 : 0);
        EXPECT_EQ(r.HumRaw, c.type == 5 ? 92 : 0);
        // The head gives 2 March 08:30; three records end well before the June clock, so the
        // clock's year is kept.
        EXPECT_EQ(store->Start, (TRealTime{0, 30, 8, 2, 3, 2026}));
    }
}

TEST(WearixParse, RecordStreamErrorsKeepTheStore)
{
    struct Case {
        const char* name;
        int type, version;
        SimBytes stream;
        int result;
    };
    // 32-byte records read with the 21-byte layout of version 11.
    SimBytes type2v10 = RecordStreamOf(2, 10, 3);
    // Six bytes whose length word says 7.
    SimBytes sixBytesWrongWord{7, 0, 1, 2, 3, 4};
    const std::vector<Case> cases = {
        {"32-byte records read as version 11", 2, 11, type2v10, 263},
        {"length word one too many", 2, 9, RecordStreamOf(2, 9, 4, +1), 262},
        {"length word one too few", 2, 9, RecordStreamOf(2, 9, 4, -1), 262},
        {"type 7 has no layout", 7, 1, RecordStreamOf(7, 1, 2), 264},
        {"type 0 has no layout", 0, 1, SimBytes{6, 0, 1, 2, 3, 4}, 264},
        {"empty stream", 2, 9, SimBytes{}, 262},
        {"only a length word", 2, 9, SimBytes{2, 0}, 262},
        {"head cut short", 2, 9, SimBytes{5, 0, 1, 2, 3}, 262},
        {"head with a wrong word", 2, 9, sixBytesWrongWord, 262},
        // One byte more than a stream can count.
        {"65,536 bytes", 2, 9, [] {
             SimBytes s(65536, 0);
             return s;
         }(), 262},
    };
    for (const Case& c : cases) {
        auto store = StoreFor(c.type, c.version);
        // Seeded values that each failed parse is seen to leave in place.
        store->RecordCount = 5;
        store->Start = TRealTime{0, 1, 2, 3, 4, 2020};
        store->Records[0].Counts[0] = 77;
        EXPECT_EQ(WearixParseRecords(c.stream, *store, At(2026, 6, 1)), c.result) << c.name;
        EXPECT_EQ(store->RecordCount, 5) << c.name;
        EXPECT_EQ(store->Start, (TRealTime{0, 1, 2, 3, 4, 2020})) << c.name;
        EXPECT_EQ(store->Records[0].Counts[0], 77u) << c.name;
    }

    // A length word that matches but leaves a partial record.
    SimBytes partial = RecordStreamOf(4, 1, 2);
    partial.resize(partial.size() - 10);
    partial[0] = Byte(partial.size());
    auto store = StoreFor(4, 1);
    EXPECT_EQ(WearixParseRecords(partial, *store, At(2026, 6, 1)), 263);

    // The most a stream can carry (5,957 records of 11 bytes: 65,533
    // bytes), and the empty stream of a cleared instrument.
    EXPECT_EQ(WearixRecordCapacity, 5957);
    auto t1 = StoreFor(1, 4);
    ASSERT_EQ(WearixParseRecords(RecordStreamOf(1, 4, 5957), *t1, At(2026, 6, 1)), 0);
    EXPECT_EQ(t1->RecordCount, 5957);
    // Records 2047 and 5956 follow the fill pattern: 2047 × 10 + 5 = 20475 and 5956 × 10 + 1 =
    // 59561.
    EXPECT_EQ(t1->Records[2047].Counts[4], 20475u);
    EXPECT_EQ(t1->Records[5956].Counts[0], 59561u);
    // The empty stream parses to zero records, replacing the 5957 held before.
    ASSERT_EQ(WearixParseRecords(RecordStreamOf(1, 4, 0), *t1, At(2026, 6, 1)), 0);
    EXPECT_EQ(t1->RecordCount, 0);
}

TEST(WearixParse, JoinSkipsStatusFramesAndCapsTheStream)
{
    TWearixFrameBuffer frames;
    // Status frames are dropped, and only the first Length bytes of each data frame are joined:
    // three 0xA1 and then two 0xB2.
    frames.Slots = {DataFrame(1, 0, true), DataFrame(3, 0xA1), DataFrame(1, 9, true), DataFrame(2, 0xB2),
                    DataFrame(1, 4, true)};
    frames.FrameCount = 5;
    std::vector<Byte> stream{1, 2, 3};
    // The old contents of the output are replaced, not appended to.
    ASSERT_EQ(WearixJoinFrames(frames, stream), 0);
    EXPECT_EQ(stream, (std::vector<Byte>{0xA1, 0xA1, 0xA1, 0xB2, 0xB2}));

    // 511 full frames and one of 127 bytes: exactly 65,535 bytes.
    frames.Slots.assign(511, DataFrame(128, 1));
    frames.Slots.push_back(DataFrame(127, 2));
    frames.FrameCount = Word(frames.Slots.size());
    ASSERT_EQ(WearixJoinFrames(frames, stream), 0);
    EXPECT_EQ(stream.size(), 65535u);
    // One byte more cannot be counted by the stream's length word.
    frames.Slots.back() = DataFrame(128, 2);
    // 65536 bytes give 262 and leave the output empty.
    EXPECT_EQ(WearixJoinFrames(frames, stream), 262);
    EXPECT_TRUE(stream.empty());

    // Only the counted frames are joined.
    frames.FrameCount = 2;
    ASSERT_EQ(WearixJoinFrames(frames, stream), 0);
    EXPECT_EQ(stream.size(), 256u);
}

TEST(WearixParse, SpectrumStreams)
{
    WearixSimulator sim;
    {
        auto lock = sim.Lock();
        sim.Model().DeviceType = 1;
        // The first three channels are set, and the simulator fills the rest with index × 7, e.g.
        // channel 49 holds 343.
        sim.Model().Spectrum = {0xABCDEF, 1, 0xFFFFFF};
    }
    auto t1 = StoreFor(1, 4);
    // Parsing zeroes channels beyond the type's size, as channel 55 shows.
    t1->Spectrum.Channels[55] = 9;  // stale channel beyond type 1's size
    ASSERT_EQ(WearixParseSpectrum(sim.SpectrumStream(), *t1), 0);
    EXPECT_EQ(t1->Spectrum.Size, 50);
    EXPECT_EQ(t1->Spectrum.Channels[0], 0xABCDEF);
    EXPECT_EQ(t1->Spectrum.Channels[2], 0xFFFFFF);
    EXPECT_EQ(t1->Spectrum.Channels[49], 49 * 7);
    EXPECT_EQ(t1->Spectrum.Channels[55], 0);

    {
        auto lock = sim.Lock();
        sim.Model().DeviceType = 6;
        sim.Model().Spectrum = {0x7FFFFFFF};
    }
    auto t6 = StoreFor(6, 1);
    ASSERT_EQ(WearixParseSpectrum(sim.SpectrumStream(), *t6), 0);
    // Type 6 has 60 channels and carries 0x7FFFFFFF intact.
    EXPECT_EQ(t6->Spectrum.Size, 60);
    EXPECT_EQ(t6->Spectrum.Channels[0], 0x7FFFFFFF);
    EXPECT_EQ(t6->Spectrum.Channels[59], 59 * 7);

    // Streams of the wrong length for the type are refused with 262 and leave the size at 0.
    for (auto [type, length] : {std::pair{1, 149}, std::pair{1, 240}, std::pair{2, 150}, std::pair{2, 0}}) {
        auto s = StoreFor(type, 1);
        EXPECT_EQ(WearixParseSpectrum(std::vector<Byte>(std::size_t(length), 1), *s), 262) << type << "/" << length;
        EXPECT_EQ(s->Spectrum.Size, 0);
    }
}

TEST(WearixParse, StartYearFromTheWholeRecording)
{
    // The stream's start has no year: it is the latest one in which the
    // recording's end (start plus its length) lies at most two days after
    // the computer's clock.
    constexpr std::int64_t day = 1440;
    // Two neighbouring rows mark the two-day edge: from 10 March 12:30, seven days end at 17 March
    // 12:30, exactly two days after the 15 March 12:30 clock, so the clock's year is taken; one
    // minute more gives the year before.
    struct Case {
        const char* what;
        TDateTime now;
        int month, day, hour, minute;
        std::int64_t minutes;  // record count times sample interval
        int year;
    } cases[] = {
        {"a year-long recording ending now", At(2026, 12, 14, 12, 0), 12, 15, 12, 0, 364 * day, 2025},
        {"5824 records at 90 min ending now", At(2026, 12, 14, 12, 0), 12, 15, 10, 0, 5824 * 90, 2025},
        {"ended eleven months ago", At(2026, 12, 14, 12, 0), 1, 5, 8, 0, 9 * day, 2026},
        {"started in this month, ended eleven months ago", At(2026, 12, 14, 12, 0), 12, 20, 8, 0, 25 * day, 2025},
        {"November read in March", At(2026, 3, 15, 12, 30), 11, 20, 8, 0, 30 * day, 2025},
        {"this very minute", At(2026, 3, 15, 12, 30), 3, 15, 12, 30, 0, 2026},
        {"instrument clock one day fast", At(2026, 3, 15, 12, 30), 3, 10, 12, 30, 6 * day, 2026},
        {"ending exactly two days ahead", At(2026, 3, 15, 12, 30), 3, 10, 12, 30, 7 * day, 2026},
        {"ending two days and a minute ahead", At(2026, 3, 15, 12, 30), 3, 10, 12, 30, 7 * day + 1, 2025},
        {"same month, earlier day", At(2026, 3, 15, 12, 30), 3, 1, 0, 0, 10 * day, 2026},
        {"December to January, read in January", At(2027, 1, 5, 9, 0), 12, 20, 0, 0, 16 * day, 2026},
        {"New Year's Eve read on New Year's morning", At(2027, 1, 1, 0, 10), 12, 31, 22, 0, 120, 2026},
        {"clock ahead into the new year", At(2026, 12, 31, 23, 45), 1, 1, 0, 0, 30, 2027},
        {"a year up to New Year's Eve, read on New Year's Day", At(2027, 1, 1, 8, 0), 1, 1, 0, 0, 365 * day, 2026},
        {"3 January read on New Year's Eve", At(2026, 12, 31, 23, 45), 1, 3, 0, 0, 60, 2026},
        {"29 February ahead in a common year", At(2027, 2, 28, 23, 30), 2, 29, 0, 10, 60, 2027},
        {"29 February in a leap year", At(2028, 3, 10, 9, 0), 2, 29, 8, 0, 5 * day, 2028},
        {"29 February to now, a year long", At(2029, 2, 27, 9, 0), 2, 29, 8, 0, 364 * day, 2028},
    };
    // The year can also lie after the clock's: a start of 1 January 00:00 lasting 30 minutes ends
    // half an hour into the new year, within two days of a clock at 23:45 on 31 December, so the
    // next year is taken.
    for (const Case& c : cases)
        EXPECT_EQ(WearixStartYear(Word(c.month), Word(c.day), Word(c.hour), Word(c.minute), c.minutes, c.now), c.year)
            << c.what;

    // The stream parser measures the recording by its records and the
    // instrument's sample interval (the stream starts 2 March 08:30).
    for (const auto& [records, interval, year] : {std::tuple{1, 60, 2027}, std::tuple{100, 60, 2026},
                                                  std::tuple{100, 0, 2027}}) {
        auto store = StoreFor(2, 11);
        // The sample interval comes from the setup values, not from the stream.
        store->SetupValues.SampleInterval = Byte(interval);
        ASSERT_EQ(WearixParseRecords(RecordStreamOf(2, 11, records), *store, At(2027, 3, 1)), 0);
        EXPECT_EQ(store->Start.Year, year) << records << " x " << interval;
    }
}

TEST(WearixStoreToData, RecordTimesAndFields)
{
    auto store = StoreFor(1, 5);
    TWxInitValues& iv = store->InitValues;
    iv.DeviceNumber = 60000;
    iv.Offset = 4;
    iv.BetaLowerLimit = 2;
    iv.BetaUpperLimit = 9;
    iv.ROILimits[4] = {41, 50};
    iv.CAL1 = 201;
    iv.CAL5 = 205;
    iv.CAL6 = 206;
    TWxSetupValues& sv = store->SetupValues;
    sv.UserID = 33;
    sv.CountryCode = 49;
    sv.SetupByte = 13;
    sv.SampleInterval = 60;
    sv.AlarmLevel = 20000;
    store->Spectrum.Size = 50;
    store->Spectrum.Channels[3] = 7;
    store->RecordCount = 3;
    // Start 31 December 23:30 with a 60-minute interval; each record is stamped one interval after
    // the one before, so the second lands at 00:30 on 1 January of the next year.
    store->Start = TRealTime{0, 30, 23, 31, 12, 2025};
    store->Records[0] = TWearixDownloadRecord{55, 0, {1, 2, 3, 4, 5}, 0, 0};
    store->Records[2] = TWearixDownloadRecord{60, 9, {6, 7, 8, 9, 10}, 70, 80};

    TCorvantilexBasicData data;
    ASSERT_EQ(WearixStoreToBasicData(*store, data), 0);
    EXPECT_TRUE(data.Valid);
    EXPECT_EQ(data.NumberOfRecords, 3);
    EXPECT_EQ(data.Header.DeviceFamily, 1);
    EXPECT_EQ(data.Header.DeviceNumber, 60000);
    EXPECT_EQ(data.Header.Offset, 4);
    EXPECT_EQ(data.Header.ROILimits[4], (TROILimits{41, 50}));
    EXPECT_EQ(data.Header.Calibration, (TCalibration{201, 0, 0, 0, 205, 0}));
    EXPECT_EQ(data.Setup, (TInstrumentSetup{33, 49, 0, 0, 0, 13, 60, {}, 20000}));
    EXPECT_EQ(data.SumSpectrum, store->Spectrum);

    EXPECT_EQ(data.Data[0].TimeStamp, (TRealTime{0, 30, 23, 31, 12, 2025}));
    EXPECT_EQ(data.Data[1].TimeStamp, (TRealTime{0, 30, 0, 1, 1, 2026}));
    EXPECT_EQ(data.Data[2].TimeStamp, (TRealTime{0, 30, 1, 1, 1, 2026}));
    EXPECT_EQ(data.Data[0].SampleInterval, 60);
    // Invalid intervals are the sample interval minus the valid ones: 60 − 55 = 5, and record 1,
    // left at zero, gives 60.
    EXPECT_EQ(data.Data[0].InvalidIntervals, 5);
    EXPECT_EQ(data.Data[1].InvalidIntervals, 60);
    EXPECT_EQ(data.Data[2].ROI5, 10);
    EXPECT_EQ(data.Data[2].BetaROI, 9);
    EXPECT_EQ(data.Data[2].rHValue, 70);
    EXPECT_EQ(data.Data[2].TempValue, 80);
    // The counter field is 0 here.
    EXPECT_EQ(data.Data[2].Counter, 0);

    // Type 1 below version 5 stamps the first record one interval later.
    store->InitValues.SoftwareVersion = 4;
    ASSERT_EQ(WearixStoreToBasicData(*store, data), 0);
    // At version 4 the first stamp moves from 23:30 to 00:30.
    EXPECT_EQ(data.Data[0].TimeStamp, (TRealTime{0, 30, 0, 1, 1, 2026}));

    // 29 February of a year without one is 1 March.
    store->Start = TRealTime{0, 0, 10, 29, 2, 2027};
    ASSERT_EQ(WearixStoreToBasicData(*store, data), 0);
    // Version 4 is still set, so 29 February 10:00 becomes 1 March 10:00 and then, one interval
    // later, 11:00.
    EXPECT_EQ(data.Data[0].TimeStamp, (TRealTime{0, 0, 11, 1, 3, 2027}));
    store->Start.Year = 2028;
    store->InitValues.SoftwareVersion = 5;
    ASSERT_EQ(WearixStoreToBasicData(*store, data), 0);
    // In a leap year at version 5 the stamp is the start unchanged.
    EXPECT_EQ(data.Data[0].TimeStamp, (TRealTime{0, 0, 10, 29, 2, 2028}));

    // No records: success, but nothing to evaluate.
    store->RecordCount = 0;
    ASSERT_EQ(WearixStoreToBasicData(*store, data), 0);
    EXPECT_FALSE(data.Valid);
    EXPECT_EQ(data.NumberOfRecords, 0);
    EXPECT_TRUE(data.Data.empty());
}

TEST(WearixStoreToData, ImpossibleStartTimes)
{
    const TRealTime starts[] = {
        {0, 0, 10, 1, 0, 2026}, {0, 0, 10, 1, 13, 2026}, {0, 0, 10, 31, 4, 2026},
        {0, 0, 24, 1, 5, 2026}, {0, 60, 10, 1, 5, 2026}, {0, 0, 10, 0, 5, 2026},
    };
    for (const TRealTime& t : starts) {
        auto store = StoreFor(2, 9);
        store->SetupValues.SampleInterval = 60;
        store->RecordCount = 1;
        store->Start = t;
        TCorvantilexBasicData data;
        data.Comment.assign("kept");
        // Month 0 or 13, 31 April, hour 24, minute 60 and day 0 each give 128.
        EXPECT_EQ(WearixStoreToBasicData(*store, data), 128) << t.Month << "/" << t.Day << " " << t.Hour;
        // The comment is left as it was, while Valid is cleared.
        EXPECT_EQ(data.Comment.str(), "kept");
        EXPECT_FALSE(data.Valid);
    }
}

namespace {

class WearixDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.Start());
        // Short drain times keep each download quick, while a 2000 ms frame read lets the long
        // streams through.
        link.Timeouts.SetConnectMs(2000).SetDrainQuietMs(20).SetDrainMaxMs(300).SetFrameReadMs(2000);
        // A fixed clock makes the start year of each download predictable.
        link.Clock = [] { return At(2026, 3, 15, 12, 30); };
        ASSERT_TRUE(TcpConnect(link, QString::fromStdString(sim.Host()), sim.Port()));
    }
    void TearDown() override
    {
        TcpDisconnect(link);
    }
    void Configure(int type, int version, int records)
    {
        {
            auto lock = sim.Lock();
            sim.Model().DeviceType = std::uint8_t(type);
            sim.Model().SoftwareVersion = std::uint8_t(version);
        }
        sim.FillRecords(records);
    }
    int Count(int command)
    {
        int n = 0;
        // Counts how often a command byte appears in the log since it was last cleared.
        for (int c : sim.Commands()) n += c == command;
        return n;
    }
    // A data set that already holds an earlier download.
    static TCorvantilexBasicData Earlier()
    {
        TCorvantilexBasicData d;
        d.Valid = true;
        d.NumberOfRecords = 1;
        d.Data.resize(1);
        d.Comment.assign("earlier");
        return d;
    }

    FakePrompts prompts;
    WearixSimulator sim;
    TInstrumentLink link;
};

}  // namespace

TEST_F(WearixDownloadTest, FullStoreEndToEnd)
{
    // 3,000 records of 21 bytes: a stream of 63,006 bytes.
    Configure(2, 9, 3000);
    {
        auto lock = sim.Lock();
        // Read in March; hourly records up to 4 April cannot have ended
        // this year: they began the November before last.
        sim.Model().StartMonth = 11;
        sim.Model().StartDay = 30;
        sim.Model().StartHour = 23;
        sim.Model().StartMinute = 0;
    }
    TCorvantilexBasicData data = Earlier();
    ASSERT_EQ(ReadWearixData(link, data), 0);
    EXPECT_TRUE(data.Valid);
    // The download empties the earlier comment.
    EXPECT_EQ(data.Comment.str(), "");
    ASSERT_EQ(data.NumberOfRecords, 3000);
    ASSERT_EQ(data.Data.size(), 3000u);
    EXPECT_EQ(data.Header.DeviceType, 2);
    EXPECT_EQ(data.Header.DeviceNumber, 4711);
    EXPECT_EQ(data.Header.ROILimits[0], (TROILimits{10, 20}));
    EXPECT_EQ(data.SumSpectrum.Size, 60);
    EXPECT_EQ(data.SumSpectrum.Channels[59], 59 * 7);
    // A start year one before the clock's would put the end in April of the clock's year, more
    // than two days after 15 March, so the year two before the clock's is taken.
    EXPECT_EQ(data.Data[0].TimeStamp, (TRealTime{0, 0, 23, 30, 11, 2024}));
    EXPECT_EQ(data.Data[1].TimeStamp, (TRealTime{0, 0, 0, 1, 12, 2024}));
    // 2047 hours after the start.
    EXPECT_EQ(data.Data[2047].TimeStamp, (TRealTime{0, 0, 6, 24, 2, 2025}));
    // 2999 hours after the start is 22:00 on 4 April.
    EXPECT_EQ(data.Data[2999].TimeStamp, (TRealTime{0, 0, 22, 4, 4, 2025}));
    // ROI1 follows the fill pattern i × 10 + 1.
    EXPECT_EQ(data.Data[2047].ROI1, 20471);
    EXPECT_EQ(data.Data[2047].InvalidIntervals, 2047 % 4);
    EXPECT_EQ(data.Data[2999].ROI1, 29991);
    EXPECT_TRUE(prompts.log.empty());
    // The spectrum (96) and the records ('a') are each requested once.
    EXPECT_EQ(Count(96), 1);
    EXPECT_EQ(Count('a'), 1);
}

TEST_F(WearixDownloadTest, MeasuringInstrumentAsksBeforeStopping)
{
    Configure(1, 10, 5);
    {
        auto lock = sim.Lock();
        sim.Model().Measuring = true;
    }
    // No: nothing is stopped.
    prompts.messageAnswers = {mrNo};
    TCorvantilexBasicData data = Earlier();
    EXPECT_EQ(ReadWearixData(link, data), 266);
    EXPECT_FALSE(data.Valid);
    EXPECT_EQ(Count('3'), 0);
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.messages()[0].text, "Stop measurement?");
    EXPECT_EQ(prompts.messages()[0].buttons, TMsgDlgButtons(mbYes | mbNo));

    // Yes: stopped, then read again.
    sim.ClearLog();
    prompts.messageAnswers = {mrYes};
    // After Yes the stop command goes out and the read completes with one record request.
    ASSERT_EQ(ReadWearixData(link, data), 0);
    EXPECT_EQ(Count('3'), 1);
    EXPECT_EQ(Count('a'), 1);
    EXPECT_EQ(data.NumberOfRecords, 5);
    // The message count grows over the whole test: one question per read.
    EXPECT_EQ(prompts.messages().size(), 2u);

    // Yes, stopped, but the instrument still refuses: asked only once.
    {
        auto lock = sim.Lock();
        sim.Model().Measuring = true;
    }
    // With status 1 forced on every spectrum request, 96 is sent twice around one stop, and the
    // second refusal gives 265 without a second question.
    sim.SetStatusFor(96, 1);
    sim.ClearLog();
    prompts.messageAnswers = {mrYes, mrYes};
    EXPECT_EQ(ReadWearixData(link, data), 265);
    EXPECT_FALSE(data.Valid);
    EXPECT_EQ(Count('3'), 1);
    EXPECT_EQ(Count(96), 2);
    EXPECT_EQ(prompts.messages().size(), 3u);
    sim.ClearStatusOverrides();

    // Yes, but the post-exposure analysis refuses the stop.
    {
        auto lock = sim.Lock();
        sim.Model().Measuring = true;
        sim.Model().PostExposure = true;
    }
    sim.ClearLog();
    prompts.messageAnswers = {mrYes};
    // With post-exposure set the stop is refused: the result is 267 and the spectrum is requested
    // only once.
    EXPECT_EQ(ReadWearixData(link, data), 267);
    EXPECT_FALSE(data.Valid);
    EXPECT_EQ(Count(96), 1);
}

TEST_F(WearixDownloadTest, FailuresLeaveTheDataSetInvalid)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int result;
    };
    const std::vector<Case> cases = {
        {"bad sum at record frame 7",
         [&] {
             SimFault f;
             f.Kind = SimFaultKind::BadSum;
             f.Command = 'a';
             // FrameIndex 6 marks the seventh frame of the record stream, as the case name says.
             f.FrameIndex = 6;
             sim.AddFault(f);
         },
         8},
        {"silence mid-stream",
         [&] {
             SimFault f;
             f.Kind = SimFaultKind::Silence;
             f.Command = 'a';
             f.FrameIndex = 4;
             sim.AddFault(f);
             // A short frame read keeps the silent case brief; the loop puts 2000 ms back after
             // each case.
             link.Timeouts.SetFrameReadMs(200);
         },
         2},
        {"link time-out during the spectrum", [&] { sim.SetStatusFor(96, 0xF0); }, 1},
        {"unexpected answer to the spectrum", [&] { sim.SetStatusFor(96, 7); }, 4},
        {"wrong length word", [&] { sim.SetLengthWordDelta(3); }, 262},
        {"more than 65,535 stream bytes", [&] { Configure(1, 4, 6000); }, 262},
        {"a record cut short",
         [&] {
             SimBytes s = sim.RecordStream();
             s.resize(s.size() - 5);
             // The length word is little-endian and is rewritten to the shortened size, so only
             // the partial record is wrong.
             s[0] = Byte(s.size() & 0xFF);
             s[1] = Byte(s.size() >> 8);
             sim.SetRawStream('a', s);
         },
         263},
        {"type 7", [&] { Configure(7, 1, 3); }, 264},
        {"a start that cannot exist",
         [&] {
             auto lock = sim.Lock();
             // 31 April cannot exist, so the result is 128.
             sim.Model().StartDay = 31;
             sim.Model().StartMonth = 4;
         },
         128},
        {"a spectrum one channel short",
         [&] {
             SimBytes s = sim.SpectrumStream();
             // Four bytes are cut from the spectrum stream, giving 262.
             s.resize(s.size() - 4);
             sim.SetRawStream(96, s);
         },
         262},
    };
    for (const Case& c : cases) {
        // Every fault, status override, length delta and raw stream from the previous case is
        // cleared, and the type, record count and a start of 2 March are set again before this
        // case's arrangement.
        sim.ClearFaults();
        sim.ClearStatusOverrides();
        sim.SetLengthWordDelta(0);
        sim.ClearRawStreams();
        Configure(2, 10, 50);
        {
            auto lock = sim.Lock();
            sim.Model().StartDay = 2;
            sim.Model().StartMonth = 3;
        }
        c.arrange();
        TCorvantilexBasicData data = Earlier();
        // Each case on a fresh connection, whatever the last one left behind.
        ASSERT_TRUE(TcpConnect(link, QString::fromStdString(sim.Host()), sim.Port()));
        EXPECT_EQ(ReadWearixData(link, data), c.result) << c.name;
        // Each failure leaves the earlier data invalid and its comment empty.
        EXPECT_FALSE(data.Valid) << c.name;
        EXPECT_EQ(data.Comment.str(), "") << c.name;
        link.Timeouts.SetFrameReadMs(2000);
    }
}

TEST_F(WearixDownloadTest, EmptyInstrumentGivesNoDataButNoError)
{
    Configure(5, 10, 0);
    TCorvantilexBasicData data = Earlier();
    // Success with zero records: the data is invalid and empty, yet the header already holds the
    // device type.
    ASSERT_EQ(ReadWearixData(link, data), 0);
    EXPECT_FALSE(data.Valid);
    EXPECT_EQ(data.NumberOfRecords, 0);
    EXPECT_TRUE(data.Data.empty());
    EXPECT_EQ(data.Header.DeviceType, 5);
}

TEST_F(WearixDownloadTest, DataFrameStartingWithTheTimeoutByteIsData)
{
    // The second data frame starts with a filler byte of the fourth record.
    Configure(1, 10, 8);
    SimBytes s = sim.RecordStream();
    // Offset 128 is the first payload byte of the second data frame, since full frames carry 128
    // bytes; 0xF0 there is still taken as data.
    s[128] = 0xF0;
    sim.SetRawStream('a', s);
    TCorvantilexBasicData data;
    ASSERT_EQ(ReadWearixData(link, data), 0);
    EXPECT_EQ(data.NumberOfRecords, 8);
}
