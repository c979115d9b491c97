// The calculation page under full load. Prints
//   figure integration_cycle_ms  (one answer to IntegrationSetChanged on
//                                 65,535 records and 100 periods: shared data
//                                 periods, window and coefficients, the
//                                 recompute, and the page's properties with
//                                 the grid rebuild)
//   figure results_grid_1000_ms  (the results grid rebuilt for 1,000 periods)
#include "BenchUtil.h"
#include "FrmCalc.h"
#include "ResultsGridWidget.h"
#include "SharedData.h"

#include "CorvantilexTimeConversions.h"
#include "PhysicalUnits.h"
#include "RawDataBuilders.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <map>
#include <memory>

namespace {

// Record count for every set this file generates; Periods spreads its periods over the time these
// records span.
constexpr int Records = 65535;

// Units as SetPhysicalUnits sets them for selector 0, returned by value so each caller gets its
// own.
TPhysicalUnits SI()
{
    TPhysicalUnits u;
    SetPhysicalUnits(0, u);
    return u;
}

// n periods spread evenly over the records, each a little shorter than its
// share so neighbours do not touch.
TIntegrationSet Periods(const TMeasurementData& md, int n)
{
    // Needs at least one record and n above zero: front(), back() and the division rely on both.
    const TDateTime first = RealTimeToDateTime(md.Data.front().SampleTimeStamp);
    const TDateTime last = RealTimeToDateTime(md.Data.back().SampleTimeStamp);
    const double share = (last - first) / n;
    TIntegrationSet p;
    // Period i runs from i to i + 0.9 shares after the first record. With a span of 100 and n =
    // 100, share is 1: period 0 is [0, 0.9] and period 1 is [1, 1.9], so 0.1 of each share stays
    // uncovered between neighbours.
    for (int i = 0; i < n; ++i) p.push_back({first + i * share, first + (i + 0.9) * share});
    return p;
}

// Starts value-initialised. Only the first six entries get a name and the four flags; any later
// entries keep their initial values.
TMetaList AllShown()
{
    TMetaList meta{};
    const char* names[] = {"sRadon", "RadonFast", "sThoron", "RadonEEC", "RadonPAEC", "ThoronPAEC"};
    for (size_t i = 0; i < std::size(names); ++i) {
        meta[i].Name = names[i];
        meta[i].isValid = meta[i].Visible = meta[i].ErrorBarsVisible = meta[i].IntegralVisible = true;
    }
    return meta;
}

// One data set with its page, built once per period count so repeated benchmark runs reuse the
// evaluation instead of redoing it.
struct Setup {
    TSharedData shared;
    TFrameCalc frame;
    TIntegrationSet periods;
    TPeriod window;

    explicit Setup(int periodCount)
    {
        // Static, so it is generated only for the first Setup; every period count then works on
        // the same records.
        static const TCorvantilexBasicData raw = RawData::Generated(2, 4, Records);
        shared.CalculateMeasurementData(SI(), &raw);
        const TMeasurementData& md = shared.MeasurementData();
        // The window starts 1.0/24 before the first record and ends at the last, so every record
        // lies inside it.
        window = {RealTimeToDateTime(md.Data.front().SampleTimeStamp) - 1.0 / 24,
                  RealTimeToDateTime(md.Data.back().SampleTimeStamp)};
        periods = Periods(md, periodCount);
        shared.SetMetaList(AllShown());
        // Signals stay held back while the page is filled, as Cycle also holds them at its start.
        frame.SetAllowSignal(false);
        frame.SetDoseCoefficients({0.4, 6.4, 40});
        frame.SetFilePeriod(window);
        frame.SetEvaluationWindow(window);
        frame.SetExtendedIntegrSet(periods);
    }

