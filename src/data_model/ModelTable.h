#pragma once
// What differs between the instrument models, in one table beside their
// names: how a Pellix or Wearix record is laid out and how long it is,
// whether a spectrum comes with the data, which climate sensors the model
// has, which count model and calibration words evaluate it, how its raw
// words convert, which quantities it measures, how its doses, protocol page
// and chart are set, what its set-up window and download read, and the
// abbreviation its data files are named with. Code asks this table instead
// of comparing type numbers.

#include "GlobalDefinitions.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// How the counts of a record become radon results.
enum class TCountModel : Byte {
    None,
    SingleCounter,  // one counter, calibration factor (Pellix without spectrum)
    SpillOver,      // spectrum regions with spill-over constants
    TwoWindow,      // two energy windows (Wearix)
    Progeny,        // progeny model carrying the Po-212 count (Wearix PAEC models)
};

// The Pellix download's record layouts.
enum class TPlxRecordLayout : Byte {
    None,
    Counter,   // humidity, temperature, invalid intervals, counter (16 bytes)
    Spectrum,  // 38 channels of three bytes (126 bytes)
    Older,     // before version 8: 32-bit invalid intervals and pressure behind (18 bytes); then as Newer
    Newer,     // humidity, temperature, pressure, 16-bit invalid intervals, counter (16 bytes)
};

// Where the temperature and humidity of a record come from.
enum class TClimateSensor : Byte {
    None,
    Common,  // the Pellix sensor of the common formula
    Newer,   // the newer Pellix climate sensor with its own scale
    Wearix,  // the Wearix model with its own climate words
};

// Which calibration words a model carries and what they mean.
enum class TCalibrationLayout : Byte {
    None,
    HumiditySensitivity,  // K, K0, K1, K2: a humidity-dependent sensitivity (the first Pellix)
    Sensitivity,          // UniCon1: the sensitivity in thousandths
    ChamberSensitivity,   // UniCon1 to 4: one sensitivity per chamber size, picked by set-up bits 5 and 6
    PellixSpectrum,       // slow, fast, thoron sensitivities, Po tailings and the Bi/Po ratio in thousandths
    WearixTwoWindow,      // UniCon1 and 2: fast and slow window calibration
    WearixProgeny,        // UniCon1: the progeny calibration
    WearixProgenyTenths,  // UniCon1 in tenths, the radon window taking counts 0 and 1
    WearixSpillOver,      // fast, slow, tailings and thoron in tenths, with the words 5 and 6
};

// How a dosimeter's calibration words set the dose conversion.
enum class TDoseConversion : Byte {
    None,
    EquilibriumFactor,   // g(EEC) and the equilibrium factor from UniCon1 and 3
    ProgenyCoefficient,  // the PAEC dose coefficient g(Pot) from UniCon2
};

// The printed protocol's page layout.
enum class TProtocolLayout : Byte {
    None,
    TwoClimate,       // temperature and humidity
    ThreeClimate,     // with pressure or CO2
    SpectrumClimate,  // with pressure and the spectrum
    WearixPlain,
    WearixClimate,    // with temperature and humidity
};

// How a Pellix record's raw words become counts, climate values and movement.
enum class TPlxConversion : Byte {
    None,
    Counter,      // one counter, 24-bit invalid intervals with movement in the top byte
    Pmt,          // one counter, movement in bit 31, no invalid intervals
    NewerSensor,  // one counter, 15-bit invalid intervals with movement in bit 15, newer climate sensor
    Spectrum,     // four region sums of the record's spectrum
};

// The humidity correction of a Pellix counter.
enum class THumidityCorrection : Byte {
    None,
    Standard,  // 0.85 % per g/m3 above 10 g/m3
    Staged,    // the QTX 7731-2's steps by firmware version (none from 21)
};

struct TPlxConversionInfo {
    TPlxConversion Kind = TPlxConversion::None;
    THumidityCorrection Humidity = THumidityCorrection::None;
    Byte HumidityFromVersion = 0;  // the firmware that started correcting
    // A counter model that moved to 15-bit invalid intervals with movement in
    // bit 15 from this firmware version on (0: never).
    Byte Bit15FromVersion = 0;
    // The real sample time loses 4 s per invalid interval.
    bool LostTime = false;
    // Spectrum models: serial numbers below this have the older pressure board.
    Word OldBoardBelowSerial = 0;
};

// The battery reading of a Pellix.
enum class TPlxBattery : Byte {
    Cell,    // one byte, the cell voltage
    Qtx,     // a word at 0.01801 V per step
    Thoron,  // a word at 0.00323 V per step
};

// The second concentration line of a Pellix's recent readings.
enum class TPlxRecentAverage : Byte { None, Radon, Thoron };

// The Pellix set-up window's row: which pages and controls a model has.
enum class TPlxSetupWindow : Byte {
    None,
    Pellix1,     // the first Pellix
    Pellix,
    PellixPlus,  // sample interval through the set-up values
    Qtx,         // QTX 7731-2 and its Geo variant: Modbus, bus address in the firmware byte
    Pmt,
    Thoron,
    Home,
    Pro,
    Quillon,  // WLAN, Modbus with the bus address in UniCon4
    Vantor,   // WLAN
    Orbis,
};

