#pragma once
// Small helpers shared by the benchmark programs.

#include <algorithm>
#include <chrono>
#include <cstdio>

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
