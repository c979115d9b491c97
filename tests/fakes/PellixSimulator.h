#pragma once
// A simulated Pellix monitor: identity, calibration, set-up, recent values,
// battery, network texts and a record store, answering every command of the
// family. Record frames are laid out per model here, independently of the
// product's decoder. Faults come from SimServerBase (Replace for status
// frames such as [F0], Delay with Times -1 for a slow record read-out...).

#include "SimServerBase.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct PellixSimRecord {
    std::uint8_t Minute = 0, Hour = 0, Day = 1, Month = 1, Year = 0;  // Year: minus 2000
    std::uint8_t Interval = 60;
    std::uint8_t Humidity = 0;
    std::uint16_t Temperature = 0;  // one byte on the models without spectrum
    std::uint16_t Pressure = 0;
    std::uint32_t InvalidIntervals = 0;  // one byte on the spectrum models, 16 bits on newer ones
    std::uint32_t Counter = 0;
    std::array<std::uint32_t, 38> Spectrum{};  // 24 bits each
};

struct PellixSimState {
    // identity and calibration
    std::uint8_t DeviceType = 4;
    std::uint8_t SoftwareVersion = 3;
    std::uint16_t DeviceNumber = 4711;
    std::array<std::uint16_t, 6> UniCon{101, 202, 303, 404, 505, 606};
    std::uint8_t Offset = 7;
    std::array<std::uint8_t, 5> ROILevel{5, 10, 15, 20, 25};
    bool NeedsNewerProgram = false;  // answers command 12 with [22]
    // set-up
    std::uint8_t SampleInterval = 60;
    std::uint16_t SetupWord = 0x0012;
    std::int32_t AlarmLevel = 300;
    // what the instrument was told
    bool SwitchLocked = false;
    bool LongInterval = false;
    bool Measuring = true;
    std::array<std::uint8_t, 3> ProgramVersion{};
    // recent values
    std::array<std::uint8_t, 5> RecentTime{30, 12, 13, 12, 26};  // minute, hour, day, month, year
    float Radon = 123.5f, RadonAverage = 98.25f, Temperature = 21.5f, Humidity = 45.0f, PresOrCO2 = 1013.0f;
    std::uint8_t RadonError = 12, RadonAverageError = 8;
    std::int32_t Tilts = 3;
    std::array<std::uint8_t, 4> PresOrCO2Bytes{};  // used instead of PresOrCO2 when RawPresOrCO2 is set
    bool RawPresOrCO2 = false;
    // battery: raw value (one byte on simple models, LE16 on the spectrum models)
    std::uint16_t BatteryRaw = 200;
    // network
    std::string SSID = "TovekNet", Password = "s3cret!", IPAddress = "192.168.1.50";
    std::uint16_t NetPort = 50000;
    // raw field images written by command 23 (33 + 64 + 24 bytes), for checks
    std::vector<std::uint8_t> LastNetworkRequest;
    std::vector<std::uint8_t> LastInitRequest;
    // store
    std::vector<PellixSimRecord> Records;
    std::size_t Cursor = 0;
};

class PellixSimulator : public SimServerBase {
public:
    PellixSimulator();
    ~PellixSimulator() override;

    // The model (lock with Lock() while the server runs).
    PellixSimState& State() { return m_state; }

    // count records from 13.12.2026 08:00 on, interval minutes apart, with
    // plausible values that differ per record.
    static std::vector<PellixSimRecord> Generate(std::size_t count, std::uint8_t interval = 60);
    // The record frame payload for the current model.
    std::vector<std::uint8_t> EncodeRecord(const PellixSimRecord& r) const;

protected:
    std::vector<SimFrame> HandleRequest(const SimRequest& request) override;

private:
    PellixSimState m_state;
};
