/*
 * Tests the factory-setup model functions with no window involved. They cover variant lookup and
 * applyVariant, the per-channel gas reset in CreateNewGas, and matching characteristic slots
 * against a shared feature list. They also cover parsing channel and settings tab texts back into
 * the record, and which command lists and record groups a write batch covers. Helpers build
 * feature files and find variant and gas positions by their shown names, so each case names what
 * it means instead of using a bare index. Every variant is applied at kToday, so date fields
 * compare exactly.
 */
#include <gtest/gtest.h>

#include "data/codes.h"
#include "data/sensor_catalogue.h"
#include "platform/decimal.h"
#include "settings/factory_setup_model.h"

namespace {

// The ListAndPositions test checks that packedDate of the same calendar day gives this word, so
// every date field below can be compared against it.
constexpr int32_t kToday = 0x070307E8; // 7 March 2024

// Builds a two-array characteristic from x and y. The note joins gas and kind, so files with the
// same gas stay distinguishable. The defaults give a two-point line from -20 to 40.
TFeaturesData feature(const std::string &gas, int kind, std::vector<float> x = {-20, 40},
                      std::vector<float> y = {1, 1.2f})
{
    TFeaturesData f;
    f.mGas = gas;
    f.mtype = uint8_t(kind);
    f.mNote = gas + " " + std::to_string(kind);
    // The point count follows x only; callers pass x and y of equal length.
    f.mleng = int32_t(x.size());
    f.arrayCount = 2;
    f.data = {std::move(x), std::move(y)};
    return f;
}

// Linear search over variantNames. The position it returns is what GetTypedev and applyVariant
// take; a name not offered gives -1.
int variantNamed(const std::string &name)
{
    const auto names = variantNames();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return int(i);
    return -1;
}

// The same search over the gases offered for one physics. The position is what CreateNewGas takes,
// and -1 means the gas is not offered there.
int gasPosition(int physics, const std::string &name)
{
    const auto names = gasNames(physics);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return int(i);
    return -1;
}

// Builds a fresh record from a named variant at kToday. FD is passed so that slot references can
// be matched while the variant is applied.
TTypeDevaseStructure variant(const std::string &name, const TFeatureList &FD = {})
{
    TTypeDevaseStructure r;
    const int p = variantNamed(name);
    EXPECT_GE(p, 0) << name;
    applyVariant(r, *GetTypedev(p), kToday, FD);
    return r;
}

// The list has 63 rows. Positions outside 0..62 give nullptr, and position 18 is the first row of
// the TypeDev_R72 table.
TEST(FactoryVariant, ListAndPositions)
{
    const auto names = variantNames();
    ASSERT_EQ(names.size(), 63u);
    EXPECT_EQ(GetTypedev(-1), nullptr);
    EXPECT_EQ(GetTypedev(63), nullptr);
    EXPECT_EQ(GetTypedev(18), &TypeDev_R72()[0]);
    EXPECT_EQ(variantNamed("СЕЛВОР-17Т5-02"), 6);
    EXPECT_EQ(packedDate(QDate(2024, 3, 7)), kToday);

    // variantPositionOf matches both the TypeDev word and the battery type. A record that fits no
    // row falls back to position 0.
    TTypeDevaseStructure r;
    r.TypeDev = 0x10000002;
    r.SystemParametr.AKBType = 3;
    EXPECT_EQ(variantPositionOf(r), 6);
    r.TypeDev = 0x30000019; // second family, execution 25, but battery 0 matches no row
    r.SystemParametr.AKBType = 0;
    EXPECT_EQ(variantPositionOf(r), 0);
}

// The variant sets the identity (TypeDev, date, serial 0), the system parameters and every
// channel's defaults at once. Channels 0, 1 and 3 are sampled here.
TEST(FactoryVariant, AFirstFamilyVariantResetsIdentitySystemAndChannels)
{
    TTypeDevaseStructure r = variant("СЕЛВОР-17Т5-02");
    EXPECT_EQ(r.TypeDev, 0x10000002);
    EXPECT_EQ(r.DataMake, kToday);
    EXPECT_EQ(r.SerialMake, 0);
    const TTypeSystemParametr &s = r.SystemParametr;
    EXPECT_EQ(s.AKBType, 3u);
    EXPECT_EQ(s.Radio_onOf, 0);
    EXPECT_EQ(s.TimeOledOff, 300u);
    EXPECT_EQ(s.SoundHz, 2700u);
    EXPECT_EQ(s.Contrast, 70u);
    EXPECT_EQ(s.passw[0], -1);
    EXPECT_EQ(s.passw[1], -1);
    EXPECT_EQ(s.SignalErorGA, -1);
    EXPECT_EQ(s.CorretPeriod, 12);
    EXPECT_EQ(s.Calibr_press_value, 999.92f);

    const TTypeDataCell &c0 = r.cell[0];
    EXPECT_EQ(c0.physics, 0);
    EXPECT_EQ(c0.gas, 1);
    EXPECT_EQ(c0.Unitp, 7);
    EXPECT_EQ(c0.EndRange, 30);
    EXPECT_EQ(c0.EndMeasure, 45);
    EXPECT_EQ(c0.PGS[1], 28);
    EXPECT_EQ(c0.Upgs[1], -0.002f);
    EXPECT_EQ(c0.Porog[0], 23);
    EXPECT_EQ(c0.Porog[1], 19);
    EXPECT_EQ(c0.Feature[0], 1);
    EXPECT_EQ(c0.Feature[1], 4);
    EXPECT_EQ(c0.U_offset, -0.6f);
    EXPECT_EQ(c0.kys_csh, 200);
    EXPECT_EQ(c0.kys_PGA, 1);
    EXPECT_EQ(c0.kys_PGA_enable, 1);
    EXPECT_EQ(r.cell[1].kys_csh, 10000);
    const TTypeDataCell &c3 = r.cell[3];
    EXPECT_EQ(c3.physics, 1);
    EXPECT_EQ(c3.gas, 11);
    EXPECT_EQ(c3.Unitp, 14);
    EXPECT_EQ(c3.EndMeasure, 100);
    EXPECT_EQ(c3.Upgs[0], 0.04f);
    EXPECT_EQ(c3.kys_csh, 6.25f);
    EXPECT_EQ(c3.kys_PGA_enable, 0);
    // All five channels get the same threshold-enable words and the same correction date.
    for (const TTypeDataCell &c : r.cell) {
        EXPECT_EQ(c.porog_enable, 257);
        EXPECT_EQ(c.porog_blok_enable, 0x01010101);
        EXPECT_EQ(c.data_correct, kToday);
    }
}

// Applying position 0 after a real variant must clear TypeDev and free every channel. That
// includes dropping slot references that were matched from FD a moment before.
TEST(FactoryVariant, NotChosenFreesEveryChannel)
{
    // shareFeatures yields the shared list; slot pointers are compared against its elements.
    TFeatureList FD = shareFeatures({feature("O2", 1)});
    TTypeDevaseStructure r = variant("СЕЛВОР-17Т5-02", FD);
    ASSERT_TRUE(r.cell[0].FeatyreVect[0]); // O2, kind 1: the file fits
    applyVariant(r, *GetTypedev(0), kToday, FD);
    EXPECT_EQ(r.TypeDev, 0);
    for (const TTypeDataCell &c : r.cell) {
        EXPECT_EQ(c.physics, eCell_Free);
        EXPECT_EQ(c.gas, 0);
        EXPECT_EQ(c.EndRange, 0);
        for (std::size_t s = 0; s < 4; ++s) {
            EXPECT_EQ(c.Feature[s], 0);
            EXPECT_FALSE(c.FeatyreVect[s]);
        }
    }
}

// Clearing a channel's gas and then loading NO2 must bring in NO2's defaults while leaving
// porog_blok_enable as it was set beforehand.
TEST(FactoryGas, AGasResetsTheChannelAndKeepsTheBlockingBytes)
{
    TTypeDevaseStructure r = variant("СЕЛВОР-17Т5-02");
    // A value different from the variant's default 0x01010101, so keeping it can be seen.
    r.cell[1].porog_blok_enable = 0x00010001;
    changeSensorKind(r.cell[1], 0);
    EXPECT_EQ(r.cell[1].gas, 0); // the screen shows "не выбран", so does the record
    ASSERT_TRUE(CreateNewGas(r, 1, gasPosition(0, "NO2"), kToday, {}));
    const TTypeDataCell &c = r.cell[1];
    EXPECT_EQ(c.gas, 4);
    EXPECT_EQ(c.gas_scrin, 4);
    EXPECT_EQ(c.Unitp, 4);
    EXPECT_EQ(c.EndRange, 10);
    EXPECT_EQ(c.EndMeasure, 20);
    EXPECT_EQ(c.PGS[1], 9);
    EXPECT_EQ(c.Upgs[1], 1e-06f);
    EXPECT_EQ(c.Porog[3], 20);
    EXPECT_EQ(c.Feature[1], 2);
    EXPECT_EQ(c.U_offset, -0.1f);
    EXPECT_EQ(c.kys_csh, 10000);
    EXPECT_EQ(c.kys_PGA, 32);
    EXPECT_EQ(c.kys_PGA_enable, 1);
    EXPECT_EQ(c.porog_blok_enable, 0x00010001);
    EXPECT_FALSE(CreateNewGas(r, 1, 999, kToday, {})); // names no offered gas: unchanged
    EXPECT_EQ(r.cell[1].gas, 4);
}

// Exactly 200 becomes 10000 for every gas but O2; other gains stay.
TEST(FactoryGas, GainsComeFromTheRecordsModelRow)
{
    // One gas loaded into channel 0 of a variant, with the gains expected afterwards.
    struct Case
    {
        const char *variant;
        const char *gas;
        float kys_csh;
        float kys_PGA;
    };
    // The third row shows that a gain other than 200 (here 2000) is taken from the model row
    // unchanged.
    const Case cases[] = {
        {"СЕЛВОР-17Т5-02", "CO", 10000, 2},
        {"СЕЛВОР-17Т5-02", "O2", 200, 1},
        {"СЕЛВОР-17Т5.4-29", "CO", 2000, 2},
    };
    for (const Case &k : cases) {
        TTypeDevaseStructure r = variant(k.variant);
        ASSERT_TRUE(CreateNewGas(r, 0, gasPosition(0, k.gas), kToday, {}));
        EXPECT_EQ(r.cell[0].kys_csh, k.kys_csh) << k.variant << " " << k.gas;
        EXPECT_EQ(r.cell[0].kys_PGA, k.kys_PGA) << k.variant << " " << k.gas;
    }
    // Not chosen: the free row.
    TTypeDevaseStructure r = variant("СЕЛВОР-17Т5-02");
    // Gas position 0 is the free row: the channel becomes free rather than failing.
    ASSERT_TRUE(CreateNewGas(r, 0, 0, kToday, {}));
    EXPECT_EQ(r.cell[0].physics, eCell_Free);
    EXPECT_EQ(r.cell[0].gas, 0);
}

// FaidFeatures picks, for each slot, a file whose kind equals Feature[s] and whose gas equals the
// screen gas exactly. "co" never matches "CO". The repeated CO kind-1 file is not chosen, because
// the first one wins. A slot with no match gets a null pointer and index -1.
TEST(FactorySlots, FilesAreChosenByKindAndExactGas)
{
    const TFeatureList FD =
        shareFeatures({feature("CO", 1), feature("CO", 2), feature("co", 1), feature("CO", 1)});
    TTypeDataCell c;
    // Only the screen gas is set here, and that is what the match is run against.
    c.gas_scrin = eCell_CO;
    c.Feature[0] = 1;
    c.Feature[1] = 2;
    FaidFeatures(c, FD);
    EXPECT_EQ(c.FeatyreVect[0], FD[0]);
    EXPECT_EQ(c.FeatureIndex[0], 0);
    EXPECT_EQ(c.FeatyreVect[1], FD[1]);
    EXPECT_EQ(c.FeatureIndex[1], 1);
    EXPECT_FALSE(c.FeatyreVect[2]);
    EXPECT_EQ(c.FeatureIndex[2], -1);
    // Running the match again clears a slot that matched before.
    c.Feature[0] = 4; // no file of that kind
    FaidFeatures(c, FD);
    EXPECT_FALSE(c.FeatyreVect[0]);
    EXPECT_EQ(c.FeatureIndex[0], -1);
}

// What a read brought: a file within a thousandth, or the characteristic itself when no file
// holds it (a temperature correction's result never matches one); an empty slot stays empty.
TEST(FactorySlots, AReadCharacteristicIsMatchedOrKeptAsRead)
{
    // Slot 0 reads y 1.0005 against the file's 1, which is within a thousandth, so it points at
    // FD[0]. Slot 1 has three points that no file holds, so it keeps its own copy outside FD, with
    // Feature 2 and index -1. Slot 2 has kind 0, so it stays empty with Feature 0.
    const TFeatureList FD = shareFeatures({feature("CO", 1, {-20, 40}, {1, 1.2f})});
    TTypeDataCell c;
    c.FeatureRead[0] = feature("", 1, {-20, 40}, {1.0005f, 1.2f});
    c.FeatureRead[1] = feature("", 2, {-20, 0, 40}, {3, 2, 1});
    c.FeatureRead[2].mtype = 0;
    matchReadFeatures(c, FD);
    EXPECT_EQ(c.FeatyreVect[0], FD[0]);
    EXPECT_EQ(c.FeatureIndex[0], 0);
    ASSERT_TRUE(c.FeatyreVect[1]);
    EXPECT_FALSE(pointsInto(c.FeatyreVect[1], FD));
    EXPECT_EQ(c.FeatyreVect[1]->data[1], (std::vector<float>{3, 2, 1}));
    EXPECT_EQ(c.Feature[1], 2);
    EXPECT_EQ(c.FeatureIndex[1], -1);
    EXPECT_FALSE(c.FeatyreVect[2]);
    EXPECT_EQ(c.Feature[2], 0);
}

// Unit listing positions 0..3 map to the codes 3, 4, 7 and 14. Any other position gives 0.
// unitPosition is the inverse and gives -1 for a code not listed.
TEST(FactoryTabs, UnitsAndTheMixtureRule)
{
    const std::pair<int, int> units[] = {{0, 3}, {1, 4}, {2, 7}, {3, 14}, {4, 0}, {-1, 0}};
    for (auto [pos, code] : units)
        EXPECT_EQ(GetUnitGasFromListing(pos), code) << pos;
    EXPECT_EQ(unitPosition(14), 3);
    EXPECT_EQ(unitPosition(1), -1);

    struct Pgs
    {
        float end, pgs1, expected;
    };
    // When PGS[1] reaches EndRange it becomes 0.8 of the range: (40, 45) gives 32 and (45, 45)
    // gives 36. A mixture already below the range, as in (50, 45), stays. A zero range gives 0.8 *
    // 0 = 0.
    for (const Pgs &p : {Pgs{40, 45, 32}, Pgs{45, 45, 36}, Pgs{50, 45, 45}, Pgs{0, 0, 0}}) {
        TTypeDataCell c;
        c.EndRange = p.end;
        c.PGS[1] = p.pgs1;
        keepMixtureBelowRange(c);
        EXPECT_EQ(c.PGS[1], p.expected) << p.end << " " << p.pgs1;
    }
    // 750 mmHg gives exactly the float stored as Calibr_press_value by the variant test above.
    EXPECT_EQ(pressureFromMmHg(750), 999.91998291015625f);
    EXPECT_FLOAT_EQ(pressureFromMmHg(760), 1013.2522583f);
    // The free physics offers only its placeholder gas.
    EXPECT_EQ(gasNames(eCell_Free), std::vector<std::string>{"не выбран"});
}

// Each text pair holds the current text first and the shown text second. An unchanged pair keeps
// the record's exact value, so 0.308 survives being shown as "0.31". A changed pair is parsed, and
// a comma is accepted as the separator. The new range 999.5 then pulls PGS[1] = 2000 down to 0.8 *
// 999.5.
TEST(FactoryTabs, AChannelTabGoesBackExactlyAsTheRecordHoldsIt)
{
    TTypeDataCell c;
    c.Porog[0] = 0.308f;
    c.EndRange = 999.5f;
    c.PGS[1] = 2000;
    c.physics = 5;
    c.Unitp_scrin = 3;
    TChannelTexts t;
    t.Porog[0] = {"0.31", "0.31"};  // shown rounded, not edited
    t.EndRange = {"999,5", "1000"}; // edited, the other separator
    t.Porog[1] = {"2.5", "0"};
    t.physicsPosition = -1; // no valid selection: kept
    EXPECT_EQ(WriteCellData(c, t), "");
    EXPECT_EQ(c.Porog[0], 0.308f);
    EXPECT_EQ(c.EndRange, 999.5f);
    EXPECT_EQ(c.PGS[1], 0.8f * 999.5f);
    EXPECT_EQ(c.Porog[1], 2.5f);
    EXPECT_EQ(c.physics, 5);
    EXPECT_EQ(c.Unitp, 7); // physics 5 measures in %vol
    EXPECT_EQ(c.Unitp_scrin, 3);

    // A text that is not a finite number returns the conversion error for it. Fields before the
    // bad one are already staged (startMeasure 5); the bad one and later ones are not.
    for (const char *bad : {"abc", "nan", "inf", ""}) {
        TTypeDataCell d;
        TChannelTexts u;
        u.startMeasure = {"5", "0"};
        u.EndMeasure = {bad, "0"};
        EXPECT_EQ(WriteCellData(d, u), platform::conversionErrorText(bad)) << bad;
        EXPECT_EQ(d.startMeasure, 5); // staged before the bad one
        EXPECT_EQ(d.EndMeasure, 0);
    }
}

// Texts as the screen shows them right after the variant is applied. Every pair is unedited, so
// only what a test changes gets parsed.
TSettingsTexts settingsAsShown(const TTypeDevaseStructure &r)
{
    TSettingsTexts t;
    for (std::size_t c = 0; c < 5; ++c)
        t.offset[c] = {"0", "0"};
    t.date = {"07.03.2024", "07.03.2024"};
    t.displayOff = {"300", "300"};
    t.soundHz = {"2700", "2700"};
    t.contrast = {"70", "70"};
    t.battery = 3;
    // Pressure and temperature are single texts, parsed on every call. 750 gives the same 999.92
    // the variant sets.
    t.pressureMmHg = "750";
    t.temperatureC = "20";
    t.serial = {serialText(r.SerialMake), serialText(r.SerialMake)};
    return t;
}

// Each threshold row sets one byte of porog_enable per box, box 0 lowest: {1,0,0,1} gives
// 0x01000001 and {0,1,1,0} gives 0x00010100. The serial text "0042" is stored as 42.
TEST(FactorySettingsTab, TypedValuesAndBoxesAreStored)
{
    TTypeDevaseStructure r = variant("СЕЛВОР-17Т5-02");
    TSettingsTexts t = settingsAsShown(r);
    t.displayOff = {"15", "300"};
    t.serial = {"0042", "0000"};
    t.thresholds[0] = {true, false, false, true};
    t.thresholds[3] = {false, true, true, false};
    t.sound = true;
    const TSettingsStage st = SetParametyrFromForm(r, t);
    EXPECT_EQ(st.problem, "");
    EXPECT_EQ(r.SystemParametr.TimeOledOff, 15u);
    EXPECT_EQ(r.SerialMake, 42);
    EXPECT_EQ(r.cell[0].porog_enable, 0x01000001);
    EXPECT_EQ(r.cell[3].porog_enable, 0x00010100);
    EXPECT_EQ(r.SystemParametr.SoundOnOff, 0u);
    EXPECT_EQ(r.SystemParametr.VibroOnOff, 1u);
    EXPECT_EQ(r.SystemParametr.Calibr_press_value, 999.92f);
    EXPECT_EQ(r.SystemParametr.Calibr_temp_value, 20.0f);
    EXPECT_EQ(serialText(42), "0042");
}

// Offsets are parsed channel by channel. "0,25" is stored; "x" is reported in offsetProblem only,
// leaving problem empty so the write may still go. Channel 3 after it is not stored.
TEST(FactorySettingsTab, ProblemsStopTheWriteExceptABadOffset)
{
    TTypeDevaseStructure r = variant("СЕЛВОР-17Т5-02");
    TSettingsTexts t = settingsAsShown(r);
    t.offset[1] = {"0,25", "0"};
    t.offset[2] = {"x", "0"};
    t.offset[3] = {"1", "0"};
    TSettingsStage st = SetParametyrFromForm(r, t);
    EXPECT_EQ(st.offsetProblem, platform::conversionErrorText("x"));
    EXPECT_EQ(st.problem, "");
    EXPECT_EQ(r.cell[1].U_offset, 0.25f);
    EXPECT_EQ(r.cell[3].U_offset, 0.0f); // skipped after the bad one

    struct Case
    {
        const char *what;
        std::function<void(TSettingsTexts &, TTypeDevaseStructure &)> edit;
    };
    // Each case must make the settings write fail and store nothing. The serial and display-off
    // values are checked to prove it. Two cases put an out-of-range serial into the record itself,
    // leaving the texts untouched.
    const Case cases[] = {
        {"display-off not a number",
         [](auto &x, auto &) {
             x.displayOff.text = "5m";
         }},
        {"display-off negative",
         [](auto &x, auto &) {
             x.displayOff.text = "-1";
         }},
        {"date",
         [](auto &x, auto &) {
             x.date.text = "31.02.2024";
         }},
        {"pressure",
         [](auto &x, auto &) {
             x.pressureMmHg = "7,5";
         }},
        {"serial kept but beyond four digits",
         [](auto &, auto &rec) {
             rec.SerialMake = 12345;
         }},
        {"serial kept but negative",
         [](auto &, auto &rec) {
             rec.SerialMake = -3;
         }},
    };
    for (const Case &k : cases) {
        TTypeDevaseStructure rec = variant("СЕЛВОР-17Т5-02");
        TSettingsTexts x = settingsAsShown(rec);
        k.edit(x, rec);
        // The serial pair is rebuilt from the possibly edited record, so it counts as unedited.
        x.serial = {serialText(rec.SerialMake), serialText(rec.SerialMake)};
        const int32_t serial = rec.SerialMake;
        EXPECT_NE(SetParametyrFromForm(rec, x).problem, "") << k.what;
        EXPECT_EQ(rec.SerialMake, serial) << k.what;
        EXPECT_EQ(rec.SystemParametr.TimeOledOff, 300u) << k.what;
    }
}

// 26 reads. A full write is bracketed by Enable and Restart. The settings page (4) sends the
// system block and the _do blocks of cells 0..3 between Enable and Disable. Pages 5 and 2 each
// send one whole cell. Page 6 sends nothing.
TEST(FactoryCommands, ReadAndWriteLists)
{
    const auto read = readCommands();
    ASSERT_EQ(read.size(), 26u);
    EXPECT_EQ(read.front(), Read_command_reg_Servese_parametr);
    EXPECT_EQ(read[5], Read_command_reg_Channal5);
    EXPECT_EQ(read.back(), Read_command_reg_Cell_4_fo_3);
    EXPECT_EQ(fullWriteCommands(),
              (std::vector<TTypeCommand>{Write_command_Enable, Write_command_gasAlertSys,
                                         Write_command_Cell_0, Write_command_Cell_1,
                                         Write_command_Cell_2, Write_command_Cell_3,
                                         Write_command_Cell_4, Write_command_Restart}));
    using V = std::vector<TTypeCommand>;
    // The settings page's threshold boxes belong to the channel blocks of channels 1 to 4.
    EXPECT_EQ(pageWriteCommands(4),
              (V{Write_command_Enable, Write_command_gasAlertSys, Write_command_Cell_0_do,
                 Write_command_Cell_1_do, Write_command_Cell_2_do, Write_command_Cell_3_do,
                 Write_command_Disable}));
    EXPECT_EQ(pageWriteCommands(5),
              (V{Write_command_Enable, Write_command_Cell_4, Write_command_Disable}));
    EXPECT_EQ(pageWriteCommands(2),
              (V{Write_command_Enable, Write_command_Cell_2, Write_command_Disable}));
    EXPECT_TRUE(pageWriteCommands(6).empty());
}

// What a write batch may have changed in the record, for each way a bracket can end.
TEST(FactoryWrites, GroupsChangedByHowTheBatchEnded)
{
    // A refusal ends the batch before the refused channel. GaveUp counts its channel as possibly
    // written. Faults raised before anything is sent count nothing. A stop, or an unanswered
    // restart, counts every group.
    const std::vector<TTypeCommand> full = fullWriteCommands();
    // The groups of cells 0 and 1, the two channels a Cell_2 fault leaves written.
    const uint32_t cells12 = recordGroupOfCell(0) | recordGroupOfCell(1);
    struct Case
    {
        const char *name;
        std::vector<TBatchProblem> problems;
        uint32_t groups;
    } cases[] = {
        {"done", {}, RG_System | RG_Name | RG_Cells},
        {"channel 3 refused",
         {{TBatchFault::RefusedByDetector, Write_command_Cell_2, {}},
          {TBatchFault::Skipped, Write_command_Cell_3, {}}},
         RG_System | RG_Name | cells12},
        {"channel 3 unanswered",
         {{TBatchFault::GaveUp, Write_command_Cell_2, {}}},
         RG_System | RG_Name | cells12 | recordGroupOfCell(2)},
        {"write enable refused", {{TBatchFault::RefusedByDetector, Write_command_Enable, {}}}, 0},
        {"restart unanswered",
         {{TBatchFault::GaveUp, Write_command_Restart, {}}},
         RG_System | RG_Name | RG_Cells},
        {"a block that may not go out",
         {{TBatchFault::RefusedByBuilder, Write_command_Cell_1, "Такие пороги недопустимы."}},
         0},
        {"a block never read", {{TBatchFault::NotRead, Write_command_gasAlertSys, {}}}, 0},
        {"another window's batch ran", {{TBatchFault::Busy, 0, {}}}, 0},
        {"adapter gave up earlier", {{TBatchFault::NotAccepting, 0, {}}}, 0},
        {"worker stopped", {{TBatchFault::Stopped, 0, {}}}, RG_System | RG_Name | RG_Cells},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TBatchOutcome o;
        o.problems = c.problems;
        EXPECT_EQ(groupsWrittenBy(full, o), c.groups);
    }
}

// The settings page sends its threshold boxes with the channel blocks as the detector holds them.
TEST(FactoryWrites, TheSettingsPageTakesOnlyItsOwnFieldsOfTheChannels)
{
    // settingsPageStage takes the non-channel fields and porog_enable of cells 0..3 from the
    // edited copy. The rest of those cells, and their read state, come from the record. Cell 4 is
    // taken as edited.
    TTypeDevaseStructure record, edited;
    for (int c = 0; c < 5; ++c) {
        record.cell[c].Porog[0] = 10.0f + float(c);
        record.cell[c].porog_enable = 0x0101;
        // Cell 3 is unread in the record but read in the copy, to show the read state follows the
        // record.
        record.readState.cell[c] = c != 3;
        edited.cell[c].Porog[0] = 50.0f;
        edited.cell[c].porog_enable = 0x01000001;
        edited.readState.cell[c] = true;
    }
    edited.SerialMake = 42;
    const TTypeDevaseStructure stage = settingsPageStage(edited, record);
    EXPECT_EQ(stage.SerialMake, 42);
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(stage.cell[c].Porog[0], record.cell[c].Porog[0]);
        EXPECT_EQ(stage.cell[c].porog_enable, 0x01000001);
        EXPECT_EQ(stage.readState.cell[c], record.readState.cell[c]);
    }
    EXPECT_EQ(stage.cell[4].Porog[0], 50.0f); // channel 5 has no boxes and does not go out

    // takeSettingsPage copies from the record only the written groups: the system block (serial 7)
    // and porog_enable of cell 1. Cell 1's Porog edit stays, and cell 2, not written, keeps its
    // edited boxes.
    TTypeDevaseStructure copy = edited;
    record.SerialMake = 7;
    takeSettingsPage(record, copy, RG_System | recordGroupOfCell(1));
    EXPECT_EQ(copy.SerialMake, 7);
    EXPECT_EQ(copy.cell[1].porog_enable, 0x0101);
    EXPECT_EQ(copy.cell[1].Porog[0], 50.0f); // the channel page's edit stays
    EXPECT_EQ(copy.cell[2].porog_enable, 0x01000001);
}

} // namespace
