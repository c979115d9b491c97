#pragma once
// Statistics keep markers where they have nothing to say: -1 for "no value"
// (values and errors alike), a minimum still at its start value 1E12 when no
// record of the period had a value (its maximum then still holds its start
// value 0), and whatever a period without any record holds. Every output
// (protocol, grid, workbook, text export) asks here before it shows a
// number, so a marker never reaches a reader as if it were a result.

#include "GlobalDefinitions.h"

#include <cmath>
#include <optional>

// The value every minimum starts from before the first record lowers it.
inline constexpr Real MinimumStartValue = 1.0E12;

// True when v is a marker rather than a result.
inline bool IsNoValue(Real v)
{
    return v == -1.0 || !std::isfinite(v) || std::fabs(v) >= MinimumStartValue;
}

// A statistic of a period with `samples` records: empty when the period
// holds no record or the value is a marker.
inline std::optional<Real> StatisticValue(Integer samples, Real v)
{
    if (samples <= 0 || IsNoValue(v)) return std::nullopt;
    return v;
}

// A minimum or maximum of a period: also empty when the minimum never left
// its start value, as the maximum is then no result either.
inline std::optional<Real> ExtremeValue(Integer samples, Real minimum, Real v)
{
    if (samples <= 0 || IsNoValue(minimum)) return std::nullopt;
    return StatisticValue(samples, v);
}
