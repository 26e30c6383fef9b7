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

// Marks the blocks the synchronisation reads as not read, so that nothing later writes data the
// detector never sent. Done before the batch; a block whose reply is accepted is marked read
// again, so after a failure the flags tell what did arrive.
void markSyncBlocksUnread(TTypeDevaseStructure &record);
// True when every block the synchronisation reads was accepted.
bool syncBlocksRead(const TTypeDevaseStructure &record);

// The synchronisation judged once its batch is over, applied to the record: the final name
// whenever the identity and the system block were read (also after a failure, so the chooser and
// the data sheet name the detector), and the data sheet's clock check due only after a whole
// reading.
struct TSyncResult
{
    bool read = false;   // every block read and every command answered: hand over
    std::string failure; // what failed, in words, when not read
};
TSyncResult judgeSynchronisation(TTypeDevaseStructure &record, const TBatchOutcome &outcome);
