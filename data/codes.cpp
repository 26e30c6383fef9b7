/*
 * Holds the display-name tables for cell types, units, characteristic kinds and gases, and the
 * lookups that turn a code into a name. Each lookup first checks the code against its table,
 * through the bounds-checking at helper or through explicit code ranges, and gives C_Text_Unknown
 * for a code outside them instead of reading past the table. Gas codes fall into three ranges,
 * each with its own table offset by the range's first code.
 */
#include "data/codes.h"

const std::array<std::string_view, C_Count_TTypeCell> listTypeCell = {
    "Электрохимический",
    "Термокаталитический",
    "Инфракрасный",
    "Фотоионизационный",
    "Электрох. двойной",
    "MIPEX-II",
    "ОРЭ",
    "не выбран",
};

// Indexed by unit code; the first and last entries carry the same not-chosen text.
const std::array<std::string_view, C_Count_TypeUnit> listUnitCell = {
    "не выбран", "%",    "mg",    "ppm",  "mg/m3", "grad",     "%ob/min", "%vol",
    "bell",      "mg/l", "umg/l", "mBar", "Db",    "Litr/min", "%lel",    "не выбран",
};

// Parallel to listUnitCellvCodes: the name at each index belongs to the code at the same index, so
// the two tables must keep one order.
const std::array<std::string_view, C_Count_ConvertibleUnits> listUnitCellv = {"ppm", "mg/m3",
                                                                              "%vol", "%lel"};
const std::array<uint8_t, C_Count_ConvertibleUnits> listUnitCellvCodes = {Phis_ppm, Phis_gm3,
                                                                          Phis_vol, Phis_lel};

// "Iфон" has a Latin I; the formula "а*х*х+в*х+с" is written in Cyrillic letters.
const std::array<TTypeArrayNameFeatyres, C_Count_TTypeFeatures> listFeatures = {{
    {eC_Feat_none, "не выбран", "none"},
    {eC_Feat_temp_Kus, "зависимость Кус от температуры", "temp_Kus"},
    {eC_Feat_temp_Ifon, "зависимость Iфон от температуры", "temp_Ifon"},
    {eC_Feat_lianer, "линеаризация а*х*х+в*х+с", "linear"},
    {eC_Feat_LinInterpolation, "линейная интерполяция", "linInt"},
    {eC_Feat_End, "отсутствует", "none"},
}};

// "ТХ(M)" has Cyrillic Т and Х and a Latin M; "ΣCH" begins with a Greek sigma.
const std::array<std::string_view, C_Count_GasGeneral> listGasCell = {
    "не выбран", "O2",   "CO",   "NO",    "NO2",   "SO2",   "H2S",       "HCl",
    "NH3",       "Cl2",  "RSH",  "ТХ(M)", "CO2",   "C3H8",  "ΣCH",       "CH4",
    "CH3OH",     "C2H6", "CH2O", "HCN",   "ТХ(П)", "ТХ(Г)", "не выбран",
};

// Parallel to listGasCell, one value per entry; GetLBSGas reads it for the general gas range.
const std::array<uint8_t, C_Count_GasGeneral> listGasLbs = {
    1, 1, 1, 2, 2, 1, 1, 2, 1, 2, 1, 1, 2, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1,
};

// 137 "С6Н14" is written with Cyrillic С and Н.
const std::array<std::string_view, C_Count_GasFid> listGasCellFid = {
    "не выбран",     "i-C4H8",         "Нефть",       "Керосин", "Авиотопливо", "Топл. реакт.",
    "Дизель",        "Бензин",         "Уайт спирт",  "С6Н14",   "C6H12",       "C8H18",
    "C3H6O",         "C6H6 (50)",      "C6H6 (3500)", "iC5H12",  "C5H12",       "1,2-диметилбензол",
    "C6H5CH3 (500)", "C6H5CH3 (2500)", "C2HCl3",      "C6H6O",   "C2H5OH",      "C8H8",
    "не выбран",
};

