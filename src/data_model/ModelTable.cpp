/*
 * Holds one constexpr row per instrument model, with each row pulling in shared conversion, set-up
 * and protocol constants, and answers every model question from that table. FindModel finds a row
 * by searching for a matching (family, type) pair. Every other query goes through it and falls
 * back to a fixed default (None, 0, "", false or a static empty record) when no row matches, so
 * callers never get a null pointer except from FindModel itself. ModelValidity turns a row's
 * quantity bit mask into the validity array, and ModelListedTypes filters the rows while keeping
 * table order.
 */
#include "ModelTable.h"

#include <initializer_list>
#include <iterator>

namespace {

// Builds a bit mask in which each listed index i sets bit i, for example Q({0, 2}) gives 0b101 =
// 5. The result is cut to 16 bits, so an index of 16 or above adds nothing.
constexpr std::uint16_t Q(std::initializer_list<int> indices)
{
    std::uint16_t bits = 0;
    // The bits are ORed in, so a repeated index sets its bit only once.
    for (int i : indices) bits = std::uint16_t(bits | (1u << i));
    return bits;
}

using C = TCountModel;
using L = TPlxRecordLayout;
using S = TClimateSensor;

// These are the quantity masks shared by the Pellix rows. Rows with .Pressure use PlxP, rows with
// .CO2 use PlxCO2, and the rest use PlxBasic.
constexpr std::uint16_t PlxBasic = Q({viRadon, viMovement, viTemperature, viHumidity});
constexpr std::uint16_t PlxP = Q({viRadon, viMovement, viTemperature, viHumidity, viPressure});
constexpr std::uint16_t PlxCO2 = Q({viRadon, viMovement, viTemperature, viHumidity, viCO2});
// The spectrum rows (types 4, 6 and 10) add fast radon and thoron to the pressure set.
constexpr std::uint16_t PlxSpec =
    Q({viRadon, viRadonFast, viThoron, viMovement, viTemperature, viHumidity, viPressure});

using K = TCalibrationLayout;
using P = TProtocolLayout;
using D = TDoseConversion;
using V = TPlxConversion;
using H = THumidityCorrection;
using W = TPlxSetupWindow;
using B = TPlxBattery;
using A = TPlxRecentAverage;

// Pellix record conversions: kind, humidity correction and the firmware that
// started it, the firmware that moved movement to bit 15, lost time per
// invalid interval, the serial number below which the older pressure board
// is fitted.
constexpr TPlxConversionInfo kConvPellix1{V::Counter, H::None, 0, 0, true, 0};
// Field order is kind, humidity correction, correcting-from firmware, bit-15-from firmware, lost
// time and old-board serial bound. This row differs from kConvPellix1 only in its standard
// humidity correction from firmware 8.
constexpr TPlxConversionInfo kConvPellix{V::Counter, H::Standard, 8, 0, true, 0};
// This row starts correcting humidity from firmware 9 and switches to the bit-15 movement layout
// from firmware 8.
constexpr TPlxConversionInfo kConvPlus{V::Counter, H::Standard, 9, 8, true, 0};
// PMT and the newer-sensor rows skip lost time. Only the counter-based rows and kConvHome charge 4
// s per invalid interval.
constexpr TPlxConversionInfo kConvPmt{V::Pmt, H::None, 0, 0, false, 0};
constexpr TPlxConversionInfo kConvHome{V::NewerSensor, H::None, 0, 0, true, 0};
constexpr TPlxConversionInfo kConvNewer{V::NewerSensor, H::None, 0, 0, false, 0};
// The spectrum conversions differ only in their humidity correction and their older-pressure-board
// serial bounds (263, 17 and 0).
constexpr TPlxConversionInfo kConvQtx{V::Spectrum, H::Staged, 12, 0, false, 263};
constexpr TPlxConversionInfo kConvThoron{V::Spectrum, H::Standard, 12, 0, false, 17};
constexpr TPlxConversionInfo kConvGeo{V::Spectrum, H::Standard, 12, 0, false, 0};

// Pellix set-up: window row, set-up values read by the download, set-up
// values in the window, WLAN, battery reading, recent readings' average line
// and pressure line.
constexpr TPlxSetupInfo kSetupPellix1{W::Pellix1, false, false, false, B::Cell, A::None, false};
// Field order is window row, download reads set-up values, window reads and writes them, WLAN,
// battery reading, recent average line and recent pressure line.
constexpr TPlxSetupInfo kSetupPellix{W::Pellix, false, false, false, B::Cell, A::None, false};
// This is the first set-up row whose download and window handle the set-up values. It also shows a
// radon recent average and a pressure line.
constexpr TPlxSetupInfo kSetupPlus{W::PellixPlus, true, true, false, B::Cell, A::Radon, true};
constexpr TPlxSetupInfo kSetupQtx{W::Qtx, true, true, false, B::Qtx, A::Thoron, true};
constexpr TPlxSetupInfo kSetupPmt{W::Pmt, true, true, false, B::Cell, A::None, false};
constexpr TPlxSetupInfo kSetupThoron{W::Thoron, true, true, false, B::Thoron, A::Thoron, true};
// Home reads set-up values only in the window, not in the download.
constexpr TPlxSetupInfo kSetupHome{W::Home, false, true, false, B::Cell, A::Radon, false};
// The *Pressure set-ups differ from their plain twins only in RecentPressure. Pressure models take
// them, while CO2 models keep the plain row.
constexpr TPlxSetupInfo kSetupHomePressure{W::Home, false, true, false, B::Cell, A::Radon, true};
// Geo shares the QTX window row and battery word but has neither a recent average line nor a
// pressure line.
constexpr TPlxSetupInfo kSetupGeo{W::Qtx, true, true, false, B::Qtx, A::None, false};
constexpr TPlxSetupInfo kSetupPro{W::Pro, true, true, false, B::Cell, A::Radon, false};
constexpr TPlxSetupInfo kSetupProPressure{W::Pro, true, true, false, B::Cell, A::Radon, true};
constexpr TPlxSetupInfo kSetupQuillon{W::Quillon, true, true, true, B::Cell, A::Radon, false};
constexpr TPlxSetupInfo kSetupQuillonPressure{W::Quillon, true, true, true, B::Cell, A::Radon, true};
constexpr TPlxSetupInfo kSetupVantor{W::Vantor, true, true, true, B::Cell, A::Radon, false};
constexpr TPlxSetupInfo kSetupVantorPressure{W::Vantor, true, true, true, B::Cell, A::Radon, true};
constexpr TPlxSetupInfo kSetupOrbis{W::Orbis, true, true, false, B::Cell, A::Radon, false};
constexpr TPlxSetupInfo kSetupOrbisPressure{W::Orbis, true, true, false, B::Cell, A::Radon, true};

// Wearix streams: count bytes, spectrum channels, beta count, firmware below
// which the first record is stamped one interval early, calibration words 5
// and 6 read, written; set-up with user ID and alarm level, firmware below
// which the alarm level is in hundreds, firmware from which the set-up
// carries breathing rate and E50 values.
constexpr TWxProtocolInfo kWxWearix{2, 50, false, 5, true, false, true, 0, 0};
// Field order is count bytes, spectrum channels, beta count, late-first-record bound, reads and
// writes words 5 and 6, user and alarm, alarm-in-hundreds bound and exposure-set-up-from.
// kWxWearix above uses 2-byte counts, 50 channels and an early first record below firmware 5.
constexpr TWxProtocolInfo kWxPro{4, 60, false, 0, true, false, true, 0, 0};
// The beta stream carries the 32-bit beta count and does not read words 5 and 6. It takes the
// alarm level in hundreds below firmware 10 and the exposure set-up from firmware 10 on.
constexpr TWxProtocolInfo kWxBeta{4, 60, true, 0, false, false, true, 10, 10};
constexpr TWxProtocolInfo kWxSpillOver{4, 60, false, 0, true, true, true, 0, 0};
// This row matches kWxSpillOver except that its set-up command carries no user ID or alarm level.
constexpr TWxProtocolInfo kWxSpillOverSensor{4, 60, false, 0, true, true, false, 0, 0};
// This row neither reads words 5 and 6 nor carries user and alarm.
constexpr TWxProtocolInfo kWxProgenySensor{4, 60, false, 0, false, false, false, 0, 0};

using X = TWxSetupWindow;

// Designated initializers must keep TModelInfo's member order, and any field left out keeps its
// header default (Listed true, Pressure false, WxSetup None). Each (Family, Type) pair appears
// once, 22 Pellix and 6 Wearix rows, so FindModel's first match is the only match. Row order is
// the order ModelListedTypes returns. Wearix type 3 has an empty abbreviation, no WxSetup and
// Listed false, so the instrument list leaves it out.
constexpr TModelInfo kModels[] = {
    // Pellix family.
    {.Family = 2, .Type = 1, .Abbreviation = "PLX", .CountModel = C::SingleCounter, .PlxLayout = L::Counter,
     .Climate = S::Common, .Quantities = PlxBasic, .ValidRois = 1,
     .Calibration = K::HumiditySensitivity, .Protocol = P::TwoClimate,
     .PlxConversion = kConvPellix1, .PlxSetup = kSetupPellix1},
    {.Family = 2, .Type = 2, .Abbreviation = "PLX", .CountModel = C::SingleCounter, .PlxLayout = L::Counter,
     .Climate = S::Common, .Quantities = PlxBasic, .ValidRois = 1,
     .Calibration = K::Sensitivity, .Protocol = P::TwoClimate,
     .PlxConversion = kConvPellix, .PlxSetup = kSetupPellix},
    {.Family = 2, .Type = 3, .Abbreviation = "PLX", .CountModel = C::SingleCounter, .PlxLayout = L::Older,
     .Climate = S::Common, .Pressure = true, .Quantities = PlxP, .ValidRois = 1,
     .Calibration = K::Sensitivity, .Protocol = P::ThreeClimate,
     .PlxConversion = kConvPlus, .PlxSetup = kSetupPlus},
    {.Family = 2, .Type = 4, .Abbreviation = "QTX", .CountModel = C::SpillOver, .PlxLayout = L::Spectrum,
     .Climate = S::Common, .Pressure = true, .Quantities = PlxSpec,
     .Spectrum = true, .IntervalSpectrum = true, .ValidRois = 4,
     .Calibration = K::PellixSpectrum, .Protocol = P::SpectrumClimate,
     .PlxConversion = kConvQtx, .PlxSetup = kSetupQtx},
    {.Family = 2, .Type = 5, .Abbreviation = "PLX", .CountModel = C::SingleCounter, .PlxLayout = L::Older,
     .Climate = S::Common, .Pressure = true, .Quantities = PlxP, .ValidRois = 1,
     .Calibration = K::ChamberSensitivity, .Protocol = P::ThreeClimate,
     .PlxConversion = kConvPmt, .PlxSetup = kSetupPmt},
    {.Family = 2, .Type = 6, .Abbreviation = "TPX", .CountModel = C::SpillOver, .PlxLayout = L::Spectrum,
     .Climate = S::Common, .Pressure = true, .Quantities = PlxSpec,
     .Spectrum = true, .IntervalSpectrum = true, .ValidRois = 4,
     .Calibration = K::PellixSpectrum, .Protocol = P::SpectrumClimate,
     .PlxConversion = kConvThoron, .PlxSetup = kSetupThoron},
    {.Family = 2, .Type = 7, .Abbreviation = "PXH", .CountModel = C::SingleCounter, .PlxLayout = L::Older,
     .Climate = S::Newer, .Quantities = PlxBasic, .ValidRois = 1,
     .Calibration = K::Sensitivity, .Protocol = P::TwoClimate,
     .PlxConversion = kConvHome, .PlxSetup = kSetupHome},
    {.Family = 2, .Type = 8, .Abbreviation = "PXH", .CountModel = C::SingleCounter, .PlxLayout = L::Older,
     .Climate = S::Newer, .Pressure = true, .Quantities = PlxP, .ValidRois = 1,
     .Calibration = K::Sensitivity, .Protocol = P::ThreeClimate,
     .PlxConversion = kConvHome, .PlxSetup = kSetupHomePressure},
    {.Family = 2, .Type = 9, .Abbreviation = "PXH", .CountModel = C::SingleCounter, .PlxLayout = L::Older,
     .Climate = S::Newer, .CO2 = true, .Quantities = PlxCO2, .ValidRois = 1,
     .Calibration = K::Sensitivity, .Protocol = P::ThreeClimate,
     .PlxConversion = kConvHome, .PlxSetup = kSetupHome},
    {.Family = 2, .Type = 10, .Abbreviation = "QTX", .CountModel = C::SpillOver, .PlxLayout = L::Spectrum,
     .Climate = S::Common, .Pressure = true, .Quantities = PlxSpec,
     .Spectrum = true, .IntervalSpectrum = true, .ValidRois = 4,
     .Calibration = K::PellixSpectrum, .Protocol = P::SpectrumClimate,
     .PlxConversion = kConvGeo, .PlxSetup = kSetupGeo},
    {.Family = 2, .Type = 11, .Abbreviation = "PXP", .CountModel = C::SingleCounter, .PlxLayout = L::Older,
     .Climate = S::Newer, .Quantities = PlxBasic, .ValidRois = 1,
     .Calibration = K::Sensitivity, .Protocol = P::TwoClimate,
     .PlxConversion = kConvNewer, .PlxSetup = kSetupPro},
    {.Family = 2, .Type = 12, .Abbreviation = "PXP", .CountModel = C::SingleCounter, .PlxLayout = L::Older,
     .Climate = S::Newer, .Pressure = true, .Quantities = PlxP, .ValidRois = 1,
     .Calibration = K::Sensitivity, .Protocol = P::ThreeClimate,
     .PlxConversion = kConvNewer, .PlxSetup = kSetupProPressure},
    {.Family = 2, .Type = 13, .Abbreviation = "PXP", .CountModel = C::SingleCounter, .PlxLayout = L::Older,
     .Climate = S::Newer, .CO2 = true, .Quantities = PlxCO2, .ValidRois = 1,
     .Calibration = K::Sensitivity, .Protocol = P::ThreeClimate,
     .PlxConversion = kConvNewer, .PlxSetup = kSetupPro},
    {.Family = 2, .Type = 14, .Abbreviation = "ZRS", .CountModel = C::SingleCounter, .PlxLayout = L::Newer,
     .Climate = S::Newer, .Quantities = PlxBasic, .ValidRois = 1,
     .Calibration = K::Sensitivity, .Protocol = P::TwoClimate,
     .PlxConversion = kConvNewer, .PlxSetup = kSetupQuillon},
    {.Family = 2, .Type = 15, .Abbreviation = "ZRS", .CountModel = C::SingleCounter, .PlxLayout = L::Newer,
     .Climate = S::Newer, .Pressure = true, .Quantities = PlxP, .ValidRois = 1,
     .Calibration = K::Sensitivity, .Protocol = P::ThreeClimate,
     .PlxConversion = kConvNewer, .PlxSetup = kSetupQuillonPressure},
    {.Family = 2, .Type = 16, .Abbreviation = "ZRS", .CountModel = C::SingleCounter, .PlxLayout = L::Newer,
     .Climate = S::Newer, .CO2 = true, .Quantities = PlxCO2, .ValidRois = 1,
     .Calibration = K::Sensitivity, .Protocol = P::ThreeClimate,
     .PlxConversion = kConvNewer, .PlxSetup = kSetupQuillon},
    {.Family = 2, .Type = 17, .Abbreviation = "PXV", .CountModel = C::SingleCounter, .PlxLayout = L::Newer,
     .Climate = S::Newer, .Quantities = PlxBasic, .ValidRois = 1,
     .Calibration = K::Sensitivity, .Protocol = P::TwoClimate,
     .PlxConversion = kConvNewer, .PlxSetup = kSetupVantor},
    {.Family = 2, .Type = 18, .Abbreviation = "PXV", .CountModel = C::SingleCounter, .PlxLayout = L::Newer,
     .Climate = S::Newer, .Pressure = true, .Quantities = PlxP, .ValidRois = 1,
     .Calibration = K::Sensitivity, .Protocol = P::ThreeClimate,
     .PlxConversion = kConvNewer, .PlxSetup = kSetupVantorPressure},
    {.Family = 2, .Type = 19, .Abbreviation = "PXV", .CountModel = C::SingleCounter, .PlxLayout = L::Newer,
     .Climate = S::Newer, .CO2 = true, .Quantities = PlxCO2, .ValidRois = 1,
     .Calibration = K::Sensitivity, .Protocol = P::ThreeClimate,
     .PlxConversion = kConvNewer, .PlxSetup = kSetupVantor},
    {.Family = 2, .Type = 20, .Abbreviation = "PXO", .CountModel = C::SingleCounter, .PlxLayout = L::Newer,
     .Climate = S::Newer, .Quantities = PlxBasic, .ValidRois = 1,
     .Calibration = K::Sensitivity, .Protocol = P::TwoClimate,
     .PlxConversion = kConvNewer, .PlxSetup = kSetupOrbis},
    {.Family = 2, .Type = 21, .Abbreviation = "PXO", .CountModel = C::SingleCounter, .PlxLayout = L::Newer,
     .Climate = S::Newer, .Pressure = true, .Quantities = PlxP, .ValidRois = 1,
     .Calibration = K::Sensitivity, .Protocol = P::ThreeClimate,
     .PlxConversion = kConvNewer, .PlxSetup = kSetupOrbisPressure},
    {.Family = 2, .Type = 22, .Abbreviation = "PXO", .CountModel = C::SingleCounter, .PlxLayout = L::Newer,
     .Climate = S::Newer, .CO2 = true, .Quantities = PlxCO2, .ValidRois = 1,
     .Calibration = K::Sensitivity, .Protocol = P::ThreeClimate,
     .PlxConversion = kConvNewer, .PlxSetup = kSetupOrbis},
    // Wearix family.
    {.Family = 1, .Type = 1, .Abbreviation = "WX", .CountModel = C::TwoWindow, .WxRecordLength = 11,
     .WxRecordLengthV10 = 32, .Quantities = Q({viRadon, viRadonFast}), .Spectrum = true, .ValidRois = 5,
     .Calibration = K::WearixTwoWindow, .Dose = D::EquilibriumFactor, .Protocol = P::WearixPlain,
     .SimpleChart = true, .WxProtocol = kWxWearix, .WxSetup = X::Plain},
    {.Family = 1, .Type = 2, .Abbreviation = "WXP", .CountModel = C::Progeny, .WxRecordLength = 21,
     .WxRecordLengthV10 = 32, .Quantities = Q({viRadonEEC, viRadonPAEC, viThoronPAEC}), .Spectrum = true,
     .ValidRois = 5, .Calibration = K::WearixProgeny, .Dose = D::ProgenyCoefficient, .Protocol = P::WearixPlain,
     .SimpleChart = true, .WxProtocol = kWxPro, .WxSetup = X::DoseMode},
    {.Family = 1, .Type = 3, .Abbreviation = "", .CountModel = C::Progeny, .WxRecordLength = 25,
     .WxRecordLengthV10 = 25, .Quantities = Q({viRadonEEC, viRadonPAEC, viThoronPAEC}), .Spectrum = true,
     .ValidRois = 5, .Calibration = K::WearixProgenyTenths, .SimpleChart = true, .WxProtocol = kWxBeta,
     .Listed = false},
    {.Family = 1, .Type = 4, .Abbreviation = "QTX", .CountModel = C::SpillOver, .WxRecordLength = 21,
     .WxRecordLengthV10 = 21, .Quantities = Q({viRadon, viRadonFast, viThoron}), .Spectrum = true, .ValidRois = 5,
     .Calibration = K::WearixSpillOver, .Protocol = P::WearixPlain, .WxProtocol = kWxSpillOver,
     .WxSetup = X::Pump},
    {.Family = 1, .Type = 5, .Abbreviation = "KAR", .CountModel = C::SpillOver, .WxRecordLength = 23,
     .WxRecordLengthV10 = 32, .Climate = S::Wearix,
     .Quantities = Q({viRadon, viRadonFast, viThoron, viTemperature, viHumidity}), .Spectrum = true, .ValidRois = 5,
     .Calibration = K::WearixSpillOver, .Protocol = P::WearixClimate, .WxProtocol = kWxSpillOverSensor,
     .WxSetup = X::AnalogSensor},
    {.Family = 1, .Type = 6, .Abbreviation = "KAP", .CountModel = C::Progeny, .WxRecordLength = 21,
     .WxRecordLengthV10 = 21, .Quantities = Q({viRadonEEC, viRadonPAEC, viThoronPAEC}), .Spectrum = true,
     .ValidRois = 5, .Calibration = K::WearixProgeny, .Protocol = P::WearixPlain, .SimpleChart = true,
     .WxProtocol = kWxProgenySensor, .WxSetup = X::AnalogSensor},
};

}  // namespace

