// Evaluation speed on full-size data sets (65,535 records): the evaluation
// of a raw set, recomputing the statistics for 1, 100 and 4,096 periods, and
// moving the chart cursor. Prints
//   figure recompute_4096_vs_1_ratio  (4,096-period recompute / 1-period)
//   figure evaluate_us_per_record     (full evaluation time per record)
#include "BenchUtil.h"
#include "SharedData.h"

#include "CorvantilexTimeConversions.h"
#include "PhysicalUnits.h"
#include "RawDataBuilders.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>

namespace {

constexpr int Records = 65535;

struct Kind {
    const char* name;
    Byte family, type;
};
const Kind Kinds[] = {{"pellix4", 2, 4}, {"pellix1", 2, 1}, {"wearix2", 1, 2}};

// Shared, as the program hands its loaded set to the evaluation (which
// then reads the records' spectra from it).
const std::shared_ptr<const TCorvantilexBasicData>& RawSet(int kind)
{
    static std::map<int, std::shared_ptr<const TCorvantilexBasicData>> cache;
    auto it = cache.find(kind);
    if (it == cache.end())
        it = cache
                 .emplace(kind, std::make_shared<const TCorvantilexBasicData>(
                                    RawData::Generated(Kinds[kind].family, Kinds[kind].type, Records)))
                 .first;
    return it->second;
}

TPhysicalUnits SI()
{
    TPhysicalUnits u;
    SetPhysicalUnits(0, u);
    return u;
}

// n periods spread evenly over the records, each a little shorter than its
// share so neighbours do not touch.
TIntegrationSet Periods(const TSharedData& sd, int n)
{
    const auto& d = sd.MeasurementData().Data;
    const TDateTime first = RealTimeToDateTime(d.front().SampleTimeStamp);
    const TDateTime last = RealTimeToDateTime(d.back().SampleTimeStamp);
    const double share = (last - first) / n;
    TIntegrationSet p;
    for (int i = 0; i < n; ++i) p.push_back({first + i * share, first + (i + 0.9) * share});
    return p;
}

std::unique_ptr<TSharedData> Loaded(int kind, int periods)
{
    auto sd = std::make_unique<TSharedData>();
    sd->CalculateMeasurementData(SI(), RawSet(kind));
    const auto& d = sd->MeasurementData().Data;
    sd->SetEvaluationWindow({RealTimeToDateTime(d.front().SampleTimeStamp) - 1,
                             RealTimeToDateTime(d.back().SampleTimeStamp) + 1});
    sd->SetExtendedIntegrSet(Periods(*sd, periods));
    return sd;
}

void BM_CalculateMeasurementData(benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0));
    const auto& raw = RawSet(kind);
    TSharedData sd;
    for (auto _ : state) sd.CalculateMeasurementData(SI(), raw);
    state.SetLabel(Kinds[kind].name);
    state.SetItemsProcessed(state.iterations() * Records);
}
BENCHMARK(BM_CalculateMeasurementData)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_ReCalculateIntegralData(benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0));
    auto sd = Loaded(kind, static_cast<int>(state.range(1)));
    for (auto _ : state) sd->ReCalculateIntegralData();
    state.SetLabel(Kinds[kind].name);
}
BENCHMARK(BM_ReCalculateIntegralData)
    ->ArgsProduct({{0, 1, 2}, {1, 100, 4096}})
    ->Unit(benchmark::kMillisecond);

// 4,096 periods that cover no record: the fixed cost of a period.
void BM_PeriodOverhead(benchmark::State& state)
{
    auto sd = Loaded(1, 1);
    const auto& d = sd->MeasurementData().Data;
    const TDateTime first = RealTimeToDateTime(d.front().SampleTimeStamp);
    TIntegrationSet p;
    for (int i = 0; i < 4096; ++i) p.push_back({first + (i * 16 + 0.4) / 24.0, first + (i * 16 + 0.4) / 24.0});
    sd->SetExtendedIntegrSet(p);
    for (auto _ : state) sd->ReCalculateIntegralData();
}
BENCHMARK(BM_PeriodOverhead)->Unit(benchmark::kMillisecond);

void BM_ChartIndexWrites(benchmark::State& state)
{
    auto sd = Loaded(0, 100);
    sd->ReCalculateIntegralData();
    for (auto _ : state)
        for (int i = 0; i < 10000; ++i) sd->SetChartIndex((i * 6553) % Records);
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ChartIndexWrites)->Unit(benchmark::kMillisecond);

// CPU time this thread spends in f, in seconds.
template <typename F>
double ThreadSeconds(F&& f)
{
    timespec a{}, b{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
    f();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
    return double(b.tv_sec - a.tv_sec) + double(b.tv_nsec - a.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Figures, measured in this run.
    double ratioWorst = 0;
    for (int kind = 0; kind < 3; ++kind) {
        auto one = Loaded(kind, 1);
        auto many = Loaded(kind, 4096);
        // Interleaved and timed in this thread's own CPU time: other
        // processes on a loaded machine take turns with both alike, and a
        // run that waited for a core does not count the wait.
        // Many short turns, each pair in alternating order, so that both
        // sides get the quiet moments of a busy machine alike.
        double t1 = 1e300, t4096 = 1e300;
        for (int run = 0; run < 41; ++run) {
            const auto timeOne = [&] { t1 = std::min(t1, ThreadSeconds([&] { one->ReCalculateIntegralData(); })); };
            const auto timeMany = [&] {
                t4096 = std::min(t4096, ThreadSeconds([&] { many->ReCalculateIntegralData(); }));
            };
            if (run % 2) {
                timeOne();
                timeMany();
            } else {
                timeMany();
                timeOne();
            }
        }
        ratioWorst = std::max(ratioWorst, t4096 / t1);
        if (std::getenv("CVX_BENCH_TRACE")) std::fprintf(stderr, "kind %d: %.3f ms / %.3f ms\n", kind, t1 * 1e3, t4096 * 1e3);
    }
    double usWorst = 0;
    for (int kind = 0; kind < 3; ++kind) {
        TSharedData sd;
        const auto& raw = RawSet(kind);
        const double t = BestOf(5, [&] { sd.CalculateMeasurementData(SI(), raw); });
        usWorst = std::max(usWorst, t * 1e6 / Records);
    }
    PrintFigure("recompute_4096_vs_1_ratio", ratioWorst, 2, "< 1.5");
    PrintFigure("evaluate_us_per_record", usWorst, 3, "< 1");
    return 0;
}
