#pragma once
// The climate of the simulated instruments and the raw words a model's
// climate sensor stores for it: the simulators' instruments measure in a
// room or at a site, not in raw numbers.

#include "ModelTable.h"
#include "PellixSimulator.h"
#include "WearixSimulator.h"

#include <random>

struct SimClimate {
    double T = 0;    // °C
    double rH = 0;   // %
    double p = 0;    // hPa
    double co2 = 0;  // ppm
};

// The climate at record i (interval minutes apart) around the given centre:
// warmest in the afternoon, the humidity moving against the temperature, a
// slow pressure swing, CO2 highest in the working day.
SimClimate SimClimateAt(int i, int interval, const SimClimate& centre, std::mt19937& rng);

// The temperature, humidity and pressure (or CO2) words a Pellix of this
// model and serial number stores for the climate: the common sensor or the
// newer one, and the pressure board (older or newer) or the CO2 sensor.
void SetPellixClimateWords(const TModelInfo* model, int serial, const SimClimate& c, PellixSimRecord& r);

// A Wearix's temperature and humidity words (the types with a climate
// sensor; it reads no temperature below 0 °C).
void SetWearixClimateWords(const SimClimate& c, WearixSimRecord& r);
