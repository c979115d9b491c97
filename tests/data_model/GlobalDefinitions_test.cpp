/*
 * Pins the byte images of the record types written to data files by comparing each struct's memory
 * image with bytes built from fixed offsets. The expected bytes are little-endian, with padding
 * bytes at zero. Other tests check that fresh records are zero in every byte, padding bytes read
 * from a file survive a round trip, and TShortString caps its text at 255 bytes. InitIntegralData
 * is checked for which statistics it resets, which it keeps and how it sets the sum spectrum for
 * each device family and type. TMeasurementData is checked for how it pairs raw records with
 * evaluated ones.
 */
#include "GlobalDefinitions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Expected file bytes are built from the documented offsets, independently
// of the struct layout, and compared with the record's memory image (which
// is what the data files write).
struct Field {
    std::size_t offset;
    std::size_t width;
    std::uint64_t value;
};

// Builds a zero-filled image and writes each field least significant byte first. For example, {2,
// 2, 0x0304} gives b[2] = 0x04 and b[3] = 0x03. at() throws on an offset past the end, so a wrong
// table fails loudly.
Bytes Expected(std::size_t size, std::initializer_list<Field> fields)
{
    Bytes b(size, 0);
    for (const Field& f : fields)
        for (std::size_t i = 0; i < f.width; ++i) b.at(f.offset + i) = std::uint8_t(f.value >> (8 * i));
    return b;
}

// Copies the whole object representation, so padding bytes are compared too.
template <typename T>
Bytes Image(const T& record)
{
    Bytes b(sizeof(T));
    std::memcpy(b.data(), &record, sizeof(T));
    return b;
}

// Rebuilds a record from raw bytes as a file read would. A size mismatch is reported as a test
// failure.
template <typename T>
T FromImage(const Bytes& b)
{
    T record;
    EXPECT_EQ(b.size(), sizeof(T));
    std::memcpy(&record, b.data(), sizeof(T));
    return record;
}

TRealTime SampleTime()
{
    // Every word has distinct high and low bytes, so a swapped or misplaced byte changes the
    // image.
    return TRealTime{0x0102, 0x0304, 0x0506, 0x0708, 0x090A, 0x0B0C};
}

}  // namespace

TEST(GlobalDefinitions, SameRealTimeComparesEveryWordSecondsIncluded)
{
    const TRealTime a{10, 30, 12, 1, 5, 2023};
    EXPECT_TRUE(SameRealTime(a, a));
    // Each pass bumps exactly one word by one, so every word must take part in the comparison.
    Word TRealTime::*words[] = {&TRealTime::Sec, &TRealTime::Min, &TRealTime::Hour,
                                &TRealTime::Day, &TRealTime::Month, &TRealTime::Year};
    for (auto w : words) {
        TRealTime b = a;
        b.*w += 1;
        EXPECT_FALSE(SameRealTime(a, b));
    }
}

TEST(GlobalDefinitions, RealTimeGoldenBytes)
{
    // Six 2-byte words lie back to back with no padding, 12 bytes in all.
    EXPECT_EQ(Image(SampleTime()), Expected(12, {{0, 2, 0x0102},
                                                 {2, 2, 0x0304},
                                                 {4, 2, 0x0506},
                                                 {6, 2, 0x0708},
                                                 {8, 2, 0x090A},
                                                 {10, 2, 0x0B0C}}));
}

