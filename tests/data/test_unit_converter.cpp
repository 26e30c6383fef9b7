/*
 * Checks the gas unit converter against its conversion table. The table should hold 86 rows. Each
 * row is checked against an independently typed sheet of molar masses, explosive limits, allowed
 * units and decimals, and worked methane, CO and SO2 examples are traced through the numeric and
 * string paths. Further tests cover refused conversions, non-finite results, a cell's display-gas
 * conversion in both directions, and round trips over every allowed unit pair. The fixture forces
 * '.' as decimal separator before each test and restores the saved one afterwards, so every
 * expected string holds whatever separator the platform had.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "data/detector_record.h"
#include "data/unit_converter.h"
#include "platform/decimal.h"

namespace {

// The four units the round-trip test pairs with one another, in both directions.
constexpr int kUnits[] = {Phis_ppm, Phis_gm3, Phis_vol, Phis_lel};

class ConverterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saved so that a test that switches separators, as DecimalsPerUnit does with ',', cannot
        // leak the change into later tests.
        m_separator = platform::decimalSeparator();
        platform::setDecimalSeparator('.');
    }
    void TearDown() override { platform::setDecimalSeparator(m_separator); }

    // Instance calls (ConvetrValue and the string forms) go through this reference to the global
    // converter; table lookups are static.
    const TConvertGasToUnit &conv = ConvertGasToUnit;

private:
    char m_separator = '.';
};

} // namespace

TEST_F(ConverterTest, TableCoversTheWorkingGasesOnly)
{
    std::set<int> gases;
    for (const auto &row : GasDataConvert)
        gases.insert(row.gas);
    // A set as large as the table means no gas code appears twice.
    EXPECT_EQ(gases.size(), GasDataConvert.size());
    for (int gas = 0; gas < 256; ++gas) {
        // Three blocks of codes: 0–21 (22 rows), 129–151 (23) and 193–233 (41), 86 in all; every
        // other code below 256 must find no row.
        const bool expected = gas <= 21 || (gas >= 129 && gas <= 151) || (gas >= 193 && gas <= 233);
        EXPECT_EQ(TConvertGasToUnit::GetGasData(gas) != nullptr, expected) << gas;
    }
    // The index named GasDataConvertArrayLength is expected to hold the last row, gas 233, not one
    // past it.
    EXPECT_EQ(GasDataConvert[GasDataConvertArrayLength].gas, 233);
    EXPECT_FLOAT_EQ(TConvertGasToUnit::GetGasData(233)->Lel, 0.9f);
    EXPECT_FLOAT_EQ(TConvertGasToUnit::GetGasData(148)->Lel, 8);
    EXPECT_FALSE(TConvertGasToUnit::GetGasData(140)->Enable_lel);
    EXPECT_EQ(TConvertGasToUnit::GetGasData(4)->LSB_mgm3, 2);
}

namespace {

// The conversion table typed a second time, on its own: molar mass, lower explosive limit, the
// units allowed (%vol, %LEL, mg/m3, ppm) and the decimals shown in each.
struct GasRow
{
    int gas;
    float mol;
    float lel;
    // Letter positions follow the same vol, lel, mg/m3, ppm order as decimals.
    const char *units; // "vlmp": a letter for each allowed unit, '-' for one that is not
    int decimals[4];   // vol, lel, mg/m3, ppm
};

std::vector<GasRow> gasSheet()
{
    std::vector<GasRow> rows = {
        {0, 1, 1, "vlmp", {1, 1, 1, 1}},          {1, 32, 1, "v---", {1, 1, 0, 0}},
        {2, 28, 1, "v-mp", {3, 1, 1, 1}},         {3, 30, 1, "v-mp", {3, 1, 1, 1}},
        {4, 46, 1, "v-mp", {3, 1, 2, 2}},         {5, 64, 1, "v-mp", {3, 1, 1, 1}},
        {6, 34, 1, "v-mp", {3, 1, 1, 1}},         {7, 36.5f, 1, "v-mp", {3, 1, 1, 1}},
        {8, 17, 1, "v-mp", {3, 1, 1, 1}},         {9, 71, 1, "vlm-", {3, 1, 1, 1}},
        {10, 32, 1, "v---", {1, 1, 1, 1}},        {11, 16.04f, 4.4f, "vlmp", {2, 1, 0, 0}},
        {12, 44, 1, "v-mp", {2, 1, 0, 0}},        {13, 44.1f, 1.7f, "vlmp", {2, 1, 0, 0}},
        {14, 44.1f, 1.7f, "vlmp", {2, 1, 0, 0}},  {15, 16.04f, 4.4f, "vlmp", {2, 1, 0, 0}},
        {16, 32.04f, 5.5f, "vlmp", {2, 1, 0, 0}}, {17, 30.07f, 2.5f, "vlmp", {2, 1, 0, 0}},
        {18, 30.03f, 7, "vlmp", {2, 1, 0, 0}},    {19, 27.02f, 5.6f, "vlmp", {2, 1, 0, 0}},
        {20, 44.09f, 1.7f, "vlmp", {2, 1, 0, 0}}, {21, 86.17f, 1, "vlmp", {2, 1, 0, 0}},
    };
    // Molar mass and LEL for consecutive codes from 129; all share units "v-mp" and decimals {3,
    // 1, 0, 0}.
    const std::pair<float, float> photo[] = {
        {56.11f, 1.3f}, {72.8f, 1.9f},  {51.6f, 2},      {59.5f, 1.3f},   {43.2f, 2},
        {43.2f, 1.6f},  {84.2f, 2.6f},  {84.2f, 2.6f},   {86.17f, 1},     {86.16f, 1.3f},
        {114.2f, 0.8f}, {58.06f, 2.5f}, {78.11f, 1.43f}, {78.11f, 1.43f}, {72.15f, 1.4f},
        {72.15f, 1.4f}, {106.2f, 1},    {92.14f, 1.1f},  {92.14f, 1.1f},  {131.39f, 8},
        {94.11f, 1.8f}, {83.46f, 3.1f}, {104.14f, 1.1f},
    };
    int gas = 129;
    for (const auto &[mol, lel] : photo)
        rows.push_back({gas++, mol, lel, "v-mp", {3, 1, 0, 0}});
    // 41 rows numbered from 193, all with every unit allowed and decimals {2, 1, 0, 0}.
    const std::pair<float, float> infrared[] = {
        {44.1f, 1.7f},   {44.1f, 1.7f},   {72.8f, 1.9f},   {51.6f, 2},      {59.5f, 1.3f},
        {84.2f, 2.6f},   {43.2f, 2},      {43.2f, 1.6f},   {84.2f, 2.6f},   {58.08f, 2.5f},
        {54.09f, 1.42f}, {88.11f, 2},     {58.12f, 1.3f},  {72.12f, 1.9f},  {58.08f, 2.5f},
        {32.04f, 5.5f},  {83.46f, 3.1f},  {42.08f, 2.4f},  {70.1f, 1.1f},   {30.07f, 2.5f},
        {58.12f, 1.8f},  {72.15f, 1.5f},  {86.17f, 1},     {100.2f, 1.05f}, {114.22f, 0.8f},
        {84.2f, 2.6f},   {51.6f, 2},      {28.05f, 2.3f},  {58.08f, 2.5f},  {78.11f, 1.43f},
        {92.14f, 1},     {88.15f, 1.4f},  {106.17f, 0.9f}, {106.17f, 1},    {86.16f, 1.3f},
        {44.05f, 3},     {116.16f, 1.4f}, {72.12f, 1.4f},  {72.12f, 1.4f},  {60.09f, 2.2f},
        {104.15f, 0.9f},
    };
    gas = 193;
    for (const auto &[mol, lel] : infrared)
        rows.push_back({gas++, mol, lel, "vlmp", {2, 1, 0, 0}});
    return rows;
}

} // namespace

// A wrong molar mass or explosive limit in one row would shift every threshold of that gas, so
// each row is checked through the conversions it drives.
TEST_F(ConverterTest, EveryRowConvertsByItsOwnMassAndLimit)
{
    // Matches the column order of GasRow::units and GasRow::decimals.
    const int order[] = {Phis_vol, Phis_lel, Phis_gm3, Phis_ppm};
    const std::vector<GasRow> sheet = gasSheet();
    // Also guarantees that the sheet and the table describe the same set of gases, since each
    // sheet row must be found.
    ASSERT_EQ(sheet.size(), GasDataConvert.size());
    for (const GasRow &row : sheet) {
        SCOPED_TRACE("gas " + std::to_string(row.gas));
        const auto *data = TConvertGasToUnit::GetGasData(row.gas);
        ASSERT_NE(data, nullptr);
        for (int a = 0; a < 4; ++a) {
            EXPECT_EQ(TConvertGasToUnit::decimalsFor(*data, order[a]), row.decimals[a]);
            for (int b = 0; b < 4; ++b) {
                // A unit may always be converted to itself; two different units need both allowed
                // for the gas.
                const bool allowed = a == b || (row.units[a] != '-' && row.units[b] != '-');
                EXPECT_EQ(TConvertGasToUnit::GetEnableConvert(row.gas, order[a], order[b]), allowed)
                    << order[a] << " -> " << order[b];
            }
        }
        if (row.units[1] != '-') {
            const auto lel = conv.ConvetrValue(row.gas, Phis_vol, Phis_lel, 1.0f);
            ASSERT_TRUE(lel);
            // 1 %vol is 100 / LEL %LEL; for methane, LEL 4.4 gives 22.727. The tolerance is
            // relative.
            EXPECT_NEAR(*lel, 100.0f / row.lel, 1e-5f * *lel);
        }
        if (row.units[2] != '-') {
            const auto mg = conv.ConvetrValue(row.gas, Phis_vol, Phis_gm3, 1.0f);
            ASSERT_TRUE(mg);
            // 1 %vol is 10000 ppm, and mg/m3 uses a molar volume of 22.41 here: 10000 × Mol /
            // 22.41.
            EXPECT_NEAR(*mg, row.mol * 10000.0f / 22.41f, 1e-5f * *mg);
        }
    }
}

TEST_F(ConverterTest, MethaneExample)
{
    const auto mg = conv.ConvetrValue(eCell_CH4, Phis_vol, Phis_gm3, 2.2f);
    ASSERT_TRUE(mg);
    // 2.2 %vol × 10000 × 16.04 / 22.41 = 15746.54.
    EXPECT_NEAR(*mg, 15746.54f, 0.01f);
    // Methane's mg/m3 shows 0 decimals, so the value rounds to 15747.
    EXPECT_EQ(conv.ConvetrValueToString(eCell_CH4, Phis_vol, Phis_gm3, 2.2f), "15747");
    const auto lel = conv.ConvetrValue(eCell_CH4, Phis_vol, Phis_lel, 2.2f);
    ASSERT_TRUE(lel);
    // 2.2 / 4.4 × 100 = 50.
    EXPECT_FLOAT_EQ(*lel, 50.0f);
    // 50 %LEL × 4.4 / 100 = 2.2, shown with the two %vol decimals.
    EXPECT_EQ(conv.ConvetrValueToString(eCell_CH4, Phis_lel, Phis_vol, 50), "2.20");
    // %vol and ppm relate by definition, whatever the gas.
    EXPECT_EQ(conv.ConvetrValue(eCell_CH4, Phis_vol, Phis_ppm, 2.2f), std::optional<float>(22000));
    EXPECT_EQ(conv.ConvetrValue(eCell_CO, Phis_vol, Phis_ppm, 1), std::optional<float>(10000));
}

TEST_F(ConverterTest, PpmAndMilligramsFollowTheMolarMass)
{
    // mg/m3 = ppm x Mol / 24.04: heavier gases weigh more per ppm.
    const auto co = conv.ConvetrValue(eCell_CO, Phis_ppm, Phis_gm3, 100);
    ASSERT_TRUE(co);
    // This direction uses 24.04, not the 22.41 of the %vol path: 100 × 28 / 24.04 ≈ 116.47.
    EXPECT_NEAR(*co, 100 * 28 / 24.04f, 1e-3f);
    const auto so2 = conv.ConvetrValue(eCell_SO2, Phis_gm3, Phis_ppm, 10);
    ASSERT_TRUE(so2);
    // 10 × 24.04 / 64 ≈ 3.756.
    EXPECT_NEAR(*so2, 10 * 24.04f / 64, 1e-4f);
    // CO's mg/m3 shows one decimal: 116.47 becomes "116.5".
    EXPECT_EQ(conv.ConvetrValueToString(eCell_CO, Phis_ppm, Phis_gm3, 100), "116.5");
}

TEST_F(ConverterTest, RefusedConversionsGiveNoValue)
{
    struct Case
    {
        int gas, from, to;
    };
    // Each case uses a unit disabled for the gas, a gas code with no row, or a unit code outside
    // the four, including same-unit pairs on missing gases.
    const Case refused[] = {
        {eCell_O2, Phis_vol, Phis_ppm},      {eCell_O2, Phis_vol, Phis_gm3},
        {eCell_Cl2, Phis_ppm, Phis_gm3},     {eCell_CO, Phis_vol, Phis_lel},
        {eCell_end, Phis_vol, Phis_vol},     {eCell_fid_end, Phis_ppm, Phis_ppm},
        {eCell_IKD_end, Phis_vol, Phis_lel}, {100, Phis_ppm, Phis_gm3},
        {eCell_CH4, Phis_percent, Phis_vol}, {eCell_CH4, Phis_vol, 20},
        {eCell_CH4, Phis_none, Phis_none},
    };
    for (const auto &c : refused) {
        EXPECT_EQ(conv.ConvetrValue(c.gas, c.from, c.to, 1), std::nullopt)
            << c.gas << " " << c.from << "->" << c.to;
        // Every refusal renders as "-" rather than a number.
        EXPECT_EQ(conv.ConvetrValueToString(c.gas, c.from, c.to, 1), "-");
        EXPECT_FALSE(TConvertGasToUnit::GetEnableConvert(c.gas, c.from, c.to));
    }
    // Same unit: allowed even when the unit is disabled for the gas.
    EXPECT_EQ(conv.ConvetrValue(eCell_O2, Phis_vol, Phis_vol, 20.9f), std::optional<float>(20.9f));
    EXPECT_EQ(conv.ConvetrValue(eCell_Cl2, Phis_ppm, Phis_ppm, 3), std::optional<float>(3));
    // ValueToString refuses a unit disabled for the gas even without converting; an enabled mg/m3
    // shows its one decimal.
    EXPECT_EQ(conv.ValueToString(eCell_Cl2, Phis_ppm, 3), "-");
    EXPECT_EQ(conv.ValueToString(eCell_Cl2, Phis_gm3, 3), "3.0");
    EXPECT_EQ(conv.ValueToString(eCell_end, Phis_vol, 3), "-");
    // A unit code outside the four renders "-" even for a gas in the table.
    EXPECT_EQ(conv.ValueToString(eCell_CH4, Phis_mg, 3), "-");
}

TEST_F(ConverterTest, PercentLelAndPpmConvertThroughVolumeFraction)
{
    // 50 %LEL methane is 2.2 %vol, which is 22000 ppm, with no molar volume involved.
    EXPECT_EQ(conv.ConvetrValue(eCell_CH4, Phis_lel, Phis_ppm, 50), std::optional<float>(22000));
    EXPECT_EQ(conv.ConvetrValue(eCell_CH4, Phis_ppm, Phis_lel, 22000), std::optional<float>(50));
    // 500 / 10000 = 0.05 %vol.
    EXPECT_EQ(conv.ConvetrValue(eCell_CO, Phis_ppm, Phis_vol, 500), std::optional<float>(0.05f));
}

TEST_F(ConverterTest, ResultsThatAreNoNumberAreRefused)
{
    // A value too large for a Single after conversion, or no number at all, is never handed to
    // a caller that would stage it.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 3e38 × 10000 × 16.04 / 22.41 exceeds the float maximum near 3.4e38 and becomes infinite.
    EXPECT_EQ(conv.ConvetrValue(eCell_CH4, Phis_vol, Phis_gm3, 3e38f), std::nullopt);
    // 1e36 × 10000 = 1e40, also past the float range.
    EXPECT_EQ(conv.ConvetrValue(eCell_CO, Phis_vol, Phis_ppm, 1e36f), std::nullopt);
    EXPECT_EQ(conv.ConvetrValue(eCell_CH4, Phis_vol, Phis_lel, nan), std::nullopt);
    // Same-unit conversion still refuses a non-finite input.
    EXPECT_EQ(conv.ConvetrValue(eCell_CH4, Phis_vol, Phis_vol, inf), std::nullopt);
    EXPECT_EQ(conv.ConvetrValueToString(eCell_CH4, Phis_vol, Phis_gm3, 3e38f), "-");
    EXPECT_EQ(conv.ConvetrValueToString(eCell_CH4, Phis_vol, Phis_lel, nan), "-");
}

TEST_F(ConverterTest, LastRowAndNegativeValues)
{
    // The last row's LEL of 0.9: 1 / 0.9 × 100 = 111.11, shown with one decimal.
    EXPECT_EQ(conv.ConvetrValueToString(eCell_IKD_C8H8, Phis_vol, Phis_lel, 1), "111.1");
    // The string form refuses a negative value, although the numeric form below converts it.
    EXPECT_EQ(conv.ConvetrValueToString(eCell_CH4, Phis_vol, Phis_lel, -0.5f), "-");
    // A negative value still converts as a number.
    const auto negative = conv.ConvetrValue(eCell_CH4, Phis_vol, Phis_lel, -0.5f);
    ASSERT_TRUE(negative);
    // -0.5 / 4.4 × 100 = -11.3636.
    EXPECT_NEAR(*negative, -11.3636f, 1e-3f);
}

TEST_F(ConverterTest, ChannelDirections)
{
    TTypeDataCell cell;
    cell.gas = eCell_CH4;
    cell.gas_scrin = eCell_C3H8;
    cell.Unitp = Phis_lel;
    cell.Unitp_scrin = Phis_vol;
    // Uses the display gas (propane, Lel 1.7).
    const auto shown = conv.ConvetrValueCell(cell, 50);
    ASSERT_TRUE(shown);
    EXPECT_NEAR(*shown, 0.85f, 1e-5f);
    const auto back = conv.ConvetrValueCellRev(cell, *shown);
    ASSERT_TRUE(back);
    EXPECT_NEAR(*back, 50, 1e-4f);
    EXPECT_EQ(conv.ConvetrValueToStringCell(cell, 50), "0.85");
    // A display gas with no row makes the reverse direction refuse.
    cell.gas_scrin = eCell_end;
    EXPECT_EQ(conv.ConvetrValueCellRev(cell, 1), std::nullopt);
}

TEST_F(ConverterTest, EveryAllowedPairRoundTrips)
{
    int pairs = 0;
    for (const auto &row : GasDataConvert) {
        for (int from : kUnits) {
            for (int to : kUnits) {
                if (!TConvertGasToUnit::GetEnableConvert(row.gas, from, to))
                    continue;
                // Zero gets a tolerance of zero, so it must come back exact; other values get a
                // relative 2e-6.
                for (float value : {0.0f, 0.37f, 1.0f, 45.0f, 2500.0f}) {
                    const auto there = conv.ConvetrValue(row.gas, from, to, value);
                    ASSERT_TRUE(there) << int(row.gas) << " " << from << "->" << to;
                    const auto back = conv.ConvetrValue(row.gas, to, from, *there);
                    ASSERT_TRUE(back);
                    EXPECT_NEAR(*back, value, std::fabs(value) * 2e-6f)
                        << int(row.gas) << " " << from << "->" << to << " " << value;
                }
                ++pairs;
            }
        }
    }
    // Each of the 86 rows yields at least four same-unit pairs (344), so exceeding that proves
    // cross-unit pairs were exercised.
    EXPECT_GT(pairs, 86 * 4);
}

TEST_F(ConverterTest, DecimalsPerUnit)
{
    const auto *co = TConvertGasToUnit::GetGasData(eCell_CO);
    ASSERT_NE(co, nullptr);
    // CO shows three %vol decimals and one ppm decimal.
    EXPECT_EQ(TConvertGasToUnit::_ValToStr(*co, Phis_vol, 0.0123f), "0.012");
    EXPECT_EQ(TConvertGasToUnit::_ValToStr(*co, Phis_ppm, 12.34f), "12.3");
    // A unit outside the four has no decimal count at all.
    EXPECT_EQ(TConvertGasToUnit::decimalsFor(*co, Phis_mg), std::nullopt);
    // Up to eight significant digits.
    const auto *ch4 = TConvertGasToUnit::GetGasData(eCell_CH4);
    // Zero mg/m3 decimals for methane; seven integer digits fall within the eight significant
    // digits kept.
    EXPECT_EQ(TConvertGasToUnit::_ValToStr(*ch4, Phis_gm3, 1234567.4f), "1234567");
    // TearDown restores the separator saved in SetUp.
    platform::setDecimalSeparator(',');
    EXPECT_EQ(conv.ValueToString(eCell_CH4, Phis_vol, 2.5f), "2,50");
}
