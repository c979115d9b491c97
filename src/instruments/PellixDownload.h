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

// Records one download can hold; an instrument that offers more is read up
// to here, the rest is left in the instrument and the result carries 4.
inline constexpr int PlxRecordCapacity = 16384;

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

struct TPlxDownloadBuffer {
    TPlxDownloadBuffer() : Records(PlxRecordCapacity) {}
    bool Valid = false;
    Word Count = 0;
    // The instrument offered more records than the buffer holds; the first
    // PlxRecordCapacity were kept.
    bool Truncated = false;
    TPlxInitValues InitValues;
    TPlxSetupValues SetupValues;
    std::vector<TPlxDownloadRecord> Records;  // PlxRecordCapacity slots
};

// What the download needs of its progress window. The window implements it;
// without one the download runs headless.
class IPlxDownloadProgress {
public:
    virtual ~IPlxDownloadProgress() = default;
    // Shows the window non-modally in front of the user and clears Abort.
    virtual void ShowProgress() = 0;
    // Sets the label text and repaints at once.
    virtual void SetProgressText(const QString& text) = 0;
    // Cancel pressed or the window closed since it was shown.
    virtual bool Abort() const = 0;
    virtual void HideProgress() = 0;
};

// The program's progress window (registered by the window itself); null
// when none exists.
IPlxDownloadProgress* PlxDownloadProgress();
void SetPlxDownloadProgress(IPlxDownloadProgress* progress);

// Length of a record frame of a model (time, interval and the model's part).
std::size_t PlxRecordLength(Byte DeviceType, Byte SoftwareVersion);

// Decodes one record frame into slot Index: 0, 32 (earlier than its
// predecessor, stored) or 128 (impossible time stamp or interval 0, not
// stored). The frame must hold PlxRecordLength bytes; missing bytes read 0.
int PlxDecodeRecord(Byte DeviceType, Byte SoftwareVersion, TByteView Reply, Word Index, TPlxDownloadBuffer& Buffer);

// The conversation; progress may be null.
int PlxReadAllRecords(TPlxDownloadBuffer& Buffer, IPlxDownloadProgress* progress);
int PlxReadAllRecords(TPlxDownloadBuffer& Buffer);

// The whole download into the caller's raw data set.
// One downloaded record as the raw record of a data set.
TCorvantilexBasicDataRecord PlxBasicRecord(const TPlxDownloadRecord& s);

int ReadPlxData(TCorvantilexBasicData& Data, IPlxDownloadProgress* progress);
int ReadPlxData(TCorvantilexBasicData& Data);
