/*
 * Maps a device family and type byte pair to a fixed model name by a linear search of a static
 * table. It then builds a one-line description from that name, adding the serial number and
 * software version. Type 0 rows name a whole family. A pair the table does not list gives an empty
 * string from both functions.
 */
#include "Tovek_DeviceIdentification.h"

namespace {

// One table row, keyed by Family and Type together. Lookups stop at the first matching row.
struct TModelName {
    Byte Family;
    Byte Type;
    const char* Name;
};

const TModelName kModelNames[] = {
    {1, 0, "Wearix family"},
    {1, 1, "Wearix"},
    {1, 2, "Wearix PRO"},
    {1, 4, "QTX7731"},
    {1, 5, "KAR Sensor"},
    {1, 6, "KAP Sensor"},
    {2, 0, "Pellix family"},
    {2, 1, "Pellix (1)"},
    {2, 2, "Pellix"},
    {2, 3, "Pellix PLUS"},
    {2, 4, "QTX 7731-2"},
    {2, 5, "Pellix PMT"},
    {2, 6, "Thoron Pellix"},
    {2, 7, "Pellix Home"},
    {2, 8, "Pellix Home P"},
    {2, 9, "Pellix Home CO2"},
    {2, 10, "QTX 7731-2 Geo"},
    {2, 11, "Pellix Pro"},
    {2, 12, "Pellix Pro P"},
    {2, 13, "Pellix Pro CO2"},
    {2, 14, "Quillon Sensor"},
    {2, 15, "Quillon Sensor P"},
    {2, 16, "Quillon Sensor CO2"},
    {2, 17, "Pellix Vantor"},
    {2, 18, "Pellix Vantor P"},
    {2, 19, "Pellix Vantor CO2"},
    {2, 20, "Pellix Orbis"},
    {2, 21, "Pellix Orbis P"},
    {2, 22, "Pellix Orbis CO2"},
    {3, 0, "Modem"},
    {4, 0, "Network interface"},
    {5, 0, "Vorq based instrument"},
    {5, 1, "Vorq-01 Rev. 1"},
    {5, 2, "Vorq-01 Rev. 2"},
    {6, 0, "Vorq32 based instrument"},
    {6, 1, "QTX 4300"},
    {6, 2, "KPM 4300"},
    {6, 3, "LQA 6300"},
    {6, 4, "LQA 6320"},
    {6, 5, "BHV 8300"},
    {6, 6, "BHV 8340"},
};

}  // namespace

// Scans the whole table in order and returns the name of the first row whose family and type both
// match; with no match it returns an empty string.
std::string GetDeviceName(Byte Family, Byte DeviceType)
{
    for (const auto& m : kModelNames)
        if (m.Family == Family && m.Type == DeviceType) return m.Name;
    return {};
}

std::string GetDeviceDescription(Byte Family, Byte DeviceType, Word SerialNumber, Byte SoftwareVersion)
{
    std::string text = GetDeviceName(Family, DeviceType);
    // The name check comes before the family checks, so an unlisted type in family 3 or 4 still
    // gives an empty string rather than the kind's text.
    if (text.empty()) return {};
    // Modems and network interfaces are described by their kind alone.
    if (Family == 4) return "Network Interfaces";
    if (Family == 3) return "Modem";
    // A zero serial number or version counts as absent and is left out. For example, serial 1234
    // with version 0 gives "<name>, SN: 1234". The unsigned casts make to_string print the bytes
    // as numbers.
    if (SerialNumber != 0) text += ", SN: " + std::to_string(unsigned(SerialNumber));
    if (SoftwareVersion != 0) text += ", SW: " + std::to_string(unsigned(SoftwareVersion));
    return text;
}
