/*
 * Builds three static tables, each once on first use: the model variants of the first and second
 * detector families, and the main-board variants. Each row ties a name and an execution number to
 * five channel cell pointers and five gain settings. The cell pointers point into the sensor
 * catalogue's tables. getIndexDevListing decodes a packed model code and picks a row from the two
 * model tables. findBoardByMode finds a board by execution number, and boardInputPasses and
 * boardCheckLimitsUsable apply a board row's limits.
 */
#include "data/model_tables.h"

#include <cstdio>

namespace {

// Pointer to DecriptionCell by row index; the index is not range-checked, so only rows the table
// holds may be passed.
const TTypeDecriptionCell *C(int row)
{
    return &DecriptionCell[static_cast<std::size_t>(row)];
}
// Same as C for DecriptionCell_R4, likewise unchecked.
const TTypeDecriptionCell *R(int row)
{
    return &DecriptionCell_R4[static_cast<std::size_t>(row)];
}
// Selects a photo-ionisation row by gas code, not by index; decriptionFidRow gives nullptr for a
// code outside its range.
const TTypeDecriptionCell *F(int gas)
{
    return decriptionFidRow(gas);
}

using Cells = std::array<const TTypeDecriptionCell *, 5>;
using Gains = std::array<TTypeSCHkys, 5>;

// Fields in order kys_csh, kys_PGA, enable flag; g(10000, 2, 1) is a gain of 10000 with a PGA of 2
// enabled.
constexpr TTypeSCHkys g(float csh, float pga, int32_t enable)
{
    return {csh, pga, enable};
}
constexpr TTypeSCHkys G1 = {1, 1, 0};

// All five channel slots on DecriptionCell row 0, used by the placeholders, execution 5 and boards
// without data.
Cells noCells()
{
    return {C(0), C(0), C(0), C(0), C(0)};
}

// The three variants of an execution: plain (battery 3), У (battery 1), УР (RK, battery 1).
struct Variant
{
    const char *suffix;
    int32_t iRK;
    uint8_t AKB;
};
// The tables lay out each execution's rows in this order, and the fixed row indexes in
// makeSecondFamily depend on it.
constexpr Variant C_Variants[3] = {
    {"", 0, AKB_EMBB2000}, {"-У", 0, AKB_saft2600}, {"-УР", 1, AKB_saft2600}};

struct Execution
{
    int32_t isp;
    Cells cells;
    Gains gains;
};

// Rows 0 to 2 are written by hand. Then five executions times three variants fill rows 3 to 17,
// which is exactly C_Count_TypeDevModels. Row r = 3 + 3e + v for execution index e and variant v,
// so execution 4 (e = 3) in its УР variant (v = 2) is row 14.
std::array<TTypeDev, C_Count_TypeDevModels> makeFirstFamily()
{
    std::array<TTypeDev, C_Count_TypeDevModels> rows{};
    const Gains ones = {G1, G1, G1, G1, G1};
    rows[0] = {C_Model_Devace_none, 0, 0, "не выбрано", AKB_saft2600, noCells(), ones};
    rows[1] = {C_Model_Devace_start, 0, 0, "не установлено", AKB_saft2600, noCells(), ones};
    const Gains base = {g(200, 1, 0), g(15000, 1, 0), g(47500, 1, 0), g(6.25f, 1, 0), G1};
    const Cells baseCells = {C(1), C(2), C(6), C(11), C(0)};
    rows[2] = {C_Model_Devace_SELVOR, 0, 0, "СЕЛВОР-17Т5", AKB_saft2600, baseCells, base};

    const Gains pga = {g(200, 1, 1), g(10000, 1, 1), g(10000, 1, 1), g(6.25f, 1, 0), G1};
    const Gains pga4 = {g(200, 1, 1), g(10000, 1, 1), g(10000, 1, 1), g(10000, 1, 1), G1};
    const Gains pga5 = {g(10000, 1, 1), g(10000, 1, 1), g(10000, 1, 1), g(10000, 1, 1), G1};
    const Execution executions[5] = {
        {1, baseCells, base},
        {2, {C(1), C(0), C(0), C(11), C(0)}, pga},
        {3, {C(0), C(0), C(0), C(11), C(0)}, pga},
        {4, {C(1), C(0), C(0), C(0), C(0)}, pga4},
        {5, noCells(), pga5},
    };
    std::size_t r = 3;
    for (const auto &e : executions) {
        for (const auto &v : C_Variants) {
            char name[64];
            // %02d pads the execution number: execution 3 with УР gives "СЕЛВОР-17Т5-03-УР".
            // snprintf truncates a name longer than 63 bytes rather than overflow the buffer.
            std::snprintf(name, sizeof name, "СЕЛВОР-17Т5-%02d%s", e.isp, v.suffix);
            rows[r++] = {C_Model_Devace_SELVOR, e.isp, v.iRK, name, v.AKB, e.cells, e.gains};
        }
    }
    return rows;
}

// Fifteen executions times three variants give exactly C_Count_TypeDev_R72 rows with no
// placeholders; row r = 3e + v.
std::array<TTypeDev, C_Count_TypeDev_R72> makeSecondFamily()
{
    const TTypeSCHkys a = g(200, 1, 1);
    const TTypeSCHkys b = g(10000, 1, 1);
    const TTypeSCHkys k625 = g(6.25f, 1, 0);
    const TTypeSCHkys k047 = g(0.47f, 1, 1);
    const Execution executions[15] = {
        {20, {C(1), C(0), C(0), C(0), C(0)}, {a, b, b, G1, G1}},
        {21, {C(1), C(0), C(0), C(0), C(0)}, {a, b, b, G1, G1}},
        {22, {C(1), C(0), C(0), C(0), C(0)}, {a, b, G1, G1, G1}},
        {23, {C(1), C(0), C(0), C(0), C(0)}, {a, b, G1, G1, G1}},
        {24, {C(1), C(0), C(0), C(11), C(0)}, {a, b, G1, k625, G1}},
        {25, {C(1), C(0), R(4), C(11), R(5)}, {a, b, G1, k625, b}},
        {26, {C(1), C(0), C(0), C(0), C(0)}, {a, b, G1, k047, G1}},
        {27, {C(1), C(0), C(0), C(0), C(0)}, {a, b, G1, k047, G1}},
        {28, {C(1), R(4), C(0), C(0), R(4)}, {a, b, k047, G1, b}},
        {29, {C(1), R(4), C(0), C(0), R(5)}, {a, b, k047, G1, b}},
        {30, {C(1), C(0), C(0), C(0), C(0)}, {a, b, b, k047, G1}},
        {31, {C(1), C(0), C(0), C(0), C(0)}, {a, b, k047, k625, G1}},
        {32, {C(1), R(4), C(0), C(0), R(5)}, {a, b, k047, k625, b}},
        {33, {C(1), C(0), R(4), C(0), R(5)}, {a, b, b, k625, b}},
        {34, {C(1), C(0), C(0), C(0), C(0)}, {a, b, b, b, G1}},
    };
    std::array<TTypeDev, C_Count_TypeDev_R72> rows{};
    std::size_t r = 0;
    for (const auto &e : executions) {
        for (const auto &v : C_Variants) {
            char name[64];
            // Unlike the first family, the execution number is not padded: "СЕЛВОР-17Т5.4-20-У".
            std::snprintf(name, sizeof name, "СЕЛВОР-17Т5.4-%d%s", e.isp, v.suffix);
            rows[r++] = {C_Model_Devace_SR72, e.isp, v.iRK, name, v.AKB, e.cells, e.gains};
        }
    }
    // Two variants differ from their execution's defaults in channel 1.
    rows[27].Kus[0] = g(2000, 1, 1);
    // Row 35 is execution 31 (e = 11) in its УР variant (v = 2), and row 27 is execution 29 plain.
    // Both writes must come after the loop, which would otherwise overwrite them.
    rows[35].Dcell[0] = C(0);
    rows[35].Kus[0] = b;
    return rows;
}

// A requested EMBB2200 or EMBB2000 battery matches rows built with EMBB2000. AKB_1800 or saft2600
// must match exactly. Any other kind matches no row.
bool passesBatteryTest(uint32_t akb, uint8_t rowAkb)
{
    if (akb == AKB_EMBB2200 || akb == AKB_EMBB2000)
        return rowAkb == AKB_EMBB2000;
    if (akb == AKB_1800 || akb == AKB_saft2600)
        return rowAkb == akb;
    return false;
}

} // namespace

