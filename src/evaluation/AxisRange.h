#pragma once
// The value range of a chart axis that has a fixed default (the climate
// axes of the chart frame and of the printed protocol): the default stays
// as long as the data fit in it, and grows outward in whole steps of the
// axis's subdivision until every value shown fits, so the grid lines keep
// their spacing and their round labels.

#include <algorithm>
#include <cmath>
#include <limits>

struct TAxisRange {
    double Min = 0;
    double Max = 0;
    bool operator==(const TAxisRange&) const = default;
};

// defaultMin .. defaultMax widened in steps of step to take in dataMin and
// dataMax. A data bound that is not a finite number (no value in the data)
// leaves its side at the default; a step that is not a positive finite
// number widens exactly to the data.
TAxisRange WidenAxisRange(double defaultMin, double defaultMax, double step, double dataMin, double dataMax);

// The smallest and largest of the values added, leaving out those that are
// not finite numbers: callers hand "no value" in as NaN. Empty until the
// first finite value; then Min() and Max() are the data bounds for
// WidenAxisRange (NaN while empty, which keeps the default).
class TValueExtent {
public:
    void Add(double v)
    {
        if (!std::isfinite(v)) return;
        m_min = m_empty ? v : std::min(m_min, v);
        m_max = m_empty ? v : std::max(m_max, v);
        m_empty = false;
    }
    bool Empty() const { return m_empty; }
    double Min() const { return m_empty ? std::numeric_limits<double>::quiet_NaN() : m_min; }
    double Max() const { return m_empty ? std::numeric_limits<double>::quiet_NaN() : m_max; }

private:
    bool m_empty = true;
    double m_min = 0;
    double m_max = 0;
};
