#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "data/detector_record.h"
#include "data/unit_converter.h"
#include "platform/decimal.h"

namespace {

constexpr int kUnits[] = {Phis_ppm, Phis_gm3, Phis_vol, Phis_lel};

class ConverterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_separator = platform::decimalSeparator();
        platform::setDecimalSeparator('.');
    }
    void TearDown() override { platform::setDecimalSeparator(m_separator); }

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
    EXPECT_EQ(gases.size(), GasDataConvert.size());
    for (int gas = 0; gas < 256; ++gas) {
        const bool expected = gas <= 21 || (gas >= 129 && gas <= 151) || (gas >= 193 && gas <= 233);
        EXPECT_EQ(TConvertGasToUnit::GetGasData(gas) != nullptr, expected) << gas;
    }
    EXPECT_EQ(GasDataConvert[GasDataConvertArrayLength].gas, 233);
    EXPECT_FLOAT_EQ(TConvertGasToUnit::GetGasData(233)->Lel, 0.9f);
    EXPECT_FLOAT_EQ(TConvertGasToUnit::GetGasData(148)->Lel, 8);
    EXPECT_FALSE(TConvertGasToUnit::GetGasData(140)->Enable_lel);
    EXPECT_EQ(TConvertGasToUnit::GetGasData(4)->LSB_mgm3, 2);
}

TEST_F(ConverterTest, MethaneExample)
{
    const auto mg = conv.ConvetrValue(eCell_CH4, Phis_vol, Phis_gm3, 2.2f);
    ASSERT_TRUE(mg);
    EXPECT_NEAR(*mg, 15746.54f, 0.01f);
    EXPECT_EQ(conv.ConvetrValueToString(eCell_CH4, Phis_vol, Phis_gm3, 2.2f), "15747");
    const auto lel = conv.ConvetrValue(eCell_CH4, Phis_vol, Phis_lel, 2.2f);
    ASSERT_TRUE(lel);
    EXPECT_FLOAT_EQ(*lel, 50.0f);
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
    EXPECT_NEAR(*co, 100 * 28 / 24.04f, 1e-3f);
    const auto so2 = conv.ConvetrValue(eCell_SO2, Phis_gm3, Phis_ppm, 10);
    ASSERT_TRUE(so2);
    EXPECT_NEAR(*so2, 10 * 24.04f / 64, 1e-4f);
    EXPECT_EQ(conv.ConvetrValueToString(eCell_CO, Phis_ppm, Phis_gm3, 100), "116.5");
}

TEST_F(ConverterTest, RefusedConversionsGiveNoValue)
{
    struct Case
    {
        int gas, from, to;
    };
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
        EXPECT_EQ(conv.ConvetrValueToString(c.gas, c.from, c.to, 1), "-");
        EXPECT_FALSE(TConvertGasToUnit::GetEnableConvert(c.gas, c.from, c.to));
    }
    // Same unit: allowed even when the unit is disabled for the gas.
    EXPECT_EQ(conv.ConvetrValue(eCell_O2, Phis_vol, Phis_vol, 20.9f), std::optional<float>(20.9f));
    EXPECT_EQ(conv.ConvetrValue(eCell_Cl2, Phis_ppm, Phis_ppm, 3), std::optional<float>(3));
    EXPECT_EQ(conv.ValueToString(eCell_Cl2, Phis_ppm, 3), "-");
    EXPECT_EQ(conv.ValueToString(eCell_Cl2, Phis_gm3, 3), "3.0");
    EXPECT_EQ(conv.ValueToString(eCell_end, Phis_vol, 3), "-");
    EXPECT_EQ(conv.ValueToString(eCell_CH4, Phis_mg, 3), "-");
}

TEST_F(ConverterTest, LastRowAndNegativeValues)
{
    EXPECT_EQ(conv.ConvetrValueToString(eCell_IKD_C8H8, Phis_vol, Phis_lel, 1), "111.1");
    EXPECT_EQ(conv.ConvetrValueToString(eCell_CH4, Phis_vol, Phis_lel, -0.5f), "-");
    // A negative value still converts as a number.
    const auto negative = conv.ConvetrValue(eCell_CH4, Phis_vol, Phis_lel, -0.5f);
    ASSERT_TRUE(negative);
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
    EXPECT_GT(pairs, 86 * 4);
}

TEST_F(ConverterTest, DecimalsPerUnit)
{
    const auto *co = TConvertGasToUnit::GetGasData(eCell_CO);
    ASSERT_NE(co, nullptr);
    EXPECT_EQ(TConvertGasToUnit::_ValToStr(*co, Phis_vol, 0.0123f), "0.012");
    EXPECT_EQ(TConvertGasToUnit::_ValToStr(*co, Phis_ppm, 12.34f), "12.3");
    EXPECT_EQ(TConvertGasToUnit::decimalsFor(*co, Phis_mg), std::nullopt);
    // Up to eight significant digits.
    const auto *ch4 = TConvertGasToUnit::GetGasData(eCell_CH4);
    EXPECT_EQ(TConvertGasToUnit::_ValToStr(*ch4, Phis_gm3, 1234567.4f), "1234567");
    platform::setDecimalSeparator(',');
    EXPECT_EQ(conv.ValueToString(eCell_CH4, Phis_vol, 2.5f), "2,50");
}
