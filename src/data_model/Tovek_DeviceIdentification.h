#pragma once
// Model names of the instruments by device family and device type. The
// names are fixed texts and are never translated.

#include "GlobalDefinitions.h"

#include <string>

// The model name, empty for a pair the table does not list.
std::string GetDeviceName(Byte Family, Byte DeviceType);

// The model name with serial number and firmware version, e.g.
// "Thoron Pellix, SN: 1234, SW: 5"; empty when the model has no name.
std::string GetDeviceDescription(Byte Family, Byte DeviceType, Word SerialNumber, Byte SoftwareVersion);
