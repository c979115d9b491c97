#pragma once
// The Pellix download: the command conversation that reads every stored
// record (PlxReadAllRecords), the per-model record decoder (PlxDecodeRecord)
// and the hand-over into the raw data set (ReadPlxData). Runs in the GUI
// thread and lets pending events run between records so the progress
// window's Cancel works.

#include "GlobalDefinitions.h"
#include "PellixAccess.h"
#include "Vorq_Tools.h"

#include <QString>
#include <memory>
#include <vector>

// Decoding flags of the download result.
inline constexpr int plxDisturbedTimeOrder = 32;
inline constexpr int plxImpossibleTimeStamp = 128;

struct TPlxDownloadRecord {
    Byte SampleInterval = 0;
    TRealTime TimeStamp{};
    Byte Humidity = 0;
    Integer Temperature = 0;
    Integer Pressure = 0;
    Integer Counter = 0;
    Integer InvalidIntervals = 0;
    TPlxSpectrum Spectrum{};
};

// A download holds at most PlxRecordCapacity records (TcpIpAccess.h), or
// the link's RecordCapacity when that is less. An instrument that offers
// more is read up to there; the rest stays in the instrument and the buffer
// says so (Truncated).
struct TPlxDownloadBuffer {
    // Slots are added as records arrive, up to capacity (at most
    // PlxRecordCapacity), so a short download does not pay for a full store.
    explicit TPlxDownloadBuffer(int capacity = PlxRecordCapacity);
    bool Valid = false;
    Word Count = 0;
    // Why the records in hand may not be all the instrument holds:
    // it offered more than the buffer takes (the first Capacity were kept),
    bool Truncated = false;
    // the user cancelled,
    bool Cancelled = false;
    // or the link or the instrument failed after records had arrived (the
    // failure's code; the records before it were kept).
    int StopCode = 0;
    TPlxInitValues InitValues;
    TPlxSetupValues SetupValues;
    std::size_t Capacity = 0;
    std::vector<TPlxDownloadRecord> Records;
    // True when the records kept are not all the instrument holds.
    bool Incomplete() const { return Valid && (Truncated || Cancelled || StopCode != 0); }
};

// How a download ended, for the message the user gets.
struct TPlxDownloadOutcome {
    Word Records = 0;      // records handed over
    bool Truncated = false;
    bool Cancelled = false;
    int StopCode = 0;      // see TPlxDownloadBuffer
    bool Incomplete() const { return Records > 0 && (Truncated || Cancelled || StopCode != 0); }
};

// What the download needs of its progress window. The window implements it;
// the link hands it to the download (without one the download runs
// headless).
class IPlxDownloadProgress {
public:
    virtual ~IPlxDownloadProgress() = default;
    // Shows the window in front of the main window (never taking the
    // keyboard from another program) and clears Abort.
    virtual void ShowProgress() = 0;
    // Sets the label text and repaints at once.
    virtual void SetProgressText(const QString& text) = 0;
    // Cancel pressed or the window closed since it was shown.
    virtual bool Abort() const = 0;
    virtual void HideProgress() = 0;
};

// Length of a record frame of a model (time, interval and the model's part).
std::size_t PlxRecordLength(Byte DeviceType, Byte SoftwareVersion);

// Decodes one record frame into slot Index: 0, 32 (earlier than its
// predecessor, stored) or 128 (impossible time stamp or interval 0, not
// stored). The frame must hold PlxRecordLength bytes; missing bytes read 0.
int PlxDecodeRecord(Byte DeviceType, Byte SoftwareVersion, TByteView Reply, Word Index, TPlxDownloadBuffer& Buffer);

// The conversation over Link, shown in the link's progress window.
int PlxReadAllRecords(TInstrumentLink& Link, TPlxDownloadBuffer& Buffer);

// One downloaded record as the raw record of a data set.
TCorvantilexBasicDataRecord PlxBasicRecord(const TPlxDownloadRecord& s);

// The whole download over Link into the caller's raw data set; outcome
// (when given) tells how it ended.
int ReadPlxData(TInstrumentLink& Link, TCorvantilexBasicData& Data, TPlxDownloadOutcome* outcome = nullptr);
