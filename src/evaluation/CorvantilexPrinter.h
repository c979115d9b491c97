#pragma once
// The printed measurement protocol: a comment box, the radon chart, one chart
// per climate quantity the instrument measures, the alpha spectrum with its
// regions and a results box, each block sized by a per-instrument table of
// page fractions and moved whole to the next page when it does not fit; every
// page ends with a footer line. Everything is drawn through the PrintCanvas
// interface, so the layout runs and is tested without a display.

#include "GlobalDefinitions.h"
#include "PrintCanvas.h"

#include <QString>

#include <functional>
#include <string>

class TSharedData;

// Fractions of the page frame (heights of the frame height, widths of the
// frame width), in the order of the layout table's columns.
struct TPageLayout {
    Real RadonChartHeight = 0;
    Real ClimateChartHeight = 0;
    Real SpectrumHeight = 0;
    Real CommentHeight = 0;
    Real ResultsHeight = 0;
    Real FirstBlockTop = 0;
    Real BlockGap = 0;
    Real ChartWidth = 0;
    Real BoxWidth = 0;
    bool operator==(const TPageLayout&) const = default;
};

// Copies the table row of the instrument into layout; leaves it untouched
// for a family or type without a row.
void GetPageLayout(Byte family, Byte deviceType, TPageLayout& layout);

// The page geometry of a job in device pixels.
struct TProtocolFrame {
    int Left = 0, Right = 0, Top = 0, Bottom = 0;
    int Width = 0, Height = 0;
    int ChartLeft = 0, ChartWidth = 0;
    int BoxLeft = 0, BoxWidth = 0;
    Word BlockGap = 0;
    // Bottom of the (not yet placed) block before the first one.
    int FirstLine = 0;
};
TProtocolFrame ComputeProtocolFrame(const TCanvasRect& clip, const TPageLayout& layout);

// The radon quantity the protocol shows (1 radon, 2 fast radon, 3 thoron,
// 4 radon EEC, 5 radon PAEC, 6 thoron PAEC): the first one the chart shows
// that the instrument measures (the series list marks quantities visible
// whether measured or not); when none is shown, the first one measured
// without error bars; radon when the instrument measures none of them.
struct TPrintedQuantity {
    int Quantity = 1;
    bool ErrorBars = false;
};
TPrintedQuantity SelectPrintedQuantity(const TMetaList& metaList, const TValidityArray& measured);

class TPrinterWindow {
public:
    // printer and dialog are not owned and must outlive this object.
    TPrinterWindow(PrintCanvas& printer, PrintDialog& printDialog);

    QString Caption() const;

    // Asks for the protocol comment, then (for a valid data set) for the
    // printer, and prints one document. Cancelling either question prints
    // and shows nothing. A printer failure aborts the job and propagates.
    // SmoothedTrack is accepted for the callers' sake; no smoothed curve is
    // printed.
    void ProtocolPrint(const std::string& PrintFileName, const TSharedData& ExtMeasData,
                       const TIntegralData& IntegralData, const TSmoothedTrack& SmoothedTrack);

    // The clock that stamps the footer (the current local time by default).
    void SetClock(std::function<TDateTime()> clock) { m_clock = std::move(clock); }

private:
    PrintCanvas& m_printer;
    PrintDialog& m_printDialog;
    std::function<TDateTime()> m_clock;
};
