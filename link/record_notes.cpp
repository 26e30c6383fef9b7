/*
 * Records the program's own notes in a detector record and returns a bitmask of the record groups
 * whose shown values changed. A note that leaves a value as it was adds no bit, so windows are
 * told only of real changes.
 */
#include "link/record_notes.h"

#include "data/detector_name.h"
#include "data/model_tables.h"
#include "link/command_set.h"

namespace {

// Returns RG_Name only when the stored name actually differs, so a repeated synchronisation with
// the same name reports nothing.
uint32_t rename(TTypeDevaseStructure &record, const std::string &name)
{
    if (record.nameGA == name)
        return 0;
    record.nameGA = name;
    return RG_Name;
}

} // namespace

uint32_t noteSynchronisationStart(TTypeDevaseStructure &record)
{
    uint32_t changed = 0;
    if (std::string name; provisionalName(record, name))
        changed |= rename(record, name);
    if (const std::string uid = makeUidString(record); uid != record.UID_str) {
        record.UID_str = uid;
        changed |= RG_Identity;
    }
    TRecordReadState &read = record.readState;
    // A flag that was set adds its group before it is cleared, because a block going from read to
    // unread changes what is shown.
    if (read.system)
        changed |= RG_System;
    read.system = false;
    for (std::size_t c = 0; c < C_Channel_Count; ++c) {
        if (read.cell[c])
            changed |= recordGroupOfCell(int(c));
        read.cell[c] = false;
    }
    if (read.live)
        changed |= RG_Live;
    read.live = false;
    return changed;
}

uint32_t noteSynchronisationEnd(TTypeDevaseStructure &record, bool wholeRead)
{
    record.SystemParametr.TimeOnOff = wholeRead ? 0 : 1;
    // The final name needs the battery kind of the system block; without it the provisional
    // name stays.
    if (record.readState.identity && record.readState.system)
        return rename(record, finalName(record));
    return 0;
}

uint32_t noteModelExecution(TTypeDevaseStructure &record)
{
    // Only the low byte of AKBType takes part in choosing the model row.
    const TTypeDev &row = getIndexDevListing(record.TypeDev, record.SystemParametr.AKBType & 0xFF);
    if (record.isp == row.isp)
        return 0;
    record.isp = row.isp;
    return RG_Identity;
}

bool takeClockCheck(TTypeDevaseStructure &record)
{
    // Reads and clears the flag in one step: a second call returns false until a whole
    // synchronisation sets TimeOnOff back to 0.
    const bool due = record.SystemParametr.TimeOnOff == 0;
    record.SystemParametr.TimeOnOff = 1;
    return due;
}