const std::array<TTypeDev, C_Count_TypeDevModels> &TypeDevModels()
{
    static const auto rows = makeFirstFamily();
    return rows;
}

const std::array<TTypeDev, C_Count_TypeDev_R72> &TypeDev_R72()
{
    static const auto rows = makeSecondFamily();
    return rows;
}

// Family, execution, RK bit and battery must all match; the plain and У variants share iRK 0 and
// differ only in battery. A hit on row 0 of the first family ends that search without returning,
// so the second family is tried next. Example: a C_Model_Devace_SELVOR code for execution 3 with
// the RK bit set and a saft2600 battery returns row 11, "СЕЛВОР-17Т5-03-УР".
const TTypeDev &getIndexDevListing(int32_t code, uint32_t akb)
{
    const int32_t mode = modelFamily(code);
    const int32_t isp = modelExecution(code);
    const int32_t iRK = modelIsRK(code) ? 1 : 0;
    akb &= 0xFF; // the battery kind is the low byte of AKBType
    auto matches = [&](const TTypeDev &row) {
        return row.mode == mode && row.isp == isp && row.iRK == iRK &&
               passesBatteryTest(akb, row.AKB);
    };
    const auto &first = TypeDevModels();
    for (std::size_t i = 0; i < first.size(); ++i) {
        if (matches(first[i])) {
            if (i != 0)
                return first[i];
            break;
        }
    }
    for (const auto &row : TypeDev_R72())
        if (matches(row))
            return row;
    // Nothing matched, so the caller gets a reference to the first family's placeholder row 0.
    return first[0];
}

