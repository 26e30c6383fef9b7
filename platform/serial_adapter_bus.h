#pragma once
// The real adapter bus on the kernel's serial driver: FTDI adapters (vendor id 0x0403) as the
// driver lists them, and the paths named in SELVOR_PORTS (comma-separated), so that a
// pseudo-terminal can stand for an adapter. Ports are opened and driven with POSIX calls, so
// they work on any thread with no event loop.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/adapter_port.h"

namespace platform {

constexpr uint16_t C_Ftdi_VendorId = 0x0403;

class SerialAdapterBus final : public AdapterBus
{
public:
    std::vector<AdapterInfo> list() override;
    // An FTDI adapter opens by its serial number; a SELVOR_PORTS entry by its path. A path
    // stands for the terminal found there when the adapters were last listed (or when it was
    // first opened): once that terminal is gone, another one made at the same path is another
    // adapter, which a new listing finds; until then it does not open.
    std::unique_ptr<AdapterPort> open(const std::string &serialNumber) override;

private:
    // The device node found at a configured path: its device number and the time it was made.
    struct NodeStamp
    {
        uint64_t device = 0;
        int64_t madeNs = 0;
        friend bool operator==(const NodeStamp &, const NodeStamp &) = default;
    };
    std::mutex m_mutex;
    std::map<std::string, NodeStamp> m_nodes;
};

// The location id of a USB device path such as "1-1.2:1.0": a stable non-zero number, so the
// same port gives the same id from scan to scan.
uint32_t locationIdFromUsbPath(const std::string &usbPath);
// Serial numbers shared by the ports of one chip get the port letter after them, in order:
// "FT1", "FT1" become "FT1A", "FT1B".
void nameSharedSerials(std::vector<std::string> &serials);
// The entries of a SELVOR_PORTS value, trimmed, empty ones left out.
std::vector<std::string> splitPortList(const std::string &value);

} // namespace platform
