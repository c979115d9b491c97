// The simulated instruments' climate words, read back by the program's own
// record conversion: every Pellix model (both pressure boards) and the
// Wearix with its climate sensor must show the climate it was given, in a
// room as at a cold high site or a hot dry one.
#include "RawDataBuilders.h"
#include "RecordConversion.h"
#include "SimClimate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

TMeasurementRecord Convert(const TInstrumentHeader& h, TCorvantilexBasicDataRecord raw)
{
    raw.SampleInterval = 60;
    TInstrumentSetup setup{};
    TMeasurementRecord rec{};
    rec.SampleInterval = 60;
    Real carry = 0, ah = 0;
    ConvertRawRecord(0, h, setup, raw, rec, carry, ah);
    return rec;
}

const SimClimate kSites[] = {
    {21.0, 45.0, 1013.0, 650.0},  // a room
    {-15.0, 85.0, 830.0, 420.0},  // a cold site high up
    {45.0, 12.0, 960.0, 1500.0},  // a hot, dry one
};

}  // namespace

TEST(SimulatedClimate, EveryPellixModelShowsTheClimateItWasGiven)
{
    int models = 0;
    for (int type = 1; type <= 22; ++type) {
        const TModelInfo* model = FindModel(PellixFamily, Byte(type));
        if (!model) continue;
        ++models;
        // Serial numbers on both sides of the older pressure boards.
        for (const Integer serial : {Integer(5), Integer(1000), Integer(4711)}) {
            for (const SimClimate& site : kSites) {
                const std::string what = "type " + std::to_string(type) + ", serial " + std::to_string(serial) +
                                         ", " + std::to_string(int(site.T)) + " °C";
                PellixSimRecord words;
                SetPellixClimateWords(model, serial, site, words);
                TCorvantilexBasicDataRecord raw = RawData::Counter(100);
                raw.TempValue = words.Temperature;
                raw.rHValue = words.Humidity;
                raw.PresValue = words.Pressure;
                TInstrumentHeader h = RawData::Header(PellixFamily, Byte(type), 10, serial);
                h.Calibration = {3000, 1500, 1000, 500};
                const TMeasurementRecord rec = Convert(h, raw);
                // Within the sensors' steps.
                EXPECT_NEAR(rec.Temp, site.T, 0.4) << what;
                EXPECT_NEAR(rec.rH, site.rH, 0.7) << what;
                if (rec.Pres != -1.0) {
                    EXPECT_NEAR(rec.Pres, site.p, 0.3) << what;
                }
                if (model->CO2) {
                    EXPECT_NEAR(rec.CO2, site.co2, 2.5) << what;
                }
            }
        }
    }
    EXPECT_EQ(models, 22);
}

TEST(SimulatedClimate, WearixClimateSensor)
{
    for (const SimClimate& site : kSites) {
        WearixSimRecord words;
        SetWearixClimateWords(site, words);
        TCorvantilexBasicDataRecord raw = RawData::Rois(0, 400, 150, 500, 100);
        raw.TempValue = words.TempRaw;
        raw.rHValue = words.HumRaw;
        TInstrumentHeader h = RawData::Header(WearixFamily, 5);
        h.Calibration = {15, 30, 5, 10, 10};
        const TMeasurementRecord rec = Convert(h, raw);
        // The sensor reads nothing below freezing.
        EXPECT_NEAR(rec.Temp, std::max(site.T, 0.0), 0.25) << site.T;
        EXPECT_NEAR(rec.rH, site.rH, 0.25) << site.rH;
    }
}
