#pragma once
// Helpers the units of the chart frame share (FrmChart*.cpp); not for use
// outside them.

#include "ChartKit.h"
#include "GlobalDefinitions.h"
#include "MeasuredQuantities.h"

#include <QColor>
#include <QSize>

#include <algorithm>
#include <limits>
#include <vector>

namespace FrmChartShared {

inline constexpr double Nan = std::numeric_limits<double>::quiet_NaN();
inline constexpr double DelphiEpoch1970 = 25569.0;  // TDateTime of 1970-01-01
inline constexpr ChartKit::TKeyTransform DaysToSeconds{-DelphiEpoch1970, 86400.0};
// The chart image when the frame was never laid out.
inline const QSize FallbackImageSize(1024, 600);
// More points than this draw with thin pens: thick pens cost about a
// hundred times more per segment.
inline constexpr int ThinPenPoints = 5000;

inline QColor ToColor(const TRgb& c, int transparency = 0)
{
    return QColor(c.R, c.G, c.B, std::clamp(255 * (100 - transparency) / 100, 0, 255));
}

inline bool IsRadonEntry(const TMetaRecord& m, int i)
{
    return i > 0 && i < QuantityCount && MeasuredQuantity(i).Kind == TQuantityKind::Radon && m.isRadonValue;
}

inline bool ShiftHeld(Qt::KeyboardModifiers m) { return m.testFlag(Qt::ShiftModifier); }
inline bool CtrlHeld(Qt::KeyboardModifiers m) { return m.testFlag(Qt::ControlModifier); }

// Index of the point whose x equals t exactly; -1 when there is none.
inline int ExactIndex(const std::vector<double>& x, double t)
{
    const auto it = std::lower_bound(x.begin(), x.end(), t);
    if (it == x.end() || *it != t) return -1;
    return int(it - x.begin());
}

}  // namespace FrmChartShared
