#include "WearixDownload.h"

#include "ByteIO.h"
#include "CorvantilexTimeConversions.h"
#include "DateUtils.h"
#include "Localizer.h"
#include "ModelTable.h"
#include "Prompts.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace {

constexpr Byte SpectrumCommand = 96;  // grave accent
constexpr Byte RecordsCommand = 'a';

// One multi-frame stream: the first reply frame's first byte is the
// instrument's answer, the data frames are the stream.
int ReadStream(TInstrumentLink& link, Byte command, std::vector<Byte>& stream)
{
    TWearixRequest request;
    request.Flag = 1;
    request.TxLen = 1;
    request.Payload[0] = command;
    auto frames = std::make_unique<TWearixFrameBuffer>();
    int r = WearixTransfer(link, request, 0, *frames, WearixEndOfStream);
    if (r != 0) return r;
    if (frames->FrameCount < 1) return wxUnexpectedResponse;
    const Byte status = frames->Frame(1).Payload[0];
    if (status == 1) return wxInvalidOperation;
    if (status != 0) return wxUnexpectedResponse;
    return WearixJoinFrames(*frames, stream);
}

bool StartTimeExists(const TRealTime& t)
{
    return t.Month >= 1 && t.Month <= 12 && t.Day >= 1 && t.Day <= DateUtils::DaysInMonth(t.Year, t.Month) &&
           t.Hour <= 23 && t.Min <= 59 && t.Sec <= 59;
}

}  // namespace

int WearixJoinFrames(const TWearixFrameBuffer& Frames, std::vector<Byte>& Stream)
{
    Stream.clear();
    const int count = std::min<int>({Frames.FrameCount, int(Frames.Slots.size()), WearixFrameCapacity});
    for (int i = 1; i <= count; ++i) {
        const TWearixFrame& f = Frames.Frame(i);
        if (f.IsStatus) continue;
        const int n = std::min<int>(f.Length, WearixMaxPayload);
        // The stream's own length word cannot count further, so a longer
        // reply is no stream this program can read.
        if (int(Stream.size()) + n > WearixJoinedCapacity) {
            Stream.clear();
            return wxBadStreamLength;
        }
        Stream.insert(Stream.end(), f.Payload.begin(), f.Payload.begin() + n);
    }
    return 0;
}

int WearixParseSpectrum(const std::vector<Byte>& Stream, TWearixDownload& Store)
{
    // Fifty channels come as three bytes each, sixty as four.
    const int channels = ModelWxProtocol(Store.InitValues.DeviceType).SpectrumChannels;
    const int width = channels == 50 ? 3 : 4;
    if (Stream.size() != std::size_t(channels * width)) return wxBadStreamLength;
    Store.Spectrum = TWearixSpectrum{};
    Store.Spectrum.Size = channels;
    for (int c = 0; c < channels; ++c)
        Store.Spectrum.Channels[std::size_t(c)] = Integer(ReadUIntAt(Stream, c * width, width));
    return 0;
}

Word WearixStartYear(Word month, Word day, Word hour, Word minute, std::int64_t recordingMinutes, TDateTime now)
{
    int y, m, d, h, n, s, ms;
    DateUtils::DecodeDateTime(now, y, m, d, h, n, s, ms);
    // A start that exists in no year is refused later; its year is moot.
    if (month < 1 || month > 12 || hour > 23 || minute > 59) return Word(y);
    const std::int64_t nowMinutes = DateUtils::DaysFromCivil(y, m, d) * 1440 + h * 60 + n;
    const std::int64_t span = std::max<std::int64_t>(recordingMinutes, 0);
    // The program sets the instrument's clock at set-up, so it is off by
    // seconds, not days: the recording cannot end much after the computer's
    // clock. Judging by the end, not the start, keeps a recording of a whole
    // year in the year it began; a wider margin would put a recording that
    // ended months ago into the future.
    constexpr std::int64_t marginMinutes = 2 * 1440;
    // A stream of the store's size at the longest interval spans a few
    // years; the search goes well past that.
    for (int year = y + 1; year >= y - 30; --year) {
        int mm = month, dd = day;
        // The record times will turn 29 February of a common year into 1 March.
        if (mm == 2 && dd == 29 && !DateUtils::IsLeapYear(year)) {
            mm = 3;
            dd = 1;
        }
        if (!DateUtils::IsValidDate(year, mm, dd)) return Word(y);
        const std::int64_t startMinutes = DateUtils::DaysFromCivil(year, mm, dd) * 1440 + hour * 60 + minute;
        if (startMinutes + span <= nowMinutes + marginMinutes) return Word(year);
    }
    return Word(y);
}

