// Text export of a full data set (65,535 records of a Pellix with a
// spectrum). Prints
//   figure text_export_ratio: export time / time to write the same bytes
//                             unformatted through the same kind of file
//   figure text_export_mb_per_s: export throughput
#include "AsciiExport.h"
#include "BenchUtil.h"
#include "Format.h"
#include "PhysicalUnits.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// Pairs the records with the totals, since the export takes both: the totals for its summary and
// the records for its rows.
struct DataSet {
    TMeasurementData data;
    TIntegralData total;
};

const DataSet& FullSet()
{
    // Built once, on the first call, by this lambda; later calls return the same object, so only
    // the first caller pays for the 65,535 records.
    static const DataSet set = [] {
        DataSet s;
        TMeasurementData& d = s.data;
        d.Valid = true;
        d.Header.DeviceFamily = 2;
        d.Header.DeviceType = 4;
        d.Header.DeviceNumber = 40123;
        SetPhysicalUnits(0, d.RelatedUnitSettings);
        auto& flags = d.SensorValidityMatrix.FValidityArray;
        flags[viRadon] = flags[viRadonFast] = flags[viThoron] = true;
        flags[viMovement] = flags[viTemperature] = flags[viHumidity] = flags[viPressure] = true;
        d.SensorValidityMatrix.NumberOfValidROI = 4;
        d.SensorValidityMatrix.SpectrumValid = true;
        d.SensorValidityMatrix.IntervalSpectrumValid = true;
        const int n = 65535;
        d.Data.resize(n);
        // The spectra live in the raw records, as after an evaluation.
        auto raw = std::make_shared<std::vector<TCorvantilexBasicDataRecord>>(std::size_t(n));
        TRealTime t{0, 0, 0, 1, 1, 2023};
        for (int i = 0; i < n; ++i) {
            TMeasurementRecord& r = d.Data[std::size_t(i)];
            // Each record is ten minutes after the one before, on a calendar of 28-day months with
            // the year fixed; for example i = 200 gives 2000 minutes, so day 1, minute 20, hour 9,
            // Day 2, Month 1.
            const int minutes = i * 10;
            const int day = minutes / 1440;
            t.Min = Word(minutes % 60);
            t.Hour = Word(minutes / 60 % 24);
            t.Day = Word(1 + day % 28);
            t.Month = Word(1 + day / 28 % 12);
            r.SampleTimeStamp = t;
            r.SampleInterval = 10;
            r.RadonValues.Radon = 150.0 + (i % 997) * 0.37;
            r.RadonValues.RadonError = 8.0 + (i % 13) * 0.5;
            r.RadonValues.RadonFast = 140.0 + (i % 991) * 0.41;
            r.RadonValues.RadonFastError = 9.5 + (i % 7);
            r.RadonValues.Thoron = 3.0 + (i % 31) * 0.7;
            r.RadonValues.ThoronError = i % 5 == 0 ? -1.0 : 40.0 + i % 9;
            r.Temp = 18.0 + (i % 50) * 0.13;
            r.rH = 40.0 + (i % 30);
            r.Pres = 990.0 + (i % 40) * 0.9;
            r.InvalidIntervals = i % 17 == 0 ? 1 : 0;
            for (int k = 0; k < 4; ++k) r.CountSums[std::size_t(k)] = 100 + (i * 7 + k * 13) % 900;
            for (int ch = 0; ch < 38; ++ch) (*raw)[std::size_t(i)].Spectrum[std::size_t(ch)] = (i + ch * 31) % 400;
        }
        d.PairRawRecords(raw);
        d.NumberOfRecords = Word(n);
        TIntegralData& tot = s.total;
        tot.RelatedUnitSettings = d.RelatedUnitSettings;
        tot.LeftIndex = 0;
        // The totals span every record, from index 0 to 65,534.
        tot.RightIndex = Word(n - 1);
        tot.NumberOfSamples = n;
        tot.TotalSampleTime = n * 10;
        tot.RadonAverage = 333.3;
        tot.RadonAverageError = 1.2;
        tot.RadonExposure = 3.6e6;
        tot.ThoronAverageError = -1;
        tot.SumSpectrum.Size = 38;
        tot.StartTestString = "2023-01-01 00:00";
        tot.EndTestString = "2024-04-18 08:30";
        return s;
    }();
    return set;
}

