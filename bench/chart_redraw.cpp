// How much a full chart redraw costs over the bare drawing of its curves. The archive chart holds
// up to 110 000 records of five channels; every resize, legend change, zoom and reset redraws all
// of it. The full redraw (images to the control's size, axes, grid, every sample of every curve,
// time labels, composition) at 1920 x 1080 is timed against QPainter::drawPolyline of the same
// points on an image of the same size, which is what drawing the curves costs at the least with
// the platform's own painter. The ratio printed last is redraw time over polyline time, each the
// best of twenty runs so that a busy machine disturbs it less; the target is at most 1.5. Also
// reported: the scanner's per-poll redraw (axes kept) at 86 400 x 5, a drag move, and the JPEG of
// the picture.

#include <benchmark/benchmark.h>

#include "bench/painting_bench_main.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <QApplication>
#include <QPainter>
#include <QPolygon>

#include "archive/chart_axes.h"
#include "archive/chart_data.h"
#include "archive/jpeg_writer.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kChannels = 5;
constexpr double kTargetRatio = 1.5;

TDatagraphTime stampAt(int second)
{
    TDatagraphTime t;
    t.year = 2021;
    t.month = 12;
    t.Date = static_cast<uint8_t>(3 + second / 86400);
    t.Hour = static_cast<uint8_t>(second / 3600 % 24);
    t.min = static_cast<uint8_t>(second / 60 % 60);
    t.sec = static_cast<uint8_t>(second % 60);
    return t;
}

// A chart of `samples` one-second samples per channel: noisy readings drifting over the range,
// so that segments run both ways as real gas readings do.
std::unique_ptr<TDiagram> makeChart(int samples)
{
    auto d = std::make_unique<TDiagram>(nullptr);
    d->control()->resize(kWidth, kHeight);
    std::mt19937 rng(17);
    std::normal_distribution<double> noise(0, 3);
    for (int c = 0; c < kChannels; ++c) {
        d->AddChannal(QString("CH%1").arg(c), "ppm");
        d->SetRange(c, 1000, 0);
        d->SetColor(c, static_cast<uint32_t>(0x3F << (c * 4)));
    }
    d->SetLongLineTime(2);
    std::vector<double> level(kChannels, 500);
    for (int i = 0; i < samples; ++i) {
        const TDatagraphTime t = stampAt(i);
        for (int c = 0; c < kChannels; ++c) {
            level[static_cast<std::size_t>(c)] =
                std::clamp(level[static_cast<std::size_t>(c)] + noise(rng), 0.0, 1000.0);
            d->AddPointValue(c, t, level[static_cast<std::size_t>(c)] + 20 * std::sin(i * 0.01));
        }
    }
    d->SetRangeAutoFull();
    d->PictureUpData();
    return d;
}

// The curves' points in the picture, worked out as the chart places them.
std::vector<QPolygon> curvePoints(const TDiagram &d)
{
    const TAllDiagram &v = *d.control();
    const ChartGeometry g = v.geometryNow();
    const TgraphParam &data = d.data();
    const int n = data.CountRecordUse;
    const long double toX = static_cast<long double>(g.xmax) / v.timeSpan();
    std::vector<QPolygon> curves;
    for (int c = 0; c < kChannels; ++c) {
        const TDatagraphValue &ch = data.Data[static_cast<std::size_t>(c)];
        const long double scale = g.ymax / (ch.Max - ch.Min);
        QPolygon poly(n);
        for (int i = 0; i < n; ++i) {
            const int64_t key = chart::timeKey(data.Time[static_cast<std::size_t>(i)]);
            const int x = static_cast<int>((key - v.timeStart()) * toX);
            const int y =
                static_cast<int>((ch.Max - ch.Value[static_cast<std::size_t>(i)]) * scale);
            poly[i] = QPoint(g.axesWidth + x, g.indent + y);
        }
        curves.push_back(std::move(poly));
    }
    return curves;
}

double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

double g_redrawMs = 0;
double g_polylineMs = 0;

// Runs `step` once an iteration, after the untimed `prepare`, and keeps its best time in `best`.
void timeBest(benchmark::State &state, double &best, const std::function<void()> &prepare,
              const std::function<void()> &step)
{
    best = 1e300;
    for (auto _ : state) {
        if (prepare)
            prepare();
        const double t0 = nowMs();
        step();
        const double t = nowMs() - t0;
        state.SetIterationTime(t / 1000);
        best = std::min(best, t);
    }
    state.counters["ms"] = best;
}

void BM_FullRedraw110k(benchmark::State &state)
{
    auto d = makeChart(110'000);
    timeBest(state, g_redrawMs, nullptr, [&d] { d->PictureUpData(); });
}

void BM_BarePolyline110k(benchmark::State &state)
{
    auto d = makeChart(110'000);
    const std::vector<QPolygon> curves = curvePoints(*d);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    timeBest(
        state, g_polylineMs, [&image] { image.fill(Qt::white); },
        [&image, &curves] {
            QPainter p(&image);
            for (int c = 0; c < kChannels; ++c) {
                p.setPen(
                    QPen(QColor::fromRgb(0xFF000000u | static_cast<QRgb>(0x3F << (c * 4))), 0));
                p.drawPolyline(curves[static_cast<std::size_t>(c)]);
            }
        });
}

void BM_FullRedraw10kOneChannel(benchmark::State &state)
{
    auto d = std::make_unique<TDiagram>(nullptr);
    d->control()->resize(kWidth, kHeight);
    d->AddChannal("CH4", "ppm");
    for (int i = 0; i < 10'000; ++i)
        d->AddPointValue(0, stampAt(i * 60), 500 + 400 * std::sin(i * 0.003));
    d->SetLongLineTime(2);
    d->SetRangeAutoFull();
    for (auto _ : state)
        d->PictureUpData();
}

void BM_ScannerPollRedraw86400(benchmark::State &state)
{
    auto d = makeChart(86'400);
    for (auto _ : state)
        d->PictureUpData_onlyData();
}

void BM_DragMove(benchmark::State &state)
{
    auto d = makeChart(110'000);
    TAllDiagram *v = d->control();
    v->DMouseDown(400, 300);
    int x = 500;
    for (auto _ : state)
        v->DMouseMove(x++ % 1800, 700);
    v->DMouseUp(400, 300);
}

void BM_JpegOfThePicture(benchmark::State &state)
{
    auto d = makeChart(110'000);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const chart::JpegResult r = chart::encodeJpeg(d->control()->picture(), 100);
        bytes = r.bytes ? static_cast<std::size_t>(r.bytes->size()) : 0;
    }
    state.counters["bytes"] = double(bytes);
}

BENCHMARK(BM_FullRedraw110k)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePolyline110k)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRedraw10kOneChannel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScannerPollRedraw86400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragMove)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegOfThePicture)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    const std::string redraw = "full redraw of 110000 x " + std::to_string(kChannels) + " at " +
                               std::to_string(kWidth) + "x" + std::to_string(kHeight);
    return runPaintingBenchmarks(argc, argv, nullptr, [&redraw] {
        printRatio(redraw, g_redrawMs, "bare drawPolyline", g_polylineMs, kTargetRatio);
    });
}
