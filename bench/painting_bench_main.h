#pragma once
// The main of a benchmark that paints: a GUI application on the offscreen platform (painting needs
// one, the offscreen platform needs no display), `prepare` (false stops the run), the registered
// benchmarks, then `report`, which prints the ratio last.

#include <functional>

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