QTemporaryDir& Dir()
{
    // One temporary folder for the whole run, shared by the export and the plain write.
    static QTemporaryDir dir;
    return dir;
}

QString ExportPath()
{
    // Every export overwrites this one file, so whatever reads it afterwards gets the bytes of the
    // latest export.
    return Dir().filePath(QStringLiteral("export.txt"));
}

void Export()
{
    const DataSet& s = FullSet();
    // A failed export is only printed; timing goes on.
    if (!WriteAsciiExport(ExportPath(), QStringLiteral("/data/bench.qdx"), QStringLiteral("bench"), s.total, s.data))
        std::fprintf(stderr, "export failed\n");
}

// The same bytes written the way the export writes them (temporary file,
// 1 MiB blocks, commit), with no formatting at all.
void RawWrite(const QByteArray& bytes)
{
    QSaveFile f(Dir().filePath(QStringLiteral("raw.txt")));
    if (!f.open(QIODevice::WriteOnly)) return;
    // The bytes go out in 1 MiB pieces, the last one shorter: 2.5 MiB is written as 1, 1 and 0.5
    // MiB.
    const qint64 block = 1 << 20;
    for (qint64 pos = 0; pos < bytes.size(); pos += block)
        f.write(bytes.constData() + pos, std::min(block, bytes.size() - pos));
    // The file only takes its final name on commit, as with the export's own file.
    f.commit();
}

// Times `runs` calls and returns the middle one after sorting; with 7 runs that is the fourth
// fastest. `runs` must be at least 1, or `t[0]` reads an empty vector.
template <typename F>
double MedianSeconds(F&& f, int runs)
{
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const auto a = std::chrono::steady_clock::now();
        f();
        const auto b = std::chrono::steady_clock::now();
        t.push_back(std::chrono::duration<double>(b - a).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

void BM_TextExport(benchmark::State& state)
{
    // Builds the data before the timed loop, so no iteration pays for it.
    FullSet();
    for (auto _ : state) Export();
}
BENCHMARK(BM_TextExport)->Unit(benchmark::kMillisecond);

void BM_RawWrite(benchmark::State& state)
{
    // One export first, read back, so the plain write writes exactly the bytes the export
    // produces.
    Export();
    QFile f(ExportPath());
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    for (auto _ : state) RawWrite(bytes);
}
BENCHMARK(BM_RawWrite)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The format settings are fixed before any export, so the benchmarks and the figures below
    // format numbers alike.
    SetFormatSettings(InvariantFormatSettings());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The data and one export come first, so the bytes exist and the timed runs include neither
    // the build nor a first export.
    FullSet();
    Export();
    QFile f(ExportPath());
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    f.close();
    const int runs = 7;
    const double exportSeconds = MedianSeconds(Export, runs);
    const double rawSeconds = MedianSeconds([&] { RawWrite(bytes); }, runs);
    // Megabytes of 10^6 bytes, as in the printed throughput: 52,000,000 bytes count as 52.0 MB.
    const double mb = double(bytes.size()) / 1.0e6;
    std::printf("text export: %.1f MB, export %.1f ms, raw write %.1f ms\n", mb, exportSeconds * 1e3, rawSeconds * 1e3);
    // How many times longer the export takes than writing its bytes unformatted; 1.0 would mean
    // formatting adds nothing.
    PrintFigure("text_export_ratio", exportSeconds / rawSeconds, 2, "< 5");
    PrintFigure("text_export_mb_per_s", mb / exportSeconds, 1, "none");
    return 0;
}
