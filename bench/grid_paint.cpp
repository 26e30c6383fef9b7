// How a big table paints against a small one. One paint of the self-drawing grid with 140,001
// rows (an archive's header and 140,000 records) of 12 columns, scrolled to its middle, its
// texts coming from a row source, over one paint of a grid of 30 rows of the same columns
// with stored texts. Both fill the same view, so a grid that paints only what is in view gives
// a ratio near 1; the target is at most 1.5. The ratio is printed last; nothing here passes or
// fails.

#include <benchmark/benchmark.h>

#include "bench/painting_bench_main.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <QApplication>
#include <QImage>
#include <QString>
#include <QWidget>

#include "platform/string_grid.h"

namespace {

constexpr int kColumns = 12;
constexpr int kBigRows = 140001;
constexpr int kSmallRows = 30;
constexpr double kTargetRatio = 1.5;
// The view shows about 23 rows and 11 columns: the small grid fills it too.
constexpr int kViewWidth = 1000;
constexpr int kViewHeight = 600;

// A record row as the archive shows it: time stamp, then readings.
QString cellText(int col, int row)
{
    if (col == 0)
        return QStringLiteral("2024/03/%1 14.%2.%3")
            .arg(1 + row % 28, 2, 10, QLatin1Char('0'))
            .arg(row / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(row % 60, 2, 10, QLatin1Char('0'));
    return QString::number(double((row * 37 + col * 11) % 10000) / 100.0, 'f', 2);
}

struct Table
{
    QWidget owner;
    platform::TAllStringGrid *grid;
    QImage target;

    explicit Table(int rows) : grid(new platform::TAllStringGrid(&owner))
    {
        owner.resize(kViewWidth, kViewHeight);
        grid->SetupWariand_one();
        grid->setColCount(kColumns);
        grid->setRowCount(rows);
        grid->setFixedCols(0);
        grid->setFixedRows(1);
        for (int c = 0; c < kColumns; ++c) {
            grid->setColWidth(c, c == 0 ? 150 : 80);
            grid->setCell(c, 0, QStringLiteral("Канал %1").arg(c));
        }
        grid->SetDimension(kViewWidth, kViewHeight);
        owner.show();
        target = QImage(grid->viewport()->size(), QImage::Format_RGB32);
    }

    // One paint of the whole view.
    void paint()
    {
        grid->viewport()->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
};

std::unique_ptr<Table> g_small;
std::unique_ptr<Table> g_big;
double g_smallMs = 0;
double g_bigMs = 0;

void measure(benchmark::State &state, Table &table, double &meanMs)
{
    table.paint(); // fonts and caches, once
    double totalMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        table.paint();
        totalMs +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
    }
    meanMs = totalMs / double(state.iterations());
    state.counters["paint_ms"] = meanMs;
}

void BM_PaintSmallGrid(benchmark::State &state)
{
    measure(state, *g_small, g_smallMs);
}

void BM_PaintBigGridAtItsMiddle(benchmark::State &state)
{
    measure(state, *g_big, g_bigMs);
}

BENCHMARK(BM_PaintSmallGrid)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_PaintBigGridAtItsMiddle)->Unit(benchmark::kMillisecond)->MinTime(0.5);

} // namespace

int main(int argc, char **argv)
{
    const auto prepare = [] {
        g_small = std::make_unique<Table>(kSmallRows);
        for (int r = 1; r < kSmallRows; ++r)
            for (int c = 0; c < kColumns; ++c)
                g_small->grid->setCell(c, r, cellText(c, r));
        g_big = std::make_unique<Table>(kBigRows);
        g_big->grid->setRowSource(cellText);
        g_big->grid->setTopRow(kBigRows / 2);
        if (g_big->grid->TopRow() != kBigRows / 2) {
            std::fprintf(stderr, "the big grid did not scroll to its middle\n");
            return false;
        }
        return true;
    };
    return runPaintingBenchmarks(argc, argv, prepare, [] {
        g_big.reset();
        g_small.reset();
        printRatio("grid paint: " + std::to_string(kBigRows) + " rows at the middle", g_bigMs,
                   std::to_string(kSmallRows) + " rows", g_smallMs, kTargetRatio);
    });
}
