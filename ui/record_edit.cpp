/*
 * Refreshes a window's own copy of a pair's record from the link, either whole or in the groups
 * given, and copies chosen record groups from one record into another. Both reloads use
 * recordCopy, so they work whether the worker is busy or not; they return false and leave the copy
 * as it was when there is no link or the pair is not listed.
 */
#include "ui/record_edit.h"

#include "link/command_set.h"

bool RecordEdit::reload()
{
    DetectorLink *link = m_run->link();
    if (!link)
        return false;
    std::optional<TTypeDevaseStructure> record = link->recordCopy(m_run->pair());
    if (!record)
        return false;
    m_copy = std::move(*record);
    return true;
}

bool RecordEdit::reload(uint32_t groups)
{
    DetectorLink *link = m_run->link();
    if (!link)
        return false;
    std::optional<TTypeDevaseStructure> record = link->recordCopy(m_run->pair());
    if (!record)
        return false;
    // Only the chosen groups are taken, so edits in the copy's other groups are kept.
    copyRecordGroups(*record, m_copy, groups);
    return true;
}

void copyRecordGroups(const TTypeDevaseStructure &from, TTypeDevaseStructure &to, uint32_t groups)
{
    if (groups & RG_Identity) {
        to.VersionPO = from.VersionPO;
        to.TypeDev = from.TypeDev;
        to.DataMake = from.DataMake;
        to.SerialMake = from.SerialMake;
        for (std::size_t i = 0; i < std::size(to.UID); ++i)
            to.UID[i] = from.UID[i];
        to.UID_str = from.UID_str;
        to.readState.identity = from.readState.identity;
    }
    if (groups & RG_System) {
        // The model code and manufacturing data travel in the system block too.
        const int32_t stepStop = to.SystemParametr.TimeStepStop;
        const int32_t period = to.SystemParametr.CorretPeriod;
        to.SystemParametr = from.SystemParametr;
        to.SystemParametr.TimeStepStop = stepStop;
        to.SystemParametr.CorretPeriod = period;
        to.TypeDev = from.TypeDev;
        to.DataMake = from.DataMake;
        to.SerialMake = from.SerialMake;
        to.readState.system = from.readState.system;
    }
    if (groups & RG_Supplementary) {
        to.SystemParametr.TimeStepStop = from.SystemParametr.TimeStepStop;
        to.SystemParametr.CorretPeriod = from.SystemParametr.CorretPeriod;
        to.readState.supplementary = from.readState.supplementary;
    }
    for (std::size_t c = 0; c < C_Channel_Count; ++c) {
        // A cell is copied with its read state when its group, as recordGroupOfCell gives it, is
        // among those asked for.
        if (groups & recordGroupOfCell(int(c))) {
            to.cell[c] = from.cell[c];
            to.readState.cell[c] = from.readState.cell[c];
        }
    }
    if (groups & RG_Live) {
        to.MeasurParametr = from.MeasurParametr;
        to.readState.live = from.readState.live;
        to.readState.liveReplies = from.readState.liveReplies;
    }
    if (groups & RG_Results) {
        to.CorrectParametr = from.CorrectParametr;
        to.readState.correctionReplies = from.readState.correctionReplies;
        to.readState.boardTestReplies = from.readState.boardTestReplies;
    }
    // The name has no read state to copy.
    if (groups & RG_Name)
        to.nameGA = from.nameGA;
}
