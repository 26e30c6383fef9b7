#pragma once
// The best of several runs of a step, in milliseconds: the figure least disturbed by whatever
// else the machine does, for benchmarks that compare two steps of the program with each other.

#include <algorithm>
#include <chrono>
#include <functional>

inline double bestMs(int runs, const std::function<void()> &run)
{
    double best = 1e300;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        best = std::min(best, ms);
    }
    return best;
}
