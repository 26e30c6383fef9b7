/*
 * A manually driven clock for tests. Time moves only through sleepMs, advance and setNowMs, all
 * under one mutex. sleepMs also counts sleeps, wakes waitForSleeps callers and calls an optional
 * hook. localNow offsets a base wall-clock time by the milliseconds elapsed since that base was
 * set.
 */
#include "platform/virtual_clock.h"

#include <thread>

namespace platform {

QDateTime VirtualClock::defaultLocalBase()
{
    return QDateTime(QDate(2024, 3, 7), QTime(14, 5, 9, 42));
}

VirtualClock::VirtualClock(int64_t startMs, QDateTime localBase)
    : m_nowMs(startMs), m_baseMs(startMs), m_localBase(std::move(localBase))
{}

int64_t VirtualClock::nowMs()
{
    std::lock_guard lock(m_mutex);
    return m_nowMs;
}

QDateTime VirtualClock::localNow()
{
    std::lock_guard lock(m_mutex);
    // For example, with the base set at 1000 ms and now at 4500 ms, this gives the base plus 3.5
    // s.
    return m_localBase.addMSecs(m_nowMs - m_baseMs);
}

void VirtualClock::sleepMs(int64_t ms)
{
    std::function<void(int64_t)> hook;
    int64_t now = 0;
    {
        std::lock_guard lock(m_mutex);
        if (ms > 0) {
            m_nowMs += ms;
            m_totalSleptMs += ms;
        }
        ++m_sleepCount;
        now = m_nowMs;
        // The hook is copied under the lock and called after it is released, so the hook can call
        // back into the clock without deadlocking.
        hook = m_sleepHook;
    }
    m_slept.notify_all();
    if (hook)
        hook(now);
    // A worker that polls in a loop of short sleeps must still let the test's thread run.
    std::this_thread::yield();
}

void VirtualClock::advance(int64_t ms)
{
    if (ms <= 0)
        return;
    std::lock_guard lock(m_mutex);
    m_nowMs += ms;
}

void VirtualClock::setNowMs(int64_t ms)
{
    std::lock_guard lock(m_mutex);
    // Only moves forward; an earlier value is ignored.
    if (ms > m_nowMs)
        m_nowMs = ms;
}

void VirtualClock::setLocalNow(const QDateTime &now)
{
    std::lock_guard lock(m_mutex);
    m_localBase = now;
    // Rebasing at the current time makes localNow return exactly `now` right away.
    m_baseMs = m_nowMs;
}

int VirtualClock::sleepCount()
{
    std::lock_guard lock(m_mutex);
    return m_sleepCount;
}

int64_t VirtualClock::totalSleptMs()
{
    std::lock_guard lock(m_mutex);
    return m_totalSleptMs;
}

bool VirtualClock::waitForSleeps(int count, std::chrono::milliseconds realTimeout)
{
    std::unique_lock lock(m_mutex);
    // The predicate covers spurious wakeups and counts already reached. The call returns false on
    // real-time timeout.
    return m_slept.wait_for(lock, realTimeout, [&] { return m_sleepCount >= count; });
}

void VirtualClock::setSleepHook(std::function<void(int64_t nowMs)> hook)
{
    std::lock_guard lock(m_mutex);
    m_sleepHook = std::move(hook);
}

} // namespace platform
