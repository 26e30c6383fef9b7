#pragma once
// The one-byte codes a detector uses for a channel (sensor physics, unit, gas), for a
// characteristic slot (characteristic kind) and for its battery, with the texts shown for them.
// Every look-up takes the code as an int and answers for any value: codes come from detectors
// and files, so a code outside its table gives C_Text_Unknown instead of reading past it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Shown for a code that has no entry in its table.
inline constexpr std::string_view C_Text_Unknown = "неопределен";

// Sensor physics.
enum TTypeCell : uint8_t
{
    eCell_EXZ = 0,
    eCell_TXD = 1,
    eCell_OPTO = 2,
    eCell_FID = 3,
    eCell_EXZ_COH2S = 4,
    eCell_ZeduDezuv_UART = 5,
    eCell_OptoKordal_UART = 6,
    eCell_Free = 7,
};
inline constexpr std::size_t C_Count_TTypeCell = 8;
extern const std::array<std::string_view, C_Count_TTypeCell> listTypeCell;
std::string_view typeCellName(int physics);

// Units.
enum TypeUnit : uint8_t
{
    Phis_none = 0,
    Phis_percent = 1,
    Phis_mg = 2,
    Phis_ppm = 3,
    Phis_gm3 = 4,
    Phis_grad = 5,
    Phis_obmin = 6,
    Phis_vol = 7,
    Phis_bell = 8,
    Phis_mglitr = 9,
    Phis_ugmlitr = 10,
    Phis_millbar = 11,
    Phis_Db = 12,
    Phis_litrmin = 13,
    Phis_lel = 14,
    Phis_End = 15,
};
inline constexpr std::size_t C_Count_TypeUnit = 16;
extern const std::array<std::string_view, C_Count_TypeUnit> listUnitCell;
// The four units between which concentrations convert, in the order of listUnitCellv.
inline constexpr std::size_t C_Count_ConvertibleUnits = 4;
extern const std::array<std::string_view, C_Count_ConvertibleUnits> listUnitCellv;
extern const std::array<uint8_t, C_Count_ConvertibleUnits> listUnitCellvCodes;
std::string_view GetUnitCell(int unit);

// Characteristic kinds.
enum TTypeFeatures : uint8_t
{
    eC_Feat_none = 0,
    eC_Feat_temp_Kus = 1,
    eC_Feat_temp_Ifon = 2,
    eC_Feat_lianer = 3,
    eC_Feat_LinInterpolation = 4,
    eC_Feat_End = 5,
};
inline constexpr std::size_t C_Count_TTypeFeatures = 6;
struct TTypeArrayNameFeatyres
{
    TTypeFeatures feat;
    std::string_view name;  // shown to the engineer
    std::string_view nfile; // used in characteristic file names
};
extern const std::array<TTypeArrayNameFeatyres, C_Count_TTypeFeatures> listFeatures;
bool isKnownFeatureKind(int kind);
std::string_view featureName(int kind);
// "none" outside the table, like the two kinds that stand for no characteristic.
std::string_view featureFileWord(int kind);

// Battery kinds (low byte of AKBType). They have no texts of their own.
enum TTypeAKB : uint8_t
{
    AKB_1800 = 0,
    AKB_saft2600 = 1,
    AKB_EMBB2200 = 2,
    AKB_EMBB2000 = 3,
};
inline constexpr std::size_t C_Count_TTypeAKB = 4;

// Gases, in three ranges each closed by an end value.
enum TypeGasCell : uint8_t
{
    eCell_none = 0,
    eCell_O2 = 1,
    eCell_CO = 2,
    eCell_NO = 3,
    eCell_NO2 = 4,
    eCell_SO2 = 5,
    eCell_H2S = 6,
    eCell_HCl = 7,
    eCell_NH3 = 8,
    eCell_Cl2 = 9,
    eCell_RSH = 10,
    eCell_Ex = 11,
    eCell_CO2 = 12,
    eCell_C3H8 = 13,
    eCell_sumCH = 14,
    eCell_CH4 = 15,
    eCell_CH3OH = 16,
    eCell_C2H6 = 17,
    eCell_CH2O = 18,
    eCell_HCN = 19,
    eCell_Ex_C3H8 = 20,
    eCell_Ex_C6H14 = 21,
    eCell_end = 22,

