// A 16,384-record Pellix download from the simulated instrument until the
// main window's chart shows it (download, hand-over, evaluation, campaign
// box, footer, chart drawn), against the bare download over the same
// connection in the same run. The ratio shows what taking a download onto
// the screen costs on top of the download itself.
#include "BenchUtil.h"

#include "FakePrompts.h"
#include "MainWindow.h"
#include "PellixDownload.h"
#include "PellixSimulator.h"
#include "PlxComProgressWindow.h"
#include "SeedSettings.h"
#include "TcpIpAccess.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kRecords = 16384;
constexpr int kRuns = 5;

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir tmp;
    for (const char* d : {"home", "config", "share", "cache"}) QDir(tmp.path()).mkpath(QString::fromLatin1(d));
    setenv("HOME", QDir(tmp.path()).filePath("home").toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", QDir(tmp.path()).filePath("config").toLocal8Bit().constData(), 1);
    setenv("XDG_DATA_HOME", QDir(tmp.path()).filePath("share").toLocal8Bit().constData(), 1);
    setenv("XDG_CACHE_HOME", QDir(tmp.path()).filePath("cache").toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    FakePrompts prompts;  // no box may wait for a click
    TPlxComProgressWindow progress;  // the download runs with its window, as in the program
    TInstrumentLink link;
    link.PellixProgress = &progress;

    // Settings in the user's store, so the window starts without the first-run wizard.
    if (!SeedUserSettings(QDir(tmp.path()), QStringLiteral("localhost"), QStringLiteral("8008"))) {
        PrintFigure("download_to_chart_ratio", 0, 0, "< 1.3; settings not written");
        return 1;
    }
    PellixSimulator sim;
    {
        auto lock = sim.Lock();
        sim.State().DeviceType = 4;
        sim.State().SoftwareVersion = 3;
        sim.State().Records = PellixSimulator::Generate(kRecords, 10);
    }
    if (!sim.Start() || !TcpConnect(link, QString::fromStdString(sim.Host()), sim.Port())) {
        std::fprintf(stderr, "simulator not reachable\n");
        return 1;
    }

    TMainWindow window;
    window.show();
    QCoreApplication::processEvents();

    bool failed = false;
    const auto bareRun = [&] {
        TCorvantilexBasicData data;
        if (ReadPlxData(link, data) != 0 || data.NumberOfRecords != kRecords) failed = true;
    };
    const auto toChartRun = [&] {
        TCorvantilexBasicData data;
        if (ReadPlxData(link, data) != 0 || data.NumberOfRecords != kRecords) failed = true;
        // What the window does with a valid download.
        window.CloseSpectrumWindow();
        TMainController& c = window.Controller();
        c.SetPeriodResultsAvailable(false);
        c.SetDataSaved(false);
        c.SetActualFileName(QString());
        c.SetDataLoaded(true);
        c.SetIncomingBasicData(std::move(data));
        if (window.UpdateMeasurementData(&window, false) != TUpdateOutcome::Evaluated) failed = true;
        QCoreApplication::processEvents();
        // Drawn, not merely scheduled.
        (void)window.jvpgcntrlMain->grab();
    };
    // Alternated, so a busy moment of the machine hits both alike.
    double bare = 1e300, toChart = 1e300;
    for (int i = 0; i < kRuns; ++i) {
        bare = std::min(bare, BestOf(1, bareRun));
        toChart = std::min(toChart, BestOf(1, toChartRun));
    }
    TcpDisconnect(link);

    if (failed || window.jvpgcntrlMain->isHidden() ||
        window.SharedData().MeasurementData().NumberOfRecords != kRecords) {
        PrintFigure("download_to_chart_ratio", 0, 0, "< 1.3; failed");
        return 1;
    }
    PrintFigure("download_to_chart_ratio", toChart / bare, 3, "< 1.3");
    PrintFigure("download_to_chart_ms", toChart * 1000, 1, "none");
    PrintFigure("download_bare_ms", bare * 1000, 1, "none");
    return 0;
}