TEST(GlobalDefinitions, BasicDataRecordGoldenBytes)
{
    TCorvantilexBasicDataRecord r;
    r.SampleInterval = 0xA1;
    r.TimeStamp = SampleTime();
    r.TempValue = 0x11121314;
    r.rHValue = 0x21222324;
    r.PresValue = -2;
    r.Counter = 0x41424344;
    r.InvalidIntervals = 0x51525354;
    for (int i = 0; i < 38; ++i) r.Spectrum[i] = 0x60000000 + i;
    r.BetaROI = 0x71727374;
    r.ROI1 = 0x01;
    r.ROI2 = 0x0202;
    r.ROI3 = 0x030303;
    r.ROI4 = 0x04040404;
    r.ROI5 = -0x10;

    // Byte 1 and bytes 14–15 are padding and stay zero. PresValue -2 is stored in two's complement
    // as 0xFFFFFFFE, and ROI5 -0x10 as 0xFFFFFFF0. The 38 spectrum words fill bytes 36–187, so
    // BetaROI lands at 188 and ROI5 ends the record at 212.
    Bytes expected = Expected(212, {{0, 1, 0xA1},
                                    {2, 2, 0x0102},
                                    {4, 2, 0x0304},
                                    {6, 2, 0x0506},
                                    {8, 2, 0x0708},
                                    {10, 2, 0x090A},
                                    {12, 2, 0x0B0C},
                                    {16, 4, 0x11121314},
                                    {20, 4, 0x21222324},
                                    {24, 4, 0xFFFFFFFE},
                                    {28, 4, 0x41424344},
                                    {32, 4, 0x51525354},
                                    {188, 4, 0x71727374},
                                    {192, 4, 0x01},
                                    {196, 4, 0x0202},
                                    {200, 4, 0x030303},
                                    {204, 4, 0x04040404},
                                    {208, 4, 0xFFFFFFF0}});
    // Spectrum word i holds 0x60000000 + i, stored low byte first at 36 + 4i.
    for (int i = 0; i < 38; ++i)
        for (int k = 0; k < 4; ++k) expected[36 + 4 * i + k] = std::uint8_t((0x60000000u + unsigned(i)) >> (8 * k));
    EXPECT_EQ(Image(r), expected);
}

TEST(GlobalDefinitions, InstrumentHeaderGoldenBytes)
{
    TInstrumentHeader h;
    h.DeviceFamily = 2;
    h.DeviceNumber = 0x01020304;
    h.DeviceType = 6;
    h.SoftwareVersion = 0x17;
    h.Offset = 0x18;
    h.BetaLowerLimit = 0x19;
    h.BetaUpperLimit = 0x1A;
    h.ROILevel = {0x21, 0x22, 0x23, 0x24, 0x25};
    for (int i = 0; i < 5; ++i) h.ROILimits[i] = {Byte(0x30 + 2 * i), Byte(0x31 + 2 * i)};
    h.Calibration = {0x4142, 0x4344, 0x4546, 0x4748, 0x494A, 0x4B4C};

    // Bytes 1–3 are padding before the 4-byte DeviceNumber. The 5-byte values at 13, 18 and 23 put
    // their bytes in array order: 0x21..0x25, then the limit pairs as 0x30..0x39.
    EXPECT_EQ(Image(h), Expected(40, {{0, 1, 2},
                                      {4, 4, 0x01020304},
                                      {8, 1, 6},
                                      {9, 1, 0x17},
                                      {10, 1, 0x18},
                                      {11, 1, 0x19},
                                      {12, 1, 0x1A},
                                      {13, 5, 0x2524232221},
                                      {18, 5, 0x3433323130},
                                      {23, 5, 0x3938373635},
                                      {28, 2, 0x4142},
                                      {30, 2, 0x4344},
                                      {32, 2, 0x4546},
                                      {34, 2, 0x4748},
                                      {36, 2, 0x494A},
                                      {38, 2, 0x4B4C}}));
}

TEST(GlobalDefinitions, InstrumentSetupGoldenBytes)
{
    TInstrumentSetup s;
    s.UserID = 0x0102;
    s.CountryCode = 0x03;
    s.RegionCode = 0x04;
    s.EntryCode = 0x05;
    s.Setup = 0x0607;
    s.SampleInterval = 60;
    s.AlarmLevel = 300;
    // Byte 5 and bytes 9–11 are padding, so AlarmLevel starts at 12.
    EXPECT_EQ(Image(s), Expected(16, {{0, 2, 0x0102},
                                      {2, 1, 0x03},
                                      {3, 1, 0x04},
                                      {4, 1, 0x05},
                                      {6, 2, 0x0607},
                                      {8, 1, 60},
                                      {12, 4, 300}}));
}

