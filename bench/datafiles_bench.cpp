// Data files and record look-ups on the largest data set a file can hold
// (65,535 records).
//
// Figures:
//   qdx_read_ratio   time to read a ".qdx" file with ReadQdxFile divided by
//                    the time to read the same bytes into memory unparsed
//   nearest_index_us time of one GetNearestIndex look-up (record times
//                    converted once beforehand), in microseconds

#include "BenchUtil.h"
#include "CorvantilexTimeConversions.h"
#include "DateUtils.h"
#include "FakePrompts.h"
#include "InstrumentAdapter.h"
#include "OlderFileFormats.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

namespace {

constexpr int RecordCount = 65535;
// Look-ups per timed pass; nearest_index_us divides a whole pass by this.
constexpr int LookupCount = 4096;

// Held on the heap so main can delete it, and its folder, before returning.
QTemporaryDir* g_dir = nullptr;
QString g_qdx;
TMeasurementData g_measurement;
TRecordTimes g_times;
std::vector<TDateTime> g_queries;

// Records follow each other at 10 minutes, each with Counter i and 38 channels holding i + c:
// record 3, channel 5 holds 8.
TCorvantilexBasicData MakeRawSet()
{
    TCorvantilexBasicData d;
    d.Valid = true;
    d.Comment.assign("benchmark");
    d.Data.resize(RecordCount);
    // 65,535 records at 10-minute steps span 655,340 minutes from this start.
    TRealTime t{0, 0, 0, 1, 1, 2020};
    for (int i = 0; i < RecordCount; ++i) {
        auto& r = d.Data[static_cast<std::size_t>(i)];
        r.SampleInterval = 10;
        r.TimeStamp = t;
        r.Counter = i;
        for (int c = 0; c < 38; ++c) r.Spectrum[static_cast<std::size_t>(c)] = i + c;
        t = IncRealTimeMinutes(t, 10);
    }
    d.NumberOfRecords = RecordCount;
    return d;
}

void Prepare()
{
    g_dir = new QTemporaryDir();
    g_qdx = g_dir->filePath("large.qdx");
    const TCorvantilexBasicData raw = MakeRawSet();
    WriteQdxFile(g_qdx, raw);

    // Only timestamps and intervals are filled, which is all TRecordTimes reads here.
    g_measurement.Valid = true;
    g_measurement.Data.resize(RecordCount);
    for (int i = 0; i < RecordCount; ++i) {
        g_measurement.Data[static_cast<std::size_t>(i)].SampleTimeStamp = raw.Data[static_cast<std::size_t>(i)].TimeStamp;
        g_measurement.Data[static_cast<std::size_t>(i)].SampleInterval = 10;
    }
    g_measurement.NumberOfRecords = RecordCount;
    // Times converted once here, so the look-ups time only the search.
    g_times.Build(g_measurement);

    // Fixed seed: every run asks the same queries.
    std::mt19937 rng(7);
    const TDateTime first = g_times.TimeOf(0);
    const TDateTime last = g_times.TimeOf(RecordCount - 1);
    // Queries reach 1.0 beyond each end, so some fall outside the records and exercise both edges.
    std::uniform_real_distribution<double> dist(first - 1.0, last + 1.0);
    for (int i = 0; i < LookupCount; ++i) g_queries.push_back(dist(rng));
}

QByteArray RawRead()
{
    QFile f(g_qdx);
    // An unopened file gives an empty array.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void BM_QdxRead(benchmark::State& state)
{
    for (auto _ : state) {
        TCorvantilexBasicData d;
        benchmark::DoNotOptimize(ReadQdxFile(g_qdx, d));
        benchmark::DoNotOptimize(d.Data.data());
    }
}
BENCHMARK(BM_QdxRead)->Unit(benchmark::kMillisecond);

void BM_QdxRawRead(benchmark::State& state)
{
    for (auto _ : state) {
        QByteArray b = RawRead();
        benchmark::DoNotOptimize(b.data());
    }
}
BENCHMARK(BM_QdxRawRead)->Unit(benchmark::kMillisecond);

// Reads the file once; the removal runs with timing paused, so each timed write makes a new file
// and only the write counts.
void BM_QdxWrite(benchmark::State& state)
{
    TCorvantilexBasicData d;
    ReadQdxFile(g_qdx, d);
    const QString out = g_dir->filePath("written.qdx");
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(out);
        state.ResumeTiming();
        benchmark::DoNotOptimize(WriteQdxFile(out, d));
    }
}
BENCHMARK(BM_QdxWrite)->Unit(benchmark::kMillisecond);

void BM_NearestIndex4096(benchmark::State& state)
{
    for (auto _ : state) {
        for (TDateTime q : g_queries) benchmark::DoNotOptimize(GetNearestIndex(g_times, q));
    }
}
BENCHMARK(BM_NearestIndex4096)->Unit(benchmark::kMicrosecond);

void BM_RecordTimesBuild(benchmark::State& state)
{
    for (auto _ : state) {
        TRecordTimes t(g_measurement);
        benchmark::DoNotOptimize(t.Count());
    }
}
BENCHMARK(BM_RecordTimesBuild)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    FakePrompts prompts;  // no box may wait for an answer
    // Any message box is answered with mrYes.
    prompts.defaultMessageAnswer = mrYes;
    Prepare();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The figures, measured here in the same run.
    const double parsed = BestOf(15, [] {
        TCorvantilexBasicData d;
        ReadQdxFile(g_qdx, d);
        benchmark::DoNotOptimize(d.Data.data());
    });
    const double raw = BestOf(15, [] {
        QByteArray b = RawRead();
        benchmark::DoNotOptimize(b.data());
    });
    const double lookups = BestOf(15, [] {
        for (TDateTime q : g_queries) benchmark::DoNotOptimize(GetNearestIndex(g_times, q));
    });

    // Example: a parse of 12 ms against a raw read of 4 ms prints 3.00. A raw time of zero prints
    // 0 instead of dividing.
    PrintFigure("qdx_read_ratio", raw > 0 ? parsed / raw : 0.0, 2, "< 3");
    // Seconds per pass divided by 4096 and scaled to microseconds per look-up.
    PrintFigure("nearest_index_us", lookups / LookupCount * 1e6, 3, "< 1");
    delete g_dir;
    return 0;
}
