// The chart frame with a full data set: 65,535 Pellix records with every
// series shown. Times one full replot, one cursor move (annotation and the
// cursor layer, no full replot) and one cursor move that redraws a visible
// spectrum window through a stand-in for the main window.
#include "BenchUtil.h"
#include "FrmChart.h"
#include "PhysicalUnits.h"
#include "RawDataBuilders.h"
#include "SeriesDescriptions.h"
#include "SharedData.h"
#include "SpectrumDisplay.h"
#include "uTagLabel.h"

#include <benchmark/benchmark.h>
#include <qcustomplot.h>

#include <QApplication>
#include <cstdlib>

namespace {

// Set in main once the frame holds data and has drawn; the benchmark functions reach the frame
// only through it.
TChartFrame* g_frame = nullptr;
// Advances on every move so that successive moves land on different x positions.
int g_step = 0;

// Does what the main window does on ChartIndexChanged.
class SpectrumStub : public ISignalToMain {
public:
    SpectrumStub(TSharedData& data, TChartFrame& frame, TSpectrumWindow& window)
        : m_data(data), m_frame(frame), m_window(window)
    {
    }
    void IntegrationSetChanged(TSenderHandle) override {}
    void ChartIndexChanged(TSenderHandle) override
    {
        // The shared data is given the frame's chart index plus its campaign start index, not the
        // frame's index alone.
        m_data.SetChartIndex(m_frame.ChartIndex() + m_frame.CampaignStartIndex());
        m_window.ShowSpectrum(false, m_data);
        // Immediate refresh, so the drawing falls inside the timed call rather than being queued.
        m_window.chtSpectrum->replot(QCustomPlot::rpImmediateRefresh);
    }
    void CampaignSelected(TSenderHandle) override {}
    void MetaListChanged(TSenderHandle) override {}
    void PrepareReportImages(TSenderHandle) override {}
    void SaveDataFile(TSenderHandle) override {}

private:
    TSharedData& m_data;
    TChartFrame& m_frame;
    TSpectrumWindow& m_window;
};

void Replot() { g_frame->chtMain->replot(QCustomPlot::rpImmediateRefresh); }

void CursorMove()
{
    const QRect plot = g_frame->PlotRect();
    // x stays 5 px inside each edge. With a width of 1010 the modulus is 1000: step 0 gives
    // left+5, step 1 left+42, step 28 (1036 % 1000 = 36) left+41. std::max keeps the modulus at
    // least 1 for plots 10 px wide or less.
    const int x = plot.left() + 5 + (g_step++ * 37) % std::max(1, plot.width() - 10);
    g_frame->chtMainMouseMove(Qt::NoModifier, Qt::NoButton, x, plot.center().y());
    // repaint draws at once, unlike update, so the painting is part of the measured move.
    g_frame->lblAnno->repaint();
    g_frame->chtMain->repaint();
}

void CursorToSpectrum()
{
    CursorMove();
    // In the figure run this comes after SetSignalTarget(&stub), so the flushed index change
    // reaches the stub and its spectrum redraw.
    g_frame->FlushChartIndexSignal();
}

void BM_Replot(benchmark::State& state)
{
    for (auto _ : state) Replot();
}
void BM_CursorMove(benchmark::State& state)
{
    for (auto _ : state) CursorMove();
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    TPhysicalUnits units;
    SetPhysicalUnits(0, units);
    TCorvantilexBasicData raw = RawData::Generated(2, 4, 65535, 10);
    TSharedData shared;
    shared.CalculateMeasurementData(units, &raw);
    shared.SetMetaList(BuildMetaList(shared.MeasurementData()));
    shared.SetStartIndex(0);
    // The campaign starts at record 0 and covers every record.
    shared.SetLengthOfCampaign(Integer(shared.MeasurementData().Data.size()));

    TChartFrame frame;
    frame.resize(1200, 700);
    // The check the frame is given always answers true.
    frame.SetForegroundCheck([] { return true; });
    frame.show();
    frame.SetNewFile(true);
    frame.SetExtMeasData(shared);
    // Index 0 is skipped; each later series whose Plot is set is turned on.
    for (int i = 1; i < frame.SeriesCount(); ++i)
        if (frame.Series(i).Plot) frame.SetSeriesActive(i, true);
    frame.RefreshChart();
    // Pending events are handled before anything is timed.
    QApplication::processEvents();
    g_frame = &frame;

    TSpectrumWindow spectrum;
    spectrum.resize(TSpectrumWindow::DesignedWidth, TSpectrumWindow::DesignedHeight);
    spectrum.show();
    SpectrumStub stub(shared, frame, spectrum);

    // Registered here rather than with BENCHMARK, since they need g_frame, which only exists once
    // the frame is loaded.
    benchmark::RegisterBenchmark("ChartReplot", BM_Replot)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ChartCursorMove", BM_CursorMove)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    PrintFigure("chart_load_ms", BestOf(3, [&] {
                    frame.SetNewFile(true);
                    frame.SetExtMeasData(shared);
                }) * 1e3,
                1, "< 100");
    // Series turned on and the chart refreshed again after the load timing, as after the first
    // load, before the replot figure.
    for (int i = 1; i < frame.SeriesCount(); ++i)
        if (frame.Series(i).Plot) frame.SetSeriesActive(i, true);
    frame.RefreshChart();
    PrintFigure("chart_replot_ms", BestOf(5, Replot) * 1e3, 1, "< 60");
    // 50 moves per timed run; the figure is the best run divided by 50, in milliseconds.
    const int n = 50;
    PrintFigure("cursor_move_ms", BestOf(3, [n] {
                    for (int i = 0; i < n; ++i) CursorMove();
                }) / n * 1e3,
                2, "< 8");
    // The stub becomes the target only now, so cursor_move_ms does not include the spectrum
    // redraw.
    frame.SetSignalTarget(&stub);
    PrintFigure("cursor_to_spectrum_ms", BestOf(3, [n] {
                    for (int i = 0; i < n; ++i) CursorToSpectrum();
                }) / n * 1e3,
                2, "< 16");
    return 0;
}