TEST(GlobalDefinitions, WearixSpectrumGoldenBytes)
{
    TWearixSpectrum sp;
    sp.Size = 60;
    for (int i = 0; i < 60; ++i) sp.Channels[i] = 1000 + i;
    // The size is 4 + 60 × 4 = 244. The channel values 1000..1059 fit in two bytes, so the upper
    // two bytes of each channel stay zero.
    Bytes expected = Expected(244, {{0, 4, 60}});
    for (int i = 0; i < 60; ++i) {
        expected[4 + 4 * i] = std::uint8_t((1000 + i) & 0xFF);
        expected[5 + 4 * i] = std::uint8_t((1000 + i) >> 8);
    }
    EXPECT_EQ(Image(sp), expected);
}

TEST(GlobalDefinitions, FreshRecordsHoldZeroInEveryByte)
{
    // Padding of a new record is zero, never leftover memory; fill the
    // storage with garbage first so a missing initialiser shows.
    auto zeroAfterPlacementNew = [](auto tag) {
        using T = decltype(tag);
        // The storage is filled with 0xCD first. Plain new T is default-initialisation, so zeros
        // in the image can only come from the type's own initialisers, padding included.
        alignas(T) unsigned char storage[sizeof(T)];
        std::memset(storage, 0xCD, sizeof storage);
        T* p = new (storage) T;
        const Bytes img = Image(*p);
        // Placement new needs an explicit destructor call before the storage goes away.
        p->~T();
        return img == Bytes(sizeof(T), 0);
    };
    EXPECT_TRUE(zeroAfterPlacementNew(TRealTime{}));
    EXPECT_TRUE(zeroAfterPlacementNew(TCorvantilexBasicDataRecord{}));
    EXPECT_TRUE(zeroAfterPlacementNew(TInstrumentHeader{}));
    EXPECT_TRUE(zeroAfterPlacementNew(TInstrumentSetup{}));
    EXPECT_TRUE(zeroAfterPlacementNew(TWearixSpectrum{}));
}

TEST(GlobalDefinitions, PaddingBytesReadFromAFileAreKept)
{
    // A record read from a file writes back exactly what it held,
    // padding included.
    Bytes rec(212);
    // A byte pattern of i × 7 + 1 makes the padding bytes non-zero, so clearing them on read would
    // show.
    for (std::size_t i = 0; i < rec.size(); ++i) rec[i] = std::uint8_t(i * 7 + 1);
    EXPECT_EQ(Image(FromImage<TCorvantilexBasicDataRecord>(rec)), rec);

    Bytes head(40);
    for (std::size_t i = 0; i < head.size(); ++i) head[i] = std::uint8_t(0xF0 - i);
    const auto h = FromImage<TInstrumentHeader>(head);
    // Bytes 1–3 hold 0xF0 − 1, 0xF0 − 2 and 0xF0 − 3, and they must show up in Padding1.
    EXPECT_EQ(h.Padding1, (std::array<Byte, 3>{0xEF, 0xEE, 0xED}));
    EXPECT_EQ(Image(h), head);

    Bytes setup(16);
    for (std::size_t i = 0; i < setup.size(); ++i) setup[i] = std::uint8_t(0x80 + i);
    const auto s = FromImage<TInstrumentSetup>(setup);
    // Byte 5 is 0x80 + 5, the padding between EntryCode and Setup.
    EXPECT_EQ(s.Padding1, 0x85);
    EXPECT_EQ(Image(s), setup);
}

TEST(GlobalDefinitions, ShortStringKeepsAtMost255Bytes)
{
    TShortString s;
    // 300 bytes are cut to 255, the largest length the type keeps.
    s.assign(std::string(300, 'x'));
    EXPECT_EQ(s.Length, 255);
    EXPECT_EQ(s.str(), std::string(255, 'x'));
    s.assign("abc");
    EXPECT_EQ(s.str(), "abc");
    // After the longer text, the byte just past "abc" must be zero again.
    EXPECT_EQ(s.Chars[3], 0) << "bytes of the longer text before must not linger";
}

// ---------------------------------------------------------------------------
// InitIntegralData

