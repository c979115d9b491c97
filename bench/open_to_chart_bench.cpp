// From a data file to the drawn chart: the main window opens a 65,535-record
// Pellix type 4 file, evaluates it, fills the chart and calculation pages and
// replots the chart once (offscreen). Also times the open and evaluation
// alone, without any window.
#include "BenchUtil.h"
#include "FakePrompts.h"
#include "FrmChart.h"
#include "MainController.h"
#include "MainWindow.h"
#include "OlderFileFormats.h"
#include "RawDataBuilders.h"

#include <benchmark/benchmark.h>
#include <qcustomplot.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>

namespace {

TMainWindow* g_window = nullptr;
QString g_file;

void OpenToChart()
{
    g_window->OpenFile(g_file, false);
    g_window->FrmChart->chtMain->replot(QCustomPlot::rpImmediateRefresh);
}

void OpenAndEvaluate()
{
    TMainController c;
    c.OpenFile(g_file, false);
}

void BM_OpenToChart(benchmark::State& state)
{
    for (auto _ : state) OpenToChart();
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Settings and data folders of this run stay in a folder of their own.
    QTemporaryDir home;
    UseHomeIn(home.path());
    QApplication app(argc, argv);
    FakePrompts prompts;

    g_file = QDir(home.path()).filePath(QStringLiteral("QTX5000--bench.qdx"));
    if (WriteQdxFile(g_file, RawData::Generated(2, 4, 65535, 10)) != 0) return 1;

    TMainWindow window;
    window.resize(1200, 800);
    window.show();
    QApplication::processEvents();
    g_window = &window;

    benchmark::RegisterBenchmark("OpenToChart", BM_OpenToChart)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    PrintFigure("open_to_chart_ms", BestOf(3, OpenToChart) * 1e3, 1, "< 250");
    PrintFigure("open_evaluate_ms", BestOf(3, OpenAndEvaluate) * 1e3, 1, "< 120");
    return 0;
}
