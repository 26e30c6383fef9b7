/*
 * Tests the temperature correction model on its own, with no window. The fixture binds a record
 * with two CO channels in cells 1 and 3; cell 3 also carries a five-row Kus and a three-row Ifon.
 * Most tests call bind, then readEnded, then apply on chosen channels with the boxes as the model
 * shows them, then compute. They check the channel list and default entries, the recalculated
 * slots and memo lines, and the write plan. They also check unit scaling on serial-bus channels
 * and a save and load round trip through a temporary file.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include <QTemporaryDir>

#include "data/codes.h"
#include "data/unit_converter.h"
#include "settings/temperature_correction_model.h"

namespace {

// Puts temperatures in data[0] and values in data[1]; mleng takes the row count from temps alone,
// so both vectors must be the same length.
TFeaturesData feature(uint8_t kind, std::vector<float> temps, std::vector<float> values)
{
    TFeaturesData f;
    f.mtype = kind;
    f.mleng = static_cast<int32_t>(temps.size());
    f.arrayCount = 2;
    f.data = {std::move(temps), std::move(values)};
    return f;
}

// A CO channel shown in the unit it measures in, zero and span mixtures 0 and 190.
TTypeDataCell coCell()
{
    TTypeDataCell c;
    c.physics = eCell_TXD;
    c.gas = c.gas_scrin = eCell_CO;
    c.Unitp = c.Unitp_scrin = Phis_gm3;
    c.startRange = 0;
    // EndMeasure 200 is what every default box later shows as its maximum, and PGS[1] 190 is the
    // span that appears in the default boxes.
    c.EndMeasure = 200;
    c.PGS[0] = 0;
    c.PGS[1] = 190;
    return c;
}

using Boxes = std::array<std::array<float, C_EntryBoxes>, C_TempPoints>;

// Copies every shown box value for one cell into a plain array, so a test can hand the defaults
// back to apply unchanged or change single boxes first.
Boxes shownBoxes(const TFeatureCorrectModel &model, int cell)
{
    Boxes v{};
    const auto view = model.entriesView(cell);
    for (int p = 0; p < C_TempPoints; ++p)
        for (int b = 0; b < C_EntryBoxes; ++b)
            v[p][b] = view[p].boxes[b].value;
    return v;
}

class CorrectionModel : public ::testing::Test
{
protected:
    // Only cells 1 and 3 get a gas, so only they are listed; the other cells keep the record's
    // defaults.
    void SetUp() override
    {
        record.nameGA = "СЕЛВОР-17Т5 №7";
        record.cell[1] = coCell();
        record.cell[3] = coCell();
        record.cell[3].FeatureRead[0] =
            feature(eC_Feat_temp_Kus, {-40, 0, 20, 45, 60}, {95, 98, 100, 102, 104});
        record.cell[3].FeatureRead[2] = feature(eC_Feat_temp_Ifon, {-40, 20, 50}, {0.5f, 0, 1});
        // bind reads the record as it stands now; tests that change cells afterwards call bind
        // again.
        model.bind(record);
    }

    TTypeDevaseStructure record;
    TFeatureCorrectModel model;
};

TEST_F(CorrectionModel, ListsChannelsWithAGasAndDefaultsTheirEntries)
{
    // Items are named one-based, so cells 1 and 3 show as "2" and "4"; cellOfItem gives -1 for an
    // index outside the list, and indexCell fills unused places with 255.
    EXPECT_EQ(model.channelItems(), (std::vector<std::string>{"2", "4"}));
    EXPECT_EQ(model.cellOfItem(1), 3);
    EXPECT_EQ(model.cellOfItem(2), -1);
    EXPECT_EQ(model.cellOfItem(-1), -1);
    EXPECT_EQ(model.indexCell(), (std::array<int, 5>{1, 3, 255, 255, 255}));
    EXPECT_EQ(model.caption(), "СЕЛВОР-17Т5 №7");

    const auto view = model.entriesView(1);
    for (int p = 0; p < C_TempPoints; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(view[p].temp, C_DefaultPointTemp[p]);
        // Each point's six defaults are 190 at places 2 and 5, taken from PGS[1], and zero
        // elsewhere.
        const float expected[C_EntryBoxes] = {0, 0, 190, 0, 0, 190};
        for (int b = 0; b < C_EntryBoxes; ++b) {
            EXPECT_EQ(view[p].boxes[b].value, expected[b]);
            EXPECT_EQ(view[p].boxes[b].decimals, GetLBSGas(eCell_CO));
            EXPECT_EQ(view[p].boxes[b].minimum, 0);
            EXPECT_EQ(view[p].boxes[b].maximum, 200);
            // At Temp_NKY only boxes 1 and 4 are editable; at every other point all six boxes are.
            EXPECT_EQ(view[p].boxes[b].readOnly, p == Temp_NKY && b != 1 && b != 4);
        }
    }
    // Nothing that needs the detector's characteristics before its read ended.
    EXPECT_FALSE(model.canUsePrevious());
    // apply is allowed before the read ends, but setBusy(true) then blocks both read and apply.
    EXPECT_TRUE(model.canApply(0));
    model.setBusy(true);
    EXPECT_FALSE(model.canRead());
    EXPECT_FALSE(model.canApply(0));
}

TEST_F(CorrectionModel, ReadPlanIsServiceChannelsAndSlots)
{
    const auto plan = TFeatureCorrectModel::readPlan();
    // Twenty-six read commands, starting with the service parameters and ending with cell 4's slot
    // 3.
    ASSERT_EQ(plan.size(), 26u);
    EXPECT_EQ(plan.front(), Read_command_reg_Servese_parametr);
    EXPECT_EQ(plan.back(), Read_command_reg_Cell_4_fo_3);
}

TEST_F(CorrectionModel, ApplyAndComputeWithDefaults)
{
    // Only a successful readEnded lets the model use the previous characteristics that compute
    // starts from.
    model.readEnded(record, true);
    ASSERT_TRUE(model.canUsePrevious());

    // Computing before anything is applied changes nothing.
    auto computed = model.compute();
    EXPECT_TRUE(computed.problems.empty());
    for (const auto &cellSlots : model.recalculated())
        for (const auto &slot : cellSlots)
            EXPECT_EQ(slot.mtype, eC_Feat_none);

    // apply returns a memo line with the one-based channel number and marks only that cell's entry
    // bCorrect.
    EXPECT_EQ(model.apply(3, shownBoxes(model, 3)), "      Внесены изменения по каналу 4");
    EXPECT_TRUE(model.entries()[3].bCorrect);
    EXPECT_FALSE(model.entries()[1].bCorrect);
    computed = model.compute();
    ASSERT_TRUE(computed.problems.empty());
    const auto &fresh = model.recalculated()[3];
    // Existing characteristics unchanged bit for bit, the missing Kus... none missing here:
    // slot 0 Kus and slot 2 Ifon exist, slots 1 and 3 stay free.
    EXPECT_EQ(fresh[0].data, record.cell[3].FeatureRead[0].data);
    EXPECT_EQ(fresh[2].data, record.cell[3].FeatureRead[2].data);
    EXPECT_EQ(fresh[1].mtype, eC_Feat_none);
    EXPECT_EQ(fresh[3].mtype, eC_Feat_none);

    // Channel 2 has no characteristics: both are added with seven rows.
    model.apply(1, shownBoxes(model, 1));
    ASSERT_TRUE(model.compute().problems.empty());
    EXPECT_EQ(model.recalculated()[1][0].mtype, eC_Feat_temp_Kus);
    // A channel with no characteristics gets seven-row curves: Kus values all 100, Ifon values all
    // 0.
    EXPECT_EQ(model.recalculated()[1][0].data[1], std::vector<float>(7, 100));
    EXPECT_EQ(model.recalculated()[1][1].mtype, eC_Feat_temp_Ifon);
    EXPECT_EQ(model.recalculated()[1][1].data[1], std::vector<float>(7, 0));

    const std::vector<std::string> &memo = model.compute().memo;
    // The memo opens with the modified-channels header, then each channel's heading, then its
    // previous characteristic.
    ASSERT_GE(memo.size(), 3u);
    EXPECT_EQ(memo[0], "-------------------------------- модифицированные каналы "
                       "-----------------------------");
    EXPECT_EQ(memo[1], "-------------------------------- Канал 2");
    EXPECT_EQ(memo[2], "   Предыдущая характеристика");
}

TEST_F(CorrectionModel, WritePlanBracketsTheNonEmptySlotsOnly)
{
    record.cell[0] = coCell();
    record.cell[2] = coCell();
    // Emptying cell 3 leaves cells 0 and 2 as the only corrected channels. Each gets two slot
    // writes, placed between Enable and Disable.
    record.cell[3] = {};
    model.bind(record);
    model.readEnded(record, true);
    model.apply(0, shownBoxes(model, 0));
    model.apply(2, shownBoxes(model, 2));
    ASSERT_TRUE(model.compute().problems.empty());
    const auto plan = model.writePlan();
    EXPECT_EQ(plan.problem, "");
    EXPECT_EQ(plan.commands,
              (std::vector<TTypeCommand>{Write_command_Enable, Write_command_Cell_0_fo_0,
                                         Write_command_Cell_0_fo_1, Write_command_Cell_2_fo_0,
                                         Write_command_Cell_2_fo_1, Write_command_Disable}));
    // slots_ has one entry per slot write, in command order, so index 2 is cell 2's slot 0.
    ASSERT_EQ(plan.slots_.size(), 4u);
    EXPECT_EQ(plan.slots_[2].cell, 2);
    EXPECT_EQ(plan.slots_[2].slot, 0);
    EXPECT_EQ(plan.slots_[2].feature->data, model.recalculated()[2][0].data);
    // Cells 0 and 2 appear in the memo as channels 1 and 3.
    EXPECT_EQ(plan.memo,
              (std::vector<std::string>{"Идет запись...подождите...", "   замена функций канала 1",
                                        "   замена функций канала 3"}));
}

TEST_F(CorrectionModel, ChannelsWithoutANumberAreRefusedAndNothingIsWritten)
{
    // A sulphur-compounds channel has no mixtures in its catalogue: span 0.
    record.cell[0] = coCell();
    record.cell[0].gas = record.cell[0].gas_scrin = eCell_RSH;
    record.cell[0].PGS[1] = 0;
    model.bind(record);
    model.readEnded(record, true);
    model.apply(0, shownBoxes(model, 0));
    const auto computed = model.compute();
    ASSERT_EQ(computed.problems.size(), 1u);
    // rfind at position 0 tests for a prefix. The same problem line closes the memo, the channel's
    // slots stay empty, and so writePlan has nothing to write.
    EXPECT_EQ(computed.problems[0].rfind("Канал 1: ", 0), 0u);
    ASSERT_FALSE(computed.memo.empty());
    EXPECT_EQ(computed.memo.back(), computed.problems[0]);
    for (const auto &slot : model.recalculated()[0])
        EXPECT_EQ(slot.mtype, eC_Feat_none);
    EXPECT_EQ(model.writePlan().problem, "Нет пересчитанных характеристик для записи.");
}

TEST_F(CorrectionModel, AFailedUnitConversionStopsTheComputation)
{
    // An optical channel on the serial bus whose display unit does not convert to its own.
    record.cell[1].physics = eCell_OptoKordal_UART;
    record.cell[1].Unitp = Phis_percent;
    record.cell[1].Unitp_scrin = Phis_gm3;
    model.bind(record);
    model.readEnded(record, true);
    // The conversion problem is known as soon as the read ends. One failing channel stops the
    // whole computation: the memo stays empty and cell 3 is not recalculated either.
    EXPECT_FALSE(model.conversionProblem(1).empty());
    model.apply(1, shownBoxes(model, 1));
    model.apply(3, shownBoxes(model, 3));
    const auto computed = model.compute();
    ASSERT_FALSE(computed.problems.empty());
    EXPECT_TRUE(computed.memo.empty());
    for (const auto &cellSlots : model.recalculated())
        for (const auto &slot : cellSlots)
            EXPECT_EQ(slot.mtype, eC_Feat_none);
}

TEST_F(CorrectionModel, SerialBusChannelsKeepTheirBackgroundInTheDeviceUnit)
{
    // Shown in mg/m3, kept in ppm by the sensor: the new Ifon values go back to ppm.
    record.cell[3].physics = eCell_ZeduDezuv_UART;
    record.cell[3].Unitp = Phis_ppm;
    model.bind(record);
    model.readEnded(record, true);
    // Converting 1.0 in reverse gives the factor from shown units to the sensor's unit; it must
    // differ from 1, or the comparison below would prove nothing.
    const auto factor = ConvertGasToUnit.ConvetrValueCellRev(record.cell[3], 1.0f);
    ASSERT_TRUE(factor);
    ASSERT_NE(*factor, 1.0f);
    auto boxes = shownBoxes(model, 3);
    // A nonzero cold zero reading gives the Ifon nonzero rows; with all-zero values, scaling could
    // not be seen.
    boxes[Temp_MarginalNegative][3] = -2; // zero reading below the mixture in the cold
    model.apply(3, boxes);
    ASSERT_TRUE(model.compute().problems.empty());

    // The same entries on a TXD channel give the unscaled baseline to compare against.
    TFeatureCorrectModel plain;
    record.cell[3].physics = eCell_TXD;
    plain.bind(record);
    plain.readEnded(record, true);
    plain.apply(3, boxes);
    ASSERT_TRUE(plain.compute().problems.empty());
    const auto &scaled = model.recalculated()[3][2].data[1];
    const auto &unscaled = plain.recalculated()[3][2].data[1];
    ASSERT_EQ(scaled.size(), unscaled.size());
    for (std::size_t r = 0; r < scaled.size(); ++r)
        EXPECT_FLOAT_EQ(scaled[r],
                        static_cast<float>(static_cast<long double>(*factor) * unscaled[r]));
    EXPECT_NE(scaled[0], unscaled[0]);
    // Kus is not a concentration: untouched.
    EXPECT_EQ(model.recalculated()[3][0].data, plain.recalculated()[3][0].data);
}

TEST_F(CorrectionModel, ChannelMemoShowsBothCharacteristics)
{
    model.readEnded(record, true);
    // No compute has run, so nothing follows the recalculated heading that ends the memo.
    const auto memo = model.channelMemo(3, "4");
    ASSERT_GE(memo.size(), 5u);
    EXPECT_EQ(memo[0], "");
    EXPECT_EQ(memo[1], "----------------------------------- Канал 4");
    EXPECT_EQ(memo[2], "   Характеристика в газоанализаторе:");
    EXPECT_EQ(memo[3], "     Kus");
    EXPECT_EQ(memo.back(), "   Характеристика пересчитанная:");
}

TEST_F(CorrectionModel, SaveThenLoadRestoresEverything)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("a.tmp").toStdString();
    model.readEnded(record, true);
    model.apply(3, shownBoxes(model, 3));
    ASSERT_TRUE(model.compute().problems.empty());
    ASSERT_TRUE(model.save(path).ok);

    TFeatureCorrectModel other;
    other.bind(record);
    // This read ends with an empty record, so any previous characteristics found afterwards can
    // only come from the loaded file.
    other.readEnded(TTypeDevaseStructure{}, true);
    const auto loaded = other.load(path);
    ASSERT_TRUE(loaded.ok) << loaded.message;
    EXPECT_TRUE(other.entries()[3].bCorrect);
    EXPECT_EQ(other.previous()[3][0].data, record.cell[3].FeatureRead[0].data);
    EXPECT_EQ(other.recalculated()[3][0].data, model.recalculated()[3][0].data);
    // Loaded entries and characteristics must produce the same commands as the model that saved
    // them.
    EXPECT_EQ(other.writePlan().commands, model.writePlan().commands);
}

} // namespace
