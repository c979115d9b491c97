/*
 * Turns the count sums of one measuring interval into radon, fast radon, thoron and progeny
 * values. EvaluateCountSums first sets every result to -1, checks its inputs, looks up the model
 * table entry for the family and type, and dispatches to one of four count models. It then
 * converts units when asked, and commits the results and the Po-212 carry only when every value is
 * finite. All arithmetic goes through checked helpers that throw EEvaluationError, so a failed
 * evaluation leaves both outputs unchanged. An error of -1 flags a value that is a detection limit
 * or was not computed.
 */
#include "EvaluateCounts.h"

#include "ModelTable.h"

#include <cmath>

namespace {

// The single exit for every arithmetic failure; EvaluateCountSums depends on this throw to skip
// writing its outputs.
[[noreturn]] void Fail()
{
    throw EEvaluationError();
}

// Checked arithmetic: the old platform raised on these, and error 258 relies
// on it.
float Div(float a, float b)
{
    // Rejects a zero divisor and non-finite operands first, then an overflowing quotient such as
    // 1e30f / 1e-30f.
    if (b == 0.0f || !std::isfinite(a) || !std::isfinite(b)) Fail();
    const float r = a / b;
    if (!std::isfinite(r)) Fail();
    return r;
}

double Div(double a, double b)
{
    if (b == 0.0 || !std::isfinite(a) || !std::isfinite(b)) Fail();
    const double r = a / b;
    if (!std::isfinite(r)) Fail();
    return r;
}

// The negated test also rejects NaN, because NaN >= 0 is false.
float Root(float x)
{
    if (!(x >= 0.0f) || !std::isfinite(x)) Fail();
    return std::sqrt(x);
}

// Only overflow fails; an underflow to zero is accepted.
float Exp(float x)
{
    const float r = std::exp(x);
    if (!std::isfinite(r)) Fail();
    return r;
}

// Value of net counts over t minutes at sensitivity s: 1000 x net / t / s.
double Rate(double net, double t, float s)
{
    // Example: 300 net counts over 60 minutes at sensitivity 2.5 give 1000 x 300 / 60 / 2.5 =
    // 2000. A zero t or s throws.
    return Div(Div(1000.0 * net, t), static_cast<double>(s));
}

// Two byte parameters share one calibration word; 0x0A05 gives Lo 5 and Hi 10.
Byte Lo(Word w)
{
    return static_cast<Byte>(w & 0xFF);
}

Byte Hi(Word w)
{
    return static_cast<Byte>(w >> 8);
}

// x / (100 - x): the fraction spilled into the region below when x percent
// of a peak's counts land there.
float Spill(float percent)
{
    // Example: 5 percent gives 5 / 95 ≈ 0.0526. Exactly 100 percent throws on the zero divisor.
    return Div(percent, 100.0f - percent);
}

// Only Radon and RadonError are set; every other field keeps the -1 from the caller's reset. The
// radon error is 100 / sqrt(c0) percent, e.g. 5 for 400 counts, and 0 without counts.
void SingleCounter(TCalibrationLayout layout, Real t, const TCalibration& cal, Real ah, const TCountSumsFloat& C,
                   const TInstrumentSetup& Setup, TRadonResults& r)
{
    float s = 0.0f;
    // Humidity layout: s = U2/1000 x exp(-ah / (U3/1000)) + U4/1000, so the sensitivity falls
    // towards U4/1000 as the humidity ah rises.
    if (layout == TCalibrationLayout::HumiditySensitivity) {
        const float u3 = cal.UniCon3 / 1000.0f;
        s = (cal.UniCon2 / 1000.0f) * Exp(Div(-static_cast<float>(ah), u3)) + cal.UniCon4 / 1000.0f;
    } else if (layout == TCalibrationLayout::ChamberSensitivity) {
        const Word words[4] = {cal.UniCon1, cal.UniCon2, cal.UniCon3, cal.UniCon4};
        // Example: Setup 0x40 gives k = 2 and so UniCon3.
        const int k = (Setup.Setup & 0x60) >> 5;  // bits 5 and 6 pick U1..U4
        s = words[k] / 1000.0f;
    } else {
        s = cal.UniCon1 / 1000.0f;
    }
    const double c0 = C[0];
    r.Radon = Rate(c0, t, s);
    r.RadonError = c0 > 0.0 ? Div(100.0 * std::sqrt(c0), c0) : 0.0;
}

// Spectrometric model: the Po-218, Po-216, Po-214 and Po-212 regions with the
// high-energy tails spilling into the regions below, each step switching to
// a detection limit when its net is not significant.
void SpillOver(TCalibrationLayout layout, Byte softwareVersion, Real t, const TCalibration& cal,
               const TCountSumsFloat& C, TRadonResults& r)
{
    // Pellix reads the regions from C[0..3], with sensitivities in thousandths and spill percents
    // packed as bytes of UniCon4. Other layouts read C[1..4], with tenths and whole percents.
    const bool pellix = layout == TCalibrationLayout::PellixSpectrum;
    float P212, c214, c216, c218, S, R, A, q, p, az, av, as;
    if (pellix) {
        P212 = static_cast<float>(C[3]);
        c214 = static_cast<float>(C[2]);
        c216 = static_cast<float>(C[1]);
        c218 = static_cast<float>(C[0]);
        S = cal.UniCon1 / 1000.0f;
        R = cal.UniCon2 / 1000.0f;
        A = cal.UniCon3 / 1000.0f;
        q = Spill(Lo(cal.UniCon4));
        p = Spill(Hi(cal.UniCon4));
        // From software version 3, the tails come from tenth-percent bytes and the Po-218 tail
        // from UniCon6 / 100000. Earlier versions use the same fixed tails as Wearix.
        if (softwareVersion >= 3) {
            az = Spill(Lo(cal.UniCon5) / 10.0f);
            av = Spill(Hi(cal.UniCon5) / 10.0f);
            as = cal.UniCon6 / 100000.0f;
        } else {
            az = 0.05f;
            av = 0.02f;
            as = 0.5625f;
        }
    } else {
        P212 = static_cast<float>(C[4]);
        c214 = static_cast<float>(C[3]);
        c216 = static_cast<float>(C[2]);
        c218 = static_cast<float>(C[1]);
        S = cal.UniCon2 / 10.0f;
        R = cal.UniCon1 / 10.0f;
        A = cal.UniCon5 / 10.0f;
        q = Spill(cal.UniCon3);
        p = Spill(cal.UniCon4);
        az = 0.05f;
        av = 0.02f;
        as = 0.5625f;
    }

    // Variance added by subtracting each tail fraction of the Po-212 count, 3 a² P212.
    const float Vz = az * az * 3.0f * P212;
    const float Vv = av * av * 3.0f * P212;
    const float Vs = as * as * 3.0f * P212;
    // Step 1 rates Po-214 alone at S - R; equal S and R throw on the zero divisor.
    const float SminusR = S - R;

    // Step 1: Po-214 net and the radon estimate from Po-214 alone.
    float net214, W214, Vq;
    double X1, E1;
    const float DL1 = 2.0f * Root(Vz);
    // The limits are single precision, the thresholds exact decimals.
    if (static_cast<double>(DL1) > 0.1) {
        net214 = c214 - az * P212;
        W214 = c214 + Vz;
        if (DL1 >= net214 || net214 <= Root(W214)) {
            net214 = 0.0f;
            W214 = 0.0f;
            Vq = 0.0f;
            X1 = Rate(DL1, t, SminusR);
            E1 = -1.0;
        } else {
            Vq = q * q * (2.0f * net214 + W214);
            X1 = Rate(net214, t, SminusR);
            E1 = Div(100.0 * Root(W214), static_cast<double>(net214));
        }
    } else {
        // Negligible Po-212: the raw count is the net, with no correction.
        net214 = W214 = c214;
        Vq = q * q * 3.0f * net214;
        X1 = Rate(net214, t, SminusR);
        E1 = net214 >= 1.0f ? Div(100.0 * Root(W214), static_cast<double>(net214)) : 0.0;
    }

    // Step 2: thoron from the Po-216 net.
    float net216, W216, Vp;
    // The Po-216 limit combines the Po-214 spill variance from step 1 with the Po-212 tail.
    const float DL2 = 2.0f * Root(Vq + Vv);
    if (static_cast<double>(DL2) > 0.1) {
        net216 = c216 - q * net214 - av * P212;
        W216 = c216 + Vq + Vv;
        if (DL2 >= net216 || net216 < Root(W216)) {
            net216 = 0.0f;
            Vp = 0.0f;
            r.Thoron = Rate(DL2, t, A);
            r.ThoronError = -1.0;
        } else {
            Vp = p * p * (2.0f * net216 + W216);
            r.Thoron = Rate(net216, t, A);
            r.ThoronError = Div(100.0 * Root(W216), static_cast<double>(net216));
        }
    } else {
        net216 = W216 = c216;
        Vp = p * p * 3.0f * net216;
        r.Thoron = Rate(net216, t, A);
        r.ThoronError = net216 > 0.0f ? Div(100.0 * Root(W216), static_cast<double>(net216)) : 0.0;
    }

    // Step 3: fast radon from the Po-218 net.
    float net218, W218;
    const float DL3 = 2.0f * Root(Vp + Vs);
    // Unlike steps 1 and 2, this threshold is one count, compared in single precision.
    if (DL3 > 1.0f) {
        net218 = c218 - p * net216 - as * P212;
        W218 = c218 + Vp + Vs;
        if (DL3 >= net218 || net218 <= Root(W218)) {
            net218 = 0.0f;
            W218 = 0.0f;
            r.RadonFast = Rate(DL3, t, R);
            r.RadonFastError = -1.0;
        } else {
            r.RadonFast = Rate(net218, t, R);
            r.RadonFastError = Div(100.0 * Root(W218), static_cast<double>(net218));
        }
    } else {
        net218 = W218 = c218;
        if (net218 > 0.0f) {
            r.RadonFast = Rate(net218, t, R);
            r.RadonFastError = Div(100.0 * Root(W218), static_cast<double>(net218));
        } else {
            // Pellix shows the value of one count, Wearix the (empty) net.
            r.RadonFast = pellix ? Rate(1.0, t, R) : Rate(net218, t, R);
            r.RadonFastError = -1.0;
        }
    }

    // Step 4: radon from both short-lived daughters.
    const float netRn = net218 + net214;
    const float WRn = W218 + W214;
    const float DL4 = 2.0f * Root(Vp + Vs + Vz);
    if (DL4 >= netRn || netRn < Root(WRn)) {
        r.Radon = Rate(DL4, t, S);
        r.RadonError = -1.0;
    } else {
        r.Radon = Rate(netRn, t, S);
        r.RadonError = Div(100.0 * Root(WRn), static_cast<double>(netRn));
    }

    // Step 5: Po-214 too small against the Po-218 limit.
    if (DL3 > net214) {
        r.Radon = X1;
        r.RadonError = E1;
    }
}

void TwoWindow(Real t, const TCalibration& cal, const TCountSumsFloat& C, TRadonResults& r)
{
    // Zero, not -1, marks an insignificant result here; thoron and the PAEC values stay -1.
    r.Radon = r.RadonError = r.RadonFast = r.RadonFastError = 0.0;
    const float c0 = static_cast<float>(C[0]), c1 = static_cast<float>(C[1]);
    const float c3 = static_cast<float>(C[3]), c4 = static_cast<float>(C[4]);
    const float P = (c0 + c1) - 0.5625f * c4;
    // 0.3164 ≈ 0.5625², the variance weight of the subtracted Po-212 share.
    const float sP = Root((c0 + c1) + 0.3164f * c4);
    if (P >= sP && P > 0.0f) {
        // Dividing by 0.01 / U1 multiplies by 100 U1. Example: P = 600, t = 60, U1 = 5 give 10 /
        // 0.002 = 5000. U1 = 0 throws.
        r.RadonFast = Div(Div(static_cast<double>(P), t), static_cast<double>(Div(0.01f, float(cal.UniCon1))));
        r.RadonFastError = Div(100.0 * sP, static_cast<double>(P));
    }
    const float Q = (c0 + c1 + c3) - 0.5625f * c4;
    const float sQ = Root(sP * sP + c3);
    if (Q >= sQ && Q > 0.0f) {
        r.Radon = Div(Div(static_cast<double>(Q), t), static_cast<double>(Div(0.01f, float(cal.UniCon2))));
        r.RadonError = Div(100.0 * sQ, static_cast<double>(Q));
    }
}

// PAEC weights the alpha net N by 0.96 and the region-3 count B by 1.23; 0.9216 and 1.5129 are
// their squares in the spread. The tenths layout reads UniCon1 in tenths and adds C[0] to N.
void Progeny(TCalibrationLayout layout, Real t, const TCalibration& cal, const TCountSumsFloat& C, Real& carry,
             TRadonResults& r)
{
    const bool tenths = layout == TCalibrationLayout::WearixProgenyTenths;
    const float c0 = static_cast<float>(C[0]), c1 = static_cast<float>(C[1]);
    const float c3 = static_cast<float>(C[3]), c4 = static_cast<float>(C[4]);
    const float k = tenths ? cal.UniCon1 / 10.0f : static_cast<float>(cal.UniCon1);
    float N = tenths ? (c0 + c1) - 0.5625f * c4 : c1 - 0.5625f * c4;
    float sN = Root(std::fabs(c1 + 0.3164f * c4));
    const float B = c3;
    // An insignificant net is dropped, but B still counts.
    if (N < 0.0f || N < sN) {
        N = 0.0f;
        sN = 0.0f;
    }
    const double kt = Div(static_cast<double>(k), t);
    r.RadonPAEC = (0.96 * N + 1.23 * B) * kt;
    const double spread = Root(std::fabs(0.9216f * sN * sN + 1.5129f * B)) * kt;
    r.RadonPAECError = r.RadonPAEC > 0.0 ? Div(100.0 * spread, r.RadonPAEC) : -1.0;
    r.RadonEEC = r.RadonPAEC / 5.56844;

    // Thoron PAEC from the build-up of Po-212 against the decay of the
    // previous interval's Pb-212.
    const float x = c4;
    const float L = static_cast<float>(carry);
    // Decay factor of the carried count over t minutes. With a zero carry, the net is the whole
    // current count.
    const float e = Exp(-0.001085757f * static_cast<float>(t));
    const float net = x - L * e;
    const float s = Root(e * e * L + x);
    auto paec = [&](double y) {
        return Div(Div(Div(1000.0 * y * k, t * t), 0.64), 0.001085757) * 7.804 / 6240.0;
    };
    // When the net is not significant, an upper limit s + 0.5 + sqrt(s + 0.25) is reported, e.g.
    // 6.56 for s = 4.
    if (s > net || !(net > 0.0f)) {
        const float y = s + 0.5f + Root(s + 0.25f);
        r.ThoronPAEC = paec(y);
        r.ThoronPAECError = -1.0;
    } else {
        r.ThoronPAEC = paec(net);
        r.ThoronPAECError = Div(100.0 * s, static_cast<double>(net));
    }
    // Only the local copy changes; EvaluateCountSums commits it after all checks pass.
    carry = C[4];
}

bool Finite(const TRadonResults& r)
{
    for (double v : {r.Radon, r.RadonError, r.RadonFast, r.RadonFastError, r.Thoron, r.ThoronError, r.RadonEEC,
                     r.RadonPAEC, r.RadonPAECError, r.ThoronEEC, r.ThoronPAEC, r.ThoronPAECError})
        if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace

// True only for the model that reads and updates po212Carry, so callers must keep that value
// across consecutive intervals.
bool UsesPo212Carry(Byte family, Byte deviceType)
{
    return ModelCountModel(family, deviceType) == TCountModel::Progeny;
}

void EvaluateCountSums(Byte Units, Byte family, Byte deviceType, Byte softwareVersion, Real t,
                       const TCalibration& Calibration, Real ah, const TCountSumsFloat& C,
                       const TInstrumentSetup& Setup, Real& po212Carry, TRadonResults& result)
{
    result.Radon = result.RadonError = -1.0;
    result.RadonFast = result.RadonFastError = -1.0;
    result.Thoron = result.ThoronError = -1.0;
    result.RadonEEC = -1.0;
    result.RadonPAEC = result.RadonPAECError = -1.0;
    result.ThoronPAEC = result.ThoronPAECError = -1.0;
    // A zero, negative or NaN interval returns all -1 without throwing, and leaves the carry
    // unchanged.
    if (!(t > 0.0)) return;
    if (!std::isfinite(t) || !std::isfinite(ah)) Fail();
    for (double c : C)
        if (!std::isfinite(c)) Fail();

    // Works on copies so that a throw from any later step leaves result and po212Carry unchanged.
    TRadonResults r = result;
    Real carry = po212Carry;
    const TModelInfo* model = FindModel(family, deviceType);
    // A family and type without a table entry computes nothing, so every value stays -1.
    const TCalibrationLayout layout = model ? model->Calibration : TCalibrationLayout::None;
    switch (model ? model->CountModel : TCountModel::None) {
    case TCountModel::SingleCounter: SingleCounter(layout, t, Calibration, ah, C, Setup, r); break;
    case TCountModel::SpillOver: SpillOver(layout, softwareVersion, t, Calibration, C, r); break;
    case TCountModel::TwoWindow: TwoWindow(t, Calibration, C, r); break;
    case TCountModel::Progeny: Progeny(layout, t, Calibration, C, carry, r); break;
    case TCountModel::None: break;
    }

    // Errors are percentages and stay unconverted; the -1 sentinels are skipped so they survive
    // the conversion.
    if (Units == 1) {
        for (Real* v : {&r.Radon, &r.RadonFast, &r.Thoron, &r.RadonEEC})
            if (*v != -1.0) *v *= BqPerM3ToPCiPerL;
        for (Real* v : {&r.RadonPAEC, &r.ThoronPAEC})
            if (*v != -1.0) *v /= NanoJoulePerM3PerMilliWL;
    }
    if (!Finite(r)) Fail();
    result = r;
    po212Carry = carry;
}