namespace {

// The family and type select InitIntegralData's sum-spectrum branch. The set's channels hold 10i +
// 1, unlike Dirty's 7s, so a copy can be told apart from kept channels.
TMeasurementData DataSet(Byte family, Byte type)
{
    TMeasurementData set;
    set.Header.DeviceFamily = family;
    set.Header.DeviceType = type;
    set.RelatedUnitSettings.SelectedUnits = 1;
    set.RelatedUnitSettings.RnUnitString = "pCi/L";
    set.RelatedUnitSettings.RadonDecimals = 1;
    set.SumSpectrum.Size = 55;
    for (int i = 0; i < 60; ++i) set.SumSpectrum.Channels[i] = 10 * i + 1;
    return set;
}

// Everything InitIntegralData sets is given a value it must overwrite, and
// everything it must keep a value it must keep.
TIntegralData Dirty()
{
    TIntegralData d;
    d.DataOfOneCampaign = false;
    d.ShortestSampleInterval = 7;
    d.HumSum = 5;
    d.TotalNumberOfTilts = 3;
    d.NumberOfSamples = 9;
    d.TotalSampleTime = 99;
    d.RadonMinimum = d.RadonFastMinimum = d.ThoronMinimum = 4;
    d.RadonEECMinimum = d.RadonPAECMinimum = d.ThoronPAECMinimum = 4;
    d.RadonMaximum = d.RadonFastMaximum = d.ThoronMaximum = 8;
    d.RadonEECMaximum = d.RadonPAECMaximum = d.ThoronPAECMaximum = 8;
    d.SumSpectrum.Size = 12;
    for (int i = 0; i < 60; ++i) d.SumSpectrum.Channels[i] = 7;
    d.ExposureTime = 2;
    d.RadonExposure = d.RadonFastExposure = d.ThoronExposure = 6;
    d.RadonPAECExposure = d.ThoronPAECExposure = 6;
    d.LeftIndex = 3;
    d.RightIndex = 4;
    d.IntegralCountSums.fill(11);
    d.CorrectedIntegralCountSums.fill(12.5);
    // Kept by InitIntegralData:
    d.RadonAverage = 123;
    d.RadonAverageError = 12;
    d.ThoronPAECSum = 77;
    d.RadonEECExposure = 66;
    d.DoseRadon = 1.5;
    d.DosePot = 2.5;
    d.TotalRealSampleTime = 88;
    d.SamplePeriodString = "period";
    d.StartTestString = "start";
    d.EndTestString = "end";
    return d;
}

}  // namespace

TEST(GlobalDefinitions, InitIntegralDataSetsStartValuesAndKeepsTheRest)
{
    const TMeasurementData set = DataSet(2, 1);
    TIntegralData d = Dirty();
    InitIntegralData(d, set);

    EXPECT_TRUE(d.DataOfOneCampaign);
    // These are the start values: 255 for the shortest interval, 1.0E12 for every minimum and 0
    // for every maximum.
    EXPECT_EQ(d.ShortestSampleInterval, 255);
    EXPECT_EQ(d.HumSum, 0);
    EXPECT_EQ(d.TotalNumberOfTilts, 0);
    EXPECT_EQ(d.NumberOfSamples, 0);
    EXPECT_EQ(d.TotalSampleTime, 0);
    // The unit settings are taken from the data set.
    EXPECT_EQ(d.RelatedUnitSettings, set.RelatedUnitSettings);
    for (Real v : {d.RadonMinimum, d.RadonFastMinimum, d.ThoronMinimum, d.RadonEECMinimum, d.RadonPAECMinimum,
                   d.ThoronPAECMinimum})
        EXPECT_EQ(v, 1.0E12);
    for (Real v : {d.RadonMaximum, d.RadonFastMaximum, d.ThoronMaximum, d.RadonEECMaximum, d.RadonPAECMaximum,
                   d.ThoronPAECMaximum})
        EXPECT_EQ(v, 0.0);
    EXPECT_EQ(d.ExposureTime, 0);
    for (Real v : {d.RadonExposure, d.RadonFastExposure, d.ThoronExposure, d.RadonPAECExposure,
                   d.ThoronPAECExposure})
        EXPECT_EQ(v, 0.0);
    // LeftIndex starts at 65535 and RightIndex at 0.
    EXPECT_EQ(d.LeftIndex, 65535);
    EXPECT_EQ(d.RightIndex, 0);
    EXPECT_EQ(d.IntegralCountSums, TCountSums{});
    EXPECT_EQ(d.CorrectedIntegralCountSums, TCountSumsFloat{});

    EXPECT_EQ(d.RadonAverage, 123);
    EXPECT_EQ(d.RadonAverageError, 12);
    EXPECT_EQ(d.ThoronPAECSum, 77);
    EXPECT_EQ(d.RadonEECExposure, 66);
    EXPECT_EQ(d.DoseRadon, 1.5);
    EXPECT_EQ(d.DosePot, 2.5);
    EXPECT_EQ(d.TotalRealSampleTime, 88);
    EXPECT_EQ(d.SamplePeriodString, "period");
    EXPECT_EQ(d.StartTestString, "start");
    EXPECT_EQ(d.EndTestString, "end");
}

