#include "platform/clock.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

namespace {

class SystemClock final : public Clock
{
public:
    int64_t nowMs() override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }

    QDateTime localNow() override { return QDateTime::currentDateTime(); }

    void sleepMs(int64_t ms) override
    {
        if (ms <= 0)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};

struct ClockSlot
{
    std::mutex mutex;
    std::shared_ptr<Clock> current = std::make_shared<SystemClock>();
    // Clocks replaced while a thread may still hold a reference to them stay alive until exit,
    // so a worker sleeping on a test's clock never touches a destroyed object.
    std::vector<std::shared_ptr<Clock>> retired;
};

ClockSlot &clockSlot()
{
    static ClockSlot s;
    return s;
}

} // namespace

Clock &clock()
{
    ClockSlot &s = clockSlot();
    std::lock_guard lock(s.mutex);
    return *s.current;
}

// A null clock puts the system clock back.
void setClock(std::shared_ptr<Clock> clock)
{
    ClockSlot &s = clockSlot();
    std::lock_guard lock(s.mutex);
    if (!clock)
        clock = std::make_shared<SystemClock>();
    s.retired.push_back(std::move(s.current));
    s.current = std::move(clock);
}

} // namespace platform
