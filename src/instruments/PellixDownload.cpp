/*
 * Reads every record a Pellix monitor holds and turns it into a raw data set. ReadPlxData creates
 * a buffer capped by the link's record capacity and hands it to PlxReadAllRecords. That function
 * first reads the init values, and the set-up values on models that keep them. It then asks for
 * records with command 6 and then 7 until the instrument answers that none are left. Each record
 * frame goes through PlxDecodeRecord into the next free slot, and the buffer's count, flags and
 * stop code decide what ReadPlxData copies into the data set and the outcome.
 */
#include "PellixDownload.h"

#include "ByteIO.h"
#include "CorvantilexTimeConversions.h"
#include "Errors.h"
#include "Format.h"
#include "Localizer.h"
#include "ModelTable.h"
#include "TcpIpAccess.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

Integer BE16(TByteView b, int pos) { return GetWordValue(b, pos, 0); }
Integer BE32(TByteView b, int pos) { return static_cast<Integer>(GetLongValue(b, pos, 0)); }
// Past the end of the frame this yields 0 instead of reading beyond it, so a short frame decodes
// with zero fields.
Byte At(TByteView b, std::size_t pos) { return pos < b.size() ? b[pos] : 0; }

// Keeps the window's label and visibility in step with the conversation;
// tolerates a missing window.
class ProgressGuard {
public:
    // The window is shown for the guard's lifetime, and the destructor hides it on every way out
    // of PlxReadAllRecords, including the early breaks.
    explicit ProgressGuard(IPlxDownloadProgress* p) : m_p(p)
    {
        if (m_p) m_p->ShowProgress();
    }
    ~ProgressGuard()
    {
        if (m_p) m_p->HideProgress();
    }
    void Text(const QString& t)
    {
        if (m_p) m_p->SetProgressText(t);
    }
    // False when there is no window, so a headless download ends only through the instrument or
    // the link.
    bool Abort() const { return m_p && m_p->Abort(); }

private:
    IPlxDownloadProgress* m_p;
};
}  // namespace

// Capacity is clamped to 0..PlxRecordCapacity. A negative capacity gives 0, and then the first
// record that arrives already marks the download truncated. Records starts empty and grows in
// PlxDecodeRecord.
TPlxDownloadBuffer::TPlxDownloadBuffer(int capacity)
    : Capacity(std::size_t(std::clamp(capacity, 0, PlxRecordCapacity)))
{
}

std::size_t PlxRecordLength(Byte DeviceType, Byte SoftwareVersion)
{
    return ModelPlxRecordLength(DeviceType, SoftwareVersion);
}

