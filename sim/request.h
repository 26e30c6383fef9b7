#pragma once
// A request frame as the simulated detector takes it apart: which kind of command it is, where it
// points and what data it carries. Faults are scoped by these kinds or by the start address.

#include <cstdint>
#include <span>
#include <string>

namespace sim {

enum class CommandClass : uint8_t
{
    Identity,           // function 3 at 0x00E0
    SystemRead,         // function 3 at 0xB000
    ChannelRead,        // function 3 at a channel base
    SlotRead,           // function 3 at a characteristic slot
    LiveRead,           // function 3 at 0xA000
    SupplementaryRead,  // function 3 at 0xB400
    OtherRead,          // function 3 elsewhere
    WriteKey,           // write enable and disable (0xFF00)
    ChannelWrite,       // channel block
    SlotWrite,          // one characteristic slot
    WholeChannelWrite,  // channel block and its four slots in one frame
    SystemWrite,        // system block (or a part of it, e.g. the temperature calibration)
    DirectWrite,        // 0xB500 outputs
    SupplementaryWrite, // 0xB400
    TimeWrite,          // 0xCC00
    Correction,         // 0xC000, 0xC010
    BoardTest,          // 0xC020
    SettingsCopy,       // 0xC100 copy (0x55) or restore (0xAA)
    GotoLoader,         // 0xCD00
    Restart,            // 0xCE00
    OtherWrite,         // function 0x16 elsewhere
    MemoryRead,         // function 0x84
    MemoryWrite,        // function 0x85
    ArchiveExternal,    // function 0x66
    ArchiveEvent,       // function 0x67
    ArchiveMeasure,     // function 0x68
    LoaderWrite,        // loader 0x66
    LoaderRead,         // loader 0x55
    LoaderReset,        // loader 0xDD
    LoaderStatus,       // loader 0xD0 (answered by the firmware too)
    Unknown,
};

const char *className(CommandClass c);

struct Request
{
    std::span<const uint8_t> frame; // the whole frame, CRC included
    bool loaderFrame = false;       // starts with a loader command byte, no address byte
    uint8_t function = 0;           // Modbus function or loader command byte
    CommandClass cls = CommandClass::Unknown;
    // Start register, memory address, archive index or flash address.
    uint32_t address = 0;
    // Register count, byte length or record count as the frame gives it.
    uint32_t count = 0;
    std::span<const uint8_t> data; // payload after the header, CRC excluded
};

} // namespace sim
