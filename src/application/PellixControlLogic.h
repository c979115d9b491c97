#pragma once
// What the Pellix set-up window decides without a display: which settings
// pages and buttons each model offers, how the set-up word maps to the
// choices, the alarm-level texts in both unit systems, the readings and
// battery texts, the WLAN field limits and the clock wait.

#include "GlobalDefinitions.h"
#include "PellixAccess.h"

#include <QString>
#include <array>
#include <optional>

// The settings tree's nodes, in their order.
enum class TCategory { Start, Info, Lock, Intervals, Alarms, Units, Pump, Radon, Lucas, WiFi, Modbus };
inline constexpr int plxCategoryCount = 11;

// What one model offers: enabled tree nodes and visible controls.
struct TPlxWindowLayout {
    std::array<bool, plxCategoryCount> NodeEnabled{};
    bool ClockVisible = true;
    bool StartVisible = true;
    bool StopVisible = true;
    bool OneHourVisible = true;
    bool ThreeHourVisible = true;
    bool IntervalGroupVisible = true;
    bool BatteryVisible = true;
    bool RecentVisible = true;
    bool BuzzerVisible = true;
    bool WlanEditsVisible = true;
    bool BaudGroupVisible = true;
    // The Modbus page's enabled state, which OK writes as set-up bit 7.
    bool ModbusPageEnabled = true;
    // Bus address and baud rate come from UniCon4 (types 14 to 16).
    bool BusFromUniCon4 = false;
    // Bus address is kept in the software-version byte (types 4 and 10).
    bool BusInSoftwareVersion = false;
    // The 1-hour and 3-hour buttons write the interval as a set-up value
    // (Pellix PLUS).
    bool IntervalBySetupValues = false;

    bool Enabled(TCategory c) const { return NodeEnabled[static_cast<int>(c)]; }
};

TPlxWindowLayout PlxWindowLayout(Integer deviceType, Byte softwareVersion, Word setupWord);

// Set-up word bits as the window shows them.
struct TPlxSetupChoice {
    int Buzzer = 0;            // 0 off, 1 alarm, 2 Po-216, 3 Po-216 and Po-218
    bool FastRadon = false;    // bit 2
    bool IntervalPump = false; // bit 3
    bool UsUnits = false;      // bit 4
    int LucasSize = 0;         // bits 5-6: 0 S, 1 M, 2 L, 3 XL
    bool Modbus = false;       // bit 7
    bool operator==(const TPlxSetupChoice&) const = default;
};
TPlxSetupChoice DecodeSetupWord(Word setupWord);
// Bits 8 to 15 are written as 0.
Word EncodeSetupWord(const TPlxSetupChoice& choice);

// A number with a point as the decimal separator whatever the locale;
// nothing for other texts and for infinities and NaN.
std::optional<double> ParsePointNumber(const QString& text);

// The sampling interval in minutes, as one byte at the instrument; 0 is no
// interval (the download drops such records).
inline constexpr int plxMinSampleInterval = 1;
inline constexpr int plxMaxSampleInterval = 255;

inline constexpr double plxPciPerBq = 0.027;

// The edit's text for a stored level (Bq/m³): SI without decimals, US
// (pCi/L) with one.
QString AlarmLevelText(Integer level, bool usUnits);
// The stored level for a text the user typed: SI a whole number of Bq/m³;
// US a plain decimal (point as the separator, no exponent) of pCi/L divided
// by 0.027 and rounded halves to even. Nothing for any other text and for a
// level below 0 or beyond the instrument's 32 bits.
std::optional<Integer> AlarmLevelFromText(const QString& text, bool usUnits);
// The largest level the edit takes, as the edit shows it in either system.
QString MaxAlarmLevelText(bool usUnits);

// The alarm edit's level. The US text has one decimal, so it cannot carry
// every level exactly: while the user leaves the text as shown, the exact
// level behind it stays what is written and what a switch of units shows.
// A text that is no level is kept as typed (OK refuses it).
class TAlarmLevelEdit {
public:
    // A level read from the instrument, shown in the given units.
    QString Show(Integer level, bool usUnits);
    // The text for the other units; `typed` is the edit's text now.
    QString SwitchUnits(const QString& typed, bool toUsUnits);
    // The level OK writes for the edit's text; nothing when refused.
    std::optional<Integer> Level(const QString& typed) const;
    bool UsUnits() const { return fUsUnits; }

private:
    bool Untouched(const QString& typed) const { return fExact && typed == fShown; }
    std::optional<Integer> fExact;
    QString fShown;
    bool fUsUnits = false;
};

// The sampling interval edit's minutes; nothing for anything but a whole
// number from 1 to 255 (blanks around it allowed).
std::optional<Byte> SampleIntervalFromText(const QString& text);

// Bytes of a text in UTF-8, as the instrument's fields count them.
int Utf8Length(const QString& text);

// The Modbus bus address, a whole number from 1 to 255.
inline constexpr int plxMinBusAddress = 1;
inline constexpr int plxMaxBusAddress = 255;
// Types 4 and 10 keep the bus address in the software-version byte, and the
// init values' form follows that byte: from 3 on they carry two calibration
// words more (read and written only then). An address on the other side of
// 3 than the instrument's would write calibration words never read (or drop
// them from every later read), so the address stays on its side.
inline constexpr int plxCalibrationVersion = 3;
struct TBusAddressRange {
    int Min = plxMinBusAddress;
    int Max = plxMaxBusAddress;
    bool Limited = false;  // narrowed by the shared byte
};
TBusAddressRange BusAddressRange(const TPlxWindowLayout& layout, Byte softwareVersion);
// A whole number within the range; nothing otherwise.
std::optional<Byte> BusAddressFromText(const QString& text, const TBusAddressRange& range);
// A port text: a whole number 0 to 65535.
std::optional<Word> ParsePort(const QString& text);

// "Interval: ..." through "Tilt: ...", each line ended by a carriage return.
QString PlxRecentValuesText(Integer deviceType, Word setupWord, const TPlxRecentValues& values);
// "Battery voltage per cell: 1.23 V".
QString PlxBatteryText(Real volts);

// The clock re-reservation timer: the service's wait (seconds) times
// MsPerWaitSecond plus ExtraMs.
struct TPellixClockTimes {
    int MsPerWaitSecond = 1000;
    int ExtraMs = 500;
    // A wait beyond this is taken as this (a wrong answer must not hold
    // the window for hours).
    int MaxWaitSeconds = 3600;

    TPellixClockTimes& SetMsPerWaitSecond(int v) { MsPerWaitSecond = v; return *this; }
    TPellixClockTimes& SetExtraMs(int v) { ExtraMs = v; return *this; }
    TPellixClockTimes& SetMaxWaitSeconds(int v) { MaxWaitSeconds = v; return *this; }
};

// The service's "Wait" (JSON text: a number, or a number in quotes) in
// seconds; 0 for anything else or a negative number.
double ClockWaitSeconds(const QString& waitText);
int ClockTimerMs(const QString& waitText, const TPellixClockTimes& times);
// A JSON text value without its quotes and escapes; other texts as given.
QString JsonTextValue(const QString& jsonText);
