/*
 * Exercises the temperature recalculation in TFeaturesCorrect, which turns a channel's five
 * measured temperature points into Kus and Ifon functions and applies them to that channel's
 * previous characteristic slots. Small builders make two-column tables (temperatures in column 0,
 * values in column 1) and five-point entry sets. The tests then pin the per-point figures, the
 * seven-point functions, the correction of existing slots and the creation of missing ones, the
 * copying of linear kinds, the refusal of channels over a whole record, and the texts that show
 * numbers and characteristics. Most tests share the drifting entry set, so its hand-checked
 * numbers recur throughout the expectations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

#include "data/codes.h"
#include "platform/decimal.h"
#include "settings/temperature_recalculation.h"

namespace {

using Rows = std::vector<std::pair<float, float>>;

// Keeps the header consistent with the table: mleng is the row count and arrayCount is 2, matching
// the two columns that expectRows checks.
TFeaturesData feature(uint8_t kind, const Rows &rows)
{
    TFeaturesData f;
    f.mtype = kind;
    f.mleng = static_cast<int32_t>(rows.size());
    f.arrayCount = 2;
    f.data.assign(2, {});
    for (const auto &[t, v] : rows) {
        f.data[0].push_back(t);
        f.data[1].push_back(v);
    }
    return f;
}

// The ASSERTs on rows() and columns() stop this helper before the loop indexes past a short table.
// The value checks use float tolerance because corrected values such as 96.04 come out of float
// arithmetic.
void expectRows(const TFeaturesData &f, uint8_t kind, const Rows &rows, const char *what)
{
    SCOPED_TRACE(what);
    EXPECT_EQ(f.mtype, kind);
    EXPECT_EQ(f.mleng, static_cast<int32_t>(rows.size()));
    EXPECT_EQ(f.arrayCount, 2);
    ASSERT_EQ(f.rows(), static_cast<int>(rows.size()));
    ASSERT_EQ(f.columns(), 2);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        EXPECT_FLOAT_EQ(f.data[0][r], rows[r].first) << "row " << r;
        EXPECT_FLOAT_EQ(f.data[1][r], rows[r].second) << "row " << r;
    }
}

// The index 0..2 matches the three gas mixtures, so p holds the mixture concentrations and r holds
// the readings taken at temperature temp.
TEnterMeasure measure(float temp, std::array<float, 3> p, std::array<float, 3> r)
{
    TEnterMeasure m;
    m.temp = temp;
    for (int i = 0; i < 3; ++i) {
        m.PGS[i] = p[i];
        m.MeasValue[i] = r[i];
    }
    return m;
}

// The hand-checked channel: span 100 at every point, readings drifting with temperature.
TEnterTempMeasure driftingEntries()
{
    // Zero readings drift by one unit per step (-2, -1, 0, 1, 2) and span readings by 9. With the
    // zero added, the span gives 80, 90, 100, 110 and 120, which are the Kus 0.8 to 1.2 that the
    // later tests expect.
    TEnterTempMeasure en;
    en.bCorrect = true;
    // Kus 0.8 here comes from (82 + (-2)) / 100, and Ifon -2 comes from the zero reading.
    en.TempMeasure[Temp_MarginalNegative] = measure(-38, {0, 0, 100}, {-2, 0, 82});
    en.TempMeasure[Temp_Negative] = measure(-20, {0, 0, 100}, {-1, 0, 91});
    en.TempMeasure[Temp_NKY] = measure(20, {0, 0, 100}, {0, 0, 100});
    en.TempMeasure[Temp_Positive] = measure(40, {0, 0, 100}, {1, 0, 109});
    en.TempMeasure[Temp_MarginalPositive] = measure(48, {0, 0, 100}, {2, 0, 118});
    return en;
}

// Readings equal to the mixtures: the window's entries before anything is applied.
TEnterTempMeasure defaultEntries(float zero, float span)
{
    // Readings equal to their mixtures at every point are expected to give Kus 1 and Ifon 0
    // everywhere, so nothing is changed.
    TEnterTempMeasure en;
    en.bCorrect = true;
    // Each entry takes its temperature from C_DefaultPointTemp, so the point temperatures match
    // what the recalculation uses without a window.
    for (int e = 0; e < C_TempPoints; ++e)
        en.TempMeasure[e] = measure(C_DefaultPointTemp[e], {zero, 0, span}, {zero, 0, span});
    return en;
}

TFeaturesDataCell kusAndIfonSlots()
{
    // Slot 0 holds a five-row Kus table and slot 1 a three-row Ifon table, while slots 2 and 3
    // stay empty. Several tests start from this set.
    return {feature(eC_Feat_temp_Kus, {{-40, 95}, {0, 98}, {20, 100}, {45, 102}, {60, 104}}),
            feature(eC_Feat_temp_Ifon, {{-40, 0.5f}, {20, 0}, {50, 1}}), TFeaturesData{},
            TFeaturesData{}};
}

TEST(TemperatureRecalculation, PointValues)
{
    // A NaN Kus marks a point with no result; the zero-span row below uses it.
    const float nan_ = std::numeric_limits<float>::quiet_NaN();
    // Every finite row satisfies kus = (r[2] + ifon) / p[2]. For example, the fourth row gives (49
    // - 29) / 50 = 0.4.
    const struct
    {
        std::array<float, 3> p, r;
        long double ifon, kus;
    } rows[] = {
        {{0, 10, 50}, {0, 9, 50}, 0, 1},                  // L2(0) = -1.25 is not below -5/3
        {{0, 20, 50}, {0, 10, 50}, -50.0L / 3, 2.0L / 3}, // L2 used
        {{0, 10, 50}, {0, 2, 50}, 0, 1},                  // L2(0) = -10, but p1 <= 50/3
        {{0, 25, 50}, {1, 10, 49}, -29, 0.4L},            // L2 = 1.56x - 29
        {{0, 0, 100}, {-2, 0, 82}, -2, 0.8L},
        {{0, 0, 0}, {0, 0, 0}, 0, nan_}, // a span of 0 has no Kus
    };
    // The second row's line through (20, 10) and (50, 50) has slope 4/3 and meets mixture 0 at 10
    // - 80/3 = -50/3, and that value becomes Ifon.
    for (const auto &row : rows) {
        const TEnterMeasure m = measure(0, row.p, row.r);
        // The trace names the row by its span mixture and first reading, because the table has no
        // row numbers.
        SCOPED_TRACE(testing::Message() << "p2 " << row.p[2] << " r1 " << row.r[1]);
        EXPECT_NEAR(static_cast<double>(TFeaturesCorrect::Feat_Calc_point_Ifon(m)),
                    static_cast<double>(row.ifon), 1e-12);
        // Kus is read separately because NaN can be tested only with isnan; EXPECT_NEAR never
        // passes for NaN.
        const long double kus = TFeaturesCorrect::Feat_Calc_point_Kus(m);
        if (std::isnan(row.kus))
            EXPECT_TRUE(std::isnan(kus));
        else
            EXPECT_NEAR(static_cast<double>(kus), static_cast<double>(row.kus), 1e-12);
    }
    // The Kus rule on its own, as it stands until the sensor owner confirms it.
    EXPECT_NEAR(static_cast<double>(TFeaturesCorrect::kusOfPoint(-50.0L / 3, 50, 50)), 2.0 / 3,
                1e-15);
}

// Besides the five entry temperatures, the functions carry points at 5 and 35 with Kus 1 and Ifon
// 0. Together with the point at 20 they form a flat middle.
TEST(TemperatureRecalculation, FunctionsCarryTheNeutralMiddlePoints)
{
    TLinearFunction fK, fI;
    // Both functions are built from fresh copies of the same entries, so one build cannot affect
    // the other.
    TFeaturesCorrect::Feat_Calc_Kus(fK, driftingEntries());
    TFeaturesCorrect::Feat_Calc_Ifon(fI, driftingEntries());
    // Temperatures are compared exactly because they are copied from the entries and the fixed
    // middle points, not computed.
    const long double temps[7] = {-38, -20, 5, 20, 35, 40, 48};
    // Kus at each outer point is (span reading + zero reading) / 100, for example (118 + 2) / 100
    // = 1.2 at 48.
    const long double kus[7] = {0.8L, 0.9L, 1, 1, 1, 1.1L, 1.2L};
    const long double ifon[7] = {-2, -1, 0, 0, 0, 1, 2};
    for (int p = 0; p < 7; ++p) {
        EXPECT_EQ(fK.GetTemp(p), temps[p]);
        EXPECT_EQ(fI.GetTemp(p), temps[p]);
        EXPECT_NEAR(static_cast<double>(fK.GetValue(p)), static_cast<double>(kus[p]), 1e-15);
        EXPECT_NEAR(static_cast<double>(fI.GetValue(p)), static_cast<double>(ifon[p]), 1e-15);
    }
}

TEST(TemperatureRecalculation, ExistingSlotsAreCorrectedRowByRow)
{
    TFeaturesCorrect calc;
    TTypeDataCell cell;
    // Without background scaling, Ifon offsets are added to the slot values unchanged.
    cell.physics = eCell_OPTO; // no background scaling
    const TFeaturesDataCell old = kusAndIfonSlots();
    TFeaturesDataCell fresh;
    // An empty returned text is what a successful recalculation gives here. Any other text would
    // be a problem message.
    EXPECT_EQ(calc.Feat_Calc_cellToKus(fresh, old, driftingEntries(), cell, 0), "");
    // Each value is multiplied by Kus at its row's temperature, interpolated linearly between
    // points and held at the end values. For example, at 45 Kus = 1.1 + 0.1·5/8 = 1.1625, and
    // 102·1.1625 = 118.575; at 60 it stays 1.2, giving 104·1.2 = 124.8.
    expectRows(fresh[0], eC_Feat_temp_Kus,
               {{-40, 76}, {0, 96.04f}, {20, 100}, {45, 118.575f}, {60, 124.8f}}, "Kus");
    // Ifon at the row's temperature is added: 0.5 + (-2) = -1.5 at -40 (held at the -38 value),
    // and 1 + 2 = 3 at 50.
    expectRows(fresh[1], eC_Feat_temp_Ifon, {{-40, -1.5f}, {20, 0}, {50, 3}}, "Ifon");
    // Kus and Ifon already have slots, so the free slots stay empty and no second copy is made.
    EXPECT_EQ(fresh[2].mtype, eC_Feat_none);
    EXPECT_EQ(fresh[3].mtype, eC_Feat_none);
    // The previous characteristics stay as read.
    expectRows(old[0], eC_Feat_temp_Kus, {{-40, 95}, {0, 98}, {20, 100}, {45, 102}, {60, 104}},
               "old Kus");

    // An electrochemical channel keeps its background in signal units.
    cell.physics = eCell_EXZ;
    // With these gauge settings the expected factor is 10/190.
    cell.Upgs[0] = 0;
    cell.Upgs[1] = 1e-05f;
    cell.PGS[0] = 0;
    cell.PGS[1] = 190;
    EXPECT_FLOAT_EQ(TFeaturesCorrect::ifonSignalFactor(cell), 10.0f / 190);
    // The same fresh set is passed again and is expected to be overwritten, not merged.
    EXPECT_EQ(calc.Feat_Calc_cellToKus(fresh, old, driftingEntries(), cell, 0), "");
    // The offsets are scaled by 10/190 before they are added: 0.5 - 2·10/190 = 0.3947 and 1 +
    // 2·10/190 = 1.1053.
    expectRows(fresh[1], eC_Feat_temp_Ifon, {{-40, 0.3947368f}, {20, 0}, {50, 1.1052632f}},
               "scaled Ifon");
}

// With no Kus or Ifon slot present, new tables are built from the seven function points. Kus is
// expressed in percent: 0.8 becomes 80.
TEST(TemperatureRecalculation, MissingSlotsAreCreatedFromTheFunctionPoints)
{
    TFeaturesCorrect calc;
    TTypeDataCell cell;
    cell.physics = eCell_TXD;
    TFeaturesDataCell old;
    // A free slot may carry a stale table of any size; the new characteristic replaces it.
    old[0].data.assign(1, std::vector<float>(3, 9));
    old[0].mNote = "kept";
    TFeaturesDataCell fresh;
    ASSERT_EQ(calc.Feat_Calc_cellToKus(fresh, old, driftingEntries(), cell, 0), "");
    expectRows(fresh[0], eC_Feat_temp_Kus,
               {{-38, 80}, {-20, 90}, {5, 100}, {20, 100}, {35, 100}, {40, 110}, {48, 120}},
               "new Kus in percent");
    // Only the table and its header are replaced; the slot's note is carried over.
    EXPECT_EQ(fresh[0].mNote, "kept");
    expectRows(fresh[1], eC_Feat_temp_Ifon,
               {{-38, -2}, {-20, -1}, {5, 0}, {20, 0}, {35, 0}, {40, 1}, {48, 2}}, "new Ifon");

    // Default entries turn every function point into Kus 100 percent and Ifon 0.
    ASSERT_EQ(calc.Feat_Calc_cellToKus(fresh, old, defaultEntries(0, 190), cell, 0), "");
    expectRows(fresh[0], eC_Feat_temp_Kus,
               {{-38, 100}, {-20, 100}, {5, 100}, {20, 100}, {35, 100}, {40, 100}, {48, 100}},
               "default Kus");
    expectRows(fresh[1], eC_Feat_temp_Ifon,
               {{-38, 0}, {-20, 0}, {5, 0}, {20, 0}, {35, 0}, {40, 0}, {48, 0}}, "default Ifon");

    // Default entries leave existing characteristics bit for bit as they were.
    const TFeaturesDataCell existing = kusAndIfonSlots();
    // The comparison is on exact data vectors, not with tolerance, so multiplying by 1 and adding
    // 0 must not disturb any value.
    ASSERT_EQ(calc.Feat_Calc_cellToKus(fresh, existing, defaultEntries(0, 190), cell, 0), "");
    for (int k = 0; k < 2; ++k)
        EXPECT_EQ(fresh[k].data, existing[k].data) << "slot " << k;
}

// Every slot holds a linear kind, so no free slot exists for Kus or Ifon and the old set is
// expected to come through unchanged.
TEST(TemperatureRecalculation, LinearSlotsAreCopiedAndNothingIsAdded)
{
    // Slot reads never return kind 3; this is a prepared previous set, not a detector read.
    TFeaturesCorrect calc;
    TTypeDataCell cell;
    TFeaturesDataCell old = {
        feature(eC_Feat_lianer, {{0, 1}}), feature(eC_Feat_LinInterpolation, {{0, 0}, {100, 50}}),
        feature(eC_Feat_LinInterpolation, {{1, 2}}), feature(eC_Feat_lianer, {{3, 4}})};
    // Slot 0 is cut down to one column and its arrayCount is lowered to match, so the copy must
    // keep both.
    old[0].data.resize(1); // kind 3 has one column
    old[0].arrayCount = 1;
    TFeaturesDataCell fresh;
    ASSERT_EQ(calc.Feat_Calc_cellToKus(fresh, old, driftingEntries(), cell, 0), "");
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(fresh[k].mtype, old[k].mtype);
        EXPECT_EQ(fresh[k].data, old[k].data);
        EXPECT_EQ(fresh[k].arrayCount, old[k].arrayCount);
    }
}

// One record with five channels covers every outcome. Channel 1 succeeds; channels 0, 2 and 4 each
// give one problem text in channel order; channel 3 is skipped silently because bCorrect is false.
TEST(TemperatureRecalculation, ChannelsThatWouldGiveNoNumberAreRefused)
{
    TFeaturesCorrect calc;
    TTypeDevaseStructure record;
    // Every cell is set to optical first, so only cell 2 gets the electrochemical handling.
    for (auto &cell : record.cell)
        cell.physics = eCell_OPTO;
    TFeaturesDataCellGA old;
    for (auto &cellSlots : old)
        cellSlots = kusAndIfonSlots();
    TEnterTempMeasureAllCell entries;
    // A span mixture of 0 makes Kus NaN, as in PointValues, so this channel cannot give a number.
    entries[0] = defaultEntries(0, 0); // a channel whose span mixture is 0
    entries[1] = driftingEntries();
    entries[2] = driftingEntries(); // electrochemical with equal mixtures in the record
    record.cell[2].physics = eCell_EXZ;
    // Equal mixtures 0 and 1 leave no span for the background scaling factor, which is why this
    // channel is refused.
    record.cell[2].PGS[0] = record.cell[2].PGS[1] = 50;
    entries[3] = driftingEntries();
    entries[3].bCorrect = false;
    entries[4] = driftingEntries();
    // The infinity sits in the Ifon values of channel 4's old slot 1, so the corrected table would
    // not be finite.
    old[4][1].data[1][1] = std::numeric_limits<float>::infinity(); // a damaged previous value

    TFeaturesDataCellAll fresh;
    // A refused channel's fresh slots are expected to be left as they were, so this prepared slot
    // must still be there afterwards.
    fresh[0][3] = feature(eC_Feat_LinInterpolation, {{7, 7}}); // must survive a refusal
    const std::vector<std::string> problems = calc.Feat_CalcFeatToKus(fresh, old, entries, record);
    ASSERT_EQ(problems.size(), 3u);
    // rfind with position 0 tests whether the text starts with the prefix. Channel index 0 is
    // reported as channel 1.
    EXPECT_EQ(problems[0].rfind("Канал 1: концентрация ПГС 3", 0), 0u) << problems[0];
    EXPECT_EQ(problems[1].rfind("Канал 3: ", 0), 0u) << problems[1];
    EXPECT_EQ(problems[2].rfind("Канал 5: ", 0), 0u) << problems[2];
    // A refusal writes nothing, so slot 0 keeps its default kind.
    EXPECT_EQ(fresh[0][0].mtype, eC_Feat_none);
    EXPECT_EQ(fresh[0][3].mtype, eC_Feat_LinInterpolation);
    EXPECT_EQ(fresh[2][0].mtype, eC_Feat_none);
    EXPECT_EQ(fresh[4][0].mtype, eC_Feat_none);
    // An unmarked channel gives no problem text and no new slot.
    EXPECT_EQ(fresh[3][0].mtype, eC_Feat_none); // not marked
    EXPECT_EQ(fresh[1][0].mtype, eC_Feat_temp_Kus);
    // Every slot of every channel, whether written or left alone, must hold only finite values.
    for (const auto &cellSlots : fresh)
        for (const auto &slot : cellSlots)
            EXPECT_TRUE(featureValuesFinite(slot));
}

// The rows pin one case per magnitude, including a value above 100 shown with no decimals, values
// below 0.01 in exponent form, zero as a bare 0, and both signs.
TEST(TemperatureRecalculation, NumberTexts)
{
    const struct
    {
        long double value;
        const char *text;
    } rows[] = {
        {118.575f, "119"},    {96.04f, "96.0"}, {100, "100.0"},        {10, "10.00"},
        {1, "1.000"},         {-1.5f, "-1.50"}, {0.3947368f, "0.395"}, {0.0526316f, "0.0526"},
        {0.005L, "5.00E-03"}, {0, "0"},         {0.1f, "0.100"},       {-0.005L, "-5.00E-03"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(TFeaturesCorrect::ConvertFToS(row.value), row.text)
            << static_cast<double>(row.value);

    // The separator is kept so that it can be restored. The EXPECTs below do not return early, so
    // the restore always runs.
    const char separator = platform::decimalSeparator();
    // With a comma set, both the fixed and the exponent forms use it.
    platform::setDecimalSeparator(',');
    EXPECT_EQ(TFeaturesCorrect::ConvertFToS(96.04f), "96,0");
    EXPECT_EQ(TFeaturesCorrect::ConvertFToS(0.005L), "5,00E-03");
    platform::setDecimalSeparator(separator);
}

// Each characteristic prints as a header line with the kind name, followed by a line of
// temperatures and a line of values, each indented 14 spaces.
TEST(TemperatureRecalculation, CharacteristicTexts)
{
    const std::string indent(14, ' ');
    using Lines = std::vector<std::string>;
    // Temperatures and Kus values of this size print with one decimal.
    EXPECT_EQ(
        TFeaturesCorrect::Format_TempFeature(feature(eC_Feat_temp_Kus, {{-40, 95}, {20, 100}})),
        (Lines{"     Kus", indent + "{ -40.0; 20.0; };", indent + "{ 95.0; 100.0; };"}));
    EXPECT_EQ(TFeaturesCorrect::Format_TempFeature(feature(eC_Feat_temp_Ifon, {{20, 0}})),
              (Lines{"     Ifon", indent + "{ 20.0; };", indent + "{ 0; };"}));
    // A table with no kind prints a single line that says there is no characteristic.
    EXPECT_EQ(TFeaturesCorrect::Format_TempFeature(TFeaturesData{}),
              (Lines{"     нет характеристики"}));

    // A header that announces more than the table holds prints only what is there.
    TFeaturesData linear = feature(eC_Feat_lianer, {{1, 2}});
    linear.data.resize(1);
    // The header claims 30 rows while the table has one column with one row.
    linear.mleng = 30;
    // Only the one column that exists is printed, with three decimals, and no values line follows.
    EXPECT_EQ(TFeaturesCorrect::Format_TempFeature(linear),
              (Lines{"     Linear", indent + "{ 1.000; };"}));
}

} // namespace
