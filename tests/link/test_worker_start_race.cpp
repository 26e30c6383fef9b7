// Windows queue commands and start batches at any moment, also while the worker is finishing the
// batch before and deciding to go idle. These tests hammer that hand-over from one thread (as the
// user-interface thread does) on the in-process simulated detector and virtual time, and are run
// under the thread sanitizer as well: no start may be lost, no command sent twice or left behind,
// and nothing a window reads once the worker is idle may still be written by it.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "link/adapter_worker.h"
#include "link/memory_frames.h"
#include "platform/serial_adapter_bus.h"
#include "sim/sim_adapter_bus.h"
#include "sim/wire_layouts.h"
#include "tests/link/test_adapter_worker_support.h"

namespace {

using sim::CommandClass;

// Every command is a memory read of its own 16 bytes, so the detector's log tells each one apart
// and the window's buffer shows where every reply was stored.
constexpr uint16_t kChunk = 16;
constexpr int kCommands = 1500;
// Real-time bound on any single wait, there only so that a lost start fails instead of hanging:
// the whole test takes well under a second without sanitizer, and a machine busy with other
// builds must never make a wait look lost.
constexpr std::chrono::milliseconds kBound{60000};

// What the window does next.
enum class Move
{
    Burst,          // queue one to three commands and start, without waiting
    AtDrain,        // queue and start the moment the worker has sent its last queued command
    AfterIdle,      // wait for idle, check what a window may rely on, then queue and start
    EmptyStart,     // wait for idle and start with nothing queued: a batch of its own runs
    StartThenQueue, // start, queue while that batch may be finishing, start again
};

struct RaceCase
{
    const char *name;
    std::vector<Move> moves; // cycled; empty: a seeded random mix of every move
};

void PrintTo(const RaceCase &c, std::ostream *os)
{
    *os << c.name;
}

class StartRaceRig : public linktest::SimBench
{
public:
    StartRaceRig()
    {
        sim = &bus->addDetector("SIM1");
        adapter->Dev.SerialNumber = "SIM1";
        worker->StartTheread(adapter);
    }

    bool full() const { return queued >= kCommands; }

    void queueOne()
    {
        const std::size_t offset = std::size_t(queued) * kChunk;
        ASSERT_TRUE(worker->StartCommandflash(
            flash_commanda_read_data, BulkAddress(sim::kSettingsBase + uint32_t(offset)),
            BulkCount(kChunk), std::make_shared<TByteBulkTarget>(memory, offset)))
            << "command " << queued;
        ++queued;
    }

    void start()
    {
        lastStart = worker->StartCommand_exe();
        ASSERT_NE(lastStart, 0u);
        ++starts;
    }

    int sent() { return sim->handler()->count(CommandClass::MemoryRead); }

    static bool spinUntil(const std::function<bool()> &done)
    {
        const auto end = std::chrono::steady_clock::now() + kBound;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::yield();
        }
        return true;
    }

    void waitIdle()
    {
        ASSERT_TRUE(linktest::waitUntil([&] { return worker->IsIdle(); }, kBound))
            << "the worker never went idle after " << starts << " starts";
    }

    // What a window relies on once it has seen the worker idle: everything it queued was sent
    // once, nothing is left in the queue, no failure is reported, and the replies are in its
    // buffer. Reading the buffer here is exactly what a window does; the sanitizer would see a
    // write by the worker that came after it went idle.
    void expectSettled()
    {
        ASSERT_TRUE(worker->IsIdle());
        EXPECT_EQ(worker->GetCountCommand(), 0);
        ASSERT_EQ(sent(), queued) << "after " << starts << " starts";
        // The batch of the last start, as the window that started it takes it once.
        if (lastStart != 0) {
            const std::optional<TBatchOutcome> outcome = worker->TakeBatchOutcome(lastStart);
            ASSERT_TRUE(outcome.has_value());
            EXPECT_FALSE(outcome->failed()) << outcome->describe();
            lastStart = 0;
        }
        const std::size_t from = std::size_t(checked) * kChunk;
        const std::size_t to = std::size_t(queued) * kChunk;
        bool same = false;
        sim->handler()->withDetector([&](sim::DetectorModel &d) {
            same = std::equal(memory->begin() + std::ptrdiff_t(from),
                              memory->begin() + std::ptrdiff_t(to),
                              d.settingsMemory().begin() + std::ptrdiff_t(from));
        });
        ASSERT_TRUE(same) << "a reply is missing from the buffer between commands " << checked
                          << " and " << queued;
        checked = queued;
    }

