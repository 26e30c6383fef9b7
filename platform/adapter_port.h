#pragma once
// The USB serial adapters as the link sees them: a bus that lists adapters and opens one by its
// serial number, and an open port with the small set of calls the worker makes. The real bus
// works on the kernel's serial driver (FTDI adapters and the paths in SELVOR_PORTS); the
// simulated detector provides an in-process bus for tests.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform {

// One adapter as listed: the fields the vendor's device list node carried.
struct AdapterInfo
{
    uint32_t flags = 0;
    uint32_t type = 0;
    uint32_t id = 0;    // vendor id in the high 16 bits, product id in the low 16 bits
    uint32_t locId = 0; // stable location derived from the USB port path (or the device path)
    std::string serialNumber; // at most 15 characters, opens the adapter
    std::string description;  // at most 63 characters
};

// One open adapter. Every call reports success as true; nothing throws.
class AdapterPort
{
public:
    virtual ~AdapterPort() = default;

    virtual bool setBaudRate(uint32_t baud) = 0;
    // Library codes: data bits 8 or 7; stop bits 0 = one, 2 = two; parity 0 = none.
    virtual bool setDataCharacteristics(uint8_t dataBits, uint8_t stopBits, uint8_t parity) = 0;
    virtual bool setTimeouts(uint32_t readMs, uint32_t writeMs) = 0;
    // Discards what is waiting in both directions.
    virtual bool purge() = 0;
    // Resets the port (close and reopen of the device underneath); the port stays usable.
    virtual bool resetPort() = 0;
    // Writes the bytes within the write time-out; `written` tells how many went out.
    virtual bool write(std::span<const uint8_t> bytes, std::size_t &written) = 0;
    // Reads up to into.size() bytes, returning when they have all arrived or when timeoutMs has
    // passed, with what arrived in `got`. A closed or vanished device reports false.
    virtual bool read(std::span<uint8_t> into, std::size_t &got, uint32_t timeoutMs) = 0;
    virtual bool close() = 0;
};

class AdapterBus
{
public:
    virtual ~AdapterBus() = default;
    // The adapters attached now, in a stable order.
    virtual std::vector<AdapterInfo> list() = 0;
    // Opens by serial number; null when the adapter is gone or busy.
    virtual std::unique_ptr<AdapterPort> open(const std::string &serialNumber) = 0;
};

// The bus the program uses; tests install their own. Never null after start-up.
AdapterBus &adapterBus();
void setAdapterBus(std::shared_ptr<AdapterBus> bus);

} // namespace platform
