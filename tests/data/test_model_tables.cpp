#include <gtest/gtest.h>

#include <set>

#include "data/model_tables.h"

namespace {

const char *const kFirstFamily[] = {
    "не выбрано",        "не установлено",    "СЕЛВОР-17Т5",       "СЕЛВОР-17Т5-01",
    "СЕЛВОР-17Т5-01-У",  "СЕЛВОР-17Т5-01-УР", "СЕЛВОР-17Т5-02",    "СЕЛВОР-17Т5-02-У",
    "СЕЛВОР-17Т5-02-УР", "СЕЛВОР-17Т5-03",    "СЕЛВОР-17Т5-03-У",  "СЕЛВОР-17Т5-03-УР",
    "СЕЛВОР-17Т5-04",    "СЕЛВОР-17Т5-04-У",  "СЕЛВОР-17Т5-04-УР", "СЕЛВОР-17Т5-05",
    "СЕЛВОР-17Т5-05-У",  "СЕЛВОР-17Т5-05-УР",
};
const char *const kSecondFamily[] = {
    "СЕЛВОР-17Т5.4-20",    "СЕЛВОР-17Т5.4-20-У",  "СЕЛВОР-17Т5.4-20-УР", "СЕЛВОР-17Т5.4-21",
    "СЕЛВОР-17Т5.4-21-У",  "СЕЛВОР-17Т5.4-21-УР", "СЕЛВОР-17Т5.4-22",    "СЕЛВОР-17Т5.4-22-У",
    "СЕЛВОР-17Т5.4-22-УР", "СЕЛВОР-17Т5.4-23",    "СЕЛВОР-17Т5.4-23-У",  "СЕЛВОР-17Т5.4-23-УР",
    "СЕЛВОР-17Т5.4-24",    "СЕЛВОР-17Т5.4-24-У",  "СЕЛВОР-17Т5.4-24-УР", "СЕЛВОР-17Т5.4-25",
    "СЕЛВОР-17Т5.4-25-У",  "СЕЛВОР-17Т5.4-25-УР", "СЕЛВОР-17Т5.4-26",    "СЕЛВОР-17Т5.4-26-У",
    "СЕЛВОР-17Т5.4-26-УР", "СЕЛВОР-17Т5.4-27",    "СЕЛВОР-17Т5.4-27-У",  "СЕЛВОР-17Т5.4-27-УР",
    "СЕЛВОР-17Т5.4-28",    "СЕЛВОР-17Т5.4-28-У",  "СЕЛВОР-17Т5.4-28-УР", "СЕЛВОР-17Т5.4-29",
    "СЕЛВОР-17Т5.4-29-У",  "СЕЛВОР-17Т5.4-29-УР", "СЕЛВОР-17Т5.4-30",    "СЕЛВОР-17Т5.4-30-У",
    "СЕЛВОР-17Т5.4-30-УР", "СЕЛВОР-17Т5.4-31",    "СЕЛВОР-17Т5.4-31-У",  "СЕЛВОР-17Т5.4-31-УР",
    "СЕЛВОР-17Т5.4-32",    "СЕЛВОР-17Т5.4-32-У",  "СЕЛВОР-17Т5.4-32-УР", "СЕЛВОР-17Т5.4-33",
    "СЕЛВОР-17Т5.4-33-У",  "СЕЛВОР-17Т5.4-33-УР", "СЕЛВОР-17Т5.4-34",    "СЕЛВОР-17Т5.4-34-У",
    "СЕЛВОР-17Т5.4-34-УР",
};

bool inCatalogue(const TTypeDecriptionCell *row)
{
    auto inside = [row](const auto &table) {
        return row >= table.data() && row < table.data() + table.size();
    };
    return inside(DecriptionCell) || inside(DecriptionCell_R4) || inside(DecriptionFID);
}

} // namespace

TEST(ModelTables, NamesOfEveryVariant)
{
    ASSERT_EQ(std::size(kFirstFamily), TypeDevModels().size());
    ASSERT_EQ(std::size(kSecondFamily), TypeDev_R72().size());
    for (std::size_t i = 0; i < TypeDevModels().size(); ++i)
        EXPECT_EQ(TypeDevModels()[i].name, kFirstFamily[i]) << i;
    for (std::size_t i = 0; i < TypeDev_R72().size(); ++i)
        EXPECT_EQ(TypeDev_R72()[i].name, kSecondFamily[i]) << i;
    EXPECT_EQ(C_Length_TTypeDevMode + 1, static_cast<int>(TypeDevModels().size()));
    EXPECT_EQ(C_Length_TTypeDevModeR72 + 1, static_cast<int>(TypeDev_R72().size()));
}

