/*
 * Turns one raw instrument record into a measurement record. The device family picks the formulas:
 * Pellix devices get climate values from calibration polynomials, a humidity-based count
 * correction and one of several count layouts, while Wearix devices copy six region counts. The
 * corrected sums then go to EvaluateCountSums for the radon results, and only after that are units
 * converted. `po212Carry` is passed through on every call, so callers keep it from one record to
 * the next.
 */
#include "RecordConversion.h"

#include "EvaluateCounts.h"
#include "ModelTable.h"

#include <algorithm>
#include <cmath>

namespace {

// Every arithmetic guard here throws this, so a bad value stops the record's conversion instead of
// leaving NaN or infinity in it.
[[noreturn]] void Fail()
{
    throw EEvaluationError();
}

// Rejects a zero divisor and any non-finite quotient, such as an overflow to infinity, so callers
// need no checks of their own.
double Div(double a, double b)
{
    if (b == 0.0) Fail();
    const double r = a / b;
    if (!std::isfinite(r)) Fail();
    return r;
}

// The square of the raw humidity word as the instrument's 32-bit integer
// forms it: it wraps, but without signed overflow here.
Integer Square32(Integer r)
{
    // Example: r = 70000 squares to 4,900,000,000, which wraps to 605,032,704.
    const std::uint32_t u = static_cast<std::uint32_t>(r);
    return static_cast<Integer>(u * u);
}

// True when any of bits 24 to 31 is set, which includes every negative raw value.
bool TopByteSet(Integer raw)
{
    return (static_cast<std::uint32_t>(raw) >> 24) != 0;
}

bool Bit(Integer raw, int bit)
{
    return ((static_cast<std::uint32_t>(raw) >> bit) & 1u) != 0;
}

// Example: a 10-minute interval with 3 invalid sub-intervals gives 10 - 12/60 = 9.8 minutes.
double Minutes(Byte sampleInterval, Integer invalid)
{
    // Each invalid sub-interval loses 4 seconds.
    return sampleInterval - 4.0 * invalid / 60.0;
}

// Serials below 1310 use the other scale: p = 100 gives 804.2 there and 806.42 from 1310 on.
double PressureA(Integer p, Integer serial)
{
    return serial < 1310 ? p * 0.542 + 750.0 : p * 0.4392 + 762.5;
}

double PressureB(Integer p)
{
    return p * 0.4392 + 762.5;
}

// Fills only channel 0; the corrected sum is the raw counter times the humidity factor `g`.
void SetCounter(TMeasurementRecord& res, Integer counter, double g)
{
    res.CountSums[0] = counter;
    res.CorrectedCountSums[0] = counter * g;
}

}  // namespace

// Magnus saturation vapour pressure divided by the water-vapour gas constant times kelvin; with rH
// in percent the result is grams per cubic metre. Div throws at T = -241.2 or -273.15.
Real AbsoluteHumidity(Real T, Real rH)
{
    const double ah = std::exp(Div(17.5043 * T, 241.2 + T)) * 1000.0 * rH * Div(6.11213, (T + 273.15) * 461.52);
    if (!std::isfinite(ah)) Fail();
    return ah;
}

// Sums channels from `first` up to but not including `last`, both clamped to the spectrum; an
// empty range gives 0 and the unsigned sum wraps.
Integer SpectrumRegionSum(const TPlxSpectrum& spectrum, int first, int last)
{
    first = std::max(first, 0);
    last = std::min(last, static_cast<int>(spectrum.size()));
    std::uint32_t sum = 0;
    for (int c = first; c < last; ++c) sum += static_cast<std::uint32_t>(spectrum[c]);
    return static_cast<Integer>(sum);
}

