#pragma once
// The synchronisation of a newly connected detector without its widgets: the commands it
// queues, the names it gives the detector and the two-idle-ticks hand-over.

#include <array>
#include <cstdint>
#include <string>

#include "data/detector_name.h"
#include "data/detector_record.h"
#include "link/batch_outcome.h"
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

// True when every block the synchronisation reads was accepted (the link marks them not read
// before the batch, see noteSynchronisationStart).
bool syncBlocksRead(const TTypeDevaseStructure &record);

// The synchronisation judged once its batch is over, from a copy of the record; the link then
// notes the final name and whether the clock check is due (noteSynchronisationEnd).
struct TSyncResult
{
    bool read = false;   // every block read and every command answered: hand over
    std::string failure; // what failed, the whole line the window shows, when not read
};
TSyncResult judgeSynchronisation(const TTypeDevaseStructure &record, const TBatchOutcome &outcome);