// Searches the rows one by one. The pointer it returns points into the static table and stays
// valid for the program's whole run.
const TModelInfo* FindModel(Byte family, Byte type)
{
    for (const TModelInfo& m : kModels)
        if (m.Family == family && m.Type == type) return &m;
    return nullptr;
}

// These give the whole table as a pointer range over kModels, in table order.
const TModelInfo* ModelTableBegin() { return std::begin(kModels); }
const TModelInfo* ModelTableEnd() { return std::end(kModels); }

// The value-initialized matrix is returned untouched for an unknown pair, so everything reads
// false or 0.
TSensorValidityMatrix ModelValidity(Byte family, Byte type)
{
    TSensorValidityMatrix v{};
    const TModelInfo* m = FindModel(family, type);
    if (!m) return v;
    // Entry i takes bit i of the mask. For example, Quantities = 5 marks entries 0 and 2 valid,
    // and entries past bit 15 stay false because the shifted 16-bit mask has no bits there.
    for (std::size_t i = 0; i < v.FValidityArray.size(); ++i) v.FValidityArray[i] = (m->Quantities >> i) & 1u;
    v.SpectrumValid = m->Spectrum;
    v.IntervalSpectrumValid = m->IntervalSpectrum;
    v.NumberOfValidROI = m->ValidRois;
    return v;
}

