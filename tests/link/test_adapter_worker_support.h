#pragma once
// Test equipment shared by the worker and device-list suites: the simulated adapter bus installed
// for one test on virtual time, a bounded wait for a worker to go idle, and whether every worker
// of a device list is.

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "link/device_list.h"
#include "link/exchange_log.h"
#include "platform/adapter_port.h"
#include "sim/sim_adapter_bus.h"
#include "tests/support/platform_overrides.h"

namespace linktest {

class ScopedBus
{
public:
    explicit ScopedBus(std::shared_ptr<platform::AdapterBus> bus)
    {
        platform::setAdapterBus(std::move(bus));
    }
    ~ScopedBus() { platform::setAdapterBus(nullptr); }
    ScopedBus(const ScopedBus &) = delete;
    ScopedBus &operator=(const ScopedBus &) = delete;
};

// Polls in real time, as a window's timer would, until `done` holds; false if it never does
// within the bound (a hung worker then fails the test instead of hanging it).
inline bool waitUntil(const std::function<bool()> &done,
                      std::chrono::milliseconds bound = std::chrono::seconds(60))
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Whether every worker of the list is idle. Each pair is asked before its listing is checked: an
// identification that found another detector replaces the record, so a pair taken just before
// is no longer listed, and that worker counts as busy until the next poll.
inline bool allIdle(const TListDevice &list)
{
    for (int i = 0; i < list.Count(); ++i) {
        const TDevicePair pair = list.GetPair(i);
        if (!list.GetFreeThereadAD(pair) || !list.IsListed(pair))
            return false;
    }
    return true;
}

// The exchange log for one test, with the command lines (and, if asked, the frame dumps) on.
struct ScopedLog
{
    explicit ScopedLog(bool dumps = false)
    {
        DLog = std::make_unique<TDebugLog>();
        DLog->EnableGlobal(true);
        DLog->EnableCommand(true);
        DLog->EnableCommandData(dumps);
    }
    ~ScopedLog() { DLog.reset(); }
    ScopedLog(const ScopedLog &) = delete;
    ScopedLog &operator=(const ScopedLog &) = delete;

    // The lines logged since the last call.
    std::vector<TmessageToLog> take()
    {
        std::vector<TmessageToLog> lines;
        DLog->MessageToRichEdit([&](const TmessageToLog &l) { lines.push_back(l); });
        return lines;
    }
};

// A simulated detector behind one adapter, on virtual time, installed as the bus in force.
struct SimBench
{
    testsupport::VirtualTime time;
    std::shared_ptr<sim::SimAdapterBus> bus = std::make_shared<sim::SimAdapterBus>();
    ScopedBus scope{bus};
};

} // namespace linktest
