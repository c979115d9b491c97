// Start-up of the program a user starts, against a bare Qt main window: the
// real corvantilex binary and a bare QMainWindow program, each started as a
// fresh process, timed from the start of the process to its first frame on
// screen. A small library loaded into both (FirstFrameProbe) notes the time
// of the first frame and ends the process there. The two are started in
// turns, alternating which goes first, so that both share a busy machine's
// quiet and loud moments; the figure is the ratio of the medians, and the
// spread of each series is printed beside it, since single starts swing
// widely on a shared machine.
//
// A user's window is drawn by an X server with a window manager: where
// xvfb-run is installed the benchmark runs itself again inside it, with
// openbox managing the windows when it is installed; elsewhere it falls back
// to the offscreen platform. The first line of output names which.
//
// The program starts as a user's does: settings in place (no wizard), the
// registration service's Python package on its path, no file argument.
#include "BenchUtil.h"
#include "SeedSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr const char* kUnderX = "--under-x";
constexpr const char* kGoal = "< 2.2";
// Pairs of starts counted (one more pair before them fills the file cache).
constexpr int kPairs = 31;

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

// Runs `argv` with `env` and waits for it; the child's rusage in `usage`.
// A process that never ends (a wizard, a crash in a loop) is ended after a
// minute. Returns the wait status, or -1 when it could not run.
int SpawnAndWait(char* const argv[], char* const env[], rusage* usage)
{
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, env) != 0) return -1;
    int status = 0;
    for (int waited = 0;; ++waited) {
        const pid_t done = wait4(pid, &status, WNOHANG, usage);
        if (done == pid) return status;
        if (done < 0) return -1;
        if (waited > 60000) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, usage);
            return -1;
        }
        usleep(1000);
    }
}

Start StartOnce(const std::string& program, const std::string& frameFile, char* const env[])
{
    Start r;
    std::remove(frameFile.c_str());
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    rusage usage{};
    const long long t0 = MonotonicNs();
    const int status = SpawnAndWait(argv, env, &usage);
    QFile f(QString::fromStdString(frameFile));
    if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !f.open(QIODevice::ReadOnly)) return r;
    const long long t1 = f.readAll().trimmed().toLongLong();
    if (t1 <= t0) return r;
    r.wallMs = double(t1 - t0) * 1e-6;
    r.cpuMs = (double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec)) * 1e3 +
              (double(usage.ru_utime.tv_usec) + double(usage.ru_stime.tv_usec)) * 1e-3;
    r.ok = true;
    return r;
}

double LoadAverage()
{
    double load[3] = {};
    return getloadavg(load, 1) == 1 ? load[0] : 0;
}

// The window manager is up once it has put its check window on the root.
bool WaitForWindowManager()
{
    for (int i = 0; i < 100; ++i) {
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
        if (!xprop.waitForFinished(5000)) return false;
        if (xprop.readAllStandardOutput().contains("window id")) return true;
        QThread::msleep(100);
    }
    return false;
}

