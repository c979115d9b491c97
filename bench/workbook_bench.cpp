// Filling the default report template and appending a measuring-data sheet
// of 16,384 rows x 39 columns: our workbook layer against openpyxl doing the
// same in the same run, and our peak memory. Then one whole report of 65,535
// records from the .xlsx template and from the same template as .ods
// (filled through LibreOffice): report_xlsx_s and report_ods_s. Last, a
// report of 2,300 periods: report_2300_periods_s.
#include "BenchUtil.h"
#include "CorvantilexTimeConversions.h"
#include "DateUtils.h"
#include "FakePrompts.h"
#include "PhysicalUnits.h"
#include "RawDataBuilders.h"
#include "SharedData.h"
#include "TempFolder.h"
#include "Workbook.h"
#include "WorkbookConversion.h"
#include "WorkbookReport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr int Rows = 16384;
constexpr int Cols = 39;
const QString Template = QStringLiteral(CVX_BIN_DIR "/Templates/tmp-report.xlsx");
double g_bestSeconds = 1e9;

void FillReport(const QString& out)
{
    Workbook wb;
    wb.Load(Template);
    wb.Replace("$TITLE", CellValue::MakeText("Benchmark"));
    wb.Replace("$START", CellValue::MakeDateTime(DateUtils::EncodeDate(2024, 1, 1)));
    wb.BeginRepeat({"$ROW_START", "$ROW_222AVG"});
    for (int i = 0; i < 3; ++i) {
        wb.NextRepeat();
        wb.ReplaceInRepeat("$ROW_222AVG", CellValue::MakeNumber(100 + i));
    }
    wb.EndRepeat();
    SheetWriter& s = wb.AddSheet("Measuring data");
    const double t0 = DateUtils::EncodeDate(2024, 1, 1);
    for (int r = 0; r < Rows; ++r) {
        s.AddRow();
        s.AddNumber(r, 0);
        s.AddDateTime(t0 + r / 144.0);
        for (int c = 2; c < Cols; ++c) s.AddNumber(r * 0.5 + c, 1);
    }
    wb.Save(out);
}

void BM_FillAndAppend(benchmark::State& state)
{
    const QString out = NewTempFileName("bench-", ".xlsx");
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        FillReport(out);
        g_bestSeconds = std::min(g_bestSeconds, t.nsecsElapsed() / 1e9);
    }
    QFile::remove(out);
}
BENCHMARK(BM_FillAndAppend)->Iterations(3)->Unit(benchmark::kMillisecond);

// openpyxl: load the same template, append the same sheet, save; timed inside
// Python so the interpreter's start does not count.
double OpenpyxlSeconds()
{
    const QString out = NewTempFileName("bench-py-", ".xlsx");
    const QString script = QStringLiteral(
        "import sys, time, datetime, openpyxl\n"
        "t = time.perf_counter()\n"
        "wb = openpyxl.load_workbook(sys.argv[1])\n"
        "ws = wb.create_sheet('Measuring data')\n"
        "t0 = datetime.datetime(2024, 1, 1)\n"
        "for r in range(%1):\n"
        "    row = [r, t0 + datetime.timedelta(minutes=10 * r)] + [r * 0.5 + c for c in range(2, %2)]\n"
        "    ws.append(row)\n"
        "    for c in range(3, %2 + 1):\n"
        "        ws.cell(row=r + 1, column=c).number_format = '0.0'\n"
        "wb.save(sys.argv[2])\n"
        "print(time.perf_counter() - t)\n")
                               .arg(Rows)
                               .arg(Cols);
    QProcess py;
    py.start("/usr/bin/python3", {"-c", script, Template, out});
    if (!py.waitForFinished(600000) || py.exitCode() != 0) {
        std::fprintf(stderr, "openpyxl failed: %s\n", py.readAllStandardError().constData());
        return -1;
    }
    QFile::remove(out);
    return py.readAllStandardOutput().trimmed().toDouble();
}

// A monitor with a spectrum per record gives the largest appended sheets:
// 65,535 records of measuring data and of spectra, and ten periods.
struct ReportSetup {
    TSharedData shared;
    TResultsGrid grid;
    TReportData data;

