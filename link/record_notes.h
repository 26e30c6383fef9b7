#pragma once
// What the program notes in a detector record itself, beside what the detector sends: the names
// the synchronisation gives, the identifier, which blocks count as read, the execution number and
// the data sheet's clock check. Each runs under the worker's lock through the device list's
// record operation (TListDevice::ChangeRecord) and returns the groups (TRecordGroup) whose shown
// values it changed, so the windows bound to the detector hear of it.

#include <cstdint>

#include "data/detector_record.h"

// Before the synchronisation's reads: the provisional name (when a model row matches the code),
// the identifier, and the blocks it reads marked not read, so that nothing later writes data the
// detector never sent. A block whose reply is accepted is marked read again, so after a failure
// the flags tell what did arrive.
uint32_t noteSynchronisationStart(TTypeDevaseStructure &record);
// Once the synchronisation's batch is over: the final name whenever the identity and the system
// block were read (also after a failure, so the chooser and the data sheet name the detector),
// and the data sheet's clock check due only after a whole reading.
uint32_t noteSynchronisationEnd(TTypeDevaseStructure &record, bool wholeRead);
// The execution number of the record's model row (what the archive files' head carries).
uint32_t noteModelExecution(TTypeDevaseStructure &record);
// Whether the data sheet's clock check is due; taking it makes it not due until the next whole
// synchronisation.
bool takeClockCheck(TTypeDevaseStructure &record);