    // What the main window does when the page asks for new statistics.
    void Cycle()
    {
        frame.SetAllowSignal(false);
        // The page's periods, window and coefficients go into the shared data before
        // ReCalculateIntegralData, so the recompute works on the page's current choices.
        shared.SetExtendedIntegrSet(frame.extendedIntegrSet());
        shared.SetEvaluationWindow(frame.EvaluationWindow());
        shared.SetDoseCoefficients(frame.DoseCoefficients());
        frame.SetMeasurementData(shared.MeasurementData());
        shared.ReCalculateIntegralData();
        // Results go back to the page only after the recompute; signals are allowed again only
        // once all of them are set.
        frame.SetIntegralDataSet(shared.IntegralDataSet());
        frame.SetMetaList(shared.MetaList());
        frame.SetAllowSignal(true);
    }
};

// Widgets must go before the application object does.
std::map<int, std::unique_ptr<Setup>> g_cache;

// operator[] inserts an empty pointer on first use, which is then filled. Later calls with the
// same count return the same Setup, so benchmarks and the figures in main share its state.
Setup& Cached(int periods)
{
    auto& s = g_cache[periods];
    if (!s) s = std::make_unique<Setup>(periods);
    return *s;
}

void BM_IntegrationCycle(benchmark::State& state)
{
    Setup& s = Cached(int(state.range(0)));
    for (auto _ : state) s.Cycle();
}
BENCHMARK(BM_IntegrationCycle)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_ResultsGrid(benchmark::State& state)
{
    Setup& s = Cached(int(state.range(0)));
    // One Cycle first so the integral set exists. The copy is taken outside the loop, so only
    // SetIntegralDataSet is timed.
    s.Cycle();
    const TIntegralDataSet set = s.shared.IntegralDataSet();
    for (auto _ : state) s.frame.SetIntegralDataSet(set);
}
BENCHMARK(BM_ResultsGrid)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// The parts of a grid rebuild: the cell texts alone, and the bare widget.
void BM_ResultsGridTexts(benchmark::State& state)
{
    Setup& s = Cached(1000);
    s.Cycle();
    // The grid's cell texts built without any widget, to split a rebuild's cost from the widget's.
    TResultsGrid grid;
    const TMeasurementData& md = s.shared.MeasurementData();
    for (auto _ : state)
        grid.Rebuild(s.shared.IntegralDataSet(), s.frame.integrationSet(), s.shared.MetaList(),
                     md.SensorValidityMatrix, md.RelatedUnitSettings);
}
BENCHMARK(BM_ResultsGridTexts)->Unit(benchmark::kMillisecond);

void BM_ResultsGridWidget(benchmark::State& state)
{
    Setup& s = Cached(1000);
    s.Cycle();
    ResultsGridWidget widget;
    const TMeasurementData& md = s.shared.MeasurementData();
    // Periods copied once so the loop times only the widget update.
    const TIntegrationSet periods = s.frame.integrationSet();
    for (auto _ : state)
        widget.SetIntegralDataSet(s.shared.IntegralDataSet(), periods, s.shared.MetaList(), md.SensorValidityMatrix,
                                  md.RelatedUnitSettings);
}
BENCHMARK(BM_ResultsGridWidget)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Offscreen unless the caller chose a platform; it must be set before QApplication is built.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Figures measured again after the benchmarks, each the best of 7 runs, in milliseconds.
    Setup& cycle = Cached(100);
    const double cycleMs = BestOf(7, [&] { cycle.Cycle(); }) * 1e3;
    Setup& grid = Cached(1000);
    grid.Cycle();
    const TIntegralDataSet set = grid.shared.IntegralDataSet();
    const double gridMs = BestOf(7, [&] { grid.frame.SetIntegralDataSet(set); }) * 1e3;
    // Setups, and the widgets they hold, are destroyed here while app still exists.
    g_cache.clear();
    PrintFigure("integration_cycle_ms", cycleMs, 1, "< 80");
    PrintFigure("results_grid_1000_ms", gridMs, 1, "< 30");
    return 0;
}
