#pragma once
// The link on simulated detectors for the connection window tests: an in-process adapter bus,
// the link singletons, virtual time and scripted dialogs; helpers that let the workers run up to
// an idle state without waiting on real timers.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <gtest/gtest.h>

#include "app/main_window.h"
#include "link/device_list.h"
#include "platform/adapter_port.h"
#include "sim/sim_adapter_bus.h"
#include "tests/link/test_adapter_worker_support.h"
#include "tests/support/dialog_script.h"
#include "tests/support/platform_overrides.h"
#include "ui/batch_run.h"
#include "ui/record_edit.h"

namespace connection_test {

// Waits (in real time, a few milliseconds at a time) for the condition; the workers run on
// virtual time, so this ends in moments. The bound only catches a hang, and is wide enough for a
// slow machine under a sanitizer.
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A first-family detector: serial 123 made in 2021 shows as 210123.
inline sim::DetectorConfig firstFamily(uint32_t typeDev = 0x10000002, uint32_t version = 0x02000103)
{
    sim::DetectorConfig c;
    c.typeDev = typeDev;
    c.versionPO = version;
    c.serialMake = 123;
    c.dataMake = (15u << 24) | (6u << 16) | 2021u;
    c.uid = {0x0012AB34, 0x00000001, 0xFFFFFFFF};
    return c;
}

// The detector refuses (exception 4) the `skip`+1-th frame of a class, once.
inline void refuseOnce(sim::FrameHandler &detector, sim::CommandClass cls, int skip = 0)
{
    detector.addFault(sim::faultOn(cls, sim::FaultKind::Exception, 1, 4, skip));
}

// Another window's write of one block in its bracket, built on a fresh copy of the record with
// `change` applied, as any window sends it; its outcome, or none when it could not start or end.
inline std::optional<TBatchOutcome>
writeElsewhere(DetectorLink &link, const TDevicePair &pair, TTypeCommand command,
               const std::function<void(TTypeDevaseStructure &)> &change = {})
{
    BatchRun other(&link, 500);
    other.setPair(pair);
    RecordEdit edit(other);
    if (!edit.reload())
        return std::nullopt;
    if (change)
        change(edit.copy());
    std::optional<TBatchOutcome> outcome;
    other.onFinished = [&](const TBatchOutcome &o) {
        outcome = o;
    };
    if (!other.startWrite({BatchCommand::reg(Write_command_Enable), BatchCommand::reg(command),
                           BatchCommand::reg(Write_command_Disable)},
                          edit.snapshot()) ||
        !waitUntil([&] {
            other.tick();
            return outcome.has_value();
        }))
        return std::nullopt;
    return outcome;
}

// Another window's write of the system block whose replies are all spoilt: the detector may hold
// either value, so the record holds the block as not read. The faults and the log are cleared.
inline void loseSystemBlock(DetectorLink &link, const TDevicePair &pair,
                            sim::FrameHandler &detector)
{
    detector.addFault(sim::faultOn(sim::CommandClass::SystemWrite, sim::FaultKind::BadCrc));
    ASSERT_TRUE(writeElsewhere(link, pair, Write_command_gasAlertSys));
    detector.clearFaults();
    detector.clearLog();
    ASSERT_FALSE(link.recordCopy(pair)->readState.system);
}

// Holds every thread that sleeps on the virtual clock while `hold` is on: with the other
// workers idle, it keeps one worker busy for as long as a test needs.
class SleepGate
{
public:
    void install(platform::VirtualClock &clock)
    {
        clock.setSleepHook([this](int64_t) {
            std::unique_lock lock(m_mutex);
            m_cv.wait(lock, [this] { return !m_hold; });
        });
    }
    void hold()
    {
        std::lock_guard lock(m_mutex);
        m_hold = true;
    }
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_hold = false;
        }
        m_cv.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_hold = false;
};

class LinkFixture : public ::testing::Test
{
protected:
    testsupport::VirtualTime time{0, QDateTime(QDate(2024, 5, 5), QTime(12, 0, 30))};
    std::shared_ptr<sim::SimAdapterBus> bus = std::make_shared<sim::SimAdapterBus>();
    testsupport::DialogScript dialogs;

    void SetUp() override { platform::setAdapterBus(bus); }

    void TearDown() override
    {
        flushDeletes();
        DestroyClass();
        platform::setAdapterBus(nullptr);
    }

    // The link singletons, the adapters listed, a worker for each and its identification run.
    void connectAll()
    {
        StartClass();
        Ftdi->ScanListingDevise();
        for (uint32_t i = 0; i < Ftdi->FT_Dev_Count(); ++i)
            ListDevice->ConnectFTDI(*Ftdi->GetDevPointer(i));
        ASSERT_TRUE(waitUntil([] { return linktest::allIdle(*ListDevice); }));
    }

    TDevicePair pairAt(int index) { return ListDevice->GetPair(index); }

    // The switch into the loader as the firmware window sends it, in a batch of its own.
    static void switchIntoLoader(const TDevicePair &pair)
    {
        BatchRun run(&deviceListLink(), 500);
        run.setPair(pair);
        ASSERT_TRUE(
            run.start(BatchCommand::regs({Write_command_Enable, Write_command_Goto_programming})));
        ASSERT_TRUE(waitUntil([&] {
            run.tick();
            return !run.running();
        }));
    }
};

// The tool windows of one kind open in the main window's work area.
template <class W> std::vector<W *> windowsOf(TMainForm &main)
{
    std::vector<W *> found;
    for (QMdiSubWindow *sub : main.MdiArea->subWindowList())
        if (auto *w = qobject_cast<W *>(sub->widget()))
            found.push_back(w);
    return found;
}

} // namespace connection_test
