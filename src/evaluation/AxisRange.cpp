#include "AxisRange.h"

namespace {

// Whole steps needed to cover distance (> 0). Values that miss a grid line
// only by the rounding of a unit conversion (68.00000000001 °F) do not
// cost a step of their own.
double StepsFor(double distance, double step)
{
    const double n = distance / step;
    return std::ceil(n - 1e-9 * std::max(1.0, n));
}

}  // namespace

TAxisRange WidenAxisRange(double defaultMin, double defaultMax, double step, double dataMin, double dataMax)
{
    TAxisRange r{std::min(defaultMin, defaultMax), std::max(defaultMin, defaultMax)};
    const bool steps = std::isfinite(step) && step > 0;
    if (std::isfinite(dataMin) && dataMin < r.Min) r.Min = steps ? r.Min - StepsFor(r.Min - dataMin, step) * step : dataMin;
    if (std::isfinite(dataMax) && dataMax > r.Max) r.Max = steps ? r.Max + StepsFor(dataMax - r.Max, step) * step : dataMax;
    // Bounds near the largest double have no whole step beyond them.
    if (!std::isfinite(r.Min)) r.Min = dataMin;
    if (!std::isfinite(r.Max)) r.Max = dataMax;
    return r;
}
