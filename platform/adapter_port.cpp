#include "platform/adapter_port.h"

#include <mutex>

#include "platform/serial_adapter_bus.h"

namespace platform {

namespace {

struct BusSlot
{
    std::mutex mutex;
    std::shared_ptr<AdapterBus> current = std::make_shared<SerialAdapterBus>();
    // A bus replaced while a worker may still be using it stays alive until exit.
    std::vector<std::shared_ptr<AdapterBus>> retired;
};

BusSlot &busSlot()
{
    static BusSlot s;
    return s;
}

} // namespace

AdapterBus &adapterBus()
{
    BusSlot &s = busSlot();
    std::lock_guard lock(s.mutex);
    return *s.current;
}

// A null bus puts the real one back.
void setAdapterBus(std::shared_ptr<AdapterBus> bus)
{
    BusSlot &s = busSlot();
    std::lock_guard lock(s.mutex);
    if (!bus)
        bus = std::make_shared<SerialAdapterBus>();
    s.retired.push_back(std::move(s.current));
    s.current = std::move(bus);
}

} // namespace platform
