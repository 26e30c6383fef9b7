/*
 * Holds the sensor cell catalogue in three tables and answers lookups over them: general cells,
 * photo-ionisation cells built from shared defaults, and infrared cells. getIndexCellListing finds
 * a row by physics and gas. walkOffered lists, in table order, the rows one physics offers, each
 * with a display name. The count, position and name lookups all run through walkOffered, so a
 * position from one refers to the same row in the others. CompareFeature compares two
 * characteristic tables within a relative tolerance.
 */
#include "data/sensor_catalogue.h"

#include <cmath>

#include "data/detector_record.h"

// Columns: physics, gas, unit, range, measuring range, PGS, Upgs, Porog, slot kinds, U_offset,
// Kys. Rows 17 (C2H6: infrared but mg/m3 with electrochemical slots) and 18, 19 (a fourth
// threshold below the second) are product data as delivered.
const std::array<TTypeDecriptionCell, C_Count_DecriptionCell> DecriptionCell = {{
    {7, 0, 0, 0, 0, 0, 0, {0, 0}, {0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 1},
    {0, 1, 7, 0, 30, 0, 45, {0, 28}, {0, -0.002f}, {23, 19, 0, 0}, {1, 4, 0, 0}, -0.6f, 1},
    {0, 2, 4, 0, 200, 0, 300, {0, 190}, {0, 1e-05f}, {20, 50, 20, 300}, {1, 2, 0, 0}, 0, 2},
    {0, 3, 4, 0, 200, 0, 300, {0, 190}, {0, 2e-05f}, {20, 50, 20, 300}, {1, 2, 0, 0}, 0.3f, 4},
    {0, 4, 4, 0, 10, 0, 20, {0, 9}, {0, 1e-06f}, {2, 10, 2, 20}, {1, 2, 0, 0}, -0.1f, 32},
    {0, 5, 4, 0, 20, 0, 30, {0, 15}, {0, 3e-06f}, {10, 20, 10, 40}, {1, 2, 0, 0}, 0, 8},
    {0, 6, 4, 0, 40, 0, 100, {0, 35}, {0, 8e-06f}, {10, 25, 10, 100}, {1, 2, 0, 0}, 0, 8},
    {0, 7, 4, 0, 30, 0, 40, {0, 25}, {0, 3e-06f}, {5, 25, 5, 40}, {1, 2, 0, 0}, 0.25f, 4},
    {0, 8, 4, 0, 150, 0, 200, {0, 130}, {0, 3e-06f}, {20, 100, 20, 200}, {1, 2, 0, 0}, 0, 4},
    {0, 9, 4, 0, 25, 0, 40, {0, 21}, {0, -1e-06f}, {1, 5, 1, 40}, {1, 2, 0, 0}, -0.1f, 8},
    {0, 10, 0, 0, 0, 0, 0, {0, 0}, {0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 1},
    {1, 11, 14, 0, 50, 0, 100, {0, 45}, {0.04f, 0.04f}, {7, 12, 10, 100}, {0, 0, 0, 0}, 0, 1},
    {2, 12, 7, 0, 7, 0, 10, {0, 9}, {0, 1}, {0.9f, 1.5f, 1, 10}, {0, 0, 0, 0}, 0, 1},
    {2, 13, 14, 0, 100, 0, 100, {0, 45}, {0, 1}, {8, 14, 8, 100}, {0, 0, 0, 0}, 0, 1},
    {2, 14, 14, 0, 100, 0, 100, {0, 45}, {0, 1}, {7, 12, 10, 100}, {0, 0, 0, 0}, 0, 1},
    {2, 15, 14, 0, 100, 0, 100, {0, 45}, {0, 1}, {7, 12, 10, 100}, {0, 0, 0, 0}, 0, 1},
    {0, 16, 4, 0, 100, 0, 125, {0, 50}, {0, 5e-07f}, {5, 25, 5, 125}, {1, 0, 0, 0}, 0, 4},
    {2, 17, 4, 0, 50, 0, 100, {0, 50}, {0, 3e-06f}, {5, 25, 5, 100}, {1, 2, 0, 0}, 0, 4},
    {0, 18, 4, 0, 10, 0, 12, {0, 8}, {0, 5e-06f}, {2, 8, 2, 2}, {0, 0, 0, 0}, 0, 1},
    {0, 19, 4, 0, 30, 0, 50, {0, 20}, {0, 1e-06f}, {7, 12, 7, 7}, {1, 2, 0, 0}, 0, 16},
    {1, 20, 14, 0, 50, 0, 100, {0, 45}, {0.04f, 0.04f}, {7, 12, 10, 100}, {0, 0, 0, 0}, 0, 1},
    {1, 21, 14, 0, 50, 0, 100, {0, 45}, {0.04f, 0.04f}, {7, 12, 10, 100}, {0, 0, 0, 0}, 0, 1},
    {7, 22, 0, 0, 0, 0, 0, {0, 0}, {0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 1},
}};

// Infrared rows, searched last by getIndexCellListing and offered last by walkOffered.
const std::array<TTypeDecriptionCell, C_Count_DecriptionCell_R4> DecriptionCell_R4 = {{
    {5,
     15,
     7,
     0,
     4.4f,
     0,
     4.4f,
     {0, 4.4f},
     {0, 4.4f},
     {0.308f, 0.528f, 0.308f, 100},
     {0, 0, 0, 0},
     0,
     1},
    {5,
     13,
     7,
     0,
     1.7f,
     0,
     1.7f,
     {0, 1.7f},
     {0, 1.7f},
     {0.308f, 0.528f, 0.308f, 100},
     {0, 0, 0, 0},
     0,
     1},
    {5,
     14,
     7,
     0,
     1.7f,
     0,
     1.7f,
     {0, 1.7f},
     {0, 1.7f},
     {0.308f, 0.528f, 0.308f, 100},
     {0, 0, 0, 0},
     0,
     1},
    {5,
     193,
     7,
     0,
     1.7f,
     0,
     1.7f,
     {0, 1.7f},
     {0, 1.7f},
     {0.308f, 0.528f, 0.308f, 100},
     {0, 0, 0, 0},
     0,
     1},
    {5, 12, 7, 0, 1.5f, 0, 1.5f, {0, 1.5f}, {0, 1.5f}, {0.2f, 0.5f, 0.2f, 100}, {0, 0, 0, 0}, 0, 1},
    {6, 15, 14, 0, 100, 0, 100, {0, 95}, {0, 95}, {7, 12, 10, 100}, {0, 0, 0, 0}, 0, 1},
    {6, 13, 14, 0, 100, 0, 100, {0, 100}, {0, 100}, {7, 12, 10, 100}, {0, 0, 0, 0}, 0, 1},
    {6, 14, 14, 0, 100, 0, 100, {0, 100}, {0, 100}, {7, 12, 10, 100}, {0, 0, 0, 0}, 0, 1},
    {6, 193, 14, 0, 100, 0, 100, {0, 100}, {0, 100}, {7, 12, 10, 100}, {0, 0, 0, 0}, 0, 1},
    {6, 12, 7, 0, 2, 0, 2, {0, 2}, {0, 2}, {0.2f, 0.5f, 0.2f, 100}, {0, 0, 0, 0}, 0, 1},
    {4, 2, 4, 0, 500, 0, 500, {0, 400}, {0, 3e-06f}, {20, 100, 20, 500}, {1, 2, 0, 0}, 0, 1},
    {4, 6, 4, 0, 100, 0, 100, {0, 50}, {0, 3e-06f}, {5, 25, 5, 100}, {1, 2, 0, 0}, 0, 1},
}};

namespace {

// Photo-ionisation rows share their defaults; a handful differ.
constexpr TTypeDecriptionCell fid(uint8_t gas)
{
    // Shared defaults: physics 3, EndRange 3500, EndMeasure 4000, PGS 3000, thresholds 300 and
    // 2100; only the gas differs between rows.
    return {3, gas, 4, 0, 3500, 0, 4000, {0, 3000}, {0.04f, 0.1f}, {300, 2100, 0, 0}, {0, 0, 0, 0},
            0, 2};
}

// Fills row i with gas C_Gas_Fid_First + i, then patches single fields by gas code. The row helper
// converts a gas code to an index without a range check, so every patched code must lie inside the
// table.
constexpr std::array<TTypeDecriptionCell, C_Count_DecriptionFID> makeFid()
{
    std::array<TTypeDecriptionCell, C_Count_DecriptionFID> rows{};
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = fid(static_cast<uint8_t>(C_Gas_Fid_First + static_cast<int>(i)));
    auto row = [&rows](int gas) -> TTypeDecriptionCell & {
        return rows[static_cast<std::size_t>(gas - C_Gas_Fid_First)];
    };
    // Row 128 takes physics eCell_Free, so only lookups and lists for that physics find it.
    row(128).physics = eCell_Free;
    row(129).Upgs[1] = 0.2f;
    row(136).Upgs[1] = 0.5f;
    row(140).EndRange = 2500;
    row(141).EndRange = 50;
    row(141).EndMeasure = 100;
    row(141).Porog[0] = 10;
    row(141).Porog[1] = 20;
    // Gas 146 has EndRange 500, EndMeasure 1000, thresholds 50 and 100, and a second Upgs of 0.06.
    row(146).EndRange = 500;
    row(146).EndMeasure = 1000;
    row(146).Upgs[1] = 0.06f;
    row(146).Porog[0] = 50;
    row(146).Porog[1] = 100;
    row(147).EndRange = 2500;
    row(149).EndRange = 50;
    row(149).EndMeasure = 50;
    row(149).PGS[1] = 40;
    row(149).Porog[0] = 10;
    row(149).Porog[1] = 20;
    row(150).EndRange = 2500;
    row(150).PGS[1] = 1500;
    row(151).EndRange = 100;
    row(151).EndMeasure = 100;
    row(151).PGS[1] = 80;
    row(151).Porog[0] = 10;
    row(151).Porog[1] = 20;
    return rows;
}

} // namespace

// Row 152, the end of the range, keeps the common values, physics 3 included; it is never
// offered as a gas (see offeredGas).
const std::array<TTypeDecriptionCell, C_Count_DecriptionFID> DecriptionFID = makeFid();

const TTypeDecriptionCell *decriptionFidRow(int gas)
{
    // Only codes from C_Gas_Fid_First to C_Gas_Fid_First + C_Count_DecriptionFID - 1 map to rows.
    if (gas < C_Gas_Fid_First || gas >= C_Gas_Fid_First + static_cast<int>(C_Count_DecriptionFID))
        return nullptr;
    return &DecriptionFID[static_cast<std::size_t>(gas - C_Gas_Fid_First)];
}

// Returns the first row whose physics and gas both match, searching the general, photo-ionisation
// and infrared tables in that order, or nullptr; (2, 12) gives DecriptionCell row 12.
const TTypeDecriptionCell *getIndexCellListing(int physics, int gas)
{
    for (const auto &row : DecriptionCell)
        if (row.physics == physics && row.gas == gas)
            return &row;
    for (const auto &row : DecriptionFID)
        if (row.physics == physics && row.gas == gas)
            return &row;
    for (const auto &row : DecriptionCell_R4)
        if (row.physics == physics && row.gas == gas)
            return &row;
    return nullptr;
}

namespace {

constexpr std::string_view C_Name_CxHy = "CxHy";

// The "not chosen" and end codes of the three gas ranges.
bool isNoGas(int gas)
{
    // The placeholder and end codes of the three ranges; walkOffered never offers a row carrying
    // one.
    return gas == eCell_none || gas == eCell_end || gas == eCell_fid_none || gas == eCell_fid_end ||
           gas == eCell_IKD_none || gas == eCell_IKD_end;
}

// Walks the catalogue in list order and calls visit(name, row) for every offered row; stops
// when visit returns true.
template <typename Visit> void walkOffered(int physics, Visit visit)
{
    for (std::size_t i = 0; i < DecriptionCell.size(); ++i) {
        const auto &row = DecriptionCell[i];
        // Entry i of listGasCell names row i of DecriptionCell, and listGasCellFid is read the
        // same way for DecriptionFID.
        if (row.physics == physics && !isNoGas(row.gas) && visit(listGasCell[i], row))
            return;
    }
    for (std::size_t i = 0; i < DecriptionFID.size(); ++i) {
        const auto &row = DecriptionFID[i];
        if (row.physics == physics && !isNoGas(row.gas) && visit(listGasCellFid[i], row))
            return;
    }
    for (const auto &row : DecriptionCell_R4) {
        if (row.physics != physics || isNoGas(row.gas))
            continue;
        // Infrared rows whose gas code is below eCell_IKD_C3H8 take the general gas name; all rows
        // from that code on show as CxHy and so share one name.
        const std::string_view name =
            row.gas < eCell_IKD_C3H8 ? generalGasName(row.gas) : C_Name_CxHy;
        if (visit(name, row))
            return;
    }
}

} // namespace

std::size_t offeredGasCount(int physics)
{
    std::size_t count = 0;
    walkOffered(physics, [&count](std::string_view, const TTypeDecriptionCell &) {
        ++count;
        return false;
    });
    return count;
}

// k counts from 0 over the offered rows of this physics; a k at or past the count leaves the
// result empty. The name and row pointer refer to static data.
std::optional<TOfferedGas> offeredGas(int physics, std::size_t k)
{
    std::optional<TOfferedGas> found;
    std::size_t index = 0;
    walkOffered(physics, [&](std::string_view name, const TTypeDecriptionCell &row) {
        if (index++ != k)
            return false;
        found = TOfferedGas{name, row.gas, &row};
        return true;
    });
    return found;
}

// A negative k, or a k past the offered rows, gives "end".
std::string getDecrFromCellName(int physics, int k)
{
    if (k < 0)
        return "end";
    const auto gas = offeredGas(physics, static_cast<std::size_t>(k));
    return gas ? std::string(gas->name) : std::string("end");
}

// Positions count from 1, so 0 means not chosen: eCell_none and a gas this physics does not offer
// both give 0. The third offered row gives 3, which offeredGas reaches as k = 2.
int getIndexFromCellName(int physics, int gas)
{
    if (gas == eCell_none)
        return 0;
    int position = 0;
    int found = 0;
    walkOffered(physics, [&](std::string_view, const TTypeDecriptionCell &row) {
        ++position;
        if (row.gas != gas)
            return false;
        found = position;
        return true;
    });
    return found;
}

std::optional<uint8_t> findOfferedGasByName(int physics, std::string_view name)
{
    std::optional<uint8_t> found;
    walkOffered(physics, [&](std::string_view offered, const TTypeDecriptionCell &row) {
        // A name matches by its list name, by GetNameCell's name for the gas, or by CxHy for
        // eCell_IKD_C3H8; the first row in walk order wins.
        const bool match = offered == name || GetNameCell(row.gas) == name ||
                           (row.gas == eCell_IKD_C3H8 && name == C_Name_CxHy);
        if (match)
            found = row.gas;
        return match;
    });
    return found;
}

uint8_t getTypeGasFromCellName(int physics, std::string_view name)
{
    // An unknown name falls back to the gas code of DecriptionCell row 0.
    return findOfferedGasByName(physics, name).value_or(DecriptionCell[0].gas);
}

namespace {

// Whether a characteristic holds every value it announces.
bool holdsEveryAnnouncedValue(const TFeaturesData &f)
{
    // A negative arrayCount would convert to a huge size and fail here, but CompareFeature returns
    // before calling this with such counts.
    if (f.data.size() < static_cast<std::size_t>(f.arrayCount))
        return false;
    for (int c = 0; c < f.arrayCount; ++c)
        if (f.data[static_cast<std::size_t>(c)].size() < static_cast<std::size_t>(f.mleng))
            return false;
    return true;
}

} // namespace

// The headers must be equal. A header with no rows or no columns makes two tables equal whatever
// data they hold. Each value of b must lie within |a|/1000 of a, so the test is not symmetric: a =
// 1000, b = 999 passes, but a = 999, b = 1000 fails (1 > 0.999). A zero in a demands an exact zero
// in b, and a NaN on either side fails.
bool CompareFeature(const TFeaturesData &a, const TFeaturesData &b)
{
    if (a.mtype != b.mtype || a.mleng != b.mleng || a.arrayCount != b.arrayCount)
        return false;
    if (a.mleng <= 0 || a.arrayCount <= 0)
        return true;
    // A table shorter than it announces compares unequal rather than being read past its end.
    if (!holdsEveryAnnouncedValue(a) || !holdsEveryAnnouncedValue(b))
        return false;
    for (std::size_t c = 0; c < static_cast<std::size_t>(a.arrayCount); ++c) {
        for (std::size_t r = 0; r < static_cast<std::size_t>(a.mleng); ++r) {
            const double va = a.data[c][r];
            const double vb = b.data[c][r];
            if (!(std::fabs(vb - va) <= std::fabs(va) / 1000.0))
                return false;
        }
    }
    return true;
}