int PlxDecodeRecord(Byte DeviceType, Byte SoftwareVersion, TByteView Reply, Word Index, TPlxDownloadBuffer& Buffer)
{
    // An index past capacity is answered like a bad time stamp (128) and nothing is stored.
    // PlxReadAllRecords checks the capacity before calling, so there this does not occur.
    if (Index >= Buffer.Capacity) return plxImpossibleTimeStamp;
    // Slots are added in order; a dropped record leaves its fresh slot for
    // the next one.
    if (Index >= Buffer.Records.size()) Buffer.Records.resize(std::size_t(Index) + 1);
    // The slot is copied, filled and written back only after the checks below pass, so a rejected
    // frame leaves the slot as it was.
    TPlxDownloadRecord rec = Buffer.Records[Index];
    const TByteView b = Reply;
    rec.SampleInterval = At(b, 5);
    rec.TimeStamp.Sec = 0;
    rec.TimeStamp.Min = At(b, 0);
    rec.TimeStamp.Hour = At(b, 1);
    rec.TimeStamp.Day = At(b, 2);
    rec.TimeStamp.Month = At(b, 3);
    // The year byte counts from 2000, so a byte of 0 gives the year that the order check below
    // treats as an unset clock.
    rec.TimeStamp.Year = static_cast<Word>(At(b, 4) + 2000);

    int result = 0;
    TDateTime stamp = 0;
    // Either check alone rejects the record: a time that cannot be converted, or a sample interval
    // of 0.
    if (!TryRealTimeToDateTime(rec.TimeStamp, stamp)) result = plxImpossibleTimeStamp;
    if (rec.SampleInterval == 0) result = plxImpossibleTimeStamp;
    if (result == plxImpossibleTimeStamp) return result;
    // A clock time that needs carrying (minute 60, hour 24, 31 April) is kept
    // as the time it stands for: a data file takes only times that exist, so
    // the saved download opens again.
    if (!RealTimeExists(rec.TimeStamp)) {
        rec.TimeStamp = DateTimeToRealTime(stamp);
        rec.TimeStamp.Sec = 0;
    }

    // Family 2 is the Pellix family. A type missing from the model table gets layout None, and
    // then only the time and the interval are filled.
    const TModelInfo* model = FindModel(2, DeviceType);
    const TPlxRecordLayout layout = model ? model->PlxLayout : TPlxRecordLayout::None;
    if (layout == TPlxRecordLayout::Counter) {
        rec.Humidity = At(b, 6);
        rec.Temperature = At(b, 7);
        rec.InvalidIntervals = BE32(b, 8);
        rec.Counter = BE32(b, 12);
    } else if (layout == TPlxRecordLayout::Spectrum) {
        rec.InvalidIntervals = At(b, 6);
        rec.Humidity = At(b, 7);
        rec.Temperature = BE16(b, 8);
        rec.Pressure = BE16(b, 10);
        for (std::size_t c = 0; c < rec.Spectrum.size(); ++c) {
            // Each channel takes three bytes: channel 0 starts at 12 and channel 2 at 18, so
            // channel c ends at byte 14 + 3c.
            const std::size_t p = 12 + 3 * c;
            rec.Spectrum[c] = ReadUIntAt(b, p, 3);
        }
    } else if (layout == TPlxRecordLayout::Older && SoftwareVersion < 8) {
        rec.Humidity = At(b, 6);
        rec.Temperature = At(b, 7);
        rec.InvalidIntervals = BE32(b, 8);
        rec.Counter = BE32(b, 12);
        rec.Pressure = BE16(b, 16);
    } else if (layout == TPlxRecordLayout::Older || layout == TPlxRecordLayout::Newer) {
        rec.Humidity = At(b, 6);
        rec.Temperature = At(b, 7);
        rec.Pressure = BE16(b, 8);
        rec.InvalidIntervals = BE16(b, 10);
        rec.Counter = BE32(b, 12);
    }

    Buffer.Records[Index] = rec;
    // An earlier time than the predecessor's is kept but flagged; the year
    // 2000 is what an instrument with an unset clock reports, so it is not.
    if (Index == 0 || rec.TimeStamp.Year == 2000) return 0;
    // The predecessor was checked when it was decoded; should it ever hold a
    // stamp that is no date, the order simply cannot be judged.
    try {
        if (RealTimeMinutesBetween(Buffer.Records[Index - 1].TimeStamp, rec.TimeStamp) > 0)
            return plxDisturbedTimeOrder;
    } catch (const EConvertError&) {
    }
    return 0;
}

int PlxReadAllRecords(TInstrumentLink& Link, TPlxDownloadBuffer& Buffer)
{
    ProgressGuard window(Link.PellixProgress);
    const QString prefix = Tr("Records:");
    window.Text(prefix);
    // Valid stays false unless the end of this function accepts the records.
    Buffer.Valid = false;

    // The values are read into copies and written to the buffer only when the download is
    // accepted, so a failed download leaves the buffer's earlier values in place.
    TPlxInitValues init = Buffer.InitValues;
    TPlxSetupValues setup = Buffer.SetupValues;
    int code = PlxReadInitValues(Link, init);
    if (code == 0 && PlxHasSetupValues(init.DeviceType)) code = PlxReadSetupValues(Link, setup);

    int stored = 0;
    bool disturbed = false;
    bool dropped = false;
    bool truncated = false;
    bool cancelled = false;
    if (code == 0) {
        const std::size_t recordLength = PlxRecordLength(init.DeviceType, init.SoftwareVersion);
        bool ignoreImpossible = false;
        Byte command = 6;  // first record, then 7 for each next one
        for (;;) {
            TTransferBuffer frame{};
            frame[0] = command;
            command = 7;
            // Flag 1 marks the request frame, and TcpTransfer overwrites it with the reply's kind.
            Byte flag = 1;
            std::size_t rxLen = 0;
            const int r = TcpTransfer(Link, flag, 1, frame, rxLen);
            if (r != tcpOk) {
                code = r;
                break;
            }
            // A reply of the flagged kind carries a reply code instead of a record. Code 11 ends
            // the download with 0; any other code, or an empty reply, counts as unexpected.
            if (flag == 1) {
                code = (rxLen >= 1 && frame[0] == plxNoMoreRecords) ? 0 : plxUnexpectedResponse;
                break;
            }
            // A record frame shorter than the model's record length stops the download as
            // unexpected rather than being decoded with zeros.
            if (rxLen < recordLength) {
                code = plxUnexpectedResponse;
                break;
            }
            // This check comes after the frame was read, so a record that arrives when the buffer
            // is already full is discarded as well.
            if (std::size_t(stored) >= Buffer.Capacity) {
                // More than a data set holds: keep what fits; the rest stays
                // in the instrument.
                truncated = true;
                break;
            }
            // The slot index is the count of stored records, so a dropped record's slot is taken
            // by the next good one.
            const int d = PlxDecodeRecord(init.DeviceType, init.SoftwareVersion, TByteView(frame.data(), rxLen),
                                          static_cast<Word>(stored), Buffer);
            if (d == plxImpossibleTimeStamp) {
                dropped = true;
                // The error is shown for each dropped record until the user answers Ignore. After
                // that, dropped records are only marked by the flag.
                if (!ignoreImpossible && ShowError(plxImpossibleTimeStamp) == mrIgnore) ignoreImpossible = true;
            } else {
                if (d == plxDisturbedTimeOrder) disturbed = true;
                window.Text(Format(QStringLiteral("%s %d"), {prefix, stored}));
                ++stored;
            }
            // This lets the window's Cancel button be handled, and the check after it ends the
            // loop at a record boundary.
            QCoreApplication::processEvents();
            if (window.Abort()) {
                cancelled = true;
                break;
            }
        }
    }

    // Records that arrived before a failure are real records: kept once
    // there are two of them, and the failure is told with them.
    const bool failedAfterRecords = code != 0 && code != plxNewerSoftwareNeeded && stored >= 2;
    if (code == 0 || failedAfterRecords) {
        Buffer.InitValues = init;
        Buffer.SetupValues = setup;
        Buffer.Count = static_cast<Word>(stored);
        Buffer.Truncated = truncated;
        Buffer.Cancelled = cancelled;
        Buffer.StopCode = failedAfterRecords ? code : 0;
        Buffer.Valid = stored > 0;
    }
    // Slots past the count may hold a dropped record's remains.
    if (Buffer.Records.size() > Buffer.Count) Buffer.Records.resize(Buffer.Count);
    // The result adds the flags to the code. A clean download with one dropped record and one
    // out-of-order record returns 0 + 32 + 128 = 160.
    return code + (disturbed ? plxDisturbedTimeOrder : 0) + (dropped ? plxImpossibleTimeStamp : 0);
}

