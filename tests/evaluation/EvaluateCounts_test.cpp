// The count models against worked examples, and every divisor or root that
// corrupt calibration words can break ending in error 258.
#include "EvaluateCounts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Fields follow the order the brace initialisers below use: family, type, version, counting time
// t, calibration words, count sums, set-up word, unit system, then ah. The defaults describe a
// family 2, type 2 instrument.
struct Input {
    Byte family = 2;
    Byte type = 2;
    Byte version = 10;
    Real t = 60;
    TCalibration cal{};
    TCountSumsFloat C{};
    Word setup = 0;
    Byte units = 0;
    Real ah = 0;
};

// Only the set-up word of the instrument set-up is filled in. The carry-over is passed by
// reference, so calls that share one variable chain the Po-212 carry-over from interval to
// interval.
TRadonResults Eval(const Input& in, Real& carry)
{
    TInstrumentSetup setup{};
    setup.Setup = in.setup;
    TRadonResults r;
    EvaluateCountSums(in.units, in.family, in.type, in.version, in.t, in.cal, in.ah, in.C, setup, carry, r);
    return r;
}

// Each call starts from a zero carry-over, for cases that evaluate a single interval.
TRadonResults Eval(const Input& in)
{
    Real carry = 0;
    return Eval(in, carry);
}

// Expected value: relative tolerance 1e-3 (absolute 1e-6 around 0).
void ExpectNear(double expected, double actual, const std::string& what)
{
    // The tolerance never drops below 1e-6, so an expected 0 still allows rounding noise. An
    // expected 833.333 allows about ±0.83.
    EXPECT_NEAR(actual, expected, std::max(1e-6, std::fabs(expected) * 1e-3)) << what;
}

// This differs from -1, which cases expect for values the evaluation does not produce, so -1
// expectations are still compared like any other number.
constexpr double NA = -999;  // not checked

struct Golden {
    const char* name;
    Input in;
    double radon, radonErr, fast, fastErr, thoron, thoronErr;
    // Only the three error columns use this, and only when it is above zero; otherwise they take
    // the relative tolerance as well.
    double errorTolerance = 0;  // absolute, for errors quoted to one decimal
};

}  // namespace

