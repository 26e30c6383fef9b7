// The channel table of the data sheet.
#include "archive/data_sheet_model.h"

#include "data/codes.h"
#include "data/text_format.h"
#include "data/unit_converter.h"

namespace {

// One label per table row, in row order; a record without a model uses only the first
// kLabelRowsWithoutModel of them.
const char *const kRowLabels[C_DataSheet_Rows] = {
    "  Измерительный канал",
    "  Единица физической величины",
    "  Дата корректировки",
    "  Диапазон измерений",
    "  Диапазон показаний",
    "  ПГС1",
    "  ПГС3",
    "  ПОРОГ1",
    "  ПОРОГ2",
    "  ПОРОГ1-СС",
};
constexpr int kLabelRowsWithoutModel = 7;

bool isInfrared(const TTypeDataCell &cell)
{
    return cell.physics == eCell_ZeduDezuv_UART || cell.physics == eCell_OptoKordal_UART;
}

std::string shown(const TTypeDataCell &cell, float value)
{
    return ConvertGasToUnit.ConvetrValueToStringCell(cell, value);
}

std::string range(const TTypeDataCell &cell, float from, float to)
{
    return shown(cell, from) + " - " + shown(cell, to);
}

std::string threshold(const TTypeDataCell &cell, int i)
{
    // A disabled threshold shows "X" in place of its value.
    return GetStatusPorog(cell, i) ? shown(cell, cell.Porog[i]) : std::string("X");
}

} // namespace

std::vector<std::vector<std::string>> FillGradDataSensor(const TTypeDevaseStructure &record,
                                                         const TDataSheetChannels &channels)
{
    if (record.TypeDev == -1) {
        // Each row holds a single column, so the label-only table has no value cells; rows 7 to 9
        // stay empty strings.
        std::vector<std::vector<std::string>> rows(C_DataSheet_Rows, std::vector<std::string>(1));
        for (int r = 0; r < kLabelRowsWithoutModel; ++r)
            rows[r][0] = kRowLabels[r];
        return rows;
    }

    std::vector<std::vector<std::string>> rows(C_DataSheet_Rows,
                                               std::vector<std::string>(1 + channels.CountChannal));
    for (int r = 0; r < C_DataSheet_Rows; ++r)
        rows[r][0] = kRowLabels[r];
    // Column k + 1 shows channel indexCell[k], so columns follow the selected channel list and
    // skip channels that were left out.
    for (int k = 0; k < channels.CountChannal; ++k) {
        const int channel = channels.indexCell[k];
        const TTypeDataCell &cell = record.cell[channel];
        const std::size_t col = k + 1;
        const bool read = record.readState.cell[channel];
        rows[0][col] = dataSheetChannelHeader(cell, channel);
        // Rows 2 to 9 of an unread column stay empty strings, so no default or stale value appears
        // under it.
        if (!read) {
            rows[1][col] = C_DataSheet_NotRead;
            continue;
        }
        rows[1][col] = std::string(GetUnitCell(cell.Unitp_scrin));
        rows[2][col] = ConvertDatatoString(cell.data_correct);
        // An infrared sensor showing another gas than it measures covers half its range in it.
        const bool halved = isInfrared(cell) && cell.gas_scrin != cell.gas;
        // Example: an infrared cell showing another gas with EndRange 100 shows its measuring
        // range ending at 50.
        rows[3][col] = range(cell, cell.startRange, halved ? cell.EndRange / 2 : cell.EndRange);
        rows[4][col] = range(cell, cell.startMeasure, cell.EndMeasure);
        rows[5][col] = shown(cell, cell.PGS[0]);
        rows[6][col] = shown(cell, cell.PGS[1]);
        rows[7][col] = threshold(cell, 0);
        rows[8][col] = threshold(cell, 1);
        // Unlike rows 7 and 8, the third threshold value is shown without checking an enable byte.
        rows[9][col] = shown(cell, cell.Porog[2]);
    }
    return rows;
}