// 203, 210, 211, 213-215, 220, 222 and 226-233 are written with Cyrillic С, Н and О.
const std::array<std::string_view, C_Count_GasIKD> listGasCellIKD = {
    "не выбран", // 192
    "C3H8",        "Газ",          "Нефть",  "Керосин", "П.А.Бензина",
    "Авиотопливо", "Топл. реакт.", "Дизель", "Бензин",  "Пропиленоксид", // 193-202
    "С4Н6",        "C8H8O2",       "iC4H10", "C4H10O",  "C2H6O",
    "CH3OH",       "C2H5OH",       "С3Н6",   "С5Н10",   "C2H6", // 203-212
    "С4Н10",       "С5Н12",        "С6Н14",  "C7H16",   "C8H18",
    "У-спирит",    "Нафтил",       "С2Н4",   "Ацетон",  "С6Н6", // 213-222
    "Толуол",      "C5H12O",       "Ксилол", "С8Н10",   "С6Н12",
    "С2Н4О",       "С6Н12О",       "С4Н8О",  "С4Н9ОН",  "С3Н8О", // 223-232
    "С8Н8",        "не выбран",                                  // 233-234
};

namespace {

// Returns a pointer rather than a reference, so callers can tell an index outside 0..N-1, a
// negative one included, apart from an entry.
template <typename T, std::size_t N> const T *at(const std::array<T, N> &table, int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= N)
        return nullptr;
    return &table[static_cast<std::size_t>(index)];
}

} // namespace

std::string_view typeCellName(int physics)
{
    const auto *name = at(listTypeCell, physics);
    return name ? *name : C_Text_Unknown;
}

std::string_view GetUnitCell(int unit)
{
    const auto *name = at(listUnitCell, unit);
    return name ? *name : C_Text_Unknown;
}

// Any index inside listFeatures counts as known, the none and end rows included.
bool isKnownFeatureKind(int kind)
{
    return at(listFeatures, kind) != nullptr;
}

std::string_view featureName(int kind)
{
    const auto *row = at(listFeatures, kind);
    return row ? row->name : C_Text_Unknown;
}

// An unknown kind falls back to the file word of the none row rather than to C_Text_Unknown.
std::string_view featureFileWord(int kind)
{
    const auto *row = at(listFeatures, kind);
    return row ? row->nfile : listFeatures[eC_Feat_none].nfile;
}

// The general range uses the code itself as the index, while the FID and IKD ranges subtract their
// first code. A code between or beyond the ranges gives C_Text_Unknown.
std::string_view GetNameCell(int gas)
{
    if (gas >= eCell_O2 && gas <= eCell_Ex_C6H14)
        return listGasCell[static_cast<std::size_t>(gas)];
    if (gas >= eCell_fid_iC4H8 && gas <= eCell_fid_C8H8)
        return listGasCellFid[static_cast<std::size_t>(gas - C_Gas_Fid_First)];
    if (gas >= eCell_IKD_C3H8 && gas <= eCell_IKD_C8H8)
        return listGasCellIKD[static_cast<std::size_t>(gas - C_Gas_IKD_First)];
    return C_Text_Unknown;
}

// General gases read their table value, every IKD gas gives 1, and FID gases and codes outside all
// ranges give 0.
int GetLBSGas(int gas)
{
    if (gas >= eCell_O2 && gas <= eCell_Ex_C6H14)
        return listGasLbs[static_cast<std::size_t>(gas)];
    if (gas >= eCell_IKD_C3H8 && gas <= eCell_IKD_C8H8)
        return 1;
    return 0;
}

// Unlike GetNameCell, only the table bounds are checked here, so any code inside listGasCell, its
// closing entry included, gets a name.
std::string_view generalGasName(int gas)
{
    const auto *name = at(listGasCell, gas);
    return name ? *name : C_Text_Unknown;
}