// Runs this benchmark again inside xvfb-run; returns its exit status.
int RunUnderXvfb()
{
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    char* argv[] = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
                    const_cast<char*>("-screen 0 1280x1024x24"), const_cast<char*>(self.c_str()),
                    const_cast<char*>(kUnderX), nullptr};
    std::fflush(stdout);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) return 1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool underX = argc >= 2 && std::strcmp(argv[1], kUnderX) == 0;
    if (!underX && !QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty() &&
        !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        return RunUnderXvfb();

    QTemporaryDir home;
    UseHomeIn(home.path());
    QCoreApplication app(argc, argv);
    if (!SeedUserSettings(QDir(home.path()), QStringLiteral("localhost"), QStringLiteral("8008"))) {
        std::fprintf(stderr, "cannot seed the settings\n");
        return 1;
    }
    // The platform the windows are drawn on, said first.
    QProcess windowManager;
    if (underX) {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        QString wm = QStringLiteral("no window manager (openbox is not installed)");
        if (!QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) {
            windowManager.setStandardOutputFile(QProcess::nullDevice());
            windowManager.setStandardErrorFile(QProcess::nullDevice());
            windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
            if (!windowManager.waitForStarted(10000) || !WaitForWindowManager()) {
                std::fprintf(stderr, "openbox did not come up\n");
                PrintFigure("start_to_window_ratio", 0, 0, "< 2.2; failed");
                return 1;
            }
            wm = QStringLiteral("window manager openbox");
        }
        std::printf("start-up measured on the X platform (xcb) under Xvfb, %s\n", qPrintable(wm));
    } else {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        std::printf("start-up measured on the offscreen platform (xvfb-run is not installed)\n");
    }
    // The registration service's package, as an installed service provides it.
    if (QDir(QStringLiteral(CVX_STANDIN_PY_DIR)).exists()) setenv("PYTHONPATH", CVX_STANDIN_PY_DIR, 1);
    const std::string frameFile = (home.path() + "/first_frame").toStdString();
    setenv("CVX_FIRST_FRAME_FILE", frameFile.c_str(), 1);
    // Only the measured processes carry the probe.
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) envText.emplace_back(*e);
    envText.emplace_back(std::string("LD_PRELOAD=") + CVX_FIRST_FRAME_PROBE);
    std::vector<char*> env;
    for (std::string& e : envText) env.push_back(e.data());
    env.push_back(nullptr);

    const std::string program = CVX_BIN_DIR "/corvantilex";
    const std::string bare = CVX_BARE_WINDOW;
    const bool trace = std::getenv("CVX_BENCH_TRACE") != nullptr;
    const double loadBefore = LoadAverage();
    // One pair first to fill the file cache, not counted.
    StartOnce(program, frameFile, env.data());
    StartOnce(bare, frameFile, env.data());
    std::vector<double> programMs, bareMs, pairRatio, programCpu, bareCpu;
    for (int i = 0; i < kPairs; ++i) {
        Start p, b;
        if (i % 2 == 0) {
            p = StartOnce(program, frameFile, env.data());
            b = StartOnce(bare, frameFile, env.data());
        } else {
            b = StartOnce(bare, frameFile, env.data());
            p = StartOnce(program, frameFile, env.data());
        }
        if (!p.ok || !b.ok) {
            std::fprintf(stderr, "a start failed (program %d, bare window %d)\n", p.ok, b.ok);
            PrintFigure("start_to_window_ratio", 0, 0, "< 2.2; failed");
            return 1;
        }
        if (trace)
            std::fprintf(stderr, "program %.1f ms (CPU %.1f), bare window %.1f ms (CPU %.1f)\n", p.wallMs, p.cpuMs,
                         b.wallMs, b.cpuMs);
        programMs.push_back(p.wallMs);
        bareMs.push_back(b.wallMs);
        pairRatio.push_back(p.wallMs / b.wallMs);
        programCpu.push_back(p.cpuMs);
        bareCpu.push_back(b.cpuMs);
    }
    const double loadAfter = LoadAverage();
    PrintSpread("program to first frame, ms", programMs, 1);
    PrintSpread("bare window to first frame, ms", bareMs, 1);
    PrintSpread("ratio of the two starts of a pair", pairRatio, 2);
    std::printf("load average (1 min) %.1f before, %.1f after, on %d cores\n", loadBefore, loadAfter,
                QThread::idealThreadCount());
    PrintFigure("start_to_window_ratio", Median(programMs) / Median(bareMs), 2, kGoal);
    // The medians themselves, and the same in CPU time of the whole process.
    PrintFigure("start_program_ms", Median(programMs), 1, "none");
    PrintFigure("start_bare_window_ms", Median(bareMs), 1, "none");
    PrintFigure("start_to_window_cpu_ratio", Median(programCpu) / Median(bareCpu), 2, "none");
    if (windowManager.state() != QProcess::NotRunning) {
        windowManager.terminate();
        windowManager.waitForFinished(5000);
    }
    return 0;
}
