/*
 * Converts gas concentrations between %vol, %LEL, mg/m3 and ppm, and formats values with per-gas,
 * per-unit decimals. Each gas code's row in GasDataConvert holds its molar mass, its LEL, which
 * units are enabled and how many decimals each unit shows. GetEnableConvert checks the gas and
 * both units. ConvetrValue then derives a molar volume from fTemprege and runs Steps, which goes
 * through %vol except for the direct ppm and mg/m3 pair. The string forms print through _ValToStr
 * with 8 significant digits. The Cell variants take gas_scrin and the units of a TTypeDataCell:
 * ConvetrValueCell and ConvetrValueToStringCell go from Unitp to Unitp_scrin, and
 * ConvetrValueCellRev goes back.
 */
#include "data/unit_converter.h"

#include <cmath>

#include "data/detector_record.h"
#include "data/text_format.h"

namespace {

// Columns: gas, Mol, Lel, enabled (vol, lel, mg/m3, ppm), decimals (vol, lel, mg/m3, ppm).
constexpr TGasDataToConvert row(uint8_t gas, float mol, float lel, bool vol, bool pLel, bool mg,
                                bool ppm, uint8_t dVol, uint8_t dLel, uint8_t dMg, uint8_t dPpm)
{
    // Aggregate initialisation follows the struct's member order, so the arguments must stay in
    // the column order given above.
    return {gas, mol, lel, vol, pLel, mg, ppm, dVol, dLel, dMg, dPpm};
}

// Photo-ionisation gases: no %LEL.
constexpr TGasDataToConvert fid(uint8_t gas, float mol, float lel)
{
    // These rows leave %LEL disabled, so their LEL values are stored but never used; %vol shows 3
    // decimals, and mg/m3 and ppm show whole numbers.
    return row(gas, mol, lel, true, false, true, true, 3, 1, 0, 0);
}

// Infrared hydrocarbons: all four units.
constexpr TGasDataToConvert ikd(uint8_t gas, float mol, float lel)
{
    // These rows are the same as the photo-ionisation rows except that %LEL is enabled and %vol
    // shows 2 decimals.
    return row(gas, mol, lel, true, true, true, true, 2, 1, 0, 0);
}

constexpr bool Y = true;
constexpr bool N = false;

} // namespace

// Rows are found by their gas field, not by position, so gaps are allowed. A code with no row,
// such as 22, 128 or 152, fails every conversion and shows "-". Rows 1 and 10 enable only %vol, so
// for those gases only %vol to %vol succeeds.
const std::array<TGasDataToConvert, C_Count_GasDataConvert> GasDataConvert = {{
    row(0, 1, 1, Y, Y, Y, Y, 1, 1, 1, 1),
    row(1, 32, 1, Y, N, N, N, 1, 1, 0, 0),
    row(2, 28, 1, Y, N, Y, Y, 3, 1, 1, 1),
    row(3, 30, 1, Y, N, Y, Y, 3, 1, 1, 1),
    row(4, 46, 1, Y, N, Y, Y, 3, 1, 2, 2),
    row(5, 64, 1, Y, N, Y, Y, 3, 1, 1, 1),
    row(6, 34, 1, Y, N, Y, Y, 3, 1, 1, 1),
    row(7, 36.5f, 1, Y, N, Y, Y, 3, 1, 1, 1),
    row(8, 17, 1, Y, N, Y, Y, 3, 1, 1, 1),
    row(9, 71, 1, Y, Y, Y, N, 3, 1, 1, 1),
    row(10, 32, 1, Y, N, N, N, 1, 1, 1, 1),
    row(11, 16.04f, 4.4f, Y, Y, Y, Y, 2, 1, 0, 0),
    row(12, 44, 1, Y, N, Y, Y, 2, 1, 0, 0),
    row(13, 44.1f, 1.7f, Y, Y, Y, Y, 2, 1, 0, 0),
    row(14, 44.1f, 1.7f, Y, Y, Y, Y, 2, 1, 0, 0),
    row(15, 16.04f, 4.4f, Y, Y, Y, Y, 2, 1, 0, 0),
    row(16, 32.04f, 5.5f, Y, Y, Y, Y, 2, 1, 0, 0),
    row(17, 30.07f, 2.5f, Y, Y, Y, Y, 2, 1, 0, 0),
    row(18, 30.03f, 7, Y, Y, Y, Y, 2, 1, 0, 0),
    row(19, 27.02f, 5.6f, Y, Y, Y, Y, 2, 1, 0, 0),
    row(20, 44.09f, 1.7f, Y, Y, Y, Y, 2, 1, 0, 0),
    row(21, 86.17f, 1, Y, Y, Y, Y, 2, 1, 0, 0),

    fid(129, 56.11f, 1.3f),
    fid(130, 72.8f, 1.9f),
    fid(131, 51.6f, 2),
    fid(132, 59.5f, 1.3f),
    fid(133, 43.2f, 2),
    fid(134, 43.2f, 1.6f),
    fid(135, 84.2f, 2.6f),
    fid(136, 84.2f, 2.6f),
    fid(137, 86.17f, 1),
    fid(138, 86.16f, 1.3f),
    fid(139, 114.2f, 0.8f),
    fid(140, 58.06f, 2.5f),
    fid(141, 78.11f, 1.43f),
    fid(142, 78.11f, 1.43f),
    fid(143, 72.15f, 1.4f),
    fid(144, 72.15f, 1.4f),
    fid(145, 106.2f, 1),
    fid(146, 92.14f, 1.1f),
    fid(147, 92.14f, 1.1f),
    fid(148, 131.39f, 8),
    fid(149, 94.11f, 1.8f),
    fid(150, 83.46f, 3.1f),
    fid(151, 104.14f, 1.1f),

    ikd(193, 44.1f, 1.7f),
    ikd(194, 44.1f, 1.7f),
    ikd(195, 72.8f, 1.9f),
    ikd(196, 51.6f, 2),
    ikd(197, 59.5f, 1.3f),
    ikd(198, 84.2f, 2.6f),
    ikd(199, 43.2f, 2),
    ikd(200, 43.2f, 1.6f),
    ikd(201, 84.2f, 2.6f),
    ikd(202, 58.08f, 2.5f),
    ikd(203, 54.09f, 1.42f),
    ikd(204, 88.11f, 2),
    ikd(205, 58.12f, 1.3f),
    ikd(206, 72.12f, 1.9f),
    ikd(207, 58.08f, 2.5f),
    ikd(208, 32.04f, 5.5f),
    ikd(209, 83.46f, 3.1f),
    ikd(210, 42.08f, 2.4f),
    ikd(211, 70.1f, 1.1f),
    ikd(212, 30.07f, 2.5f),
    ikd(213, 58.12f, 1.8f),
    ikd(214, 72.15f, 1.5f),
    ikd(215, 86.17f, 1),
    ikd(216, 100.2f, 1.05f),
    ikd(217, 114.22f, 0.8f),
    ikd(218, 84.2f, 2.6f),
    ikd(219, 51.6f, 2),
    ikd(220, 28.05f, 2.3f),
    ikd(221, 58.08f, 2.5f),
    ikd(222, 78.11f, 1.43f),
    ikd(223, 92.14f, 1),
    ikd(224, 88.15f, 1.4f),
    ikd(225, 106.17f, 0.9f),
    ikd(226, 106.17f, 1),
    ikd(227, 86.16f, 1.3f),
    ikd(228, 44.05f, 3),
    ikd(229, 116.16f, 1.4f),
    ikd(230, 72.12f, 1.4f),
    ikd(231, 72.12f, 1.4f),
    ikd(232, 60.09f, 2.2f),
    ikd(233, 104.15f, 0.9f),
}};

