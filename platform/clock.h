#pragma once
// Wall time, monotonic time and sleeps go through one seam, so that time-outs, retries and
// window timers run on virtual time in tests.

#include <cstdint>
#include <memory>

#include <QDateTime>

namespace platform {

class Clock
{
public:
    virtual ~Clock() = default;
    // Monotonic milliseconds; only differences mean anything.
    virtual int64_t nowMs() = 0;
    // The PC's local date and time.
    virtual QDateTime localNow() = 0;
    // Blocks the calling thread for ms milliseconds (virtual clocks advance instead).
    virtual void sleepMs(int64_t ms) = 0;
};

// The clock in force; the real one unless a test installed another. Thread-safe to call.
Clock &clock();
void setClock(std::shared_ptr<Clock> clock);

} // namespace platform
