/*
 * Checks the gas, unit, sensor-type and characteristic name tables, the sensor catalogue rows and
 * CompareFeature against values written out in the tests. kGasNames is the reference: every code
 * of the three gas lists with its expected text. That includes the "не выбран" entries at both
 * ends of each range. tableName maps a code to its list and isWorkingGas separates real gases from
 * those end entries. Together they let one loop check raw list contents and another check
 * GetNameCell, which hides the end entries. The feature helper builds TFeaturesData shapes for the
 * CompareFeature tests.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "data/codes.h"
#include "data/detector_record.h"
#include "data/sensor_catalogue.h"

namespace {

// Every gas name as the product lists it, keyed by code.
const std::map<int, std::string> kGasNames = {
    {0, "не выбран"},
    {1, "O2"},
    {2, "CO"},
    {3, "NO"},
    {4, "NO2"},
    {5, "SO2"},
    {6, "H2S"},
    {7, "HCl"},
    {8, "NH3"},
    {9, "Cl2"},
    {10, "RSH"},
    {11, "ТХ(M)"},
    {12, "CO2"},
    {13, "C3H8"},
    {14, "ΣCH"},
    {15, "CH4"},
    {16, "CH3OH"},
    {17, "C2H6"},
    {18, "CH2O"},
    {19, "HCN"},
    {20, "ТХ(П)"},
    {21, "ТХ(Г)"},
    {22, "не выбран"},
    {128, "не выбран"},
    {129, "i-C4H8"},
    {130, "Нефть"},
    {131, "Керосин"},
    {132, "Авиотопливо"},
    {133, "Топл. реакт."},
    {134, "Дизель"},
    {135, "Бензин"},
    {136, "Уайт спирт"},
    {137, "С6Н14"},
    {138, "C6H12"},
    {139, "C8H18"},
    {140, "C3H6O"},
    {141, "C6H6 (50)"},
    {142, "C6H6 (3500)"},
    {143, "iC5H12"},
    {144, "C5H12"},
    {145, "1,2-диметилбензол"},
    {146, "C6H5CH3 (500)"},
    {147, "C6H5CH3 (2500)"},
    {148, "C2HCl3"},
    {149, "C6H6O"},
    {150, "C2H5OH"},
    {151, "C8H8"},
    {152, "не выбран"},
    {192, "не выбран"},
    {193, "C3H8"},
    {194, "Газ"},
    {195, "Нефть"},
    {196, "Керосин"},
    {197, "П.А.Бензина"},
    {198, "Авиотопливо"},
    {199, "Топл. реакт."},
    {200, "Дизель"},
    {201, "Бензин"},
    {202, "Пропиленоксид"},
    {203, "С4Н6"},
    {204, "C8H8O2"},
    {205, "iC4H10"},
    {206, "C4H10O"},
    {207, "C2H6O"},
    {208, "CH3OH"},
    {209, "C2H5OH"},
    {210, "С3Н6"},
    {211, "С5Н10"},
    {212, "C2H6"},
    {213, "С4Н10"},
    {214, "С5Н12"},
    {215, "С6Н14"},
    {216, "C7H16"},
    {217, "C8H18"},
    {218, "У-спирит"},
    {219, "Нафтил"},
    {220, "С2Н4"},
    {221, "Ацетон"},
    {222, "С6Н6"},
    {223, "Толуол"},
    {224, "C5H12O"},
    {225, "Ксилол"},
    {226, "С8Н10"},
    {227, "С6Н12"},
    {228, "С2Н4О"},
    {229, "С6Н12О"},
    {230, "С4Н8О"},
    {231, "С4Н9ОН"},
    {232, "С3Н8О"},
    {233, "С8Н8"},
    {234, "не выбран"},
};

// Picks the list by code range: below 128 the general list, 128 to 191 the FID list, 192 and up
// the IKD list, each indexed from its range start. For example 141 reads FID entry 13 and 200
// reads IKD entry 8. at throws for an index past the list, which fails the test instead of reading
// past the end.
std::string_view tableName(int code)
{
    if (code < 128)
        return listGasCell.at(static_cast<std::size_t>(code));
    if (code < 192)
        return listGasCellFid.at(static_cast<std::size_t>(code - 128));
    return listGasCellIKD.at(static_cast<std::size_t>(code - 192));
}

// Leaves out 0, 22, 128, 152, 192 and 234, the "не выбран" entries at each end of the three
// ranges, and every code between the ranges.
bool isWorkingGas(int code)
{
    return (code >= 1 && code <= 21) || (code >= 129 && code <= 151) ||
           (code >= 193 && code <= 233);
}

} // namespace

TEST(GasNames, ListsHoldEveryNameByteForByte)
{
    // ASSERT stops the test when the counts differ, so the loop below never reports a mismatch
    // caused by a missing or extra entry.
    ASSERT_EQ(kGasNames.size(), C_Count_GasGeneral + C_Count_GasFid + C_Count_GasIKD);
    // Comparing a string_view with a std::string is byte by byte, so a Latin letter where a
    // Cyrillic one is expected fails here.
    for (const auto &[code, name] : kGasNames)
        EXPECT_EQ(tableName(code), name) << "gas " << code;
}

TEST(GasNames, LookAlikeLettersAreTheRightScript)
{
    // Cyrillic Т (D0 A2), Х (D0 A5), С (D0 A1), Н (D0 9D), О (D0 9E); Greek Σ (CE A3).
    EXPECT_EQ(GetNameCell(eCell_Ex), "\xD0\xA2\xD0\xA5(M)");
    // The literal is split so that the hex escape ends where it should; in "\xA3CH" the C would be
    // read as part of the escape.
    EXPECT_EQ(GetNameCell(eCell_sumCH), "\xCE\xA3"
                                        "CH");
    EXPECT_EQ(GetNameCell(eCell_fid_С6Н14), "\xD0\xA1"
                                            "6\xD0\x9D"
                                            "14");
    EXPECT_EQ(GetNameCell(eCell_IKD_C4H6), "\xD0\xA1"
                                           "4\xD0\x9D"
                                           "6");
    EXPECT_EQ(GetNameCell(eCell_IKD_C4H9OH), "\xD0\xA1"
                                             "4\xD0\x9D"
                                             "9\xD0\x9E\xD0\x9D");
    EXPECT_EQ(GetNameCell(eCell_IKD_C8H8O2), "C8H8O2"); // Latin
    EXPECT_EQ(GetNameCell(eCell_CO), "CO");             // Latin
    EXPECT_EQ(featureName(eC_Feat_temp_Ifon), "зависимость Iфон от температуры");
    // "зависимость" is 11 two-byte Cyrillic letters, 22 bytes, and the space makes 23, so byte 23
    // is the first letter of "Iфон" and must be the one-byte Latin I.
    EXPECT_EQ(featureName(eC_Feat_temp_Ifon).substr(23, 1), "I"); // Latin I
    // The quadratic's letters are Cyrillic а (D0 B0), х (D1 85), в (D0 B2), с (D1 81).
    EXPECT_EQ(featureName(eC_Feat_lianer), "линеаризация \xD0\xB0*\xD1\x85*\xD1\x85+\xD0\xB2*"
                                           "\xD1\x85+\xD1\x81");
}

TEST(GasNames, NameAndDecimalsAtTheRangeBorders)
{
    // Runs from one below the first code to past the last so that every range border and the gaps
    // between ranges are checked. Non-working codes, the end entries included, must give
    // C_Text_Unknown.
    for (int code = -1; code <= 256; ++code) {
        const auto name = GetNameCell(code);
        if (isWorkingGas(code))
            EXPECT_EQ(name, kGasNames.at(code)) << code;
        else
            EXPECT_EQ(name, C_Text_Unknown) << code;
    }
    struct Case
    {
        int gas;
        int decimals;
    };
    // The cases take each range end and its neighbours. End entries and gaps give 0 decimals, and
    // the sampled general gases give 1 or 2. The sampled FID gases give 0 and the sampled IKD
    // gases give 1.
    const Case cases[] = {{0, 0},   {1, 1},   {3, 2},   {19, 2},  {21, 1},  {22, 0},
                          {127, 0}, {128, 0}, {129, 0}, {140, 0}, {151, 0}, {152, 0},
                          {192, 0}, {193, 1}, {200, 1}, {233, 1}, {234, 0}, {255, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(GetLBSGas(c.gas), c.decimals) << c.gas;
    // The list itself shows "не выбран" for both ends of the general range.
    EXPECT_EQ(listGasCell[0], "не выбран");
    // Index 22 holds the end entry itself, although GetNameCell(22) above returns the unknown
    // text.
    EXPECT_EQ(listGasCell[22], "не выбран");
}

// Each lookup returns its table entry for a valid code and C_Text_Unknown for negative or
// too-large codes. The file-word lookup answers "none" instead.
TEST(CodeNames, LookupsBeyondTheirTablesGiveTheUnknownText)
{
    EXPECT_EQ(typeCellName(0), "Электрохимический");
    EXPECT_EQ(typeCellName(5), "MIPEX-II");
    EXPECT_EQ(typeCellName(7), "не выбран");
    EXPECT_EQ(GetUnitCell(0), "не выбран");
    EXPECT_EQ(GetUnitCell(4), "mg/m3");
    EXPECT_EQ(GetUnitCell(14), "%lel");
    EXPECT_EQ(GetUnitCell(15), "не выбран");
    EXPECT_EQ(featureName(5), "отсутствует");
    EXPECT_EQ(featureFileWord(1), "temp_Kus");
    EXPECT_EQ(featureFileWord(4), "linInt");
    for (int code : {-1, 8, 9, 255, 1000})
        EXPECT_EQ(typeCellName(code), C_Text_Unknown) << code;
    for (int code : {-1, 16, 20, 255})
        EXPECT_EQ(GetUnitCell(code), C_Text_Unknown) << code;
    for (int code : {-1, 6, 7, 255}) {
        EXPECT_EQ(featureName(code), C_Text_Unknown) << code;
        EXPECT_EQ(featureFileWord(code), "none") << code;
        EXPECT_FALSE(isKnownFeatureKind(code));
    }
    EXPECT_EQ(generalGasName(23), C_Text_Unknown);
    EXPECT_EQ(generalGasName(100), C_Text_Unknown);
    // Each entry of listUnitCellv must be the listUnitCell entry named by the code at the same
    // position, so the two vectors must be the same length.
    ASSERT_EQ(listUnitCellv.size(), listUnitCellvCodes.size());
    for (std::size_t i = 0; i < listUnitCellv.size(); ++i)
        EXPECT_EQ(listUnitCellv[i], listUnitCell[listUnitCellvCodes[i]]);
}

// Each general row i carries gas i and each FID row i carries gas 128 + i, so row 24 is gas 152,
// the FID end entry.
TEST(SensorCatalogue, RowsCarryTheirOwnGas)
{
    for (std::size_t i = 0; i < DecriptionCell.size(); ++i)
        EXPECT_EQ(DecriptionCell[i].gas, i);
    for (std::size_t i = 0; i < DecriptionFID.size(); ++i)
        EXPECT_EQ(DecriptionFID[i].gas, 128 + i);
    EXPECT_EQ(DecriptionFID[0].physics, eCell_Free);
    EXPECT_EQ(DecriptionFID[24].physics, eCell_FID); // the end row, as delivered
    // A few rows in full, including the ones that differ from the common PID defaults.
    const auto &o2 = DecriptionCell[1];
    EXPECT_EQ(o2.Unitp, Phis_vol);
    EXPECT_FLOAT_EQ(o2.Upgs[1], -0.002f);
    EXPECT_FLOAT_EQ(o2.U_offset, -0.6f);
    EXPECT_EQ(o2.Feature[1], eC_Feat_LinInterpolation);
    EXPECT_EQ(DecriptionCell[19].Kys, 16);
    // decriptionFidRow looks up a row by gas code, not by row index. Codes below 128 or past 152
    // give nullptr.
    const auto *c6h6 = decriptionFidRow(141);
    ASSERT_NE(c6h6, nullptr);
    EXPECT_FLOAT_EQ(c6h6->EndRange, 50);
    EXPECT_FLOAT_EQ(c6h6->EndMeasure, 100);
    EXPECT_FLOAT_EQ(c6h6->Porog[1], 20);
    const auto *common = decriptionFidRow(130);
    ASSERT_NE(common, nullptr);
    EXPECT_FLOAT_EQ(common->EndRange, 3500);
    EXPECT_FLOAT_EQ(common->Upgs[1], 0.1f);
    EXPECT_EQ(common->Kys, 2);
    EXPECT_FLOAT_EQ(decriptionFidRow(146)->Upgs[1], 0.06f);
    EXPECT_FLOAT_EQ(decriptionFidRow(150)->PGS[1], 1500);
    EXPECT_EQ(decriptionFidRow(127), nullptr);
    EXPECT_EQ(decriptionFidRow(153), nullptr);
}

// getIndexCellListing(physics, gas) returns a pointer into one of the row tables. Physics 4, 5 and
// 6 resolve into DecriptionCell_R4, here even for general gas codes 2 and 12. A gas with no row,
// or physics 9, gives nullptr.
TEST(SensorCatalogue, RowLookupSearchesGeneralThenPidThenModules)
{
    EXPECT_EQ(getIndexCellListing(4, 2), &DecriptionCell_R4[10]);
    EXPECT_EQ(getIndexCellListing(0, 2), &DecriptionCell[2]);
    EXPECT_EQ(getIndexCellListing(3, 129), &DecriptionFID[1]);
    EXPECT_EQ(getIndexCellListing(5, 193), &DecriptionCell_R4[3]);
    EXPECT_EQ(getIndexCellListing(6, 12), &DecriptionCell_R4[9]);
    EXPECT_EQ(getIndexCellListing(0, 100), nullptr);
    EXPECT_EQ(getIndexCellListing(9, 2), nullptr);
}

TEST(SensorCatalogue, OfferedGasesPerPhysics)
{
    // The offered gas names for each physics, in the order getDecrFromCellName indexes them from
    // 0.
    const std::map<int, std::vector<std::string>> expected = {
        {0,
         {"O2", "CO", "NO", "NO2", "SO2", "H2S", "HCl", "NH3", "Cl2", "RSH", "CH3OH", "CH2O",
          "HCN"}},
        {1, {"ТХ(M)", "ТХ(П)", "ТХ(Г)"}},
        {2, {"CO2", "C3H8", "ΣCH", "CH4", "C2H6"}},
        {4, {"CO", "H2S"}},
        {5, {"CH4", "C3H8", "ΣCH", "CxHy", "CO2"}},
        {6, {"CH4", "C3H8", "ΣCH", "CxHy", "CO2"}},
        // The window shows "не выбран" itself; no end row is offered as a gas.
        {7, {}},
        {8, {}},
    };
    for (const auto &[physics, names] : expected) {
        // ASSERT keeps the loop below from indexing past names when the count is wrong.
        ASSERT_EQ(offeredGasCount(physics), names.size()) << physics;
        for (std::size_t k = 0; k < names.size(); ++k)
            EXPECT_EQ(getDecrFromCellName(physics, static_cast<int>(k)), names[k]) << physics;
        // The index one past the last offered gas returns "end", as does a negative index below.
        EXPECT_EQ(getDecrFromCellName(physics, static_cast<int>(names.size())), "end");
    }
    // Photo-ionisation: 129 to 151, and not the end row 152.
    ASSERT_EQ(offeredGasCount(3), 23u);
    // Physics 3 offers the FID gases 129 to 151 in code order, so position k is gas 129 + k.
    for (int k = 0; k < 23; ++k) {
        const auto gas = offeredGas(3, static_cast<std::size_t>(k));
        ASSERT_TRUE(gas);
        EXPECT_EQ(gas->gas, 129 + k);
        EXPECT_EQ(gas->name, kGasNames.at(129 + k));
    }
    EXPECT_EQ(getDecrFromCellName(3, 23), "end");
    EXPECT_EQ(getDecrFromCellName(0, -1), "end");
}

TEST(SensorCatalogue, PositionsAndNamesOfOfferedGases)
{
    // getIndexFromCellName counts offered gases from 1 and keeps 0 for "не выбран" or a gas the
    // physics does not offer. H2S, gas 6, is sixth in the physics 0 list, so it gives 6. CxHy, gas
    // 193, is fourth for physics 5, so it gives 4. O2 under physics 2 gives 0.
    EXPECT_EQ(getIndexFromCellName(0, 6), 6);
    EXPECT_EQ(getIndexFromCellName(5, 193), 4);
    EXPECT_EQ(getIndexFromCellName(2, 1), 0);
    EXPECT_EQ(getIndexFromCellName(0, 0), 0);
    EXPECT_EQ(getIndexFromCellName(3, 152), 0);
    EXPECT_EQ(getIndexFromCellName(7, 22), 0);
    EXPECT_EQ(getDecrFromCellName(1, 3), "end");

    // Maps a name back to its gas code within the physics' offered list. A name not offered there
    // gives 0, even if another physics offers it.
    EXPECT_EQ(getTypeGasFromCellName(5, "CxHy"), 193);
    EXPECT_EQ(getTypeGasFromCellName(5, "CO2"), 12);
    EXPECT_EQ(getTypeGasFromCellName(1, "ТХ(M)"), 11);
    // Latin T and X do not name the thermocatalytic gas.
    EXPECT_EQ(getTypeGasFromCellName(1, "TX(M)"), 0);
    EXPECT_EQ(getTypeGasFromCellName(0, "ТХ(M)"), 0);
    EXPECT_EQ(getTypeGasFromCellName(3, "не выбран"), 0);
    EXPECT_EQ(getTypeGasFromCellName(3, "С6Н14"), 137);
    EXPECT_EQ(getTypeGasFromCellName(3, "C6H14"), 0); // Latin letters
    // findOfferedGasByName gives nullopt instead of 0 for an unknown name.
    EXPECT_EQ(findOfferedGasByName(0, "XYZ"), std::nullopt);
    EXPECT_EQ(findOfferedGasByName(0, "O2"), std::optional<uint8_t>(1));
}

namespace {

// Each inner vector is one column of values. arrayCount is the number of columns and mleng is the
// length of the first column, or 0 when there are none.
TFeaturesData feature(uint8_t kind, std::vector<std::vector<float>> data)
{
    TFeaturesData f;
    f.mtype = kind;
    f.arrayCount = static_cast<int32_t>(data.size());
    f.mleng = data.empty() ? 0 : static_cast<int32_t>(data[0].size());
    f.data = std::move(data);
    return f;
}

} // namespace

// Only the first value of the second column changes. Values count as equal when they differ by at
// most a thousandth of the first operand's magnitude: 1000 matches 1001 but not 1001.1, and 20
// matches 20.019 but not 20.03. A first value of 0 leaves no tolerance, so 0 differs from 1e-30.
TEST(CompareFeature, ValuesWithinAThousandthOfTheFirst)
{
    struct Case
    {
        float a, b;
        bool equal;
    };
    const Case cases[] = {{1000, 1001, true},   {1000, 999, true},   {1000, 1001.1f, false},
                          {0, 0, true},         {0, 1e-30f, false},  {-1000, -1001, true},
                          {-1000, 1000, false}, {20, 20.019f, true}, {20, 20.03f, false}};
    for (const auto &c : cases)
        EXPECT_EQ(
            CompareFeature(feature(1, {{20, 30}, {c.a, 5}}), feature(1, {{20, 30}, {c.b, 5}})),
            c.equal)
            << c.a << " vs " << c.b;
}

TEST(CompareFeature, ShapeAndKindMustAgree)
{
    const auto a = feature(1, {{20, 30}, {1, 2}});
    EXPECT_TRUE(CompareFeature(a, a));
    EXPECT_FALSE(CompareFeature(a, feature(2, {{20, 30}, {1, 2}})));
    EXPECT_FALSE(CompareFeature(a, feature(1, {{20, 30, 40}, {1, 2, 3}})));
    // One column against two gives different arrayCount, so the comparison fails before any values
    // are read.
    EXPECT_FALSE(CompareFeature(a, feature(1, {{20, 30}})));
    // No points: equal when kind and columns agree.
    TFeaturesData e1, e2;
    // With no data held, only the kind and the column count decide.
    e1.mtype = e2.mtype = 3;
    e1.arrayCount = e2.arrayCount = 1;
    EXPECT_TRUE(CompareFeature(e1, e2));
    e2.arrayCount = 2;
    EXPECT_FALSE(CompareFeature(e1, e2));
    // Announced sizes larger than the values held (a record loaded from an archive) are compared
    // without reading past the values.
    TFeaturesData header = a;
    // The header keeps arrayCount 2 and mleng 2 but holds no values. It must compare unequal in
    // either order without indexing data.
    header.data.clear();
    EXPECT_FALSE(CompareFeature(a, header));
    EXPECT_FALSE(CompareFeature(header, a));
    TFeaturesData shortColumn = a;
    // The second column now holds one value fewer than mleng announces.
    shortColumn.data[1].pop_back();
    EXPECT_FALSE(CompareFeature(a, shortColumn));
}
