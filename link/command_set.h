#pragma once
// The detector's command set: TTypeCommand, the frame builders and the reply dispatcher.
// (Declarations the worker relies on; the full set is defined with the commands.)

#include <cstdint>
#include <span>

#include "data/detector_record.h"
#include "link/command_queue.h"

// Builds the request frame of `command` from the current values of `record` and appends it to
// `list`; builds nothing for commands that must not be sent (see the command table).
void CreateDataFromDevice(TListInterfaseCommand command, TIntermediateList &list,
                          const TTypeDevaseStructure &record);

// Checks one reply (exact length, CRC high byte first) and, when it is accepted, decodes it into
// the record or the command's bulk target and sets command.TypeCommand to end_command.
ReplyResult GetDataFromDevice(TListInterfaseCommand &command, std::span<const uint8_t> reply,
                              TTypeDevaseStructure &record);

// Called by the worker, under its lock, just before a command is sent: commands whose frame
// depends on what earlier commands of the same batch read (channel 5's register base) are bound
// to the record's values now.
void BindCommandBeforeSend(TListInterfaseCommand &command, const TTypeDevaseStructure &record);
