#pragma once
// Conversion of gas concentrations between ppm, mg/m3, %vol and %LEL by the gas's molar mass and
// lower explosive limit, with the decimals shown per gas and unit. A conversion that cannot be
// made gives nullopt (and "-" as text), never a number that a caller could stage.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "data/codes.h"

struct TTypeDataCell;

struct TGasDataToConvert
{
    uint8_t gas; // TypeGasCell
    float Mol;   // molar mass, g/mol
    float Lel;   // lower explosive limit, %vol
    bool Enable_vol;
    bool Enable_lel;
    bool Enable_mgm3;
    bool Enable_ppm;
    uint8_t LSB_vol; // decimals shown in each unit
    uint8_t LSB_lel;
    uint8_t LSB_mgm3;
    uint8_t LSB_ppm;
};

inline constexpr std::size_t C_Count_GasDataConvert = 86;
inline constexpr int GasDataConvertArrayLength = 85; // last row index
extern const std::array<TGasDataToConvert, C_Count_GasDataConvert> GasDataConvert;

// Molar volume (l/mol) at 0 °C used with %vol, and at 20 °C used with ppm.
inline constexpr float C_MolarVolume_0C = 22.41f;
inline constexpr float C_MolarVolume_20C = 24.04f;

class TConvertGasToUnit
{
public:
    // The row of a gas; nullptr when the gas has none.
    static const TGasDataToConvert *GetGasData(int gas);
    // Whether a gas allows the pair: false without a row or for a unit outside the four; true
    // for equal units; else both units must be enabled for the gas.
    static bool GetEnableConvert(int gas, int unitFrom, int unitTo);

    // The converted value; equal units give the value unchanged; nullopt when the gas has no
    // row, the pair is not allowed, a unit is not one of the four, or the result is not a
    // finite Single.
    std::optional<float> ConvetrValue(int gas, int unitFrom, int unitTo, float value) const;
    // Device unit to display unit of a channel, for its display gas, and back.
    std::optional<float> ConvetrValueCell(const TTypeDataCell &cell, float value) const;
    std::optional<float> ConvetrValueCellRev(const TTypeDataCell &cell, float value) const;

    // Texts: "-" when the conversion fails or the result is below 0.
    std::string ConvetrValueToString(int gas, int unitFrom, int unitTo, float value) const;
    std::string ConvetrValueToStringCell(const TTypeDataCell &cell, float value) const;
    // The value in a unit of a gas without conversion; "-" when the gas has no row or the unit
    // is not enabled for it.
    std::string ValueToString(int gas, int unitTo, float value) const;
    // Fixed text with the row's decimals for the unit (at most 8 significant digits).
    static std::string _ValToStr(const TGasDataToConvert &row, int unitTo, float value);
    // The row's decimals for one of the four units; nullopt for any other unit.
    static std::optional<int> decimalsFor(const TGasDataToConvert &row, int unit);

    float Temprege() const { return fTemprege; }

private:
    // Temperature of the molar-volume correction of the %vol relations; 0 °C.
    float fTemprege = 0;
};

// The program's one converter, used on the user-interface thread.
extern TConvertGasToUnit ConvertGasToUnit;
