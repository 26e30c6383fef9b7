#pragma once
// One USB serial adapter as the program knows it (TDeviseParam) and the adapter selector
// (TFtdiSelect, the global Ftdi) that lists the attached adapters and opens one with the
// detector's line settings.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/adapter_port.h"

// Link state of an adapter.
enum TFT_status_connect : uint8_t
{
    FT_dev_none = 0,       // never set
    FT_dev_connect = 1,    // a reply was accepted
    FT_dev_connecting = 2, // listed, identification under way
    // The worker gave up on the adapter, could not open it, or no reply of the identification
    // passed its checks.
    FT_dev_errorConnect = 3,
};

// Whether the device list added the adapter or restarted a known one.
enum TFT_status_new : uint8_t
{
    FT_dev_new = 0,
    FT_dev_old = 1,
};

// The adapter as listed.
struct _ft_device_list_info_node
{
    uint32_t Flags = 0;
    uint32_t fType = 0;
    uint32_t ID = 0;          // vendor id << 16 | product id
    uint32_t LocId = 0;       // location on the USB tree
    std::string SerialNumber; // at most 15 characters; opens the adapter
    std::string Description;  // at most 63 characters
    uint32_t ftHandle = 0;
};

struct TDeviseParam
{
    _ft_device_list_info_node Dev;
    // Non-zero while the adapter is open: a small number of our own that names the open port
    // (never a pointer), 0 when closed or when the last open failed. Written by the worker only.
    uint32_t ftHandle = 0;
    uint32_t ftSpeed = 0; // not used
    // Written by the worker under its lock; read it through TListDevice::GetDevStatus.
    TFT_status_connect ftStatus = FT_dev_none;
    TFT_status_new ftStatusConn = FT_dev_new;
    int32_t posIndex = -1; // place in the connect order of the adapter search; -1 until placed
};

// Line settings of every detector.
constexpr uint32_t C_Ftdi_BaudRate = 921600;
constexpr uint32_t C_Ftdi_DefaultTimeoutMs = 500;
constexpr uint32_t C_Ftdi_ReopenTimeoutMs = 2000;

// Opens the adapter by its serial number on the bus in force and sets 921600 baud, the
// time-outs and 8N1; a port whose settings are refused is closed again, so nothing leaks and the
// next open can succeed. Null on failure.
std::unique_ptr<platform::AdapterPort> OpenAndSetupAdapter(const std::string &serialNumber,
                                                           uint32_t timeoutMs);

class TFtdiSelect
{
public:
    // Lists the attached adapters into Dev, each with posIndex -1 and ftStatus
    // FT_dev_connecting. A scan replaces the whole array: nothing of an earlier scan remains.
    void ScanListingDevise();
    uint32_t FT_Dev_Count() const { return FT_Device_Count; }
    // Element `index` of the last scan, or null when index is not below the count. Valid until
    // the next scan.
    TDeviseParam *GetDevPointer(uint32_t index);
    // Opens and configures the adapter with 2000 ms time-outs (the worker's reopen after
    // repeated transport failures). Null on failure.
    std::unique_ptr<platform::AdapterPort> ConnectAndSetupFtdi_(const TDeviseParam &adapter);

    std::vector<TDeviseParam> Dev;

private:
    uint32_t FT_Device_Count = 0;
};

extern std::unique_ptr<TFtdiSelect> Ftdi;
void FTDI_CreateClass();
void FTDI_DevtroyClass();
