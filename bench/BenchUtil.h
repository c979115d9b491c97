#pragma once
// Small helpers shared by the benchmark programs.

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

// Best of several timed runs of f, in seconds.
template <typename F>
double BestOf(int runs, F&& f)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
}

// One figure line as scripts/bench collects it:
// "figure <name>: <value> (goal <goal>)".
inline void PrintFigure(const char* name, double value, int decimals, const char* goal)
{
    std::printf("figure %s: %.*f (goal %s)\n", name, decimals, value, goal);
    std::fflush(stdout);
}

// Points HOME and the XDG folders into `dir`, so that a run's settings and
// data stay apart from the user's and from other runs.
inline void UseHomeIn(const QString& dir)
{
    setenv("HOME", dir.toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", (dir + QStringLiteral("/config")).toLocal8Bit().constData(), 1);
    setenv("XDG_DATA_HOME", (dir + QStringLiteral("/share")).toLocal8Bit().constData(), 1);
    setenv("XDG_CACHE_HOME", (dir + QStringLiteral("/cache")).toLocal8Bit().constData(), 1);
}