TEST(ModelTables, VariantFieldsFollowTheirName)
{
    for (const auto *table : {&TypeDevModels()[3], &TypeDev_R72()[0]}) {
        const std::size_t count = table == &TypeDev_R72()[0] ? TypeDev_R72().size() : 15;
        for (std::size_t i = 0; i < count; ++i) {
            const TTypeDev &row = table[i];
            const bool ur = row.name.ends_with("-УР");
            const bool u = !ur && row.name.ends_with("-У");
            EXPECT_EQ(row.iRK, ur ? 1 : 0) << row.name;
            EXPECT_EQ(row.AKB, ur || u ? AKB_saft2600 : AKB_EMBB2000) << row.name;
        }
    }
    EXPECT_EQ(TypeDevModels()[1].mode, C_Model_Devace_start);
    EXPECT_EQ(TypeDevModels()[17].isp, 5);
    EXPECT_EQ(TypeDev_R72()[44].isp, 34);
    // The two variants that differ from their execution in channel 1.
    EXPECT_FLOAT_EQ(TypeDev_R72()[27].Kus[0].kys_csh, 2000);
    EXPECT_FLOAT_EQ(TypeDev_R72()[26].Kus[0].kys_csh, 200);
    EXPECT_EQ(TypeDev_R72()[35].Dcell[0], &DecriptionCell[0]);
    EXPECT_FLOAT_EQ(TypeDev_R72()[35].Kus[0].kys_csh, 10000);
    EXPECT_EQ(TypeDev_R72()[34].Dcell[0], &DecriptionCell[1]);
    // Execution 25: modules in channels 3 and 5.
    EXPECT_EQ(TypeDev_R72()[15].Dcell[2], &DecriptionCell_R4[4]);
    EXPECT_EQ(TypeDev_R72()[15].Dcell[4], &DecriptionCell_R4[5]);
    EXPECT_FLOAT_EQ(TypeDevModels()[2].Kus[2].kys_csh, 47500);
}

TEST(ModelTables, EveryChannelRefersToACatalogueRow)
{
    for (const auto &row : TypeDevModels())
        for (const auto *cell : row.Dcell)
            EXPECT_TRUE(inCatalogue(cell)) << row.name;
    for (const auto &row : TypeDev_R72())
        for (const auto *cell : row.Dcell)
            EXPECT_TRUE(inCatalogue(cell)) << row.name;
    for (const auto &row : TypePSB())
        for (const auto *cell : row.Dcell)
            EXPECT_TRUE(inCatalogue(cell)) << row.name;
}

TEST(ModelLookup, CodeAndBatteryKindGiveTheVariant)
{
    struct Case
    {
        uint32_t code;
        uint32_t akb;
        const TTypeDev *row;
    };
    const auto &first = TypeDevModels();
    const auto &second = TypeDev_R72();
    const Case cases[] = {
        {0x10000002, 3, &first[6]},
        {0x10000002, 2, &first[6]},
        {0x10000002, 1, &first[7]},
        {0x10000102, 1, &first[8]},
        {0x10000102, 3, &first[0]},
        {0x10000002, 0, &first[0]},
        {0x10000000, 1, &first[2]},
        {0x30000019, 2, &second[15]},
        {0x30000019, 0, &first[0]}, // no variant is built with battery kind 0
        {0x30000119, 1, &second[17]},
        {0x3000001F, 1, &second[34]},
        {0x00000000, 1, &first[0]},
        {0x00000000, 3, &first[0]},
        {0xFFFF0000, 1, &first[0]}, // never the "не установлено" row
        {0x10000002, 4, &first[0]},
        {0x10000002, 255, &first[0]},
        // Only the low byte of AKBType is the battery kind.
        {0x10000002, 0x0103, &first[6]},
        {0x10000002, 0xFF01, &first[7]},
        // Bits 9 to 15 are not the RK flag.
        {0x10000202, 3, &first[6]},
        {0x10000E02, 1, &first[7]},
        {0x20000001, 3, &first[0]}, // a family with no rows
        {0x10000006, 3, &first[0]}, // an execution with no row
    };
    for (const auto &c : cases) {
        const TTypeDev &row = getIndexDevListing(static_cast<int32_t>(c.code), c.akb);
        EXPECT_EQ(&row, c.row) << std::hex << c.code << " akb " << c.akb << ": " << row.name;
    }
}

