#pragma once
// What a writing window tells the engineer when a write batch stopped: the block it stopped at,
// in words, and whether the detector refused it or may hold it without having confirmed it.

#include <cstdint>
#include <string>

#include "link/batch_outcome.h"

// A write command in words ("системные параметры", "настройки канала 2", "канал 3"); empty for
// commands no window writes.
std::string writeCommandName(uint8_t command);

// The groups (TRecordGroup) of a record in words, in record order: "системные параметры,
// канал 3".
std::string unreadGroupNames(uint32_t groups);

// What a write refused because another batch ran on the detector tells the engineer.
inline constexpr const char *C_Msg_DetectorBusy =
    "Газоанализатор занят другой операцией. Повторите после её завершения.";

// What a write disable the detector refused at the end of a window's own bracket tells the
// engineer: it stays open to writes. (The link's own lock of a detector left write-enabled is
// no part of any batch's outcome; the exchange log tells of it.)
inline constexpr const char *C_Msg_DisableRefused =
    "Газоанализатор отказал в запрете записи: запись в него остаётся открытой.";

// Whether the detector refused a write disable of the batch.
bool disableRefused(const TBatchOutcome &outcome);
// The outcome without its refused write disables: what else failed, for a window's own words.
TBatchOutcome withoutRefusedDisable(const TBatchOutcome &outcome);

// What a press refused because the detector runs its loader (its status query said so) tells the
// engineer.
inline constexpr const char *C_Msg_DetectorInLoader =
    "Газоанализатор в режиме программирования. Выйти из него можно в окне программирования "
    "кнопкой «Перезагрузка».";

// Whether the kit refused the batch before anything of it went out (another window's batch ran, a
// block it would send was never read, the detector runs its loader): the window keeps its edits,
// nothing of the detector changed.
bool refusedBeforeSending(const TBatchOutcome &outcome);

// The write the batch stopped at and why: "Не записано: канал 2 — газоанализатор отказал в
// команде." for a refused or unsent block, "Запись не подтверждена: ..." for one that went out
// without a valid reply. A block the link would not build gives its reason, a block never read
// is named with what to do, a batch refused because the detector was busy says so; empty when
// the batch did not fail at a named write. A refused write disable is told with
// C_Msg_DisableRefused, after whatever else failed.
std::string failedWriteLine(const TBatchOutcome &outcome);

// What a failed read tells the engineer: the busy message when the kit refused it because another
// window's operation had the detector (nothing went out, so nothing about the link is known), the
// loader message when the detector runs its loader, else the window's own `failure`; a refused
// write disable is told with C_Msg_DisableRefused, after `failure` when anything else failed, in
// its place when nothing did.
std::string failedReadLine(const TBatchOutcome &outcome, std::string_view failure);
