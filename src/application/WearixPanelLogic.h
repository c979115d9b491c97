#pragma once
// What the Wearix, analog-sensor and dose-coefficient windows compute without
// a display: the control layout per device type, the settings taken from
// edit texts, the texts of the sensor's present values and the conversion
// between calibration bytes and dose coefficients.

#include "Format.h"
#include "GlobalDefinitions.h"
#include "WearixAccess.h"

#include <QString>
#include <QStringList>
#include <optional>

// A decimal number written with the decimal separator in force (or a point):
// digits with at most one separator, no exponent, nothing else.
std::optional<double> WxParseDecimal(const QString& text);

// ----- Wearix set-up window -------------------------------------------------

// SetupByte bits.
inline constexpr Byte wxSetupModeBit0 = 1;
inline constexpr Byte wxSetupButtonLocked = 2;
inline constexpr Byte wxSetupModeBit2 = 4;
inline constexpr Byte wxSetupUsUnits = 8;

// A field's limits broken: the (translated) message naming the field.
QString FieldRangeProblem(const QString& field, long long minimum, long long maximum);

// Limits of the alarm level edit.
inline constexpr int wxAlarmLevelMin = 0;
inline constexpr int wxAlarmLevelMax = 20000;
// Limits of the sampling interval edit, in minutes: an interval of 0 would
// leave the instrument without a measuring period.
inline constexpr int wxMinSampleInterval = 1;
inline constexpr int wxMaxSampleInterval = 255;

// Which controls a device type offers, with the (translated) captions of its
// mode groups.
struct TWearixPanelLayout {
    bool StartAndSwitchOffEnabled = true;
    bool AnalogSensorEnabled = false;
    bool UserIdEnabled = true;
    bool AlarmLevelEnabled = true;
    bool DoseButtonShown = true;
    bool Mode0Enabled = true;
    QString Mode0Caption, Mode0Set, Mode0Clear;
    bool Mode1Enabled = true;
    bool Mode2Enabled = true;
    QString Mode2Caption, Mode2Set, Mode2Clear;
    bool UsUnitsShown = true;
};
TWearixPanelLayout WearixPanelLayout(Byte deviceType);

// The edit texts and choices of the set-up panel.
struct TWearixSetupInput {
    QString UserID, CountryCode, RegionCode, EntryCode, AlarmLevel, SampleInterval;
    bool Mode0Set = false;
    bool ButtonLocked = false;
    bool Mode2Set = false;
    bool UsUnits = false;
    // The alarm edit is open to the user (0 to 20000); a closed one passes
    // the instrument's own value through.
    bool AlarmLevelLimited = true;
};

// The settings the panel describes, starting from `base` (so the fields the
// panel does not show keep their values, and so do the bits of SetupByte
// that the panel has no control for). An edit that still shows the value
// of `base` passes it through as the instrument holds it; any other edit
// that holds no whole number in its field's range (an empty one too) gives
// false, with the (translated) reason naming the first such field in
// `problem`; nothing is then to be sent.
bool WearixSetupFromInput(const TWearixSetupInput& in, const TWxSetupValues& base, TWxSetupValues& out,
                          QString& problem);

// ----- Analog sensor window ---------------------------------------------------

// The largest output range or alarm level the sensor keeps (in thousands
// beyond 32767).
inline constexpr long long analogMaxOutputValue = 32767000;

// DOUTMode bits.
inline constexpr Byte doutRoi1 = 1;
inline constexpr Byte doutRhT = 32;
inline constexpr Byte doutPulse = 128;

// Limits of the reading interval, in seconds.
inline constexpr int analogMinTimerSeconds = 1;
inline constexpr int analogMaxTimerSeconds = 86400;
// "Interval" edit to timer seconds: the typed whole number from 1 to
// 86400 s, nothing for any other text.
std::optional<int> AnalogTimerSeconds(const QString& text);

QString AnalogConcentrationText(Integer value, Byte errorPercent);
QString AnalogTemperatureText(double celsius);
QString AnalogHumidityText(double percent);
// Analog output words above 1022 are not valid readings.
bool AnalogOutputValid(Word value);
QString AnalogOutputMvText(Word value);
QString AnalogOutputMaText(Word value);

// ----- Dose coefficients --------------------------------------------------------

// g(EEC) in nSv/(Bqh/m³) the window assumes for type 1, and the factor it
// starts from.
inline constexpr double DefaultGEEC = 7.8;
inline constexpr double DefaultEquilibriumFactor = 0.5;
inline constexpr double DoseUnitFactor = 16.66;

// The equilibrium factor the type 1 calibration bytes describe with
// g(EEC) = 7.8; nothing when CAL1 is 0.
std::optional<double> EquilibriumFactorFromCal(Byte cal1, Byte cal3);
// A calibration byte from its real value (halves to even); nothing when it
// does not fit a byte.
std::optional<Byte> CalibrationByte(double value);
// Type 1 dose bytes for a coefficient and factor; false (bytes untouched)
// when CAL1 or CAL2 is 0 (258) or a result does not fit a byte (261).
int ApplyDoseCoefficientType1(TWxInitValues& iv, double gEEC, double equilibriumFactor);
// Type 2: CAL2 from g(pot); 261 (byte untouched) when it does not fit.
int ApplyDoseCoefficientType2(TWxInitValues& iv, double gPot);

// The largest g(EEC) x F (two decimals, rounded down) whose type 1 dose
// bytes still fit with these CAL1 and CAL2 (both non-zero).
double MaxDoseProductType1(Byte cal1, Byte cal2);
// The largest g(pot) the type 2 byte holds.
inline constexpr double MaxGPot = 25.5;

// The coefficient a text of the coefficient list stands for: a plain decimal
// (no exponent, no digits cut off), alone or followed by one of `suffixes`
// (the unit, or the rest of a list entry); nothing for anything else.
std::optional<double> DoseCoefficientOfText(const QString& text, const QStringList& suffixes);
