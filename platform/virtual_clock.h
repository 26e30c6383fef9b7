#pragma once
// A clock for tests: time stands still until a test moves it or a thread sleeps, and a sleep
// moves it at once, so time-outs and retries of worker threads run without waiting. Every
// member is safe to call from any thread.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "platform/clock.h"

namespace platform {

class VirtualClock final : public Clock
{
public:
    // The local date and time shown at virtual time startMs.
    static QDateTime defaultLocalBase();

    explicit VirtualClock(int64_t startMs = 0, QDateTime localBase = defaultLocalBase());

    int64_t nowMs() override;
    QDateTime localNow() override;
    // Advances the time by ms (nothing for ms <= 0) and returns at once.
    void sleepMs(int64_t ms) override;

    void advance(int64_t ms);
    // Moves the time to ms; a monotonic clock never goes back, so an earlier value is ignored.
    void setNowMs(int64_t ms);
    // The local date and time from now on: localNow() gives `now` at once and moves with the clock.
    void setLocalNow(const QDateTime &now);

    // Sleeps taken so far and the time they advanced in all.
    int sleepCount();
    int64_t totalSleptMs();
    // Waits in real time (at most `realTimeout`) until `count` sleeps have been taken in all;
    // for tests that let a worker thread run up to a certain retry.
    bool waitForSleeps(int count, std::chrono::milliseconds realTimeout);

    // Called after each sleep, on the sleeping thread and outside the clock's lock, with the
    // virtual time after it; lets a test make something happen at a chosen moment.
    void setSleepHook(std::function<void(int64_t nowMs)> hook);

private:
    std::mutex m_mutex;
    std::condition_variable m_slept;
    int64_t m_nowMs;
    int64_t m_baseMs; // virtual time at which the local time was m_localBase
    QDateTime m_localBase;
    int m_sleepCount = 0;
    int64_t m_totalSleptMs = 0;
    std::function<void(int64_t)> m_sleepHook;
};

} // namespace platform