    void play(Move move)
    {
        switch (move) {
        case Move::Burst: {
            const int n = 1 + queued % 3;
            for (int i = 0; i < n && !full(); ++i)
                queueOne();
            start();
            break;
        }
        case Move::AtDrain:
            // The count drops to zero when the last command is finished, just before the
            // worker finds its queue empty and goes idle; the start must land in that gap, so
            // this spins rather than sleeps.
            ASSERT_TRUE(spinUntil([&] { return worker->GetCountCommand() == 0; }))
                << "the worker never finished its batch";
            queueOne();
            start();
            break;
        case Move::AfterIdle:
            waitIdle();
            expectSettled();
            queueOne();
            start();
            break;
        case Move::EmptyStart: {
            waitIdle();
            expectSettled();
            const int before = worker->GetCounters().batches;
            start();
            waitIdle();
            EXPECT_EQ(worker->GetCounters().batches, before + 1)
                << "a start on an idle worker ran no batch";
            EXPECT_EQ(sent(), queued);
            break;
        }
        case Move::StartThenQueue:
            start();
            queueOne();
            start();
            break;
        }
    }

    std::shared_ptr<TDeviseParam> adapter = std::make_shared<TDeviseParam>();
    sim::SimAdapter *sim = nullptr;
    std::shared_ptr<std::vector<uint8_t>> memory =
        std::make_shared<std::vector<uint8_t>>(std::size_t(kCommands) * kChunk, 0);
    std::unique_ptr<TFtdiTheread> worker = std::make_unique<TFtdiTheread>();
    int queued = 0;
    int starts = 0;
    TBatchId lastStart = 0; // the batch of the last start whose outcome is not yet taken
    int checked = 0;        // commands whose reply has been found in the buffer
};

class WorkerStartRace : public testing::TestWithParam<RaceCase>
{
};

