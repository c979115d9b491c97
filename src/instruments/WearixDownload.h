#pragma once
// Download of a Wearix-family instrument: identity, settings, sum spectrum
// and every stored record, read over the open connection and turned into the
// raw data set the evaluation and the data files use.
//
// The stream parsing is pure functions over byte buffers, so each step can be
// checked without an instrument.

#include "GlobalDefinitions.h"
#include "WearixAccess.h"
#include "WearixCommunication.h"

#include <array>
#include <memory>
#include <vector>

// Result codes of the stream parsing.
inline constexpr int wxBadStreamLength = 262;    // spectrum length, length word, or too long a stream
inline constexpr int wxBadRecordStream = 263;    // not whole records, or more than the store holds
inline constexpr int wxNoRecordLayout = 264;     // device type without a record layout
inline constexpr int wxImpossibleTimeStamp = 128;

inline constexpr int WearixJoinedCapacity = 65535;
inline constexpr int WearixRecordStreamHeader = 6;
// The smallest record of the family (type 1 before software version 10).
inline constexpr int WearixSmallestRecord = 11;
// The store takes every record a stream can carry: the stream's 16-bit
// length counts at most 65,535 bytes, its head included.
inline constexpr int WearixRecordCapacity = (WearixJoinedCapacity - WearixRecordStreamHeader) / WearixSmallestRecord;

struct TWearixDownloadRecord {
    Byte ValidIntervals = 0;
    std::uint32_t BetaCount = 0;
    std::array<std::uint32_t, 5> Counts{};
    Byte HumRaw = 0;
    Byte TempRaw = 0;
    bool operator==(const TWearixDownloadRecord&) const = default;
};

struct TWearixDownload {
    bool Valid = false;
    TWxInitValues InitValues{};
    TWxSetupValues SetupValues{};
    Word RecordCount = 0;
    TRealTime Start{};
    TWearixSpectrum Spectrum{};
    std::array<TWearixDownloadRecord, WearixRecordCapacity> Records{};
};

// The data-frame payloads of one reply, in order (status frames skipped).
// 262 when they run past the 65,535 bytes a stream can count.
int WearixJoinFrames(const TWearixFrameBuffer& Frames, std::vector<Byte>& Stream);

// Spectrum stream into Store.Spectrum (type from Store.InitValues).
int WearixParseSpectrum(const std::vector<Byte>& Stream, TWearixDownload& Store);

// Record stream into RecordCount, Start and Records (type and version from
// Store.InitValues; year from `now` and the recording's length, which takes
// the sample interval from Store.SetupValues). Nothing in the store changes unless
// the stream is accepted.
int WearixParseRecords(const std::vector<Byte>& Stream, TWearixDownload& Store, TDateTime now);

// The year of a record stream's start (the stream sends none): the latest
// year in which the recording's end (the start plus recordingMinutes, the
// record count times the sample interval) lies at most two days after the
// computer's clock.
Word WearixStartYear(Word month, Word day, Word hour, Word minute, std::int64_t recordingMinutes, TDateTime now);

// The whole download over Link into the store (the year of the records
// from the link's clock); 0 or the first error code.
int WearixReadAllData(TInstrumentLink& Link, TWearixDownload& Store);

// Store to raw data set (the part after the instrument has answered); 128 and
// Data untouched when the start time cannot exist.
int WearixStoreToBasicData(const TWearixDownload& Store, TCorvantilexBasicData& Data);

// The download over Link into the raw data set, asking "Stop measurement?"
// when the instrument is measuring. With a non-zero result Data stays
// invalid and receives no new records.
int ReadWearixData(TInstrumentLink& Link, TCorvantilexBasicData& Data);
