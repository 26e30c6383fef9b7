/*
 * Simulates a bus of serial adapters, each wired to a FrameHandler that plays a detector, with
 * time taken from a platform clock. open() hands out a SimPort bound to the adapter's current
 * generation. A write passes the request to the handler and queues the reply bytes in the
 * adapter's rx with arrival times in microseconds. read() then sleeps on the clock until enough
 * bytes have arrived or the timeout ends. Fault settings (refused opens, failed resets, unplugs
 * after a frame count or at a time) live in the adapter under its mutex and are checked by every
 * port call; replug() and each new open bump the generation, so older ports fail.
 */
#include "sim/sim_adapter_bus.h"

#include <algorithm>

namespace sim {

namespace {

// Microseconds that `bytes` bytes take on the wire at 921600 baud, 10 bits a byte. Rounded up,
// never down: a byte time is not a whole number of nanoseconds, and a paced line must never run
// faster than the real one.
int64_t wireUs(int64_t bytes)
{
    // Adding 921599 before dividing makes this a ceiling: 1 byte is 10.85 µs and becomes 11, and 8
    // bytes are 86.8 µs and become 87.
    return (bytes * 10'000'000 + 921'599) / 921'600;
}

int64_t ceilMs(int64_t us)
{
    // Integer division truncates toward zero, which for negatives is already the ceiling: -1500 µs
    // gives -1 ms.
    return us >= 0 ? (us + 999) / 1000 : -((-us) / 1000);
}

} // namespace

// A handle for one open of a SimAdapter. It shares the adapter's state and lock and stays valid
// only while the adapter keeps the generation it was opened with.
class SimPort final : public platform::AdapterPort
{
public:
    SimPort(std::shared_ptr<SimAdapter> adapter, SimAdapterBus &bus, uint64_t generation)
        : m_adapter(std::move(adapter)), m_bus(bus), m_generation(generation)
    {}
    // Closing on destruction clears the adapter's open flag so that a later open() can succeed.
    ~SimPort() override { close(); }

    bool setBaudRate(uint32_t baud) override
    {
        std::lock_guard lock(m_adapter->m_mutex);
        if (!usable())
            return false;
        m_adapter->m_baud = baud;
        return true;
    }

    bool setDataCharacteristics(uint8_t dataBits, uint8_t stopBits, uint8_t parity) override
    {
        std::lock_guard lock(m_adapter->m_mutex);
        // Only 7 or 8 data bits, stop bits 0 or 2, and parity up to 4 are accepted; the values are
        // checked but not stored.
        return usable() && (dataBits == 7 || dataBits == 8) && (stopBits == 0 || stopBits == 2) &&
               parity <= 4;
    }

    bool setTimeouts(uint32_t readMs, uint32_t writeMs) override
    {
        std::lock_guard lock(m_adapter->m_mutex);
        if (!usable())
            return false;
        m_adapter->m_readTimeoutMs = readMs;
        m_adapter->m_writeTimeoutMs = writeMs;
        return true;
    }

    bool purge() override
    {
        const int64_t now = m_bus.clock().nowMs();
        std::lock_guard lock(m_adapter->m_mutex);
        if (!usable())
            return false;
        // Bytes whose arrival time is at or before now count as received and are dropped; later
        // ones stay and arrive after the purge, like a reply in flight on a real line.
        ++m_adapter->m_counters.purges;
        // What is waiting goes; a reply still on its way arrives afterwards.
        std::erase_if(m_adapter->m_rx,
                      [now](const SimAdapter::Byte &b) { return b.arrivalUs <= now * 1000; });
        return true;
    }

    bool resetPort() override
    {
        const int64_t now = m_bus.clock().nowMs();
        std::lock_guard lock(m_adapter->m_mutex);
        if (!usable())
            return false;
        // A positive count fails that many resets and then lets them through, while a negative one
        // fails every reset; a failed reset neither counts nor drops bytes.
        if (m_adapter->m_failResets != 0) {
            if (m_adapter->m_failResets > 0)
                --m_adapter->m_failResets;
            return false;
        }
        ++m_adapter->m_counters.resets;
        std::erase_if(m_adapter->m_rx,
                      [now](const SimAdapter::Byte &b) { return b.arrivalUs <= now * 1000; });
        return true;
    }

