#pragma once
// The command set of the Pellix monitors (device family 2). Each routine
// sends one command frame and reads one reply frame on the link the caller
// connected. Results: 0, a link code (1, 2, 8, 16), 4 for an unexpected
// or too short reply, 257 when the instrument needs a newer program, 261 for
// network texts that do not fit their fields. Records are filled only from
// complete, acknowledged replies.

#include "GlobalDefinitions.h"
#include "TcpIpAccess.h"

#include <QString>
#include <string>

struct TPlxInitValues {
    Integer DeviceNumber = 0;
    Byte DeviceType = 0;
    Byte SoftwareVersion = 0;
    Word UniCon1 = 0;
    Word UniCon2 = 0;
    Word UniCon3 = 0;
    Word UniCon4 = 0;
    Word UniCon5 = 0;
    Word UniCon6 = 0;
    TPlxROILevel ROILevel{};
    Byte Offset = 0;
    bool operator==(const TPlxInitValues&) const = default;
};

struct TPlxSetupValues {
    Byte SampleInterval = 0;
    Word SetupWord = 0;
    Integer AlarmLevel = 0;
    bool operator==(const TPlxSetupValues&) const = default;
};

struct TPlxRecentValues {
    Byte SampleInterval = 0;
    TRealTime TimeStamp{};
    float Radon = 0;
    Byte RadonError = 0;
    float RadonAverage = 0;  // the thoron value on the thoron models
    Byte RadonAverageError = 0;
    float Temperature = 0;
    float Humidity = 0;
    float PresOrCO2 = 0;  // pressure, or CO2 on the CO2 models
    Integer Tilts = 0;
};

// Reply codes of the family.
inline constexpr Byte plxAck = 10;
inline constexpr Byte plxNoMoreRecords = 11;
inline constexpr Byte plxNeedsNewerProgram = 22;
inline constexpr Byte plxNetworkCommitAck = 231;

// Results besides the link codes.
inline constexpr int plxUnexpectedResponse = 4;
inline constexpr int plxNewerSoftwareNeeded = 257;
inline constexpr int plxTxBufferOutOfRange = 261;

// Sizes of the network text fields (zero byte included) and the longest
// texts that fit.
inline constexpr int plxSsidField = 33;
inline constexpr int plxPasswordField = 64;
inline constexpr int plxIpAddressField = 24;

// Models with an alpha spectrum (types 4, 6, 10).
bool PlxHasSpectrum(Byte DeviceType);
// Models that keep set-up values (types 3 to 6 and 10 to 22).
bool PlxHasSetupValues(Byte DeviceType);

// The program version text that command 12 reports over Link: the link's
// ProgramVersion, or the product version of the program's own version
// information when that is empty.
std::string PlxProductVersionText(const TInstrumentLink& Link);
// Splits a version text at ".", "-" and blanks; false when the first three
// parts are not whole numbers.
bool ParseProductVersion(const std::string& text, Integer& major, Integer& minor, Integer& release);

int PlxLockSwitch(TInstrumentLink& Link);
int PlxUnlockSwitch(TInstrumentLink& Link);
int PlxSetLongInterval(TInstrumentLink& Link);
int PlxSetShortInterval(TInstrumentLink& Link);
int PlxClearData(TInstrumentLink& Link);
int PlxStartMeasurement(TInstrumentLink& Link);
int PlxStopMeasurement(TInstrumentLink& Link);
int PlxWriteSetupValues(TInstrumentLink& Link, const TPlxSetupValues& SetupValues);
int PlxReadSetupValues(TInstrumentLink& Link, TPlxSetupValues& SetupValues);
int PlxWriteInitValues(TInstrumentLink& Link, const TPlxInitValues& InitValues);
// Raises EConvertError when the program's version text has no three numbers.
int PlxReadInitValues(TInstrumentLink& Link, TPlxInitValues& InitValues);
int PlxReadBatteryVoltage(TInstrumentLink& Link, Real& Volts);
int PlxReadRecentValues(TInstrumentLink& Link, TPlxRecentValues& RecentValues);
int PlxWriteNetworkSettings(TInstrumentLink& Link, const QString& SSID, const QString& Password,
                            const QString& IPAddress, Word Port);
int PlxReadNetworkSettings(TInstrumentLink& Link, QString& SSID, QString& Password, QString& IPAddress, Word& Port);