TCorvantilexBasicDataRecord PlxBasicRecord(const TPlxDownloadRecord& s)
{
    TCorvantilexBasicDataRecord d{};
    d.SampleInterval = s.SampleInterval;
    d.TimeStamp = s.TimeStamp;
    d.rHValue = s.Humidity;
    d.TempValue = s.Temperature;
    d.PresValue = s.Pressure;
    d.Counter = s.Counter;
    d.InvalidIntervals = s.InvalidIntervals;
    d.Spectrum = s.Spectrum;
    return d;
}

int ReadPlxData(TInstrumentLink& Link, TCorvantilexBasicData& Data, TPlxDownloadOutcome* outcome)
{
    // The data set is marked invalid first, so a failed download leaves it marked invalid.
    Data.Comment.assign(std::string());
    Data.Valid = false;
    if (outcome) *outcome = TPlxDownloadOutcome{};
    auto buffer = std::make_unique<TPlxDownloadBuffer>(Link.RecordCapacity);
    const int result = PlxReadAllRecords(Link, *buffer);

    constexpr int keepBits = tcpLinkTimeout | tcpNoResponse | tcpFrameError | tcpNotConnected |
                             plxDisturbedTimeOrder | plxImpossibleTimeStamp;
    // The header and set-up values are copied when the download succeeded, when the result carries
    // a link failure or a decoding flag, or when records were kept. Valid is set only when at
    // least one record was kept.
    if (result == 0 || (result & keepBits) != 0 || buffer->Count > 0) {
        const TPlxInitValues& init = buffer->InitValues;
        Data.Header.DeviceFamily = PellixFamily;
        Data.Header.DeviceNumber = init.DeviceNumber;
        Data.Header.DeviceType = init.DeviceType;
        Data.Header.SoftwareVersion = init.SoftwareVersion;
        Data.Header.Offset = init.Offset;
        Data.Header.ROILevel = init.ROILevel;
        Data.Header.Calibration = TCalibration{init.UniCon1, init.UniCon2, init.UniCon3,
                                               init.UniCon4, init.UniCon5, init.UniCon6};
        Data.Setup.Setup = buffer->SetupValues.SetupWord;
        Data.Setup.SampleInterval = buffer->SetupValues.SampleInterval;
        Data.Setup.AlarmLevel = buffer->SetupValues.AlarmLevel;
        Data.NumberOfRecords = buffer->Count;
        Data.Data.assign(buffer->Count, TCorvantilexBasicDataRecord{});
        if (buffer->Count > 0) {
            Data.Valid = true;
            for (std::size_t i = 0; i < buffer->Count; ++i) Data.Data[i] = PlxBasicRecord(buffer->Records[i]);
        }
    }
    // The outcome keeps its defaults unless records were handed over.
    if (outcome && Data.Valid) {
        outcome->Records = buffer->Count;
        outcome->Truncated = buffer->Truncated;
        outcome->Cancelled = buffer->Cancelled;
        outcome->StopCode = buffer->StopCode;
    }
    return result;
}
