#pragma once
// Test equipment shared by the worker and device-list suites: the simulated adapter bus installed
// for one test on virtual time, and a bounded wait for a worker to go idle.

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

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
                      std::chrono::milliseconds bound = std::chrono::seconds(20))
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// A simulated detector behind one adapter, on virtual time, installed as the bus in force.
struct SimBench
{
    testsupport::VirtualTime time;
    std::shared_ptr<sim::SimAdapterBus> bus = std::make_shared<sim::SimAdapterBus>();
    ScopedBus scope{bus};
};

} // namespace linktest
