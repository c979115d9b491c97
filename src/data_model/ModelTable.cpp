#include "ModelTable.h"

#include <initializer_list>
#include <iterator>

namespace {

constexpr std::uint16_t Q(std::initializer_list<int> indices)
{
    std::uint16_t bits = 0;
    for (int i : indices) bits = std::uint16_t(bits | (1u << i));
    return bits;
}

using C = TCountModel;
using L = TPlxRecordLayout;
using S = TClimateSensor;

constexpr std::uint16_t PlxBasic = Q({viRadon, viMovement, viTemperature, viHumidity});
constexpr std::uint16_t PlxP = Q({viRadon, viMovement, viTemperature, viHumidity, viPressure});
constexpr std::uint16_t PlxCO2 = Q({viRadon, viMovement, viTemperature, viHumidity, viCO2});
constexpr std::uint16_t PlxSpec =
    Q({viRadon, viRadonFast, viThoron, viMovement, viTemperature, viHumidity, viPressure});

// Family, type, abbreviation, count model, Pellix layout, Wearix record
// lengths, climate, pressure, CO2, quantities, spectrum, interval spectrum,
// regions.
constexpr TModelInfo kModels[] = {
    // Pellix family.
    {2, 1, "PLX", C::SingleCounter, L::Counter, 0, 0, S::Common, false, false, PlxBasic, false, false, 1},
    {2, 2, "PLX", C::SingleCounter, L::Counter, 0, 0, S::Common, false, false, PlxBasic, false, false, 1},
    {2, 3, "PLX", C::SingleCounter, L::Older, 0, 0, S::Common, true, false, PlxP, false, false, 1},
    {2, 4, "QTX", C::SpillOver, L::Spectrum, 0, 0, S::Common, true, false, PlxSpec, true, true, 4},
    {2, 5, "PLX", C::SingleCounter, L::Older, 0, 0, S::Common, true, false, PlxP, false, false, 1},
    {2, 6, "TPX", C::SpillOver, L::Spectrum, 0, 0, S::Common, true, false, PlxSpec, true, true, 4},
    {2, 7, "PXH", C::SingleCounter, L::Older, 0, 0, S::Newer, false, false, PlxBasic, false, false, 1},
    {2, 8, "PXH", C::SingleCounter, L::Older, 0, 0, S::Newer, true, false, PlxP, false, false, 1},
    {2, 9, "PXH", C::SingleCounter, L::Older, 0, 0, S::Newer, false, true, PlxCO2, false, false, 1},
    {2, 10, "QTX", C::SpillOver, L::Spectrum, 0, 0, S::Common, true, false, PlxSpec, true, true, 4},
    {2, 11, "PXP", C::SingleCounter, L::Older, 0, 0, S::Newer, false, false, PlxBasic, false, false, 1},
    {2, 12, "PXP", C::SingleCounter, L::Older, 0, 0, S::Newer, true, false, PlxP, false, false, 1},
    {2, 13, "PXP", C::SingleCounter, L::Older, 0, 0, S::Newer, false, true, PlxCO2, false, false, 1},
    {2, 14, "ZRS", C::SingleCounter, L::Newer, 0, 0, S::Newer, false, false, PlxBasic, false, false, 1},
    {2, 15, "ZRS", C::SingleCounter, L::Newer, 0, 0, S::Newer, true, false, PlxP, false, false, 1},
    {2, 16, "ZRS", C::SingleCounter, L::Newer, 0, 0, S::Newer, false, true, PlxCO2, false, false, 1},
    {2, 17, "PXV", C::SingleCounter, L::Newer, 0, 0, S::Newer, false, false, PlxBasic, false, false, 1},
    {2, 18, "PXV", C::SingleCounter, L::Newer, 0, 0, S::Newer, true, false, PlxP, false, false, 1},
    {2, 19, "PXV", C::SingleCounter, L::Newer, 0, 0, S::Newer, false, true, PlxCO2, false, false, 1},
    {2, 20, "PXO", C::SingleCounter, L::Newer, 0, 0, S::Newer, false, false, PlxBasic, false, false, 1},
    {2, 21, "PXO", C::SingleCounter, L::Newer, 0, 0, S::Newer, true, false, PlxP, false, false, 1},
    {2, 22, "PXO", C::SingleCounter, L::Newer, 0, 0, S::Newer, false, true, PlxCO2, false, false, 1},
    // Wearix family.
    {1, 1, "WX", C::TwoWindow, L::None, 11, 32, S::None, false, false, Q({viRadon, viRadonFast}), true, false, 5},
    {1, 2, "WXP", C::Progeny, L::None, 21, 32, S::None, false, false, Q({viRadonEEC, viRadonPAEC, viThoronPAEC}),
     true, false, 5},
    {1, 3, "", C::Progeny, L::None, 25, 25, S::None, false, false, Q({viRadonEEC, viRadonPAEC, viThoronPAEC}), true,
     false, 5},
    {1, 4, "QTX", C::SpillOver, L::None, 21, 21, S::None, false, false, Q({viRadon, viRadonFast, viThoron}), true,
     false, 5},
    {1, 5, "KAR", C::SpillOver, L::None, 23, 32, S::Wearix, false, false,
     Q({viRadon, viRadonFast, viThoron, viTemperature, viHumidity}), true, false, 5},
    {1, 6, "KAP", C::Progeny, L::None, 21, 21, S::None, false, false, Q({viRadonEEC, viRadonPAEC, viThoronPAEC}),
     true, false, 5},
};

}  // namespace

const TModelInfo* FindModel(Byte family, Byte type)
{
    for (const TModelInfo& m : kModels)
        if (m.Family == family && m.Type == type) return &m;
    return nullptr;
}

const TModelInfo* ModelTableBegin() { return std::begin(kModels); }
const TModelInfo* ModelTableEnd() { return std::end(kModels); }

TSensorValidityMatrix ModelValidity(Byte family, Byte type)
{
    TSensorValidityMatrix v{};
    const TModelInfo* m = FindModel(family, type);
    if (!m) return v;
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

int ModelWxRecordLength(Byte type, Byte softwareVersion)
{
    const TModelInfo* m = FindModel(1, type);
    if (!m) return 0;
    return softwareVersion == 10 ? m->WxRecordLengthV10 : m->WxRecordLength;
}

const char* ModelFileAbbreviation(Byte family, Byte type)
{
    const TModelInfo* m = FindModel(family, type);
    return m ? m->Abbreviation : "";
}
