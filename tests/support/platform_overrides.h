#pragma once
// Scoped stand-ins for tests: each installs a clock or dialogs for the life of the object and
// puts the program's own back when it ends.

#include <memory>
#include <utility>

#include "platform/clock.h"
#include "platform/decimal.h"
#include "platform/dialogs.h"
#include "platform/virtual_clock.h"

namespace testsupport {

class ScopedClock
{
public:
    explicit ScopedClock(std::shared_ptr<platform::Clock> clock)
    {
        platform::setClock(std::move(clock));
    }
    ~ScopedClock() { platform::setClock(nullptr); }
    ScopedClock(const ScopedClock &) = delete;
    ScopedClock &operator=(const ScopedClock &) = delete;
};

class ScopedDialogs
{
public:
    explicit ScopedDialogs(std::shared_ptr<platform::Dialogs> dialogs)
    {
        platform::setDialogs(std::move(dialogs));
    }
    ~ScopedDialogs() { platform::setDialogs(nullptr); }
    ScopedDialogs(const ScopedDialogs &) = delete;
    ScopedDialogs &operator=(const ScopedDialogs &) = delete;
};

// Virtual time for one test: `VirtualTime time; ... time->advance(100);`
class VirtualTime
{
public:
    explicit VirtualTime(int64_t startMs = 0,
                         QDateTime localBase = platform::VirtualClock::defaultLocalBase())
        : m_clock(std::make_shared<platform::VirtualClock>(startMs, std::move(localBase))),
          m_scope(m_clock)
    {}

    platform::VirtualClock &clock() { return *m_clock; }
    platform::VirtualClock *operator->() { return m_clock.get(); }

private:
    std::shared_ptr<platform::VirtualClock> m_clock;
    ScopedClock m_scope;
};

// The decimal separator of the user's locale for one test, "." again afterwards.
struct SeparatorScope
{
    explicit SeparatorScope(char c) { platform::setDecimalSeparator(c); }
    ~SeparatorScope() { platform::setDecimalSeparator('.'); }
    SeparatorScope(const SeparatorScope &) = delete;
    SeparatorScope &operator=(const SeparatorScope &) = delete;
};

} // namespace testsupport
