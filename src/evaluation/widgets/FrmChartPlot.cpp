// The points of one series of the chart frame, and the chart's time unit.

#include "FrmChartPlot.h"

#include "FrmChartShared.h"

#include <cmath>

using namespace FrmChartShared;

bool TChartSeries::IsNull(int i) const
{
    return i < 0 || i >= int(Y.size()) || std::isnan(Y[std::size_t(i)]);
}

double ChartSeconds(TDateTime t) { return DaysToSeconds(t); }
TDateTime ChartDays(double seconds) { return DaysToSeconds.Inverse(seconds); }