namespace {

// Board channel checks: kind, CH1 [min..max], CH2 [min..max].
constexpr TParametrCell chk(int kind, int ch1, float min1, float max1, int ch2, float min2,
                            float max2)
{
    // Takes each range as min, max but stores it in TStatusCellAnCompare's Max-then-Min order;
    // chk(2, 1, 2, 2.5f, ...) stores CH1Max 2.5 and CH1Min 2.
    return {static_cast<TStatusCellTypeCompare>(kind), {ch1, max1, min1, ch2, max2, min2}};
}
constexpr TParametrCell C_NoCheck = {SCTC_none, {0, 0, 0, 0, 0, 0}};
// Board channels 1 to 3 with one input, and the infrared link of channel 4.
constexpr TParametrCell An1(int ch)
{
    // Kind 1 checks input ch against 0.9 to 1.1. The second input's values are stored, but
    // boardCheckLimitsUsable does not read them for this kind.
    return chk(1, ch, 0.9f, 1.1f, 1, 1, 1.5f);
}
constexpr TParametrCell C_Ikd4 = chk(3, 4, 1, 1, 1, 1, 1);

int32_t boardMode(std::size_t row)
{
    if (row <= 1)
        return 1000 + static_cast<int32_t>(row);
    if (row <= 46)
        return 10 + static_cast<int32_t>(row - 2);
    if (row <= 54)
        return 110 + static_cast<int32_t>(row - 47);
    if (row <= 56)
        return 125 + static_cast<int32_t>(row - 55);
    if (row <= 66)
        return 129 + static_cast<int32_t>(row - 57);
    return 148 + static_cast<int32_t>(row - 67);
}

// Every row starts with empty channels, unit gains, four C_NoCheck entries and hasData false. set
// then fills rows 0, 2, 14, 16, 21, 41, 47, 56 and 68 and marks only those as hasData. Names
// follow the mode: row 14 has mode 22 and is "ТОРВ.510318.340-22".
std::array<TTypePSB, C_Count_TypePSB> makeBoards()
{
    const Gains ones = {G1, G1, G1, G1, G1};
    std::array<TTypePSB, C_Count_TypePSB> rows{};
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int32_t mode = boardMode(r);
        std::string name = r == 0   ? "ТОРВ.510318.338-06"
                           : r == 1 ? "ТОРВ.510318.338-07"
                                    : "ТОРВ.510318.340-" + std::to_string(mode);
        rows[r] = {
            mode, std::move(name), noCells(), ones, {C_NoCheck, C_NoCheck, C_NoCheck, C_NoCheck},
            false};
    }
    auto set = [&rows](std::size_t r, Cells cells, Gains gains, std::array<TParametrCell, 4> comp) {
        rows[r].Dcell = cells;
        rows[r].Kus = gains;
        rows[r].Comp = comp;
        rows[r].hasData = true;
    };
    const TTypeSCHkys a = g(200, 1, 1);
    const TTypeSCHkys b2 = g(10000, 2, 1);
    const TTypeSCHkys b0 = g(10000, 1, 0);
    const TTypeSCHkys k047 = g(0.47f, 1, 1);
    const TTypeSCHkys k625 = g(6.25f, 1, 0);

