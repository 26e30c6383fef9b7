#pragma once
// An in-process adapter bus for tests: several simulated detectors, each behind an adapter with
// its own serial number. A port's read(timeout) returns what its detector has answered within
// the time-out and advances the clock in force (platform/clock.h) by the time it waited, so on a
// virtual clock a 500 ms time-out costs nothing. Replies arrive at once, or paced at the wire
// rate (921600 baud, 10 bits per byte) when asked.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/adapter_port.h"
#include "platform/clock.h"
#include "sim/frame_handler.h"

namespace sim {

// Counters of the calls an adapter saw, for tests of the worker's escalation.
struct AdapterCounters
{
    int opens = 0;       // successful opens
    int failedOpens = 0; // refused opens
    int closes = 0;
    int resets = 0;
    int purges = 0;
    int writes = 0; // frames written
    int reads = 0;
};

class SimAdapter
{
public:
    SimAdapter(platform::AdapterInfo info, std::shared_ptr<FrameHandler> handler);

    const platform::AdapterInfo &info() const { return m_info; }
    // The detector behind the adapter; null for an adapter with nothing attached.
    FrameHandler *handler() { return m_handler.get(); }
    DetectorModel &detector() { return m_handler->detector(); }

    // Opens fail: the first `afterOpens` succeed, then `count` fail (-1: every one after).
    // failOpens(-1) is an adapter that cannot be opened; failOpens(-1, 1) a failing reopen.
    void failOpens(int count, int afterOpens = 0);
    // Port resets fail `count` times (-1: always).
    void failResets(int count);
    // The adapter is pulled out after `frames` more frames have been written, or at a moment:
    // every call on its port fails from then on, it leaves the list and cannot be opened.
    void unplugAfterFrames(int frames);
    void unplugAt(int64_t ms);
    void unplug();
    void replug();
    bool plugged(int64_t nowMs);

    // Replies paced at the wire rate.
    void setPacing(bool on);

    AdapterCounters counters() const;
    // Read and write time-outs and baud rate of the last open.
    uint32_t baudRate() const;
    uint32_t readTimeoutMs() const;

private:
    friend class SimAdapterBus;
    friend class SimPort;
    bool pluggedLocked(int64_t nowMs);
    struct Byte
    {
        int64_t arrivalUs;
        uint8_t value;
    };

    mutable std::mutex m_mutex;
    platform::AdapterInfo m_info;
    std::shared_ptr<FrameHandler> m_handler;
    AdapterCounters m_counters;
    int m_openAttempts = 0;
    int m_failOpensAfter = 0;
    int m_failOpensCount = 0;
    int m_failResets = 0;
    int m_unplugAfterFrames = -1;
    int64_t m_unplugAtMs = -1;
    bool m_unplugged = false;
    bool m_pacing = false;
    bool m_open = false;
    uint64_t m_generation = 0; // bumped by every open, so an old port cannot touch a new one
    uint32_t m_baud = 0;
    uint32_t m_readTimeoutMs = 0;
    uint32_t m_writeTimeoutMs = 0;
    std::deque<Byte> m_rx;
};

class SimAdapterBus : public platform::AdapterBus
{
public:
    // clock: the clock the ports wait on; null means the one in force when a call is made.
    explicit SimAdapterBus(std::shared_ptr<platform::Clock> clock = nullptr);

    // An adapter with a detector behind it. The detector's clock starts at the PC's local time
    // plus clockOffsetSec (config.clock, when valid, wins).
    SimAdapter &addDetector(const std::string &serial, DetectorConfig config = {},
                            int64_t clockOffsetSec = 0);
    // An adapter with nothing attached: writes go out, nothing ever answers.
    SimAdapter &addEmptyAdapter(const std::string &serial);
    SimAdapter *adapter(const std::string &serial);
    // Sets a detector's clock to the PC's local time plus offsetSec, from now on.
    void setClockOffset(SimAdapter &adapter, int64_t offsetSec);
    SimAdapter &at(std::size_t index) { return *m_adapters.at(index); }
    std::size_t size() const { return m_adapters.size(); }

    std::vector<platform::AdapterInfo> list() override;
    std::unique_ptr<platform::AdapterPort> open(const std::string &serialNumber) override;

    platform::Clock &clock();

private:
    std::shared_ptr<platform::Clock> m_clock;
    std::mutex m_mutex;
    std::vector<std::shared_ptr<SimAdapter>> m_adapters;
};

} // namespace sim
