/*
 * Derives what the data sheet shows from a detector record. It unpacks the service password from
 * the system words, picks the channels that get a column, and reads threshold enable bytes. It
 * also sizes the table cells and runs the one-shot clock comparison. The default password lives in
 * a function-local static, so the getter and the setter share one value for the whole program.
 * CompareData marks the check as done before it validates the clocks, so a check that could not
 * compare is not repeated either.
 */
#include "archive/data_sheet_model.h"

#include "archive/data_sheet_calendar.h"
#include "data/codes.h"
#include "link/command_set.h"
#include "platform/codepage.h"

namespace {

std::string &defaultPassword()
{
    static std::string value = "11";
    return value;
}

// The word is cast to unsigned before shifting, so a negative word also yields its raw bytes;
// index 0 is the low byte, e.g. 0x00003132 gives 0x32 at index 0.
uint8_t byteOf(int32_t word, int index)
{
    return static_cast<uint8_t>(static_cast<uint32_t>(word) >> (8 * index));
}

} // namespace

std::string defaultServiceMenuPassword()
{
    return defaultPassword();
}

void setDefaultServiceMenuPassword(const std::string &digits)
{
    defaultPassword() = digits;
}

std::string GetServicePassw(const TTypeSystemParametr &system)
{
    std::string bytes;
    for (int i = 0; i < 8; ++i) {
        // i / 4 picks the word and i % 4 the byte within it, e.g. i = 5 reads byte 1 of passw[1].
        const uint8_t b = byteOf(system.passw[i / 4], i % 4);
        if (b == 0 || b == 255)
            break;
        bytes.push_back(static_cast<char>(b));
    }
    if (bytes.empty())
        return defaultServiceMenuPassword();
    return platform::fromCp1251(bytes);
}

TDataSheetChannels FaindCountChannal(const TTypeDevaseStructure &record)
{
    TDataSheetChannels result;
    for (std::size_t c = 0; c < C_Channel_Count; ++c) {
        const uint8_t gas = record.cell[c].gas;
        const bool shown =
            record.readState.cell[c] ? gas != 0 && gas != 255 : GetStatusCOH2S(int(c) + 1, record);
        if (shown)
            result.indexCell[result.CountChannal++] = static_cast<uint8_t>(c);
    }
    return result;
}

bool GetStatusPorog(const TTypeDataCell &cell, int i)
{
    return byteOf(cell.porog_enable, i) != 0;
}

int dataSheetColumnWidth(int clientWidth, int countChannal)
{
    // Example: width 730 with 4 channels gives (730 - 230 - 5) / 4 = 123; zero channels divides by
    // 1 rather than 0.
    return (clientWidth - C_DataSheet_LabelColumn - 5) / (countChannal > 0 ? countChannal : 1);
}

int dataSheetRowHeight(int clientHeight, int panelHeight)
{
    return (clientHeight - panelHeight - 5) / C_DataSheet_Rows;
}

TClockCheckResult CompareData(TTypeSystemParametr &system, bool clockRead, const TClockValue &pc)
{
    TClockCheckResult result;
    if (system.TimeOnOff != 0)
        return result;
    // Set before the clocks are validated, so a NotChecked result also uses up the check.
    system.TimeOnOff = 1;

    const int year = system.TimeYear, month = system.TimeMonth, day = system.TimeDay;
    const int hour = system.TimeHour, minute = system.TimeMin;
    if (!clockRead || !isValidClockValue(minute, hour, day, month, year) ||
        !isValidClockValue(pc.minute, pc.hour, pc.day, pc.month, pc.year)) {
        result.state = TClockCheck::NotChecked;
        return result;
    }
    result.minutes = CalcMinFromTo(minute, hour, day, month, year, pc.minute, pc.hour, pc.day,
                                   pc.month, pc.year);
    // A difference of exactly one minute either way still counts as in step; 2 or -2 is out of
    // step.
    result.state =
        (result.minutes > 1 || result.minutes < -1) ? TClockCheck::OutOfStep : TClockCheck::InStep;
    return result;
}

std::string clockMessageText(const std::string &nameGA)
{
    return "Время " + nameGA +
           " рассинхронизированно с мировым временем. Проведена автоматическая корректировка. ";
}

std::string dataSheetChannelHeader(const TTypeDataCell &cell, int channel)
{
    if (cell.gas == 0 || cell.gas == 255)
        return "Канал " + std::to_string(channel + 1);
    return std::string(GetNameCell(cell.gas_scrin));
}