// -1.0 marks pressure, humidity or temperature as absent. `absoluteHumidity` receives the Pellix
// value, or 0 for other families.
void ConvertRawRecord(Byte Units, const TInstrumentHeader& Header, const TInstrumentSetup& Setup,
                      const TCorvantilexBasicDataRecord& raw, TMeasurementRecord& res, Real& po212Carry,
                      Real& absoluteHumidity)
{
    res.SampleTimeStamp = raw.TimeStamp;
    res.Movement = false;
    res.Pres = res.rH = res.Temp = -1.0;
    res.TempMeasured = false;
    double ah = 0.0;

    const Byte family = Header.DeviceFamily;
    const Byte type = Header.DeviceType;
    const Byte version = Header.SoftwareVersion;
    const Integer serial = Header.DeviceNumber;
    const Byte SI = raw.SampleInterval;
    const TModelInfo* model = FindModel(family, type);

    if (IsPellixFamily(family)) {
        const Integer r = raw.rHValue;
        const Integer t = raw.TempValue;
        double rH = 0.648 * r - 4.0 + (-0.00072) * Square32(r);
        double T = 0.5 * t - 40.0;
        ah = AbsoluteHumidity(T, rH);
        const TPlxConversionInfo none{};
        const TPlxConversionInfo& conv = model ? model->PlxConversion : none;
        double g = 1.0;
        // Example: ah = 15 with the Standard correction gives 1 + 5 × 0.0085 = 1.0425. The other
        // correction uses no factor from version 21, 0.0205 for versions 18 to 20, and 0.025 below
        // that.
        if (conv.Humidity != THumidityCorrection::None && version >= conv.HumidityFromVersion) {
            const auto humidityFactor = [&](double perGram) { return 1.0 + (ah - 10.0) * perGram; };
            if (conv.Humidity == THumidityCorrection::Standard) g = humidityFactor(0.0085);
            else if (version >= 21) g = 1.0;
            else if (version >= 18) g = humidityFactor(0.0205);
            else g = humidityFactor(0.025);
        }

        switch (conv.Kind) {
        case TPlxConversion::Counter:
            SetCounter(res, raw.Counter, g);
            // A zero version means never. From that version, bit 15 flags movement and the low 15
            // bits count; otherwise the low 24 bits count and the top byte flags movement.
            if (conv.Bit15FromVersion != 0 && version >= conv.Bit15FromVersion) {
                res.InvalidIntervals = raw.InvalidIntervals & 0x7FFF;
                res.Movement = Bit(raw.InvalidIntervals, 15);
            } else {
                res.InvalidIntervals = raw.InvalidIntervals & 0xFFFFFF;
                res.Movement = TopByteSet(raw.InvalidIntervals);
            }
            res.RealSampleTime = Minutes(SI, res.InvalidIntervals);
            if (model->Pressure) res.Pres = PressureA(raw.PresValue, serial);
            break;
        case TPlxConversion::Pmt:
            SetCounter(res, raw.Counter, 1.0);
            res.RealSampleTime = SI;
            res.Movement = Bit(raw.InvalidIntervals, 31);
            res.Pres = PressureA(raw.PresValue, serial);
            break;
        case TPlxConversion::Spectrum: {
            // Region k lies between boundaries k and k+1: levels 10 and 20 sum channels 10 to 19,
            // and equal or reversed levels give 0.
            for (int k = 0; k < 4; ++k) {
                const int lo = Header.ROILevel[k];
                const int hi = Header.ROILevel[k + 1];
                const Integer sum = hi > lo ? SpectrumRegionSum(raw.Spectrum, lo, hi) : 0;
                res.CountSums[k] = sum;
                res.CorrectedCountSums[k] = sum * g;
            }
            res.RealSampleTime = SI;
            res.Movement = raw.InvalidIntervals != 0;
            // A zero threshold means no serial counts as an old board.
            const bool oldBoard = conv.OldBoardBelowSerial != 0 && serial < Integer(conv.OldBoardBelowSerial);
            res.Pres = oldBoard ? raw.PresValue * 0.4297 + 750.0 : raw.PresValue * 0.3866 + 762.5;
            break;
        }
        case TPlxConversion::NewerSensor:
            SetCounter(res, raw.Counter, 1.0);
            res.InvalidIntervals = raw.InvalidIntervals & 0x7FFF;
            res.Movement = Bit(raw.InvalidIntervals, 15);
            res.RealSampleTime = conv.LostTime ? Minutes(SI, res.InvalidIntervals) : SI;
            // Newer climate sensor; the absolute humidity keeps the common
            // formula's value.
            T = raw.TempValue * 0.6864 - 46.85;
            rH = raw.rHValue * 0.4883 - 6.0;
            if (model->Pressure) res.Pres = PressureB(raw.PresValue);
            // In floating point: a raw word at the edge of its range must not
            // overflow the subtraction.
            if (model->CO2) res.CO2 = (static_cast<double>(raw.PresValue) - 2.0) * 5.0;
            break;
        case TPlxConversion::None:
            break;
        }
        res.rH = rH;
        res.Temp = T;
        res.TempMeasured = true;
    } else if (IsWearixFamily(family)) {
        // Counts go in uncorrected. `ah` stays 0 here, so the evaluation and `absoluteHumidity`
        // both see 0.
        const Integer rois[6] = {raw.ROI1, raw.ROI2, raw.ROI3, raw.ROI4, raw.ROI5, raw.BetaROI};
        for (int i = 0; i < 6; ++i) {
            res.CountSums[i] = rois[i];
            res.CorrectedCountSums[i] = static_cast<Real>(rois[i]);
        }
        res.RealSampleTime = SI;
        res.InvalidIntervals = raw.InvalidIntervals;
        if (model && model->Climate == TClimateSensor::Wearix) {
            res.Temp = raw.TempValue * 0.470588235 + 0.0;
            res.TempMeasured = true;
            res.rH = raw.rHValue * 0.493358634 - 25.80645161;
        }
    }

    // Runs before the unit conversion below; `po212Carry` is read and updated here for the next
    // record.
    TRadonResults results;
    EvaluateCountSums(Units, family, type, version, res.RealSampleTime, Header.Calibration, ah,
                      res.CorrectedCountSums, Setup, po212Carry, results);
    res.RadonValues = results;

    // 0.02953 is the hPa-to-inch-of-mercury factor; an absent pressure keeps -1.0.
    if (Units == 1) {
        if (res.Pres != -1.0) res.Pres *= 0.02953;
        // A measured -1.0 °C is 30.2 °F; only "no value" stays -1.0.
        if (res.TempMeasured) res.Temp = res.Temp * 1.8 + 32.0;
    }
    absoluteHumidity = ah;
}