int WearixParseRecords(const std::vector<Byte>& Stream, TWearixDownload& Store, TDateTime now)
{
    const Byte type = Store.InitValues.DeviceType;
    const int size = WearixRecordSize(type, Store.InitValues.SoftwareVersion);
    if (size == 0) return wxNoRecordLayout;

    const std::size_t length = Stream.size();
    // Without its whole head the stream has no length word or start to trust.
    if (length < std::size_t(WearixRecordStreamHeader) || length > std::size_t(WearixJoinedCapacity))
        return wxBadStreamLength;
    if (ReadUIntAt(Stream, 0, 2) != length) return wxBadStreamLength;
    const std::size_t body = length - WearixRecordStreamHeader;
    if (body % std::size_t(size) != 0) return wxBadRecordStream;
    const std::size_t count = body / std::size_t(size);
    // Cannot happen for a stream within its length limit; guards the store
    // should a smaller record size ever enter the model table.
    if (count > std::size_t(WearixRecordCapacity)) return wxBadRecordStream;

    const Byte* p = Stream.data();
    TRealTime start;
    start.Sec = 0;
    start.Min = p[2];
    start.Hour = p[3];
    start.Day = p[4];
    start.Month = p[5];
    start.Year = WearixStartYear(start.Month, start.Day, start.Hour, start.Min,
                                 std::int64_t(count) * Store.SetupValues.SampleInterval, now);

    const TWxProtocolInfo& layout = ModelWxProtocol(type);
    const TModelInfo* model = FindModel(WearixFamily, type);
    const bool climate = model && model->Climate == TClimateSensor::Wearix;
    const int countWidth = layout.CountBytes;
    for (std::size_t i = 0; i < count; ++i) {
        const Byte* r = p + WearixRecordStreamHeader + i * std::size_t(size);
        const std::span<const Byte> record(r, std::size_t(size));
        TWearixDownloadRecord rec;
        rec.ValidIntervals = r[0];
        for (int c = 0; c < 5; ++c) rec.Counts[std::size_t(c)] = ReadUIntAt(record, 1 + c * countWidth, countWidth);
        if (layout.BetaCount) rec.BetaCount = ReadUIntAt(record, 21, 4);
        if (climate) {
            rec.TempRaw = r[21];
            rec.HumRaw = r[22];
        }
        Store.Records[i] = rec;
    }
    for (std::size_t i = count; i < std::size_t(WearixRecordCapacity); ++i) Store.Records[i] = {};
    Store.RecordCount = Word(count);
    Store.Start = start;
    return 0;
}

int WearixReadAllData(TInstrumentLink& Link, TWearixDownload& Store)
{
    Store.Valid = false;
    int r = WearixReadInitValues(Link, Store.InitValues);
    if (r != 0) return r;
    r = WearixReadSetup(Link, Store.InitValues, Store.SetupValues);
    if (r != 0) return r;

    std::vector<Byte> stream;
    r = ReadStream(Link, SpectrumCommand, stream);
    if (r != 0) return r;
    r = WearixParseSpectrum(stream, Store);
    if (r != 0) return r;

    r = ReadStream(Link, RecordsCommand, stream);
    if (r != 0) return r;
    r = WearixParseRecords(stream, Store, Link.Now());
    if (r != 0) return r;

    Store.Valid = Store.RecordCount > 0;
    return 0;
}

