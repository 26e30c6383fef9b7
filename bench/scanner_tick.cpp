// What one poll of the live scanner costs once its chart holds 100 000 samples, over one redraw
// of the same chart. A poll is the window's timer tick: the batch outcome, the live values read
// from the record, one sample of every charted parameter, the view's range and the data-only
// redraw, and the next poll queued. The redraw it is measured against is the data-only redraw of
// the same samples by itself, so the ratio printed last is what the scanner adds to the drawing
// it cannot avoid; the target is at most 1.1. The link is a stand-in that answers at once, so
// no wire time is counted; 1k and 10k samples are reported beside it.

#include <benchmark/benchmark.h>

#include "bench/painting_bench_main.h"
#include "tests/support/fake_detector_link.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QRadioButton>

#include "archive/legend_panel_group.h"
#include "archive/scanner_window.h"
#include "platform/string_grid.h"
#include "platform/virtual_clock.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kChannels = 5;
constexpr double kTargetRatio = 1.1;

// A link whose every poll is answered and accepted at once.
class InstantLink final : public testsupport::FakeDetectorLink
{
public:
    TQueueResult queue(const TDevicePair &pair, TTypeCommand command,
                       TOperationOwner owner = 0) override
    {
        // The reply moves every value a little, as live readings do.
        if (TTypeDevaseStructure *record = recordOf(pair)) {
            for (float &c : record->MeasurParametr.Conc)
                c = std::fmod(c + 7.3f, 1000.0f);
            ++record->readState.liveReplies;
        }
        return FakeDetectorLink::queue(pair, command, owner);
    }
};

double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// A scanner window polling five parameters on the chart, its chart already holding `samples`
// one-second samples.
struct Scanner
{
    std::shared_ptr<platform::VirtualClock> clock =
        std::make_shared<platform::VirtualClock>(0, platform::VirtualClock::defaultLocalBase());
    InstantLink link;
    std::unique_ptr<TfmScan> w;

    explicit Scanner(int samples)
    {
        platform::setClock(clock);
        const TDevicePair pair = link.addOwned(QStringLiteral("bench"));
        ToolWindowContext ctx;
        ctx.pair = pair;
        ctx.link = &link;
        w = std::make_unique<TfmScan>(ctx);
        w->SetDataDev(pair);
        w->resize(kWidth, kHeight + 40);
        for (int row : {0, 1, 13, 14, 17}) {
            w->listData->selectCell(1, row + 1);
            w->N1Click();
        }
        w->RadioChart->setChecked(true);
        w->RadioGroup1Click();
        w->diagram()->control()->resize(kWidth, kHeight);
        w->poller().setScanning(true);
        w->poller().run().stopTicking(); // the benchmark ticks by itself
        // The samples earlier polls would have left, one a second, put straight in: drawing
        // every one of them as it came would take the benchmark hours.
        TDiagram *d = w->diagram();
        for (int i = 0; i < samples; ++i) {
            clock->advance(1000);
            const QDateTime t = clock->localNow();
            TDatagraphTime stamp;
            stamp.year = uint32_t(t.date().year());
            stamp.month = uint8_t(t.date().month());
            stamp.Date = uint8_t(t.date().day());
            stamp.Hour = uint8_t(t.time().hour());
            stamp.min = uint8_t(t.time().minute());
            stamp.sec = uint8_t(t.time().second());
            for (int c = 0; c < kChannels; ++c)
                d->AddPointValue(c, stamp, 500 + 400 * std::sin(i * 0.001 + c));
        }
        d->SetRangeAutoFull();
        d->PictureUpData();
    }
    ~Scanner()
    {
        w.reset();
        platform::setClock(nullptr);
    }
    void poll()
    {
        clock->advance(1000);
        w->Timer1Timer();
    }
};

double g_pollMs = 0;
double g_redrawMs = 0;

// Polls and redraws alternate on the same window, so that a machine busy with other work
// disturbs both alike; each is the best of its runs.
void BM_PollAndRedraw(benchmark::State &state)
{
    Scanner s(static_cast<int>(state.range(0)));
    TDiagram *d = s.w->diagram();
    double bestPoll = 1e300;
    double bestRedraw = 1e300;
    const int32_t before = d->data().CountRecordUse;
    int64_t polls = 0;
    for (auto _ : state) {
        ++polls;
        double t0 = nowMs();
        s.poll();
        const double poll = nowMs() - t0;
        t0 = nowMs();
        d->PictureUpData_onlyData();
        const double redraw = nowMs() - t0;
        state.SetIterationTime(poll / 1000);
        bestPoll = std::min(bestPoll, poll);
        bestRedraw = std::min(bestRedraw, redraw);
    }
    // A poll that adds no sample draws nothing and would make the ratio meaningless.
    if (d->data().CountRecordUse - before != polls) {
        state.SkipWithError("a poll added no sample");
        return;
    }
    if (state.range(0) == 100'000) {
        g_pollMs = bestPoll;
        g_redrawMs = bestRedraw;
    }
    state.counters["poll_ms"] = bestPoll;
    state.counters["redraw_ms"] = bestRedraw;
    state.counters["ratio"] = bestPoll / bestRedraw;
}

BENCHMARK(BM_PollAndRedraw)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Iterations(40)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    const std::string poll = "scanner poll with 100000 x " + std::to_string(kChannels) +
                             " samples at " + std::to_string(kWidth) + "x" +
                             std::to_string(kHeight);
    return runPaintingBenchmarks(argc, argv, nullptr, [&poll] {
        printRatio(poll, g_pollMs, "the data-only redraw of the same samples", g_redrawMs,
                   kTargetRatio);
    });
}
