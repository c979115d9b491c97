#pragma once
// A simulated Wearix-family instrument (types 1 to 7) on the simulator server
// base: identity and software version, region limits, calibration bytes,
// set-up, analog-sensor outputs and readings, a measuring flag, the
// post-exposure analysis, a sum spectrum and a record store. Single commands
// get one status frame; the spectrum and record commands get a status frame,
// data frames and the end-of-stream status [4].
//
// Its stream encoding is written here on its own (not with the product's
// parser) so that tests compare two independent views of the format.
//
// Faults beyond the base's frame faults: a status byte forced per command
// (for example 0xF0 or 5), a record stream whose length word is off, whose
// bytes are replaced outright, or that is padded past any valid length.

#include "SimServerBase.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>

struct WearixSimRecord {
    std::uint8_t ValidIntervals = 60;
    std::array<std::uint32_t, 5> Counts{};
    std::uint32_t Beta = 0;
    std::uint8_t TempRaw = 0;
    std::uint8_t HumRaw = 0;
};

struct WearixSimModel {
    std::uint8_t DeviceType = 2;
    std::uint8_t SoftwareVersion = 10;
    std::uint16_t DeviceNumber = 4711;
    std::uint8_t Offset = 3;
    // Limits as the instrument sends them (one below the program's numbers):
    // ROI 1 lower, upper, ..., ROI 5 lower, upper.
    std::array<std::uint8_t, 10> RoiLimits{9, 19, 20, 29, 30, 39, 40, 49, 50, 58};
    std::uint8_t BetaLower = 1;
    std::uint8_t BetaUpper = 8;
    std::array<std::uint8_t, 6> Cal{11, 12, 13, 14, 15, 16};

    std::uint16_t UserID = 17;
    std::uint16_t AlarmLevel = 300;
    std::uint16_t BreathingRate = 7000;
    std::uint8_t CountryCode = 49;
    std::uint8_t RegionCode = 5;
    std::uint8_t EntryCode = 2;
    std::uint8_t SetupByte = 5;
    std::uint8_t SampleInterval = 60;
    float AlphaE50 = 1.25e-5f;
    std::uint8_t AlphaDetectionRate = 33;
    float BetaE50 = 2.5e-7f;
    std::uint8_t BetaDetectionRate = 44;

    // Analog sensor: output words as stored in the sensor.
    std::uint8_t DOUTMode = 0;
    std::uint16_t Range1 = 1000, Range2 = 1000, Alarm1 = 200, Alarm2 = 200;
    std::int32_t Radon = 250, Thoron = 80;
    std::uint8_t RadonError = 12, ThoronError = 30;
    std::uint8_t HumRaw = 100, TempRaw = 50;
    std::uint16_t AOut1 = 500, AOut2 = 1023;
    std::uint16_t Dac1 = 0, Dac2 = 0;
    std::uint8_t Switch = 0;

    bool Measuring = false;
    bool OutputsIdle = false;   // 'e' answers status 1 (with its values)
    bool PostExposure = false;  // a stop is refused with status 5
    bool SwitchedOff = false;
    // Clock bytes of the last '0' command: sec, min, hour, day, month.
    std::vector<std::uint8_t> ClockSet;

    std::vector<std::uint32_t> Spectrum;  // empty: channel i counts i * 7
    std::uint8_t StartMinute = 30, StartHour = 8, StartDay = 2, StartMonth = 3;
    std::vector<WearixSimRecord> Records;
};

class WearixSimulator : public SimServerBase {
public:
    WearixSimulator();
    ~WearixSimulator() override;

    // Guard with Lock() while the server runs.
    WearixSimModel& Model() { return m_model; }

    // Fills the record store with n records of a recognisable pattern.
    void FillRecords(int n);

    // Status byte answered to a command instead of its normal reply (for
    // streams: this status, then the end status).
    void SetStatusFor(int command, std::uint8_t status);
    void ClearStatusOverrides();
    // Added to the record stream's length word.
    void SetLengthWordDelta(int delta);
    // Data bytes sent as the stream of a command instead of the model's.
    void SetRawStream(int command, SimBytes bytes);
    void ClearRawStreams();
    // Bytes per data frame of a stream (1 to 128).
    void SetChunkSize(int n);

    // The streams exactly as the model gives them (test thread; takes the lock).
    SimBytes SpectrumStream() const;
    SimBytes RecordStream() const;
    static int RecordSize(int type, int version);

protected:
    std::vector<SimFrame> HandleRequest(const SimRequest& request) override;

private:
    std::vector<SimFrame> Stream(int command, const SimBytes& data) const;
    SimBytes SpectrumBytes() const;
    SimBytes RecordBytes() const;

    WearixSimModel m_model;
    std::map<int, std::uint8_t> m_status;
    std::map<int, SimBytes> m_raw;
    int m_lengthDelta = 0;
    int m_chunk = 128;
};
