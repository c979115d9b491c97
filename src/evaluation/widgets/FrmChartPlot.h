#pragma once
// The chart frame's plot and the points of its series.
//
// Times on the time axis are TDateTime days in the series; the plot itself
// works in seconds since 1970 (UTC), see ChartSeconds.

#include "ChartArray.h"
#include "ChartKit.h"
#include "GlobalDefinitions.h"
#include "MeasuredQuantities.h"

#include <QString>

#include <vector>

class QCPAxis;

// The kinds of series the frame builds.
enum class TChartSeriesKind {
    FastLine,   // sIntegrationSet: one point per displayed record, never drawn
    Line,       // value, smoothed and climate lines
    ErrorBars,  // radon error bars
    Area,       // stepped area: integration range, movement, breaks, window
};

// One series of the chart. Points are (X, Y) with X in TDateTime days; a NaN
// Y is a null point (a gap point that breaks the line). Area series hold a
// step from each point to the next; 1.0E19 stands for the full height.
struct TChartSeries {
    QString Name;
    TChartSeriesKind Kind = TChartSeriesKind::Line;
    int Meta = -1;  // meta entry the series belongs to; -1 for sIntegrationSet
    // Series with the same numbers share them (see TChartArray).
    TChartArray X;
    TChartArray Y;
    TChartArray Err;  // error bars: absolute error of each point
    bool Active = true;
    bool InLegend = false;
    QString LegendText;
    TRgb Colour{};
    QCPAxis* ValueAxis = nullptr;
    bool Hatched = false;
    int Transparency = 0;
    int LineWidth = 1;
    bool Curve = false;       // drawn smoothed (a smoothing period is chosen)
    bool MarksVisible = false;
    int SmoothingPeriod = 1;  // smoothed radon series
    int SourceIdx = -1;       // smoothed radon series: its value series
    QCPAbstractPlottable* Plot = nullptr;  // nullptr: never drawn
    bool PointsInPlot = false;  // a line's graph holds the points above

    int Count() const { return int(X.size()); }
    bool IsNull(int i) const;
};

// Chart seconds (UTC, since 1970) of a TDateTime, and back.
double ChartSeconds(TDateTime t);
TDateTime ChartDays(double seconds);

// The chart's plot: a change of data or size is drawn by one replot once
// the events of the change (layouts, resizes) are through, and never while
// the plot is hidden; a paint that comes first draws it then.
class TChartPlot : public ChartKit::TDeferredPlot {
public:
    using TDeferredPlot::TDeferredPlot;
};
