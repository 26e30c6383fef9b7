#pragma once
// The main of a benchmark that paints: a GUI application on the offscreen platform (painting needs
// one, the offscreen platform needs no display), `prepare` (false stops the run), the registered
// benchmarks, then `report`, which prints the ratio last (printRatio gives every benchmark the
// same line).

#include <cstdio>
#include <functional>
#include <string>

#include <QApplication>
#include <benchmark/benchmark.h>

inline int runPaintingBenchmarks(int argc, char **argv, const std::function<bool()> &prepare,
                                 const std::function<void()> &report)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (prepare && !prepare())
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (report)
        report();
    return 0;
}

// The closing line: `measured` took `ms` over `against`, which took `againstMs`, and the ratio of
// the two against its target. Nothing when either was not measured (a run filtered to other
// benchmarks).
inline void printRatio(const std::string &measured, double ms, const std::string &against,
                       double againstMs, double target)
{
    if (ms <= 0 || againstMs <= 0)
        return;
    const double ratio = ms / againstMs;
    std::printf("%s: %.3f ms over %s %.3f ms = ratio %.3f (target at most %.2f%s)\n",
                measured.c_str(), ms, against.c_str(), againstMs, ratio, target,
                ratio <= target ? "" : ", above it");
}
