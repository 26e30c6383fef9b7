/*
 * Builds the detector names shown in windows, captions and file names. provisionalName looks for a
 * model row matching the packed model code and, on a match, uses the plain model name. finalName
 * takes the row chosen by model code and battery kind. Both go through numbered, which appends "
 * №" and the serial from CalcSerialNumber, then cutToCharacters, which cuts by UTF-8 characters,
 * not bytes.
 */
#include "data/detector_name.h"

#include "data/model_tables.h"
#include "data/text_format.h"

std::string plainModelName()
{
    return TypeDevModels()[C_Row_PlainModelName].name;
}

std::string cutToCharacters(const std::string &text, std::size_t max)
{
    // Counts lead bytes only. When the count already equals max at a new lead byte, the text is
    // cut just before it, so a multi-byte character is never split. For example, max 2 and "абв"
    // (two bytes each) gives count 2 at byte 4, and the result is the first 4 bytes.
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
    // The three parts are compared field by field. rk is reduced to 0 or 1 so it can match iRK.
    const int32_t mode = modelFamily(record.TypeDev);
    const int32_t isp = modelExecution(record.TypeDev);
    const int32_t rk = modelIsRK(record.TypeDev) ? 1 : 0;
    // Rows 0 and 1 are the placeholders "не выбрано" and "не установлено", not models.
    for (std::size_t r = C_Row_PlainModelName; r < rows.size(); ++r) {
        if (rows[r].mode == mode && rows[r].isp == isp && rows[r].iRK == rk) {
            // Every matching row gives the same plain model name, not that row's own name.
            name = numbered(plainModelName(), record);
            return true;
        }
    }
    return false;
}

std::string finalName(const TTypeDevaseStructure &record)
{
    // Only the low byte of AKBType is the battery kind.
    const TTypeDev &row = getIndexDevListing(record.TypeDev, record.SystemParametr.AKBType & 0xFF);
    return numbered(row.name, record);
}