    bool write(std::span<const uint8_t> bytes, std::size_t &written) override
    {
        written = 0;
        const int64_t now = m_bus.clock().nowMs();
        std::unique_lock lock(m_adapter->m_mutex);
        if (!usable())
            return false;
        // With unplugAfterFrames at 2, two writes go through and the third unplugs the adapter and
        // fails; at -1 the adapter never unplugs this way.
        if (m_adapter->m_unplugAfterFrames == 0) {
            m_adapter->m_unplugged = true;
            return false;
        }
        if (m_adapter->m_unplugAfterFrames > 0)
            --m_adapter->m_unplugAfterFrames;
        ++m_adapter->m_counters.writes;
        // The whole request counts as written even when there is no handler: an empty adapter
        // swallows frames and never answers.
        written = bytes.size();
        FrameHandler *handler = m_adapter->m_handler.get();
        const bool pacing = m_adapter->m_pacing;
        // The lock is released while the handler builds its reply; bytes queued in the meantime
        // are taken into account by the max below.
        lock.unlock();
        if (!handler)
            return true;

        // With pacing on, the request counts as sent when its last byte leaves: 8 bytes at now =
        // 1000 ms give 1,000,087 µs, and the handler is told 1001 ms.
        const int64_t sentUs =
            now * 1000 + (pacing ? wireUs(static_cast<int64_t>(bytes.size())) : 0);
        std::optional<Delivery> reply = handler->handle(bytes, ceilMs(sentUs));
        if (!reply)
            return true;
        lock.lock();
        // One wire: a reply never overtakes one that is still arriving.
        int64_t startUs = sentUs + reply->delayMs * 1000;
        if (!m_adapter->m_rx.empty())
            startUs = std::max(startUs, m_adapter->m_rx.back().arrivalUs);
        const int64_t n = static_cast<int64_t>(reply->bytes.size());
        for (int64_t i = 0; i < n; ++i) {
            // Byte i arrives after i+1 byte times when paced, plus its share of spreadMs: with 4
            // bytes and spreadMs 2, the shares are 500, 1000, 1500 and 2000 µs after startUs, so
            // the last byte lands exactly at the end of the spread.
            const int64_t at =
                startUs + (pacing ? wireUs(i + 1) : 0) + reply->spreadMs * 1000 * (i + 1) / n;
            m_adapter->m_rx.push_back({at, reply->bytes[static_cast<std::size_t>(i)]});
        }
        return true;
    }

    bool read(std::span<uint8_t> into, std::size_t &got, uint32_t timeoutMs) override
    {
        got = 0;
        platform::Clock &clock = m_bus.clock();
        const int64_t t0 = clock.nowMs();
        const int64_t deadlineUs = (t0 + timeoutMs) * 1000;
        int64_t waitMs = timeoutMs;
        {
            std::lock_guard lock(m_adapter->m_mutex);
            if (!usable())
                return false;
            ++m_adapter->m_counters.reads;
            // A read into an empty buffer still counts, and it returns at once without sleeping.
            if (into.empty())
                return true;
            std::size_t ready = 0;
            int64_t lastUs = 0;
            // This counts, in arrival order, the bytes that will be there by the deadline, up to
            // the buffer's size.
            for (const SimAdapter::Byte &b : m_adapter->m_rx) {
                if (b.arrivalUs > deadlineUs || ready == into.size())
                    break;
                lastUs = b.arrivalUs;
                ++ready;
            }
            // When the buffer will fill, the wait shrinks to the arrival of the last byte needed,
            // rounded up to whole ms: if a 4-byte read's fourth byte lands 12.3 ms after t0, the
            // read sleeps 13 ms; otherwise it sleeps the whole timeout.
            if (ready == into.size())
                waitMs = std::max<int64_t>(0, ceilMs(lastUs) - t0);
        }
        // The sleep happens without the lock, so writes and other calls can go on; usable() is
        // checked again afterwards because the adapter may have been unplugged or replugged
        // meanwhile.
        if (waitMs > 0)
            clock.sleepMs(waitMs);
        std::lock_guard lock(m_adapter->m_mutex);
        if (!usable())
            return false;
        // Only bytes due by the end of the sleep, and not after the deadline, are taken; a byte
        // due later stays queued for the next read.
        const int64_t untilUs = std::min(deadlineUs, (t0 + waitMs) * 1000);
        while (got < into.size() && !m_adapter->m_rx.empty() &&
               m_adapter->m_rx.front().arrivalUs <= untilUs) {
            into[got++] = m_adapter->m_rx.front().value;
            m_adapter->m_rx.pop_front();
        }
        return true;
    }

