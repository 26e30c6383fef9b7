/*
 * Checks the device model tables, the model lookup and the board tables against expected values
 * written out in this file. It covers the variant names of both model families, the fields that
 * follow from a name's suffix, and whether each channel pointer lands inside one of the three
 * catalogue arrays. It also covers which row a device code plus battery kind selects, the board
 * rows and their limit checks, and the channel defaults of every variant and every board row that
 * has data. Expected defaults are written as compact text such as "C1 C0 R4" and "200/1/1".
 * cellRef and expectChannels turn each word into a catalogue row and a gain triple and compare
 * them channel by channel.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "data/model_tables.h"

namespace {

// Expected TypeDevModels names in row order. Rows 0 and 1 are placeholders, row 2 is the only
// execution-0 row, and executions 1 to 5 follow in three forms each: plain, -У and -УР. For
// example, rows 6, 7 and 8 are execution 02.
const char *const kFirstFamily[] = {
    "не выбрано",        "не установлено",    "СЕЛВОР-17Т5",       "СЕЛВОР-17Т5-01",
    "СЕЛВОР-17Т5-01-У",  "СЕЛВОР-17Т5-01-УР", "СЕЛВОР-17Т5-02",    "СЕЛВОР-17Т5-02-У",
    "СЕЛВОР-17Т5-02-УР", "СЕЛВОР-17Т5-03",    "СЕЛВОР-17Т5-03-У",  "СЕЛВОР-17Т5-03-УР",
    "СЕЛВОР-17Т5-04",    "СЕЛВОР-17Т5-04-У",  "СЕЛВОР-17Т5-04-УР", "СЕЛВОР-17Т5-05",
    "СЕЛВОР-17Т5-05-У",  "СЕЛВОР-17Т5-05-УР",
};
// Expected TypeDev_R72 names. These are 45 rows, executions 20 to 34 in the same three forms, so
// row r belongs to execution 20 + r / 3. For example, row 44 is 20 + 14 = 34 in its -УР form. The
// channel-defaults test relies on this arithmetic when it indexes by r / 3.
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

// Tells whether a channel pointer addresses an element of DecriptionCell, DecriptionCell_R4 or
// DecriptionFID. It compares the address with each array's half-open range [data, data + size).
bool inCatalogue(const TTypeDecriptionCell *row)
{
    // A generic lambda, so the same range check serves all three catalogues whatever their element
    // count.
    auto inside = [row](const auto &table) {
        return row >= table.data() && row < table.data() + table.size();
    };
    return inside(DecriptionCell) || inside(DecriptionCell_R4) || inside(DecriptionFID);
}

} // namespace

// Checks every variant name in order and checks that the length constants agree with the table
// sizes.
TEST(ModelTables, NamesOfEveryVariant)
{
    // Sizes are asserted first, so the index loops below never read past the expected arrays.
    ASSERT_EQ(std::size(kFirstFamily), TypeDevModels().size());
    ASSERT_EQ(std::size(kSecondFamily), TypeDev_R72().size());
    for (std::size_t i = 0; i < TypeDevModels().size(); ++i)
        EXPECT_EQ(TypeDevModels()[i].name, kFirstFamily[i]) << i;
    for (std::size_t i = 0; i < TypeDev_R72().size(); ++i)
        EXPECT_EQ(TypeDev_R72()[i].name, kSecondFamily[i]) << i;
    // The length constants hold the last valid index, not the count. With the 18 expected names,
    // C_Length_TTypeDevMode must be 17.
    EXPECT_EQ(C_Length_TTypeDevMode + 1, static_cast<int>(TypeDevModels().size()));
    EXPECT_EQ(C_Length_TTypeDevModeR72 + 1, static_cast<int>(TypeDev_R72().size()));
}

// The suffix decides two fields. -УР sets the RK flag to 1 and uses the saft2600 battery, -У uses
// saft2600 with RK 0, and the plain name uses EMBB2000 with RK 0.
TEST(ModelTables, VariantFieldsFollowTheirName)
{
    // The first family starts at row 3, skipping the two placeholders and execution 0, which
    // exists only in plain form.
    for (const auto *table : {&TypeDevModels()[3], &TypeDev_R72()[0]}) {
        // Fifteen rows from row 3 cover rows 3 to 17, which are executions 1 to 5 in three forms
        // each. The second family is checked in full.
        const std::size_t count = table == &TypeDev_R72()[0] ? TypeDev_R72().size() : 15;
        for (std::size_t i = 0; i < count; ++i) {
            const TTypeDev &row = table[i];
            // A name ending in "-УР" does not end in "-У", and the !ur term keeps the two flags
            // exclusive in any case.
            const bool ur = row.name.ends_with("-УР");
            const bool u = !ur && row.name.ends_with("-У");
            EXPECT_EQ(row.iRK, ur ? 1 : 0) << row.name;
            EXPECT_EQ(row.AKB, ur || u ? AKB_saft2600 : AKB_EMBB2000) << row.name;
        }
    }
    // Row 1 is the "не установлено" placeholder and carries the start mode rather than the model
    // mode.
    EXPECT_EQ(TypeDevModels()[1].mode, C_Model_Devace_start);
    // Row 17 is the last row, the -УР form of execution 5.
    EXPECT_EQ(TypeDevModels()[17].isp, 5);
    // Row 44 is 20 + 44 / 3 = 34, the last execution.
    EXPECT_EQ(TypeDev_R72()[44].isp, 34);
    // The two variants that differ from their execution in channel 1.
    EXPECT_FLOAT_EQ(TypeDev_R72()[27].Kus[0].kys_csh, 2000);
    // Row 26 is the -У form of execution 28 and keeps the execution's 200, which shows that the
    // change at row 27 is confined to that one variant.
    EXPECT_FLOAT_EQ(TypeDev_R72()[26].Kus[0].kys_csh, 200);
    // Row 35 is the -УР form of execution 31 (20 + 35 / 3). Its channel 1 points at catalogue row
    // 0 with gain 10000, where its execution uses row 1 with gain 200.
    EXPECT_EQ(TypeDev_R72()[35].Dcell[0], &DecriptionCell[0]);
    EXPECT_FLOAT_EQ(TypeDev_R72()[35].Kus[0].kys_csh, 10000);
    // Row 34, the -У form of the same execution, keeps catalogue row 1.
    EXPECT_EQ(TypeDev_R72()[34].Dcell[0], &DecriptionCell[1]);
    // Execution 25: modules in channels 3 and 5.
    EXPECT_EQ(TypeDev_R72()[15].Dcell[2], &DecriptionCell_R4[4]);
    EXPECT_EQ(TypeDev_R72()[15].Dcell[4], &DecriptionCell_R4[5]);
    // Row 2 is execution 0, whose channel 3 gain is 47500.
    EXPECT_FLOAT_EQ(TypeDevModels()[2].Kus[2].kys_csh, 47500);
}

// Walks all five channel pointers of every row in the two model tables and the board table. A row
// whose channel points anywhere else fails, and the failure names that row.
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

// Each case gives a device code, a battery kind and the exact row getIndexDevListing must return.
// Row 0 of the first family is the fallback for anything unmatched.
TEST(ModelLookup, CodeAndBatteryKindGiveTheVariant)
{
    struct Case
    {
        // The device code; its low byte picks the execution (0x19 is 25, 0x1F is 31) and its top
        // nibble picks the family.
        uint32_t code;
        // The battery kind; only its low byte counts, as the later cases show.
        uint32_t akb;
        // The expected row, compared by address.
        const TTypeDev *row;
    };
    const auto &first = TypeDevModels();
    const auto &second = TypeDev_R72();
    // Traced from the expectations: with bit 8 clear, kinds 2 and 3 give the plain row and kind 1
    // gives the -У row. With bit 8 set, kind 1 gives the -УР row and kind 3 gives the fallback.
    // For 0x30000019 with kind 2, family 3 is TypeDev_R72, execution 25 is second[(25 - 20) * 3] =
    // second[15], and that is its plain form.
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
    // Every case is checked; a mismatch prints the code in hex with the name of the row actually
    // returned.
    for (const auto &c : cases) {
        // Codes above 0x7FFFFFFF, such as 0xFFFF0000, reach the function as negative int32_t
        // values through this cast.
        const TTypeDev &row = getIndexDevListing(static_cast<int32_t>(c.code), c.akb);
        // Comparing addresses checks that the returned reference is the table row itself, not
        // merely a row with equal contents.
        EXPECT_EQ(&row, c.row) << std::hex << c.code << " akb " << c.akb << ": " << row.name;
    }
}

// Covers board names, the uniqueness of modes, which rows carry data, and lookup by mode.
TEST(BoardTables, NamesModesAndRowsWithoutData)
{
    const auto &boards = TypePSB();
    // Like the model tables, the board length constant is the last index, one less than the row
    // count.
    ASSERT_EQ(static_cast<int>(boards.size()), C_Length_TTypePSBR72 + 1);
    // Spot checks around the points where the suffix numbering jumps, for example from -54 at row
    // 46 to -110 at row 47.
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
    // Modes must be distinct so that findBoardByMode has one answer for each mode.
    std::set<int32_t> modes;
    for (const auto &b : boards)
        modes.insert(b.mode);
    EXPECT_EQ(modes.size(), boards.size());

    // Only these nine rows carry product data; every other row must have hasData false.
    const std::set<std::size_t> known = {0, 2, 14, 16, 21, 41, 47, 56, 68};
    for (std::size_t r = 0; r < boards.size(); ++r) {
        EXPECT_EQ(boards[r].hasData, known.count(r) == 1) << r;
        // A row without data must disable all its checks, so nothing is judged against empty
        // limits.
        if (!boards[r].hasData) {
            for (const auto &check : boards[r].Comp)
                EXPECT_EQ(check.CHEnable, SCTC_none) << r;
        }
    }
    // Mode 24 belongs to row 16, mode 1001 to row 1, and a mode that no row has gives nullptr.
    EXPECT_EQ(findBoardByMode(24), &boards[16]);
    EXPECT_EQ(findBoardByMode(1001), &boards[1]);
    EXPECT_EQ(findBoardByMode(55), nullptr);
}

// Pins a few individual fields, then the rule that decides whether a measured input passes and
// whether a check's limits can be passed at all.
TEST(BoardTables, KnownRowsAndLimitEvaluation)
{
    const auto &row16 = TypePSB()[16];
    // decriptionFidRow(129) is the row the text notation writes as F129.
    EXPECT_EQ(row16.Dcell[2], decriptionFidRow(129));
    EXPECT_FLOAT_EQ(row16.Kus[2].kys_csh, 0.47f);
    const auto &ch2 = row16.Comp[1];
    EXPECT_EQ(ch2.CHEnable, SCTC_An2);
    EXPECT_EQ(ch2.CHComp.CH1, 2);
    EXPECT_EQ(ch2.CHComp.CH2, 6);
    // Min 1.3 above max 1.2: these limits are recorded exactly as the row holds them, and the
    // usability check below rejects them.
    EXPECT_FLOAT_EQ(ch2.CHComp.CH1Min, 1.3f);
    EXPECT_FLOAT_EQ(ch2.CHComp.CH1Max, 1.2f);
    // Row 2's fourth check has the SCTC_IKD kind, which reads input 4.
    const auto &ikd = TypePSB()[2].Comp[3];
    EXPECT_EQ(ikd.CHEnable, SCTC_IKD);
    EXPECT_EQ(ikd.CHComp.CH1, 4);
    const auto &row0 = TypePSB()[0].Comp[3];
    // Row 0's fourth check has second-input limits 0.02 to 0.4; the full-table test below confirms
    // the whole row.
    EXPECT_FLOAT_EQ(row0.CHComp.CH2Min, 0.02f);
    EXPECT_FLOAT_EQ(row0.CHComp.CH2Max, 0.4f);

    // One input value with its limits and whether it should pass.
    struct Case
    {
        float value, min, max;
        bool passes;
    };
    // These cases show that both bounds are strict. Equal to min or equal to max fails, min equal
    // to max can never pass, an inverted range fails, and negative ranges work: -1 inside -2..0
    // passes.
    const Case cases[] = {
        {1.0f, 0.9f, 1.1f, true},  {0.9f, 0.9f, 1.1f, false},  {1.1f, 0.9f, 1.1f, false},
        {0.5f, 0.9f, 1.1f, false}, {1.0f, 1.0f, 1.0f, false},  {1.25f, 1.3f, 1.2f, false},
        {1.3f, 1.3f, 1.2f, false}, {-1.0f, -2.0f, 0.0f, true},
    };
    // A failure prints the value with its limits.
    for (const auto &c : cases)
        EXPECT_EQ(boardInputPasses(c.value, c.min, c.max), c.passes)
            << c.value << " in " << c.min << ".." << c.max;

    // Board channel 2 of rows 16 and 56 has limits no board can pass; every other known check
    // can be judged (the infrared link check has no limits).
    for (std::size_t r : {0, 2, 14, 16, 21, 41, 47, 56, 68}) {
        // Every data row has four board checks, so ch runs 0 to 3.
        for (std::size_t ch = 0; ch < 4; ++ch) {
            // Only check 2 of rows 16 and 56 has min above max; every other known check must be
            // usable.
            const bool inverted = (r == 16 || r == 56) && ch == 1;
            EXPECT_EQ(boardCheckLimitsUsable(TypePSB()[r].Comp[ch]), !inverted)
                << "row " << r << " check " << ch + 1;
        }
    }
    // Row 3 has no data, and a check with kind SCTC_none is reported as usable because nothing is
    // compared.
    EXPECT_TRUE(boardCheckLimitsUsable(TypePSB()[3].Comp[0])); // no data, nothing tested
    // A copy, so the edits below leave the shared table untouched.
    TParametrCell one = TypePSB()[2].Comp[0];
    one.CHComp.CH2Min = 5; // CH2 is not tested by a one-input check
    EXPECT_TRUE(boardCheckLimitsUsable(one));
    // Setting min equal to max on the one input that is tested leaves no passing value, since both
    // bounds are strict.
    one.CHComp.CH1Min = one.CHComp.CH1Max;
    EXPECT_FALSE(boardCheckLimitsUsable(one));
}

namespace {

// A catalogue row as the product tables write it: Cn, Rn or F129.
const TTypeDecriptionCell *cellRef(const std::string &ref)
{
    // The number after the one-letter prefix: "R4" gives 4 and "F129" gives 129. An empty word
    // makes substr throw.
    const int n = std::stoi(ref.substr(1));
    switch (ref[0]) {
    case 'C':
        // .at throws on an index past the catalogue, so a mistyped expectation fails loudly
        // instead of pointing outside the array.
        return &DecriptionCell.at(static_cast<std::size_t>(n));
    case 'R':
        return &DecriptionCell_R4.at(static_cast<std::size_t>(n));
    // Every letter other than C or R, in practice F, is resolved through decriptionFidRow.
    default:
        return decriptionFidRow(n);
    }
}

// Channel defaults as the product tables write them: "C1 C0 R4 C11 R5" and
// "200/1/1 10000/1/1 1/1/0 6.25/1/0 10000/1/1".
void expectChannels(const std::array<const TTypeDecriptionCell *, 5> &cells,
                    const std::array<TTypeSCHkys, 5> &gains, const std::string &cellText,
                    const std::string &gainText, const std::string &what)
{
    // Both texts are read one word per channel in step, so each must hold five words in channel
    // order.
    std::istringstream cellWords(cellText);
    std::istringstream gainWords(gainText);
    for (std::size_t ch = 0; ch < 5; ++ch) {
        std::string ref, gain;
        cellWords >> ref;
        gainWords >> gain;
        EXPECT_EQ(cells[ch], cellRef(ref)) << what << " channel " << ch + 1;
        // These are zeroed so that a value is defined even when a word does not parse.
        float csh = 0, pga = 0;
        int enable = 0;
        // An ASSERT in a void helper returns only from this helper, so a malformed gain word stops
        // the remaining channels while the calling test carries on.
        ASSERT_EQ(std::sscanf(gain.c_str(), "%f/%f/%d", &csh, &pga, &enable), 3) << gain;
        EXPECT_FLOAT_EQ(gains[ch].kys_csh, csh) << what << " channel " << ch + 1;
        EXPECT_FLOAT_EQ(gains[ch].kys_PGA, pga) << what << " channel " << ch + 1;
        EXPECT_EQ(gains[ch].kys_PGA_enable, enable) << what << " channel " << ch + 1;
    }
}

// Expected channel defaults for one execution number. cells and gains are the two texts
// expectChannels reads.
struct ExecutionDefaults
{
    int isp;
    const char *cells;
    const char *gains;
};

} // namespace

// Checks all five channel defaults of every variant in both families against its execution's row,
// plus the two variants that differ from it.
TEST(ModelTables, ChannelDefaultsOfEveryVariant)
{
    // The first family is indexed by isp directly, 0 to 5.
    const ExecutionDefaults first[] = {
        {0, "C1 C2 C6 C11 C0", "200/1/0 15000/1/0 47500/1/0 6.25/1/0 1/1/0"},
        {1, "C1 C2 C6 C11 C0", "200/1/0 15000/1/0 47500/1/0 6.25/1/0 1/1/0"},
        {2, "C1 C0 C0 C11 C0", "200/1/1 10000/1/1 10000/1/1 6.25/1/0 1/1/0"},
        {3, "C0 C0 C0 C11 C0", "200/1/1 10000/1/1 10000/1/1 6.25/1/0 1/1/0"},
        {4, "C1 C0 C0 C0 C0", "200/1/1 10000/1/1 10000/1/1 10000/1/1 1/1/0"},
        {5, "C0 C0 C0 C0 C0", "10000/1/1 10000/1/1 10000/1/1 10000/1/1 1/1/0"},
    };
    const auto &models = TypeDevModels();
    // Placeholder rows 0 and 1 use catalogue row 0 with unit gain and no PGA on every channel.
    for (std::size_t r = 0; r < 2; ++r)
        expectChannels(models[r].Dcell, models[r].Kus, "C0 C0 C0 C0 C0",
                       "1/1/0 1/1/0 1/1/0 1/1/0 1/1/0", models[r].name);
    for (std::size_t r = 2; r < models.size(); ++r) {
        // The row's own isp selects the expected entry, and the ASSERT confirms that the entry is
        // the one meant.
        const auto &e = first[models[r].isp];
        ASSERT_EQ(models[r].isp, e.isp);
        ASSERT_EQ(models[r].mode, C_Model_Devace_SELVOR);
        expectChannels(models[r].Dcell, models[r].Kus, e.cells, e.gains, models[r].name);
    }

    // The second family is indexed by r / 3, one entry per execution 20 to 34.
    const ExecutionDefaults second[] = {
        {20, "C1 C0 C0 C0 C0", "200/1/1 10000/1/1 10000/1/1 1/1/0 1/1/0"},
        {21, "C1 C0 C0 C0 C0", "200/1/1 10000/1/1 10000/1/1 1/1/0 1/1/0"},
        {22, "C1 C0 C0 C0 C0", "200/1/1 10000/1/1 1/1/0 1/1/0 1/1/0"},
        {23, "C1 C0 C0 C0 C0", "200/1/1 10000/1/1 1/1/0 1/1/0 1/1/0"},
        {24, "C1 C0 C0 C11 C0", "200/1/1 10000/1/1 1/1/0 6.25/1/0 1/1/0"},
        {25, "C1 C0 R4 C11 R5", "200/1/1 10000/1/1 1/1/0 6.25/1/0 10000/1/1"},
        {26, "C1 C0 C0 C0 C0", "200/1/1 10000/1/1 1/1/0 0.47/1/1 1/1/0"},
        {27, "C1 C0 C0 C0 C0", "200/1/1 10000/1/1 1/1/0 0.47/1/1 1/1/0"},
        {28, "C1 R4 C0 C0 R4", "200/1/1 10000/1/1 0.47/1/1 1/1/0 10000/1/1"},
        {29, "C1 R4 C0 C0 R5", "200/1/1 10000/1/1 0.47/1/1 1/1/0 10000/1/1"},
        {30, "C1 C0 C0 C0 C0", "200/1/1 10000/1/1 10000/1/1 0.47/1/1 1/1/0"},
        {31, "C1 C0 C0 C0 C0", "200/1/1 10000/1/1 0.47/1/1 6.25/1/0 1/1/0"},
        {32, "C1 R4 C0 C0 R5", "200/1/1 10000/1/1 0.47/1/1 6.25/1/0 10000/1/1"},
        {33, "C1 C0 R4 C0 R5", "200/1/1 10000/1/1 10000/1/1 6.25/1/0 10000/1/1"},
        {34, "C1 C0 C0 C0 C0", "200/1/1 10000/1/1 10000/1/1 10000/1/1 1/1/0"},
    };
    const auto &r72 = TypeDev_R72();
    for (std::size_t r = 0; r < r72.size(); ++r) {
        // The three forms of an execution share its defaults.
        const auto &e = second[r / 3];
        ASSERT_EQ(r72[r].isp, e.isp) << r;
        ASSERT_EQ(r72[r].mode, C_Model_Devace_SR72) << r;
        std::string cells = e.cells;
        std::string gains = e.gains;
        // The two variants that differ from their execution, in channel 1.
        if (r == 27)
            gains.replace(0, 3, "2000");
        if (r == 35) {
            // For row 35, channel 1's cell "C1" becomes "C0" and its gain "200" becomes "10000".
            cells.replace(0, 2, "C0");
            gains.replace(0, 3, "10000");
        }
        expectChannels(r72[r].Dcell, r72[r].Kus, cells, gains, r72[r].name);
    }
}

// Compares every field of the nine data rows: mode, the five channel defaults, and all four checks
// with both inputs and their limits.
TEST(BoardTables, EveryRowWithProductDataInFull)
{
    // The expected contents of one board row, stored as text and numbers.
    struct Board
    {
        std::size_t row;
        int32_t mode;
        const char *cells;
        const char *gains;
        // Board channels 1 to 4: kind, CH1, CH1Min, CH1Max, CH2, CH2Min, CH2Max.
        float checks[4][7];
    };
    // The kind numbers 2 and 3 are the values of SCTC_An2 and SCTC_IKD, as the previous test pins
    // for rows 16 and 2.
    const Board boards[] = {
        {0,
         1000,
         "C0 C0 C0 C0 C0",
         "1/1/0 1/1/0 1/1/0 1/1/0 1/1/0",
         {{2, 1, 2, 2.5f, 5, 0.8f, 1.2f},
          {2, 2, 1.7f, 2.2f, 6, 0.6f, 1},
          {2, 3, 1.5f, 1.9f, 7, 0.4f, 0.8f},
          {2, 4, 1.3f, 1.7f, 8, 0.02f, 0.4f}}},
        {2,
         10,
         "C1 C2 C2 R0 C0",
         "200/1/1 10000/2/1 10000/2/1 1/1/0 1/1/0",
         {{1, 1, 0.9f, 1.1f, 1, 1, 1.5f},
          {1, 2, 0.9f, 1.1f, 1, 1, 1.5f},
          {1, 3, 0.9f, 1.1f, 1, 1, 1.5f},
          {3, 4, 1, 1, 1, 1, 1}}},
        {14,
         22,
         "C1 C2 R10 C11 R11",
         "200/1/1 10000/2/1 10000/1/0 6.25/1/0 10000/1/0",
         {{1, 1, 0.9f, 1.1f, 1, 1, 1.5f},
          {1, 2, 0.9f, 1.1f, 1, 1, 1.5f},
          {2, 3, 1.2f, 1.3f, 7, 1.2f, 1.3f},
          {2, 4, 0.04f, 0.3f, 8, 0.4f, 0.7f}}},
        {16,
         24,
         "C1 R10 F129 C11 R11",
         "200/1/1 10000/1/0 0.47/1/1 6.25/1/0 10000/1/0",
         {{1, 1, 0.9f, 1.1f, 1, 1, 1.5f},
          {2, 2, 1.3f, 1.2f, 6, 1.3f, 1.2f},
          {2, 3, 0.02f, 0.1f, 7, 0.02f, 0.05f},
          {2, 4, 0.04f, 0.3f, 8, 0.4f, 0.7f}}},
        {21,
         29,
         "C1 C16 C2 R0 C0",
         "200/1/1 10000/1/0 10000/2/1 1/1/0 10000/1/0",
         {{1, 1, 0.9f, 1.1f, 1, 1, 1.5f},
          {1, 2, 1.2f, 1.3f, 1, 1, 1.5f},
          {1, 3, 0.9f, 1.1f, 1, 1, 1.5f},
          {3, 4, 1, 1, 1, 1, 1}}},
        {41,
         49,
         "C2 C2 F129 R0 C0",
         "10000/2/1 10000/2/1 0.47/1/1 1/1/0 10000/1/0",
         {{1, 1, 0.9f, 1.1f, 1, 1, 1.5f},
          {1, 2, 0.9f, 1.1f, 1, 1.2f, 1.3f},
          {2, 3, 0.02f, 0.1f, 7, 0.02f, 0.05f},
          {3, 4, 1, 1, 1, 1, 1}}},
        {47,
         110,
         "C1 C2 C2 R0 C0",
         "200/1/1 10000/2/1 10000/2/1 1/1/0 1/1/0",
         {{1, 1, 0.9f, 1.1f, 1, 1, 1.5f},
          {1, 2, 0.9f, 1.1f, 1, 1, 1.5f},
          {1, 3, 0.9f, 1.1f, 1, 1, 1.5f},
          {3, 4, 1, 1, 1, 1, 1}}},
        {56,
         126,
         "C2 R10 F129 R0 R11",
         "200/1/1 10000/1/0 1/1/0 1/1/0 10000/1/0",
         {{1, 1, 0.9f, 1.1f, 1, 1, 1.5f},
          {2, 2, 1.3f, 1.2f, 6, 1.3f, 1.2f},
          {2, 3, 0.3f, 0.7f, 7, 0.04f, 0.08f},
          {3, 4, 1, 1, 1, 1, 1}}},
        {68,
         149,
         "C2 C2 F129 R0 C0",
         "10000/2/1 10000/2/1 0.47/1/1 1/1/0 10000/1/0",
         {{1, 1, 0.9f, 1.1f, 1, 1, 1.5f},
          {1, 2, 0.9f, 1.1f, 1, 1.2f, 1.3f},
          {2, 3, 0.3f, 0.7f, 7, 0.02f, 0.05f},
          {3, 4, 1, 1, 1, 1, 1}}},
    };
    for (const auto &b : boards) {
        // b.row is taken from the same nine-row list the earlier test requires to have hasData
        // set.
        const TTypePSB &row = TypePSB()[b.row];
        const std::string what = "board row " + std::to_string(b.row);
        EXPECT_EQ(row.mode, b.mode) << what;
        EXPECT_TRUE(row.hasData) << what;
        expectChannels(row.Dcell, row.Kus, b.cells, b.gains, what);
        for (std::size_t ch = 0; ch < 4; ++ch) {
            const auto &check = row.Comp[ch];
            // Kinds and input numbers are stored as floats beside the limits; small integers
            // convert exactly, so the int casts compare them without loss.
            const float *e = b.checks[ch];
            EXPECT_EQ(check.CHEnable, static_cast<int>(e[0])) << what << " check " << ch + 1;
            EXPECT_EQ(check.CHComp.CH1, static_cast<int>(e[1])) << what << " check " << ch + 1;
            EXPECT_FLOAT_EQ(check.CHComp.CH1Min, e[2]) << what << " check " << ch + 1;
            EXPECT_FLOAT_EQ(check.CHComp.CH1Max, e[3]) << what << " check " << ch + 1;
            EXPECT_EQ(check.CHComp.CH2, static_cast<int>(e[4])) << what << " check " << ch + 1;
            EXPECT_FLOAT_EQ(check.CHComp.CH2Min, e[5]) << what << " check " << ch + 1;
            EXPECT_FLOAT_EQ(check.CHComp.CH2Max, e[6]) << what << " check " << ch + 1;
        }
    }
}