    ReportSetup()
    {
        static const TCorvantilexBasicData raw = RawData::Generated(2, 4, 65535);
        TPhysicalUnits si;
        SetPhysicalUnits(0, si);
        shared.CalculateMeasurementData(si, &raw);
        const TMeasurementData& md = shared.MeasurementData();
        const TDateTime first = RealTimeToDateTime(md.Data.front().SampleTimeStamp);
        const TDateTime last = RealTimeToDateTime(md.Data.back().SampleTimeStamp);
        TIntegrationSet periods;
        for (int i = 0; i < 10; ++i) periods.push_back({first + i * (last - first) / 10, first + (i + 0.9) * (last - first) / 10});
        TMetaList meta{};
        meta[0].Name = "sRadon";
        meta[0].isValid = meta[0].Visible = meta[0].ErrorBarsVisible = true;
        shared.SetMetaList(meta);
        shared.SetEvaluationWindow({first - 1.0 / 24, last});
        shared.SetExtendedIntegrSet(periods);
        shared.ReCalculateIntegralData();
        grid.Rebuild(shared.IntegralDataSet(), periods, meta, md.SensorValidityMatrix, md.RelatedUnitSettings);
        data.Meta.Title = "Benchmark";
        data.Meta.FileName = "/data/bench.qdx";
        data.Meta.Start = first;
        data.Meta.End = last;
        data.MeasurementData = &md;
        data.Results = &grid;
        data.EvaluationWindow = {first, last};
        data.DeviceString = "PX0001";
    }

    // Seconds to fill and save a report of `count` periods from `templ`
    // (without the data sheets, which the figures above time); -1 on failure.
    double ReportOfPeriods(int count, const QString& templ, const QString& out)
    {
        const TMeasurementData& md = shared.MeasurementData();
        const TDateTime first = RealTimeToDateTime(md.Data.front().SampleTimeStamp);
        TIntegrationSet periods;
        TIntegralDataSet stats;
        for (int i = 0; i < count; ++i) {
            periods.push_back({first + i / 6.0, first + i / 6.0 + 0.1});
            stats.push_back(shared.IntegralDataSet().front());
        }
        stats.push_back(shared.IntegralDataSet().back());
        TResultsGrid many;
        TMetaList meta{};
        meta[0].Name = "sRadon";
        meta[0].isValid = meta[0].Visible = meta[0].ErrorBarsVisible = true;
        many.Rebuild(stats, periods, meta, md.SensorValidityMatrix, md.RelatedUnitSettings);
        TReportData d = data;
        d.Results = &many;
        return TimedReport(templ, d, false, out);
    }

    // Seconds for one report from `templ` saved as `out`; -1 on failure.
    double Report(const QString& templ, const QString& out) { return TimedReport(templ, data, true, out); }

    double TimedReport(const QString& templ, const TReportData& d, bool withDataSheets, const QString& out)
    {
        FakePrompts prompts;
        prompts.fileAnswers = {out};
        TWorkbookReport report;
        report.SetOpener({});
        QElapsedTimer t;
        t.start();
        const QString saved = report.CreateReport(templ, d, withDataSheets);
        const double seconds = t.nsecsElapsed() / 1e9;
        if (saved != out) {
            for (const auto& m : prompts.messages()) std::fprintf(stderr, "report failed: %s\n", qPrintable(m.text));
            return -1;
        }
        QFile::remove(out);
        return seconds;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);  // before the child runs: our own peak only
    const double peakMb = ru.ru_maxrss / 1024.0;
    const double theirs = OpenpyxlSeconds();
    std::printf("ours %.3f s, openpyxl %.3f s\n", g_bestSeconds, theirs);
    if (theirs > 0) PrintFigure("workbook_vs_openpyxl_ratio", g_bestSeconds / theirs, 4, "< 0.1");
    PrintFigure("workbook_peak_mb", peakMb, 1, "< 100");

    // One run each: LibreOffice's runs take seconds, and its profile is
    // made once, before the timed report (the template's conversion).
    ReportSetup setup;
    const double xlsx = setup.Report(Template, NewTempFileName("bench-report-", ".xlsx"));
    const QString odsTemplate = NewTempFileName("bench-template-", ".ods");
    std::vector<ConversionJob> jobs{{Template, odsTemplate}};
    try {
        OfficeConverter().Convert(jobs, WorkbookFormat::Ods);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "LibreOffice: %s\n", e.what());
    }
    const double ods = jobs[0].converted ? setup.Report(odsTemplate, NewTempFileName("bench-report-", ".ods")) : -1;
    QFile::remove(odsTemplate);
    if (xlsx > 0) PrintFigure("report_xlsx_s", xlsx, 2, "< 10");
    if (ods > 0) PrintFigure("report_ods_s", ods, 2, "< 120");
    // A year of 10-minute records filtered by a weekday office-hours
    // calendar gives about 2,300 periods, each a copy of the template's
    // repeated rows.
    const double periods = setup.ReportOfPeriods(2300, Template, NewTempFileName("bench-report-", ".xlsx"));
    if (periods > 0) PrintFigure("report_2300_periods_s", periods, 2, "< 5");
    return 0;
}
