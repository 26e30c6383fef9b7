#pragma once
// The synchronisation of a newly connected detector without its widgets: the commands it
// queues, the names it gives the detector and the two-idle-ticks hand-over.

#include <array>
#include <cstdint>
#include <string>

#include "data/detector_record.h"
#include "link/command_set.h"

// The synchronisation batch, in queue order. The time write needs no write-enable: the detector
// takes its clock unlocked.
inline constexpr std::array<TTypeCommand, 9> C_Sync_Commands = {
    Read_command_reg_Servese_parametr,
    Read_command_reg_Channal1,
    Read_command_reg_Channal2,
    Read_command_reg_Channal3,
    Read_command_reg_Channal4,
    Read_command_reg_Channal5,
    Read_Scan_parametr,
    Write_command_Sys_Time,
    Read_command_gasAlertSys_array1,
};

// A text cut to at most `max` characters (UTF-8 aware, as the record's short strings count them).
std::string cutToCharacters(const std::string &text, std::size_t max);

// The provisional name: "СЕЛВОР-17Т5 №<serial>" when a first-family model row (placeholder rows
// left out) matches the model code exactly; nothing when none does.
bool provisionalName(const TTypeDevaseStructure &record, std::string &name);
// The final name: the model row of the code and battery kind, " №" and the displayed serial.
std::string finalName(const TTypeDevaseStructure &record);

// "    Идентификатор - " and the 28 hexadecimal digits of the identifier.
std::string identifierLine(const std::string &uidText);

// The timer's two states: waiting while the adapter's worker is busy, armed on the first idle
// tick, handed over on the second. A busy tick in between disarms it.
class TDeviceConnectSteps
{
public:
    enum class Tick
    {
        Busy,
        Armed,
        HandOver
    };

    Tick tick(bool adapterIdle)
    {
        if (!adapterIdle) {
            timecount = timecount >= 2 ? 0 : timecount + 1;
            return Tick::Busy;
        }
        if (timecount < 5) {
            timecount = 100;
            return Tick::Armed;
        }
        timecount -= 1;
        return Tick::HandOver;
    }
    int32_t timecount = 0;
};

// How the synchronisation went, judged once its batch is over.
enum class TSyncOutcome
{
    Read,
    Failed
};

// Marks the blocks the synchronisation reads as not read, so that nothing later writes data the
// detector never sent. Done before the batch and again when it failed.
void markSyncBlocksUnread(TTypeDevaseStructure &record);
// True when the batch ended with every block it reads accepted.
bool syncBlocksRead(const TTypeDevaseStructure &record);
