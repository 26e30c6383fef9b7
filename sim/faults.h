#pragma once
// Faults the simulated detector injects on demand, each scoped to a command class or a start
// address, and to the next N matching frames or to every frame from a moment on.

#include <cstdint>
#include <limits>
#include <optional>

#include "sim/request.h"

namespace sim {

enum class FaultKind : uint8_t
{
    Silence,          // no reply at all
    BadCrc,           // the reply's CRC is wrong
    CrcStandardOrder, // the reply's CRC goes low byte first, as requests carry it
    Truncate,         // the reply is cut to `value` bytes (8 is the interesting length)
    ExtraBytes,       // `value` bytes (0x00) follow the reply
    LateReply,        // the reply is sent `value` ms late, so it lands in a later read
    SlowReply,        // the reply trickles in evenly over `value` ms (reads get it in chunks)
    Exception,        // a 5-byte refusal: address, function | 0x80, code `value`, CRC
    ArchiveCount,     // an archive reply's byte count announces `value` records more (or fewer)
    InvalidDates,     // archive records carry year byte 255, month 0, day 0, hour 24
    LoaderStatus,     // the status query reports `value` (0: a loader that never gets ready)
    LoaderLength,     // a loader read reply's length word says `value` bytes
    FlashReadBack,    // the flash byte at `target` reads back XORed with `value` (1 if 0)
    LostRequest,      // the frame is lost on its way: the detector never acts on it, no reply
};

struct FaultScope
{
    std::optional<CommandClass> cls; // none: any command
    std::optional<uint32_t> address; // none: any start address
};

struct Fault
{
    FaultKind kind = FaultKind::Silence;
    FaultScope scope;
    int skip = 0;   // matching frames let through before the fault starts ("from command k")
    int count = -1; // frames the fault applies to; -1 for good
    int64_t fromMs = std::numeric_limits<int64_t>::min(); // active from this moment on
    int value = 0;
    uint32_t target = 0; // flash address for FlashReadBack
};

// A fault on one command class: `count` frames from the `skip`-th on (-1: for good).
inline Fault faultOn(CommandClass cls, FaultKind kind, int count = -1, int value = 4, int skip = 0)
{
    Fault f;
    f.kind = kind;
    f.scope.cls = cls;
    f.count = count;
    f.value = value;
    f.skip = skip;
    return f;
}

} // namespace sim
