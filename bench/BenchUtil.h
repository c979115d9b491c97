#pragma once
// Small helpers shared by the benchmark programs.

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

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

// Quantile q (0..1) of v, interpolated between neighbours; 0 for none.
inline double Quantile(std::vector<double> v, double q)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const double pos = q * double(v.size() - 1);
    const std::size_t i = std::size_t(pos);
    const double frac = pos - double(i);
    return i + 1 < v.size() ? v[i] + (v[i + 1] - v[i]) * frac : v[i];
}

inline double Median(const std::vector<double>& v) { return Quantile(v, 0.5); }

// "<what>: min a, quartiles b / c / d, max e (n runs)": how far a shared
// machine spread the runs behind a median.
inline void PrintSpread(const char* what, const std::vector<double>& v, int decimals)
{
    std::printf("%s: min %.*f, quartiles %.*f / %.*f / %.*f, max %.*f (%zu runs)\n", what, decimals,
                Quantile(v, 0), decimals, Quantile(v, 0.25), decimals, Quantile(v, 0.5), decimals, Quantile(v, 0.75),
                decimals, Quantile(v, 1), v.size());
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