struct TPlxSetupInfo {
    TPlxSetupWindow Window = TPlxSetupWindow::None;
    // The download and the main window read the set-up values.
    bool DownloadSetupValues = false;
    // The set-up window reads and writes the set-up values.
    bool WindowSetupValues = false;
    bool Wlan = false;
    TPlxBattery Battery = TPlxBattery::Cell;
    TPlxRecentAverage RecentAverage = TPlxRecentAverage::None;
    bool RecentPressure = false;  // the recent readings carry a pressure line
};

// The Wearix set-up window's row: which controls a dosimeter type has.
enum class TWxSetupWindow : Byte {
    None,          // a type the window does not know: the common controls, no dose conversion
    Plain,         // buzzer and radon mode (slow or fast)
    DoseMode,      // buzzer and dose mode
    Pump,          // pump mode instead of the buzzer; no alarm level, dose conversion or US units
    AnalogSensor,  // the analog sensor's own window; no start, user, alarm, buzzer or button
};

// The Wearix record and spectrum streams and calibration words.
struct TWxProtocolInfo {
    Byte CountBytes = 4;          // bytes of each of the five region counts
    Byte SpectrumChannels = 60;   // 50 channels of three bytes, or 60 of four
    bool BetaCount = false;       // a 32-bit beta count at byte 21
    // Firmware below this version stamps the first record one interval
    // early (0: none).
    Byte LateFirstRecordBelow = 0;
    // The calibration words 5 and 6 are read with the init values, and
    // written with the dose conversion.
    bool ReadsCal56 = false;
    bool WritesCal56 = false;
    // The set-up command '!' carries the user ID and the alarm level.
    bool UserAndAlarm = false;
    // Firmware below this version takes the alarm level in hundreds in one
    // byte (0: none).
    Byte AlarmInHundredsBelow = 0;
    // From this firmware version on, the set-up carries the breathing rate
    // and the alpha and beta E50 values (0: never).
    Byte ExposureSetupFrom = 0;
};

struct TModelInfo {
    Byte Family = 0;
    Byte Type = 0;
    // Data file names: the abbreviation and the serial number; empty: none.
    const char* Abbreviation = "";
    TCountModel CountModel = TCountModel::None;
    TPlxRecordLayout PlxLayout = TPlxRecordLayout::None;
    // Wearix record stream: bytes per record, and with firmware version 10.
    Byte WxRecordLength = 0;
    Byte WxRecordLengthV10 = 0;
    TClimateSensor Climate = TClimateSensor::None;
    bool Pressure = false;
    bool CO2 = false;
    // Validity of the quantities (bit = TValidityIndex) and of the spectra.
    std::uint16_t Quantities = 0;
    bool Spectrum = false;
    bool IntervalSpectrum = false;  // every record carries the 38-channel spectrum
    Byte ValidRois = 0;
    TCalibrationLayout Calibration = TCalibrationLayout::None;
    TDoseConversion Dose = TDoseConversion::None;
    TProtocolLayout Protocol = TProtocolLayout::None;
    // The chart shows the dosimeter's few quantities in the simple mode.
    bool SimpleChart = false;
    TPlxConversionInfo PlxConversion{};
    TPlxSetupInfo PlxSetup{};
    TWxProtocolInfo WxProtocol{};
    TWxSetupWindow WxSetup = TWxSetupWindow::None;
    // Offered in the instrument list (the registration service's device
    // filter).
    bool Listed = true;
};

// The two instrument families the program talks to.
constexpr Byte WearixFamily = 1;
constexpr Byte PellixFamily = 2;
constexpr bool IsWearixFamily(int family) { return family == WearixFamily; }
constexpr bool IsPellixFamily(int family) { return family == PellixFamily; }

// The model of a family and type; nullptr for a pair no instrument reports
// (the family entries of type 0 included).
const TModelInfo* FindModel(Byte family, Byte type);
// Every model the table lists, for tests and look-ups over all.
const TModelInfo* ModelTableBegin();
const TModelInfo* ModelTableEnd();

// Derived answers used in several places.
// The validity matrix of an evaluated set of this model (all false for an
// unknown model).
TSensorValidityMatrix ModelValidity(Byte family, Byte type);
TCountModel ModelCountModel(Byte family, Byte type);
// The Pellix record length for a type and firmware version (6, the time stamp
// alone, for a type without a layout).
std::size_t ModelPlxRecordLength(Byte type, Byte softwareVersion);
// The Wearix record length (0: no layout).
int ModelWxRecordLength(Byte type, Byte softwareVersion);
// The data file name's model abbreviation ("" for none).
const char* ModelFileAbbreviation(Byte family, Byte type);
// A model's records carry the 38-channel spectrum (false for an unknown one).
bool ModelHasRecordSpectrum(Byte family, Byte type);
// The model's calibration layout (None for an unknown one).
TCalibrationLayout ModelCalibration(Byte family, Byte type);
TDoseConversion ModelDoseConversion(Byte family, Byte type);
// A Pellix type's set-up details (all off for an unknown type); the Wearix
// stream details (the common layout for an unknown type).
const TPlxSetupInfo& ModelPlxSetup(Byte type);
const TWxProtocolInfo& ModelWxProtocol(Byte type);
// The Wearix set-up window's row (None for an unknown type).
TWxSetupWindow ModelWxSetupWindow(Byte type);
// The types of a family the instrument list offers, in table order.
std::vector<Byte> ModelListedTypes(Byte family);
