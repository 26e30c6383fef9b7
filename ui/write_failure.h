#pragma once
// What a writing window tells the engineer when a write batch stopped: the block it stopped at,
// in words, and whether the detector refused it or may hold it without having confirmed it.

#include <cstdint>
#include <string>

#include "link/batch_outcome.h"

// A write command in words ("системные параметры", "настройки канала 2", "канал 3"); empty for
// commands no window writes.
std::string writeCommandName(uint8_t command);

// The write the batch stopped at and why: "Не записано: канал 2 — газоанализатор отказал в
// команде." for a refused or unsent block, "Запись не подтверждена: ..." for one that went out
// without a valid reply. A block the link would not build gives its reason; empty when the batch
// did not fail at a named write.
std::string failedWriteLine(const TBatchOutcome &outcome);
