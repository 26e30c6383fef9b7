#include "link/adapter_record.h"

std::unique_ptr<TFtdiSelect> Ftdi;

void FTDI_CreateClass()
{
    Ftdi = std::make_unique<TFtdiSelect>();
}

void FTDI_DevtroyClass()
{
    Ftdi.reset();
}

std::unique_ptr<platform::AdapterPort> OpenAndSetupAdapter(const std::string &serialNumber,
                                                           uint32_t timeoutMs)
{
    std::unique_ptr<platform::AdapterPort> port = platform::adapterBus().open(serialNumber);
    if (!port)
        return nullptr;
    if (!port->setBaudRate(C_Ftdi_BaudRate) || !port->setTimeouts(timeoutMs, timeoutMs) ||
        !port->setDataCharacteristics(8, 0, 0)) {
        // Close what we opened: a port left open would refuse every later open.
        port->close();
        return nullptr;
    }
    return port;
}

void TFtdiSelect::ScanListingDevise()
{
    // The list is taken in one call, so an adapter pulled during the scan cannot leave a node
    // half filled or counted but empty.
    const std::vector<platform::AdapterInfo> found = platform::adapterBus().list();
    Dev.clear();
    Dev.reserve(found.size());
    for (const platform::AdapterInfo &info : found) {
        TDeviseParam p;
        p.Dev.Flags = info.flags;
        p.Dev.fType = info.type;
        p.Dev.ID = info.id;
        p.Dev.LocId = info.locId;
        p.Dev.SerialNumber = info.serialNumber;
        p.Dev.Description = info.description;
        p.posIndex = -1;
        p.ftStatus = FT_dev_connecting;
        Dev.push_back(std::move(p));
    }
    FT_Device_Count = static_cast<uint32_t>(Dev.size());
}

TDeviseParam *TFtdiSelect::GetDevPointer(uint32_t index)
{
    return index < Dev.size() ? &Dev[index] : nullptr;
}

std::unique_ptr<platform::AdapterPort>
TFtdiSelect::ConnectAndSetupFtdi_(const TDeviseParam &adapter)
{
    return OpenAndSetupAdapter(adapter.Dev.SerialNumber, C_Ftdi_ReopenTimeoutMs);
}
