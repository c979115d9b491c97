/*
 * Checks the model names that GetDeviceName gives for family and type, where type 0 names the
 * family and unknown pairs give an empty text. It also checks the descriptions from
 * GetDeviceDescription, which add ", SN:" and ", SW:" only when the serial or software number is
 * non-zero. Modem and network interface descriptions never carry them, and the network interface
 * description is the plural "Network Interfaces".
 */
#include "Tovek_DeviceIdentification.h"

#include <gtest/gtest.h>

TEST(DeviceIdentification, ModelNames)
{
    struct Case {
        int family, type;
        const char* name;
    };
    // Wearix type 3 has no name, although it has a place in the model table. The first unknown
    // type of each family and the unknown families 0, 7 and 255 give "".
    const Case cases[] = {
        {1, 0, "Wearix family"},   {1, 1, "Wearix"},           {1, 2, "Wearix PRO"},
        {1, 3, ""},                {1, 4, "QTX7731"},          {1, 5, "KAR Sensor"},
        {1, 6, "KAP Sensor"},      {1, 7, ""},                 {2, 0, "Pellix family"},
        {2, 1, "Pellix (1)"},      {2, 2, "Pellix"},           {2, 3, "Pellix PLUS"},
        {2, 4, "QTX 7731-2"},      {2, 5, "Pellix PMT"},       {2, 6, "Thoron Pellix"},
        {2, 7, "Pellix Home"},     {2, 8, "Pellix Home P"},    {2, 9, "Pellix Home CO2"},
        {2, 10, "QTX 7731-2 Geo"}, {2, 11, "Pellix Pro"},      {2, 12, "Pellix Pro P"},
        {2, 13, "Pellix Pro CO2"}, {2, 14, "Quillon Sensor"},  {2, 15, "Quillon Sensor P"},
        {2, 16, "Quillon Sensor CO2"}, {2, 17, "Pellix Vantor"}, {2, 18, "Pellix Vantor P"},
        {2, 19, "Pellix Vantor CO2"},  {2, 20, "Pellix Orbis"},  {2, 21, "Pellix Orbis P"},
        {2, 22, "Pellix Orbis CO2"},   {2, 23, ""},              {3, 0, "Modem"},
        {3, 1, ""},                {4, 0, "Network interface"}, {4, 200, ""},
        {4, 201, ""},              {5, 0, "Vorq based instrument"}, {5, 1, "Vorq-01 Rev. 1"},
        {5, 2, "Vorq-01 Rev. 2"},  {6, 0, "Vorq32 based instrument"}, {6, 1, "QTX 4300"},
        {6, 2, "KPM 4300"},        {6, 3, "LQA 6300"},         {6, 4, "LQA 6320"},
        {6, 5, "BHV 8300"},        {6, 6, "BHV 8340"},         {6, 7, ""},
        {7, 0, ""},                {0, 0, ""},                 {255, 255, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetDeviceName(Byte(c.family), Byte(c.type)), c.name) << c.family << "/" << c.type;
}

TEST(DeviceIdentification, Descriptions)
{
    struct Case {
        int family, type;
        unsigned serial;
        int sw;
        const char* text;
    };
    // The Thoron Pellix rows cover all four combinations of zero and non-zero serial and software
    // numbers. The last five rows show that an unknown model gives "" whatever numbers it is
    // given.
    const Case cases[] = {
        {2, 6, 1234, 5, "Thoron Pellix, SN: 1234, SW: 5"},
        {2, 6, 0, 0, "Thoron Pellix"},
        {2, 6, 0, 5, "Thoron Pellix, SW: 5"},
        {2, 6, 1234, 0, "Thoron Pellix, SN: 1234"},
        {1, 2, 65535, 255, "Wearix PRO, SN: 65535, SW: 255"},
        {4, 0, 77, 3, "Network Interfaces"},
        {4, 0, 0, 0, "Network Interfaces"},
        {3, 0, 12, 9, "Modem"},
        {5, 1, 12, 9, "Vorq-01 Rev. 1, SN: 12, SW: 9"},
        {2, 23, 1234, 5, ""},
        {1, 3, 1234, 5, ""},
        {7, 0, 1234, 5, ""},
        {4, 200, 99, 0, ""},
        {4, 201, 99, 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetDeviceDescription(Byte(c.family), Byte(c.type), Word(c.serial), Byte(c.sw)), c.text)
            << c.family << "/" << c.type;
}
