#include "app/device_connect_model.h"

#include "app/usb_search_model.h"
#include "data/text_format.h"
#include "ui/write_failure.h"

std::string identifierLine(const std::string &uidText)
{
    return "    Идентификатор - " + uidText;
}

bool syncBlocksRead(const TTypeDevaseStructure &record)
{
    const TRecordReadState &s = record.readState;
    // Channel 5 exists only on detectors with a model family; others never queue its read.
    const std::size_t channels =
        hasModelFamily(record.TypeDev) ? C_Channel_Count : C_Channel_Count - 1;
    for (std::size_t c = 0; c < channels; ++c)
        if (!s.cell[c])
            return false;
    return s.system && s.live;
}

namespace {

// What each command of the synchronisation is called when it fails.
std::string syncCommandName(uint8_t command)
{
    switch (command) {
    case Read_command_reg_Servese_parametr:
        return "параметры";
    case Read_command_reg_Channal1:
    case Read_command_reg_Channal2:
    case Read_command_reg_Channal3:
    case Read_command_reg_Channal4:
    case Read_command_reg_Channal5:
        return "канал " + std::to_string(command - Read_command_reg_Channal1 + 1);
    case Read_Scan_parametr:
        return "текущие значения";
    case Write_command_Sys_Time:
        return "установка часов";
    case Read_command_gasAlertSys_array1:
        return "дополнительные параметры";
    default:
        return {};
    }
}

} // namespace

TSyncResult judgeSynchronisation(const TTypeDevaseStructure &record, const TBatchOutcome &outcome)
{
    TSyncResult result;
    result.read = !outcome.failed() && syncBlocksRead(record);
    if (result.read)
        return result;
    std::string what;
    for (const TBatchProblem &p : outcome.problems) {
        const std::string name = syncCommandName(p.command);
        if (!name.empty() && what.find(name) == std::string::npos)
            what += (what.empty() ? "" : ", ") + name;
    }
    // The lock of a detector left write-enabled is no command of the synchronisation: whatever
    // became of it, the link leaves it out of the outcome.
    std::string failure =
        "Ошибка связи: " +
        (outcome.failed() ? outcome.describe() : std::string("не все блоки прочитаны"));
    if (!what.empty())
        failure += " (" + what + ")";
    result.failure = failedReadLine(outcome, failure);
    return result;
}