int WearixStoreToBasicData(const TWearixDownload& Store, TCorvantilexBasicData& Data)
{
    const TWxInitValues& iv = Store.InitValues;
    const TWxSetupValues& sv = Store.SetupValues;

    // The instrument sends no year; a start that cannot exist (month 13, day
    // 31 of a 30-day month, hour 24...) gives no trustworthy record time.
    TRealTime t;
    try {
        t = CorrectLeapDay(Store.Start);
        if (!StartTimeExists(t)) return wxImpossibleTimeStamp;
        if (iv.SoftwareVersion < ModelWxProtocol(iv.DeviceType).LateFirstRecordBelow)
            t = IncRealTimeMinutes(t, sv.SampleInterval);
    } catch (const EConvertError&) {
        return wxImpossibleTimeStamp;
    }

    TCorvantilexBasicData set;
    set.Header.DeviceFamily = WearixFamily;
    set.Header.DeviceNumber = iv.DeviceNumber;
    set.Header.DeviceType = iv.DeviceType;
    set.Header.SoftwareVersion = iv.SoftwareVersion;
    set.Header.Offset = iv.Offset;
    set.Header.BetaLowerLimit = iv.BetaLowerLimit;
    set.Header.BetaUpperLimit = iv.BetaUpperLimit;
    set.Header.ROILimits = iv.ROILimits;
    set.Header.Calibration.UniCon1 = iv.CAL1;
    set.Header.Calibration.UniCon2 = iv.CAL2;
    set.Header.Calibration.UniCon3 = iv.CAL3;
    set.Header.Calibration.UniCon4 = iv.CAL4;
    set.Header.Calibration.UniCon5 = iv.CAL5;

    set.Setup.UserID = sv.UserID;
    set.Setup.CountryCode = sv.CountryCode;
    set.Setup.RegionCode = sv.RegionCode;
    set.Setup.EntryCode = sv.EntryCode;
    set.Setup.Setup = sv.SetupByte;
    set.Setup.SampleInterval = sv.SampleInterval;
    set.Setup.AlarmLevel = sv.AlarmLevel;

    set.SumSpectrum = Store.Spectrum;

    const int count = std::min<int>(Store.RecordCount, WearixRecordCapacity);
    set.Data.resize(std::size_t(count));
    set.NumberOfRecords = Word(count);
    set.Valid = count > 0;
    for (int i = 0; i < count; ++i) {
        const TWearixDownloadRecord& src = Store.Records[std::size_t(i)];
        TCorvantilexBasicDataRecord& rec = set.Data[std::size_t(i)];
        rec.TimeStamp = t;
        t = IncRealTimeMinutes(t, sv.SampleInterval);
        rec.SampleInterval = sv.SampleInterval;
        rec.InvalidIntervals = Integer(sv.SampleInterval) - Integer(src.ValidIntervals);
        rec.ROI1 = Integer(src.Counts[0]);
        rec.ROI2 = Integer(src.Counts[1]);
        rec.ROI3 = Integer(src.Counts[2]);
        rec.ROI4 = Integer(src.Counts[3]);
        rec.ROI5 = Integer(src.Counts[4]);
        rec.BetaROI = Integer(src.BetaCount);
        rec.TempValue = src.TempRaw;
        rec.rHValue = src.HumRaw;
    }
    Data = std::move(set);
    return 0;
}

int ReadWearixData(TInstrumentLink& Link, TCorvantilexBasicData& Data)
{
    Data.Valid = false;
    Data.Comment = TShortString{};
    if (IWearixProgress* progress = Link.WearixProgress) progress->BeginDownload();

    auto store = std::make_unique<TWearixDownload>();
    int r = WearixReadAllData(Link, *store);
    if (r == wxInvalidOperation) {
        const int answer = GetPrompts().MessageDlg(Tr("Stop measurement?"), TMsgDlgType::mtConfirmation,
                                                   mbYes | mbNo, mbNo);
        if (answer == mrYes) {
            r = WearixStopMeasurement(Link);
            if (r == 0) {
                store = std::make_unique<TWearixDownload>();
                r = WearixReadAllData(Link, *store);
            }
        } else {
            r = wxCancelledByUser;
        }
    }
    if (r == 0) r = WearixStoreToBasicData(*store, Data);
    return r;
}