TEST_P(WorkerStartRace, EveryQueuedCommandIsSentOnceAndNoStartIsLost)
{
    const RaceCase &c = GetParam();
    StartRaceRig rig;
    std::mt19937 random(20261215);
    constexpr Move kAll[] = {Move::Burst, Move::AtDrain, Move::AfterIdle, Move::EmptyStart,
                             Move::StartThenQueue};
    // The worker only runs batches once something was queued, so every run begins with a command.
    rig.queueOne();
    rig.start();
    for (std::size_t step = 0; !rig.full() && !testing::Test::HasFatalFailure(); ++step) {
        const Move move =
            c.moves.empty() ? kAll[random() % std::size(kAll)] : c.moves[step % c.moves.size()];
        rig.play(move);
    }
    if (testing::Test::HasFatalFailure())
        return;
    rig.waitIdle();
    rig.expectSettled();

    // Sent exactly once each and in the order queued.
    const std::vector<sim::LogEntry> log = rig.sim->handler()->log();
    ASSERT_EQ(int(log.size()), kCommands);
    for (int i = 0; i < kCommands; ++i) {
        ASSERT_EQ(log[std::size_t(i)].address, sim::kSettingsBase + uint32_t(i) * kChunk)
            << "frame " << i;
        ASSERT_EQ(log[std::size_t(i)].count, kChunk) << "frame " << i;
    }

    // No batch ran twice or overlapped another: each one opened the adapter once (a second open
    // of the exclusive adapter would have been refused) and closed it again; there were never
    // more batches than starts.
    const TWorkerCounters w = rig.worker->GetCounters();
    const sim::AdapterCounters a = rig.sim->counters();
    EXPECT_GE(w.batches, 1);
    EXPECT_LE(w.batches, rig.starts);
    EXPECT_EQ(w.opens, w.batches);
    EXPECT_EQ(a.opens, w.batches);
    EXPECT_EQ(a.closes, a.opens);
    EXPECT_EQ(a.failedOpens, 0);
    EXPECT_EQ(w.dropped + w.refused + w.skipped + w.resets + w.reopens + w.giveUps, 0);
    EXPECT_TRUE(rig.worker->GetStatusConnectGA());
    EXPECT_EQ(rig.adapter->ftHandle, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, WorkerStartRace,
    testing::Values(RaceCase{"burst", {Move::Burst}}, RaceCase{"at_drain", {Move::AtDrain}},
                    RaceCase{"start_then_queue", {Move::StartThenQueue}},
                    RaceCase{"idle_and_drain", {Move::AfterIdle, Move::AtDrain, Move::EmptyStart}},
                    RaceCase{"mixed", {}}),
    [](const testing::TestParamInfo<RaceCase> &info) { return std::string(info.param.name); });

// The adapter search lists the adapters on the user-interface thread while the workers of the
// adapters already listed start their batches, and each of their opens looks its serial number up
// in an enumeration of its own. The enumeration is not made for concurrent use, so these must
// never overlap. The serial numbers are of adapters that are gone, so every one of the hundred
// open attempts of each worker enumerates (on virtual time, the pauses between them cost nothing).
TEST(AdapterScanStartRace, WorkersOpenWhileTheSearchListsTheAdapters)
{
    testsupport::VirtualTime time;
    linktest::ScopedBus scope(std::make_shared<platform::SerialAdapterBus>());
    constexpr int kWorkers = 2;
    std::vector<std::shared_ptr<TDeviseParam>> adapters;
    std::vector<std::unique_ptr<TFtdiTheread>> workers;
    for (int i = 0; i < kWorkers; ++i) {
        auto adapter = std::make_shared<TDeviseParam>();
        adapter->Dev.SerialNumber = "SELVOR-GONE-" + std::to_string(i);
        auto worker = std::make_unique<TFtdiTheread>();
        worker->SetMessageSink([](const QString &) {});
        worker->StartTheread(adapter);
        adapters.push_back(adapter);
        workers.push_back(std::move(worker));
    }
    std::vector<TBatchId> identifications;
    for (auto &worker : workers) {
        ASSERT_TRUE(worker->StartConnectCommand());
        identifications.push_back(worker->StartCommand_exe());
        ASSERT_NE(identifications.back(), 0u);
    }
    const auto busy = [&] {
        return std::any_of(workers.begin(), workers.end(),
                           [](const auto &w) { return !w->IsIdle(); });
    };
    TFtdiSelect select;
    int scans = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (busy() && std::chrono::steady_clock::now() < end) {
        select.ScanListingDevise();
        ++scans;
        // The enumeration's lock is not fair: a search that took it back at once could keep the
        // workers from ever reaching their opens, which no real search window does.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(busy()) << "a worker never finished its open attempts";
    EXPECT_GT(scans, 0);
    for (int i = 0; i < kWorkers; ++i) {
        // None of them could open: each reports the failure and accepts no more commands.
        EXPECT_TRUE(workers[std::size_t(i)]
                        ->TakeBatchOutcome(identifications[std::size_t(i)])
                        ->has(TBatchFault::OpenFailed))
            << i;
        EXPECT_FALSE(workers[std::size_t(i)]->GetStatusConnectGA()) << i;
        EXPECT_EQ(workers[std::size_t(i)]->GetCountCommand(), 0) << i;
        EXPECT_EQ(adapters[std::size_t(i)]->ftHandle, 0u) << i;
    }
}

} // namespace
