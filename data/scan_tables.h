#pragma once
// The live parameters the scanner shows, one row per value of the live values block, and the
// line colours given to successive chart channels.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

enum TScanTypeData : uint8_t
{
    Scan_data_single = 0,
    Scan_data_integer = 1,
};

struct TScanReg
{
    uint16_t addr;         // offset in the live values area, in two-byte registers
    std::string_view note; // description in the scanner table
    TScanTypeData TypeData;
    std::string_view nName; // short name for chart channels and legends
    float min;              // chart range
    float max;
};

inline constexpr std::size_t C_Count_listScan = 24;
inline constexpr int listScanCount = 23; // last row index
// Row i shows element i of the record's Conc.
extern const std::array<TScanReg, C_Count_listScan> listScan;

// Colours as 0x00BBGGRR (red in the low byte).
inline constexpr std::size_t C_Count_Color_G = 15;
extern const std::array<uint32_t, C_Count_Color_G> Const_Color_G;
// The colour of the chart channel added after `index` others; past the table the colours repeat.
uint32_t chartChannelColour(std::size_t index);
inline constexpr int colourRed(uint32_t c)
{
    return static_cast<int>(c & 0xFF);
}
inline constexpr int colourGreen(uint32_t c)
{
    return static_cast<int>((c >> 8) & 0xFF);
}
inline constexpr int colourBlue(uint32_t c)
{
    return static_cast<int>((c >> 16) & 0xFF);
}