    bool close() override
    {
        if (m_closed)
            return true;
        std::lock_guard lock(m_adapter->m_mutex);
        if (!usable())
            return false;
        m_closed = true;
        m_adapter->m_open = false;
        ++m_adapter->m_counters.closes;
        return true;
    }

private:
    // Called with the adapter's lock held.
    bool usable()
    {
        // A generation mismatch means the adapter was opened again or replugged after this port
        // was made, so every call on the old handle fails.
        if (m_closed || m_adapter->m_generation != m_generation)
            return false;
        // This also turns a scheduled unplug time that has passed into an unplug.
        return m_adapter->pluggedLocked(m_bus.clock().nowMs());
    }

    std::shared_ptr<SimAdapter> m_adapter;
    SimAdapterBus &m_bus;
    uint64_t m_generation;
    bool m_closed = false;
};

SimAdapter::SimAdapter(platform::AdapterInfo info, std::shared_ptr<FrameHandler> handler)
    : m_info(std::move(info)), m_handler(std::move(handler))
{}

void SimAdapter::failOpens(int count, int afterOpens)
{
    std::lock_guard lock(m_mutex);
    m_failOpensCount = count;
    // The count starts from the attempts already made: after 3 attempts, failOpens(2, 1) lets
    // attempt 3 through, refuses 4 and 5, and allows 6 onward; a negative count refuses every
    // attempt from that point.
    m_failOpensAfter = m_openAttempts + afterOpens;
}

void SimAdapter::failResets(int count)
{
    std::lock_guard lock(m_mutex);
    m_failResets = count;
}

void SimAdapter::unplugAfterFrames(int frames)
{
    std::lock_guard lock(m_mutex);
    m_unplugAfterFrames = frames;
}

void SimAdapter::unplugAt(int64_t ms)
{
    std::lock_guard lock(m_mutex);
    m_unplugAtMs = ms;
}

void SimAdapter::unplug()
{
    std::lock_guard lock(m_mutex);
    m_unplugged = true;
}

void SimAdapter::replug()
{
    std::lock_guard lock(m_mutex);
    // Every unplug setting and the queued bytes are cleared, and the generation is bumped so that
    // ports opened before fail; the failOpens and failResets settings stay as they are.
    m_unplugged = false;
    m_unplugAtMs = -1;
    m_unplugAfterFrames = -1;
    m_open = false;
    ++m_generation;
    m_rx.clear();
}

bool SimAdapter::pluggedLocked(int64_t nowMs)
{
    // Once the unplug time is reached it sets the flag, which stays set until replug() even if the
    // clock later reads earlier.
    if (m_unplugAtMs >= 0 && nowMs >= m_unplugAtMs)
        m_unplugged = true;
    return !m_unplugged;
}

bool SimAdapter::plugged(int64_t nowMs)
{
    std::lock_guard lock(m_mutex);
    return pluggedLocked(nowMs);
}

void SimAdapter::setPacing(bool on)
{
    std::lock_guard lock(m_mutex);
    m_pacing = on;
}

AdapterCounters SimAdapter::counters() const
{
    std::lock_guard lock(m_mutex);
    return m_counters;
}

uint32_t SimAdapter::baudRate() const
{
    std::lock_guard lock(m_mutex);
    return m_baud;
}

uint32_t SimAdapter::readTimeoutMs() const
{
    std::lock_guard lock(m_mutex);
    return m_readTimeoutMs;
}

SimAdapterBus::SimAdapterBus(std::shared_ptr<platform::Clock> clock) : m_clock(std::move(clock)) {}

platform::Clock &SimAdapterBus::clock()
{
    // With no clock given, the platform's default clock is used.
    return m_clock ? *m_clock : platform::clock();
}

SimAdapter &SimAdapterBus::addDetector(const std::string &serial, DetectorConfig config,
                                       int64_t clockOffsetSec)
{
    platform::Clock &c = clock();
    // The handler's start time and, unless the config already has a valid one, the detector's
    // clock come from this bus's clock; clockOffsetSec shifts the detector's clock away from local
    // time.
    config.startMs = c.nowMs();
    if (!config.clock.isValid())
        config.clock = c.localNow().addSecs(clockOffsetSec);
    auto handler = std::make_shared<FrameHandler>(config);
    std::lock_guard lock(m_mutex);
    platform::AdapterInfo info;
    info.id = 0x04036015;
    // Location ids follow the order in which adapters are added: the first gets 0x1001, the second
    // 0x1011.
    info.locId = 0x1000 + static_cast<uint32_t>(m_adapters.size()) * 0x10 + 1;
    info.serialNumber = serial;
    info.description = "FT230X Basic UART";
    m_adapters.push_back(std::make_shared<SimAdapter>(info, std::move(handler)));
    return *m_adapters.back();
}

SimAdapter &SimAdapterBus::addEmptyAdapter(const std::string &serial)
{
    std::lock_guard lock(m_mutex);
    platform::AdapterInfo info;
    info.id = 0x04036015;
    info.locId = 0x1000 + static_cast<uint32_t>(m_adapters.size()) * 0x10 + 1;
    info.serialNumber = serial;
    info.description = "FT230X Basic UART";
    // With no handler, writes succeed and nothing is ever received.
    m_adapters.push_back(std::make_shared<SimAdapter>(info, nullptr));
    return *m_adapters.back();
}

SimAdapter *SimAdapterBus::adapter(const std::string &serial)
{
    std::lock_guard lock(m_mutex);
    // Returns the first adapter with that serial, or null.
    for (auto &a : m_adapters)
        if (a->m_info.serialNumber == serial)
            return a.get();
    return nullptr;
}

void SimAdapterBus::setClockOffset(SimAdapter &adapter, int64_t offsetSec)
{
    // An adapter without a handler has no detector clock to shift.
    if (!adapter.handler())
        return;
    platform::Clock &c = clock();
    // Monotonic now and local time are read together, so the detector's clock is set from one
    // instant.
    const int64_t now = c.nowMs();
    const QDateTime pc = c.localNow();
    adapter.handler()->withDetector(
        [&](DetectorModel &d) { d.setClock(pc.addSecs(offsetSec), now); });
}

std::vector<platform::AdapterInfo> SimAdapterBus::list()
{
    const int64_t now = clock().nowMs();
    std::lock_guard lock(m_mutex);
    std::vector<platform::AdapterInfo> out;
    // Only adapters plugged in now are listed; the bus lock is held while each adapter's lock is
    // taken.
    for (auto &a : m_adapters)
        if (a->plugged(now))
            out.push_back(a->m_info);
    return out;
}

std::unique_ptr<platform::AdapterPort> SimAdapterBus::open(const std::string &serialNumber)
{
    const int64_t now = clock().nowMs();
    std::shared_ptr<SimAdapter> adapter;
    {
        std::lock_guard lock(m_mutex);
        for (auto &a : m_adapters)
            if (a->m_info.serialNumber == serialNumber)
                adapter = a;
    }
    // An unknown serial gives null without counting anything.
    if (!adapter)
        return nullptr;
    std::lock_guard lock(adapter->m_mutex);
    // The attempt counter rises on every open, refused or not, and that count is what failOpens
    // measures against.
    const int attempt = adapter->m_openAttempts++;
    const bool refused = adapter->m_failOpensCount != 0 && attempt >= adapter->m_failOpensAfter &&
                         (adapter->m_failOpensCount < 0 ||
                          attempt < adapter->m_failOpensAfter + adapter->m_failOpensCount);
    // Opening an adapter that is already open fails the same way as a refused or unplugged one,
    // and it counts as a failed open.
    if (refused || adapter->m_open || !adapter->pluggedLocked(now)) {
        ++adapter->m_counters.failedOpens;
        return nullptr;
    }
    adapter->m_open = true;
    ++adapter->m_counters.opens;
    // Each open starts a new generation and drops any queued bytes, so leftovers from an earlier
    // port never reach the new one.
    const uint64_t generation = ++adapter->m_generation;
    adapter->m_rx.clear();
    return std::make_unique<SimPort>(adapter, *this, generation);
}

} // namespace sim