    set(0, noCells(), ones,
        {chk(2, 1, 2, 2.5f, 5, 0.8f, 1.2f), chk(2, 2, 1.7f, 2.2f, 6, 0.6f, 1),
         chk(2, 3, 1.5f, 1.9f, 7, 0.4f, 0.8f), chk(2, 4, 1.3f, 1.7f, 8, 0.02f, 0.4f)});
    set(2, {C(1), C(2), C(2), R(0), C(0)}, {a, b2, b2, G1, G1}, {An1(1), An1(2), An1(3), C_Ikd4});
    set(14, {C(1), C(2), R(10), C(11), R(11)}, {a, b2, b0, k625, b0},
        {An1(1), An1(2), chk(2, 3, 1.2f, 1.3f, 7, 1.2f, 1.3f),
         chk(2, 4, 0.04f, 0.3f, 8, 0.4f, 0.7f)});
    // Rows 16 and 56: channel 2's limits as delivered, with Min above Max.
    set(16, {C(1), R(10), F(129), C(11), R(11)}, {a, b0, k047, k625, b0},
        {An1(1), chk(2, 2, 1.3f, 1.2f, 6, 1.3f, 1.2f), chk(2, 3, 0.02f, 0.1f, 7, 0.02f, 0.05f),
         chk(2, 4, 0.04f, 0.3f, 8, 0.4f, 0.7f)});
    set(21, {C(1), C(16), C(2), R(0), C(0)}, {a, b0, b2, G1, b0},
        {An1(1), chk(1, 2, 1.2f, 1.3f, 1, 1, 1.5f), An1(3), C_Ikd4});
    set(41, {C(2), C(2), F(129), R(0), C(0)}, {b2, b2, k047, G1, b0},
        {An1(1), chk(1, 2, 0.9f, 1.1f, 1, 1.2f, 1.3f), chk(2, 3, 0.02f, 0.1f, 7, 0.02f, 0.05f),
         C_Ikd4});
    set(47, {C(1), C(2), C(2), R(0), C(0)}, {a, b2, b2, G1, G1}, {An1(1), An1(2), An1(3), C_Ikd4});
    set(56, {C(2), R(10), F(129), R(0), R(11)}, {a, b0, G1, G1, b0},
        {An1(1), chk(2, 2, 1.3f, 1.2f, 6, 1.3f, 1.2f), chk(2, 3, 0.3f, 0.7f, 7, 0.04f, 0.08f),
         C_Ikd4});
    set(68, {C(2), C(2), F(129), R(0), C(0)}, {b2, b2, k047, G1, b0},
        {An1(1), chk(1, 2, 0.9f, 1.1f, 1, 1.2f, 1.3f), chk(2, 3, 0.3f, 0.7f, 7, 0.02f, 0.05f),
         C_Ikd4});
    return rows;
}

} // namespace

// Function-local static initialisation builds the table once, even with concurrent first callers.
const std::array<TTypePSB, C_Count_TypePSB> &TypePSB()
{
    static const auto rows = makeBoards();
    return rows;
}

// Linear search; because the modes are distinct, the first hit is the only one, and the pointer
// stays valid for the program's life.
const TTypePSB *findBoardByMode(int32_t mode)
{
    for (const auto &row : TypePSB())
        if (row.mode == mode)
            return &row;
    return nullptr;
}

bool boardInputPasses(float value, float min, float max)
{
    // Both comparisons are strict, so a value equal to a limit fails (1.1 against 0.9..1.1), and a
    // NaN value fails every range.
    return min < value && value < max;
}

bool boardCheckLimitsUsable(const TParametrCell &check)
{
    const auto &c = check.CHComp;
    // SCTC_An1 needs only CH1's range non-empty, SCTC_An2 needs both; a NaN limit makes the
    // comparison false and the check unusable.
    switch (check.CHEnable) {
    case SCTC_An1:
        return c.CH1Min < c.CH1Max;
    case SCTC_An2:
        return c.CH1Min < c.CH1Max && c.CH2Min < c.CH2Max;
    default:
        return true; // nothing tested against limits
    }
}
