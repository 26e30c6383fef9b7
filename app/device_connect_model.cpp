#include "app/device_connect_model.h"

#include "app/usb_search_model.h"
#include "data/model_tables.h"
#include "data/text_format.h"

std::string cutToCharacters(const std::string &text, std::size_t max)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes of a UTF-8 sequence belong to the character before them.
        if ((static_cast<uint8_t>(text[i]) & 0xC0) == 0x80)
            continue;
        if (count == max)
            return text.substr(0, i);
        ++count;
    }
    return text;
}

namespace {

std::string numbered(const std::string &model, const TTypeDevaseStructure &record)
{
    return cutToCharacters(model + " №" +
                               std::to_string(CalcSerialNumber(record.SerialMake, record.DataMake)),
                           C_ShortString_Max);
}

} // namespace

bool provisionalName(const TTypeDevaseStructure &record, std::string &name)
{
    const auto &rows = TypeDevModels();
    const int32_t mode = modelFamily(record.TypeDev);
    const int32_t isp = modelExecution(record.TypeDev);
    const int32_t rk = modelIsRK(record.TypeDev) ? 1 : 0;
    // Rows 0 and 1 are the placeholders "не выбрано" and "не установлено", not models.
    for (std::size_t r = C_Row_PlainModelName; r < rows.size(); ++r) {
        if (rows[r].mode == mode && rows[r].isp == isp && rows[r].iRK == rk) {
            name = numbered(plainModelName(), record);
            return true;
        }
    }
    return false;
}

std::string finalName(const TTypeDevaseStructure &record)
{
    const TTypeDev &row = getIndexDevListing(record.TypeDev, record.SystemParametr.AKBType & 0xFF);
    return numbered(row.name, record);
}

std::string identifierLine(const std::string &uidText)
{
    return "    Идентификатор - " + uidText;
}

void markSyncBlocksUnread(TTypeDevaseStructure &record)
{
    record.readState.system = false;
    for (bool &cell : record.readState.cell)
        cell = false;
    record.readState.live = false;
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

TSyncResult judgeSynchronisation(TTypeDevaseStructure &record, const TBatchOutcome &outcome)
{
    TSyncResult result;
    result.read = !outcome.failed() && syncBlocksRead(record);
    record.SystemParametr.TimeOnOff = result.read ? 0 : 1;
    // The final name needs the battery kind of the system block; without it the provisional
    // name stays.
    if (record.readState.identity && record.readState.system)
        record.nameGA = finalName(record);
    if (result.read)
        return result;
    std::string what;
    for (const TBatchProblem &p : outcome.problems) {
        const std::string name = syncCommandName(p.command);
        if (!name.empty() && what.find(name) == std::string::npos)
            what += (what.empty() ? "" : ", ") + name;
    }
    result.failure = outcome.failed() ? outcome.describe() : std::string("не все блоки прочитаны");
    if (!what.empty())
        result.failure += " (" + what + ")";
    return result;
}