    eCell_fid_none = 128,
    eCell_fid_iC4H8 = 129,
    eCell_fid_Oil_vapors = 130,
    eCell_fid_KeroseneFumes = 131,
    eCell_fid_FuelFumes = 132,
    eCell_fid_JetFuelFumes = 133,
    eCell_fid_DieselFumes = 134,
    eCell_fid_GasolineGumes = 135,
    eCell_fid_WhiteSpirit = 136,
    eCell_fid_С6Н14 = 137, // Cyrillic С and Н, as the product names it
    eCell_fid_C6H12 = 138,
    eCell_fid_C8H18 = 139,
    eCell_fid_C3H6O = 140,
    eCell_fid_C6H6_50 = 141,
    eCell_fid_C6H6_3500 = 142,
    eCell_fid_iC5H12 = 143,
    eCell_fid_C5H12 = 144,
    eCell_fid_o_xylene = 145,
    eCell_fid_C6H5CH3_500 = 146,
    eCell_fid_C6H5CH3_2500 = 147,
    eCell_fid_C2HCl3 = 148,
    eCell_fid_C6H6O = 149,
    eCell_fid_C2H5OH = 150,
    eCell_fid_C8H8 = 151,
    eCell_fid_end = 152,

    eCell_IKD_none = 192,
    eCell_IKD_C3H8 = 193,
    eCell_IKD_gas = 194,
    eCell_IKD_Oil_vapors = 195,
    eCell_IKD_Oil_KeroseneFumes = 196,
    eCell_IKD_Oil_FuelFumes = 197,
    eCell_IKD_Oil_GasolinFumes = 198,
    eCell_IKD_Oil_JetFuelFumes = 199,
    eCell_IKD_Oil_DieselFumes = 200,
    eCell_IKD_Oil_GasolineGumes = 201,
    eCell_IKD_PropyleneOxide = 202,
    eCell_IKD_C4H6 = 203,
    eCell_IKD_C8H8O2 = 204,
    eCell_IKD_iC4H10 = 205,
    eCell_IKD_C4H10O = 206,
    eCell_IKD_C2H6O = 207,
    eCell_IKD_CH3OH = 208,
    eCell_IKD_C2H5OH = 209,
    eCell_IKD_C3H6 = 210,
    eCell_IKD_C5H10 = 211,
    eCell_IKD_C2H6 = 212,
    eCell_IKD_C4H10 = 213,
    eCell_IKD_C5H12 = 214,
    eCell_IKD_C6H14 = 215,
    eCell_IKD_C7H16 = 216,
    eCell_IKD_C8H18 = 217,
    eCell_IKD_WhiteSpirit = 218,
    eCell_IKD_naftil = 219,
    eCell_IKD_C2H4 = 220,
    eCell_IKD_aceton = 221,
    eCell_IKD_C6H6 = 222,
    eCell_IKD_toluene = 223,
    eCell_IKD_C5H12O = 224,
    eCell_IKD_Xylene = 225,
    eCell_IKD_C8H10 = 226,
    eCell_IKD_C6H12 = 227,
    eCell_IKD_C2H4O = 228,
    eCell_IKD_C6H12O = 229,
    eCell_IKD_C4H8O = 230,
    eCell_IKD_C4H9OH = 231,
    eCell_IKD_C3H8O = 232,
    eCell_IKD_C8H8 = 233,
    eCell_IKD_end = 234,
};
inline constexpr int C_Gas_General_First = 0;
inline constexpr int C_Gas_Fid_First = 128;
inline constexpr int C_Gas_IKD_First = 192;
inline constexpr std::size_t C_Count_GasGeneral = 23; // 0 to 22
inline constexpr std::size_t C_Count_GasFid = 25;     // 128 to 152
inline constexpr std::size_t C_Count_GasIKD = 43;     // 192 to 234

// Indexed by code - first code of the range.
extern const std::array<std::string_view, C_Count_GasGeneral> listGasCell;
extern const std::array<uint8_t, C_Count_GasGeneral> listGasLbs;
extern const std::array<std::string_view, C_Count_GasFid> listGasCellFid;
extern const std::array<std::string_view, C_Count_GasIKD> listGasCellIKD;

// The name of a working gas: 1-21, 129-151 and 193-233; C_Text_Unknown for every other code,
// the "not chosen" and end codes included.
std::string_view GetNameCell(int gas);
// The decimals shown for a gas: 1-21 from listGasLbs, 193-233 one, every other code none.
int GetLBSGas(int gas);
// The general-range name list entry (listGasCell) of a code, C_Text_Unknown beyond it.
std::string_view generalGasName(int gas);
