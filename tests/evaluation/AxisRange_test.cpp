// Fixed axis ranges that grow in whole grid steps to take in the data.
#include "AxisRange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One row of the widening table: the default range, the grid step, the data's lowest and highest
// value, and the range expected back.
struct WidenCase {
    const char* what;
    double defMin, defMax, step, dataMin, dataMax;
    TAxisRange expected;
};

}  // namespace

TEST(AxisRange, WidensInWholeStepsOnlyWhereTheDataLeaveTheDefault)
{
    // Worked row: in "below freezing" the data reach -23.4, 3.4 under the default -20 and less
    // than one step of 10, so the minimum drops one whole step to -30 while 40 stays. The
    // "conversion noise" row expects a tiny overshoot past the bounds to add no step.
    const WidenCase cases[] = {
        {"inside stays", -20, 40, 10, -5, 35, {-20, 40}},
        {"on the bounds stays", -20, 40, 10, -20, 40, {-20, 40}},
        {"below freezing, one step", -20, 40, 10, -23.4, 20, {-30, 40}},
        {"several steps down", -20, 40, 10, -41, 20, {-50, 40}},
        {"above 40 degrees", -20, 40, 10, 0, 41, {-20, 50}},
        {"both sides", -20, 40, 10, -20.5, 52, {-30, 60}},
        {"all data above the default", -20, 40, 10, 55, 61, {-20, 70}},
        {"830 hPa on the printer's pressure axis", 860, 1060, 40, 830, 1013, {820, 1060}},
        {"830 hPa in inHg", 25, 32, 1, 24.51, 29.9, {24, 32}},
        {"45 degC in degF", -10, 110, 20, 23, 113, {-10, 130}},
        {"conversion noise is no step", -10, 110, 20, -10.000000000001, 110.00000000001, {-10, 110}},
        {"fractional step", 0, 1, 0.25, -0.1, 1.3, {-0.25, 1.5}},
        {"no data keeps the default", -20, 40, 10, kNaN, kNaN, {-20, 40}},
        {"one side missing", -20, 40, 10, kNaN, 45, {-20, 50}},
        {"infinite data is no data", -20, 40, 10, -kInf, kInf, {-20, 40}},
        {"no step widens exactly", -20, 40, 0, -23.4, 41.5, {-23.4, 41.5}},
        {"NaN step widens exactly", -20, 40, kNaN, -23.4, 20, {-23.4, 40}},
        {"reversed default", 40, -20, 10, -25, 0, {-30, 40}},
    };
    for (const WidenCase& c : cases) {
        const TAxisRange r = WidenAxisRange(c.defMin, c.defMax, c.step, c.dataMin, c.dataMax);
        // EXPECT_DOUBLE_EQ allows a few units in the last place, so fractional steps such as 0.25
        // still match their written results.
        EXPECT_DOUBLE_EQ(r.Min, c.expected.Min) << c.what;
        EXPECT_DOUBLE_EQ(r.Max, c.expected.Max) << c.what;
    }
}

TEST(AxisRange, StaysFiniteAtTheEndsOfTheNumbers)
{
    const double big = std::numeric_limits<double>::max();
    // Data spanning the whole double range: widening in whole steps past these bounds could
    // overflow, so only finiteness and reaching at least half the extreme are required.
    const TAxisRange r = WidenAxisRange(-20, 40, 10, -big, big);
    EXPECT_TRUE(std::isfinite(r.Min));
    EXPECT_TRUE(std::isfinite(r.Max));
    EXPECT_LE(r.Min, -big / 2);
    EXPECT_GE(r.Max, big / 2);
}

TEST(AxisRange, ExtentLeavesOutWhatIsNoNumber)
{
    // A fresh extent has seen no value and reports NaN for both ends, which the widening treats as
    // no data.
    TValueExtent e;
    EXPECT_TRUE(e.Empty());
    EXPECT_TRUE(std::isnan(e.Min()));
    EXPECT_TRUE(std::isnan(e.Max()));
    // An empty extent keeps the default.
    EXPECT_EQ(WidenAxisRange(-20, 40, 10, e.Min(), e.Max()), (TAxisRange{-20, 40}));

    // NaN and infinities mixed among finite values must be skipped by Add, leaving the extent
    // -12.5 to 47.
    for (double v : {kNaN, 3.0, kInf, -12.5, kNaN, 47.0, -kInf}) e.Add(v);
    EXPECT_FALSE(e.Empty());
    EXPECT_EQ(e.Min(), -12.5);
    EXPECT_EQ(e.Max(), 47.0);
    // 47 lies above 40 by less than one step of 10, so the maximum becomes 50; -12.5 is inside, so
    // -20 stays.
    EXPECT_EQ(WidenAxisRange(-20, 40, 10, e.Min(), e.Max()), (TAxisRange{-20, 50}));
}
