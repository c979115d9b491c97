/*
 * Produces a simulated climate for each record around a centre value. It then turns that climate
 * into the raw sensor words a simulated Pellix or Wearix record holds, by inverting each sensor's
 * linear or quadratic conversion and rounding into the word's range.
 */
#include "SimClimate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

long RawWord(double v, double hi)
{
    // Clamps before rounding, so a climate outside the sensor's range gives a saturated word; e.g.
    // -50 °C on the common sensor gives (-10)/0.5 → 0.
    return std::lround(std::clamp(v, 0.0, hi));
}

}  // namespace

SimClimate SimClimateAt(int i, int interval, const SimClimate& centre, std::mt19937& rng)
{
    const double hours = double(i) * interval / 60.0;
    // Peaks at hour 15 of every 24 h; e.g. record 30 at a 30-minute interval is hour 15, where day
    // is 1.
    const double day = std::cos((hours - 15.0) / 24.0 * 2.0 * M_PI);
    std::normal_distribution<double> noise(0.0, 1.0);
    SimClimate c;
    // Four normal samples are drawn from rng in the order T, rH, p, co2, so a fixed seed repeats
    // the whole series.
    c.T = centre.T + 1.5 * day + 0.2 * noise(rng);
    c.rH = std::clamp(centre.rH - 6.0 * day + noise(rng), 0.0, 100.0);
    c.p = centre.p + 4.0 * std::sin(hours / 53.0) + 0.3 * noise(rng);
    c.co2 = std::max(centre.co2 + 200.0 * std::cos((hours - 13.0) / 24.0 * 2.0 * M_PI) + 15.0 * noise(rng), 0.0);
    return c;
}

void SetPellixClimateWords(const TModelInfo* model, int serial, const SimClimate& c, PellixSimRecord& r)
{
    const TPlxConversion kind = model ? model->PlxConversion.Kind : TPlxConversion::None;
    if (kind == TPlxConversion::NewerSensor) {
        r.Temperature = std::uint16_t(RawWord((c.T + 46.85) / 0.6864, 255));
        r.Humidity = std::uint8_t(RawWord((c.rH + 6.0) / 0.4883, 255));
    } else {
        r.Temperature = std::uint16_t(RawWord((c.T + 40.0) / 0.5, 255));
        // rH = 0.648 w - 4 - 0.00072 w², taken on its rising side.
        const double a = 0.00072, b = 0.648, k = 4.0 + c.rH;
        // The smaller root of 0.00072 w² - 0.648 w + k = 0; e.g. rH 50 gives k 54 and w ≈ 92.9,
        // stored as 93.
        r.Humidity = std::uint8_t(RawWord((b - std::sqrt(std::max(b * b - 4.0 * a * k, 0.0))) / (2.0 * a), 255));
    }
    double p = 0;
    if (kind == TPlxConversion::Spectrum) {
        const int oldBelow = model->PlxConversion.OldBoardBelowSerial;
        // An OldBoardBelowSerial of 0 puts every serial on the newer formula.
        p = oldBelow != 0 && serial < oldBelow ? (c.p - 750.0) / 0.4297 : (c.p - 762.5) / 0.3866;
    } else if (kind == TPlxConversion::NewerSensor) {
        p = model->CO2 ? c.co2 / 5.0 + 2.0 : (c.p - 762.5) / 0.4392;
    } else {
        p = serial < 1310 ? (c.p - 750.0) / 0.542 : (c.p - 762.5) / 0.4392;
    }
    r.Pressure = std::uint16_t(RawWord(p, 65535));
}

void SetWearixClimateWords(const SimClimate& c, WearixSimRecord& r)
{
    r.TempRaw = std::uint8_t(RawWord(c.T / 0.470588235, 255));
    r.HumRaw = std::uint8_t(RawWord((c.rH + 25.80645161) / 0.493358634, 255));
}
