#pragma once
// What differs between the instrument models, in one table beside their
// names: how a Pellix or Wearix record is laid out and how long it is,
// whether a spectrum comes with the data, which climate sensors the model
// has, which count model evaluates it, which quantities it measures, and the
// abbreviation its data files are named with. Code asks this table instead
// of comparing type numbers.

#include "GlobalDefinitions.h"

#include <cstddef>
#include <cstdint>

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
    bool IntervalSpectrum = false;
    Byte ValidRois = 0;
};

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