TEST(BoardTables, NamesModesAndRowsWithoutData)
{
    const auto &boards = TypePSB();
    ASSERT_EQ(static_cast<int>(boards.size()), C_Length_TTypePSBR72 + 1);
    EXPECT_EQ(boards[0].name, "ТОРВ.510318.338-06");
    EXPECT_EQ(boards[1].name, "ТОРВ.510318.338-07");
    EXPECT_EQ(boards[2].name, "ТОРВ.510318.340-10");
    EXPECT_EQ(boards[46].name, "ТОРВ.510318.340-54");
    EXPECT_EQ(boards[47].name, "ТОРВ.510318.340-110");
    EXPECT_EQ(boards[54].name, "ТОРВ.510318.340-117");
    EXPECT_EQ(boards[55].name, "ТОРВ.510318.340-125");
    EXPECT_EQ(boards[57].name, "ТОРВ.510318.340-129");
    EXPECT_EQ(boards[66].name, "ТОРВ.510318.340-138");
    EXPECT_EQ(boards[68].name, "ТОРВ.510318.340-149");
    std::set<int32_t> modes;
    for (const auto &b : boards)
        modes.insert(b.mode);
    EXPECT_EQ(modes.size(), boards.size());

    const std::set<std::size_t> known = {0, 2, 14, 16, 21, 41, 47, 56, 68};
    for (std::size_t r = 0; r < boards.size(); ++r) {
        EXPECT_EQ(boards[r].hasData, known.count(r) == 1) << r;
        if (!boards[r].hasData) {
            for (const auto &check : boards[r].Comp)
                EXPECT_EQ(check.CHEnable, SCTC_none) << r;
        }
    }
    EXPECT_EQ(findBoardByMode(24), &boards[16]);
    EXPECT_EQ(findBoardByMode(1001), &boards[1]);
    EXPECT_EQ(findBoardByMode(55), nullptr);
}

TEST(BoardTables, KnownRowsAndLimitEvaluation)
{
    const auto &row16 = TypePSB()[16];
    EXPECT_EQ(row16.Dcell[2], decriptionFidRow(129));
    EXPECT_FLOAT_EQ(row16.Kus[2].kys_csh, 0.47f);
    const auto &ch2 = row16.Comp[1];
    EXPECT_EQ(ch2.CHEnable, SCTC_An2);
    EXPECT_EQ(ch2.CHComp.CH1, 2);
    EXPECT_EQ(ch2.CHComp.CH2, 6);
    EXPECT_FLOAT_EQ(ch2.CHComp.CH1Min, 1.3f);
    EXPECT_FLOAT_EQ(ch2.CHComp.CH1Max, 1.2f);
    const auto &ikd = TypePSB()[2].Comp[3];
    EXPECT_EQ(ikd.CHEnable, SCTC_IKD);
    EXPECT_EQ(ikd.CHComp.CH1, 4);
    const auto &row0 = TypePSB()[0].Comp[3];
    EXPECT_FLOAT_EQ(row0.CHComp.CH2Min, 0.02f);
    EXPECT_FLOAT_EQ(row0.CHComp.CH2Max, 0.4f);

    struct Case
    {
        float value, min, max;
        bool passes;
    };
    const Case cases[] = {
        {1.0f, 0.9f, 1.1f, true},  {0.9f, 0.9f, 1.1f, false},  {1.1f, 0.9f, 1.1f, false},
        {0.5f, 0.9f, 1.1f, false}, {1.0f, 1.0f, 1.0f, false},  {1.25f, 1.3f, 1.2f, false},
        {1.3f, 1.3f, 1.2f, false}, {-1.0f, -2.0f, 0.0f, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(boardInputPasses(c.value, c.min, c.max), c.passes)
            << c.value << " in " << c.min << ".." << c.max;
}