TConvertGasToUnit ConvertGasToUnit;

namespace {

bool isConvertibleUnit(int unit)
{
    // Any other unit code fails every conversion, even one between the same units.
    return unit == Phis_ppm || unit == Phis_gm3 || unit == Phis_vol || unit == Phis_lel;
}

bool unitEnabled(const TGasDataToConvert &row, int unit)
{
    switch (unit) {
    case Phis_ppm:
        return row.Enable_ppm;
    case Phis_gm3:
        return row.Enable_mgm3;
    case Phis_vol:
        return row.Enable_vol;
    case Phis_lel:
        return row.Enable_lel;
    default:
        return false;
    }
}

// Every step rounds to Single, as the detector's own arithmetic does.
struct Steps
{
    const TGasDataToConvert &row;
    float K; // molar volume of the %vol relations

    // Since 1 %vol is 10000 ppm, and mg/m3 is ppm x Mol / K, this gives %vol x Mol x 10000 / K;
    // the temperature enters only through K.
    float volToMg(float v) const { return static_cast<float>(v * row.Mol * 10000.0f / K); }
    float mgToVol(float v) const { return static_cast<float>(v * K / (row.Mol * 10000.0f)); }
    // For example, methane with Lel 4.4: 2.2 %vol is 2.2 / 4.4 * 100 = 50 %LEL.
    float volToLel(float v) const { return static_cast<float>(v / row.Lel * 100.0f); }
    float lelToVol(float v) const { return static_cast<float>(v / 100.0f * row.Lel); }
    // mg/m3 = ppm x Mol / 24.04 (ideal gas at 20 °C).
    float ppmToMg(float v) const { return static_cast<float>(v * row.Mol / C_MolarVolume_20C); }
    float mgToPpm(float v) const { return static_cast<float>(v * C_MolarVolume_20C / row.Mol); }
    // 1 %vol is 10000 ppm by definition.
    float volToPpm(float v) const { return static_cast<float>(v * 10000.0f); }
    float ppmToVol(float v) const { return static_cast<float>(v / 10000.0f); }

