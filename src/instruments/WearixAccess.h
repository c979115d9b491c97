#pragma once
// Commands of the Wearix family (dosimeters, the QTX7731 and the analog
// sensors). Every routine sends single-frame commands through WearixTransfer
// over the link the caller connected, fills its record field by field as
// the replies arrive and returns a result code (0 success). A routine stops at
// the first command that fails and never retries.

#include "GlobalDefinitions.h"
#include "WearixCommunication.h"

#include <cstdint>
#include <string>

// Application result codes of the command set.
inline constexpr int wxUnexpectedResponse = 4;
inline constexpr int wxInvalidOperation = 265;
inline constexpr int wxCancelledByUser = 266;
inline constexpr int wxPostExposureAnalysis = 267;

struct TWxInitValues {
    Word DeviceNumber = 0;
    Byte DeviceType = 0;
    Byte SoftwareVersion = 0;
    Byte Offset = 0;
    Byte BetaLowerLimit = 0;
    Byte BetaUpperLimit = 0;
    TROILimitArray ROILimits{};
    Byte CAL1 = 0, CAL2 = 0, CAL3 = 0, CAL4 = 0, CAL5 = 0, CAL6 = 0;
    bool operator==(const TWxInitValues&) const = default;
};

struct TWxSetupValues {
    Word UserID = 0;
    Byte CountryCode = 0;
    Byte RegionCode = 0;
    Byte EntryCode = 0;
    Byte SetupByte = 0;
    Byte SampleInterval = 0;
    Word AlarmLevel = 0;
    Word BreathingRate = 0;
    float AlphaE50 = 0;
    Byte AlphaDetectionRate = 0;
    float BetaE50 = 0;
    Byte BetaDetectionRate = 0;
    bool operator==(const TWxSetupValues&) const = default;
};

struct TAnalogSensorSetup {
    Integer AOUT1Range = 0;
    Integer AOUT2Range = 0;
    Integer AOUT1AlarmLevel = 0;
    Integer AOUT2AlarmLevel = 0;
    Byte DOUTMode = 0;
    bool operator==(const TAnalogSensorSetup&) const = default;
};

// A humidity or temperature the sensor could not measure.
inline constexpr double AnalogNoReading = 10000.0;

struct TAnalogSensorValues {
    Integer Radon = 0;
    Integer Thoron = 0;
    Byte RadonError = 0;
    Byte ThoronError = 0;
    double Hum = 0;
    double Temp = 0;
    Word AOut1 = 0;
    Word AOut2 = 0;
};

// Defaults for what only type 3 from software version 10 reports.
inline constexpr Word WearixDefaultBreathingRate = 8100;
inline constexpr float WearixDefaultAlphaE50 = 4.7E-5f;
inline constexpr float WearixDefaultBetaE50 = 1.5E-7f;

// Analog output words: bit 15 selects thousands. A value from 0 to
// 32,767,999 can travel (above 32767 only its thousands); anything else
// does not fit the word.
bool AnalogValueEncodable(Integer value);
Word EncodeAnalogValue(Integer value);  // value must be encodable
Integer DecodeAnalogValue(Word word);
// Raw humidity and temperature bytes of command 'd'; 255 means no reading.
double DecodeAnalogHumidity(Byte raw);
double DecodeAnalogTemperature(Byte raw);

// Record size of the download's record stream, 0 for a type without one.
int WearixRecordSize(Byte deviceType, Byte softwareVersion);

// The routines.
int WearixSetClock(TInstrumentLink& Link, std::string& Text);
int WearixChangeDoseConversion(TInstrumentLink& Link, const TWxInitValues& InitValues);
int WearixReadInitValues(TInstrumentLink& Link, TWxInitValues& InitValues);
int WearixReadSetup(TInstrumentLink& Link, TWxSetupValues& SetupValues);
// The same with the instrument's init values already read, which decide
// whether the extended settings are asked for.
int WearixReadSetup(TInstrumentLink& Link, const TWxInitValues& InitValues, TWxSetupValues& SetupValues);
// 261 and no setting sent when the older type 3 cannot carry the alarm
// level (its hundreds above 255).
int WearixWriteSetup(TInstrumentLink& Link, const TWxSetupValues& SetupValues);
int WearixSwitchOff(TInstrumentLink& Link);
int WearixClearAndStart(TInstrumentLink& Link);
int WearixStopMeasurement(TInstrumentLink& Link);
// 261 and nothing sent when a range or alarm level does not fit its word.
int WearixWriteAnalogSetup(TInstrumentLink& Link, const TAnalogSensorSetup& Setup);
int WearixReadAnalogSetup(TInstrumentLink& Link, TAnalogSensorSetup& Setup);
int WearixReadAnalogValues(TInstrumentLink& Link, TAnalogSensorValues& Values);
int WearixSetDacOutputs(TInstrumentLink& Link, Word Dac1, Word Dac2);
int WearixSetSwitchOutput(TInstrumentLink& Link, Byte On);
