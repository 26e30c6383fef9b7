/*
 * Checks the scanner parameter table listScan against 24 expected rows, and checks the chart
 * colour table. For each row it compares the register address, which is twice the index, the note
 * text with its two leading blanks, the short name, the limits and the single-precision data type.
 * For colours it checks the 15-entry sequence, with red in the low byte, and the channel colour
 * that wraps modulo 15.
 */
#include <gtest/gtest.h>

#include "data/scan_tables.h"

namespace {

// One expected parameter: address, note, short name and value limits.
struct Row
{
    uint16_t addr;
    const char *note;
    const char *nName;
    float min, max;
};

// The scanner's parameters as the product lists them, trailing blanks included.
const Row kRows[] = {
    {0, "  Измеряемая величина 1-го канала ", "C№1", 0.0f, 1000.0f},
    {2, "  Измеряемая величина 2-го канала ", "C№2", 0.0f, 1000.0f},
    {4, "  Измеряемая величина 3-го канала ", "C№3", 0.0f, 1000.0f},
    {6, "  Измеряемая величина 4-го канала ", "C№4", 0.0f, 1000.0f},
    {8, "  Измеряемая величина ADC №1 ", "ADC№1", 0.0f, 2.5f},
    {10, "  Измеряемая величина ADC №2 ", "ADC№2", 0.0f, 2.5f},
    {12, "  Измеряемая величина ADC №3 ", "ADC№3", 0.0f, 2.5f},
    {14, "  Измеряемая величина ADC №4 ", "ADC№4", 0.0f, 2.5f},
    {16, "  Измеряемая величина ADC №5 ", "ADC№5", 0.0f, 2.5f},
    {18, "  Измеряемая величина ADC №6 ", "ADC№6", 0.0f, 2.5f},
    {20, "  Измеряемая величина ADC №7 ", "ADC№7", 0.0f, 2.5f},
    {22, "  Измеряемая величина ADC №8 ", "ADC№8", 0.0f, 2.5f},
    {24, "  Потребляемый г/а ток;А ", "I", 0.0f, 1.0f},
    {26, "  Напряжение АКБ, В ", "Uakb", 0.0f, 5.0f},
    {28, "  Температура г/а; С ", "tga", -40.0f, 60.0f},
    {30, "  Температура MCU; С ", "tmcu", -40.0f, 60.0f},
    {32, "  Температура датчика давления; С ", "tp", -40.0f, 60.0f},
    {34, "  Давление; hPa", "P", 0.0f, 1200.0f},
    {36, "  Измеряемая величина (канал1)", "id1", -0.0001f, 0.0001f},
    {38, "  Измеряемая величина (канал2)", "id2", -0.0001f, 0.0001f},
    {40, "  Измеряемая величина (канал3)", "id3", -0.0001f, 0.0001f},
    {42, "  Измеряемая величина (канал4)", "id4", -0.0001f, 0.0001f},
    {44, "  Ток ТХД, А", "Itxd", 0.0f, 0.2f},
    {46, "  Расчетное время, мин", "Tmin", 0.0f, 2000.0f},
};

} // namespace

TEST(ScanTables, TwentyFourParametersInRegisterOrder)
{
    // The table must have exactly as many rows as the expectation before any indexing.
    ASSERT_EQ(std::size(kRows), listScan.size());
    // listScanCount is the last index, so 24 rows give 23.
    EXPECT_EQ(listScanCount + 1, static_cast<int>(listScan.size()));
    for (std::size_t i = 0; i < listScan.size(); ++i) {
        // Addresses step by two, so row 5 sits at address 10.
        EXPECT_EQ(listScan[i].addr, 2 * i);
        EXPECT_EQ(listScan[i].addr, kRows[i].addr);
        EXPECT_EQ(listScan[i].note, kRows[i].note) << i;
        EXPECT_EQ(listScan[i].nName, kRows[i].nName) << i;
        EXPECT_EQ(listScan[i].min, kRows[i].min) << i;
        EXPECT_EQ(listScan[i].max, kRows[i].max) << i;
        EXPECT_EQ(listScan[i].TypeData, Scan_data_single);
        // Every note begins with two blanks, as the expectations show.
        EXPECT_TRUE(listScan[i].note.starts_with("  ")) << i;
    }
    // Latin C before "№"; Cyrillic А (D0 90) as the unit letter.
    EXPECT_EQ(listScan[0].nName, "C\xE2\x84\x96"
                                 "1");
    // Row 12's unit must end in the Cyrillic А followed by a blank.
    EXPECT_TRUE(listScan[12].note.ends_with("\xD0\x90 "));
}

// The colour values are laid out blue-green-red from high byte to low, which is why 0x0000FF is
// red and 0xFF0000 is blue.
TEST(ScanTables, ColoursAreRedInTheLowByteAndRepeatPastTheTable)
{
    EXPECT_EQ(Const_Color_G.size(), 15u);
    EXPECT_EQ(colourRed(Const_Color_G[2]), 255); // red
    EXPECT_EQ(colourBlue(Const_Color_G[2]), 0);
    EXPECT_EQ(colourBlue(Const_Color_G[3]), 255); // blue
    EXPECT_EQ(colourRed(Const_Color_G[3]), 0);
    EXPECT_EQ(colourGreen(Const_Color_G[1]), 0x80); // green
    // Aqua is 0xFFFF00 in this layout: full blue and green, no red.
    EXPECT_EQ(Const_Color_G[14], 0xFFFF00u);        // aqua
    // The whole sequence: black, green, red, blue, purple, fuchsia, yellow, maroon, olive, navy,
    // teal, grey, silver, lime, aqua.
    const std::array<uint32_t, 15> sequence = {0x000000, 0x008000, 0x0000FF, 0xFF0000, 0x800080,
                                               0xFF00FF, 0x00FFFF, 0x000080, 0x008080, 0x800000,
                                               0x808000, 0x808080, 0xC0C0C0, 0x00FF00, 0xFFFF00};
    EXPECT_EQ(Const_Color_G, sequence);
    // Indices 0 to 14 map straight onto the table.
    for (std::size_t i = 0; i < 15; ++i)
        EXPECT_EQ(chartChannelColour(i), Const_Color_G[i]);
    // Past the table the index wraps modulo 15, so 15 gives entry 0 and 31 gives entry 1.
    EXPECT_EQ(chartChannelColour(15), Const_Color_G[0]);
    EXPECT_EQ(chartChannelColour(31), Const_Color_G[1]);
}
