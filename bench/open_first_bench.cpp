// A 65,535-record file opened as a user opens it: a fresh process builds
// the program's own main window and single windows the way the program does
// (instrument list with its engine, calculation frame, dock panel, footer,
// docked spectrum window; offscreen), shows it and lets it settle, then
// opens the file; the time runs until the last chart replot after the open
// has finished. The same process then counts the replots of that open,
// reports its peak resident memory, times window resizes until their replot
// has finished and counts the replots of each plot when the spectrum window
// is switched on and off with Ctrl+P, pressed as a user presses it: through
// the window system, while the chart holds the focus.
//
// The parent process writes the file and starts the measuring process three
// times (a first open is only first once per process); the open figure is
// the best time, and the most replots and memory seen. Every resize of
// every process is timed: the resize figure is their median, printed with
// its spread and the machine's load while the processes ran.
#include "BenchUtil.h"
#include "FakePrompts.h"
#include "FrmChart.h"
#include "InstrumentList.h"
#include "MainWindow.h"
#include "OlderFileFormats.h"
#include "ProgramEntry.h"
#include "RawDataBuilders.h"
#include "SeedSettings.h"
#include "SpectrumDisplay.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QProcess>
#include <QTest>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// CPU time of this thread: on a loaded machine the wall-clock figures also
// count the time other processes held the cores.
double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// Counts the chart's replots and notes when the last one ended.
struct ReplotWatch {
    int count = 0;
    Clock::time_point last{};
    double lastCpuMs = 0;  // this thread's CPU time at the end of the last replot
    QTimer* quiet = nullptr;
};

// Runs the event loop until nothing was replotted for quietMs. Returns the
// end of the last replot (the caller set watch.last to its start).
Clock::time_point Settle(ReplotWatch& watch, int quietMs = 400)
{
    QEventLoop loop;
    QTimer quiet;
    quiet.setSingleShot(true);
    quiet.setInterval(quietMs);
    QObject::connect(&quiet, &QTimer::timeout, &loop, &QEventLoop::quit);
    watch.quiet = &quiet;
    quiet.start();
    loop.exec();
    watch.quiet = nullptr;
    return watch.last;
}

// Resident and peak resident memory now (MB), for tracing.
void TraceMemory(const char* when)
{
    if (!std::getenv("CVX_BENCH_TRACE")) return;
    double rss = 0, hwm = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            long kb = 0;
            if (std::sscanf(line, "VmRSS: %ld", &kb) == 1) rss = kb / 1024.0;
            if (std::sscanf(line, "VmHWM: %ld", &kb) == 1) hwm = kb / 1024.0;
        }
        std::fclose(f);
    }
    double huge = 0;
    if (FILE* f = std::fopen("/proc/self/smaps_rollup", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            long kb = 0;
            if (std::sscanf(line, "AnonHugePages: %ld", &kb) == 1) huge = kb / 1024.0;
        }
        std::fclose(f);
    }
    const struct mallinfo2 m = mallinfo2();
    std::fprintf(stderr, "memory %s: rss %.1f MB, peak %.1f MB, huge pages %.1f MB, heap %.1f MB in use of %.1f MB\n",
                 when, rss, hwm, huge, double(m.uordblks + m.hblkhd) / 1048576.0, double(m.arena + m.hblkhd) / 1048576.0);
}

double PeakRssMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