TEST(GlobalDefinitions, InitIntegralDataSumSpectrumPerFamilyAndType)
{
    struct Case {
        Byte family, type;
        Integer size;         // expected Size
        const char* content;  // "zero38": 38 zero channels; "copy": the set's; "kept": untouched channels
    };
    // Family 2 with types 4, 6 or 10 clears 38 channels. Family 2 with other types, and family 3,
    // set Size to 0 and leave the channels alone. Family 1 copies the set's whole spectrum.
    const Case cases[] = {
        {2, 4, 38, "zero38"}, {2, 6, 38, "zero38"}, {2, 10, 38, "zero38"}, {2, 1, 0, "kept"},
        {2, 5, 0, "kept"},    {2, 13, 0, "kept"},   {1, 1, 55, "copy"},     {1, 2, 55, "copy"},
        {1, 6, 55, "copy"},   {3, 0, 0, "kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "family " << int(c.family) << " type " << int(c.type));
        const TMeasurementData set = DataSet(c.family, c.type);
        TIntegralData d = Dirty();
        InitIntegralData(d, set);
        EXPECT_EQ(d.SumSpectrum.Size, c.size);
        const std::string content = c.content;
        if (content == "zero38") {
            for (int i = 0; i < 38; ++i) EXPECT_EQ(d.SumSpectrum.Channels[i], 0) << i;
            // Dirty left 7 in channel 38, so a clear beyond 38 channels would show here.
            EXPECT_EQ(d.SumSpectrum.Channels[38], 7) << "only the first 38 channels are cleared";
        } else if (content == "copy") {
            EXPECT_EQ(d.SumSpectrum, set.SumSpectrum);
        } else {
            EXPECT_EQ(d.SumSpectrum.Channels[0], 7);
        }
    }
}

// Each evaluated record reads its spectrum from the raw record at its place:
// fewer raw records than evaluated ones are refused, not read as no counts.
TEST(MeasurementData, RawRecordsArePairedRecordForRecord)
{
    struct Case {
        std::size_t raw;
        bool paired;
    };
    // Two raw records for three evaluated ones are refused. Three, or more than three, are
    // accepted.
    const Case cases[] = {{2, false}, {3, true}, {5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        TMeasurementData md;
        md.Data.resize(3);
        auto raw = std::make_shared<std::vector<TCorvantilexBasicDataRecord>>(c.raw);
        // Spectrum[0] = 10 + i marks raw record i, so each evaluated record must read from the raw
        // record at its own index.
        for (std::size_t i = 0; i < c.raw; ++i) (*raw)[i].Spectrum[0] = Integer(10 + i);
        if (!c.paired) {
            EXPECT_THROW(md.PairRawRecords(raw), std::invalid_argument);
            // A refused pairing must leave no raw records attached.
            EXPECT_EQ(md.RawRecords(), nullptr);
            continue;
        }
        md.PairRawRecords(raw);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(md.RecordSpectrum(i)[0], Integer(10 + i));
        // Passing nullptr drops the pairing, after which a record's spectrum reads as zero counts.
        md.PairRawRecords(nullptr);
        EXPECT_EQ(md.RecordSpectrum(0)[0], 0);
    }
}