TCountModel ModelCountModel(Byte family, Byte type)
{
    const TModelInfo* m = FindModel(family, type);
    return m ? m->CountModel : TCountModel::None;
}

// The family is always Pellix. A spectrum record is 12 + 3 × 38 = 126 bytes. An Older-layout row
// such as type 3 gives 18 bytes at firmware 7 and 16 bytes at firmware 8. An unknown type, or one
// without a layout, gets 6.
std::size_t ModelPlxRecordLength(Byte type, Byte softwareVersion)
{
    const TModelInfo* m = FindModel(2, type);
    switch (m ? m->PlxLayout : TPlxRecordLayout::None) {
    case TPlxRecordLayout::Counter: return 16;
    case TPlxRecordLayout::Spectrum: return 12 + 3 * 38;
    case TPlxRecordLayout::Older: return softwareVersion < 8 ? 18 : 16;
    case TPlxRecordLayout::Newer: return 16;
    default: return 6;
    }
}

// Only firmware version exactly 10 selects the V10 length. Type 1, for example, gives 32 bytes at
// version 10 and 11 bytes at 9 or 11, while an unknown type gives 0.
int ModelWxRecordLength(Byte type, Byte softwareVersion)
{
    const TModelInfo* m = FindModel(1, type);
    if (!m) return 0;
    return softwareVersion == 10 ? m->WxRecordLengthV10 : m->WxRecordLength;
}