    // Any unit to %vol and %vol to any unit; mg/m3 and ppm convert directly between them.
    float toVol(int unit, float v) const
    {
        switch (unit) {
        case Phis_gm3:
            return mgToVol(v);
        case Phis_lel:
            return lelToVol(v);
        case Phis_ppm:
            return ppmToVol(v);
        default:
            return v;
        }
    }
    float fromVol(int unit, float v) const
    {
        switch (unit) {
        case Phis_gm3:
            return volToMg(v);
        case Phis_lel:
            return volToLel(v);
        case Phis_ppm:
            return volToPpm(v);
        default:
            return v;
        }
    }
    float convert(int from, int to, float v) const
    {
        if (from == to)
            return v;
        // The direct ppm and mg/m3 pair uses the fixed 20 °C molar volume and ignores the
        // temperature. Every other pair passes through %vol and uses K, so ppm to mg/m3 gives a
        // different result from going through %vol.
        if (from == Phis_ppm && to == Phis_gm3)
            return ppmToMg(v);
        if (from == Phis_gm3 && to == Phis_ppm)
            return mgToPpm(v);
        // This takes two steps, each rounded to float; for example, 50 %LEL of methane becomes 2.2
        // %vol, then 2.2 x 16.04 x 10000 / K mg/m3.
        return fromVol(to, toVol(from, v));
    }
};

} // namespace

const TGasDataToConvert *TConvertGasToUnit::GetGasData(int gas)
{
    // This is a linear search, and the first row with the code wins.
    for (const auto &row : GasDataConvert)
        if (row.gas == gas)
            return &row;
    return nullptr;
}

bool TConvertGasToUnit::GetEnableConvert(int gas, int unitFrom, int unitTo)
{
    const auto *row = GetGasData(gas);
    if (!row || !isConvertibleUnit(unitFrom) || !isConvertibleUnit(unitTo))
        return false;
    // Keeping a unit unchanged is allowed even when that unit is disabled for the gas, as long as
    // the gas has a row and the unit is one of the four.
    if (unitFrom == unitTo)
        return true;
    return unitEnabled(*row, unitFrom) && unitEnabled(*row, unitTo);
}

std::optional<float> TConvertGasToUnit::ConvetrValue(int gas, int unitFrom, int unitTo,
                                                     float value) const
{
    if (!GetEnableConvert(gas, unitFrom, unitTo))
        return std::nullopt;
    // The molar volume at 0 °C is scaled by (273 + t) / 273, with fTemprege as t; for example, t =
    // 20 gives a factor of about 1.0733.
    const float K = static_cast<float>((1.0f + fTemprege / 273.0f) * C_MolarVolume_0C);
    // The row exists at this point because GetEnableConvert has already found it.
    const float result = Steps{*GetGasData(gas), K}.convert(unitFrom, unitTo, value);
    // A result beyond a Single, or no number at all, is a failed conversion: written to a
    // detector it would become an arbitrary threshold.
    if (!std::isfinite(result))
        return std::nullopt;
    return result;
}

std::optional<float> TConvertGasToUnit::ConvetrValueCell(const TTypeDataCell &cell,
                                                         float value) const
{
    // The gas is always gas_scrin; only the direction of the units differs from
    // ConvetrValueCellRev.
    return ConvetrValue(cell.gas_scrin, cell.Unitp, cell.Unitp_scrin, value);
}

std::optional<float> TConvertGasToUnit::ConvetrValueCellRev(const TTypeDataCell &cell,
                                                            float value) const
{
    return ConvetrValue(cell.gas_scrin, cell.Unitp_scrin, cell.Unitp, value);
}

std::string TConvertGasToUnit::ConvetrValueToString(int gas, int unitFrom, int unitTo,
                                                    float value) const
{
    const auto result = ConvetrValue(gas, unitFrom, unitTo, value);
    // Failed conversions and negative results both show "-".
    if (!result || *result < 0)
        return "-";
    return _ValToStr(*GetGasData(gas), unitTo, *result);
}

std::string TConvertGasToUnit::ConvetrValueToStringCell(const TTypeDataCell &cell,
                                                        float value) const
{
    return ConvetrValueToString(cell.gas_scrin, cell.Unitp, cell.Unitp_scrin, value);
}

std::string TConvertGasToUnit::ValueToString(int gas, int unitTo, float value) const
{
    const auto *row = GetGasData(gas);
    // Unlike ConvetrValueToString, this does no conversion and no sign check, so a negative value
    // prints with its minus sign.
    if (!row || !unitEnabled(*row, unitTo))
        return "-";
    return _ValToStr(*row, unitTo, value);
}

std::optional<int> TConvertGasToUnit::decimalsFor(const TGasDataToConvert &row, int unit)
{
    switch (unit) {
    case Phis_ppm:
        return row.LSB_ppm;
    case Phis_gm3:
        return row.LSB_mgm3;
    case Phis_vol:
        return row.LSB_vol;
    case Phis_lel:
        return row.LSB_lel;
    default:
        return std::nullopt;
    }
}

std::string TConvertGasToUnit::_ValToStr(const TGasDataToConvert &row, int unitTo, float value)
{
    // An unknown unit falls back to 0 decimals; for example, 667.22 mg/m3 with 0 decimals prints
    // as "667".
    return formatFixed(value, 8, decimalsFor(row, unitTo).value_or(0));
}