TEST(EvaluateCounts, WorkedExamples)
{
    // The corrupt-calibration test reuses these words, each time breaking a single divisor: it
    // sets the first two equal, changes one byte of the fourth or fifth, or zeroes the third.
    const TCalibration spill{3000, 1500, 1000, 0x0A05, 0x1432, 56250};
    // These are the same first three words with the last three zeroed, so the expected values
    // follow from plain count rates.
    const TCalibration noSpill{3000, 1500, 1000, 0, 0, 0};
    // In the first case, 100 counts in 60 s against word 2000 give 100/60/2000 = 8.333e-4, scaled
    // by 1e6 to 833.333, with a relative error of 100/sqrt(100) = 10. The type 5 cases divide
    // 240/60 = 4 by the picked word: 4000 gives 1000 and 8000 gives 500. 0xFF9F clears just bits 5
    // and 6, so U1 = 1000 gives 4000. The US-units case gives 1000 × 0.027 = 27 with an error of
    // 100/sqrt(60).
    const std::vector<Golden> cases = {
        {"single counter", {2, 2, 10, 60, {2000}, {100}}, 833.333, 10, -1, -1, -1, -1},
        {"single counter, no counts", {2, 2, 10, 60, {2000}, {0}}, 0, 0, -1, -1, -1, -1},
        {"type 5, set-up bit 6 picks U3", {2, 5, 10, 60, {1000, 2000, 4000, 8000}, {240}, 0x0040}, 1000, NA, -1,
         -1, -1, -1},
        {"type 5, bits 5 and 6 pick U4", {2, 5, 10, 60, {1000, 2000, 4000, 8000}, {240}, 0x0060}, 500, NA, -1, -1,
         -1, -1},
        {"type 5, other bits do not matter", {2, 5, 10, 60, {1000, 2000, 4000, 8000}, {240}, 0xFF9F}, 4000, NA,
         -1, -1, -1, -1},
        {"type 1, humidity-dependent sensitivity", {2, 1, 10, 60, {0, 2000, 10000, 500}, {150}, 0, 0, 10},
         150000.0 / 60 / (2 * std::exp(-1.0) + 0.5), NA, -1, -1, -1, -1},
        {"spill-over", {2, 4, 3, 60, spill, {400, 150, 500, 100}}, 4583, 3.8, 3669, 6.8, 2032, 10.2, 0.05},
        {"spill-over, no spill", {2, 6, 3, 60, noSpill, {400, 100, 500, 0}}, 5000, 3.333, 4444.4, 5, 1666.7, 10},
        {"spill-over, no counts, Pellix", {2, 10, 3, 60, spill, {}}, 0, -1, 1000.0 / 60 / 1.5, -1, 0, 0},
        // Old firmware uses fixed Po-212 spill fractions (0.05, 0.02, 0.5625).
        {"spill-over, firmware below 3", {2, 4, 2, 60, {3000, 1500, 1000, 0x0A05, 0x1432, 56250}, {400, 150, 500, 100}},
         4584.45, 3.833, 3668.89, 6.771, 2032.46, 10.184},
        // Wearix: regions one index higher, sensitivities and spills in
        // other words; these constants make it the same physics as above.
        {"spill-over, Wearix", {1, 5, 10, 60, {15, 30, 5, 10, 10}, {0, 400, 150, 500, 100}}, 4584.45, 3.833, 3668.89,
         6.771, 2032.46, 10.184},
        {"spill-over, Wearix, thoron and fast radon at their limits", {1, 4, 10, 60, {15, 30, 5, 10, 10}, {0, 40, 5, 30, 100}},
         138.889, 22.181, 216.506, -1, 19.5415, -1},
        {"spill-over, no counts, Wearix", {1, 4, 3, 60, {15, 30, 5, 10, 10}, {}}, 0, -1, 0, -1, 0, 0},
        {"two-window, too few counts", {1, 1, 10, 60, {100, 100}, {1, 1, 0, 1, 10}}, 0, 0, 0, 0, -1, -1},
        {"two-window", {1, 1, 10, 60, {100, 6}, {100, 0, 0, 0, 0}}, 1000, 10, 16666.7, 10, -1, -1},
        {"t = 0", {2, 2, 10, 0, {2000}, {100}}, -1, -1, -1, -1, -1, -1},
        {"t < 0, US units", {2, 4, 3, -5, spill, {400, 150, 500, 100}, 0, 1}, -1, -1, -1, -1, -1, -1},
        {"US units", {2, 2, 10, 60, {1000}, {60}, 0, 1}, 27, 100 / std::sqrt(60.0), -1, -1, -1, -1},
        {"unknown type", {2, 23, 10, 60, {1000}, {60}}, -1, -1, -1, -1, -1, -1},
    };
    // The six results are compared pairwise. NA columns are skipped, and odd indices are the error
    // columns, which take the absolute tolerance when a case sets one.
    for (const Golden& g : cases) {
        const TRadonResults r = Eval(g.in);
        const double expected[] = {g.radon, g.radonErr, g.fast, g.fastErr, g.thoron, g.thoronErr};
        const double actual[] = {r.Radon, r.RadonError, r.RadonFast, r.RadonFastError, r.Thoron, r.ThoronError};
        const char* names[] = {"radon", "radon error", "fast", "fast error", "thoron", "thoron error"};
        for (int i = 0; i < 6; ++i)
            if (expected[i] == NA) continue;
            else if (i % 2 == 1 && g.errorTolerance > 0)
                EXPECT_NEAR(actual[i], expected[i], g.errorTolerance) << g.name << ": " << names[i];
            else
                ExpectNear(expected[i], actual[i], std::string(g.name) + ": " + names[i]);
        // Family 2 cases expect the progeny outputs, PAEC and EEC, to be left at -1.
        if (g.in.family == 2) {
            EXPECT_EQ(r.RadonPAEC, -1.0) << g.name;
            EXPECT_EQ(r.ThoronPAEC, -1.0) << g.name;
            EXPECT_EQ(r.RadonEEC, -1.0) << g.name;
        }
    }
}

TEST(EvaluateCounts, ProgenyCarriesPo212FromIntervalToInterval)
{
    // This is a family 1, type 2 input with calibration word 10. Its last count sum, 100, is what
    // the carry-over should hold after the first interval.
    Input in{1, 2, 10, 60, {10}, {0, 1000, 0, 500, 100}};
    Real carry = 0;
    const TRadonResults first = Eval(in, carry);
    ExpectNear(253.5, first.RadonPAEC, "radon PAEC");
    ExpectNear(2.717, first.RadonPAECError, "radon PAEC error");
    ExpectNear(45.52, first.RadonEEC, "radon EEC");
    ExpectNear(499.94, first.ThoronPAEC, "thoron PAEC");
    ExpectNear(10, first.ThoronPAECError, "thoron PAEC error");
    // The carry-over now equals the last count sum and feeds the next call.
    EXPECT_EQ(carry, 100);

    // The second interval sees last interval's Po-212 decaying: the net is
    // below its spread, so the thoron PAEC becomes a limit.
    const TRadonResults second = Eval(in, carry);
    // The thoron PAEC of 89.68 is an upper limit, which the error of -1 marks.
    ExpectNear(89.68, second.ThoronPAEC, "limit");
    EXPECT_EQ(second.ThoronPAECError, -1.0);
    // The radon PAEC does not depend on the carry-over, so it repeats unchanged.
    ExpectNear(253.5, second.RadonPAEC, "radon PAEC again");

    // Type 3: calibration U1 / 10, both Po-218 windows in the net, the
    // spread from the second window alone.
    Real fresh = 0;
    // A fresh carry-over keeps the earlier type 2 Po-212 out of this result. Counts 200 + 800
    // match the 1000 above and calibration 100 / 10 matches 10, so the radon PAEC matches while
    // its error, taken from 800 alone, differs.
    const TRadonResults three = Eval(Input{1, 3, 10, 60, {100}, {200, 800, 0, 500, 100}}, fresh);
    ExpectNear(253.5, three.RadonPAEC, "type 3 radon PAEC");
    ExpectNear(2.5657, three.RadonPAECError, "type 3 radon PAEC error");
    ExpectNear(499.94, three.ThoronPAEC, "type 3 thoron PAEC");
    EXPECT_EQ(fresh, 100);

    // No counting time: nothing evaluated and the carry-over untouched.
    in.t = 0;
    // The nonzero 42 shows that the call returns before writing the carry-over when t is 0.
    carry = 42;
    const TRadonResults none = Eval(in, carry);
    EXPECT_EQ(carry, 42);
    EXPECT_EQ(none.RadonPAEC, -1.0);
    EXPECT_EQ(none.ThoronPAEC, -1.0);
}