// Returns the row's string literal, or "" for an unknown pair and for Wearix type 3.
const char* ModelFileAbbreviation(Byte family, Byte type)
{
    const TModelInfo* m = FindModel(family, type);
    return m ? m->Abbreviation : "";
}

// This tests IntervalSpectrum, not Spectrum. Wearix type 1 has a spectrum, but its records carry
// none, so the answer there is false.
bool ModelHasRecordSpectrum(Byte family, Byte type)
{
    const TModelInfo* m = FindModel(family, type);
    return m && m->IntervalSpectrum;
}

TCalibrationLayout ModelCalibration(Byte family, Byte type)
{
    const TModelInfo* m = FindModel(family, type);
    return m ? m->Calibration : TCalibrationLayout::None;
}

TDoseConversion ModelDoseConversion(Byte family, Byte type)
{
    const TModelInfo* m = FindModel(family, type);
    return m ? m->Dose : TDoseConversion::None;
}

// For an unknown type this returns a reference to a function-local static, which outlives the
// call. That default has Window None, every flag off and the Cell battery.
const TPlxSetupInfo& ModelPlxSetup(Byte type)
{
    static constexpr TPlxSetupInfo none{};
    const TModelInfo* m = FindModel(PellixFamily, type);
    return m ? m->PlxSetup : none;
}

// An unknown type gets the default stream: 4 count bytes, 60 channels, no beta count and every
// firmware bound 0.
const TWxProtocolInfo& ModelWxProtocol(Byte type)
{
    static constexpr TWxProtocolInfo common{};
    const TModelInfo* m = FindModel(WearixFamily, type);
    return m ? m->WxProtocol : common;
}

// Returns None both for an unknown type and for a listed row that leaves WxSetup out, such as type
// 3.
TWxSetupWindow ModelWxSetupWindow(Byte type)
{
    const TModelInfo* m = FindModel(WearixFamily, type);
    return m ? m->WxSetup : TWxSetupWindow::None;
}

// Builds a new vector on each call, holding the family's rows with Listed set, in table order.
std::vector<Byte> ModelListedTypes(Byte family)
{
    std::vector<Byte> types;
    for (const TModelInfo& m : kModels)
        if (m.Family == family && m.Listed) types.push_back(m.Type);
    return types;
}
