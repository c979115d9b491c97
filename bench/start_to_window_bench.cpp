// Start-up of the program a user starts, against a bare Qt main window: the
// real corvantilex binary and a bare QMainWindow program, each started as a
// fresh process, timed from the start of the process to its first frame on
// screen. A small library loaded into both (FirstFrameProbe) notes the time
// of the first frame and ends the process there. The two are started in
// turns, alternating which goes first, so that both share a busy machine's
// quiet and loud moments; the figure is the ratio of the medians.
//
// The program starts as a user's does: settings in place (no wizard), the
// registration service's Python package on its path, no file argument.
#include "BenchUtil.h"
#include "SeedSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct Start {
    double wallMs = 0;  // process start to first frame
    double cpuMs = 0;   // CPU time of the whole process (all threads) until then
    bool ok = false;
};

long long MonotonicNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

Start StartOnce(const std::string& program, const std::string& frameFile)
{
    Start r;
    std::remove(frameFile.c_str());
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    const long long t0 = MonotonicNs();
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return r;
    int status = 0;
    rusage usage{};
    // A process that never shows a window (a wizard, a crash in a loop) is
    // ended after a minute.
    for (int waited = 0;; ++waited) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        if (done < 0) return r;
        if (waited > 60000) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            return r;
        }
        usleep(1000);
    }
    QFile f(QString::fromStdString(frameFile));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !f.open(QIODevice::ReadOnly)) return r;
    const long long t1 = f.readAll().trimmed().toLongLong();
    if (t1 <= t0) return r;
    r.wallMs = double(t1 - t0) * 1e-6;
    r.cpuMs = (double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec)) * 1e3 +
              (double(usage.ru_utime.tv_usec) + double(usage.ru_stime.tv_usec)) * 1e-3;
    r.ok = true;
    return r;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir home;
    UseHomeIn(home.path());
    {
        QCoreApplication app(argc, argv);
        if (!SeedUserSettings(QDir(home.path()), QStringLiteral("localhost"), QStringLiteral("8008"))) {
            std::fprintf(stderr, "cannot seed the settings\n");
            return 1;
        }
    }
    // The registration service's package, as an installed service provides it.
    if (QDir(QStringLiteral(CVX_STANDIN_PY_DIR)).exists())
        setenv("PYTHONPATH", CVX_STANDIN_PY_DIR, 1);
    const std::string frameFile = (home.path() + "/first_frame").toStdString();
    setenv("CVX_FIRST_FRAME_FILE", frameFile.c_str(), 1);
    setenv("LD_PRELOAD", CVX_FIRST_FRAME_PROBE, 1);

    const std::string program = CVX_BIN_DIR "/corvantilex";
    const std::string bare = CVX_BARE_WINDOW;
    const bool trace = std::getenv("CVX_BENCH_TRACE") != nullptr;
    // One pair first to fill the file cache, not counted.
    StartOnce(program, frameFile);
    StartOnce(bare, frameFile);
    std::vector<double> programMs, bareMs, programCpu, bareCpu;
    constexpr int kPairs = 21;
    for (int i = 0; i < kPairs; ++i) {
        Start p, b;
        if (i % 2 == 0) {
            p = StartOnce(program, frameFile);
            b = StartOnce(bare, frameFile);
        } else {
            b = StartOnce(bare, frameFile);
            p = StartOnce(program, frameFile);
        }
        if (!p.ok || !b.ok) {
            std::fprintf(stderr, "a start failed (program %d, bare window %d)\n", p.ok, b.ok);
            PrintFigure("start_to_window_ratio", 0, 0, "< 1.5; failed");
            return 1;
        }
        if (trace)
            std::fprintf(stderr, "program %.1f ms (CPU %.1f), bare window %.1f ms (CPU %.1f)\n", p.wallMs, p.cpuMs,
                         b.wallMs, b.cpuMs);
        programMs.push_back(p.wallMs);
        bareMs.push_back(b.wallMs);
        programCpu.push_back(p.cpuMs);
        bareCpu.push_back(b.cpuMs);
    }
    PrintFigure("start_to_window_ratio", Median(programMs) / Median(bareMs), 2, "< 1.5");
    // The medians themselves, and the same in CPU time of the whole process.
    PrintFigure("start_program_ms", Median(programMs), 1, "none");
    PrintFigure("start_bare_window_ms", Median(bareMs), 1, "none");
    PrintFigure("start_to_window_cpu_ratio", Median(programCpu) / Median(bareCpu), 2, "none");
    return 0;
}