TEST(EvaluateCounts, UsCustomaryPaecIsMilliWorkingLevel)
{
    // This is the same progeny input with unit system 1.
    Input in{1, 2, 10, 60, {10}, {0, 1000, 0, 500, 100}, 0, 1};
    const TRadonResults us = Eval(in);
    // PAEC values are divided by 20.8 and the EEC is multiplied by 0.027, while the relative
    // errors are unchanged.
    ExpectNear(253.5 / 20.8, us.RadonPAEC, "radon PAEC in mWL");
    ExpectNear(499.94 / 20.8, us.ThoronPAEC, "thoron PAEC in mWL");
    ExpectNear(45.52 * 0.027, us.RadonEEC, "EEC in pCi/L");
    ExpectNear(2.717, us.RadonPAECError, "errors stay relative");
}

TEST(EvaluateCounts, CorruptCalibrationEndsWith258)
{
    struct Case {
        const char* name;
        Input in;
    };
    // Each case alters one word or count of an otherwise evaluable input so that a division by
    // zero, a negative root or a non-finite value must end in error 258.
    const std::vector<Case> cases = {
        {"sensitivity U1 = 0", {2, 2, 10, 60, {0}, {100}}},
        {"sensitivity U1 = 0 without counts (0/0)", {2, 12, 10, 60, {0}, {0}}},
        {"type 1: U3 = 0 in the humidity term", {2, 1, 10, 60, {0, 2000, 0, 500}, {100}}},
        {"type 1: sensitivity 0", {2, 1, 10, 60, {0, 0, 1000, 0}, {100}}},
        {"type 5: picked word is 0", {2, 5, 10, 60, {1000, 1000, 1000, 0}, {100}, 0x0060}},
        {"equal spill-over constants S = R", {2, 4, 3, 60, {1500, 1500, 1000, 0x0A05, 0x1432, 56250}, {400, 150, 500, 100}}},
        {"Po-214 spill of 100 %", {2, 4, 3, 60, {3000, 1500, 1000, 0x0A64, 0x1432, 56250}, {400, 150, 500, 100}}},
        {"Po-216 spill of 100 %", {2, 4, 3, 60, {3000, 1500, 1000, 0x6405, 0x1432, 56250}, {400, 150, 500, 100}}},
        {"thoron sensitivity 0", {2, 6, 3, 60, {3000, 1500, 0, 0x0A05, 0x1432, 56250}, {400, 150, 500, 100}}},
        {"Wearix spill of 100 %", {1, 4, 10, 60, {15, 30, 100, 10, 10}, {0, 400, 150, 500, 100}}},
        {"Wearix thoron sensitivity 0", {1, 5, 10, 60, {15, 30, 5, 10, 0}, {0, 400, 150, 500, 100}}},
        {"two-window U1 = 0", {1, 1, 10, 60, {0, 6}, {100}}},
        {"two-window, negative root", {1, 1, 10, 60, {100, 6}, {-100}}},
        {"spill-over, negative Po-212 variance", {2, 4, 3, 60, {3000, 1500, 1000, 0x0A05, 0x1432, 56250}, {400, 150, 500, -100}}},
        {"progeny, negative spread", {1, 2, 10, 60, {10}, {0, 1000, 0, 500, -100}}},
        {"non-finite counts", {2, 2, 10, 60, {1000}, {INFINITY}}},
    };
    for (const Case& c : cases) {
        // A nonzero carry-over makes any write by a failed evaluation visible.
        Real carry = 7;
        TRadonResults r;
        r.Radon = 123;
        TInstrumentSetup setup{};
        setup.Setup = c.in.setup;
        try {
            // The code under test is called directly rather than through Eval, so the loop owns
            // the carry-over it checks afterwards.
            EvaluateCountSums(c.in.units, c.in.family, c.in.type, c.in.version, c.in.t, c.in.cal, c.in.ah, c.in.C,
                              setup, carry, r);
            // Reaching this line means the call returned without throwing.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const EEvaluationError& e) {
            EXPECT_EQ(e.Code(), 258) << c.name;
        }
        // A thrown evaluation must leave the carry-over as it was passed in.
        EXPECT_EQ(carry, 7) << c.name << ": carry-over changed by a failed evaluation";
    }

    // A zero word that the taken branch never divides by is no error.
    EXPECT_NO_THROW(Eval(Input{1, 1, 10, 60, {0, 0}, {1, 1, 0, 1, 10}}));
}
