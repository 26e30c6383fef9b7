#include "data/scan_tables.h"

namespace {

constexpr TScanReg reg(uint16_t addr, std::string_view note, std::string_view nName, float min,
                       float max)
{
    return {addr, note, Scan_data_single, nName, min, max};
}

} // namespace

// Short names begin with Latin letters ("C№1" has a Latin C); the unit letters А, В and С in
// the descriptions are Cyrillic. Trailing blanks belong to the texts.
const std::array<TScanReg, C_Count_listScan> listScan = {{
    reg(0, "  Измеряемая величина 1-го канала ", "C№1", 0, 1000),
    reg(2, "  Измеряемая величина 2-го канала ", "C№2", 0, 1000),
    reg(4, "  Измеряемая величина 3-го канала ", "C№3", 0, 1000),
    reg(6, "  Измеряемая величина 4-го канала ", "C№4", 0, 1000),
    reg(8, "  Измеряемая величина ADC №1 ", "ADC№1", 0, 2.5f),
    reg(10, "  Измеряемая величина ADC №2 ", "ADC№2", 0, 2.5f),
    reg(12, "  Измеряемая величина ADC №3 ", "ADC№3", 0, 2.5f),
    reg(14, "  Измеряемая величина ADC №4 ", "ADC№4", 0, 2.5f),
    reg(16, "  Измеряемая величина ADC №5 ", "ADC№5", 0, 2.5f),
    reg(18, "  Измеряемая величина ADC №6 ", "ADC№6", 0, 2.5f),
    reg(20, "  Измеряемая величина ADC №7 ", "ADC№7", 0, 2.5f),
    reg(22, "  Измеряемая величина ADC №8 ", "ADC№8", 0, 2.5f),
    reg(24, "  Потребляемый г/а ток;А ", "I", 0, 1),
    reg(26, "  Напряжение АКБ, В ", "Uakb", 0, 5),
    reg(28, "  Температура г/а; С ", "tga", -40, 60),
    reg(30, "  Температура MCU; С ", "tmcu", -40, 60),
    reg(32, "  Температура датчика давления; С ", "tp", -40, 60),
    reg(34, "  Давление; hPa", "P", 0, 1200),
    reg(36, "  Измеряемая величина (канал1)", "id1", -0.0001f, 0.0001f),
    reg(38, "  Измеряемая величина (канал2)", "id2", -0.0001f, 0.0001f),
    reg(40, "  Измеряемая величина (канал3)", "id3", -0.0001f, 0.0001f),
    reg(42, "  Измеряемая величина (канал4)", "id4", -0.0001f, 0.0001f),
    reg(44, "  Ток ТХД, А", "Itxd", 0, 0.2f),
    reg(46, "  Расчетное время, мин", "Tmin", 0, 2000),
}};

const std::array<uint32_t, C_Count_Color_G> Const_Color_G = {
    0x000000, // black
    0x008000, // green
    0x0000FF, // red
    0xFF0000, // blue
    0x800080, // purple
    0xFF00FF, // fuchsia
    0x00FFFF, // yellow
    0x000080, // maroon
    0x008080, // olive
    0x800000, // navy
    0x808000, // teal
    0x808080, // grey
    0xC0C0C0, // silver
    0x00FF00, // lime
    0xFFFF00, // aqua
};

uint32_t chartChannelColour(std::size_t index)
{
    return Const_Color_G[index % Const_Color_G.size()];
}
