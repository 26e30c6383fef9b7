/*
 * Turns a batch's outcome into the line a window shows. writeCommandName names the fixed commands
 * through a switch and the per-channel ones through their channel and slot; stoppedWriteLine reads
 * only the first problem, the write the batch stopped at. The public line builders strip refused
 * write disables, describe whatever else failed and then append the disable message, so a refused
 * disable neither hides the real stop nor is reported as the stop.
 */
#include "ui/write_failure.h"

#include <algorithm>

#include "link/command_set.h"

std::string writeCommandName(uint8_t command)
{
    switch (command) {
    case Write_command_Enable:
        return "разрешение записи";
    case Write_command_Disable:
        return "запрет записи";
    case Write_command_gasAlertSys:
        return "системные параметры";
    case Write_command_gasAlertSysNotFlash:
        return "звук, вибрация и выходы";
    case Write_command_gasAlertSys_array1:
        return "время задержки и период корректировки";
    case Write_command_gasAlertSys_temperature_correct:
        return "калибровка датчика температуры";
    case WriteComand_CtreateCopy_SystemGA:
        return "резервная копия настроек";
    case WriteComand_CtreateRestore_SystemGA:
        return "восстановление настроек";
    case Write_Correct_PGS1:
    case Write_Correct_PGS2:
        return "корректировка по ПГС";
    case Write_Correct_TestPSB:
        return "проверка платы";
    case Write_command_Restart:
        return "перезапуск";
    case Write_command_Goto_programming:
        return "переход в загрузчик";
    case Write_command_Sys_Time:
        return "часы газоанализатора";
    case flash_commanda_Write_data:
        return "область настроек";
    default:
        break;
    }
    // Commands outside the switch are named only when they map to a channel and write cell groups;
    // any other code gets the empty name.
    const int channel = CommandChannel(command);
    if (channel < 0 || !(RecordGroupsWritten(command) & RG_Cells))
        return {};
    // Channels and slots count from 0 in the command and from 1 in the text: channel 1 with slot 0
    // reads "характеристика 1 канала 2".
    const std::string number = std::to_string(channel + 1);
    if (command >= Write_command_Cell_0 && command <= Write_command_Cell_4)
        return "канал " + number;
    const int slot = CommandSlot(command);
    // A channel command without a slot is that channel's settings block.
    return slot < 0 ? "настройки канала " + number
                    : "характеристика " + std::to_string(slot + 1) + " канала " + number;
}

std::string unreadGroupNames(uint32_t groups)
{
    std::string names;
    // Names follow the order of the calls below, joined by ", "; no group set gives an empty
    // string.
    auto add = [&](uint32_t group, const std::string &name) {
        if (groups & group)
            names += (names.empty() ? "" : ", ") + name;
    };
    add(RG_Identity, "версия и идентификатор");
    add(RG_System, writeCommandName(Write_command_gasAlertSys));
    add(RG_Supplementary, writeCommandName(Write_command_gasAlertSys_array1));
    for (int c = 0; c < int(C_Channel_Count); ++c)
        add(recordGroupOfCell(c), "канал " + std::to_string(c + 1));
    return names;
}

bool refusedBeforeSending(const TBatchOutcome &outcome)
{
    if (outcome.problems.empty())
        return false;
    // Judged by the first problem alone; the same fault further down the list does not count.
    const TBatchFault first = outcome.problems.front().fault;
    return first == TBatchFault::Busy || first == TBatchFault::NotRead ||
           first == TBatchFault::InLoader;
}

namespace {

bool isRefusedDisable(const TBatchProblem &p)
{
    return p.fault == TBatchFault::RefusedByDetector && p.command == Write_command_Disable;
}

// `text`, then the refused disable's line when the detector refused one.
std::string withRefusedDisable(const TBatchOutcome &outcome, std::string text)
{
    if (!disableRefused(outcome))
        return text;
    // An empty text gives the disable message alone; otherwise the message follows after a space.
    return text.empty() ? std::string(C_Msg_DisableRefused) : text + " " + C_Msg_DisableRefused;
}

// The write the batch stopped at and why (see failedWriteLine), its refused disables aside.
std::string stoppedWriteLine(const TBatchOutcome &outcome)
{
    if (outcome.problems.empty())
        return {};
    const TBatchProblem &p = outcome.problems.front();
    // Busy, InLoader and NotRead have lines of their own that name no command.
    switch (p.fault) {
    case TBatchFault::Busy:
        return C_Msg_DetectorBusy;
    case TBatchFault::InLoader:
        return C_Msg_DetectorInLoader;
    case TBatchFault::NotRead:
        // A block never read would go out with whatever the program holds over the detector's.
        return "Не прочитано из газоанализатора: " + p.reason +
               ". Считайте газоанализатор и повторите запись.";
    default:
        break;
    }
    const std::string name = writeCommandName(p.command);
    if (name.empty()) {
        // Not at a named write (the adapter, the worker): the batch as a whole did not end.
        std::string text = "Запись не завершена: " + outcome.describe();
        // A final full stop is added only when the text lacks one, so the line never ends with
        // two.
        return text.ends_with('.') ? text : text + ".";
    }
    // A write that went out without a valid reply may or may not be in the detector.
    const bool unknown = p.fault == TBatchFault::GaveUp || p.fault == TBatchFault::Dropped ||
                         p.fault == TBatchFault::Unconfirmed;
    // Example: a refused write of channel 2 gives "Не записано: канал 2 — " followed by the
    // fault's text and any reason.
    std::string text = (unknown ? "Запись не подтверждена: " : "Не записано: ") + name + " — " +
                       batchFaultText(p.fault);
    if (!p.reason.empty())
        text += ": " + p.reason;
    return text.ends_with('.') ? text : text + ".";
}

} // namespace

bool disableRefused(const TBatchOutcome &outcome)
{
    return std::any_of(outcome.problems.begin(), outcome.problems.end(), isRefusedDisable);
}

TBatchOutcome withoutRefusedDisable(const TBatchOutcome &outcome)
{
    TBatchOutcome other = outcome;
    // Every refused disable is removed and the other problems keep their order, so the first one
    // left is still the one the line reports.
    std::erase_if(other.problems, isRefusedDisable);
    return other;
}

std::string failedReadLine(const TBatchOutcome &outcome, std::string_view failure)
{
    if (!outcome.problems.empty()) {
        const TBatchFault first = outcome.problems.front().fault;
        // Busy and InLoader replace the window's own text.
        if (first == TBatchFault::Busy)
            return C_Msg_DetectorBusy;
        if (first == TBatchFault::InLoader)
            return C_Msg_DetectorInLoader;
    }
    // A batch whose only failure is the refused disable read what it was sent for.
    const bool onlyTheDisable = disableRefused(outcome) && !withoutRefusedDisable(outcome).failed();
    return withRefusedDisable(outcome, onlyTheDisable ? std::string() : std::string(failure));
}

std::string failedWriteLine(const TBatchOutcome &outcome)
{
    // Stripped first, so a refused disable listed first cannot be taken for the stopped write; its
    // message is appended afterwards.
    return withRefusedDisable(outcome, stoppedWriteLine(withoutRefusedDisable(outcome)));
}