int Child(const QString& file, int argc, char** argv)
{
    QApplication app(argc, argv);
    FakePrompts prompts;
    // As the program's entry: the list never waits for the service.
    InstrumentList::SetRepliesAwaitedByDefault(false);
    std::unique_ptr<TProgramServices> services = CreateProgramServicesShowingFirst();
    TMainWindow& window = *services->MainWindow;
    window.resize(1200, 800);
    ReplotWatch watch;
    window.show();
    // The single windows, the instrument list and the chart page follow the
    // first frame.
    for (int i = 0; i < 3000 && !services->SpectrumWindow; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    if (!services->SpectrumWindow || !window.FrmChart) return 3;
    QObject::connect(window.FrmChart->chtMain, &QCustomPlot::afterReplot, [&watch] {
        ++watch.count;
        watch.last = Clock::now();
        watch.lastCpuMs = ThreadCpuMs();
        if (std::getenv("CVX_BENCH_TRACE")) std::fprintf(stderr, "replot %d at %.1f\n", watch.count, Ms(watch.last.time_since_epoch()));
        if (watch.quiet) watch.quiet->start();
    });
    Settle(watch);

    TraceMemory("before the open");
    watch.count = 0;
    const auto t0 = Clock::now();
    const double cpu0 = ThreadCpuMs();
    watch.last = t0;
    watch.lastCpuMs = cpu0;
    if (std::getenv("CVX_BENCH_TRACE")) std::fprintf(stderr, "open at %.1f\n", Ms(t0.time_since_epoch()));
    if (!window.OpenFile(file, false)) return 2;
    if (std::getenv("CVX_BENCH_TRACE")) std::fprintf(stderr, "open returned at %.1f\n", Ms(Clock::now().time_since_epoch()));
    TraceMemory("after OpenFile");
    const auto end = Settle(watch);
    std::printf("open_first_ms %.3f\n", Ms(end - t0));
    std::printf("open_first_cpu_ms %.3f\n", watch.lastCpuMs - cpu0);
    std::printf("open_replots %d\n", watch.count);
    std::printf("open_peak_rss_mb %.3f\n", PeakRssMb());
    TraceMemory("after the replot");

    // Each resize is timed on its own; a resize that drew more than once
    // says so (resize_replots).
    const QSize sizes[] = {QSize(1100, 760), QSize(1200, 800)};
    int resizeReplots = 0;
    for (int i = 0; i < 12; ++i) {
        watch.count = 0;
        const auto r0 = Clock::now();
        const double rcpu0 = ThreadCpuMs();
        watch.last = r0;
        watch.lastCpuMs = rcpu0;
        window.resize(sizes[i % 2]);
        const auto rend = Settle(watch, 250);
        resizeReplots = std::max(resizeReplots, watch.count);
        if (watch.count > 0) {
            std::printf("resize_replot_ms %.3f\n", Ms(rend - r0));
            std::printf("resize_replot_cpu_ms %.3f\n", watch.lastCpuMs - rcpu0);
        }
    }
    std::printf("resize_replots %d\n", resizeReplots);

    // Ctrl+P on and off. A switch changes both plots when it opens the
    // spectrum (the chart narrows beside it) and the chart alone when it
    // closes it: each plot that changes is drawn once, the closed spectrum
    // not at all. The keys go through the window system to the chart, which
    // has the focus once the mouse has passed over it.
    window.activateWindow();
    for (int i = 0; i < 500 && QApplication::activeWindow() != &window; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    window.FrmChart->chtMain->setFocus(Qt::MouseFocusReason);
    if (!window.FrmChart->chtMain->hasFocus()) return 5;
    Settle(watch, 250);
    int spectrumReplots = 0;
    QObject::connect(services->SpectrumWindow->chtSpectrum, &QCustomPlot::afterReplot, [&] {
        ++spectrumReplots;
        watch.last = Clock::now();
        if (std::getenv("CVX_BENCH_TRACE")) std::fprintf(stderr, "spectrum replot %d\n", spectrumReplots);
        if (watch.quiet) watch.quiet->start();
    });
    for (int i = 0; i < 4; ++i) {
        const bool on = i % 2 == 0;
        watch.count = 0;
        spectrumReplots = 0;
        QTest::keyClick(window.windowHandle(), Qt::Key_P, Qt::ControlModifier);
        Settle(watch, 250);
        if (window.SpectrumVisible() != on) return 4;
        std::printf("switch_chart_replots %d\n", watch.count);
        std::printf("switch_spectrum_%s_replots %d\n", on ? "on" : "off", spectrumReplots);
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) return Child(QString::fromLocal8Bit(argv[2]), argc, argv);

    // Settings and data folders of this run stay in a folder of their own.
    QTemporaryDir home;
    UseHomeIn(home.path());
    QCoreApplication app(argc, argv);
    // Settings as the wizard leaves them, and the registration service's
    // package on the engine's path, as an installed service provides it.
    if (!SeedUserSettings(QDir(home.path()), QStringLiteral("localhost"), QStringLiteral("8008"))) return 1;
    if (QDir(QStringLiteral(CVX_STANDIN_PY_DIR)).exists()) setenv("PYTHONPATH", CVX_STANDIN_PY_DIR, 1);
    const QString file = QDir(home.path()).filePath(QStringLiteral("QTX5000--bench.qdx"));
    if (WriteQdxFile(file, RawData::Generated(2, 4, 65535, 10)) != 0) return 1;
    // For profiling the measuring process alone: the file under a name of
    // one's own, and nothing measured.
    // The settings folder is kept too and named: run "--child <file>" with
    // HOME, XDG_CONFIG_HOME and XDG_DATA_HOME set as printed.
    if (const char* keep = std::getenv("CVX_BENCH_KEEP_FILE")) {
        home.setAutoRemove(false);
        std::printf("HOME=%s XDG_CONFIG_HOME=%s/config XDG_DATA_HOME=%s/share\n", qPrintable(home.path()),
                    qPrintable(home.path()), qPrintable(home.path()));
        return QFile::copy(file, QString::fromLocal8Bit(keep)) ? 0 : 1;
    }

    double openMs = 1e300, rss = 0, openCpu = 1e300;
    int replots = 0, resizeReplots = 0;
    std::vector<double> resizeMs, resizeCpu;
    // Per plot and switch, the fewest and the most replots seen.
    struct Range {
        int min = 1 << 30, max = -1;
        void Add(int v)
        {
            min = std::min(min, v);
            max = std::max(max, v);
        }
    } chartSwitch, spectrumOn, spectrumOff;
    double load[3] = {};
    double loadBefore = 0;
    if (getloadavg(load, 1) == 1) loadBefore = load[0];
    for (int run = 0; run < 3; ++run) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), file});
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            std::fprintf(stderr, "measuring process failed (%d)\n", p.exitCode());
            PrintFigure("open_first_ms", 0, 0, "< 150; failed");
            return 1;
        }
        for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() != 2) continue;
            const double v = parts[1].toDouble();
            if (parts[0] == "open_first_ms") openMs = std::min(openMs, v);
            else if (parts[0] == "open_replots") replots = std::max(replots, int(v));
            else if (parts[0] == "open_peak_rss_mb") rss = std::max(rss, v);
            else if (parts[0] == "resize_replot_ms") resizeMs.push_back(v);
            else if (parts[0] == "open_first_cpu_ms") openCpu = std::min(openCpu, v);
            else if (parts[0] == "resize_replot_cpu_ms") resizeCpu.push_back(v);
            else if (parts[0] == "resize_replots") resizeReplots = std::max(resizeReplots, int(v));
            else if (parts[0] == "switch_chart_replots") chartSwitch.Add(int(v));
            else if (parts[0] == "switch_spectrum_on_replots") spectrumOn.Add(int(v));
            else if (parts[0] == "switch_spectrum_off_replots") spectrumOff.Add(int(v));
        }
    }
    double loadAfter = 0;
    if (getloadavg(load, 1) == 1) loadAfter = load[0];
    // One replot per switch for each plot that changes: the chart on every
    // switch, the spectrum when it opens; none for the closed spectrum. A
    // plot that was not drawn, or drawn more than once, counts against it.
    int switchReplots = std::max({chartSwitch.max, spectrumOn.max, spectrumOff.max});
    if (chartSwitch.min < 1 || spectrumOn.min < 1 || spectrumOff.max > 0) switchReplots = -1;
    std::printf("spectrum switch replots per plot: chart %d..%d, spectrum opening %d..%d, spectrum closing %d..%d\n",
                chartSwitch.min, chartSwitch.max, spectrumOn.min, spectrumOn.max, spectrumOff.min, spectrumOff.max);
    std::printf("resizes timed: %zu, replots per resize at most %d; load average (1 min) %.1f before, %.1f after, "
                "on %d cores\n",
                resizeMs.size(), resizeReplots, loadBefore, loadAfter, QThread::idealThreadCount());
    PrintFigure("open_first_ms", openMs, 1, "< 150");
    PrintFigure("open_replots", replots, 0, "1");
    PrintFigure("open_peak_rss_mb", rss, 1, "< 125");
    PrintSpread("resize to replot, ms", resizeMs, 1);
    PrintSpread("resize to replot, main thread CPU ms", resizeCpu, 1);
    PrintFigure("resize_replot_ms", resizeMs.empty() ? 1e300 : Median(resizeMs), 1, "< 15");
    // Replots of each plot that changes per switch (-1: a plot was not drawn,
    // or the closed spectrum was).
    PrintFigure("spectrum_switch_replots", switchReplots, 0, "1 per plot");
    // The same in the main thread's CPU time (what they cost on an idle machine).
    PrintFigure("open_first_cpu_ms", openCpu, 1, "none");
    PrintFigure("resize_replot_cpu_ms", resizeCpu.empty() ? 1e300 : Median(resizeCpu), 1, "none");
    PrintFigure("bench_load_average", std::max(loadBefore, loadAfter), 1, "none");
    return 0;
}
